/*
 * Builds provider values on first read and tracks who needs them. A factory that reads another
 * provider re-enters readErased(), and the stack of running builds tells which entry becomes the
 * dependent. Subscriptions and dependents together hold a value; when the last hold goes, an
 * auto-dispose value gets a timer that ends in dispose(). Entries point at each other with raw
 * pointers, so one is erased only through dropIfUnused(), once nothing refers to it.
 */
#include "framework/state/provider_container.h"

#include "framework/clock.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <unordered_map>

namespace zuvaro {

namespace {
// Returns an owning array: callers use constData() within the same expression, while the temporary
// still lives.
QByteArray nameOf(const ProviderBase& provider) {
    return provider.name().toUtf8();
}
}  // namespace

// May exist without a value: a subscription creates it before the first build and keeps it after
// an invalidation.
struct ProviderContainer::Entry {
    const ProviderBase* provider = nullptr;
    std::shared_ptr<void> value;
    bool building = false;
    quint64 createdOrder = 0;
    int subscriptions = 0;
    QList<Entry*> dependencies;  // read while this value was built
    QList<Entry*> dependents;    // built values that read this one
    std::unique_ptr<ClockTimer> keepAliveTimer;

    // Two subscriptions and one dependent make 3; a value is due for disposal at 0.
    int holds() const { return subscriptions + int(dependents.size()); }
};

struct ProviderContainer::Private {
    // Entries live on the heap, so references held by outer builds survive the insertions of
    // nested reads.
    std::unordered_map<const ProviderBase*, std::unique_ptr<Entry>> entries;
    std::unordered_map<const ProviderBase*, ProviderBase::ErasedFactory> overrides;
    QList<Entry*> building;  // innermost last
    quint64 nextCreatedOrder = 1;
    bool tearingDown = false;

    Entry* find(const ProviderBase* provider) const {
        const auto it = entries.find(provider);
        return it == entries.end() ? nullptr : it->second.get();
    }

