/*
 * Shows a project's energy figures in editable fields and saves them on request. showData() takes
 * over the project, its currency and unit system, and turns the stored figures into texts;
 * m_stored keeps those texts, and comparing them with the fields tells whether anything is
 * unsaved. Labels and checks depend on the unit system and currency, so they are set again with
 * each showData().
 */
#include "ui/pages/project_detail/energy_panel.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "commands/project_detail.h"
#include "ui/pages/project_detail/detail_widgets.h"

EnergyPanel::EnergyPanel(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_fields(energyFields())
{
    setObjectName("energyPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* columns = new ResponsiveColumns(DetailWidgets::kTwoColumnWidth, 24);
    // The price goes to the right column and the other fields to the left; below the width limit
    // the two are stacked.
    for (const EnergyFieldInfo& info : energyFields())
        (info.field == EnergyField::Price ? columns->right() : columns->left())->addWidget(m_fields[info.field]);
    columns->left()->addStretch(1);
    columns->right()->addStretch(1);
    column->addWidget(columns);
    m_save = formSaveButton("saveEnergy");
    connect(m_save, &QPushButton::clicked, this, &EnergyPanel::save);
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    retranslate();
}

void EnergyPanel::showData(const ProjectDetailData& data)
{
    // The specific power is typed in the unit system's unit: a text typed under the other one
    // would be read wrongly.
    if (m_metric != data.metric)
        m_fields[EnergyField::SpecificPower]->discardEdit();
    m_projectId = data.project->id;
    m_currency = data.project->currency_unit;
    m_metric = data.metric;
    m_stored = energyFormOf(data.energy, m_metric);
    m_fields.showStored(m_stored);
    retranslate();
}

void EnergyPanel::retranslate()
{
    // Also called by the constructor, before a project is shown, so the labels then use the
    // default unit system and an empty currency.
    const AppLocalizations& tr = m_ctx.tr();
    m_fields.retranslate([&](EnergyField field) { return energyFieldLabel(field, tr, m_metric, m_currency); },
        [&](EnergyField field, const QString& text) { return checkEnergyField(field, text, tr); });
    for (const EnergyFieldInfo& info : energyFields())
        m_fields[info.field]->setToolTip(energyFieldHint(info.field, tr));
    m_save->setText(tr.save());
}

EnergyForm EnergyPanel::shownForm() const
{
    return m_fields.texts();
}

bool EnergyPanel::hasUnsavedEdits() const
{
    // Until a project has been shown there is nothing to compare with, so the answer is false.
    return !m_projectId.empty() && shownForm() != m_stored;
}

void EnergyPanel::discardEdits()
{
    // The edits are dropped first, since showing stored figures leaves edited fields alone.
    m_fields.discardEdits();
    m_fields.showStored(m_stored);
}

void EnergyPanel::save()
{
    if (m_projectId.empty())
        return;
    const std::string projectId = m_projectId; // the save's notification shows the panel anew
    // Copied for the same reason as the id: the texts being saved were typed under this unit
    // system.
    const bool metric = m_metric;
    const auto began = m_fields.began();
    const SaveEnergyResult result
        = saveEnergy(m_ctx.states, m_ctx.dialogs, m_ctx.tr(), projectId, shownForm(), metric, false, &began);
    // Shown after a successful check too, so that the fields carry the messages of this attempt.
    m_fields.showMessages(result.checkMessages);
    if (!result.checksPassed)
        m_fields.focusFirstMessage();
    // Saved or reloaded: the fields show what is stored (the specific power rounded as always).
    if (result.outcome == Outcome::Done || result.reloaded) {
        // On any other outcome this is skipped and what the user typed stays in the fields.
        m_fields.discardEdits();
        m_stored = energyFormOf(m_ctx.states.energyState.energyOf(projectId), metric);
        m_fields.showStored(m_stored);
    }
}
