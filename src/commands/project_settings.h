#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QLocale>
#include <QString>
#include <QStringList>

#include "commands/form.h"
#include "models/leak.h"
#include "models/project.h"
#include "rules/conversion.h"

class AppLocalizations;
class Dialogs;
struct AppStates;
struct ProjectDetailState;

// The project settings panel: everything it does that is not layout, so the window, the command
// line (`quor set-project`) and the tests run the same rules.

// The text fields, in layout order: the left column (name, cost, currency, hours), then the note.
enum class SettingsField { Name, Cost, Currency, Hours, Note };
inline constexpr int kSettingsFieldCount = 5;

// Cost and hours have no member: they are numbers, converted from and to their texts here.
using SettingsFieldInfo = FieldInfo<SettingsField, Project>;
const std::array<SettingsFieldInfo, kSettingsFieldCount>& settingsFields();
const SettingsFieldInfo& settingsField(SettingsField field);

// The texts of the five fields, indexed like settingsFields().
using SettingsForm = FormTexts<kSettingsFieldCount>;

// Operating hours per year must stay below this (24 × 366).
inline constexpr int kMaxOperatingHours = 8784;

// The units the panel shows: the ones chosen on the screen, else the project's.
std::string shownFlowUnit(const ProjectDetailState& detail, const Project& project);
std::string shownPressureUnit(const ProjectDetailState& detail, const Project& project);
std::string shownVolumeUnit(const ProjectDetailState& detail, const Project& project);

// What a unit menu offers. A metric application offers l/min and m3/h (MPa and bar), and no menu
// at all (an empty list) while the unit shown is cfm (psi); an imperial one only cfm (psi).
QStringList flowUnitChoices(bool metric, const std::string& shown);
QStringList pressureUnitChoices(bool metric, const std::string& shown);
// Choosing a flow unit also chooses its volume unit: 1000m3 for l/min and m3/h, 1000cf for cfm.
// The price is per volume unit, so when that changes the price follows: `costText`, the cost as
// the field shows it (in the volume unit shown until now), is converted into the new one. Gives
// the text the cost field shows from now on: `costText` itself when the volume unit stays or the
// text is no number.
QString chooseFlowUnit(
    ProjectDetailState& detail, const Project& project, const std::string& unit, const QString& costText);
void choosePressureUnit(ProjectDetailState& detail, const std::string& unit);

// "Project Name *", "Cost/1000m3 *", "Currency *", "Operating hours/year *", "Note/Additional
// survey info".
QString settingsFieldLabel(SettingsField field, const AppLocalizations& l10n, const std::string& volumeUnit);
// The message shown under a field that fails its check, or an empty text.
QString checkSettingsField(
    SettingsField field, const QString& text, const AppLocalizations& l10n, const std::string& volumeUnit);

// The texts the fields start with: the project's values; the cost as the shortest decimal text
// ("0.12", "120.0").
SettingsForm settingsFormOf(const Project& project);

// The price a save takes from the cost field's text: the exact conversion while the field shows
// what a change of the volume unit put there, else the text read by readCost().
std::optional<double> costOfField(const ProjectDetailState& detail, const QString& text);

struct SaveSettingsResult : FormResult<kSettingsFieldCount> {
    // The user chose to take the project as another workstation left it.
    bool reloaded = false;
};

// "Save" of the panel. Checks the form; when every check passes, writes the project and every
// converted leak in one transaction and says "Done" only after it went through. When anything
// fails, nothing is stored, the project and every leak in memory are as they were before, and
// "Update Project Error" shows the failure.
// On a server, `began` (the text each field showed when the user began to edit it) is checked
// against the project as stored now: a name, currency, note, price or hours another workstation
// changed too is refused with the dialog that offers to reload; a name, currency, note or hours
// the user did not change take the other workstation's value.
SaveSettingsResult saveProjectSettings(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    ProjectDetailState& detail, const std::shared_ptr<Project>& project,
    const std::vector<std::shared_ptr<Leak>>& leaks, const SettingsForm& form,
    const FormStarts<kSettingsFieldCount>* began = nullptr);
