#pragma once

#include "framework/framework_export.h"
#include "framework/state/provider.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace zuvaro {

// Counts as a watcher of one provider while it lives, which keeps an auto-dispose provider
// from being disposed. It follows the provider, not one value of it: after an invalidation
// the next access builds the value anew. Movable; may outlive its container (it then does
// nothing, and reading through it is fatal).
class ZUVARO_FRAMEWORK_EXPORT ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ~ProviderSubscription();
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;

    // Stops watching.
    void reset();
    bool isActive() const;
    const ProviderBase* provider() const { return m_provider; }

protected:
    ProviderSubscription(ProviderContainer* container, const ProviderBase* provider);
    void* valuePointer() const;

private:
    friend class ProviderContainer;

    QPointer<ProviderContainer> m_container;
    const ProviderBase* m_provider = nullptr;
};

template <typename T>
class Subscription : public ProviderSubscription {
public:
    Subscription() = default;

    T& get() const { return *static_cast<T*>(valuePointer()); }
    T& operator*() const { return get(); }
    T* operator->() const { return &get(); }

private:
    friend class ProviderContainer;
    Subscription(ProviderContainer* container, const ProviderBase* provider)
        : ProviderSubscription(container, provider) {}
};

// Builds each provider's value on first read and keeps it: global providers until the
// container goes, auto-dispose ones until their keep-alive time after the last watcher.
// What a factory reads while building becomes its dependency: the dependency stays alive
// while the dependent does, an invalidation disposes the dependents first, and so does the
// end of the container (reverse order of creation). Overrides replace factories for tests.
//
// Misuse fails loudly (qFatal): a provider that reads itself while it is built (a cycle), an
// override after the value was built, a provider without factory and without override, a
// factory that gives nothing, a build while the container is being destroyed.
// Values are deleted at once on disposal: never invalidate a provider from inside its own
// value; queue it. Use from one thread.
class ZUVARO_FRAMEWORK_EXPORT ProviderContainer : public QObject {
    Q_OBJECT

public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    template <typename T>
    T& read(const Provider<T>& provider) {
        return *static_cast<T*>(readErased(provider));
    }

    // Builds the value if needed and watches it.
    template <typename T>
    Subscription<T> watch(const Provider<T>& provider) {
        Subscription<T> subscription(this, &provider);
        readErased(provider);
        return subscription;
    }

    // Replaces the factory of `provider` in this container; before its first read.
    template <typename T>
    void overrideProvider(const Provider<T>& provider, typename Provider<T>::Factory factory) {
        overrideErased(provider, Provider<T>::erase(std::move(factory)));
    }

    // Disposes the value now, dependents first, and signals invalidated() for each; the next
    // read builds anew. Watchers keep watching.
    void invalidate(const ProviderBase& provider);

    // Whether the value is built.
    bool exists(const ProviderBase& provider) const;
    // Subscriptions plus built dependents that hold the provider.
    int watcherCount(const ProviderBase& provider) const;

Q_SIGNALS:
    // The value of `provider` was disposed by invalidate(); watchers read it again.
    void invalidated(const zuvaro::ProviderBase* provider);
    // The value of `provider` was built (after its dependencies), or deleted: by an
    // invalidation, an auto-dispose, or the container's end, which deletes in the reverse
    // order of creation and signals each one while the container still is.
    void created(const zuvaro::ProviderBase* provider);
    void disposed(const zuvaro::ProviderBase* provider);

private:
    friend class ProviderSubscription;
    struct Entry;
    struct Private;

    void* readErased(const ProviderBase& provider);
    void overrideErased(const ProviderBase& provider, ProviderBase::ErasedFactory factory);
    void addWatcher(const ProviderBase& provider);
    void removeWatcher(const ProviderBase& provider);

    void build(Entry& entry);
    void dispose(Entry& entry);
    void invalidateEntry(Entry& entry, QList<const ProviderBase*>& disposed);
    void scheduleDisposal(Entry& entry);
    void cancelDisposal(Entry& entry);
    void onKeepAliveElapsed(const ProviderBase* provider);
    void dropIfUnused(const ProviderBase* provider);

    std::unique_ptr<Private> d;
};

}  // namespace zuvaro
