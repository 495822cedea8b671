#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QSize>
#include <QWidget>

#include "models/leak.h"
#include "models/project.h"
#include "ui/frame/app_context.h"

class FormField;
class MemoButton;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class RepairRow;
class ThumbnailCache;
struct ProjectDetailState;

// The editor of one leak: the print box and tag, Location, Group and Note, the measured and
// computed values in the project's units, "Save" and "Delete", and two photos with their memos;
// under them the leak's repair row.
// A panel is bound to one leak at a time and reused for another when the list scrolls, so it
// keeps nothing of its own: typed texts and the print choice live in the screen's state by leak id.
class LeakPanel : public QWidget {
    Q_OBJECT
public:
    // The box a photo is fitted into, in logical pixels.
    static constexpr QSize kPhotoBox { 240, 180 };
    // The rows of figures beside the photos.
    static constexpr int kValueRows = 12;

    LeakPanel(AppContext& ctx, ProjectDetailState& detail, ThumbnailCache& thumbnails, QWidget* parent = nullptr);

    // Shows `leak` (in the project's units) with what the screen's state holds for it.
    void bind(const std::shared_ptr<Leak>& leak, const std::shared_ptr<Project>& project, const QString& mediaFolder);
    const std::shared_ptr<Leak>& leak() const { return m_leak; }
    // The controls Tab goes through, in their order.
    std::vector<QWidget*> tabWidgets() const;
    // Side by side (form, photo 1, photo 2) or, when narrow, the photos under the form.
    void setWide(bool wide);
    RepairRow* repairRow() const { return m_repair; }
    void retranslate();
    // A photo was decoded (or failed): shown if it is one of this panel's.
    void thumbnailReady(const QString& path, QSize box, bool failed);
    // Shows the photos again, asking for those not decoded yet.
    void showPhotos();

    void save();
    void remove();

signals:
    // The print box changed the screen's state.
    void printChanged();
    // The panel's "Generate PDF": the report of the whole project, as the screen's button makes it.
    void reportRequested();

private:
    struct PhotoSlot {
        QLabel* caption = nullptr;
        QLabel* photo = nullptr;
        QLabel* memoCaption = nullptr;
        MemoButton* memo = nullptr;
        QString photoPath;
    };

    QWidget* buildSlot(int number);
    void showPhoto(PhotoSlot& slot);
    void showValues();
    void nameForReaders();

    AppContext& m_ctx;
    ProjectDetailState& m_detail;
    ThumbnailCache& m_thumbnails;
    std::shared_ptr<Leak> m_leak;
    std::shared_ptr<Project> m_project;
    QString m_mediaFolder;
    bool m_binding = false;

    QBoxLayout* m_row = nullptr;
    QCheckBox* m_print = nullptr;
    QLabel* m_tag = nullptr;
    QPushButton* m_report = nullptr;
    std::array<FormField*, 3> m_fields {};
    std::array<QLabel*, kValueRows> m_valueLabels {};
    std::array<QLabel*, kValueRows> m_values {};
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    std::array<PhotoSlot, 2> m_slots;
    RepairRow* m_repair = nullptr;
    std::vector<QWidget*> m_tabWidgets;
    // Where in them the repair row's thumbnails go once it has made them: before its buttons.
    std::size_t m_thumbnailsAt = 0;
};
