/*
 * Builds message objects and seeds them into a chat's history. textMessage makes the base object;
 * the make functions then rewrite that object in place, so they fit inside a seed's shape
 * callback, which runs just before each message is stored. The form of the sync answer is kept
 * apart from this, as state on the service.
 */
#include "tests/support/fake_message_history.h"

#include "tests/support/fake_service.h"
#include "tests/support/fake_store.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

struct SyncFormState {
    SyncAnswerForm form = SyncAnswerForm::messagesObject;
};

QString iso(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace

void setSyncAnswerForm(FakeService& service, SyncAnswerForm form) {
    service.familyState<SyncFormState>().form = form;
}

SyncAnswerForm syncAnswerForm(FakeService& service) {
    return service.familyState<SyncFormState>().form;
}

QJsonObject textMessage(const QString& msgId, qint64 senderId, const QString& text,
                        const QDateTime& createdAt, qint64 seq) {
    QJsonObject message{
        {u"msg_id"_s, msgId},
        {u"sender_id"_s, QString::number(senderId)},
        {u"sender_name"_s, QString(u"User "_s + QString::number(senderId))},
        {u"type"_s, 1},
        {u"content"_s, QJsonObject{{u"text"_s, text}}},
        {u"status"_s, 1},
        {u"created_at"_s, iso(createdAt)},
    };
    // Without a positive seq the key is left out, not sent as 0.
    if (seq > 0)
        message.insert(u"seq"_s, seq);
    return message;
}

void makeBurn(QJsonObject& message, qint64 seconds) {
    message.insert(u"burn_after_read"_s, true);
    message.insert(u"burn_after_seconds"_s, seconds);
}

void makeWallet(QJsonObject& message, qint64 wireType, const QString& walletId) {
    // The record travels as compact JSON text inside "text", not as a nested object, so a reader
    // has to parse it a second time.
    const QJsonObject record{{u"id"_s, walletId}, {u"amount"_s, u"8.80"_s}, {u"receiver_id"_s, u"1"_s}};
    message.insert(u"type"_s, wireType);
    message.insert(
        u"content"_s,
        QJsonObject{{u"text"_s, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))}});
}

void makeImage(QJsonObject& message, const QString& url) {
    message.insert(u"type"_s, 2);
    message.insert(
        u"content"_s,
        QJsonObject{{u"text"_s, QString()},
                    {u"media"_s, QJsonObject{{u"url"_s, url}, {u"width"_s, 10}, {u"height"_s, 10}}}});
}

QList<qint64> seedMessageHistory(FakeStore& store, qint64 chatId, const HistorySeed& seed) {
    QList<qint64> ids;
    ids.reserve(seed.count);
    // The fallback to user 1 also keeps the modulo below from dividing by zero.
    const QList<qint64> senders = seed.senders.isEmpty() ? QList<qint64>{1} : seed.senders;
    for (int i = 0; i < seed.count; ++i) {
        const qint64 seq = seed.firstSeq + i;
        // With firstSeq 5, two senders and the other defaults, i = 2 gives seq 7, "m7", the first
        // sender again and a time 120 seconds after the start. Widening i first keeps long spans
        // from overflowing int.
        QJsonObject message =
            textMessage(seed.idPrefix + QString::number(seq), senders.at(i % senders.size()),
                        u"message "_s + QString::number(seq),
                        seed.firstCreatedAt.addSecs(qint64(i) * seed.secondsApart), seq);
        if (seed.shape)
            seed.shape(i, message);
        ids.append(store.addMessage(chatId, message));
    }
    return ids;
}

}  // namespace zuvaro::testing
