/*
 * Checks the translated texts and the choice of language against fixed expectations. The first two
 * tests read the English, German and Chinese catalogues directly, then through lookup by locale,
 * where the language alone decides. The last test feeds lists of preferred locales to the
 * resolver, which answers with a supported language and country pair.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"

TEST(Catalogue, EveryEntryPresentInEveryLanguage)
{
    const AppLocalizationsEn en;
    const AppLocalizationsDe de;
    const AppLocalizationsZh zh;
    // Casting the index visits each entry only while the enumerators run from 0 without gaps and
    // Count stays last.
    for (int i = 0; i < static_cast<int>(AppLocalizations::Text::Count); ++i) {
        const auto entry = static_cast<AppLocalizations::Text>(i);
        // Trimming makes a text of nothing but spaces count as missing; the streamed index tells
        // which entry failed.
        EXPECT_FALSE(en.text(entry).trimmed().isEmpty()) << i;
        EXPECT_FALSE(de.text(entry).trimmed().isEmpty()) << i;
        EXPECT_FALSE(zh.text(entry).trimmed().isEmpty()) << i;
    }
    EXPECT_EQ(en.cancel(), "Cancel");
    EXPECT_EQ(de.cancel(), "Abbrechen");
    EXPECT_EQ(zh.areYouSureToDelete(), QString::fromUtf8("你确定要删除吗？ "));
    EXPECT_EQ(zh.ok(), "OK");
    EXPECT_EQ(de.ok(), "Ok");
    EXPECT_EQ(zh.simplifyChinese(), QString::fromUtf8("简体中文"));
}

TEST(Catalogue, LookupByLanguageOnly)
{
    EXPECT_EQ(lookupAppLocalizations({ "de", "AT" }).localeName(), "de");
    EXPECT_EQ(lookupAppLocalizations({ "zh", "TW" }).localeName(), "zh");
    EXPECT_EQ(lookupAppLocalizations({ "en", "" }).localeName(), "en");
    try {
        lookupAppLocalizations({ "fr", "FR" });
        // Reached only if the lookup did not throw. FAIL() returns from the test instead of
        // throwing, so the handler below cannot swallow it.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_TRUE(
            QString(e.what()).startsWith("AppLocalizations.delegate failed to load unsupported locale \"fr_FR\""))
            << e.what();
    }
    AppLocalizationsDelegate delegate;
    EXPECT_FALSE(delegate.isSupported({ "fr", "FR" }));
    EXPECT_TRUE(delegate.isSupported({ "zh", "TW" }));
    EXPECT_TRUE(delegate.isSupported({ "de", "" }));
}

TEST(Locale, Resolution)
{
    struct Case {
        QString preferred; // comma separated
        QString expected;
    } cases[] = {
        { "fr_DE", "de_DE" },
        { "fr_FR", "en_US" },
        { "zh_TW", "zh_CN" },
        { "de_AT", "de_DE" },
        { "de_DE", "de_DE" },
        { "en_GB", "en_US" },
        { "", "en_US" },
        { "fr_FR,de_CH", "de_DE" },
        { "fr_CN,de_CH", "de_DE" }, // a language match beats an earlier country match
        { "fr_CN,it_IT", "zh_CN" },
        { "en_GB,en_US", "en_US" }, // the next one has the same language and matches better
        { "en_GB,de_DE", "en_US" },
        { "zh_TW,zh_HK", "zh_CN" },
        { "zh-Hant-TW", "zh_CN" },
    };
    for (const Case& c : cases) {
        QList<AppLocale> preferred;
        // Skipping empty parts turns "" into an empty list, not a list with one blank tag, so that
        // row tests the en_US fallback.
        for (const QString& tag : c.preferred.split(',', Qt::SkipEmptyParts))
            preferred << AppLocale::parse(tag);
        // With nullopt no locale is chosen and the list decides: "fr_DE" has no French to match,
        // so its country gives de_DE, while "fr_FR" matches neither way and ends at en_US.
        EXPECT_EQ(resolveLocale(std::nullopt, preferred).toString(), c.expected) << c.preferred.toStdString();
    }
    // A chosen locale always wins over the system's list.
    EXPECT_EQ(resolveLocale(AppLocale { "zh", "CN" }, { { "de", "DE" } }).toString(), "zh_CN");
}
