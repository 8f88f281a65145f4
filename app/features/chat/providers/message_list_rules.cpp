/*
 * Decides which copies of a message survive in a chat's list and in what order they stand. Merging
 * first leaves out incoming items the list already holds, then passes the rest through the same
 * window cleanup that paging uses. That cleanup removes duplicates by id, then by chat and seq,
 * then by wallet record, and returns the result newest first. The functions keep no state between
 * calls and leave their inputs unchanged, apart from the sort, which works in place. A seq of zero
 * or less means an item has no number yet.
 */
#include "app/features/chat/providers/message_list_rules.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <deque>
#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::app::message_rules {

namespace {

const QString kLocalIdPrefix = u"local_"_s;

// Ranks how far a message has got, for choosing between copies. Failed stands above sending, so a
// copy with a known outcome beats one still pending, and both lose to a copy that was sent. The
// final return covers values outside the enum.
int statusRank(MessageStatus status) {
    switch (status) {
        case MessageStatus::sending:
            return 0;
        case MessageStatus::failed:
            return 1;
        case MessageStatus::sent:
            return 2;
        case MessageStatus::delivered:
            return 3;
        case MessageStatus::read:
            return 4;
    }
    return 0;
}

bool isLocalId(const QString& id) {
    return id.startsWith(kLocalIdPrefix);
}

// Walks `items` keeping one record per key (the preferred copy at the first occurrence's
// place); items without a key follow in their order. The window is narrowed by pointer: an
// item is copied only when two copies of it make a preferred one, which goes into `made`.
template <typename Key, typename KeyOf>
void keepOnePerKey(std::vector<const MessageItem*>& items, std::deque<MessageItem>& made, KeyOf keyOf) {
    std::vector<const MessageItem*> recorded;
    std::vector<const MessageItem*> keyless;
    // The map holds positions in the recorded list, not item pointers, because the pointer at a
    // position changes when a preferred copy replaces it.
    QHash<Key, size_t> indexOf;
    recorded.reserve(items.size());
    indexOf.reserve(qsizetype(items.size()));
    for (const MessageItem* item : items) {
        const std::optional<Key> key = keyOf(*item);
        if (!key) {
            keyless.push_back(item);
            continue;
        }
        const auto found = indexOf.constFind(*key);
        if (found == indexOf.cend()) {
            indexOf.insert(*key, recorded.size());
            recorded.push_back(item);
        } else {
            const MessageItem*& held = recorded[*found];
            // The preferred copy is a new object and needs an owner. A third copy with the same
            // key is then compared with this winner, not with the first item.
            made.push_back(_preferReliableMessage(*held, *item));
            held = &made.back();
        }
    }
    recorded.insert(recorded.end(), keyless.cbegin(), keyless.cend());
    items.swap(recorded);
}

}  // namespace

// An item still without a number is placed among numbered ones by its time. Items equal in both
// respects compare as neither before the other, so a stable sort keeps their given order.
bool _compareMessagesNewestFirst(const MessageItem& a, const MessageItem& b) {
    if (a.seq > 0 && b.seq > 0 && a.seq != b.seq)
        return a.seq > b.seq;
    return a.createdAt > b.createdAt;
}

void sortNewestFirst(QList<MessageItem>& items) {
    // Lists mostly arrive in order already; checking is far cheaper than sorting.
    if (!std::is_sorted(items.cbegin(), items.cend(), _compareMessagesNewestFirst))
        std::stable_sort(items.begin(), items.end(), _compareMessagesNewestFirst);
}

std::optional<QString> seqKey(const MessageItem& item) {
    if (item.seq <= 0)
        return std::nullopt;
    return item.chatId + u':' + QString::number(item.seq);
}

