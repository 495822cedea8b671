#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// A language code with a country code ("de", "DE"); the country may be empty.
struct AppLocale {
    QString languageCode;
    QString countryCode;

    bool operator==(const AppLocale&) const = default;
    // "de_DE", or "de" without a country.
    QString toString() const;
    // Reads "de-DE", "de_DE", "zh-Hans-CN", "de" (a script part is passed over).
    static AppLocale parse(const QString& tag);
};

// The supported locales in their order; the first is the fallback.
const QList<AppLocale>& supportedLocales();

// Replaces deprecated language codes by their current ones ("iw" -> "he").
QString canonicalLanguageCode(const QString& code);

// Picks the supported locale for the user: the chosen one when there is one, otherwise the best
// match of the preferred list (exact; then language, unless the next preferred locale has the
// same language and may match better; then country; then the first supported locale).
AppLocale resolveLocale(const std::optional<AppLocale>& chosen, const QList<AppLocale>& preferred,
    const QList<AppLocale>& supported = supportedLocales());

// The system's preferred languages, most preferred first.
QList<AppLocale> systemPreferredLocales();
