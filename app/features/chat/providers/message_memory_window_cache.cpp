#include "app/features/chat/providers/message_memory_window_cache.h"

#include "app/features/chat/providers/message_list_rules.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

namespace zuvaro::app {

namespace {

struct Entry {
    QString key;
    QList<MessageItem> items;  // newest first
};

// Least recently used first; at most ten, so a linear search is the cheapest lookup.
QList<Entry>& entries() {
    static QList<Entry> list;
    return list;
}

QString keyOf(const QString& accountId, const QString& chatId) {
    return accountId + u':' + chatId;
}

qsizetype indexOf(const QString& key) {
    const QList<Entry>& list = entries();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).key == key)
            return i;
    }
    return -1;
}

// A list shared by an entry may pass the limit by this much before it is copied and cut.
constexpr qsizetype kMaxSharedItems = 2 * MessageMemoryWindowCache::kMaxItemsPerEntry;

bool isWallet(const MessageItem& item) {
    return item.type == MessageItemType::redPacket || item.type == MessageItemType::transfer;
}

// Whether normalising `items` would give them back as they are: all of the chat, each with an
// id, no wallet rows (their own dedupe may merge two ids), newest first, no id and no seq twice.
// Linear apart from two small sorts of numbers; a hash collision only sends the list the long way.
bool isNormalisedWindow(const QList<MessageItem>& items, const QString& chatId) {
    QVarLengthArray<qint64, kMaxSharedItems> seqs;
    QVarLengthArray<size_t, kMaxSharedItems> idHashes;
    const MessageItem* previous = nullptr;
    for (const MessageItem& item : items) {
        if (item.id.isEmpty() || isWallet(item) || item.chatId != chatId)
            return false;
        // Unnumbered rows go behind the numbered ones before the sort: keep those lists on
        // the long way, so the order stays exactly what normalising gives.
        if (previous && (message_rules::_compareMessagesNewestFirst(item, *previous) ||
                         (previous->seq <= 0 && item.seq > 0)))
            return false;
        if (item.seq > 0)
            seqs.append(item.seq);
        idHashes.append(qHash(item.id));
        previous = &item;
    }
    std::sort(seqs.begin(), seqs.end());
    if (std::adjacent_find(seqs.cbegin(), seqs.cend()) != seqs.cend())
        return false;
    std::sort(idHashes.begin(), idHashes.end());
    return std::adjacent_find(idHashes.cbegin(), idHashes.cend()) == idHashes.cend();
}

}  // namespace

QList<MessageItem> MessageMemoryWindowCache::read(const QString& accountId, const QString& chatId) {
    if (accountId.isEmpty() || chatId.isEmpty())
        return {};
    const qsizetype index = indexOf(keyOf(accountId, chatId));
    if (index < 0)
        return {};
    QList<Entry>& list = entries();
    Entry entry = list.takeAt(index);
    // An entry shared with a list may hold a few more than the limit (see write).
    QList<MessageItem> items =
        entry.items.size() > kMaxItemsPerEntry ? entry.items.first(kMaxItemsPerEntry) : entry.items;
    list.append(std::move(entry));
    return items;
}

void MessageMemoryWindowCache::write(const QString& accountId, const QString& chatId,
                                     const QList<MessageItem>& items) {
    if (accountId.isEmpty() || chatId.isEmpty() || items.isEmpty())
        return;
    const QString key = keyOf(accountId, chatId);
    QList<Entry>& list = entries();
    const qsizetype existing = indexOf(key);
    // The very list the entry shares already (written again after one change): only its
    // place in the order changes.
    if (existing >= 0 && list.at(existing).items.constData() == items.constData() &&
        list.at(existing).items.size() == items.size()) {
        list.move(existing, list.size() - 1);
        return;
    }
    // An open chat writes its list on every change, and it is normalised already: the entry
    // then shares it instead of copying and normalising it again.
    if (items.size() <= kMaxSharedItems && isNormalisedWindow(items, chatId)) {
        if (existing >= 0)
            list.removeAt(existing);
        list.append(Entry{key, items});
        while (list.size() > kMaxEntries)
            list.removeFirst();
        return;
    }
    // The chat's own items by id, a later one replacing an earlier one in place.
    QList<MessageItem> collected;
    QHash<QString, qsizetype> byId;
    collected.reserve(items.size());
    for (const MessageItem& item : items) {
        if (item.chatId != chatId)
            continue;
        const auto found = byId.constFind(item.id);
        if (found != byId.cend()) {
            collected[*found] = item;
        } else {
            byId.insert(item.id, collected.size());
            collected.append(item);
        }
    }
    if (existing >= 0)
        list.removeAt(existing);
    QList<MessageItem> normalised = message_rules::_dedupeReliableMessageWindow(collected);
    if (normalised.size() > kMaxItemsPerEntry)
        normalised.resize(kMaxItemsPerEntry);
    list.append(Entry{key, std::move(normalised)});
    while (list.size() > kMaxEntries)
        list.removeFirst();
}

void MessageMemoryWindowCache::letGo(const QString& accountId, const QString& chatId,
                                     const QList<MessageItem>& items) {
    if (accountId.isEmpty() || chatId.isEmpty() || items.isEmpty())
        return;
    const qsizetype index = indexOf(keyOf(accountId, chatId));
    if (index < 0)
        return;
    QList<MessageItem>& held = entries()[index].items;
    if (held.constData() == items.constData() && held.size() == items.size())
        held = QList<MessageItem>();
}

void MessageMemoryWindowCache::remove(const QString& accountId, const QString& chatId) {
    if (accountId.isEmpty() || chatId.isEmpty())
        return;
    if (const qsizetype index = indexOf(keyOf(accountId, chatId)); index >= 0)
        entries().removeAt(index);
}

QStringList MessageMemoryWindowCache::keys() {
    QStringList keys;
    for (const Entry& entry : std::as_const(entries()))
        keys.append(entry.key);
    return keys;
}

void MessageMemoryWindowCache::clear() {
    entries().clear();
}

}  // namespace zuvaro::app
