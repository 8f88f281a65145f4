#pragma once

#include "app/features/chat/models/message_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace zuvaro::app {

// The pure rules of a chat's message list: order, the normalisation every merge passes
// through, and the choice between two copies of one message. Lists are newest first.
namespace message_rules {

// True when `a` comes before `b`: by the larger seq when both are numbered and differ,
// otherwise by the later creation time.
bool _compareMessagesNewestFirst(const MessageItem& a, const MessageItem& b);
// A stable sort by that order.
void sortNewestFirst(QList<MessageItem>& items);

// The current list with the incoming items it does not hold yet (by id or chat and seq); the
// current copy always stays.
QList<MessageItem> _mergeReliableSyncedWindow(const QList<MessageItem>& current,
                                              const QList<MessageItem>& incoming);
// One item per id, per chat and positive seq and per sender's wallet record, newest first.
QList<MessageItem> _dedupeReliableMessageWindow(const QList<MessageItem>& items);
// The better of two copies of one message.
MessageItem _preferReliableMessage(const MessageItem& existing, const MessageItem& incoming);
// One red packet or transfer per wallet key and sender.
QList<MessageItem> _dedupeWalletMessageWindow(const QList<MessageItem>& items);
// "redPacket:<id>" or "transfer:<id>" for a wallet item whose content names its record.
std::optional<QString> _walletMessageKey(const MessageItem& item);
// The trimmed, non-empty "id" of the JSON object in `content`.
std::optional<QString> _walletMessageId(const QString& content);
// The wallet key joined with the sender: two items are one record only from the same sender.
std::optional<QString> walletIdentity(const MessageItem& item);
// The smallest positive seq, 0 when none.
qint64 _oldestPositiveSeq(const QList<MessageItem>& items);
// Fewer than 30 items and older history exists (oldest positive seq above 1).
bool _shouldBackfillInitialHistoryWindow(const QList<MessageItem>& items);
// "<chat>:<seq>" for a numbered item.
std::optional<QString> seqKey(const MessageItem& item);
// The largest positive seq, 0 when none.
qint64 maxPositiveSeq(const QList<MessageItem>& items);

}  // namespace message_rules

}  // namespace zuvaro::app
