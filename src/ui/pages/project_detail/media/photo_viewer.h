#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// A photo shown large in a window of its own that fits the screen (at most 90 % of the available
// area, the photo scaled down to fit, never up), closed with Escape, a click or its close button.
// The photo is decoded at the size it is shown.
class PhotoViewer : public QDialog {
    Q_OBJECT
public:
    // `closeName`: what a screen reader calls the close button, which shows only a cross.
    PhotoViewer(
        const QString& path, const QString& title, QWidget* parent = nullptr, const QString& closeName = QString());

    // Opens the viewer modally for `path` (a missing or unreadable file shows the neutral
    // placeholder picture instead of the photo).
    static void view(const QString& path, const QString& title, QWidget* parent, const QString& closeName = QString());

    // The size of the photo as shown (tests).
    QSize shownSize() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* m_picture;
};
