/*
 * Builds the customer form in two columns and keeps what the user typed apart from the stored
 * record. Fields marked as edited keep their text when a customer is shown again, while the others
 * follow the record. Saving passes the shown texts to saveCustomer(), which gives back a message
 * per field and, on success, the saved record. Until a customer was shown, saving does nothing.
 */
#include "pages/project_detail/customer_panel.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "my_app/theme.h"
#include "pages/form_field.h"
#include "pages/project_detail/detail_widgets.h"

CustomerPanel::CustomerPanel(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName("customerPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* columns = new ResponsiveColumns(DetailWidgets::kTwoColumnWidth, 24);
    for (const CustomerFieldInfo& info : customerFields()) {
        // The enum value is the index into the fields, the edit marks and the form alike, so these
        // must keep the same order.
        const auto i = static_cast<std::size_t>(info.field);
        auto* field = new FormField("customer_" + QString::fromLatin1(info.key), info.maxLength, info.lines);
        m_fields[i] = field;
        connect(field, &FormField::edited, this, [this, i] { m_edited[i] = true; });
        (info.field <= CustomerField::Zip ? columns->left() : columns->right())->addWidget(field);
    }
    columns->left()->addStretch(1);
    columns->right()->addStretch(1);
    column->addWidget(columns);
    m_save = new QPushButton;
    m_save->setObjectName("saveCustomer");
    m_save->setStyleSheet(Theme::accentButtonStyle());
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, &CustomerPanel::save);
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    retranslate();
}

void CustomerPanel::showCustomer(const std::shared_ptr<Customer>& customer)
{
    m_customer = customer;
    // The customer is dereferenced here, so it must not be null.
    const CustomerForm stored = customerFormOf(*customer);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (!m_edited[i])
            m_fields[i]->setText(stored[i]);
    }
}

void CustomerPanel::retranslate()
{
    for (const CustomerFieldInfo& info : customerFields()) {
        FormField* field = m_fields[static_cast<std::size_t>(info.field)];
        field->setLabel(customerFieldLabel(info.field, m_ctx.tr()));
        // A visible message is made again in the new language from the text now shown; a field
        // without one is not checked here.
        if (!field->message().isEmpty())
            field->setMessage(checkCustomerField(info.field, field->text(), m_ctx.tr()));
    }
    m_save->setText(m_ctx.tr().save());
}

CustomerForm CustomerPanel::shownForm() const
{
    CustomerForm form;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        form[i] = m_fields[i]->text();
    return form;
}

bool CustomerPanel::hasUnsavedEdits() const
{
    // Compares texts, not edit marks: typing a letter and deleting it again leaves nothing
    // unsaved.
    return m_customer && shownForm() != customerFormOf(*m_customer);
}

void CustomerPanel::discardEdits()
{
    // The marks must go first, because showCustomer() skips marked fields and would leave the
    // typed texts standing.
    m_edited = {};
    for (FormField* field : m_fields)
        field->setMessage(QString());
    if (m_customer)
        showCustomer(m_customer);
}

void CustomerPanel::save()
{
    if (!m_customer)
        return;
    const SaveCustomerResult result
        = saveCustomer(m_ctx.states.customerState, m_ctx.dialogs, m_ctx.tr(), *m_customer, shownForm());
    // An empty message clears the one left from an earlier save.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setMessage(result.checkMessages[i]);
    // A second save before the next update starts from the record just saved.
    if (result.saved)
        m_customer = result.saved;
}
