#pragma once

#include <QToolButton>

// The play button of one voice memo. With a file at its path it shows the play symbol and each
// press starts a new playback of the whole file (Qt Multimedia, GStreamer); playbacks started by
// quick presses overlap. Each player is released when its playback ends or fails; a file the
// player cannot decode ends quietly. Without a file the button shows the symbol in grey and does
// nothing (disabled).
class MemoButton : public QToolButton {
    Q_OBJECT
public:
    explicit MemoButton(QWidget* parent = nullptr);

    // Points the button at a memo file (an empty or missing path makes it inactive).
    void setFile(const QString& path);
    const QString& file() const { return m_path; }

    // Players of this button still playing (tests).
    static int playing();

signals:
    // A playback ended (reached the end, or failed: `failed` true).
    void playbackEnded(bool failed);

private:
    void play();

    QString m_path;
};
