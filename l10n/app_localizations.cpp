/*
 * Expands the text list into one table with a row per entry and a column per language, from which
 * each language's class picks its column, and maps a locale's language code to the one shared
 * catalogue object.
 */
#include "l10n/app_localizations.h"

namespace {

struct Row {
    const char* name;
    const char* en;
    const char* de;
    const char* zh;
};

// The enum Text expands the same list, so an entry's enum value is also its row index; the strings
// must be UTF-8, as text() decodes them so.
const Row kRows[] = {
#define QUOR_TEXT(entry, en, de, zh) { #entry, en, de, zh },
#include "l10n/app_texts.def"
#undef QUOR_TEXT
};

static_assert(sizeof kRows / sizeof kRows[0] == static_cast<std::size_t>(AppLocalizations::Text::Count));

// Not bounds-checked: Text::Count is one past the last row and must not be passed.
const Row& rowOf(AppLocalizations::Text entry)
{
    return kRows[static_cast<std::size_t>(entry)];
}

} // namespace

const char* AppLocalizations::textName(Text entry)
{
    return rowOf(entry).name;
}

const char* AppLocalizationsEn::raw(Text entry) const
{
    return rowOf(entry).en;
}

const char* AppLocalizationsDe::raw(Text entry) const
{
    return rowOf(entry).de;
}

const char* AppLocalizationsZh::raw(Text entry) const
{
    return rowOf(entry).zh;
}

const QStringList& supportedLanguageCodes()
{
    static const QStringList codes { "de", "en", "zh" };
    return codes;
}

const AppLocalizations& lookupAppLocalizations(const AppLocale& locale)
{
    // Built on the first call and kept until the program exits, so callers may hold the returned
    // reference.
    static const AppLocalizationsEn en;
    static const AppLocalizationsDe de;
    static const AppLocalizationsZh zh;
    if (locale.languageCode == "de")
        return de;
    if (locale.languageCode == "en")
        return en;
    if (locale.languageCode == "zh")
        return zh;
    throw std::invalid_argument("AppLocalizations.delegate failed to load unsupported locale \""
        + locale.toString().toStdString()
        + "\". The application has no texts for this language; please report this problem to the QUOR "
          "developers.");
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const
{
    return supportedLanguageCodes().contains(canonicalLanguageCode(locale.languageCode));
}
