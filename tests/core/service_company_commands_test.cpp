/*
 * Exercises the commands behind the service company form and its logo: field checks, saving,
 * uploading and deleting. The tests that store something work in their own temporary data folder,
 * and scripted dialogs take the place of windows, supplying queued answers and recording what was
 * asked. A command's result is then compared with the recorded dialogs, the holder's memory, the
 * database or logo file, and in places the captured console. Expected texts are written out per
 * language, so a changed translation shows up here as well as a changed flow.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "commands/service_company_commands.h"
#include "l10n/app_localizations.h"
#include "scripted_dialogs.h"
#include "state/service_company_state.h"
#include "temp_data_dir.h"
#include "test_files.h"

namespace {

const AppLocalizations& catalogue(const char* language)
{
    return lookupAppLocalizations(AppLocale { language, "" });
}

// Fields that are not listed keep the empty text of a new form. The enum value serves as the array
// index, so the order of CompanyField and the layout of CompanyForm have to stay in step.
CompanyForm formWith(std::initializer_list<std::pair<CompanyField, QString>> texts)
{
    CompanyForm form;
    for (const auto& [field, text] : texts)
        form[static_cast<std::size_t>(field)] = text;
    return form;
}

// A small picture in the given format, as a file would hold it.
QByteArray pictureBytes(const char* format)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the image is saved, and it writes straight into
    // the byte array that is returned.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The size is read from the disk, so the file must be written before this is called. For a missing
// file QFileInfo reports 0, which is why the row with a vanished file spells out its own size.
Dialogs::ChosenFile chosen(const QString& path)
{
    return { path, QFileInfo(path).size() };
}

// The record read back from the database, not from the holder's memory.
std::shared_ptr<ServiceCompany> storedCompany(TempDataDir& dir)
{
    // A second holder starts with an empty list and fills it from the tables, so a save that only
    // changed memory would be noticed.
    ServiceCompanyState fresh(dir.db());
    fresh.loadServiceCompanies();
    // Finding the record with id 0 would not reveal an extra one beside it, so the number of
    // records is limited here too.
    EXPECT_LE(fresh.serviceCompanyList().size(), 1u);
    return fresh.findServiceCompanyByID("0");
}

} // namespace

TEST(ServiceCompanyCommands, ChecksInEveryLanguage)
{
    // An empty message means that the check accepts the text. The Address1 rows expect the same
    // English sentence in all three languages, while the name's message is translated.
    struct Case {
        const char* language;
        CompanyField field;
        QString text;
        QString message;
    } cases[] = {
        { "en", CompanyField::Name, "", "Company name is required" },
        { "de", CompanyField::Name, "", "Firmenname wird benötigt" },
        { "zh", CompanyField::Name, "", "公司名称 是必需的" },
        { "en", CompanyField::Address1, "", "Address1 is Required" },
        { "de", CompanyField::Address1, "", "Address1 is Required" },
        { "zh", CompanyField::Address1, "", "Address1 is Required" },
        { "en", CompanyField::Name, "   ", "" }, // blanks are characters
        { "en", CompanyField::Address1, " ", "" },
        { "en", CompanyField::Address2, "", "" }, // starred, but not checked
        { "en", CompanyField::ContactEmail, "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkCompanyField(c.field, c.text, catalogue(c.language)), c.message)
            << c.language << " field " << int(c.field) << " '" << c.text.toStdString() << "'";
    }
}

TEST(ServiceCompanyCommands, LabelsAndLimitsOfTheForm)
{
    // Labels and limits are collected in one pass, so both lists follow the order of
    // companyFields(). The fourth entry, for example, pairs the label PLZ with a limit of 12.
    QStringList labels;
    QList<int> limits;
    for (const CompanyFieldInfo& info : companyFields()) {
        labels << companyFieldLabel(info.field, catalogue("de"));
        limits << info.maxLength;
    }
    EXPECT_EQ(labels,
        (QStringList { "Firmenname *", "Adresse 1 *", "Adresse 2 *", "PLZ", "Stadt", "Land", "Kontakt Email",
            "Kontakt Telefon", "Kontakt Name" }));
    EXPECT_EQ(limits, (QList<int> { 30, 50, 50, 12, 50, 40, 30, 30, 30 }));
}

TEST(ServiceCompanyCommands, FailedChecksStoreNothingAndShowNoDialog)
{
    TempDataDir dir;
    ServiceCompanyState state(dir.db());
    state.loadServiceCompanies();
    ScriptedDialogs dialogs;
    // Only the city is filled in, so both required fields fail in one call. Their messages sit at
    // the index of the field: 0 for the name, 1 for the first address line.
    const SaveCompanyResult result
        = saveServiceCompany(state, dialogs, catalogue("de"), formWith({ { CompanyField::City, "Berlin" } }));
    EXPECT_FALSE(result.checksPassed);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.checkMessages[0], "Firmenname wird benötigt");
    EXPECT_EQ(result.checkMessages[1], "Address1 is Required");
    // The whole event list is compared rather than just the messages, so a file dialog would fail
    // the test too.
    EXPECT_TRUE(dialogs.events.isEmpty());
    EXPECT_TRUE(state.serviceCompanyList().empty());
    EXPECT_EQ(storedCompany(dir), nullptr);
}

TEST(ServiceCompanyCommands, SaveCreatesRecordZeroThenUpdatesItWithFixedStamps)
{
    TempDataDir dir;
    ServiceCompanyState state(dir.db());
    state.loadServiceCompanies();
    int notified = 0;
    QObject::connect(&state, &Notifier::changed, [&] { ++notified; });
    ScriptedDialogs dialogs;

    // The result is dereferenced while the list is still empty, so shownServiceCompany has to
    // supply a record even when none is stored.
    CompanyForm form = companyFormOf(*shownServiceCompany(state));
    EXPECT_EQ(form, CompanyForm {}) << "no company stored: every field empty";
    form[0] = "Air Audit GmbH";
    form[1] = "Hafenstraße 1";
    const SaveCompanyResult created = saveServiceCompany(state, dialogs, catalogue("en"), form);
    EXPECT_EQ(created.outcome, Outcome::Done);
    EXPECT_EQ(dialogs.messages(), (QStringList { "message|Save Service Company Info|Done !|Ok" }));
    EXPECT_EQ(notified, 1);

    auto stored = storedCompany(dir);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->id, "0");
    // Both stamps are a fixed text, not a time. The update further down expects the same text
    // again, so the stamps cannot tell whether a record was ever edited.
    EXPECT_EQ(stored->create_at, "11111111111");
    EXPECT_EQ(stored->update_at, "11111111111");
    EXPECT_EQ(stored->name, "Air Audit GmbH");
    EXPECT_EQ(stored->address1, "Hafenstraße 1");
    EXPECT_EQ(stored->address2, "");
    // The form was given just a name and an address, so the save itself supplies this file name.
    EXPECT_EQ(stored->logo_url, "logo.img");

    // Only the phone changes; the rest is what the form showed.
    form = companyFormOf(*shownServiceCompany(state));
    form[static_cast<std::size_t>(CompanyField::ContactPhone)] = "+49 40 123";
    // The recorder keeps adding to its list, so without clearing it the next comparison would also
    // see the first save's message.
    dialogs.events.clear();
    EXPECT_EQ(saveServiceCompany(state, dialogs, catalogue("zh"), form).outcome, Outcome::Done);
    EXPECT_EQ(dialogs.messages(), (QStringList { "message|保存服务公司信息|已完成 !|OK" }));
    ASSERT_EQ(state.serviceCompanyList().size(), 1u) << "updated, not created a second time";
    stored = storedCompany(dir);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->contact_phone, "+49 40 123");
    EXPECT_EQ(stored->name, "Air Audit GmbH");
    EXPECT_EQ(stored->address1, "Hafenstraße 1");
    EXPECT_EQ(stored->create_at, "11111111111");
    EXPECT_EQ(stored->update_at, "11111111111");
}

TEST(ServiceCompanyCommands, FailedWriteShowsTheDatabaseMessageNeverDone)
{
    // Creating and updating are separate writes, and both must report a failure in the same way.
    for (const bool alreadyStored : { false, true }) {
        SCOPED_TRACE(alreadyStored ? "update" : "create");
        TempDataDir dir;
        ServiceCompanyState state(dir.db());
        state.loadServiceCompanies();
        ScriptedDialogs dialogs;
        const CompanyForm form = formWith({ { CompanyField::Name, "A" }, { CompanyField::Address1, "B" } });
        if (alreadyStored) {
            // If this first save failed, the list would stay empty and the round named "update"
            // would test creation a second time, so the test stops here instead.
            ASSERT_EQ(saveServiceCompany(state, dialogs, catalogue("en"), form).outcome, Outcome::Done);
        }
        // This is a copy, so it does not follow later changes to the holder's list and can serve
        // as the reference at the end.
        const auto before = state.serviceCompanyList();
        // The table goes only after loading and seeding have succeeded, which leaves the write
        // under test as the first statement to fail.
        dir.database().exec("DROP TABLE service_company");
        dialogs.events.clear();

        // The capture surrounds just the one call. It must be ended before the next round starts
        // another, because the test library allows one capture of a stream at a time.
        testing::internal::CaptureStdout();
        const SaveCompanyResult result = saveServiceCompany(state, dialogs, catalogue("de"), form);
        const std::string console = testing::internal::GetCapturedStdout();

        EXPECT_TRUE(result.checksPassed);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(dialogs.messages(),
            (QStringList { "message|Informationen zum Serviceunternehmen speichern|"
                           "Ausnahme: "
                + QString::fromStdString(dir.noSuchTable("service_company")) + "|Ok" }));
        // The console line begins with the English word even though the dialog is German, so only
        // the dialog's prefix depends on the language.
        EXPECT_NE(console.find("Exception " + dir.noSuchTable("service_company")), std::string::npos) << console;
        EXPECT_EQ(state.serviceCompanyList(), before) << "memory keeps what was stored";
    }
}

TEST(ServiceCompanyCommands, UploadRefusalsKeepThePreviousLogo)
{
    TempDataDir dir;
    const QString logo = dir.storage().getLogoPath();
    // The old logo is written before any upload has run, so its folder must be made by hand.
    QDir().mkpath(QFileInfo(logo).absolutePath());
    const QString files = dir.documents();
    // A real picture filled up to exactly the limit (a reader stops at the picture's end).
    QByteArray atLimit = pictureBytes("PNG");
    atLimit.append(QByteArray(kMaxLogoBytes - atLimit.size(), '\0'));
    writeFile(files + "/limit.png", atLimit);
    // These bytes are no picture either, yet the rows using them expect the size message. The size
    // is therefore judged before the content.
    writeFile(files + "/over.png", QByteArray(kMaxLogoBytes + 1, 'b'));
    const QByteArray small = pictureBytes("BMP");
    writeFile(files + "/small.bmp", small);
    writeFile(files + "/notes.png", "this is a text, not a picture");

    // An answer of nullopt stands for a cancelled file dialog, while an answer with an empty path
    // counts as a failure. The row with gone.png claims 10 bytes, which passes the size limit and
    // lets the missing file fail at a later step.
    struct Case {
        const char* label;
        const char* language;
        std::optional<Dialogs::ChosenFile> answer;
        QStringList messages;
        QString console;
        QByteArray logoAfter; // "old" when the previous logo must stay
    } cases[] = {
        { "cancelled", "en", std::nullopt, {}, "", "old" },
        { "no path", "en", Dialogs::ChosenFile { "", 10 }, { "message|Error !|Can not get Logo file|Ok" }, "", "old" },
        { "one byte too many", "en", chosen(files + "/over.png"),
            { "message|Alert !|The Logo file can not exceed 5M bytes|Ok" }, "", "old" },
        { "too large, Chinese", "zh", chosen(files + "/over.png"), { "message|警报 !|Logo 文件不能超过 5M 字节|OK" },
            "", "old" },
        { "copy fails", "de", Dialogs::ChosenFile { files + "/gone.png", 10 },
            { "message|Alarm !|Fehler beim Speichern der Logodatei|Ok" }, "Save logo error", "old" },
        { "not a picture", "en", chosen(files + "/notes.png"),
            { "message|Error !|notes.png is not a picture that can be read|Ok" }, "not a picture", "old" },
        { "not a picture, German", "de", chosen(files + "/notes.png"),
            { "message|Error !|notes.png ist kein lesbares Bild|Ok" }, "", "old" },
        { "exactly at the limit", "en", chosen(files + "/limit.png"), {}, "", atLimit },
        { "replaced again", "en", chosen(files + "/small.bmp"), {}, "", small },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The two successful rows do not reset the logo, so they depend on the row order:
        // limit.png replaces "old", then small.bmp replaces the larger picture. Leftover bytes
        // from the longer file would show in the comparison.
        if (c.logoAfter == "old")
            writeFile(logo, "old");
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(c.answer);
        testing::internal::CaptureStdout();
        const LogoUpload result = uploadLogo(dir.data(), dialogs, catalogue(c.language));
        const std::string console = testing::internal::GetCapturedStdout();

        // The file dialog is the first event in every row, including the cancelled one, and it is
        // where the accepted endings are passed on.
        EXPECT_EQ(dialogs.events.value(0), "file|bmp,jpg,jpeg,png,gif,tiff");
        EXPECT_EQ(dialogs.messages(), c.messages);
        EXPECT_EQ(readFile(logo), c.logoAfter);
        const bool replaced = c.logoAfter != "old";
        // The outcome follows from two facts. A changed logo means Done; otherwise a given answer
        // means Failed, and no answer means Cancelled. The row "no path" has an answer but keeps
        // "old", so it expects Failed.
        EXPECT_EQ(result.outcome, replaced ? Outcome::Done : c.answer ? Outcome::Failed : Outcome::Cancelled);
        EXPECT_EQ(result.bytes.has_value(), replaced);
        if (result.bytes) {
            EXPECT_EQ(*result.bytes, c.logoAfter) << "the screen shows the chosen file's bytes";
        }
        // An empty console text means that the output is not compared, not that nothing was
        // printed.
        if (!c.console.isEmpty()) {
            EXPECT_NE(console.find(c.console.toStdString()), std::string::npos) << console;
        }
    }
}

TEST(ServiceCompanyCommands, DeleteAsksFirstAndOnlyOkConfirms)
{
    TempDataDir dir;
    const QString logo = dir.storage().getLogoPath();
    QDir().mkpath(QFileInfo(logo).absolutePath());

    // An answer of nullopt queues nothing, because without a logo no question is asked. The empty
    // text stands for a dialog closed without a button. Confirmation compares the label in the
    // current language, so "Ok" does not confirm when the Chinese button reads "OK".
    struct Case {
        const char* label;
        const char* language;
        bool logoExists;
        std::optional<QString> answer; // to the confirmation
        QStringList messages;
        bool deleted;
    } cases[] = {
        { "no logo", "en", false, std::nullopt, { "message|Error|Logo file does not exist|Ok" }, false },
        { "no logo, Chinese", "zh", false, std::nullopt, { "message|错误|LOGO文件不存在|OK" }, false },
        { "cancelled", "en", true, "Cancel", { "message|Delete Logo file|Are you sure to delete ? |Ok,Cancel" },
            false },
        { "closed without a button", "de", true, "",
            { "message|Logodatei löschen|Soll wirklich gelöscht werden?|Ok,Abbrechen" }, false },
        { "confirmed", "en", true, "Ok", { "message|Delete Logo file|Are you sure to delete ? |Ok,Cancel" }, true },
        { "confirmed, Chinese", "zh", true, "OK", { "message|删除LOGO文件|你确定要删除吗？ |OK,取消" }, true },
        { "untranslated Ok in Chinese", "zh", true, "Ok", { "message|删除LOGO文件|你确定要删除吗？ |OK,取消" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rows that keep the logo leave it behind, so it is removed first and every row starts
        // from its own logoExists.
        QFile::remove(logo);
        if (c.logoExists)
            writeFile(logo, "picture");
        ScriptedDialogs dialogs;
        if (c.answer)
            dialogs.buttonAnswers.push_back(*c.answer);
        const Outcome outcome = deleteLogoFile(dir.data(), dialogs, catalogue(c.language));
        // With a logo present, anything but a confirmation is Cancelled. Failed is expected only
        // for the rows without a logo, where there was nothing to ask about.
        EXPECT_EQ(outcome, c.deleted ? Outcome::Done : c.logoExists ? Outcome::Cancelled : Outcome::Failed);
        EXPECT_EQ(dialogs.messages(), c.messages);
        if (c.logoExists) {
            EXPECT_EQ(dialogs.defaultButtons, QStringList { catalogue(c.language).cancel() }) << "Enter keeps the logo";
        }
        EXPECT_EQ(QFileInfo::exists(logo), c.logoExists && !c.deleted);
    }
}

TEST(ServiceCompanyCommands, DeleteThatFailsIsOnlyPrinted)
{
    TempDataDir dir;
    // A folder where the logo file should be: it exists, but cannot be removed as a file.
    const QString logo = dir.storage().getLogoPath();
    // Without this folder the command would stop at the message about a missing logo and never try
    // to delete, so a failure here ends the test.
    ASSERT_TRUE(QDir().mkpath(logo));
    // No button answer is queued, and the expected console text shows that the command still gets
    // past the question to the removal.
    ScriptedDialogs dialogs;
    testing::internal::CaptureStdout();
    EXPECT_EQ(deleteLogoFile(dir.data(), dialogs, catalogue("en")), Outcome::Failed);
    const std::string console = testing::internal::GetCapturedStdout();
    // The confirmation is the only dialog expected, so the failure reaches the user through
    // neither a second message nor a changed file.
    EXPECT_EQ(dialogs.messages(), (QStringList { "message|Delete Logo file|Are you sure to delete ? |Ok,Cancel" }));
    EXPECT_NE(console.find("delete error"), std::string::npos) << console;
    EXPECT_TRUE(QFileInfo(logo).isDir());
}
