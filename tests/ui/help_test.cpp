/*
 * Opens the help page in a fixture window and checks its texts, the address its button opens per
 * language, and what the user is told when opening fails. Both tests pick the language, push the
 * "/Help" route and let the event loop run before looking up widgets by object name. The fixture's
 * dialogs record each request as a "kind|text" string, and the tests compare those records.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "ui/pages/help/help_page.h"
#include "ui_support.h"

namespace {

// Searches below whatever f.top() is at the time of the call; findChild gives null when no
// descendant has that name.
QPushButton* openButton(AppFixture& f)
{
    return f.top()->findChild<QPushButton*>("openHelpPage");
}

} // namespace

TEST(HelpPage, OpensTheHelpPageOfTheCurrentLanguage)
{
    const QString host = kHelpHost;
    const QString hostCn = kHelpHostCn;
    // With equal hosts the zh_CH case could not show that the Chinese host was chosen.
    ASSERT_NE(host, hostCn);
    struct Case {
        const char* language;
        QString heading;
        QString button;
        QString address;
    } cases[] = {
        { "de_DE", "Hilfe", "Hilfeseite online öffnen", "https://" + host + "/de/produkte/quor-fuer-druckluftsysteme" },
        { "en_US", "Help", "Open help page in browser",
            "https://" + host + "/en/products/quor-for-compressed-air-systems" },
        { "zh_CH", "帮助", "在浏览器中打开帮助页面",
            "https://" + hostCn + "/zh/products/quor-for-compressed-air-systems" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // A fresh fixture per language keeps the recorded events to this case's two presses.
        AppFixture f;
        f.pickLanguage(c.language);
        f.app->navigator().pushNamed(QStringLiteral("/Help"));
        QTest::qWait(1);
        EXPECT_EQ(f.scaffold()->highlightRoute(), "/Help");
        auto* heading = f.top()->findChild<QLabel*>("helpHeading");
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), c.heading);
        EXPECT_TRUE(heading->font().bold());
        EXPECT_EQ(heading->font().pixelSize(), 16);
        QPushButton* button = openButton(f);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.button);

        // Each press opens the page again; the screen stays.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.dialogs.events, (QStringList { "open url|" + c.address, "open url|" + c.address }));
        EXPECT_EQ(f.states->pageState.page(), "/Help");
    }
    EXPECT_EQ(helpPageAddress("fr"), helpPageAddress("de")) << "any other catalogue gets the German page";
}

// Besides the console line, the user gets the address to copy into a browser.
TEST(HelpPage, AnAddressThatCannotBeOpenedIsReportedWithTheAddress)
{
    AppFixture f;
    f.pickLanguage("de_DE");
    f.app->navigator().pushNamed(QStringLiteral("/Help"));
    QTest::qWait(1);
    // Must be set before the click, which is when the result is used.
    f.dialogs.openUrlResult = false;

    testing::internal::CaptureStdout();
    QTest::mouseClick(openButton(f), Qt::LeftButton);
    const std::string console = testing::internal::GetCapturedStdout();

    const std::string address = helpPageAddress("de").toStdString();
    // Searching for the line tolerates other output on stdout; the trailing newline pins the end
    // of the address.
    EXPECT_NE(console.find("Could not launch " + address + "\n"), std::string::npos) << console;
    EXPECT_EQ(f.dialogs.messages(),
        QStringList { "message|Hilfe|Die Hilfeseite konnte nicht geöffnet werden. Kopieren Sie die Adresse in einen "
                      "Webbrowser:\n\n"
            + QString::fromStdString(address) + "|Ok" });
    EXPECT_TRUE(openButton(f)->isEnabled());
}