    Entry& obtain(const ProviderBase& provider) {
        auto& slot = entries[&provider];
        if (!slot) {
            slot = std::make_unique<Entry>();
            slot->provider = &provider;
        }
        return *slot;
    }
};

ProviderSubscription::ProviderSubscription(ProviderContainer* container, const ProviderBase* provider)
    : m_container(container), m_provider(provider) {
    container->addWatcher(*provider);
}

// The source is left empty, so its destructor does not remove the same watcher a second time.
ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_container(std::move(other.m_container)), m_provider(std::exchange(other.m_provider, nullptr)) {
    other.m_container.clear();
}

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        // Gives up the old watch first. If both watch the same provider, the count goes from 2 to
        // 1 and no disposal starts.
        reset();
        m_container = std::move(other.m_container);
        other.m_container.clear();
        m_provider = std::exchange(other.m_provider, nullptr);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription() {
    reset();
}

void ProviderSubscription::reset() {
    // The QPointer is null once the container is gone, which makes a late reset harmless.
    if (m_container && m_provider) {
        m_container->removeWatcher(*m_provider);
    }
    m_container.clear();
    m_provider = nullptr;
}

bool ProviderSubscription::isActive() const {
    return m_container && m_provider;
}

void* ProviderSubscription::valuePointer() const {
    if (!m_provider) {
        qFatal("ProviderSubscription: read through an empty subscription");
    }
    if (!m_container) {
        qFatal("ProviderSubscription: %s read after its container was destroyed",
               nameOf(*m_provider).constData());
    }
    return m_container->readErased(*m_provider);
}

ProviderContainer::ProviderContainer(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

ProviderContainer::~ProviderContainer() {
    d->tearingDown = true;
    // Later values may hold earlier ones; the reverse order of creation meets that.
    QList<Entry*> built;
    // dispose() and removeWatcher() leave the map alone during teardown, so the collected pointers
    // stay valid while values are deleted.
    for (const auto& [provider, entry] : d->entries) {
        if (entry->value) {
            built.append(entry.get());
        }
    }
    std::sort(built.begin(), built.end(),
              [](const Entry* a, const Entry* b) { return a->createdOrder > b->createdOrder; });
    for (Entry* entry : std::as_const(built)) {
        dispose(*entry);
    }
}

void* ProviderContainer::readErased(const ProviderBase& provider) {
    Entry& entry = d->obtain(provider);
    // If a reads b and b reads a, the message shows a -> b -> a.
    if (entry.building) {
        QStringList chain;
        for (const Entry* e : std::as_const(d->building)) {
            chain.append(e->provider->name());
        }
        chain.append(provider.name());
        qFatal("ProviderContainer: provider cycle: %s", qUtf8Printable(chain.join(u" -> ")));
    }
    // A read inside a build makes the innermost builder a holder, once however often it reads. A
    // read from outside takes no hold and does not extend a running keep-alive.
    if (!d->building.isEmpty()) {
        Entry* dependent = d->building.last();
        if (!dependent->dependencies.contains(&entry)) {
            dependent->dependencies.append(&entry);
            entry.dependents.append(dependent);
            cancelDisposal(entry);
        }
    }
    if (!entry.value) {
        build(entry);
    }
    return entry.value.get();
}

void ProviderContainer::build(Entry& entry) {
    const ProviderBase& provider = *entry.provider;
    if (d->tearingDown) {
        qFatal("ProviderContainer: %s built while the container is being destroyed",
               nameOf(provider).constData());
    }
    const auto overridden = d->overrides.find(&provider);
    // An override wins over the provider's own factory, even if the override is empty.
    const ProviderBase::ErasedFactory& factory =
        overridden != d->overrides.end() ? overridden->second : provider.m_factory;
    if (!factory) {
        qFatal("ProviderContainer: %s has no factory; override it", nameOf(provider).constData());
    }

    entry.building = true;
    d->building.append(&entry);
    std::shared_ptr<void> value;
    try {
        value = factory(*this);
    } catch (...) {
        d->building.removeLast();
        entry.building = false;
        // What the failed build read is held no longer.
        const auto dependencies = std::exchange(entry.dependencies, {});
        // Covers nested failures: if a reads b and b's factory throws, b's entry survives its own
        // cleanup because a still holds it, and is dropped here when a unwinds.
        for (Entry* dependency : dependencies) {
            dependency->dependents.removeOne(&entry);
            scheduleDisposal(*dependency);
            dropIfUnused(dependency->provider);
        }
        // May erase the entry, so it must not be touched afterwards.
        dropIfUnused(&provider);
        throw;
    }
    d->building.removeLast();
    entry.building = false;
    if (!value) {
        qFatal("ProviderContainer: the factory of %s gave nothing", nameOf(provider).constData());
    }
    entry.value = std::move(value);
    // Numbered after the factory has run, so dependencies come first: if a reads b, b gets 1 and a
    // gets 2.
    entry.createdOrder = d->nextCreatedOrder++;
    Q_EMIT created(&provider);
    // A value that was read but is held by nobody starts its keep-alive at once.
    scheduleDisposal(entry);
}

void ProviderContainer::dispose(Entry& entry) {
    cancelDisposal(entry);
    // Moving the value out first makes the entry count as not built while the value's destructor
    // runs.
    auto value = std::move(entry.value);
    const auto dependencies = std::exchange(entry.dependencies, {});
    for (Entry* dependency : dependencies) {
        dependency->dependents.removeOne(&entry);
    }
    // The dependent goes before what it depends on.
    value.reset();
    Q_EMIT disposed(entry.provider);
    if (d->tearingDown) {
        return;
    }
    // Keep-alives add up along a chain: if a (1 s) is the last holder of b (2 s), b goes 3 s after
    // a lost its last watcher.
    for (Entry* dependency : dependencies) {
        scheduleDisposal(*dependency);
    }
}

void ProviderContainer::invalidateEntry(Entry& entry, QList<const ProviderBase*>& disposed) {
    // A copy, because disposing a dependent removes it from the original list.
    const auto dependents = entry.dependents;
    for (Entry* dependent : dependents) {
        // A dependent may already be gone by another path. If b and c read a, and c also reads b,
        // invalidating a disposes c, b, a, each once.
        if (dependent->value) {
            invalidateEntry(*dependent, disposed);
        }
    }
    if (entry.value) {
        dispose(entry);
        disposed.append(entry.provider);
    }
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    Entry* entry = d->find(&provider);
    if (!entry || !entry->value) {
        return;
    }
    if (entry->building) {
        qFatal("ProviderContainer: %s invalidated while it is built", nameOf(provider).constData());
    }
    QList<const ProviderBase*> disposed;
    invalidateEntry(*entry, disposed);
    // Entries are dropped only after the recursion, whose copied lists still point at them.
    for (const ProviderBase* p : std::as_const(disposed)) {
        dropIfUnused(p);
    }
    // Signals come last: a slot that reads again finds no stale value left. The list holds
    // providers, as their entries may be erased by now.
    for (const ProviderBase* p : std::as_const(disposed)) {
        Q_EMIT invalidated(p);
    }
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
    const Entry* entry = d->find(&provider);
    return entry && entry->value;
}

int ProviderContainer::watcherCount(const ProviderBase& provider) const {
    const Entry* entry = d->find(&provider);
    return entry ? entry->holds() : 0;
}

// Watching beforehand is allowed; only a built value forbids the override. A second override
// replaces the first.
void ProviderContainer::overrideErased(const ProviderBase& provider, ProviderBase::ErasedFactory factory) {
    if (exists(provider)) {
        qFatal("ProviderContainer: %s overridden after it was built", nameOf(provider).constData());
    }
    d->overrides[&provider] = std::move(factory);
}

void ProviderContainer::addWatcher(const ProviderBase& provider) {
    Entry& entry = d->obtain(provider);
    ++entry.subscriptions;
    cancelDisposal(entry);
}

void ProviderContainer::removeWatcher(const ProviderBase& provider) {
    Entry* entry = d->find(&provider);
    if (!entry) {
        return;
    }
    --entry->subscriptions;
    // Values deleted during teardown may release subscriptions of their own; these must neither
    // start timers nor erase entries.
    if (d->tearingDown) {
        return;
    }
    if (entry->value) {
        scheduleDisposal(*entry);
    } else {
        dropIfUnused(&provider);
    }
}

void ProviderContainer::scheduleDisposal(Entry& entry) {
    if (d->tearingDown || !entry.value || !entry.provider->isAutoDispose() || entry.holds() > 0) {
        return;
    }
    // A running timer keeps its deadline.
    if (entry.keepAliveTimer && entry.keepAliveTimer->isActive()) {
        return;
    }
    if (!entry.keepAliveTimer) {
        entry.keepAliveTimer = std::make_unique<ClockTimer>();
        entry.keepAliveTimer->setSingleShot(true);
        // The callback captures the provider rather than the entry, which may be erased before it
        // runs.
        const ProviderBase* provider = entry.provider;
        connect(entry.keepAliveTimer.get(), &ClockTimer::timeout, this,
                [this, provider] { onKeepAliveElapsed(provider); });
    }
    // With a keep-alive of 5 s, a watcher that arrives after 3 s and leaves after 4 s moves the
    // disposal from 5 s to 9 s.
    entry.keepAliveTimer->start(entry.provider->keepAlive());
}

void ProviderContainer::cancelDisposal(Entry& entry) {
    if (entry.keepAliveTimer) {
        // The timer is stopped but kept for the next schedule.
        entry.keepAliveTimer->stop();
    }
}

void ProviderContainer::onKeepAliveElapsed(const ProviderBase* provider) {
    Entry* entry = d->find(provider);
    if (!entry) {
        return;
    }
    // This timer is the one emitting; it goes once the emission is over.
    entry->keepAliveTimer.release()->deleteLater();
    if (entry->holds() > 0 || !entry->value) {
        return;
    }
    dispose(*entry);
    dropIfUnused(provider);
}

void ProviderContainer::dropIfUnused(const ProviderBase* provider) {
    const Entry* entry = d->find(provider);
    // Each condition guards a pointer or a count: holders refer to the entry, a running build uses
    // it, and dependencies list it among their dependents.
    if (entry && !entry->value && !entry->building && entry->holds() == 0 && entry->dependencies.isEmpty()) {
        d->entries.erase(provider);
    }
}

}  // namespace zuvaro

#include "moc_provider_container.cpp"
