#pragma once

#include "framework/state/provider.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class BubbleStateRegistry;

// The state of one message that must last while the message is on screen, although the
// conversation builds a new row whenever the message changes (a read mark, a reaction, an upload
// step): a file's download, a voice player, a live wallet record. Each row of the message holds a
// handle; a row built for the same message takes the state over. The state goes one turn of the
// event loop after the last handle went, unless a new one took it meanwhile.
class BubbleStateHandle {
public:
    BubbleStateHandle() = default;
    BubbleStateHandle(BubbleStateHandle&& other) noexcept;
    BubbleStateHandle& operator=(BubbleStateHandle&& other) noexcept;
    BubbleStateHandle(const BubbleStateHandle&) = delete;
    BubbleStateHandle& operator=(const BubbleStateHandle&) = delete;
    ~BubbleStateHandle();

    QObject* state() const;
    template <typename T>
    T* as() const {
        return qobject_cast<T*>(state());
    }
    explicit operator bool() const { return state() != nullptr; }
    void reset();

private:
    friend class BubbleStateRegistry;
    BubbleStateHandle(BubbleStateRegistry* registry, QString key);

    QPointer<BubbleStateRegistry> m_registry;
    QString m_key;
};

class BubbleStateRegistry : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<QObject>()>;

    explicit BubbleStateRegistry(QObject* parent = nullptr);
    ~BubbleStateRegistry() override;

    // The state of (account, chat, message) under `kind` ("file", "voice", ...), made by
    // `factory` when none is held.
    BubbleStateHandle acquire(const QString& accountId, const QString& chatId, const QString& messageId,
                              const QString& kind, const Factory& factory);

    bool holds(const QString& accountId, const QString& chatId, const QString& messageId,
               const QString& kind) const;
    int size() const { return int(m_entries.size()); }

    static QString keyOf(const QString& accountId, const QString& chatId, const QString& messageId,
                         const QString& kind);

private:
    friend class BubbleStateHandle;
    struct Entry {
        std::unique_ptr<QObject> state;
        int holders = 0;
    };
    QObject* stateOf(const QString& key) const;
    void retain(const QString& key);
    void release(const QString& key);
    void dropIfUnheld(const QString& key);

    QHash<QString, std::shared_ptr<Entry>> m_entries;
};

// The container's registry of message states.
extern const Provider<BubbleStateRegistry> bubbleStateRegistryProvider;

// The signed-in account as the rows key their state ("" when no account is known to the
// container yet).
QString bubbleAccountId(ProviderContainer& container);

}  // namespace zuvaro::app
