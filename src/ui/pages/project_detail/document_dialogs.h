#pragma once

#include <memory>
#include <vector>

#include <QDialog>

#include "commands/labels_command.h"
#include "commands/work_order_command.h"
#include "ui/frame/app_context.h"

class ChoiceBox;
class QCheckBox;
class QDialogButtonBox;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

// The leaks a document can be made of, as the project screen has them.
struct LeakChoices {
    std::vector<std::shared_ptr<Leak>> all;    // every leak of the project, in its order
    std::vector<std::shared_ptr<Leak>> ticked; // those ticked for printing
    std::vector<std::shared_ptr<Leak>> shown;  // those the list shows (search and filter)
    bool filtered = false;                     // a search or status filter is active
};

// What the labels and the work order share before they are written: which leaks, on which paper.
// The paper chosen becomes the documents' paper (the report's too) for the next times.
class DocumentDialog : public QDialog {
    Q_OBJECT
public:
    enum class Leaks { All, Ticked, Shown };
    Leaks leaksChosen() const;
    void chooseLeaks(Leaks leaks);
    Paper paperChosen() const;
    void choosePaper(Paper paper);
    // Keeps the paper chosen for the next documents (the report's too); false after telling why
    // it could not.
    bool keepPaperChosen();

protected:
    DocumentDialog(AppContext& ctx, const QString& title, const LeakChoices& leaks, bool offerTicked, QWidget* parent);
    // Adds the paper menu with these entries for A4 and Letter, and the buttons; called last.
    void finish(const QString& a4, const QString& letter);
    // The leaks chosen, in the project's order.
    std::vector<std::shared_ptr<Leak>> chosenLeaks() const;

    AppContext& m_ctx;
    LeakChoices m_leaks;
    QVBoxLayout* m_layout = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_ticked = nullptr;
    QRadioButton* m_shown = nullptr;
    ChoiceBox* m_paper = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

// "Labels…": all leaks, the ticked ones or those the list shows; the sheet; cut marks; the labels
// already used on a partly used first sheet. "Generate" writes them.
class LabelsDialog : public DocumentDialog {
    Q_OBJECT
public:
    LabelsDialog(
        AppContext& ctx, const std::shared_ptr<Project>& project, const LeakChoices& leaks, QWidget* parent = nullptr);
    void setSkip(int skip);
    void setCutMarks(bool on);
    LabelsRequest request() const;

private:
    void paperChanged();

    std::shared_ptr<Project> m_project;
    QCheckBox* m_cutMarks = nullptr;
    QSpinBox* m_skip = nullptr;
};

// "Work order": the statuses to list (open and assigned unless the user ticks others), all leaks
// or those the list shows when it is filtered, and the paper. "Generate" writes it.
class WorkOrderDialog : public DocumentDialog {
    Q_OBJECT
public:
    WorkOrderDialog(
        AppContext& ctx, const std::shared_ptr<Project>& project, const LeakChoices& leaks, QWidget* parent = nullptr);
    void setStatus(RepairStatus status, bool listed);
    WorkOrderRequest request() const;

private:
    void statusesChanged();

    std::shared_ptr<Project> m_project;
    std::vector<std::pair<RepairStatus, QCheckBox*>> m_statuses;
};
