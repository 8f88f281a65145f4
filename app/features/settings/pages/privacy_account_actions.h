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

// The account actions of the privacy screen: resetting the login password with an SMS code,
// ending every other session and deleting the account. The deletion's progress dialog belongs
// to the deletion, not to the screen: it closes on every outcome.
class PrivacyAccountActions : public QObject {
    Q_OBJECT

public:
    PrivacyAccountActions(ProviderContainer& container, QWidget* screen);

    void showChangePasswordByCodeDialog();
    void showTerminateConfirm();
    void showDeleteAccountConfirm();
    void showFinalDeleteConfirm();

    RootDialog* dialog() const { return m_dialog; }

Q_SIGNALS:
    void dialogShown(RootDialog* dialog);
    void sessionsEnded();
    // The deletion's request answered (or failed); the progress dialog is closed by then.
    void deletionFinished(bool deleted);

private:
    QCoro::Task<void> sendPasswordCode(QPointer<RootDialog> dialog);
    QCoro::Task<void> changePassword(QPointer<RootDialog> dialog, QString code, QString password);
    QCoro::Task<void> terminateOthers();
    QCoro::Task<void> sendDeletionCode(QPointer<RootDialog> dialog);
    void showDialog(RootDialog* dialog);
    void snack(const QString& text);

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;
    QPointer<RootDialog> m_dialog;
};

}  // namespace zuvaro::app