// This only adds rows. An incoming copy of a held message is skipped even if its status is newer.
// With ids a and b held at seq 5 and 6, incoming b and c at 6 and 7 contribute just c, and the
// result is c, b, a.
QList<MessageItem> _mergeReliableSyncedWindow(const QList<MessageItem>& current,
                                              const QList<MessageItem>& incoming) {
    if (incoming.isEmpty())
        return _dedupeReliableMessageWindow(current);
    QSet<QString> ids;
    QSet<QString> seqKeys;
    ids.reserve(current.size());
    seqKeys.reserve(current.size());
    for (const MessageItem& item : current) {
        ids.insert(item.id);
        if (const auto key = seqKey(item))
            seqKeys.insert(*key);
    }
    QList<MessageItem> merged;
    merged.reserve(current.size() + incoming.size());
    for (const MessageItem& item : incoming) {
        if (ids.contains(item.id))
            continue;
        // The seq test catches a message that arrives under a different id from the one held.
        // Unnumbered items have no such key and are matched by id alone.
        const auto key = seqKey(item);
        if (key && seqKeys.contains(*key))
            continue;
        merged.append(item);
    }
    // The added items go in front, so they stay ahead of current ones that compare equal.
    // Duplicates within the incoming list itself are settled by the call below.
    merged.append(current);
    return _dedupeReliableMessageWindow(merged);
}

QList<MessageItem> _dedupeReliableMessageWindow(const QList<MessageItem>& items) {
    std::vector<const MessageItem*> window;
    window.reserve(items.size());
    for (const MessageItem& item : items)
        window.push_back(&item);
    std::deque<MessageItem> made;  // stable addresses while the window points into it
    // The id pass has to come before the seq pass. Take id a without a number, a again at seq 12,
    // and b at seq 12: joining the two a copies first leaves two items at 12, which the next pass
    // joins. In the other order b could win at 12 and the unnumbered a would remain beside it.
    keepOnePerKey<QString>(window, made, [](const MessageItem& item) -> std::optional<QString> {
        if (item.id.isEmpty())
            return std::nullopt;
        return item.id;
    });
    // The same key as seqKey(), without building its text.
    using SeqKey = std::pair<QString, qint64>;
    keepOnePerKey<SeqKey>(window, made, [](const MessageItem& item) -> std::optional<SeqKey> {
        if (item.seq <= 0)
            return std::nullopt;
        return SeqKey{item.chatId, item.seq};
    });
    const bool anyWallet = std::any_of(window.cbegin(), window.cend(), [](const MessageItem* item) {
        return item->type == MessageItemType::redPacket || item->type == MessageItemType::transfer;
    });
    // Without wallet items the pointers are put in order, and each item is copied once, in
    // its place.
    if (!anyWallet) {
        const auto newestFirst = [](const MessageItem* a, const MessageItem* b) {
            return _compareMessagesNewestFirst(*a, *b);
        };
        if (!std::is_sorted(window.cbegin(), window.cend(), newestFirst))
            std::stable_sort(window.begin(), window.end(), newestFirst);
    }
    QList<MessageItem> result;
    result.reserve(qsizetype(window.size()));
    for (const MessageItem* item : window)
        result.append(*item);
    if (anyWallet) {
        // The wallet pass works on a list of items, so here the copies are made first and sorted
        // afterwards.
        result = _dedupeWalletMessageWindow(result);
        sortNewestFirst(result);
    }
    return result;
}

// The tests run from strongest to weakest: having a number, the larger seq, the further status, an
// id that is not local, and the later time. A complete tie keeps the existing copy. At equal seq
// 12, a delivered copy (rank 3) beats a sent one (rank 2) whichever came first.
MessageItem _preferReliableMessage(const MessageItem& existing, const MessageItem& incoming) {
    const bool existingNumbered = existing.seq > 0;
    const bool incomingNumbered = incoming.seq > 0;
    // The numbered copy wins but takes the earlier of the two times. If the pending row was made
    // at second 1 and its numbered copy says second 3, the result keeps second 1.
    if (incomingNumbered && !existingNumbered)
        return incoming.copyWith({.createdAt = std::min(existing.createdAt, incoming.createdAt)});
    if (existingNumbered && !incomingNumbered)
        return existing;
    if (existingNumbered && incomingNumbered && existing.seq != incoming.seq)
        return incoming.seq > existing.seq ? incoming : existing;
    const int existingRank = statusRank(existing.status);
    const int incomingRank = statusRank(incoming.status);
    if (existingRank != incomingRank)
        return incomingRank > existingRank ? incoming : existing;
    const bool existingLocal = isLocalId(existing.id);
    const bool incomingLocal = isLocalId(incoming.id);
    if (existingLocal && !incomingLocal)
        return incoming;
    if (!existingLocal && incomingLocal)
        return existing;
    return incoming.createdAt > existing.createdAt ? incoming : existing;
}

