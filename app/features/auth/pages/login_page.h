#pragma once

#include "app/features/auth/widgets/device_lock_dialog.h"
#include "framework/router/location.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {
template <typename T>
class ApiResponse;
}

namespace zuvaro::app {

class AgreementRow;
class AuthDesktopLayout;
class AuthLineEdit;
class BusyButton;
class DesktopQrLoginSection;
class MessageLine;
class PasswordLineEdit;
class SettingsWatch;
enum class AgreementType;

// The screen at "/login": sign-in with user name and password, the SMS check of a device the
// service does not know yet, the entries to registration and password recovery, the agreement
// tick and the switch to the desktop QR sign-in.
class LoginPage : public QWidget {
    Q_OBJECT

public:
    explicit LoginPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginPage() override;

    AuthLineEdit* usernameField() const { return m_username; }
    PasswordLineEdit* passwordField() const { return m_password; }
    BusyButton* submitButton() const { return m_submit; }
    AgreementRow* agreementRow() const { return m_agreement; }
    DesktopQrLoginSection* qrSection() const { return m_qr; }
    QToolButton* qrButton() const { return m_qrButton; }
    QPushButton* forgotPasswordButton() const { return m_forgot; }
    QLabel* recoveryHint() const { return m_recoveryHint; }
    QPushButton* registerButton() const { return m_register; }
    MessageLine* errorLine() const { return m_error; }
    AuthDesktopLayout* frame() const { return m_frame; }
    // The dialog of the device check while it is open.
    DeviceLockDialog* deviceLockDialog() const { return m_dialog; }
    bool isBusy() const { return m_busy; }
    // The name over the form, and whether the title block is shown.
    QString titleText() const;
    bool isTitleShown() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> _login();
    QCoro::Task<void> _handleDeviceLockChallenge(QJsonValue data);
    QString _postLoginLocation() const;
    void _goAfterLogin();
    void _showError(const QString& text);
    void _clearError();
    void _setAgreement(bool agreed);
    void _openAgreement(AgreementType type);
    void _goToRegister();
    void _openForgotPassword();
    void _openDesktopQrLogin();
    void _closeDesktopQrLogin();

    void applyTexts();
    void showSection(bool qr);

    ProviderContainer& m_container;
    router::Location m_location;
    bool m_busy = false;
    bool m_awaitingRecovery = false;

    SettingsWatch* m_settings;
    QWidget* m_titleBlock;
    QLabel* m_appName;
    QLabel* m_subtitle;
    QWidget* m_passwordForm;
    AuthLineEdit* m_username;
    PasswordLineEdit* m_password;
    QLabel* m_recoveryHint;
    QPushButton* m_forgot;
    QToolButton* m_qrButton;
    MessageLine* m_error;
    BusyButton* m_submit;
    DesktopQrLoginSection* m_qr;
    QLabel* m_noAccount;
    QPushButton* m_register;
    AgreementRow* m_agreement;
    AuthDesktopLayout* m_frame;
    QPointer<DeviceLockDialog> m_dialog;
};

}  // namespace zuvaro::app
