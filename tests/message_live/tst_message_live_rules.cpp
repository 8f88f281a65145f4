// The pure rules of the live side: echo windows, media echo matching, wallet status texts, the
// kinds of receipt values, what an arriving message does to the rows, and how reading locks and
// counts down burn-after-reading rows.
#include "app/core/models/message.h"
#include "app/features/chat/providers/message_list_apply_rules.h"
#include "app/features/chat/providers/message_list_burn_rules.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Each rule is called as a plain function with hand-built values and a fixed clock, so no test
// needs a server, a database or a view. A slot ending in _data fills a table of cases, and the
// slot of the same name runs once per row, fetches the columns and compares the rule's answer with
// the expected one. frameKinds() has no table and checks its cases directly. The slots share no
// state, so each can run alone.
class TstMessageLiveRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots through the meta-object and pairs a table with its test by name
    // alone. Renaming one of a pair leaves the test without its columns, and QFETCH then fails at
    // run time, not at compile time.
    void echoWindows_data();
    void echoWindows();
    void mediaEcho_data();
    void mediaEcho();
    void walletRefresh_data();
    void walletRefresh();
    void receiptSeq_data();
    void receiptSeq();
    void frameKinds();
    void arrival_data();
    void arrival();
    void readUpTo_data();
    void readUpTo();
    void countdownSeconds_data();
    void countdownSeconds();
};

// Both limits are exclusive: an age of 14900 ms still merges and 15000 does not, a skew of 5900 ms
// merges and 6000 does not. Each row moves one value and holds the other at 0, so a failure points
// at one window.
void TstMessageLiveRules::echoWindows_data() {
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<int>("skewMs");
    QTest::addColumn<bool>("merges");
    QTest::newRow("age 14.9 s") << 14900 << 0 << true;
    QTest::newRow("age 15 s") << 15000 << 0 << false;
    // A row stamped 3 s after now has a negative age and must still merge, so the age is tested
    // against its upper limit and not by its size.
    QTest::newRow("row from the future") << -3000 << 0 << true;
    QTest::newRow("skew 5.9 s") << 0 << 5900 << true;
    // Skew, unlike age, counts in both directions: the echo may be stamped before or after the
    // row.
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
    // The age is now minus the row's time, and the skew is the echo's time minus the row's. With
    // ageMs 14900 and skewMs 0, the echo carries the row's own time and only the age can decide.
    QCOMPARE(live_rules::isWithinEchoWindows(now, row, row + std::chrono::milliseconds(skewMs)), merges);
}

// The row's address in the first case has a space at both ends, so it matches only if surrounding
// blanks are ignored.
void TstMessageLiveRules::mediaEcho_data() {
    QTest::addColumn<QString>("echo");
    QTest::addColumn<QString>("mediaUrl");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<bool>("merges");
    QTest::newRow("same address") << u"https://cdn.example.com/a.jpg"_s
                                  << u" https://cdn.example.com/a.jpg "_s << QString() << true;
    QTest::newRow("other address") << u"https://cdn.example.com/a.jpg"_s << u"https://cdn.example.com/b.jpg"_s
                                   << QString() << false;
    // Both sides are identical here, yet they must not merge: equality is not enough when the
    // address is an inline data: URL.
    QTest::newRow("inline preview") << u"data:image/png;base64,AAAA"_s << u"data:image/png;base64,AAAA"_s
                                    << QString() << false;
    // Two empty addresses are equal as strings but identify no picture, so they do not count as a
    // match.
    QTest::newRow("empty echo address") << QString() << QString() << QString() << false;
    QTest::newRow("row without address")
        << u"https://cdn.example.com/a.jpg"_s << QString() << QString() << false;
}

void TstMessageLiveRules::mediaEcho() {
    QFETCH(QString, echo);
    QFETCH(QString, mediaUrl);
    QFETCH(QString, localPath);
    QFETCH(bool, merges);
    MessageItem row;
    row.type = MessageItemType::image;
    // An empty column leaves the member as MessageItem creates it, so "row without address" tests
    // a row that was never given one.
    if (!mediaUrl.isEmpty())
        row.mediaUrl = mediaUrl;
    if (!localPath.isEmpty())
        row.localPath = localPath;
    QCOMPARE(live_rules::canMergeRealtimeMediaEcho(echo, row), merges);
}

