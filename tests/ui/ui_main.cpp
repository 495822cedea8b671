#include <gtest/gtest.h>

#include <QApplication>

#include "my_app/theme.h"

int main(int argc, char** argv)
{
    // Headless unless a display is asked for explicitly (QT_QPA_PLATFORM=xcb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::registerFonts();
    Theme::apply(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
