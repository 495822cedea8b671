/*
 * Runs the dialog that brings the field page to phones: serving it from the window, storing its
 * public address, pairing a phone and revoking paired ones. The constructor lays these sections
 * out from top to bottom and leaves out the serving section when it gets no serving object. Each
 * action reads its fields, calls the serving object or the device functions on the shared
 * database, and then updates a status label or rebuilds the list. The sections meet in pairing,
 * where the link is built on the stored public address or, without one, on the address being
 * served.
 */
#include "ui/frame/field_access_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/field_devices.h"
#include "report/tag_labels.h"
#include "ui/frame/dialog_parts.h"
#include "ui/frame/field_serving.h"
#include "ui/frame/theme.h"
#include "utils/leak_format.h"
#include "utils/log.h"

namespace {

QLabel* heading(const QString& text, const char* name, int pixels)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit* field(const char* name, const QString& accessibleName)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setStyleSheet(Theme::fieldStyle());
    edit->setAccessibleName(accessibleName);
    return edit;
}

// Changes the text colour alone, on a copy of the label's palette, so a status label can go from
// error to accent and back without a style sheet.
void colour(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

// The side counts the quiet zone twice: a code of 25 modules at scale 5 gives (25 + 8) * 5 = 165
// pixels. The scale must be at least 1, or the image is null and cannot be painted on.
QImage qrImage(const std::string& text, int scale)
{
    const pdf::ModuleSquare code = TagLabels::qrCode(text);
    const int quiet = 4;
    const int side = (code.modules + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. The white fill supplies both the quiet zone and the
    // light modules, so only dark ones are drawn below.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int row = 0; row < code.modules; ++row) {
        for (int col = 0; col < code.modules; ++col) {
            // The modules lie row by row in one flat array: with 25 to a side, row 2, column 3 is
            // entry 2 * 25 + 3 = 53. The casts come before the multiplication, so the product is
            // worked out in size_t.
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(code.modules)
                + static_cast<std::size_t>(col);
            // An array shorter than the square is not read past its end; the modules it lacks stay
            // white.
            if (at < code.dark.size() && code.dark[at])
                painter.fillRect((col + quiet) * scale, (row + quiet) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

FieldAccessDialog::FieldAccessDialog(AppContext& ctx, FieldServing* serving, QWidget* parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_serving(serving)
{
    const AppLocalizations& t = ctx.tr();
    setObjectName("fieldAccessDialog");
    setWindowTitle(t.phoneAccess());
    setModal(true);
    setStyleSheet(QString("QDialog#fieldAccessDialog { background: white; border: 1px solid %1; border-radius: 6px; }")
                      .arg(Theme::css(Theme::dialogBorder)));
    setMinimumWidth(640);

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addWidget(heading(t.phoneAccess(), "dialogTitle", 20));
    column->addWidget(DialogParts::text(t.phoneAccessIntro(), "fieldAccessIntro"));

    // Without a serving object the three widgets made here stay null. showServing() and
    // toggleServing() use them and m_serving unchecked, so neither may be called in that case.
    if (m_serving) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = DialogParts::text(t.phoneListen() + ":", "listenLabel");
        label->setWordWrap(false);
        row->addWidget(label);
        m_listen = field("fieldListen", t.phoneListen());
        // A loopback address, which only this computer can reach, until the user enters another.
        m_listen->setText("127.0.0.1:8765");
        label->setBuddy(m_listen);
        row->addWidget(m_listen, 1);
        m_serve = DialogParts::button(t.phoneStartServing(), "toggleServing", Theme::outlineButtonStyle());
        connect(m_serve, &QPushButton::clicked, this, &FieldAccessDialog::toggleServing);
        row->addWidget(m_serve);
        column->addLayout(row);
        m_servingStatus = DialogParts::text(QString(), "servingStatus");
        column->addWidget(m_servingStatus);
        showServing();
    }

    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    auto* addressLabel = DialogParts::text(t.phonePublicAddress() + ":", "publicAddressLabel");
    addressLabel->setWordWrap(false);
    addressRow->addWidget(addressLabel);
    m_address = field("fieldPublicAddress", t.phonePublicAddress());
    m_address->setPlaceholderText("http://10.0.0.5:8765");
    m_address->setAccessibleDescription(t.phonePublicAddressHint());
    addressLabel->setBuddy(m_address);
    // A failed read leaves the field empty and a line in the log; the dialog still opens, so the
    // other sections stay usable.
    try {
        m_address->setText(QString::fromStdString(FieldDevices::publicUrl(ctx.states.data.db())));
    } catch (const std::exception& e) {
        Log::line(std::string("Field page address unreadable: ") + e.what());
    }
    addressRow->addWidget(m_address, 1);
    auto* saveAddress = DialogParts::button(t.phoneSaveAddress(), "saveAddress", Theme::outlineButtonStyle());
    connect(saveAddress, &QPushButton::clicked, this, &FieldAccessDialog::saveAddress);
    connect(m_address, &QLineEdit::returnPressed, this, &FieldAccessDialog::saveAddress);
    addressRow->addWidget(saveAddress);
    column->addLayout(addressRow);
    column->addWidget(DialogParts::text(t.phonePublicAddressHint(), "publicAddressHint"));
    m_addressStatus = DialogParts::text(QString(), "addressStatus");
    m_addressStatus->hide();
    column->addWidget(m_addressStatus);

    column->addSpacing(6);
    column->addWidget(heading(t.phonePairPhone(), "pairHeading", 16));
    auto* pairRow = new QHBoxLayout;
    pairRow->setSpacing(8);
    auto* nameLabel = DialogParts::text(t.phoneDeviceName() + ":", "deviceNameLabel");
    nameLabel->setWordWrap(false);
    pairRow->addWidget(nameLabel);
    m_deviceName = field("fieldDeviceName", t.phoneDeviceName());
    m_deviceName->setMaxLength(FieldDevices::kMaxNameLength);
    nameLabel->setBuddy(m_deviceName);
    pairRow->addWidget(m_deviceName, 1);
    m_role = new QComboBox;
    m_role->setObjectName("fieldRole");
    // The visible text is translated, so the fixed word travels as item data: pair() passes it on,
    // and showDevices() turns "repair" back into text.
    m_role->addItem(t.phoneRoleRepair(), "repair");
    m_role->addItem(t.phoneRoleView(), "view");
    m_role->setAccessibleName(t.phoneRoleRepair() + " / " + t.phoneRoleView());
    pairRow->addWidget(m_role);
    auto* make = DialogParts::button(t.phoneMakeCode(), "makePairingCode", Theme::accentButtonStyle());
    connect(make, &QPushButton::clicked, this, &FieldAccessDialog::pair);
    connect(m_deviceName, &QLineEdit::returnPressed, this, &FieldAccessDialog::pair);
    pairRow->addWidget(make);
    column->addLayout(pairRow);
    m_pairStatus = DialogParts::text(QString(), "pairStatus");
    m_pairStatus->hide();
    column->addWidget(m_pairStatus);
    auto* codeRow = new QHBoxLayout;
    m_code = new QLabel;
    m_code->setObjectName("pairingCode");
    m_code->hide();
    codeRow->addWidget(m_code);
    m_link = DialogParts::text(QString(), "pairingLink", Theme::text);
    m_link->hide();
    codeRow->addWidget(m_link, 1);
    column->addLayout(codeRow);

    column->addSpacing(6);
    column->addWidget(heading(t.phonePairedPhones(), "devicesHeading", 16));
    // Kept as a member so that showDevices() can empty and refill the list without touching the
    // rest of the column.
    m_devices = new QVBoxLayout;
    m_devices->setSpacing(4);
    column->addLayout(m_devices);
    showDevices();

    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = DialogParts::button(t.close(), "closeFieldAccess", Theme::outlineButtonStyle());
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

// Asks the serving object on each call instead of keeping a flag here, so the button, the listen
// field and the status cannot drift from what is running. The listen field is locked while
// serving, as a new address would take effect only at the next start.
void FieldAccessDialog::showServing()
{
    const AppLocalizations& t = m_ctx.tr();
    const bool on = m_serving->serving();
    m_serve->setText(on ? t.phoneStopServing() : t.phoneStartServing());
    m_listen->setEnabled(!on);
    if (!on) {
        m_servingStatus->setText(t.phoneNotServing());
        colour(m_servingStatus, Theme::secondaryText);
        return;
    }
    QString text = t.phoneServingAt().arg(m_serving->address());
    if (m_listen->text().startsWith("127.") || m_listen->text().startsWith("localhost")
        || m_listen->text().startsWith("[::1]"))
        text += " " + t.phoneServingLocalOnly();
    m_servingStatus->setText(text);
    colour(m_servingStatus, Theme::accent);
}

void FieldAccessDialog::toggleServing()
{
    if (m_serving->serving()) {
        m_serving->stop();
    } else if (const QString error = m_serving->start(m_listen->text().trimmed()); !error.isEmpty()) {
        // Comes first because it writes the plain "not serving" text; the error has to be set
        // afterwards or it would be overwritten.
        showServing();
        m_servingStatus->setText(m_ctx.tr().phoneServeFailed().arg(error));
        colour(m_servingStatus, Theme::error);
        m_listen->setAccessibleDescription(m_servingStatus->text());
        return;
    }
    // Reached after a stop or a successful start, when an error left on the field by an earlier
    // try no longer holds.
    m_listen->setAccessibleDescription(QString());
    showServing();
}

// Ends in one of three ways: an exception opens a message and leaves the status line alone, a
// refused address is named in the status line and stays in the field for correction, and a stored
// one is confirmed there.
void FieldAccessDialog::saveAddress()
{
    const AppLocalizations& t = m_ctx.tr();
    const QString text = m_address->text().trimmed();
    bool stored = false;
    try {
        stored = FieldDevices::setPublicUrl(m_ctx.states.data.db(), text.toStdString());
    } catch (const std::exception& e) {
        m_ctx.dialogs.message(t.phoneAccess(), t.exception() + ": " + QString::fromUtf8(e.what()), { t.ok() });
        return;
    }
    if (!stored) {
        m_addressStatus->setText(t.phoneAddressRefused().arg(text));
        colour(m_addressStatus, Theme::error);
    } else {
        // Read back instead of repeating the typed text, so the field shows what was really
        // stored. An empty result means the address was cleared, which has its own message.
        const QString address = QString::fromStdString(FieldDevices::publicUrl(m_ctx.states.data.db()));
        m_address->setText(address);
        m_addressStatus->setText(address.isEmpty() ? t.phoneAddressCleared() : t.phoneAddressSaved().arg(address));
        colour(m_addressStatus, Theme::accent);
    }
    m_address->setAccessibleDescription(m_addressStatus->text());
    m_addressStatus->show();
}

// Creates a pairing and shows its link twice, as a QR code and as text that can be copied. After
// an exception the widgets stay as they were; after a refusal any earlier code is hidden.
void FieldAccessDialog::pair()
{
    const AppLocalizations& t = m_ctx.tr();
    FieldDevices::NewPairing made;
    try {
        made = FieldDevices::createPairing(m_ctx.states.data.db(), m_deviceName->text().toStdString(),
            m_role->currentData().toString().toStdString(), QDateTime::currentSecsSinceEpoch());
    } catch (const std::exception& e) {
        m_ctx.dialogs.message(t.phoneAccess(), t.exception() + ": " + QString::fromUtf8(e.what()), { t.ok() });
        return;
    }
    QString refusal;
    switch (made.refusal) {
    case FieldDevices::Refusal::None:
        break;
    case FieldDevices::Refusal::NameTaken:
        refusal = t.phonePairNameTaken().arg(m_deviceName->text().trimmed());
        break;
    case FieldDevices::Refusal::NameTooLong:
        refusal = t.phonePairNameTooLong().arg(FieldDevices::kMaxNameLength);
        break;
    // Any refusal without a case of its own is reported as an empty name, so a new kind of refusal
    // needs its own case here.
    default:
        refusal = t.phonePairNameEmpty();
        break;
    }
    // The text doubles as the flag: it stays empty only for Refusal::None.
    if (!refusal.isEmpty()) {
        m_pairStatus->setText(refusal);
        colour(m_pairStatus, Theme::error);
        m_pairStatus->show();
        m_deviceName->setAccessibleDescription(refusal);
        m_deviceName->setFocus(Qt::OtherFocusReason);
        // A code from an earlier pairing must not stay next to the refusal, where it could be
        // taken for the new phone's.
        m_code->hide();
        m_link->hide();
        return;
    }
    // The address a phone reaches: the public one, else where this window serves.
    std::string address = FieldDevices::publicUrl(m_ctx.states.data.db());
    if (address.empty() && m_serving && m_serving->serving())
        address = m_serving->address().toStdString();
    if (address.empty())
        address = "http://127.0.0.1:8765";
    const std::string link = FieldDevices::pairingLink(address, made.code);
    m_code->setPixmap(QPixmap::fromImage(qrImage(link, 5)));
    m_code->setAccessibleName(t.phonePairingValid());
    m_code->show();
    m_link->setText(QString::fromStdString(link));
    m_link->show();
    m_pairStatus->setText(t.phonePairingValid());
    colour(m_pairStatus, Theme::accent);
    m_pairStatus->show();
    m_deviceName->setAccessibleDescription(QString());
    // The picture and the link took no room while hidden, so the dialog has to grow once they are
    // shown.
    adjustSize();
}

void FieldAccessDialog::revoke(const QString& name)
{
    const AppLocalizations& t = m_ctx.tr();
    // confirm() answers with the text of a button, so the comparison is with the translated label.
    // Any other answer leaves the phone paired.
    if (m_ctx.dialogs.confirm(
            t.phoneRevokeTitle().arg(name), t.phoneRevokeText().arg(name), { t.phoneRevoke(), t.cancel() }, t.cancel())
        != t.phoneRevoke())
        return;
    try {
        FieldDevices::revokeDevices(m_ctx.states.data.db(), name.toStdString(), QDateTime::currentSecsSinceEpoch());
    } catch (const std::exception& e) {
        m_ctx.dialogs.message(t.phoneAccess(), t.exception() + ": " + QString::fromUtf8(e.what()), { t.ok() });
    }
    // Runs after a failure too, so the list is read again whatever happened.
    showDevices();
}

// Rebuilds the whole list from the database instead of patching single rows; it serves both the
// first display and the update after a revocation.
void FieldAccessDialog::showDevices()
{
    const AppLocalizations& t = m_ctx.tr();
    // The widgets of a row belong to the dialog, not to the row's layout. Deleting the layout
    // alone would leave them on screen, so each is deleted before the item that held it.
    while (QLayoutItem* item = m_devices->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        // Null for a row, which is itself a layout and goes with the next line; set for the single
        // label that stands in for an empty list.
        delete item->widget();
        delete item;
    }
    std::vector<FieldDevice> devices;
    try {
        devices = FieldDevices::listDevices(m_ctx.states.data.db());
    } catch (const std::exception& e) {
        Log::line(std::string("Paired phones unreadable: ") + e.what());
    }
    const auto when = [](const std::optional<std::string>& seconds) {
        return QString::fromStdString(LeakFormat::dateTime(seconds.value_or("0")));
    };
    // Counts only the phones shown. With two devices that are both revoked, the vector is not
    // empty, yet the text for no phones is still due.
    bool any = false;
    for (const FieldDevice& device : devices) {
        if (device.revoked_at)
            continue;
        any = true;
        auto* row = new QHBoxLayout;
        const QString name = QString::fromStdString(device.name);
        // Any role other than "repair" is shown as view only.
        const QString role = device.role == "repair" ? t.phoneRoleRepair() : t.phoneRoleView();
        const QString seen
            = device.last_seen_at ? t.phoneLastSeen().arg(when(device.last_seen_at)) : t.phoneNeverSeen();
        auto* label = DialogParts::text(name + " · " + role + " · " + seen, "pairedDevice", Theme::text);
        row->addWidget(label, 1);
        auto* revoke = DialogParts::button(t.phoneRevoke(), "revokeDevice", Theme::outlineButtonStyle());
        revoke->setAccessibleName(t.phoneRevokeFor().arg(name));
        // The name is copied into the lambda because the vector behind `device` is gone when the
        // button is pressed. The local button hides the method of the same name, hence this->.
        connect(revoke, &QPushButton::clicked, this, [this, name] { this->revoke(name); });
        row->addWidget(revoke);
        m_devices->addLayout(row);
    }
    if (!any)
        m_devices->addWidget(DialogParts::text(t.phoneNoPhones(), "noPairedDevices"));
}
