#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

namespace zuvaro::app {

// The device keys an account has seen, pinned per (user, device) on first use and kept in the
// secure store under "e2ee_pinned_device_keys_" + account. A key that differs from its pin is
// remembered as the pending change until it is accepted. One object per service; the pins of an
// account are read once and every change is written through. UI thread.
class DeviceKeyPins {
public:
    enum class Check {
        New,      // first seen: pinned now
        Pinned,   // the pinned key
        Changed,  // another key than the pinned one: not to be used
    };

    // Compares `fingerprint` with the pin of (userId, deviceId) of `account`, pinning a new
    // device and noting a changed key. Loads the account's pins first when needed.
    QCoro::Task<Check> check(QString account, QString userId, QString deviceId, QString fingerprint);
    // Makes the pending changed key of (userId, deviceId) the pin; false when none is pending.
    QCoro::Task<bool> accept(QString account, QString userId, QString deviceId);
    // Writes the account's pins when a check or accept changed them.
    QCoro::Task<void> save(QString account);

    static QString storageKey(const QString& account);

private:
    struct Account {
        QJsonObject pins;  // user id -> device id -> {"key", "changed"}
        bool dirty = false;
    };

    QCoro::Task<Account*> load(QString account);

    QHash<QString, Account> m_accounts;
};

}  // namespace zuvaro::app
