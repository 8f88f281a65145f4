/*
 * Declares the recovery screen, a widget that reaches the rest of the app through the
 * ProviderContainer it is given. The container is held by reference and must outlive the page. The
 * getters expose fields and state; the work itself starts from the page's own signals, runs in two
 * private coroutines and, after a successful reset, ends in finishReset().
 */
#pragma once

#include <QWidget>

#include <QCoroTask>

class QLabel;
class QPushButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class AuthDesktopLayout;
class AuthLineEdit;
class BusyButton;
class MessageLine;
class PasswordLineEdit;
class SpinnerRing;

// The screen at "/forgot-password": a new password set with an SMS code sent to the phone
// number bound to the account. Pushed by the login screen, it hands the account's user name
// back (PasswordRecoveryResults) when the reset succeeds.
class ForgotPasswordPage : public QWidget {
    Q_OBJECT

public:
    explicit ForgotPasswordPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~ForgotPasswordPage() override;

    AuthLineEdit* phoneField() const { return m_phone; }
    AuthLineEdit* codeField() const { return m_code; }
    PasswordLineEdit* newPasswordField() const { return m_newPassword; }
    PasswordLineEdit* confirmationField() const { return m_confirmation; }
    QPushButton* codeButton() const { return m_codeButton; }
    BusyButton* resetButton() const { return m_reset; }
    QPushButton* backLink() const { return m_backLink; }
    MessageLine* messageLine() const { return m_message; }
    AuthDesktopLayout* frame() const { return m_frame; }
    // Seconds until another code may be requested; 0 when no countdown runs.
    int countdown() const { return m_countdown; }
    bool isSending() const { return m_sending; }
    bool isSubmitting() const { return m_submitting; }
    // Tells the kind of the last message shown; _clearMessage() does not reset it.
    bool messageIsError() const { return m_messageIsError; }

protected:
    void changeEvent(QEvent* event) override;

private:
    static bool _isValidPhone(const QString& phone);
    QCoro::Task<void> _sendCode();
    void _startCountdown();
    QCoro::Task<void> _submit();
    void _showMessage(const QString& text, bool isError);
    void _clearMessage();
    void _goBack();
    // Runs 1.2 seconds after a successful reset; an empty `username` means the reply named none.
    void finishReset(const QString& username);

    void applyTexts();
    void renderCodeButton();

    ProviderContainer& m_container;
    ClockTimer* m_countdownTimer;
    // Goes from 60 down to 0; the send button is enabled only at 0 and with m_sending false.
    int m_countdown = 0;
    bool m_sending = false;
    bool m_submitting = false;
    bool m_messageIsError = false;

    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_subtitle;
    AuthLineEdit* m_phone;
    AuthLineEdit* m_code;
    QPushButton* m_codeButton;
    SpinnerRing* m_codeRing;
    PasswordLineEdit* m_newPassword;
    PasswordLineEdit* m_confirmation;
    MessageLine* m_message;
    BusyButton* m_reset;
    QPushButton* m_backLink;
    AuthDesktopLayout* m_frame;
};

}  // namespace zuvaro::app
