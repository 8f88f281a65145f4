/*
 * Keeps one state object per account, chat, message and kind alive for as long as handles to it
 * exist. acquire finds or makes the entry and returns a handle, whose constructor raises the
 * holder count and whose reset lowers it. When the count reaches zero, the entry is not erased at
 * once: a zero timer calls dropIfUnheld, which looks at the count again. The registry therefore
 * needs a running event loop to let go of states.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_state.h"

#include "app/features/chat/providers/chat_list_provider.h"
#include "framework/state/provider_container.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<BubbleStateRegistry> bubbleStateRegistryProvider(
    u"bubbleStateRegistryProvider"_s,
    [](ProviderContainer&) { return std::make_unique<BubbleStateRegistry>(); });

QString bubbleAccountId(ProviderContainer& container) {
    // Only an account the container already follows: a row never signs anybody in.
    if (!container.exists(signedInUuidProvider))
        return {};
    return container.read(signedInUuidProvider).uuid();
}

BubbleStateHandle::BubbleStateHandle(BubbleStateRegistry* registry, QString key)
    : m_registry(registry), m_key(std::move(key)) {
    if (m_registry)
        m_registry->retain(m_key);
}

// The hold changes hands without touching the count. The source's registry is cleared so that its
// destructor does not release a hold it no longer has.
BubbleStateHandle::BubbleStateHandle(BubbleStateHandle&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_key(std::move(other.m_key)) {
    other.m_registry.clear();
}

BubbleStateHandle& BubbleStateHandle::operator=(BubbleStateHandle&& other) noexcept {
    // Without this test a self-assignment would release its own hold and end up empty.
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_key = std::move(other.m_key);
        other.m_registry.clear();
    }
    return *this;
}

BubbleStateHandle::~BubbleStateHandle() {
    reset();
}

void BubbleStateHandle::reset() {
    // The pointer is null once the registry is gone, so a handle may outlive it. Clearing both
    // members makes a second reset do nothing.
    if (m_registry)
        m_registry->release(m_key);
    m_registry.clear();
    m_key.clear();
}

QObject* BubbleStateHandle::state() const {
    return m_registry ? m_registry->stateOf(m_key) : nullptr;
}

BubbleStateRegistry::BubbleStateRegistry(QObject* parent) : QObject(parent) {}

BubbleStateRegistry::~BubbleStateRegistry() = default;

QString BubbleStateRegistry::keyOf(const QString& accountId, const QString& chatId, const QString& messageId,
                                   const QString& kind) {
    // Unit separators keep ids with any characters apart.
    return accountId + u'\x1f' + chatId + u'\x1f' + messageId + u'\x1f' + kind;
}

// The factory runs only when the key has no entry. If it returns null, the entry is kept all the
// same and the handle tests as false.
BubbleStateHandle BubbleStateRegistry::acquire(const QString& accountId, const QString& chatId,
                                               const QString& messageId, const QString& kind,
                                               const Factory& factory) {
    const QString key = keyOf(accountId, chatId, messageId, kind);
    if (!m_entries.contains(key)) {
        auto entry = std::make_shared<Entry>();
        entry->state = factory();
        m_entries.insert(key, std::move(entry));
    }
    // A new entry starts with 0 holders and this handle makes it 1; a caller that discards the
    // handle starts the drop.
    return BubbleStateHandle(this, key);
}

// Stays true between the last release and the timer's drop.
bool BubbleStateRegistry::holds(const QString& accountId, const QString& chatId, const QString& messageId,
                                const QString& kind) const {
    return m_entries.contains(keyOf(accountId, chatId, messageId, kind));
}

QObject* BubbleStateRegistry::stateOf(const QString& key) const {
    const auto found = m_entries.constFind(key);
    return found == m_entries.constEnd() ? nullptr : (*found)->state.get();
}

void BubbleStateRegistry::retain(const QString& key) {
    if (const auto found = m_entries.find(key); found != m_entries.end())
        ++(*found)->holders;
}

void BubbleStateRegistry::release(const QString& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    if (--(*found)->holders > 0)
        return;
    // A row rebuilt for the same message takes the state over within this turn.
    QTimer::singleShot(0, this, [this, key] { dropIfUnheld(key); });
}

// If the old row takes the count from 1 to 0 and a new row takes it back to 1, the timer finds 1
// and keeps the state. Several timers may be waiting for one key; those that find no entry do
// nothing.
void BubbleStateRegistry::dropIfUnheld(const QString& key) {
    const auto found = m_entries.find(key);
    if (found != m_entries.end() && (*found)->holders <= 0)
        m_entries.erase(found);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_state.cpp"
