#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "commands/repair_commands.h"
#include "ui/frame/app_context.h"

class ChoiceField;
class FormField;
class PhotoLabel;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class RepairHistoryDialog;
class ThumbnailCache;
struct ProjectDetailState;

// The repair of one leak, under the leak's panel: its status, assignee, due date, note and cost,
// the photos the crew sent of the repair from a phone (small, each opening the viewer), and "Save
// repair", which saves the fields on their own. Like the panel it is bound to one leak at a
// time and keeps nothing of its own: what is typed and the messages of a failed save live in the
// screen's state by leak id.
class RepairRow : public QWidget {
    Q_OBJECT
public:
    RepairRow(AppContext& ctx, ProjectDetailState& detail, ThumbnailCache& thumbnails, QWidget* parent = nullptr);

    // The box a repair photo is fitted into, in logical pixels: as high as a field with its label,
    // so a row with photos is as high as one without.
    static constexpr QSize kThumbnailBox { 64, 48 };

    void bind(const std::shared_ptr<Leak>& leak);
    // One row, or two when the panel is narrow.
    void setWide(bool wide);
    void retranslate();
    // What the row shows now.
    RepairForm shownForm() const;
    // Saves the row (the button, or Enter in one of its text fields); a save that went through is
    // confirmed under the button, not by a dialog that would stop the crew at every leak.
    void save();
    // The keyboard goes to the first text field with a message, in the row's order; gives whether
    // one had.
    bool focusFirstMessage();
    // How long "Saved" stays under the button unless the row is edited again first.
    static constexpr int kSavedShownMs = 4000;
    // "History…": the leak's status changes in a dialog of their own.
    RepairHistoryDialog* showHistory();

    // The height the row needs at `width` with the longest messages its checks can give in the
    // current language: every panel of the list has one height, so the room is kept free below
    // the fields.
    int heightWithMessages(int width);
    void setReservedHeight(int height) { setMinimumHeight(height); }

    // The repair photos shown now, by slot (tests).
    std::vector<QString> shownPhotos() const { return m_photoPaths; }
    // Shows the photos again, asking for those not decoded yet; `path` was decoded (or failed).
    void showPhotos();
    void thumbnailReady(const QString& path);
    // The thumbnails, by slot; none until the row first showed a leak with photos. They come
    // after the fields for the keyboard, before "Save repair".
    const std::vector<PhotoLabel*>& thumbnails() const { return m_thumbs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessages(const RepairForm& messages);
    // The fields' messages, in the row's order, in the area under the row.
    void showMessageList();
    void relayout();
    void nameHistoryButton();
    void showSaved(const std::string& leakId);
    void hideSaved();
    void makeThumbnails();
    void nameThumbnails();
    void openPhoto(std::size_t index);

    AppContext& m_ctx;
    ProjectDetailState& m_detail;
    std::shared_ptr<Leak> m_leak;
    bool m_binding = false;
    bool m_wide = true;

    QGridLayout* m_grid = nullptr;
    ChoiceField* m_status = nullptr;
    // The text fields, by field; none for the status, which is a menu.
    std::array<FormField*, kRepairFieldCount> m_fields {};
    ThumbnailCache& m_thumbnails;
    // The repair photos' files, by slot, and a thumbnail each (those beyond them hidden).
    std::vector<QString> m_photoPaths;
    QWidget* m_photoBox = nullptr;
    QLabel* m_photoCaption = nullptr;
    QHBoxLayout* m_thumbRow = nullptr;
    std::vector<PhotoLabel*> m_thumbs;
    QWidget* m_saveBox = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_history = nullptr;
    QLabel* m_messages = nullptr;
    // "Saved": it belongs to the leak just saved, so a panel reused for another leak drops it.
    QLabel* m_saved = nullptr;
    QTimer* m_savedTimer = nullptr;
    std::string m_savedLeakId;
    // The control a screen reader was told of the save on; its description goes with "Saved".
    QPointer<QWidget> m_announcedOn;
};
