#pragma once

#include <QDialog>
#include <QString>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuvaro::app {

class AuthService;
class BusyButton;

// The SMS check of a sign-in from a device the service does not know yet: the code sent to the
// account's phone, verified with the ticket of the refused sign-in. Accepted once the service
// has signed this device in; rejected by Cancel.
class DeviceLockDialog : public QDialog {
    Q_OBJECT

public:
    DeviceLockDialog(AuthService& auth, QString ticket, QWidget* parent = nullptr);
    ~DeviceLockDialog() override;

    QLineEdit* codeField() const { return m_code; }
    QPushButton* cancelButton() const { return m_cancel; }
    BusyButton* verifyButton() const { return m_verify; }
    // The error under the field; empty when there is none.
    QString errorText() const;
    bool isVerifying() const { return m_verifying; }

private:
    QCoro::Task<void> verify();
    void setVerifying(bool verifying);
    void setError(const QString& error);

    AuthService& m_auth;
    QString m_ticket;
    bool m_verifying = false;
    QLabel* m_title;
    QLabel* m_text;
    QLineEdit* m_code;
    QLabel* m_error;
    QPushButton* m_cancel;
    BusyButton* m_verify;
};

}  // namespace zuvaro::app
