#include "app/features/chat/providers/message_memory_window_cache.h"

#include "app/features/chat/providers/message_list_rules.h"

#include <QHash>
#include <QStringList>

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

}  // namespace

QList<MessageItem> MessageMemoryWindowCache::read(const QString& accountId, const QString& chatId) {
    if (accountId.isEmpty() || chatId.isEmpty())
        return {};
    const qsizetype index = indexOf(keyOf(accountId, chatId));
    if (index < 0)
        return {};
    QList<Entry>& list = entries();
    Entry entry = list.takeAt(index);
    QList<MessageItem> items = entry.items;
    list.append(std::move(entry));
    return items;
}

void MessageMemoryWindowCache::write(const QString& accountId, const QString& chatId,
                                     const QList<MessageItem>& items) {
    if (accountId.isEmpty() || chatId.isEmpty() || items.isEmpty())
        return;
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
    const QString key = keyOf(accountId, chatId);
    QList<Entry>& list = entries();
    if (const qsizetype index = indexOf(key); index >= 0)
        list.removeAt(index);
    QList<MessageItem> normalised = message_rules::_dedupeReliableMessageWindow(collected);
    if (normalised.size() > kMaxItemsPerEntry)
        normalised.resize(kMaxItemsPerEntry);
    list.append(Entry{key, std::move(normalised)});
    while (list.size() > kMaxEntries)
        list.removeFirst();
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
