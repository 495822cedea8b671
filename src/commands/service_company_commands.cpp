/*
 * Edits the one service company record and its logo file. The field table in companyFields()
 * drives the form: labels, texts, checks and the way back into a record all go through it.
 * saveServiceCompany() checks the form, builds a whole record from it and creates or updates the
 * stored one, with a reload offered when another workstation changed it. The logo is kept apart
 * from the record, as a local file in StorageManager and a copy shared through the database's
 * media; uploading and deleting both handle the shared copy first and the local file after it.
 */
#include "commands/service_company_commands.h"

#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "commands/conflict.h"
#include "commands/dialogs.h"
#include "data/app_data.h"
#include "data/storage_manager.h"
#include "data/table.h"
#include "l10n/app_localizations.h"
#include "state/service_company_state.h"
#include "utils/log.h"

const std::array<CompanyFieldInfo, kCompanyFieldCount>& companyFields()
{
    using F = CompanyField;
    using S = ServiceCompany;
    using L = AppLocalizations;
    // The rows have to stay in the order of CompanyField, because companyField() picks a row by
    // the field's index. A row out of place would give one field the label and the member of
    // another.
    static const std::array<CompanyFieldInfo, kCompanyFieldCount> fields { {
        { F::Name, "name", &S::name, &L::companyName, true, 30, 1 },
        { F::Address1, "address1", &S::address1, &L::address1, true, 50, 2 },
        { F::Address2, "address2", &S::address2, &L::address2, true, 50, 2 }, // starred, not checked
        { F::Zip, "zip", &S::zip, &L::zip, false, 12, 1 },
        { F::City, "city", &S::city, &L::city, false, 50, 1 },
        { F::Country, "country", &S::country, &L::country, false, 40, 1 },
        { F::ContactEmail, "contact_email", &S::contact_email, &L::contactEmail, false, 30, 1 },
        { F::ContactPhone, "contact_phone", &S::contact_phone, &L::contactPhone, false, 30, 1 },
        { F::ContactName, "contact_name", &S::contact_name, &L::contactName, false, 30, 1 },
    } };
    return fields;
}

const CompanyFieldInfo& companyField(CompanyField field)
{
    return companyFields()[fieldIndex(field)];
}

QString companyFieldLabel(CompanyField field, const AppLocalizations& l10n)
{
    return fieldLabel(companyField(field), l10n);
}

std::shared_ptr<const ServiceCompany> shownServiceCompany(const ServiceCompanyState& state)
{
    // The fallback is built for display and is not put into the state. saveServiceCompany()
    // therefore still finds no record and creates one at the first save.
    if (auto stored = state.findServiceCompanyByID(kServiceCompanyId))
        return stored;
    auto fallback = std::make_shared<ServiceCompany>();
    fallback->id = kServiceCompanyId;
    fallback->create_at = kServiceCompanyStamp;
    fallback->update_at = kServiceCompanyStamp;
    return fallback;
}

CompanyForm companyFormOf(const ServiceCompany& company)
{
    return formTextsOf(companyFields(), company);
}

// The record is built from nothing, with the same fixed id and stamps as the fallback in
// shownServiceCompany(). The logo address is no form field and is set to its constant. A member
// that is neither in the field table nor set here keeps its default value.
std::shared_ptr<ServiceCompany> serviceCompanyFromForm(const CompanyForm& form)
{
    auto company = std::make_shared<ServiceCompany>();
    company->id = kServiceCompanyId;
    company->create_at = kServiceCompanyStamp;
    company->update_at = kServiceCompanyStamp;
    writeFormTexts(companyFields(), form, *company);
    company->logo_url = kServiceCompanyLogoUrl;
    return company;
}

QString checkCompanyField(CompanyField field, const QString& text, const AppLocalizations& l10n)
{
    // A text that is not empty passes for every field, so the switch deals with missing values
    // alone. Address2 takes the default branch and may stay empty although its label is starred.
    if (!text.isEmpty())
        return QString();
    switch (field) {
    case CompanyField::Name:
        return l10n.companyName() + " " + l10n.isRequired();
    case CompanyField::Address1:
        return QStringLiteral("Address1 is Required"); // the same English text in every language
    default:
        return QString();
    }
}

