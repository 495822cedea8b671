#pragma once

#include <QDialog>

#include "ui/frame/app_context.h"

class FieldServing;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Field access": the field page that repair crews open on their phones. Serving it from this
// window, the address the labels' codes lead to, pairing a phone with a one-time QR code, and the
// paired phones with a way to revoke each. Opened from the app bar.
class FieldAccessDialog : public QDialog {
    Q_OBJECT
public:
    // `serving`: where the window serves the page; none hides that part (the page is served by
    // `quor serve` elsewhere).
    FieldAccessDialog(AppContext& ctx, FieldServing* serving, QWidget* parent = nullptr);

    void toggleServing();
    void saveAddress();
    void pair();
    void revoke(const QString& name);

private:
    void showServing();
    void showDevices();

    AppContext& m_ctx;
    FieldServing* m_serving = nullptr;
    QLineEdit* m_listen = nullptr;
    QPushButton* m_serve = nullptr;
    QLabel* m_servingStatus = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_addressStatus = nullptr;
    QLineEdit* m_deviceName = nullptr;
    QComboBox* m_role = nullptr;
    QLabel* m_pairStatus = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_link = nullptr;
    QVBoxLayout* m_devices = nullptr;
};

// The QR code of a text as a picture, each module `scale` pixels, with a quiet zone of four.
QImage qrImage(const std::string& text, int scale);