// The raw value may be a JSON object or plain text. An event type can be enough by itself, as in
// "transfer_accepted" without any text; otherwise the wording decides.
void TstMessageLiveRules::walletRefresh_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("refresh");
    QTest::newRow("claimed event") << uR"({"type":"red_packet_claimed","text":"Ann opened it"})"_s << true;
    QTest::newRow("accepted event") << uR"({"type":"transfer_accepted"})"_s << true;
    QTest::newRow("expired text") << u"The red packet expired"_s << true;
    QTest::newRow("zh-CN claimed") << u"Ann领取了红包"_s << true;
    QTest::newRow("zh-TW transfer expired") << u"轉帳已過期"_s << true;
    // The type "notice" says nothing about a wallet, so these two rows pass only if the rule also
    // looks into the text and content members.
    QTest::newRow("JSON text member") << uR"({"type":"notice","text":"transfer returned"})"_s << true;
    QTest::newRow("JSON content member") << uR"({"type":"notice","content":"已收款"})"_s << true;
    QTest::newRow("plain notice") << u"Ann joined the group"_s << false;
    QTest::newRow("case matters") << u"EXPIRED"_s << false;
    QTest::newRow("other JSON event") << uR"({"type":"member_joined","text":"Ann joined"})"_s << false;
    // Input that looks like JSON but does not parse is judged as plain text, and "{expired" still
    // contains the wording.
    QTest::newRow("broken JSON keeps its text") << u"{expired"_s << true;
}

void TstMessageLiveRules::walletRefresh() {
    QFETCH(QString, raw);
    QFETCH(bool, refresh);
    QCOMPARE(live_rules::shouldRefreshWalletBubbles(raw), refresh);
}

// Zero is the answer for any value that yields no whole number. 7.5 gives 0 and is not cut to 7,
// while a numeric string such as "7" is accepted.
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
    // The value comes out of a parsed frame, so the rule sees the kinds that Qt's JSON parser
    // really produces.
    QCOMPARE(live_rules::receiptSeq(QJsonDocument::fromJson(frame).object().value(u"msg_seq")), seq);
}

// An absent value and a value of the wrong kind are kept apart: absence gives an empty string or
// 0, a wrong kind throws FrameKindError.
void TstMessageLiveRules::frameKinds() {
    QCOMPARE(live_rules::requiredStringId(QJsonValue(u"12"_s), "chat_id"), u"12"_s);
    QCOMPARE(live_rules::requiredStringId(QJsonValue(QJsonValue::Undefined), "chat_id"), QString());
    // The number 12 is refused, not turned into the text "12".
    QVERIFY_THROWS_EXCEPTION(live_rules::FrameKindError,
                             live_rules::requiredStringId(QJsonValue(12), "chat_id"));
    QCOMPARE(live_rules::burnedSeq(QJsonValue(40)), 40);
    // The fraction is dropped, not rounded, which would give 41. receiptSeq() treats fractions
    // differently and answers 0.
    QCOMPARE(live_rules::burnedSeq(QJsonValue(40.9)), 40);
    QCOMPARE(live_rules::burnedSeq(QJsonValue(QJsonValue::Undefined)), 0);
    QVERIFY_THROWS_EXCEPTION(live_rules::FrameKindError, live_rules::burnedSeq(QJsonValue(u"40"_s)));
}

// Status and kind travel as int columns and are cast back in arrival(). The QFETCH types there
// must stay the same as the column types here.
void TstMessageLiveRules::arrival_data() {
    QTest::addColumn<qint64>("rowSeq");
    QTest::addColumn<int>("rowStatus");
    QTest::addColumn<bool>("rowIsMine");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<bool>("messageIsMine");
    QTest::addColumn<QString>("currentUser");
    QTest::addColumn<int>("kind");
    using Kind = apply_rules::Arrival::Kind;
    const int sent = int(MessageStatus::sent);
    const int sending = int(MessageStatus::sending);
    const int failed = int(MessageStatus::failed);
    const QString me = u"me"_s;
    // The list holds "p" (text "hi") under "top" (seq 7); the message is a text "hi", seq 9.
    QTest::newRow("settled row with its id")
        << 5LL << sent << true << u"p"_s << true << me << int(Kind::ignored);
    // An id match is ignored only when the row is both numbered and sent. Here the failed status,
    // and in the next case the missing seq, is enough for the message to replace the row.
    QTest::newRow("numbered failed row with its id")
        << 5LL << failed << true << u"p"_s << true << me << int(Kind::replaced);
    QTest::newRow("unnumbered sent row with its id")
        << 0LL << sent << true << u"p"_s << false << me << int(Kind::replaced);
    // From here on the ids differ ("s1" against "p"), so only the text, the sender and the row's
    // state can link the two. Each later case changes one of those conditions and ends as a new
    // row.
    QTest::newRow("own sending text") << 0LL << sending << true << u"s1"_s << true << me << int(Kind::merged);
    QTest::newRow("own sent text") << 0LL << sent << true << u"s1"_s << true << me << int(Kind::prepended);
    QTest::newRow("another's sending text")
        << 0LL << sending << false << u"s1"_s << true << me << int(Kind::prepended);
    QTest::newRow("echo of another sender")
        << 0LL << sending << true << u"s1"_s << false << me << int(Kind::prepended);
    QTest::newRow("no user signed in")
        << 0LL << sending << true << u"s1"_s << true << QString() << int(Kind::prepended);
}

