/*
 * Describes the customer panel's fields in one table and saves the form built from it. The table
 * drives the form's texts, the labels, the checks and the writing back, so these agree on order
 * and keys. A save checks the form, builds a new record, hands it to the state and reports the
 * result in a dialog; a conflict with another workstation leads to an offer to reload instead.
 */
#include "commands/customer_commands.h"

#include "commands/conflict.h"
#include "commands/dialogs.h"
#include "data/table.h"
#include "l10n/app_localizations.h"
#include "state/customer_state.h"
#include "utils/dates.h"
#include "utils/log.h"

// The rows must stand in the order of the CustomerField enum, because customerFieldLabel() indexes
// the table by the enum value.
const std::array<CustomerFieldInfo, kCustomerFieldCount>& customerFields()
{
    using F = CustomerField;
    using C = Customer;
    using L = AppLocalizations;
    static const std::array<CustomerFieldInfo, kCustomerFieldCount> fields { {
        { F::Name, "name", &C::name, &L::customerName, true, 30, 1 },
        { F::Address1, "address1", &C::address1, &L::address1, true, 50, 2 },
        { F::Address2, "address2", &C::address2, &L::address2, false, 50, 2 },
        { F::Zip, "zip", &C::zip, &L::zip, false, 12, 1 },
        { F::City, "city", &C::city, &L::city, false, 50, 1 },
        { F::Country, "country", &C::country, &L::country, false, 40, 1 },
        { F::Note, "note", &C::note, &L::noteAdditionalCustomerInfo, false, 500, 4 },
    } };
    return fields;
}

CustomerForm customerFormOf(const Customer& customer)
{
    return formTextsOf(customerFields(), customer);
}

QString customerFieldLabel(CustomerField field, const AppLocalizations& l10n)
{
    return fieldLabel(customerFields()[fieldIndex(field)], l10n);
}

QString checkCustomerField(CustomerField field, const QString& text, const AppLocalizations& l10n)
{
    if (!text.isEmpty())
        return {};
    if (field == CustomerField::Name)
        return QStringLiteral("Name is Required");
    if (field == CustomerField::Address1)
        return l10n.address1() + " " + l10n.isRequired();
    return {};
}

SaveCustomerResult saveCustomer(CustomerState& state, Dialogs& dialogs, const AppLocalizations& l10n,
    const Customer& held, const CustomerForm& form, const FormStarts<kCustomerFieldCount>* began)
{
    // Stays a null Json without `began`, and the state then gets a null pointer instead of the
    // edited fields.
    const Json edited = began ? editedFields(customerFields(), form, *began) : Json();
    SaveCustomerResult result;
    // A form that fails its check returns here, before a record is built or a dialog shown.
    if (!checkForm(customerFields(), form, result,
            [&](CustomerField field, const QString& text) { return checkCustomerField(field, text, l10n); }))
        return result;
    try {
        // A separate record is filled, so `held` stays as it was if the write throws.
        auto customer = std::make_shared<Customer>();
        customer->id = held.id;
        customer->create_at = held.create_at;
        customer->update_at = Utils::nowSeconds();
        writeFormTexts(customerFields(), form, *customer);
        // Waited for: "Done" only once the record is stored.
        state.updateCustomer(customer, began ? &edited : nullptr);
        result.saved = customer;
    } catch (const ConflictError& conflict) {
        Log::line(std::string("exception ") + conflict.what());
        // Cancel keeps what the user typed on the screen; Reload shows the other workstation's.
        const Json read = began ? readBeforeEdits(conflict.current(), edited) : held.toJson();
        if (offerReload(dialogs, l10n, l10n.customerInfo(), read, conflict, labelsByKey(customerFields(), l10n))) {
            // The state takes over the conflict's record first; the lookup after it then finds
            // that one and not the outdated record.
            state.reloadRecord(held.id, conflict.current());
            result.reloaded = state.findCustomerByID(held.id);
        }
        return result;
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(
            l10n.saveCustomerInfoError(), l10n.exception() + " :" + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    // Reached only when the write threw nothing; the earlier returns leave the outcome untouched.
    result.outcome = Outcome::Done;
    dialogs.message(l10n.saveCustomerInfo(), l10n.done() + " !", { l10n.ok() });
    return result;
}
