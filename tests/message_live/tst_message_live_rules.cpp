// The pure rules of the live side: echo windows, media echo matching, wallet status texts and
// the kinds of receipt values.
#include "app/features/chat/providers/message_list_live_rules.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

class TstMessageLiveRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void echoWindows_data();
    void echoWindows();
    void mediaEcho_data();
    void mediaEcho();
    void walletRefresh_data();
    void walletRefresh();
    void receiptSeq_data();
    void receiptSeq();
    void frameKinds();
};

void TstMessageLiveRules::echoWindows_data() {
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<int>("skewMs");
    QTest::addColumn<bool>("merges");
    QTest::newRow("age 14.9 s") << 14900 << 0 << true;
    QTest::newRow("age 15 s") << 15000 << 0 << false;
    QTest::newRow("row from the future") << -3000 << 0 << true;
    QTest::newRow("skew 5.9 s") << 0 << 5900 << true;
    QTest::newRow("skew -5.9 s") << 0 << -5900 << true;
    QTest::newRow("skew 6 s") << 0 << 6000 << false;
    QTest::newRow("skew -6 s") << 0 << -6000 << false;
}

void TstMessageLiveRules::echoWindows() {
    QFETCH(int, ageMs);
    QFETCH(int, skewMs);
    QFETCH(bool, merges);
    const Timestamp row = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    const Timestamp now = row + std::chrono::milliseconds(ageMs);
    QCOMPARE(live_rules::isWithinEchoWindows(now, row, row + std::chrono::milliseconds(skewMs)), merges);
}

void TstMessageLiveRules::mediaEcho_data() {
    QTest::addColumn<QString>("echo");
    QTest::addColumn<QString>("mediaUrl");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<bool>("merges");
    QTest::newRow("same address") << u"https://cdn.example.com/a.jpg"_s << u" https://cdn.example.com/a.jpg "_s
                                  << QString() << true;
    QTest::newRow("other address") << u"https://cdn.example.com/a.jpg"_s << u"https://cdn.example.com/b.jpg"_s
                                   << QString() << false;
    QTest::newRow("inline preview") << u"data:image/png;base64,AAAA"_s << u"data:image/png;base64,AAAA"_s
                                    << QString() << false;
    QTest::newRow("empty echo address") << QString() << QString() << QString() << false;
    QTest::newRow("row without address") << u"https://cdn.example.com/a.jpg"_s << QString() << QString() << false;
}

void TstMessageLiveRules::mediaEcho() {
    QFETCH(QString, echo);
    QFETCH(QString, mediaUrl);
    QFETCH(QString, localPath);
    QFETCH(bool, merges);
    MessageItem row;
    row.type = MessageItemType::image;
    if (!mediaUrl.isEmpty())
        row.mediaUrl = mediaUrl;
    if (!localPath.isEmpty())
        row.localPath = localPath;
    QCOMPARE(live_rules::canMergeRealtimeMediaEcho(echo, row), merges);
}

void TstMessageLiveRules::walletRefresh_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("refresh");
    QTest::newRow("claimed event") << uR"({"type":"red_packet_claimed","text":"Ann opened it"})"_s << true;
    QTest::newRow("accepted event") << uR"({"type":"transfer_accepted"})"_s << true;
    QTest::newRow("expired text") << u"The red packet expired"_s << true;
    QTest::newRow("zh-CN claimed") << u"Ann领取了红包"_s << true;
    QTest::newRow("zh-TW transfer expired") << u"轉帳已過期"_s << true;
    QTest::newRow("JSON text member") << uR"({"type":"notice","text":"transfer returned"})"_s << true;
    QTest::newRow("JSON content member") << uR"({"type":"notice","content":"已收款"})"_s << true;
    QTest::newRow("plain notice") << u"Ann joined the group"_s << false;
    QTest::newRow("case matters") << u"EXPIRED"_s << false;
    QTest::newRow("other JSON event") << uR"({"type":"member_joined","text":"Ann joined"})"_s << false;
    QTest::newRow("broken JSON keeps its text") << u"{expired"_s << true;
}

void TstMessageLiveRules::walletRefresh() {
    QFETCH(QString, raw);
    QFETCH(bool, refresh);
    QCOMPARE(live_rules::shouldRefreshWalletBubbles(raw), refresh);
}

void TstMessageLiveRules::receiptSeq_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<qint64>("seq");
    QTest::newRow("integer") << QByteArray(R"({"msg_seq": 7})") << qint64(7);
    QTest::newRow("text") << QByteArray(R"({"msg_seq": "7"})") << qint64(7);
    QTest::newRow("unreadable text") << QByteArray(R"({"msg_seq": "x"})") << qint64(0);
    QTest::newRow("fraction") << QByteArray(R"({"msg_seq": 7.5})") << qint64(0);
    QTest::newRow("boolean") << QByteArray(R"({"msg_seq": true})") << qint64(0);
}

void TstMessageLiveRules::receiptSeq() {
    QFETCH(QByteArray, frame);
    QFETCH(qint64, seq);
    QCOMPARE(live_rules::receiptSeq(QJsonDocument::fromJson(frame).object().value(u"msg_seq")), seq);
}

void TstMessageLiveRules::frameKinds() {
    QCOMPARE(live_rules::requiredStringId(QJsonValue(u"12"_s), "chat_id"), u"12"_s);
    QCOMPARE(live_rules::requiredStringId(QJsonValue(QJsonValue::Undefined), "chat_id"), QString());
    QVERIFY_THROWS_EXCEPTION(live_rules::FrameKindError, live_rules::requiredStringId(QJsonValue(12), "chat_id"));
    QCOMPARE(live_rules::burnedSeq(QJsonValue(40)), 40);
    QCOMPARE(live_rules::burnedSeq(QJsonValue(40.9)), 40);
    QCOMPARE(live_rules::burnedSeq(QJsonValue(QJsonValue::Undefined)), 0);
    QVERIFY_THROWS_EXCEPTION(live_rules::FrameKindError, live_rules::burnedSeq(QJsonValue(u"40"_s)));
}

QTEST_MAIN(TstMessageLiveRules)
#include "tst_message_live_rules.moc"