void TstMessageLiveRules::arrival() {
    QFETCH(qint64, rowSeq);
    QFETCH(int, rowStatus);
    QFETCH(bool, rowIsMine);
    QFETCH(QString, messageId);
    QFETCH(bool, messageIsMine);
    QFETCH(QString, currentUser);
    QFETCH(int, kind);
    const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    MessageItem top;
    top.id = u"top"_s;
    top.seq = 7;
    top.senderId = u"peer"_s;
    top.status = MessageStatus::sent;
    top.createdAt = now - 1min;
    MessageItem pending;
    pending.id = u"p"_s;
    pending.seq = rowSeq;
    pending.senderId = rowIsMine ? u"me"_s : u"peer"_s;
    pending.isOutgoing = rowIsMine;
    pending.status = MessageStatus(rowStatus);
    pending.content = u"hi"_s;
    pending.mediaGroupId = u"group"_s;
    // Two seconds before the message is well inside the limits checked by echoWindows(), so time
    // is not what keeps a case from merging.
    pending.createdAt = now - 2s;
    // The pending row starts below "top", so finding it first after a replacement proves that the
    // list was sorted again: its new seq 9 passes 7.
    const QList<MessageItem> rows{top, pending};
    Message message;
    message.msgId = messageId;
    message.seq = 9;
    message.senderId = messageIsMine ? u"me"_s : u"peer"_s;
    message.content.text = u"hi"_s;
    message.createdAt = now;

    const apply_rules::Arrival arrival = apply_rules::applyArrival(rows, message, currentUser, now);
    // QCOMPARE leaves the function on a mismatch, so the switch below may choose by the expected
    // kind and still read the fields that fit the actual one.
    QCOMPARE(int(arrival.kind), kind);
    switch (apply_rules::Arrival::Kind(kind)) {
        case apply_rules::Arrival::Kind::ignored:
            break;
        case apply_rules::Arrival::Kind::replaced:
            // In place, keeping its creation time and group, then sorted by the server's seq.
            QCOMPARE(arrival.messages.size(), 2);
            QCOMPARE(arrival.messages.first().id, u"p"_s);
            QCOMPARE(arrival.messages.first().seq, 9);
            QCOMPARE(arrival.messages.first().createdAt, pending.createdAt);
            QCOMPARE(arrival.messages.first().mediaGroupId, std::optional<QString>(u"group"_s));
            QCOMPARE(arrival.row, arrival.messages.first());
            break;
        case apply_rules::Arrival::Kind::merged:
            // The optimistic row goes; the echo, under its own id, heads the list.
            QCOMPARE(arrival.takenId, u"p"_s);
            QCOMPARE(arrival.messages.size(), 2);
            QCOMPARE(arrival.messages.first().id, messageId);
            // The message built above sets no group, so this value can only have been carried over
            // from the optimistic row.
            QCOMPARE(arrival.messages.first().mediaGroupId, std::optional<QString>(u"group"_s));
            QCOMPARE(arrival.messages[1].id, u"top"_s);
            break;
        case apply_rules::Arrival::Kind::prepended:
            // For a new row the result holds just that row. The empty list here does not mean that
            // the conversation is empty.
            QVERIFY(arrival.messages.isEmpty());
            QCOMPARE(arrival.row.id, messageId);
            break;
    }
}

