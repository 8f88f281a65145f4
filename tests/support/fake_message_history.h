#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace zuvaro::testing {

class FakeService;
class FakeStore;

// How POST /message/sync answers: the {"messages", "has_more", "last_seq"} object, or the
// bare list of messages some server versions give.
enum class SyncAnswerForm { messagesObject, bareList };
void setSyncAnswerForm(FakeService& service, SyncAnswerForm form);
SyncAnswerForm syncAnswerForm(FakeService& service);

// A chat history seeded straight into the store, in the thousands if need be: message `i`
// (from 0) gets seq firstSeq + i, "msg_id" idPrefix + seq, a text "message <seq>", a creation
// time secondsApart after the one before, and comes from the senders in turn. `shape` may
// change each object before it is stored (burn-after-reading, wallet cards, media, ...).
struct HistorySeed {
    int count = 0;
    qint64 firstSeq = 1;
    QString idPrefix = QStringLiteral("m");
    QList<qint64> senders;  // user ids; at least one
    QDateTime firstCreatedAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    int secondsApart = 60;
    std::function<void(int index, QJsonObject& message)> shape;
};

// The store ids of the new messages, in seq order.
QList<qint64> seedMessageHistory(FakeStore& store, qint64 chatId, const HistorySeed& seed);

// Message objects of the kinds a history holds.
QJsonObject textMessage(const QString& msgId, qint64 senderId, const QString& text,
                        const QDateTime& createdAt, qint64 seq = 0);
// Burn-after-reading text with its countdown length.
void makeBurn(QJsonObject& message, qint64 seconds);
// A red packet (wire type 12) or transfer (13) whose content names the wallet record `walletId`.
void makeWallet(QJsonObject& message, qint64 wireType, const QString& walletId);
// An image (wire type 2) at `url`.
void makeImage(QJsonObject& message, const QString& url);

}  // namespace zuvaro::testing
