#pragma once

#include <array>
#include <memory>

#include <QString>

#include "commands/form.h"
#include "models/customer.h"

class AppLocalizations;
class CustomerState;
class Dialogs;

// The customer panel of the project screen: its fields, checks and "Save".

// The fields in layout order: the left column (name to zip), then city, country and note.
enum class CustomerField { Name, Address1, Address2, Zip, City, Country, Note };
inline constexpr int kCustomerFieldCount = 7;

using CustomerFieldInfo = FieldInfo<CustomerField, Customer>;
const std::array<CustomerFieldInfo, kCustomerFieldCount>& customerFields();

// The texts of the seven fields, indexed like customerFields().
using CustomerForm = FormTexts<kCustomerFieldCount>;
CustomerForm customerFormOf(const Customer& customer);

// "Customer name *", "Address1 *", then the plain labels.
QString customerFieldLabel(CustomerField field, const AppLocalizations& l10n);
// The message shown under a field that fails its check: "Name is Required" (the same English text
// in every language) and "Address1 is required" in the current language; otherwise empty.
QString checkCustomerField(CustomerField field, const QString& text, const AppLocalizations& l10n);

struct SaveCustomerResult : FormResult<kCustomerFieldCount> {
    std::shared_ptr<Customer> saved; // the record written, which the panel holds from then on
    // The user chose to take the record as another workstation left it: the panel shows that one.
    std::shared_ptr<Customer> reloaded;
};

// Checks the form; when it passes, writes a new record with the held record's id and creation
// time, `update_at` now, and the form's texts; says "Done" only after the write went through,
// otherwise shows "Save Customer Info error" and memory keeps the held record.
// On a server, `began` (the text each field showed when the user began to edit it) limits the
// check against other workstations' changes to the fields the user changed; the others keep
// their changes.
SaveCustomerResult saveCustomer(CustomerState& state, Dialogs& dialogs, const AppLocalizations& l10n,
    const Customer& held, const CustomerForm& form, const FormStarts<kCustomerFieldCount>* began = nullptr);
