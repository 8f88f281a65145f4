/*
 * Remembers the first key fingerprint seen for a user's device and reports when a later one
 * differs. check() and accept() load the account's pins on first use, change them in memory and
 * mark them dirty; nothing reaches the secure store until the caller runs save(). A different key
 * is kept beside the pin and replaces it only through accept().
 */
#include "app/core/services/e2ee/device_key_pins.h"

#include "app/core/services/api/token_storage.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Field names inside the stored JSON, for example {"u1": {"d1": {"key": "A", "changed": "B"}}}.
const QString kKey = u"key"_s;
const QString kChanged = u"changed"_s;

}  // namespace

QString DeviceKeyPins::storageKey(const QString& account) {
    return u"e2ee_pinned_device_keys_"_s + account;
}

// The returned pointer leads into m_accounts, where an insert may move entries, so callers use it
// without suspending again.
QCoro::Task<DeviceKeyPins::Account*> DeviceKeyPins::load(QString account) {
    if (auto it = m_accounts.find(account); it != m_accounts.end()) {
        co_return &it.value();
    }
    const std::optional<QString> stored = co_await api::secure_store::read(storageKey(account));
    // Another caller may have loaded it meanwhile; its copy is the newer one.
    if (auto it = m_accounts.find(account); it != m_accounts.end()) {
        co_return &it.value();
    }
    Account loaded;
    if (stored && !stored->isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        // Starting over would trust every key again: refuse instead.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            throw api::TokenStorageError("Pinned device keys are unreadable");
        }
        loaded.pins = document.object();
    }
    co_return &m_accounts.insert(account, loaded).value();
}

// With A pinned, A gives Pinned. B gives Changed and is noted as pending; B again gives Changed
// without marking the pins dirty; C then replaces B as the pending key. The pin itself stays A
// throughout.
QCoro::Task<DeviceKeyPins::Check> DeviceKeyPins::check(QString account, QString userId, QString deviceId,
                                                       QString fingerprint) {
    Account* pins = co_await load(account);
    QJsonObject devices = pins->pins.value(userId).toObject();
    QJsonObject pin = devices.value(deviceId).toObject();
    const QString pinned = pin.value(kKey).toString();
    if (pinned == fingerprint) {
        co_return Check::Pinned;
    }
    if (pinned.isEmpty()) {
        pin = QJsonObject{{kKey, fingerprint}};
    } else if (pin.value(kChanged).toString() != fingerprint) {
        pin.insert(kChanged, fingerprint);
    } else {
        co_return Check::Changed;
    }
    // Qt's JSON objects are values, so the edited copies must be put back at both levels.
    devices.insert(deviceId, pin);
    pins->pins.insert(userId, devices);
    pins->dirty = true;
    co_return pinned.isEmpty() ? Check::New : Check::Changed;
}

QCoro::Task<bool> DeviceKeyPins::accept(QString account, QString userId, QString deviceId) {
    Account* pins = co_await load(account);
    QJsonObject devices = pins->pins.value(userId).toObject();
    const QJsonObject pin = devices.value(deviceId).toObject();
    const QString changed = pin.value(kChanged).toString();
    if (changed.isEmpty()) {
        co_return false;
    }
    // Writing a fresh object drops the "changed" field, so a second accept returns false.
    devices.insert(deviceId, QJsonObject{{kKey, changed}});
    pins->pins.insert(userId, devices);
    pins->dirty = true;
    co_return true;
}

QCoro::Task<void> DeviceKeyPins::save(QString account) {
    auto it = m_accounts.find(account);
    if (it == m_accounts.end() || !it->dirty) {
        co_return;
    }
    // Cleared before the write suspends, so a change made meanwhile sets it again and the next
    // save picks it up.
    it->dirty = false;
    const QString text = QString::fromUtf8(QJsonDocument(it->pins).toJson(QJsonDocument::Compact));
    try {
        co_await api::secure_store::write(storageKey(account), text);
    } catch (...) {
        // Kept for the next save.
        if (auto again = m_accounts.find(account); again != m_accounts.end()) {
            again->dirty = true;
        }
        throw;
    }
}

}  // namespace zuvaro::app
