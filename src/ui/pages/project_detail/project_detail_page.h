#pragma once

#include <memory>

#include <QPointer>
#include <QScrollArea>

#include "commands/project_detail.h"
#include "ui/frame/page.h"

class ChoiceBox;
class CompareDialog;
class LabelsDialog;
class WorkOrderDialog;
struct LeakChoices;
class CustomerPanel;
class EnergyPanel;
class LeakFilterBar;
class LeakListView;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class SettingsPanel;
class SummaryPanel;
class ThumbnailCache;

// The screen of one project, opened from a row of the project list: its settings, totals,
// customer and every leak, on one scrolling page. Its widgets are made once; every notification
// of a state holder runs the loading sequence again and updates the panels in place, so scroll
// position, focus and typed texts stay.
class ProjectDetailPage : public ScaffoldPage {
    Q_OBJECT
public:
    ProjectDetailPage(AppContext& ctx, const std::shared_ptr<Project>& project, QWidget* parent = nullptr);
    ~ProjectDetailPage() override;

    const ProjectDetailState& detailState() const { return m_detail; }
    const ProjectDetailData& data() const { return m_data; }
    // The leaks the list shows: those of the project that the search and status filter let
    // through, in the chosen order.
    const std::vector<std::shared_ptr<Leak>>& shownLeaks() const { return m_shownLeaks; }
    QScrollArea* scrollArea() const { return m_scroll; }
    LeakListView* leakList() const { return m_leakList; }
    SettingsPanel* settingsPanel() const { return m_settings; }
    EnergyPanel* energyPanel() const { return m_energy; }
    CustomerPanel* customerPanel() const { return m_customer; }

    // Runs the loading sequence and shows what it found.
    void refresh();
    // The select-all box.
    void setPrintAll(bool print);
    // A "Generate PDF" button: the report of the project with the leaks ticked.
    void generateReport();
    // "Work order": asks for the statuses, the leaks (all, or those the list shows when it is
    // filtered) and the paper in a dialog of the window that is opened and not waited for, then
    // writes it.
    WorkOrderDialog* generateWorkOrder();
    // "Labels…": asks for the leaks (all, the ticked ones or those the list shows), the sheet, cut
    // marks and the labels used on the first sheet the same way, then writes the sheets.
    LabelsDialog* generateLabels();
    // "Export…": the leaks as a spreadsheet, CSV or Excel, where the user chooses.
    void exportLeaks();
    // "Compare with…": the comparison with an earlier survey, in a dialog of the window that
    // is opened and left open (not waited for).
    CompareDialog* openComparison();

protected:
    QWidget* buildContent() override;
    void retranslateUi() override;
    void becameTop() override;
    bool confirmLeave() override;

private:
    void showData();
    // The paper menu shows the paper kept for the documents.
    void showPaper();
    // The user chose the documents' paper: it is kept for every document of every project.
    void keepPaper(const QString& name);
    struct LeakChoices leakChoices() const;
    // Hands the list the leaks that the filter lets through.
    void showLeaks();
    bool saveUnsavedEdits(const std::vector<std::shared_ptr<Leak>>& leaks,
        const std::vector<std::shared_ptr<Leak>>& repairs, bool customer, bool energy);

    ProjectDetailState m_detail;
    ProjectDetailData m_data;
    std::vector<std::shared_ptr<Leak>> m_shownLeaks;
    std::unique_ptr<ThumbnailCache> m_thumbnails;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_notFound = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_workOrder = nullptr;
    QPushButton* m_labels = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_paperLabel = nullptr;
    ChoiceBox* m_paper = nullptr;
    QLabel* m_infoHeading = nullptr;
    QLabel* m_energyHeading = nullptr;
    QLabel* m_summaryHeading = nullptr;
    QLabel* m_customerHeading = nullptr;
    QLabel* m_leaksHeading = nullptr;
    LeakFilterBar* m_filterBar = nullptr;
    QLabel* m_noMatch = nullptr;
    QCheckBox* m_printAll = nullptr;
    SettingsPanel* m_settings = nullptr;
    EnergyPanel* m_energy = nullptr;
    SummaryPanel* m_summary = nullptr;
    CustomerPanel* m_customer = nullptr;
    LeakListView* m_leakList = nullptr;
};