// A row can be stored without being changed, hence separate columns. readUpTo() compares stored
// and lockedAfter only in cases where changes is true.
void TstMessageLiveRules::readUpTo_data() {
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<qint64>("countdown");
    QTest::addColumn<bool>("changes");  // the list changes at all
    QTest::addColumn<bool>("stored");   // the row is among the rows to store
    QTest::addColumn<bool>("lockedAfter");
    // Read up to seq 5.
    QTest::newRow("unread plain row")
        << false << 4LL << false << false << false << 0LL << true << true << false;
    QTest::newRow("read plain row") << false << 4LL << true << false << false << 0LL << false << true
                                    << false;
    QTest::newRow("unread burn row locks")
        << false << 5LL << false << true << false << 0LL << true << true << true;
    // Locking does not depend on the row turning read now: a burn row that was already read, with
    // no countdown, is locked as well.
    QTest::newRow("read burn row still locks")
        << false << 3LL << true << true << false << 0LL << true << true << true;
    // A running countdown, here 4 s, keeps the row from being locked again.
    QTest::newRow("counting down stays unlocked")
        << false << 3LL << true << true << false << 4LL << false << true << false;
    QTest::newRow("after the seq") << false << 6LL << false << true << false << 0LL << false << false
                                   << false;
    // Seq 0 is below 5 as a number, but it marks a row without a seq, so reading up to 5 does not
    // reach it.
    QTest::newRow("unnumbered") << false << 0LL << false << true << false << 0LL << false << false << false;
    QTest::newRow("outgoing") << true << 2LL << false << true << false << 0LL << false << false << false;
}

void TstMessageLiveRules::readUpTo() {
    QFETCH(bool, outgoing);
    QFETCH(qint64, seq);
    QFETCH(bool, read);
    QFETCH(bool, burn);
    QFETCH(bool, locked);
    QFETCH(qint64, countdown);
    QFETCH(bool, changes);
    QFETCH(bool, stored);
    QFETCH(bool, lockedAfter);
    MessageItem row;
    row.id = u"r"_s;
    row.seq = seq;
    row.isOutgoing = outgoing;
    row.isRead = read;
    row.status = read ? MessageStatus::read : MessageStatus::delivered;
    row.burnAfterRead = burn;
    row.burnLocked = locked;
    // Zero in the table stands for no countdown, and the member is then left unset.
    if (countdown > 0)
        row.burnCountdownSeconds = countdown;
    MessageItem settled;  // read and plain: stored with the others, never changed
    settled.id = u"s"_s;
    settled.seq = 1;
    settled.isRead = true;
    settled.status = MessageStatus::read;

    // The order matters for the checks below: the tested row is first, and "s" follows it.
    const std::optional<burn_rules::Applied> applied = burn_rules::withIncomingReadUpTo({row, settled}, 5);
    QCOMPARE(applied.has_value(), changes);
    if (!applied)
        return;
    const MessageItem& after = applied->messages.first();
    QVERIFY(after.isRead);
    QCOMPARE(after.status, MessageStatus::read);
    QCOMPARE(after.burnLocked, lockedAfter);
    // Reading locks the row but does not start or alter its countdown.
    QCOMPARE(after.burnCountdownSeconds, row.burnCountdownSeconds);
    QCOMPARE(apply_rules::indexOfId(applied->changed, u"r"_s) >= 0, stored);
    // "s" is handed back for storing although nothing in it changed. Its index is 1 behind the
    // tested row, or 0 if that row is left out.
    QCOMPARE(apply_rules::indexOfId(applied->changed, u"s"_s), stored ? 1 : 0);
    // Applying the same read again changes nothing.
    QCOMPARE(burn_rules::withIncomingReadUpTo(applied->messages, 5).has_value(), false);
}

// The sources are tried in order: a countdown already showing (3 wins over 30), then the row's own
// burn time, then the default of 10 passed by the test. Zero and negative burn times both fall
// through to the default.
void TstMessageLiveRules::countdownSeconds_data() {
    QTest::addColumn<qint64>("showing");
    QTest::addColumn<qint64>("burnAfter");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("the countdown shown") << 3LL << 30LL << 3LL;
    QTest::newRow("its own burn time") << 0LL << 30LL << 30LL;
    QTest::newRow("the default") << 0LL << 0LL << 10LL;
    QTest::newRow("a negative burn time") << 0LL << -5LL << 10LL;
}

void TstMessageLiveRules::countdownSeconds() {
    QFETCH(qint64, showing);
    QFETCH(qint64, burnAfter);
    QFETCH(qint64, seconds);
    MessageItem row;
    row.burnAfterRead = true;
    row.burnAfterSeconds = burnAfter;
    if (showing > 0)
        row.burnCountdownSeconds = showing;
    QCOMPARE(burn_rules::countdownSeconds(row, 10), seconds);
}

// The .moc include after this line is needed because a Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(TstMessageLiveRules)
#include "tst_message_live_rules.moc"
