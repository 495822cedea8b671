#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "commands/project_settings.h"
#include "ui/frame/app_context.h"
#include "ui/pages/form_field.h"

class QLabel;
class QPushButton;
class QToolButton;
struct ProjectDetailState;
struct ProjectDetailData;

// "Project Info": name, cost per volume unit, currency, operating hours and note, the flow and
// pressure unit rows, and "Save", which stores the project and converts its leaks. A field keeps
// what the user typed for as long as the screen lives; fields not edited follow the stored project.
class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    SettingsPanel(AppContext& ctx, ProjectDetailState& detail, QWidget* parent = nullptr);

    // Shows the project of this update (and converts these leaks on "Save").
    void showData(const ProjectDetailData& data);
    void retranslate();
    // What the fields show now.
    SettingsForm shownForm() const;
    void save();

signals:
    // A unit was chosen: the screen's state changed without any holder telling.
    void unitsChosen();

private:
    QWidget* unitRow(bool flow);
    void showUnits();
    void showLabels();
    void showCurrencyHint();

    AppContext& m_ctx;
    ProjectDetailState& m_detail;
    std::shared_ptr<Project> m_project;
    std::vector<std::shared_ptr<Leak>> m_leaks;
    bool m_metric = true;
    FormFields<SettingsField, kSettingsFieldCount> m_fields;
    QLabel* m_flowLabel = nullptr;
    QLabel* m_flowUnit = nullptr;
    QToolButton* m_flowMenu = nullptr;
    QLabel* m_pressureLabel = nullptr;
    QLabel* m_pressureUnit = nullptr;
    QToolButton* m_pressureMenu = nullptr;
    QLabel* m_currencyHint = nullptr;
    QPushButton* m_save = nullptr;
};
