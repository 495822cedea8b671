#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include <QString>

#include "models/json_value.h"

class AppLocalizations;

// A form of the screens: a few text fields over one record, described once in a table that the
// screen lays out (ui/pages/form_field.h) and the form's commands check and save. A form has
//  - an enum naming its fields, whose values count 0, 1, ... in layout order (they index the
//    table, the texts and the check messages);
//  - its table, a std::array of FieldInfo rows in that order;
//  - a check per field giving the message shown under it, empty when the text passes;
//  - a save that runs checkForm() first and gives a FormResult (or a type derived from it); the
//    save and its result are the commands' (commands/form.h).
// customer_commands.h is the plainest example.

template <typename Field> constexpr std::size_t fieldIndex(Field field)
{
    return static_cast<std::size_t>(field);
}

template <typename Field, typename Record> struct FieldInfo {
    Field field;
    const char* key; // names the field's widgets; mostly the record key
    // The record's text the field shows and saves; none where the form converts the text itself
    // (a number).
    std::string Record::*member;
    QString (AppLocalizations::*label)() const;
    bool starred;  // the label is followed by " *"; it need not be checked
    int maxLength; // typing stops there; a longer stored text is shown whole
    int lines;
    bool digitsOnly = false; // other characters are refused while typing
    // The command-line option that sets the field ("--name"), where a verb sets this form; the verb
    // takes its options from here and checks them as the field takes typing (fieldLimitMessage()).
    const char* option = nullptr;
};

// What the field would refuse of `text` while typing, as a message: "is longer than <max>
// characters", or "Input needs to be digits only" for a field that takes only digits. Empty when
// the text fits. Typing stops at the limit, so the window never needs it; a text that comes whole
// (a command-line option) is refused with it rather than cut.
QString fieldLimitMessage(const QString& text, int maxLength, bool digitsOnly, const AppLocalizations& l10n);
template <typename Field, typename Record>
QString fieldLimitMessage(const FieldInfo<Field, Record>& info, const QString& text, const AppLocalizations& l10n)
{
    return fieldLimitMessage(text, info.maxLength, info.digitsOnly, l10n);
}

// The texts of a form's fields, indexed by field.
template <std::size_t N> using FormTexts = std::array<QString, N>;
// Per field, the text it showed when the user began to edit it; none for a field not edited.
template <std::size_t N> using FormStarts = std::array<std::optional<QString>, N>;

// The field's label in the current language, followed by " *" where the field is starred.
template <typename Field, typename Record>
QString fieldLabel(const FieldInfo<Field, Record>& info, const AppLocalizations& l10n)
{
    const QString label = (l10n.*info.label)();
    return info.starred ? label + " *" : label;
}

// The fields' labels by record key, to name the fields another workstation changed.
template <typename Field, typename Record, std::size_t N>
std::map<std::string, QString> labelsByKey(
    const std::array<FieldInfo<Field, Record>, N>& fields, const AppLocalizations& l10n)
{
    std::map<std::string, QString> labels;
    for (const FieldInfo<Field, Record>& info : fields)
        labels[info.key] = (l10n.*info.label)();
    return labels;
}

// The record's texts; a field without a member stays empty.
template <typename Field, typename Record, std::size_t N>
FormTexts<N> formTextsOf(const std::array<FieldInfo<Field, Record>, N>& fields, const Record& record)
{
    FormTexts<N> texts;
    for (const FieldInfo<Field, Record>& info : fields) {
        if (info.member)
            texts[fieldIndex(info.field)] = QString::fromStdString(record.*info.member);
    }
    return texts;
}

// Writes the texts of the fields with a member into the record.
template <typename Field, typename Record, std::size_t N>
void writeFormTexts(const std::array<FieldInfo<Field, Record>, N>& fields, const FormTexts<N>& texts, Record& record)
{
    for (const FieldInfo<Field, Record>& info : fields) {
        if (info.member)
            record.*info.member = texts[fieldIndex(info.field)].toStdString();
    }
}

// The fields the user changed, by record key, each with the text it showed when the editing
// began: what a save on a server is checked against, so that a field another workstation changed
// meanwhile is not overwritten. A field typed back to where it began is no change; a field
// without a member is left out.
template <typename Field, typename Record, std::size_t N>
Json editedFields(
    const std::array<FieldInfo<Field, Record>, N>& fields, const FormTexts<N>& texts, const FormStarts<N>& began)
{
    Json edited = Json::object();
    for (const FieldInfo<Field, Record>& info : fields) {
        const std::size_t i = fieldIndex(info.field);
        if (info.member && began[i] && *began[i] != texts[i])
            edited[info.key] = began[i]->toStdString();
    }
    return edited;
}

// The row a save compared with when another workstation changed it: as it is now, with the
// edited fields as they were when the editing began, so the conflict names just those.
inline Json readBeforeEdits(const Json& current, const Json& edited)
{
    if (!current.is_object())
        return current;
    Json read = current;
    for (const auto& [key, value] : edited.items())
        read[key] = value;
    return read;
}

// The fields of the leak editor and the repair row, whose typed texts the project screen keeps
// while their panels come and go (state/project_detail_state.h).
enum class LeakField { Location, Group, Note };
inline constexpr int kLeakFieldCount = 3;
enum class RepairField { Status, Assignee, DueDate, Note, Cost };
inline constexpr int kRepairFieldCount = 5;
// The texts of the repair row's five fields; the status as its stored text.
using RepairForm = FormTexts<kRepairFieldCount>;
