#include "commands/service_company_commands.h"

#include <iostream>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QPixmapCache>

#include "commands/dialogs.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "state/service_company_state.h"

const std::array<CompanyFieldInfo, kCompanyFieldCount>& companyFields()
{
    using F = CompanyField;
    using S = ServiceCompany;
    using L = AppLocalizations;
    static const std::array<CompanyFieldInfo, kCompanyFieldCount> fields { {
        { F::Name, "name", &S::name, &L::companyName, true, 30, 1 },
        { F::Address1, "address1", &S::address1, &L::address1, true, 50, 2 },
        { F::Address2, "address2", &S::address2, &L::address2, true, 50, 2 },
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
    return companyFields()[static_cast<std::size_t>(field)];
}

QString companyFieldLabel(CompanyField field, const AppLocalizations& l10n)
{
    const CompanyFieldInfo& info = companyField(field);
    const QString label = (l10n.*info.label)();
    return info.starred ? label + " *" : label;
}

std::shared_ptr<const ServiceCompany> shownServiceCompany(const ServiceCompanyState& state)
{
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
    CompanyForm form;
    for (const CompanyFieldInfo& info : companyFields())
        form[static_cast<std::size_t>(info.field)] = QString::fromStdString(company.*info.member);
    return form;
}

std::shared_ptr<ServiceCompany> serviceCompanyFromForm(const CompanyForm& form)
{
    auto company = std::make_shared<ServiceCompany>();
    company->id = kServiceCompanyId;
    company->create_at = kServiceCompanyStamp;
    company->update_at = kServiceCompanyStamp;
    for (const CompanyFieldInfo& info : companyFields())
        (*company).*info.member = form[static_cast<std::size_t>(info.field)].toStdString();
    company->logo_url = kServiceCompanyLogoUrl;
    return company;
}

QString checkCompanyField(CompanyField field, const QString& text, const AppLocalizations& l10n)
{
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
    result.checksPassed = true;
    for (const CompanyFieldInfo& info : companyFields()) {
        const auto i = static_cast<std::size_t>(info.field);
        result.checkMessages[i] = checkCompanyField(info.field, form[i], l10n);
        if (!result.checkMessages[i].isEmpty())
            result.checksPassed = false;
    }
    if (!result.checksPassed)
        return result;

    const QString title = l10n.saveServiceCompanyInfo();
    try {
        auto company = serviceCompanyFromForm(form);
        if (state.findServiceCompanyByID(kServiceCompanyId))
            state.updateServiceCompany(std::move(company));
        else
            state.createServiceCompany(std::move(company));
    } catch (const std::exception& e) {
        // "Done" only after the write went through: a failed write must not look like a save.
        std::cout << "Exception " << e.what() << std::endl;
        dialogs.message(title, l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    result.saved = true;
    dialogs.message(title, l10n.done() + " !", { l10n.ok() });
    return result;
}

const QStringList& logoExtensions()
{
    static const QStringList extensions { "bmp", "jpg", "jpeg", "png", "gif", "tiff" };
    return extensions;
}

LogoUpload uploadLogo(Dialogs& dialogs, const AppLocalizations& l10n)
{
    LogoUpload upload;
    const auto chosen = dialogs.chooseFile(logoExtensions());
    if (!chosen)
        return upload;
    if (chosen->path.isEmpty()) {
        dialogs.message(l10n.error() + " !", l10n.cannotGetLogoFile(), { l10n.ok() });
        return upload;
    }
    if (chosen->size > kMaxLogoBytes) {
        dialogs.message(l10n.alert() + " !", l10n.logoTooLarge(), { l10n.ok() });
        return upload;
    }
    if (!StorageManager::instance().saveLogo(chosen->path)) {
        std::cout << "Save logo error" << std::endl;
        dialogs.message(l10n.alert() + " !", l10n.saveLogoFileError(), { l10n.ok() });
        return upload;
    }
    upload.replaced = true;
    // Pictures decoded from the old logo must not outlive it, in the report above all.
    QPixmapCache::clear();
    QFile file(chosen->path);
    if (file.open(QIODevice::ReadOnly))
        upload.bytes = file.readAll();
    return upload;
}

bool deleteLogoFile(Dialogs& dialogs, const AppLocalizations& l10n)
{
    if (!QFileInfo::exists(StorageManager::getLogoPath())) {
        dialogs.message(l10n.error(), l10n.logoFileDoesNotExist(), { l10n.ok() });
        return false;
    }
    // Only "Ok" confirms; a dialog closed any other way keeps the logo.
    if (dialogs.message(l10n.deleteLogoFile(), l10n.areYouSureToDelete(), { l10n.ok(), l10n.cancel() }) != l10n.ok())
        return false;
    if (!StorageManager::instance().deleteLogo()) {
        std::cout << "delete error" << std::endl;
        return false;
    }
    return true;
}
