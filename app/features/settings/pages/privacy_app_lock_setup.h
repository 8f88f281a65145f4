#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLineEdit;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class RootDialog;

// The system's biometric check, asked on the "local_auth" channel that the app lock uses.
namespace privacy_biometrics {

// How a prompt ended.
struct AuthenticationResult {
    enum class Kind { verified, declined, platformError, otherError };
    Kind kind = Kind::otherError;
    QString code;  // the platform's error code
};

// The device supports local authentication, can check biometrics and has at least one
// enrolled; anything thrown or refused gives false.
QCoro::Task<bool> isUsable();
// Biometrics only, kept across app switches, the platform's own error dialogs.
QCoro::Task<AuthenticationResult> authenticate(QString reason);

}  // namespace privacy_biometrics

// The app-lock passcode dialog and the biometric switch of the privacy screen. The passcode
// is kept by the app lock's passcode store; these flows hold no hash of their own. While a
// passcode exists, changing or removing it asks for the current one first.
class PrivacyAppLockSetup : public QObject {
    Q_OBJECT

public:
    PrivacyAppLockSetup(ProviderContainer& container, QWidget* screen);

    static QString biometricErrorText(const QString& code);
    static QString biometricUnavailableText();

    // Opens the set, change or remove dialog (by whether a passcode exists).
    QCoro::Task<void> showSetPasscodeDialog();
    // The switch was moved to `value`.
    QCoro::Task<void> handleBiometricChange(bool value);

    RootDialog* passcodeDialog() const { return m_dialog; }

Q_SIGNALS:
    void passcodeDialogShown(RootDialog* dialog);

private:
    QCoro::Task<void> confirmPasscode(QPointer<RootDialog> dialog, QString current, QString first,
                                      QString second);
    QCoro::Task<void> removePasscode(QPointer<RootDialog> dialog, QString current);
    QCoro::Task<void> applyBiometric(bool value);
    void snack(const QString& text);

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;
    QPointer<RootDialog> m_dialog;
    bool m_busy = false;
};

}  // namespace zuvaro::app
