/*
 * Gives page sizes in points and finds a paper by name, locale or environment, with A4 wherever a
 * locale doesn't name a Letter territory.
 */
#include "report/paper.h"

#include <algorithm>
#include <cctype>

#include <QByteArray>
#include <QtGlobal>

PaperSize paperSize(Paper paper)
{
    if (paper == Paper::Letter)
        return { 612, 792 };
    return { 595.28, 841.89 };
}

std::string paperName(Paper paper)
{
    return paper == Paper::Letter ? "letter" : "a4";
}

std::optional<Paper> paperOf(const std::string& name)
{
    std::string lower = name;
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "a4")
        return Paper::A4;
    if (lower == "letter")
        return Paper::Letter;
    return std::nullopt;
}

Paper paperOfLocale(const std::string& name)
{
    // language_TERRITORY.codeset@modifier
    const std::size_t underscore = name.find('_');
    if (underscore == std::string::npos)
        return Paper::A4;
    // "fr_CA.UTF-8" gives "CA"; a name ending in the underscore gives an empty text, not an
    // exception, hence A4.
    const std::string territory = name.substr(underscore + 1, 2);
    return territory == "US" || territory == "CA" ? Paper::Letter : Paper::A4;
}

Paper defaultPaper()
{
    for (const char* variable : { "LC_ALL", "LC_PAPER", "LANG" }) {
        const QByteArray value = qgetenv(variable);
        // An empty variable counts as unset; the first non-empty one decides, even "C".
        if (!value.isEmpty())
            return paperOfLocale(value.toStdString());
    }
    return Paper::A4;
}
