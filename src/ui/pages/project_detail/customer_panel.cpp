/*
 * Lays out the customer form in two columns and moves data between the fields and the stored
 * customer. showCustomer() sets the record that the fields are compared with and saved against;
 * until it has run, save() does nothing and hasUnsavedEdits() is false.
 */
#include "ui/pages/project_detail/customer_panel.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/pages/form_field.h"
#include "ui/pages/project_detail/detail_widgets.h"

CustomerPanel::CustomerPanel(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_fields(customerFields(), "customer_")
{
    setObjectName("customerPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* columns = new ResponsiveColumns(DetailWidgets::kTwoColumnWidth, 24);
    // The split relies on the order of the CustomerField enum: Zip and the values before it go
    // left, the rest right.
    for (const CustomerFieldInfo& info : customerFields())
        (info.field <= CustomerField::Zip ? columns->left() : columns->right())->addWidget(m_fields[info.field]);
    columns->left()->addStretch(1);
    columns->right()->addStretch(1);
    column->addWidget(columns);
    m_save = formSaveButton("saveCustomer");
    connect(m_save, &QPushButton::clicked, this, &CustomerPanel::save);
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    // Comes last because it sets the text of m_save, which must exist by then.
    retranslate();
}

// The customer must not be null, as it is dereferenced at once.
void CustomerPanel::showCustomer(const std::shared_ptr<Customer>& customer)
{
    m_customer = customer;
    m_fields.showStored(customerFormOf(*customer));
}

void CustomerPanel::retranslate()
{
    const AppLocalizations& tr = m_ctx.tr();
    m_fields.retranslate([&](CustomerField field) { return customerFieldLabel(field, tr); },
        [&](CustomerField field, const QString& text) { return checkCustomerField(field, text, tr); });
    m_save->setText(tr.save());
}

CustomerForm CustomerPanel::shownForm() const
{
    return m_fields.texts();
}

bool CustomerPanel::hasUnsavedEdits() const
{
    return m_customer && shownForm() != customerFormOf(*m_customer);
}

void CustomerPanel::discardEdits()
{
    m_fields.discardEdits();
    if (m_customer)
        showCustomer(m_customer);
}

void CustomerPanel::save()
{
    if (!m_customer)
        return;
    const auto began = m_fields.began();
    const SaveCustomerResult result
        = saveCustomer(m_ctx.states.customerState, m_ctx.dialogs, m_ctx.tr(), *m_customer, shownForm(), &began);
    m_fields.showMessages(result.checkMessages);
    if (!result.checksPassed)
        m_fields.focusFirstMessage();
    // A second save before the next update starts from the record just saved.
    if (result.saved) {
        m_customer = result.saved;
        m_fields.restart();
    }
    // The edits are dropped before the reloaded record is shown; otherwise edited fields would
    // keep the typed text over it.
    if (result.reloaded) {
        m_fields.discardEdits();
        showCustomer(result.reloaded);
    }
}
