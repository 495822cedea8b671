#include "commands/customer_commands.h"

#include "commands/dialogs.h"
#include "l10n/app_localizations.h"
#include "state/customer_state.h"
#include "utils/dates.h"
#include "utils/log.h"

const std::array<CustomerFieldInfo, kCustomerFieldCount>& customerFields()
{
    using F = CustomerField;
    using C = Customer;
    static const std::array<CustomerFieldInfo, kCustomerFieldCount> fields { {
        { F::Name, "name", &C::name, 30, 1 },
        { F::Address1, "address1", &C::address1, 50, 2 },
        { F::Address2, "address2", &C::address2, 50, 2 },
        { F::Zip, "zip", &C::zip, 12, 1 },
        { F::City, "city", &C::city, 50, 1 },
        { F::Country, "country", &C::country, 40, 1 },
        { F::Note, "note", &C::note, 500, 4 },
    } };
    return fields;
}

CustomerForm customerFormOf(const Customer& customer)
{
    CustomerForm form;
    for (const CustomerFieldInfo& info : customerFields())
        form[static_cast<std::size_t>(info.field)] = QString::fromStdString(customer.*info.member);
    return form;
}

QString customerFieldLabel(CustomerField field, const AppLocalizations& l10n)
{
    switch (field) {
    case CustomerField::Name:
        return l10n.customerName() + " *";
    case CustomerField::Address1:
        return l10n.address1() + " *";
    case CustomerField::Address2:
        return l10n.address2();
    case CustomerField::Zip:
        return l10n.zip();
    case CustomerField::City:
        return l10n.city();
    case CustomerField::Country:
        return l10n.country();
    case CustomerField::Note:
        return l10n.noteAdditionalCustomerInfo();
    }
    return {};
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
    const Customer& held, const CustomerForm& form)
{
    SaveCustomerResult result;
    result.checksPassed = true;
    for (const CustomerFieldInfo& info : customerFields()) {
        const auto i = static_cast<std::size_t>(info.field);
        result.checkMessages[i] = checkCustomerField(info.field, form[i], l10n);
        if (!result.checkMessages[i].isEmpty())
            result.checksPassed = false;
    }
    if (!result.checksPassed)
        return result;
    try {
        auto customer = std::make_shared<Customer>();
        customer->id = held.id;
        customer->create_at = held.create_at;
        customer->update_at = Utils::nowSeconds();
        for (const CustomerFieldInfo& info : customerFields())
            (*customer).*info.member = form[static_cast<std::size_t>(info.field)].toStdString();
        // Waited for: "Done" only once the record is stored.
        state.updateCustomer(customer);
        result.saved = customer;
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(
            l10n.saveCustomerInfoError(), l10n.exception() + " :" + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    result.outcome = Outcome::Done;
    dialogs.message(l10n.saveCustomerInfo(), l10n.done() + " !", { l10n.ok() });
    return result;
}
