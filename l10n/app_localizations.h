#pragma once

#include <stdexcept>

#include <QString>

#include "l10n/app_locale.h"

// The catalogue of the application's texts in one language. One instance per language exists
// for the whole run; screens take the current one from the application root.
class AppLocalizations {
public:
    enum class Text {
#define QUOR_TEXT(entry, en, de, zh) entry,
#include "l10n/app_texts.def"
#undef QUOR_TEXT
        Count
    };

    virtual ~AppLocalizations() = default;

    // "en", "de" or "zh".
    virtual QString localeName() const = 0;
    // The entry's name in app_texts.def ("fieldSave"): for a front end that asks for texts by name
    // (the field page). Every entry is Text(0) up to Text::Count.
    static const char* textName(Text entry);
    // clang-format off
    QString text(Text entry) const { return QString::fromUtf8(raw(entry)); }

#define QUOR_TEXT(entry, en, de, zh) \
    QString entry() const { return text(Text::entry); }
#include "l10n/app_texts.def"
#undef QUOR_TEXT
    // clang-format on

protected:
    virtual const char* raw(Text entry) const = 0;
};

class AppLocalizationsEn : public AppLocalizations {
public:
    QString localeName() const override { return "en"; }

protected:
    const char* raw(Text entry) const override;
};

class AppLocalizationsDe : public AppLocalizations {
public:
    QString localeName() const override { return "de"; }

protected:
    const char* raw(Text entry) const override;
};

class AppLocalizationsZh : public AppLocalizations {
public:
    QString localeName() const override { return "zh"; }

protected:
    const char* raw(Text entry) const override;
};

// The language codes the catalogue has, in this order.
const QStringList& supportedLanguageCodes();

// The catalogue for the locale's language code (the country is not looked at); throws
// std::invalid_argument for a language without catalogue.
const AppLocalizations& lookupAppLocalizations(const AppLocale& locale);

// The source the application root registers for its own texts.
class AppLocalizationsDelegate {
public:
    bool isSupported(const AppLocale& locale) const;
    const AppLocalizations& load(const AppLocale& locale) const { return lookupAppLocalizations(locale); }
    bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};
