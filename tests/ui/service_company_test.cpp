/*
 * Exercises the form for the service company from the outside: typing, saving, field checks,
 * length limits, language changes and the logo. CompanyScreen opens the page in a running
 * AppFixture and finds fields, labels and buttons by object name, while the results are read from
 * the company state, the recorded dialogs and the logo file. A record that the form should show is
 * stored before CompanyScreen is constructed, as the tests rely on the page being filled when it
 * opens. Answers for the file chooser and the confirmations are queued before the click that needs
 * them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "test_files.h"
#include "ui/pages/service_company/service_company_page.h"
#include "ui_support.h"

namespace {

// The service company screen opened from the side bar's route, with helpers that read and type
// into what is on screen now (a rebuild leaves the old widgets hidden until they are deleted).
struct CompanyScreen {
    // Held by reference, so the fixture must be declared before the screen and outlive it.
    AppFixture& f;

    explicit CompanyScreen(AppFixture& fixture)
        : f(fixture)
    {
        f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
        // Gives the event loop a turn, so that work posted while the page opened is done before a
        // test looks at it.
        QTest::qWait(1);
    }

    // Leaves the screen and opens it again: a new screen with fresh state.
    void reopen() const
    {
        f.app->navigator().pop();
        f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
        QTest::qWait(1);
    }

    // Returns the first match that is not hidden within the page on top, or null. A plain
    // findChild() could return an old widget that is hidden and waiting for deletion. Because the
    // search starts at the top page, it finds nothing of a form covered by another screen.
    template <class W = QWidget> W* shown(const QString& name) const
    {
        for (W* w : f.top()->findChildren<W*>(name)) {
            if (w->isVisibleTo(f.top()))
                return w;
        }
        return nullptr;
    }
    // A missing field is recorded as a failure under its key, but the null is still returned;
    // text() turns it into "(no field)".
    QWidget* field(const QString& key) const
    {
        QWidget* w = shown("field:" + key);
        EXPECT_NE(w, nullptr) << key.toStdString();
        return w;
    }
    // Reads both kinds of field, the one-line QLineEdit and the multi-line QPlainTextEdit, so
    // tests need not know which one a key uses.
    QString text(const QString& key) const
    {
        QWidget* w = field(key);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return line->text();
        if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
            return multi->toPlainText();
        return "(no field)";
    }
    // Empty both for a label without text and for one that is not shown, so comparing a check
    // message with "" accepts either way of showing no error.
    QString label(const QString& name) const
    {
        QLabel* l = shown<QLabel>(name);
        return l ? l->text() : QString();
    }
    // Appends to the field's text.
    void type(const QString& key, const QString& keys) const
    {
        QWidget* w = field(key);
        w->setFocus();
        // As after a click behind the text.
        QTest::keyClick(w, Qt::Key_End, qobject_cast<QLineEdit*>(w) ? Qt::NoModifier : Qt::ControlModifier);
        QTest::keyClicks(w, keys);
    }
    // The ASSERT leaves just this helper when the button is missing. The calling test goes on, and
    // its later checks fail as well.
    void click(const QString& button) const
    {
        auto* b = shown<QPushButton>(button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::qWait(1);
    }
    // A null pixmap stands both for a missing picture label and for a label without a picture.
    QPixmap logo() const
    {
        QLabel* l = shown<QLabel>("logoPicture");
        return l ? l->pixmap() : QPixmap();
    }
};

// The order counts: the first test pairs these keys by index with its lists of labels and
// counters.
const QStringList kKeys { "name", "address1", "address2", "zip", "city", "country", "contact_email", "contact_phone",
    "contact_name" };

// Builds a new object at each call, so a test may change its copy or build a second one as the
// expected result. The id "0" is the one under which the form keeps its record.
std::shared_ptr<ServiceCompany> storedCompany()
{
    auto company = std::make_shared<ServiceCompany>();
    company->id = "0";
    company->create_at = "1652345678";
    company->update_at = "1652345678";
    company->name = "Air Audit GmbH";
    company->address1 = "Hafenstraße 1";
    company->address2 = "Halle 3";
    company->zip = "20457";
    company->city = "Hamburg";
    company->country = "Deutschland";
    company->contact_email = "info@air-audit.example";
    company->contact_phone = "040 123";
    company->contact_name = "Jana Berg";
    company->logo_url = "";
    return company;
}

// The picture has a single colour, so one pixel is enough to tell which file is shown, even after
// scaling.
QString writePicture(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

TEST(ServiceCompanyPage, EmptyFormWithLabelsAndCountersThenSaveCreatesRecordZero)
{
    AppFixture f;
    CompanyScreen screen(f);
    EXPECT_EQ(f.states->pageState.page(), "/ServiceCompany");
    EXPECT_EQ(f.scaffold()->highlightRoute(), "/ServiceCompany");

    const QStringList labels { "Company name *", "Address1 *", "Address2 *", "Zip", "City", "Country", "Contact Email",
        "Contact Phone", "Contact Name" };
    const QStringList counters { "0/30", "0/50", "0/50", "0/12", "0/50", "0/40", "0/30", "0/30", "0/30" };
    for (int i = 0; i < kKeys.size(); ++i) {
        EXPECT_EQ(screen.label("label:" + kKeys[i]), labels[i]);
        EXPECT_EQ(screen.text(kKeys[i]), "");
        EXPECT_EQ(screen.label("counter:" + kKeys[i]), counters[i]);
    }
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(screen.field("address1"))) << "two-line field";
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(screen.field("address2"))) << "two-line field";

    screen.type("name", "Air Audit");
    // Address 1 is filled as well because saving requires it, while address 2 stays empty.
    screen.type("address1", "Dock 4");
    // "Air Audit" has nine characters, the blank included.
    EXPECT_EQ(screen.label("counter:name"), "9/30");
    screen.click("saveCompany");
    EXPECT_EQ(f.dialogs.messages(), (QStringList { "message|Save Service Company Info|Done !|Ok" }));
    const auto saved = f.states->serviceCompanyState.findServiceCompanyByID("0");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->name, "Air Audit");
    EXPECT_EQ(saved->address1, "Dock 4");
    EXPECT_EQ(saved->create_at, "11111111111");
    // Saving enters this name even though no logo was uploaded.
    EXPECT_EQ(saved->logo_url, "logo.img");
    EXPECT_EQ(screen.text("name"), "Air Audit") << "the rebuild after saving shows what was saved";
}

TEST(ServiceCompanyPage, EditingOnlyThePhoneKeepsEveryShownField)
{
    AppFixture f;
    f.states->serviceCompanyState.createServiceCompany(storedCompany());
    CompanyScreen screen(f);
    EXPECT_EQ(screen.text("address1"), "Hafenstraße 1");
    EXPECT_EQ(screen.text("contact_name"), "Jana Berg");

    // Appended to the stored "040 123", which gives "040 123 45".
    screen.type("contact_phone", " 45");
    screen.click("saveCompany");
    EXPECT_EQ(f.dialogs.messages(), (QStringList { "message|Save Service Company Info|Done !|Ok" }));
    // The save has to replace record "0" and not add a second one.
    ASSERT_EQ(f.states->serviceCompanyState.serviceCompanyList().size(), 1u);
    const ServiceCompany& saved = *f.states->serviceCompanyState.findServiceCompanyByID("0");
    ServiceCompany expected = *storedCompany();
    expected.contact_phone = "040 123 45";
    // A save stamps both times anew, so even create_at differs from the stored 1652345678.
    expected.create_at = expected.update_at = "11111111111";
    expected.logo_url = "logo.img";
    // Comparing the JSON covers all the fields written there in one step, so a field that the form
    // dropped or mixed up would show.
    EXPECT_EQ(saved.toJson(), expected.toJson());
}

TEST(ServiceCompanyPage, ChecksShowUnderTheirFieldsInTheUiLanguage)
{
    struct Case {
        const char* language;
        QString nameMessage;
    } cases[] = {
        { "en_US", "Company name is required" },
        { "de_DE", "Firmenname wird benötigt" },
        { "zh_CH", "公司名称 是必需的" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language gets its own fixture, because the case ends by storing a record and the
        // next one must start without any.
        AppFixture f;
        f.pickLanguage(c.language);
        CompanyScreen screen(f);
        screen.click("saveCompany");
        EXPECT_EQ(screen.label("check:name"), c.nameMessage);
        // Expected in English in all three cases, unlike the name's message, which follows the
        // language.
        EXPECT_EQ(screen.label("check:address1"), "Address1 is Required");
        EXPECT_EQ(screen.label("check:address2"), "") << "address 2 carries a star but is not checked";
        // A failed check stops the save before any dialog appears and before anything is stored.
        EXPECT_TRUE(f.dialogs.events.isEmpty());
        EXPECT_TRUE(f.states->serviceCompanyState.serviceCompanyList().empty());

        // Blanks are characters: a name of blanks passes.
        screen.type("name", "   ");
        EXPECT_EQ(screen.label("check:name"), "") << "editing takes the message away";
        screen.type("address1", "x");
        screen.click("saveCompany");
        EXPECT_EQ(f.dialogs.messages().size(), 1);
        ASSERT_NE(f.states->serviceCompanyState.findServiceCompanyByID("0"), nullptr);
        EXPECT_EQ(f.states->serviceCompanyState.findServiceCompanyByID("0")->name, "   ");
    }
}

TEST(ServiceCompanyPage, TypedTextsSurviveNotificationsAndLanguageChanges)
{
    AppFixture f;
    CompanyScreen screen(f);
    screen.type("name", "Typed name");
    screen.type("address2", "Typed 2");
    // Gives the form an error message as well, so the test can follow both typed texts and a
    // failed check through the changes below.
    screen.click("saveCompany"); // address 1 is missing
    EXPECT_EQ(screen.label("check:address1"), "Address1 is Required");

    // The holder notifies (another record) and the language changes: the form is updated in place.
    auto other = storedCompany();
    // Another id makes the state notify its listeners while the form's own record "0" still does
    // not exist. The typed texts must not be replaced by the data of record "7".
    other->id = "7";
    f.states->serviceCompanyState.createServiceCompany(other);
    f.pickLanguage("de_DE");
    EXPECT_EQ(screen.label("label:name"), "Firmenname *");
    EXPECT_EQ(screen.text("name"), "Typed name");
    EXPECT_EQ(screen.text("address2"), "Typed 2");
    EXPECT_EQ(screen.label("counter:name"), "10/30");
    EXPECT_EQ(screen.label("check:address1"), "Address1 is Required") << "the failed check stays until the next save";

    // Covered by the help screen, the form keeps its widgets and is retranslated all the same.
    auto* company = qobject_cast<ServiceCompanyPage*>(f.top());
    ASSERT_NE(company, nullptr);
    // Remembered to show after the language change that the covered form still has the very same
    // widget.
    QWidget* nameField = screen.field("name");
    f.app->navigator().pushNamed(QStringLiteral("/Help"));
    f.pickLanguage("en_US");
    // Searches the company page itself, since the helpers of screen look at the top page, which is
    // now the help screen.
    EXPECT_EQ(company->findChild<QWidget*>("field:name"), nameField);

    f.app->navigator().pop();
    QTest::qWait(1);
    ASSERT_EQ(f.top(), company);
    EXPECT_EQ(screen.label("label:name"), "Company name *");
    EXPECT_EQ(screen.text("name"), "Typed name");
    EXPECT_EQ(screen.text("address2"), "Typed 2");
}

TEST(ServiceCompanyPage, FieldsRefuseCharactersBeyondTheirMaximum)
{
    AppFixture f;
    auto company = storedCompany();
    // The limit applies to typing, not to stored data: 55 characters in a field for 50 are shown
    // whole, and the counter reads 55/50.
    company->city = QString(55, 'c').toStdString(); // stored longer than the field allows
    f.states->serviceCompanyState.createServiceCompany(company);
    CompanyScreen screen(f);
    EXPECT_EQ(screen.text("city").size(), 55) << "a stored text is shown whole, never cut";
    EXPECT_EQ(screen.label("counter:city"), "55/50");

    struct Case {
        QString key;
        int max;
    } cases[] = { { "contact_email", 30 }, { "address1", 50 }, { "zip", 12 }, { "country", 40 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        QWidget* w = screen.field(c.key);
        w->setFocus();
        // Selects and deletes the stored text, so that the count of typed characters starts from
        // zero.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        ASSERT_EQ(screen.text(c.key), "");
        // Types three characters too many; for zip that is 15, of which 12 remain.
        screen.type(c.key, QString(c.max + 3, 'a'));
        EXPECT_EQ(screen.text(c.key), QString(c.max, 'a'));
        // arg() replaces both places marked %1, so a limit of 12 gives "12/12".
        EXPECT_EQ(screen.label("counter:" + c.key), QString("%1/%1").arg(c.max));
        // At the limit a character typed at the start is refused, the text stays as it was.
        QTest::keyClick(w, Qt::Key_Home);
        // An insertion at the start must not push the last character out, which would keep the
        // length but change the text.
        QTest::keyClicks(w, "b");
        EXPECT_EQ(screen.text(c.key), QString(c.max, 'a'));
    }
    screen.type("city", "x");
    EXPECT_EQ(screen.text("city").size(), 55) << "no character is added to an over-long text";
    screen.click("saveCompany");
    // An unchanged over-long text survives the save uncut, while zip is stored with the 12
    // characters that were accepted.
    EXPECT_EQ(f.states->serviceCompanyState.findServiceCompanyByID("0")->city, QString(55, 'c').toStdString());
    EXPECT_EQ(f.states->serviceCompanyState.findServiceCompanyByID("0")->zip, std::string(12, 'a'));
}

TEST(ServiceCompanyPage, LogoShowsAtOnceAfterUploadAndFromTheFileAfterReopening)
{
    AppFixture f;
    const QString logoFile = f.dir.storage().getLogoPath();
    const QString red = writePicture(f.dir.documents() + "/red.png", QSize(100, 50), Qt::red);
    const QString blue = writePicture(f.dir.documents() + "/blue.png", QSize(600, 300), Qt::blue);
    CompanyScreen screen(f);
    EXPECT_TRUE(screen.logo().isNull()) << "no logo file yet";

    f.dialogs.fileAnswers.push_back(Dialogs::ChosenFile { red, QFileInfo(red).size() });
    screen.click("uploadLogo");
    // The logo file is a byte-for-byte copy of the chosen file, not a picture encoded again.
    EXPECT_EQ(readFile(logoFile), readFile(red));
    EXPECT_EQ(screen.logo().size(), QSize(100, 50)) << "an uploaded picture smaller than the area keeps its size";
    EXPECT_EQ(screen.logo().toImage().pixelColor(10, 10), QColor(Qt::red));

    // Refused: too large by one byte as the chooser reports it; the red logo stays.
    f.dialogs.fileAnswers.push_back(Dialogs::ChosenFile { blue, 5'000'001 });
    screen.click("uploadLogo");
    EXPECT_EQ(f.dialogs.messages().value(0), "message|Alert !|The Logo file can not exceed 5M bytes|Ok");
    EXPECT_EQ(readFile(logoFile), readFile(red));
    EXPECT_EQ(screen.logo().size(), QSize(100, 50));

    f.dialogs.fileAnswers.push_back(Dialogs::ChosenFile { blue, QFileInfo(blue).size() });
    screen.click("uploadLogo");
    // 600 by 300 shrinks by the factor 0.4 to 240 by 120, which keeps the proportions of two to
    // one.
    EXPECT_EQ(screen.logo().size(), QSize(240, 120)) << "a larger picture is scaled down to the area";
    EXPECT_EQ(screen.logo().toImage().pixelColor(10, 10), QColor(Qt::blue));

    // The new page has no picture in memory from the upload, so what it shows must come from the
    // stored file.
    screen.reopen();
    EXPECT_EQ(screen.logo().size(), QSize(240, 120)) << "read from the logo file again";
    EXPECT_EQ(screen.logo().toImage().pixelColor(10, 10), QColor(Qt::blue));

    // Removes the refusal message recorded above, so that the count of two at the end covers the
    // two delete questions alone.
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers = { "Cancel" };
    screen.click("deleteLogo");
    // A cancelled deletion must leave both the file and the picture on screen.
    EXPECT_TRUE(QFileInfo::exists(logoFile));
    EXPECT_FALSE(screen.logo().isNull());

    f.dialogs.buttonAnswers = { "Ok" };
    screen.click("deleteLogo");
    EXPECT_FALSE(QFileInfo::exists(logoFile));
    EXPECT_TRUE(screen.logo().isNull());
    EXPECT_EQ(f.dialogs.messages().size(), 2) << "two confirmations, nothing else";

    screen.reopen();
    EXPECT_TRUE(screen.logo().isNull());
    // With no file left, a further click on delete ends in an error message. The earlier events
    // are still recorded, so the last one is the one to look at.
    screen.click("deleteLogo");
    EXPECT_EQ(f.dialogs.messages().last(), "message|Error|Logo file does not exist|Ok");
}
