#pragma once

#include <functional>

#include <QLabel>
#include <QPixmap>
#include <QSize>

// A photo that opens large on a click, or on Enter or Space when it has the keyboard focus.
class PhotoLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> open;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The neutral picture shown for a photo that is missing or cannot be decoded, fitted into `box`.
QPixmap photoPlaceholder(QSize box, qreal dpr);
