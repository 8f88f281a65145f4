#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class RootDialog;

// The two-step verification switch of the privacy screen: on asks for a password and registers
// its hash with the service, off asks for a confirmation and tells the service. The switch
// follows the service's answer: it moves only after code 0.
class PrivacyTwoStep : public QObject {
    Q_OBJECT

public:
    PrivacyTwoStep(ProviderContainer& container, QWidget* screen);

    // The switch was moved to `value`: opens the matching dialog, changes nothing by itself.
    void handleTwoStepChange(bool value);
    RootDialog* dialog() const { return m_dialog; }
    // SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal digits.
    static QString passwordHash(const QString& password);

Q_SIGNALS:
    void dialogShown(RootDialog* dialog);
    void finished();

private:
    void showSetPasswordDialog();
    void showTurnOffConfirmation();
    QCoro::Task<void> enable(QString password, QString hint);
    QCoro::Task<void> disable();
    void snack(const QString& text);

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;
    QPointer<RootDialog> m_dialog;
};

}  // namespace zuvaro::app
