#pragma once

#include <QToolButton>

// The play button of one voice memo. With a file at its path it shows the play symbol and each
// press starts a new playback of the whole file (Qt Multimedia, GStreamer); playbacks started by
// quick presses overlap. Each player is released when its playback ends or fails; a file the
// player cannot decode (a missing decoder, a broken file) turns the button into a warning whose
// tool tip names the file and the reason; a later press tries again. Without a file the button
// shows the symbol in grey and does nothing (disabled).
class MemoButton : public QToolButton {
    Q_OBJECT
public:
    explicit MemoButton(QWidget* parent = nullptr);

    // Points the button at a memo file (an empty or missing path makes it inactive).
    void setFile(const QString& path);
    const QString& file() const { return m_path; }
    // The tool tip of a playable memo, and the first line of the one of a memo that failed, in the
    // current language.
    void setTexts(const QString& memo, const QString& cannotPlay);
    // The last playback of this file failed.
    bool failed() const { return m_failed; }

    // Players of this button still playing (tests).
    static int playing();

signals:
    // A playback ended (reached the end, or failed: `failed` true).
    void playbackEnded(bool failed);

private:
    friend class Playback;
    void play();
    void playbackFinished(bool failed, const QString& reason);
    void showState();

    QString m_path;
    QString m_memoText;
    QString m_cannotPlayText;
    bool m_failed = false;
    QString m_reason;
};