std::optional<QString> _walletMessageId(const QString& content) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue id = document.object().value(u"id"_s);
    if (id.isNull() || id.isUndefined())
        return std::nullopt;
    QString text;
    if (id.isString()) {
        text = id.toString();
    } else if (id.isDouble()) {
        const double value = id.toDouble();
        // Whole numbers go through an integer because the default text of a double has six
        // significant digits: 1234567 would become "1.23457e+06", and different records could then
        // share one id.
        text = double(qint64(value)) == value ? QString::number(qint64(value)) : QString::number(value);
    } else if (id.isBool()) {
        text = id.toBool() ? u"true"_s : u"false"_s;
    } else {
        text = QString::fromUtf8(QJsonDocument::fromVariant(id.toVariant()).toJson(QJsonDocument::Compact));
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The type name is part of the key, so a red packet and a transfer with the same id remain two
// records. Content without a usable id gives no key.
std::optional<QString> _walletMessageKey(const MessageItem& item) {
    QString typeName;
    if (item.type == MessageItemType::redPacket)
        typeName = u"redPacket"_s;
    else if (item.type == MessageItemType::transfer)
        typeName = u"transfer"_s;
    else
        return std::nullopt;
    const std::optional<QString> id = _walletMessageId(item.content);
    if (!id)
        return std::nullopt;
    return typeName + u':' + *id;
}

std::optional<QString> walletIdentity(const MessageItem& item) {
    const std::optional<QString> key = _walletMessageKey(item);
    if (!key)
        return std::nullopt;
    // The sender goes first so that no id text can reach into the sender part.
    return QString::number(item.senderId.size()) + u'|' + item.senderId + u'|' + *key;
}

// Items without a wallet identity pass through unchanged, including wallet items whose content
// cannot be read, so those are not merged with each other.
QList<MessageItem> _dedupeWalletMessageWindow(const QList<MessageItem>& items) {
    QList<MessageItem> answer;
    answer.reserve(items.size());
    QHash<QString, qsizetype> remembered;
    for (const MessageItem& item : items) {
        const std::optional<QString> key = walletIdentity(item);
        if (!key) {
            answer.append(item);
            continue;
        }
        const auto found = remembered.constFind(*key);
        if (found == remembered.cend()) {
            remembered.insert(*key, answer.size());
            answer.append(item);
            continue;
        }
        MessageItem& held = answer[*found];
        // A later copy takes over the held one's place if it has a larger seq or replaces a local
        // id with one that is not local. A local copy at seq 0 thus gives way to one at 15, while
        // a second non-local copy at 15 is dropped.
        if (item.seq > held.seq || (isLocalId(held.id) && !isLocalId(item.id)))
            held = item;
    }
    return answer;
}

qint64 _oldestPositiveSeq(const QList<MessageItem>& items) {
    qint64 oldest = 0;
    for (const MessageItem& item : items) {
        // Zero stands for nothing found yet, so it must be tested before the comparison. Seqs 0,
        // 14 and 9 give 9.
        if (item.seq > 0 && (oldest == 0 || item.seq < oldest))
            oldest = item.seq;
    }
    return oldest;
}

qint64 maxPositiveSeq(const QList<MessageItem>& items) {
    // Starting from zero keeps unnumbered and negative values from winning.
    qint64 newest = 0;
    for (const MessageItem& item : items)
        newest = std::max(newest, item.seq);
    return newest;
}

// Twelve items whose oldest seq is 40 ask for a backfill; the same twelve reaching down to 1 do
// not. An empty or wholly unnumbered list has an oldest seq of 0 and does not ask either.
bool _shouldBackfillInitialHistoryWindow(const QList<MessageItem>& items) {
    return items.size() < 30 && _oldestPositiveSeq(items) > 1;
}

}  // namespace zuvaro::app::message_rules
