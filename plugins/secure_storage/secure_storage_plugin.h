#pragma once

#include "plugins/channel_plugin.h"

#include <QStringList>

#include <coroutine>
#include <deque>
#include <optional>

namespace zuvaro::plugins {

// The secure credential store over the system keyring (qtkeychain, Secret Service). Every
// entry is a keyring item of the service, one per key. The keyring cannot list a
// service's items, so the store keeps the list of its keys in one more item of its own
// (kIndexKey) and uses it for readAll and deleteAll. The list is kept a superset of the
// stored keys: a key is added before its value is written and removed after its value
// is deleted. Calls run one at a time, in the order they arrive, so two writes never
// race on the list. Values are never logged.
//
// Channel "secure_storage":
//   write {key, value: text}    -> null
//   read {key}                  -> text, or null when absent
//   delete {key}                -> null (absent is fine)
//   containsKey {key}           -> bool
//   readAll                     -> {key: text, ...}
//   deleteAll                   -> null
// Errors: "invalid-argument", "keychain-error" (message from the keyring).
class SecureStoragePlugin : public ChannelPlugin {
    Q_OBJECT

public:
    static constexpr QStringView kDefaultService = u"zuvaro";
    // Reserved: the application cannot use it as a key.
    static constexpr QStringView kIndexKey = u"__secure_storage_keys__";

    SecureStoragePlugin(engine::PluginRegistrar* registrar, QString service, QObject* parent);
    ~SecureStoragePlugin() override;

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    struct Entry;
    struct Index;
    class TurnAwaiter;
    class Turn;

    QCoro::Task<engine::MethodResult> write(QString key, QString value);
    QCoro::Task<engine::MethodResult> read(QString key);
    QCoro::Task<engine::MethodResult> containsKey(QString key);
    QCoro::Task<engine::MethodResult> remove(QString key);
    QCoro::Task<engine::MethodResult> readAll();
    QCoro::Task<engine::MethodResult> removeAll();

    // One keyring item each.
    QCoro::Task<Entry> readEntry(QString key);
    QCoro::Task<std::optional<QString>> writeEntry(QString key, QString value);  // error text
    QCoro::Task<std::optional<QString>> deleteEntry(QString key);                // absent is no error
    QCoro::Task<Index> readIndex();
    QCoro::Task<std::optional<QString>> writeIndex(QStringList keys);

    void releaseTurn();

    QString m_service;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

void registerSecureStoragePlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