SaveCompanyResult saveServiceCompany(
    ServiceCompanyState& state, Dialogs& dialogs, const AppLocalizations& l10n, const CompanyForm& form)
{
    SaveCompanyResult result;
    // A form that fails the check returns here, before anything is stored; `result` goes into
    // checkForm() and carries what it found back to the caller.
    if (!checkForm(companyFields(), form, result,
            [&](CompanyField field, const QString& text) { return checkCompanyField(field, text, l10n); }))
        return result;

    const QString title = l10n.saveServiceCompanyInfo();
    // Taken before the write, so that the conflict dialog can compare what this workstation held
    // with what the server has now. It is null when no record was stored yet.
    const auto held = state.findServiceCompanyByID(kServiceCompanyId);
    try {
        auto company = serviceCompanyFromForm(form);
        // There is one record under a fixed id, so the first save creates it and later ones update
        // it.
        if (state.findServiceCompanyByID(kServiceCompanyId))
            state.updateServiceCompany(std::move(company));
        else
            state.createServiceCompany(std::move(company));
    } catch (const ConflictError& conflict) {
        Log::line(std::string("Exception ") + conflict.what());
        // Without a held record the comparison starts from an empty object. If the user accepts,
        // the other workstation's version replaces the one in the state; if not, the state is left
        // alone. In both cases the form's texts were not saved, so the result is returned without
        // "Done".
        if (offerReload(dialogs, l10n, l10n.serviceCompany(), held ? held->toJson() : Json::object(), conflict,
                labelsByKey(companyFields(), l10n)))
            state.reloadRecord(kServiceCompanyId, conflict.current());
        return result;
    } catch (const std::exception& e) {
        // "Done" only after the write went through: a failed write must not look like a save.
        Log::line(std::string("Exception ") + e.what());
        dialogs.message(title, l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    result.outcome = Outcome::Done;
    dialogs.message(title, l10n.done() + " !", { l10n.ok() });
    return result;
}

namespace {

// Decoded small, as a check: the report draws the logo from this file and cannot draw a file that
// is not a picture. Formats that cannot decode at a reduced size are decoded whole, which the
// size limit keeps affordable.
bool isReadablePicture(const QString& path)
{
    QImageReader reader(path);
    // Looks at whether the format is recognised before any decoding, which turns away most files
    // that are not pictures at little cost.
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    // Keeps the proportions at a width of 64: 1280 x 320 is read as 64 x 16. For a very flat
    // picture such as 2000 x 10 the division gives 0, so the height is raised to 1 to keep the
    // size valid. Pictures up to 64 wide, or of unknown size, are read as they are.
    if (size.isValid() && size.width() > 64)
        reader.setScaledSize(QSize(64, std::max(1, size.height() * 64 / size.width())));
    // The pixels are really decoded, because a damaged file can have a valid header and still fail
    // here.
    return !reader.read().isNull();
}

} // namespace

const QStringList& logoExtensions()
{
    static const QStringList extensions { "bmp", "jpg", "jpeg", "png", "gif", "tiff" };
    return extensions;
}

LogoUpload uploadLogo(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n)
{
    const StorageManager& storage = data.storage();
    LogoUpload upload;
    const auto chosen = dialogs.chooseFile(logoExtensions());
    // Closing the file dialog is no failure: the result goes back as it was created, and no
    // message is shown.
    if (!chosen)
        return upload;
    // Set ahead of the checks, so that each early return below reports a failure without setting
    // it again.
    upload.outcome = Outcome::Failed;
    if (chosen->path.isEmpty()) {
        dialogs.message(l10n.error() + " !", l10n.cannotGetLogoFile(), { l10n.ok() });
        return upload;
    }
    // Stands before the decoding, which relies on this limit. A file of exactly kMaxLogoBytes is
    // still accepted.
    if (chosen->size > kMaxLogoBytes) {
        dialogs.message(l10n.alert() + " !", l10n.logoTooLarge(), { l10n.ok() });
        return upload;
    }
    // A file that cannot be opened at all is left to the copy below, which reports it.
    if (QFile(chosen->path).open(QIODevice::ReadOnly) && !isReadablePicture(chosen->path)) {
        Log::line("Logo file is not a picture: " + chosen->path);
        dialogs.message(
            l10n.error() + " !", l10n.logoNotAPicture().arg(QFileInfo(chosen->path).fileName()), { l10n.ok() });
        return upload;
    }
    // Every workstation's logo first (on a server). A file that cannot be read is left to the copy
    // below, which reports it.
    try {
        // Comes before the local copy, so that when sharing fails this workstation keeps the logo
        // it had and does not differ from the others.
        data.db().media().shareLogo(chosen->path);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(
            l10n.alert() + " !", l10n.saveLogoFileError() + "\n" + QString::fromUtf8(e.what()), { l10n.ok() });
        return upload;
    }
    if (!storage.saveLogo(chosen->path)) {
        Log::line("Save logo error");
        dialogs.message(l10n.alert() + " !", l10n.saveLogoFileError(), { l10n.ok() });
        return upload;
    }
    upload.outcome = Outcome::Done;
    // The bytes are for the caller, and the logo is stored by now. If the chosen file cannot be
    // opened again, they stay unset and the outcome remains Done.
    QFile file(chosen->path);
    if (file.open(QIODevice::ReadOnly))
        upload.bytes = file.readAll();
    return upload;
}

Outcome deleteLogoFile(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n)
{
    const StorageManager& storage = data.storage();
    // Checked before the question, so the user is not asked to confirm deleting a logo that is not
    // there.
    if (!QFileInfo::exists(storage.getLogoPath())) {
        dialogs.message(l10n.error(), l10n.logoFileDoesNotExist(), { l10n.ok() });
        return Outcome::Failed;
    }
    // Only "Ok" confirms; Enter and a dialog closed any other way keep the logo.
    if (dialogs.confirm(l10n.deleteLogoFile(), l10n.areYouSureToDelete(), { l10n.ok(), l10n.cancel() }, l10n.cancel())
        != l10n.ok())
        return Outcome::Cancelled;
    try {
        // The shared logo goes first: when that fails, the local file is still in place and the
        // command can be repeated. In the other order the exists check above would stop a second
        // attempt.
        data.db().media().unshareLogo();
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(l10n.error(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    if (!storage.deleteLogo()) {
        Log::line("delete error");
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Brings the shared logo to this workstation and passes on what mirrorLogo() returns. It takes no
// Dialogs: a failure is logged and gives false, so the caller carries on without a message to the
// user.
bool refreshLogo(AppData& data)
{
    try {
        return data.db().media().mirrorLogo();
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        return false;
    }
}
