/*
 * Turns language tags into language and country codes and picks, from a list of supported locales,
 * the one that suits the user. systemPreferredLocales parses the system's tags into a list without
 * duplicates; resolveLocale compares that list, or an explicit choice, with the supported locales
 * after replacing deprecated codes. Where several supported locales match equally, the first one
 * wins.
 */
#include "l10n/app_locale.h"

#include <QLocale>

QString AppLocale::toString() const
{
    return countryCode.isEmpty() ? languageCode : languageCode + "_" + countryCode;
}

AppLocale AppLocale::parse(const QString& tag)
{
    // Both separators are accepted and empty parts dropped. "zh-Hans-CN" splits into zh, Hans and
    // CN; Hans fits neither region form, so CN becomes the country.
    const QStringList parts = QString(tag).replace('-', '_').split('_', Qt::SkipEmptyParts);
    AppLocale locale;
    if (parts.isEmpty())
        return locale;
    locale.languageCode = parts[0].toLower();
    for (int i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        // A region is two letters or three digits; a four-letter part is a script.
        if ((p.size() == 2 && p[0].isLetter()) || (p.size() == 3 && p[0].isDigit())) {
            locale.countryCode = p.toUpper();
            break;
        }
    }
    return locale;
}

const QList<AppLocale>& supportedLocales()
{
    static const QList<AppLocale> locales { { "en", "US" }, { "zh", "CN" }, { "de", "DE" } };
    return locales;
}

QString canonicalLanguageCode(const QString& code)
{
    static const QList<QPair<QString, QString>> replaced {
        { "in", "id" },
        { "iw", "he" },
        { "ji", "yi" },
        { "jw", "jv" },
        { "mo", "ro" },
        { "tl", "fil" },
    };
    for (const auto& [old, current] : replaced) {
        if (code == old)
            return current;
    }
    return code;
}

AppLocale resolveLocale(
    const std::optional<AppLocale>& chosen, const QList<AppLocale>& preferred, const QList<AppLocale>& supported)
{
    // A choice replaces the preferred list altogether, so an unsupported choice does not fall back
    // on the system's languages.
    const QList<AppLocale> wanted = chosen ? QList<AppLocale> { *chosen } : preferred;
    std::optional<AppLocale> languageMatch;
    std::optional<AppLocale> countryMatch;

    auto firstWith = [&](auto pred) -> std::optional<AppLocale> {
        for (const AppLocale& s : supported) {
            if (pred(s))
                return s;
        }
        return std::nullopt;
    };

    for (int i = 0; i < wanted.size(); ++i) {
        const AppLocale user { canonicalLanguageCode(wanted[i].languageCode), wanted[i].countryCode };
        if (auto exact = firstWith([&](const AppLocale& s) { return s == user; }))
            return *exact;
        if (auto lang = firstWith([&](const AppLocale& s) { return s.languageCode == user.languageCode; })) {
            languageMatch = lang;
            // With de_AT then de_DE, the search goes on after the language match and finds de_DE
            // exactly; with de_AT then fr_FR, de_DE is returned at once.
            const bool nextSameLanguage
                = i + 1 < wanted.size() && canonicalLanguageCode(wanted[i + 1].languageCode) == user.languageCode;
            if (!nextSameLanguage)
                return *languageMatch;
        }
        // The first country match is kept while later languages are tried: fr_DE then en_GB gives
        // en_US, fr_DE alone gives de_DE.
        if (!countryMatch && !user.countryCode.isEmpty())
            countryMatch = firstWith([&](const AppLocale& s) { return s.countryCode == user.countryCode; });
    }
    if (languageMatch)
        return *languageMatch;
    if (countryMatch)
        return *countryMatch;
    return supported.first();
}

QList<AppLocale> systemPreferredLocales()
{
    QList<AppLocale> out;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        const AppLocale locale = AppLocale::parse(tag);
        // Tags such as zh-Hans-CN and zh-CN parse to the same locale and are listed once.
        if (!locale.languageCode.isEmpty() && !out.contains(locale))
            out.append(locale);
    }
    return out;
}
