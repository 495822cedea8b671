#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "commands/form.h"
#include "models/service_company.h"

class AppData;
class AppLocalizations;
class Dialogs;
class ServiceCompanyState;

// The service company form and the logo: everything the screen does that is not layout, so the
// same sequences run in tests with answers given in advance.

// The nine fields in layout order: the left column (name to zip), then the right column.
enum class CompanyField { Name, Address1, Address2, Zip, City, Country, ContactEmail, ContactPhone, ContactName };
inline constexpr int kCompanyFieldCount = 9;

using CompanyFieldInfo = FieldInfo<CompanyField, ServiceCompany>;

// The fields of the form, in layout order.
const std::array<CompanyFieldInfo, kCompanyFieldCount>& companyFields();
const CompanyFieldInfo& companyField(CompanyField field);
QString companyFieldLabel(CompanyField field, const AppLocalizations& l10n);

// The texts of the nine fields, indexed like companyFields().
using CompanyForm = FormTexts<kCompanyFieldCount>;

inline constexpr const char* kServiceCompanyId = "0";
// Both time stamps of the record are this fixed text, on creation and on every update alike.
inline constexpr const char* kServiceCompanyStamp = "11111111111";
inline constexpr const char* kServiceCompanyLogoUrl = "logo.img";

// The record the screen shows: "0" from the holder, or an unsaved default with empty fields.
std::shared_ptr<const ServiceCompany> shownServiceCompany(const ServiceCompanyState& state);
CompanyForm companyFormOf(const ServiceCompany& company);
// The record "Save" writes: the form's texts with the fixed id, stamps and logo name.
std::shared_ptr<ServiceCompany> serviceCompanyFromForm(const CompanyForm& form);

// The message shown under a field that fails its check, or an empty text. Only the presence of
// characters is checked: blanks count.
QString checkCompanyField(CompanyField field, const QString& text, const AppLocalizations& l10n);

using SaveCompanyResult = FormResult<kCompanyFieldCount>;

// Checks the form; when every check passes, creates or updates the record "0", waits for the
// write and says "Done" only when it went through, otherwise the database's message.
SaveCompanyResult saveServiceCompany(
    ServiceCompanyState& state, Dialogs& dialogs, const AppLocalizations& l10n, const CompanyForm& form);

// The extensions the logo chooser offers.
const QStringList& logoExtensions();
// Larger logos are refused; the limit is decimal, exactly this size is accepted.
inline constexpr qint64 kMaxLogoBytes = 5'000'000;

struct LogoUpload {
    // Done when the logo file now holds the chosen file; Cancelled when no file was chosen.
    Outcome outcome = Outcome::Cancelled;
    std::optional<QByteArray> bytes; // the chosen file's bytes, to show at once; none when unreadable
};

// Lets the user choose a picture and copies it over the logo file; every refusal is shown in a
// dialog and leaves the previous logo in place. A file that is not a readable picture is refused:
// stored, it would make every later report fail.
// With the data on a server the logo is stored there first, for every workstation.
LogoUpload uploadLogo(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n);

// Deletes the logo file after the user confirmed with "Ok" (the default button is "Cancel"), and
// the server's logo when the data is on one.
Outcome deleteLogoFile(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n);

// With the data on a server: makes this workstation's logo file the server's logo (another
// workstation may have changed or deleted it). True when the file changed; a failure is logged
// and leaves the file as it was.
bool refreshLogo(AppData& data);
