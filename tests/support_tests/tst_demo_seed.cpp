// The demo account of the dev service over the double's HTTP routes: what its chats show is
// what the service holds (the wallet's records, the media, the contacts).
#include "app/features/wallet/models/red_packet_records.h"
#include "tests/support/demo_seed.h"
#include "tests/support/test_class_runner.h"
#include "tests/support_tests/service_fixture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTest>

using namespace Qt::StringLiterals;
using zuvaro::testing::DemoAccount;

namespace {

zuvaro::testing::HeaderList bearer(const QString& token) {
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
}

}  // namespace

class TstDemoSeed : public QObject, ServiceFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(setUp());
        m_account = zuvaro::testing::seedDemoAccount(*m_service);
        m_demoToken = m_service->issueToken(m_account.demo);
        m_linaToken = m_service->issueToken(m_account.lina);
    }
    void cleanup() { tearDown(); }

    // Lina's chat holds a red packet she sent, which Demo claimed, and a transfer Demo sent,
    // which she received: the wallet family answers both in those states.
    void walletHoldsThePacketAndTransferOfLinasChat() {
        QString packetId;
        QString transferId;
        for (const QJsonObject& message : m_service->store().messages(m_account.linaChat)) {
            const int type = message.value(u"type"_s).toInt();
            const QJsonObject body =
                parseObject(message.value(u"content"_s).toObject().value(u"text"_s).toString());
            if (type == 12)
                packetId = body.value(u"id"_s).toString();
            if (type == 13)
                transferId = body.value(u"id"_s).toString();
        }
        QVERIFY(!packetId.isEmpty() && !transferId.isEmpty());
        QCOMPARE(packetId, u"rp-1001"_s);
        QCOMPARE(transferId, u"tf-2001"_s);

        const HttpResult packet = send("GET", u"/wallet/red-packet/"_s + packetId, {}, bearer(m_demoToken));
        QCOMPARE(packet.json.value(u"code"_s).toInt(-1), 0);
        const QJsonObject record = packet.json.value(u"data"_s).toObject();
        QCOMPARE(record.value(u"sender_id"_s).toString(), QString::number(m_account.lina));
        QCOMPARE(record.value(u"message"_s).toString(), u"Happy Friday!"_s);
        QCOMPARE(record.value(u"total_amount"_s).toDouble(), 8.88);
        QCOMPARE(record.value(u"status"_s).toString(), u"finished"_s);
        QCOMPARE(record.value(u"remaining_count"_s).toInt(-1), 0);
        QCOMPARE(record.value(u"is_claimed"_s).toBool(), true);
        QCOMPARE(record.value(u"claimed_amount"_s).toDouble(), 8.88);
        // Claimed once: a second claim is refused as the service refuses it.
        const HttpResult again =
            send("POST", u"/wallet/red-packet/"_s + packetId + u"/claim"_s, "{}", bearer(m_demoToken));
        QCOMPARE(again.json.value(u"message"_s).toString(), u"您已领取过该红包"_s);
        // The sender sees it finished and not claimed by herself.
        const HttpResult lina = send("GET", u"/wallet/red-packet/"_s + packetId, {}, bearer(m_linaToken));
        QCOMPARE(lina.json.value(u"data"_s).toObject().value(u"is_claimed"_s).toBool(true), false);

        const HttpResult transfer = send("GET", u"/wallet/transfer/"_s + transferId, {}, bearer(m_demoToken));
        QCOMPARE(transfer.json.value(u"code"_s).toInt(-1), 0);
        const QJsonObject sent = transfer.json.value(u"data"_s).toObject();
        QCOMPARE(sent.value(u"sender_id"_s).toString(), QString::number(m_account.demo));
        QCOMPARE(sent.value(u"receiver_id"_s).toString(), QString::number(m_account.lina));
        QCOMPARE(sent.value(u"amount"_s).toDouble(), 120.0);
        QCOMPARE(sent.value(u"status"_s).toString(), u"accepted"_s);
        // Her wallet holds the 120 she received, his the share he claimed.
        const HttpResult linaWallet = send("GET", u"/wallet"_s, {}, bearer(m_linaToken));
        QCOMPARE(linaWallet.json.value(u"data"_s).toObject().value(u"balance"_s).toDouble(), 120.0);
        const HttpResult demoWallet = send("GET", u"/wallet"_s, {}, bearer(m_demoToken));
        QCOMPARE(demoWallet.json.value(u"data"_s).toObject().value(u"balance"_s).toDouble(), 8.88);
    }

    // The wallet's messages read as the client reads a card's record: a text it cannot read is
    // drawn as an empty card of the message's own id (a transfer of ¥0.00 that never settles).
    void walletMessagesReadAsTheirRecords() {
        int read = 0;
        for (const QJsonObject& message : m_service->store().messages(m_account.linaChat)) {
            const int type = message.value(u"type"_s).toInt();
            const QByteArray text =
                message.value(u"content"_s).toObject().value(u"text"_s).toString().toUtf8();
            QString error;
            if (type == 12) {
                const std::optional<zuvaro::app::RedPacketInfo> packet =
                    zuvaro::app::RedPacketInfo::fromJsonText(text, &error);
                QVERIFY2(packet, qPrintable(error));
                QCOMPARE(packet->id, u"rp-1001"_s);
                QCOMPARE(packet->sender_id, QString::number(m_account.lina));
                QCOMPARE(packet->total_amount, 8.88);
                QCOMPARE(packet->message, u"Happy Friday!"_s);
                ++read;
            } else if (type == 13) {
                const std::optional<zuvaro::app::TransferInfo> transfer =
                    zuvaro::app::TransferInfo::fromJsonText(text, &error);
                QVERIFY2(transfer, qPrintable(error));
                QCOMPARE(transfer->id, u"tf-2001"_s);
                QCOMPARE(transfer->receiver_id, QString::number(m_account.lina));
                QCOMPARE(transfer->amount, 120.0);
                QCOMPARE(transfer->remark, std::optional<QString>(u"Train tickets"_s));
                ++read;
            }
        }
        QCOMPARE(read, 2);
    }

    // Every file a seeded message names is served where the client asks for it: pictures,
    // thumbnails, the clip and the voice note at the media host, the document also where
    // downloads ask; the pictures decode.
    void everySeededMessagesMediaResolve_data() {
        QTest::addColumn<int>("chat");
        QTest::newRow("Lina") << 0;
        QTest::newRow("Weekend hikers") << 1;
        QTest::newRow("Official Announcements") << 2;
    }
    void everySeededMessagesMediaResolve() {
        QFETCH(int, chat);
        const qint64 chatId =
            QList<qint64>{m_account.linaChat, m_account.hikersChat, m_account.announcementChannel}.at(chat);
        int files = 0;
        for (const QJsonObject& message : m_service->store().messages(chatId)) {
            const int type = message.value(u"type"_s).toInt();
            const QJsonObject content = message.value(u"content"_s).toObject();
            // Pictures and clips carry their file in "media", where the client reads it.
            if (type == 2 || type == 3)
                QVERIFY2(content.value(u"media"_s).toObject().contains(u"url"_s),
                         QJsonDocument(content).toJson(QJsonDocument::Compact).constData());
            for (const QString& part : {u"media"_s, u"voice"_s, u"file"_s, u"sticker"_s}) {
                const QJsonObject object = content.value(part).toObject();
                for (const QString& key : {u"url"_s, u"thumbnail"_s}) {
                    const QString path = object.value(key).toString();
                    if (path.isEmpty())
                        continue;
                    ++files;
                    const HttpResult served = fetch(m_service->mediaBaseUrl().toString() + path);
                    QVERIFY2(served.status.toInt() == 200 && !served.body.isEmpty(),
                             qPrintable(path + u" answered "_s + served.status.toString()));
                    if (served.contentType.startsWith("image/") && !path.endsWith(u".json"_s))
                        QVERIFY2(!QImage::fromData(served.body).isNull(), qPrintable(path));
                    if (part == u"file"_s) {
                        const HttpResult download = fetch(m_service->url(path).toString());
                        QVERIFY2(download.status.toInt() == 200 && download.body == served.body,
                                 qPrintable(path));
                    }
                }
            }
        }
        QVERIFY(chat == 1 || files > 0);
    }

    // Demo chats with Lina and Bo: both are his contacts, and he theirs.
    void linaAndBoAreDemosContacts() {
        const HttpResult list = send("GET", u"/contact/list"_s, {}, bearer(m_demoToken));
        QCOMPARE(list.json.value(u"code"_s).toInt(-1), 0);
        QStringList names;
        for (const QJsonValue& contact : list.json.value(u"data"_s).toObject().value(u"list"_s).toArray())
            names.append(contact.toObject().value(u"username"_s).toString());
        names.sort();
        QCOMPARE(names, (QStringList{u"bo"_s, u"lina"_s}));
        const HttpResult hers = send("GET", u"/contact/list"_s, {}, bearer(m_linaToken));
        QCOMPARE(hers.json.value(u"data"_s).toObject().value(u"list"_s).toArray().first().toObject().value(
                     u"id"_s),
                 QJsonValue(QString::number(m_account.demo)));
    }

private:
    HttpResult fetch(const QString& address) { return finish(m_nam->get(QNetworkRequest(QUrl(address)))); }

    DemoAccount m_account;
    QString m_demoToken;
    QString m_linaToken;
};

ZUVARO_TEST_MAIN(TstDemoSeed)
#include "tst_demo_seed.moc"
