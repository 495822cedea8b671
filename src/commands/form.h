#pragma once

#include <array>
#include <cstddef>

#include <QString>

#include "commands/outcome.h"
#include "rules/form.h"

// What a form's save gives.
template <std::size_t N> struct FormResult {
    FormTexts<N> checkMessages; // one per field, empty where the check passed
    bool checksPassed = false;
    // Done when the record was written; Failed when a check or the write failed.
    Outcome outcome = Outcome::Failed;
};

// Checks every field in layout order with `check(field, text)`, which gives the message; the
// messages go into the result. Gives whether every check passed.
template <typename Field, typename Record, std::size_t N, typename Check>
bool checkForm(const std::array<FieldInfo<Field, Record>, N>& fields, const FormTexts<N>& texts, FormResult<N>& result,
    const Check& check)
{
    result.checksPassed = true;
    for (const FieldInfo<Field, Record>& info : fields) {
        const std::size_t i = fieldIndex(info.field);
        result.checkMessages[i] = check(info.field, texts[i]);
        if (!result.checkMessages[i].isEmpty())
            result.checksPassed = false;
    }
    return result.checksPassed;
}
