/*
 * Runs the tests only if the numeric locale check passes, and otherwise returns 1.
 */
#include <gtest/gtest.h>

#include "numeric_locale.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!numericLocaleAsAsked())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
