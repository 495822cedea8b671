#pragma once

#include <QWidget>

#include "ui/frame/app_context.h"

class MyScaffold;

// A screen on the navigator's stack. build() makes its widgets once, when the screen is opened;
// afterwards the screen keeps them and changes them in place: a language change retranslates
// every text (retranslateUi), a state holder's notification updates what it changed. So scroll
// position, focus, selection and typed text survive every change.
class Page : public QWidget {
    Q_OBJECT
public:
    Page(AppContext& ctx, QString pageRoute, QWidget* parent = nullptr);

    virtual void build() = 0;
    // The route the page state names while this page is on top ("" when it sets none).
    const QString& pageRoute() const { return m_pageRoute; }
    // Called by the navigator when the pages above this one have been closed.
    virtual void becameTop() { }
    // Asked before the user leaves the screen (back, another screen from the side bar, closing
    // the window): a screen holding typed entries that are not saved asks what to do with them.
    // False keeps the user on the screen.
    virtual bool confirmLeave() { return true; }
    // Where the keyboard starts when the page is shown: its first control that takes Tab, below
    // `focusArea()`, or the control focused last when the page is shown again.
    void takeFocus();

protected:
    // Every text of the screen in the current language.
    virtual void retranslateUi() { }
    // The part of the page whose controls takeFocus() looks through.
    virtual QWidget* focusArea() { return this; }
    void changeEvent(QEvent* event) override;

    AppContext& m_ctx;

private:
    QString m_pageRoute;
};

// A page inside the navigation frame, with one side-bar entry highlighted.
class ScaffoldPage : public Page {
    Q_OBJECT
public:
    ScaffoldPage(AppContext& ctx, QString pageRoute, QString highlightRoute, QWidget* parent = nullptr);
    void build() final;
    MyScaffold* scaffold() const { return m_scaffold; }

protected:
    // The screen's content, made once.
    virtual QWidget* buildContent() = 0;
    // The content, not the frame's buttons, which come first in the Tab order.
    QWidget* focusArea() override;

private:
    MyScaffold* m_scaffold;
    bool m_built = false;
};

// A bare text as the whole window, without frame (unknown routes).
class TextPage : public Page {
    Q_OBJECT
public:
    TextPage(AppContext& ctx, const QString& text, QWidget* parent = nullptr);
    void build() override { }
};
