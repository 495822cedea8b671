/*
 * Shows a project's settings as text fields in two columns, with a row each for the flow and the
 * pressure unit, and saves them together. showData takes in the project and fills the fields;
 * showUnits and showLabels then redraw from that project and from the screen's shared state, where
 * a unit chosen but not yet saved is kept. Choosing a unit therefore writes to that state first
 * and redraws after. Until showData has run there is no project, and the hint, the language change
 * and the save have to allow for that.
 */
#include "ui/pages/project_detail/settings_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "commands/project_detail.h"
#include "ui/frame/icons.h"
#include "ui/frame/theme.h"
#include "ui/pages/form_field.h"
#include "ui/pages/project_detail/detail_widgets.h"

SettingsPanel::SettingsPanel(AppContext& ctx, ProjectDetailState& detail, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_detail(detail)
    , m_fields(settingsFields())
{
    setObjectName("settingsPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* columns = new ResponsiveColumns(DetailWidgets::kTwoColumnWidth, 24);
    QVBoxLayout* left = columns->left();
    QVBoxLayout* right = columns->right();

    // The fields go to the left column in the order of their table, except the note, which goes to
    // the right under both unit rows.
    for (const SettingsFieldInfo& info : settingsFields()) {
        if (info.field == SettingsField::Note) {
            right->addWidget(unitRow(true));
            right->addWidget(unitRow(false));
            right->addWidget(m_fields[info.field]);
        } else {
            left->addWidget(m_fields[info.field]);
        }
        if (info.field == SettingsField::Currency) {
            // A new currency is only a new name: the user is told before saving that the price
            // stays the number it is.
            m_currencyHint = new QLabel;
            m_currencyHint->setObjectName("currencyHint");
            m_currencyHint->setWordWrap(true);
            QPalette p = m_currencyHint->palette();
            p.setColor(QPalette::WindowText, Theme::secondaryText);
            m_currencyHint->setPalette(p);
            m_currencyHint->hide();
            left->addWidget(m_currencyHint);
            connect(m_fields[info.field], &FormField::edited, this, &SettingsPanel::showCurrencyHint);
        }
    }
    left->addStretch(1);
    right->addStretch(1);
    column->addWidget(columns);

    m_save = formSaveButton("saveProject");
    connect(m_save, &QPushButton::clicked, this, &SettingsPanel::save);
    column->addWidget(m_save, 0, Qt::AlignHCenter);
}

// Called once for each value of `flow`. The widgets made are kept in that unit's members, which
// showUnits fills later, so both rows must exist before it runs.
QWidget* SettingsPanel::unitRow(bool flow)
{
    auto* row = new QWidget;
    row->setObjectName(flow ? "flowUnitRow" : "pressureUnitRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* label = new QLabel;
    label->setObjectName(flow ? "flowUnitLabel" : "pressureUnitLabel");
    auto* unit = new QLabel;
    unit->setObjectName(flow ? "flowUnit" : "pressureUnit");
    QFont bold = unit->font();
    bold.setBold(true);
    unit->setFont(bold);
    auto* menuButton = new QToolButton;
    menuButton->setObjectName(flow ? "flowUnitMenu" : "pressureUnitMenu");
    menuButton->setIcon(Icons::icon("expand", Theme::sideBarText, 18));
    menuButton->setStyleSheet(Theme::barButtonStyle(14));
    menuButton->setFixedSize(28, 28);
    menuButton->setFocusPolicy(Qt::TabFocus);
    menuButton->setCursor(Qt::PointingHandCursor);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // A tool button does not take ownership of the menu set on it; the parent given here makes the
    // menu go with the button.
    menuButton->setMenu(new QMenu(menuButton));
    layout->addWidget(label);
    layout->addWidget(unit);
    layout->addWidget(menuButton);
    layout->addStretch(1);
    (flow ? m_flowLabel : m_pressureLabel) = label;
    (flow ? m_flowUnit : m_pressureUnit) = unit;
    (flow ? m_flowMenu : m_pressureMenu) = menuButton;
    return row;
}

// `data.project` must not be null. The members are set before anything is drawn, because showUnits
// and showLabels read them and not `data`.
void SettingsPanel::showData(const ProjectDetailData& data)
{
    m_project = data.project;
    m_leaks = data.leaks;
    m_metric = data.metric;
    SettingsForm stored = settingsFormOf(*m_project);
    // A price converted into a newly chosen volume unit stays until saved, as typed text does.
    if (m_detail.convertedCost)
        stored[fieldIndex(SettingsField::Cost)] = m_detail.convertedCost->text;
    m_fields.showStored(stored);
    showUnits();
    showLabels();
}

// Runs at each edit of the currency and from showLabels. Both texts are trimmed before they are
// compared: with "EUR" stored, " EUR " gives no hint and "USD" does. An emptied field gives none
// either.
void SettingsPanel::showCurrencyHint()
{
    if (!m_project)
        return;
    FormField* currency = m_fields[SettingsField::Currency];
    const QString typed = currency->text().trimmed();
    const bool changed = !typed.isEmpty() && typed != QString::fromStdString(m_project->currency_unit).trimmed();
    const QString hint = changed ? m_ctx.tr().currencyNotConverted() : QString();
    m_currencyHint->setText(hint);
    m_currencyHint->setVisible(changed);
    // The hint is also put on the editor, so a screen reader can tell it while the keyboard is in
    // the field; an empty text takes it away again.
    currency->editor()->setAccessibleDescription(hint);
}

void SettingsPanel::retranslate()
{
    m_save->setText(m_ctx.tr().save());
    // Before the first showData only the button has a text to change, as units and labels are
    // worked out from the project.
    if (!m_project)
        return;
    showUnits();
    showLabels();
}

void SettingsPanel::showLabels()
{
    const AppLocalizations& tr = m_ctx.tr();
    const std::string volume = shownVolumeUnit(m_detail, *m_project);
    // A message already shown follows the language and the volume unit.
    m_fields.retranslate([&](SettingsField field) { return settingsFieldLabel(field, tr, volume); },
        [&](SettingsField field, const QString& text) { return checkSettingsField(field, text, tr, volume); });
    m_save->setText(tr.save());
    showCurrencyHint();
}

// Fills both unit rows and builds their menus anew, so it can be called after any change of
// project, unit or language.
void SettingsPanel::showUnits()
{
    const struct {
        bool flow;
        QLabel* label;
        QLabel* unit;
        QToolButton* menu;
    } rows[]
        = { { true, m_flowLabel, m_flowUnit, m_flowMenu }, { false, m_pressureLabel, m_pressureUnit, m_pressureMenu } };
    for (const auto& row : rows) {
        const std::string shown
            = row.flow ? shownFlowUnit(m_detail, *m_project) : shownPressureUnit(m_detail, *m_project);
        const QString title = row.flow ? m_ctx.tr().flowUnit() : m_ctx.tr().pressureUnit();
        const QStringList choices = row.flow ? flowUnitChoices(m_metric, shown) : pressureUnitChoices(m_metric, shown);
        // A metric application shows label and unit apart; an imperial one in one text.
        if (m_metric) {
            row.label->setText(title + ":");
            row.unit->setText(QString::fromStdString(shown));
            row.unit->show();
        } else {
            row.label->setText(title + ": " + QString::fromStdString(shown));
            row.unit->hide();
        }
        // Where there is nothing to choose, the unit is still shown but its menu button is hidden.
        row.menu->setVisible(!choices.isEmpty());
        row.menu->setToolTip(title);
        row.menu->setAccessibleName(title);
        QMenu* menu = row.menu->menu();
        // Emptied first, or each redraw would add the same choices once more.
        menu->clear();
        for (const QString& choice : choices) {
            QAction* action = menu->addAction(choice);
            action->setObjectName("unit:" + choice);
            action->setCheckable(true);
            action->setChecked(choice.toStdString() == shown);
            const bool flow = row.flow;
            // The order matters: the choice is stored first, since the redraw reads it from the
            // shared state, and the signal comes last, so that its receivers find the panel
            // already showing the new unit. Only a flow unit touches the price, because the
            // price's volume unit can change with it; a pressure unit leaves it alone.
            connect(action, &QAction::triggered, this, [this, flow, choice] {
                if (flow) {
                    FormField* cost = m_fields[SettingsField::Cost];
                    // The price is passed as it stands in the field, typed but unsaved text
                    // included, and the text to show comes back.
                    const QString price = chooseFlowUnit(m_detail, *m_project, choice.toStdString(), cost->text());
                    if (price != cost->text())
                        cost->setText(price);
                } else
                    choosePressureUnit(m_detail, choice.toStdString());
                showUnits();
                showLabels();
                emit unitsChosen();
            });
        }
    }
}

SettingsForm SettingsPanel::shownForm() const
{
    return m_fields.texts();
}

void SettingsPanel::save()
{
    if (!m_project)
        return;
    // Copies: the save's notification replaces this panel's project and leaks while it runs.
    const auto project = m_project;
    const auto leaks = m_leaks;
    // Taken before the call for the same reason: showing the project again during the save can
    // change what the fields hold.
    const auto began = m_fields.began();
    const SaveSettingsResult result
        = saveProjectSettings(m_ctx.states, m_ctx.dialogs, m_ctx.tr(), m_detail, project, leaks, shownForm(), &began);
    // The messages are set for every result and before the focus moves, since the field to go to
    // is found by its message.
    m_fields.showMessages(result.checkMessages);
    if (!result.checksPassed)
        m_fields.focusFirstMessage();
    // Checked before the outcome, so a reload wins over a finished save. The edits are dropped
    // first, then the project is looked up again by id, because the local copy dates from before
    // the call. If it is no longer found, the fields are not refilled. When neither branch
    // applies, as after failed checks, this method leaves the edits in place for another try.
    if (result.reloaded) {
        m_fields.discardEdits();
        if (const auto stored = m_ctx.states.projectState.findProjectByID(project->id))
            m_fields.showStored(settingsFormOf(*stored));
    } else if (result.outcome == Outcome::Done) {
        m_fields.restart();
    }
}
