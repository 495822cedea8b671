#pragma once

#include <memory>

#include <QWidget>

#include "commands/customer_commands.h"
#include "ui/frame/app_context.h"
#include "ui/pages/form_field.h"

class QPushButton;

// "Customer Info": the project's customer in seven fields and "Save". A field keeps what the user
// typed for as long as the screen lives; fields not edited follow the stored customer.
class CustomerPanel : public QWidget {
    Q_OBJECT
public:
    explicit CustomerPanel(AppContext& ctx, QWidget* parent = nullptr);
    void showCustomer(const std::shared_ptr<Customer>& customer);
    void retranslate();
    CustomerForm shownForm() const;
    // The fields differ from the stored customer.
    bool hasUnsavedEdits() const;
    // The fields show the stored customer again.
    void discardEdits();
    void save();

private:
    AppContext& m_ctx;
    std::shared_ptr<Customer> m_customer;
    FormFields<CustomerField, kCustomerFieldCount> m_fields;
    QPushButton* m_save = nullptr;
};
