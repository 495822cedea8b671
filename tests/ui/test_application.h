#pragma once

#include <QApplication>

#include "ui/frame/theme.h"

// Headless unless a display is asked for explicitly (QT_QPA_PLATFORM=xcb).
inline void useOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The application as the widget tests and the screenshot and stall tools run it: with the
// bundled fonts and the window's theme, so they see what a user sees.
class TestApplication : public QApplication {
public:
    TestApplication(int& argc, char** argv)
        : QApplication((useOffscreenUnlessAsked(), argc), argv)
    {
        Theme::registerFonts();
        Theme::apply(*this);
    }
};
