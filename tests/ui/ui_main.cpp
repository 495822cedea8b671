/*
 * Runs the widget tests, and ends with 1 if the numeric locale check fails.
 */
#include <gtest/gtest.h>

#include "numeric_locale.h"

#include "test_application.h"

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    if (!numericLocaleAsAsked())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
