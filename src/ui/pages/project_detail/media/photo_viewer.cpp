/*
 * Shows one photo in a modal window sized to fit it. The constructor works out the largest box the
 * screen allows, reads the image to fit that box in device pixels, and then fixes the window's
 * size from what was read. The close button and a click on the picture both end in reject(), which
 * lets the exec() in view() return.
 */
#include "ui/pages/project_detail/media/photo_viewer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/frame/theme.h"
#include "utils/assets.h"
#include "utils/fitted_image.h"

namespace {

// The close button's row above the photo: the button and its margins.
constexpr int kButtonSize = 32;
constexpr int kRowMargin = 8;
// 32 + 2 * 8 = 48 logical pixels. The constructor takes this off the height the photo may have and
// adds it again to the window's height.
constexpr int kRowHeight = kButtonSize + 2 * kRowMargin;
// Below this a small photo would leave the window too narrow for its title bar.
const QSize kMinimumSize { 320, 240 };

// A cross drawn rather than a text glyph, so it needs no translation and no font that has it.
QIcon crossIcon(const QColor& color, int size)
{
    QIcon icon;
    // One pixmap for normal and one for high-density screens: for size 20 they are 20 and 40
    // pixels wide, with the cross running from 5 to 15 and from 10 to 30.
    for (const int scale : { 1, 2 }) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 2.0 * scale, Qt::SolidLine, Qt::RoundCap));
        const qreal inset = size * scale * 0.25;
        const qreal far = size * scale - inset;
        painter.drawLine(QPointF(inset, inset), QPointF(far, far));
        painter.drawLine(QPointF(far, inset), QPointF(inset, far));
        // The drawing has to be finished before the pixmap is changed and copied into the icon.
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString closeButtonStyle()
{
    // The border is there from the start, only transparent, so the focus colour appears without
    // shifting the icon. Half the button's size as radius makes it a circle.
    return QString("QToolButton { border: 2px solid transparent; border-radius: %1px; background: transparent; }"
                   "QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                   "QToolButton:pressed { background: rgba(255, 255, 255, 70); }"
                   "QToolButton:focus { border-color: %2; }")
        .arg(kButtonSize / 2)
        .arg(Theme::css(Theme::accent));
}

} // namespace

PhotoViewer::PhotoViewer(const QString& path, const QString& title, QWidget* parent, const QString& closeName)
    : QDialog(parent)
{
    setObjectName("photoViewer");
    setWindowTitle(title);
    setModal(true);

    QPalette dark = palette();
    dark.setColor(QPalette::Window, Theme::photoBackdrop);
    setPalette(dark);
    setAutoFillBackground(true);

    QScreen* screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // The window takes at most 90 % of the screen; the photo gets that less the close button's row.
    const QSize limit(available.width() * 9 / 10, available.height() * 9 / 10);
    // With 1920 x 1080 available the limit is 1728 x 972 and the photo's box 1728 x 924. The lower
    // bound of 1 keeps the height positive on a very low screen.
    const QSize photoBox(limit.width(), qMax(1, limit.height() - kRowHeight));
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // At a ratio of 1.5 that box is 2592 x 1386 device pixels, so the photo is read at the
    // sharpness the screen can show.
    const QSize deviceBox(int(photoBox.width() * ratio), int(photoBox.height() * ratio));

    QImage image = FittedImage::read(path, deviceBox);
    // A file that cannot be read gives a null image, and the default picture takes its place.
    if (image.isNull())
        image = FittedImage::read(Assets::path("images/defaultPic.png"), deviceBox);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);

    auto* close = new QToolButton;
    close->setObjectName("closePhoto");
    close->setAccessibleName(closeName);
    close->setIcon(crossIcon(Theme::separator, 20));
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(kButtonSize, kButtonSize);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(closeButtonStyle());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    m_picture = new QLabel;
    m_picture->setObjectName("photo");
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(pixmap);
    // A QLabel has no clicked signal, so its mouse releases are caught in eventFilter().
    m_picture->installEventFilter(this);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(kRowMargin, kRowMargin, kRowMargin, kRowMargin);
    row->addStretch(1);
    row->addWidget(close);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    column->addWidget(m_picture, 1);

    // Reads m_picture, so it has to come after the pixmap is set.
    const QSize shown = shownSize();
    const QSize wanted(shown.width(), shown.height() + kRowHeight);
    // A photo shown at 100 x 80 wants 100 x 128 and gets the minimum of 320 x 240. The limit is
    // raised to the minimum too, so on a tiny screen the minimum wins.
    setFixedSize(wanted.expandedTo(kMinimumSize).boundedTo(limit.expandedTo(kMinimumSize)));
}

void PhotoViewer::view(const QString& path, const QString& title, QWidget* parent, const QString& closeName)
{
    // exec() blocks until the window closes, so the viewer can live on the stack.
    PhotoViewer viewer(path, title, parent, closeName);
    viewer.exec();
}

QSize PhotoViewer::shownSize() const
{
    const QPixmap pixmap = m_picture->pixmap();
    // Logical pixels: 2592 device pixels at a ratio of 1.5 count as 1728.
    return pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
}

bool PhotoViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The label still gets the release when the mouse was dragged off it after the press; the
        // test on its rectangle lets the user back out that way.
        if (mouse->button() == Qt::LeftButton && m_picture->rect().contains(mouse->position().toPoint())) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
