#include "ui/pages/project_detail/media/memo_button.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include "ui/frame/icons.h"
#include "ui/frame/theme.h"

namespace {

constexpr int kIconSize = 20;
constexpr int kButtonSize = 32;

int livePlayers = 0;

// One playback of a memo. It belongs to the application rather than to the button, so a list that
// recycles or drops its buttons does not cut a memo off mid-sentence; it releases itself when the
// playback ends.
} // namespace

class Playback : public QObject {
public:
    Playback(const QString& path, MemoButton* button)
        : QObject(QCoreApplication::instance())
        , m_button(button)
        , m_player(new QMediaPlayer(this))
        , m_output(new QAudioOutput(this))
    {
        ++livePlayers;
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                finish(false);
            else if (status == QMediaPlayer::InvalidMedia)
                finish(true);
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { finish(true); });
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }

private:
    // Both an error and the InvalidMedia status may come for one failure; only the first counts.
    void finish(bool failed)
    {
        if (m_finished)
            return;
        m_finished = true;
        --livePlayers;
        if (m_button)
            m_button->playbackFinished(failed, failed ? m_player->errorString() : QString());
        // Not deleted at once: the player is still inside the signal that brought us here.
        deleteLater();
    }

    QPointer<MemoButton> m_button;
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    bool m_finished = false;
};

namespace {

QIcon playIcon(bool active)
{
    QIcon drawn = Icons::icon("play", active ? Theme::accent : Theme::disabled, kIconSize);
    if (active)
        return drawn;
    // The style would draw the disabled icon paler than the grey of the theme: give it the grey.
    QIcon icon;
    for (const qreal scale : { 1.0, 2.0 }) {
        const QPixmap pixmap = drawn.pixmap(QSize(kIconSize, kIconSize), scale);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    return icon;
}

} // namespace

MemoButton::MemoButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName("memoButton");
    setIconSize(QSize(kIconSize, kIconSize));
    setFixedSize(kButtonSize, kButtonSize);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(Theme::barButtonStyle(kButtonSize / 2));
    connect(this, &QToolButton::clicked, this, &MemoButton::play);
    setFile(QString());
}

void MemoButton::setFile(const QString& path)
{
    if (path != m_path) {
        m_failed = false;
        m_reason.clear();
    }
    m_path = path;
    showState();
}

void MemoButton::setTexts(const QString& memo, const QString& cannotPlay)
{
    m_memoText = memo;
    m_cannotPlayText = cannotPlay;
    showState();
}

void MemoButton::showState()
{
    const bool active = !m_path.isEmpty() && QFileInfo(m_path).isFile();
    setEnabled(active);
    setProperty("failed", active && m_failed);
    if (active && m_failed) {
        setIcon(Icons::icon("warning", Theme::error, kIconSize));
        QString tip = m_cannotPlayText + "\n" + QFileInfo(m_path).fileName();
        if (!m_reason.isEmpty())
            tip += "\n" + m_reason;
        setToolTip(tip);
    } else {
        setIcon(playIcon(active));
        setToolTip(m_memoText);
    }
    setAccessibleDescription(toolTip());
}

void MemoButton::playbackFinished(bool failed, const QString& reason)
{
    m_failed = failed;
    m_reason = reason;
    showState();
    emit playbackEnded(failed);
}

int MemoButton::playing()
{
    return livePlayers;
}

void MemoButton::play()
{
    // The file may have gone since the button was pointed at it.
    if (!QFileInfo(m_path).isFile()) {
        playbackFinished(true, QString());
        return;
    }
    new Playback(m_path, this);
}
