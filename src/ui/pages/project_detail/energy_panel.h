#pragma once

#include <string>

#include <QWidget>

#include "commands/energy.h"
#include "ui/frame/app_context.h"
#include "ui/pages/form_field.h"

class QPushButton;
struct ProjectDetailData;

// "Energy and CO2": the project's specific power (in the unit system's unit), emission factor and
// electricity price, with a "Save" of its own. Fields not edited follow the stored figures.
class EnergyPanel : public QWidget {
    Q_OBJECT
public:
    explicit EnergyPanel(AppContext& ctx, QWidget* parent = nullptr);

    void showData(const ProjectDetailData& data);
    void retranslate();
    EnergyForm shownForm() const;
    // Whether a field shows something other than the stored figures.
    bool hasUnsavedEdits() const;
    // The fields show the stored figures again.
    void discardEdits();
    void save();

private:
    AppContext& m_ctx;
    std::string m_projectId;
    std::string m_currency;
    bool m_metric = true;
    EnergyForm m_stored; // the stored figures as the fields show them
    FormFields<EnergyField, kEnergyFieldCount> m_fields;
    QPushButton* m_save = nullptr;
};
