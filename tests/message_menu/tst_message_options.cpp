/*
 * Checks which rows the menu offers for a message, as pure decisions without a widget. One table
 * feeds a message and its conversation context into messageOptionRows() and compares the label
 * keys in order, covering age, role, chat type, burn state, status and message type. The remaining
 * cases look at the menu's own row conditions, which know nothing of the context, and at how an
 * age becomes whole minutes. Ages are counted back from a fixed time, so no real clock is
 * involved.
 */
#include "app/features/chat/widgets/message_options.h"
#include "tests/message_menu/menu_actions.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

// Needed for these enums to travel through the test table as QVariant values. The names are fully
// qualified because the macro specialises a template at global scope.
Q_DECLARE_METATYPE(zuvaro::app::MessageItemType)
Q_DECLARE_METATYPE(zuvaro::app::MessageStatus)
Q_DECLARE_METATYPE(zuvaro::app::ChatType)

namespace {

// Stands in for the present: it is passed in as the context's time, and creation times are derived
// from it.
const Timestamp kNow = Timestamp::fromMillisecondsSinceEpoch(1'704'110'400'000);

// What this conversation offers today: reply, copy and pin.
MessageMenuActions builtActions() {
    return MessageMenuAction::reply | MessageMenuAction::copy | MessageMenuAction::pin;
}

// Keeps the order of the rows and turns them into keys, so a failure prints names. Two keys differ
// from their enumerators: select gives select_action and delete_ gives delete.
QStringList keysOf(const QList<MessageMenuAction>& rows) {
    QStringList keys;
    for (const MessageMenuAction row : rows)
        keys.append(messageMenuLabelKey(row));
    return keys;
}

}  // namespace

// The options decision: the page's rule for each action and the menu's rule for each row.
class MessageOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected list is ordered, so each row tests where an action stands as well as whether it
    // shows.
    void rows_data() {
        QTest::addColumn<MessageItemType>("type");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("burn");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<MessageStatus>("status");
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<ChatType>("chatType");
        QTest::addColumn<qint64>("role");
        QTest::addColumn<bool>("canPin");
        // In minutes, whereas the age column is in seconds.
        QTest::addColumn<qint64>("window");
        QTest::addColumn<bool>("allBuilt");  // every action built, as later work completes it
        QTest::addColumn<QStringList>("expected");

        const auto T = MessageItemType::text;
        const auto sent = MessageStatus::sent;
        const auto priv = ChatType::private_;
        const auto group = ChatType::group;
        const auto channel = ChatType::channel;
        // Translate and forward appear in none of the expected lists, although the full set of
        // actions contains them: the page's decision leaves them out, while the menu's own rule,
        // tested further down, would show them.
        const QStringList ownText{u"reply"_s,  u"copy"_s,          u"favorite"_s, u"edit"_s,
                                  u"revoke"_s, u"select_action"_s, u"delete"_s};
        QStringList ownTextOld = ownText;
        ownTextOld.removeAll(u"revoke"_s);
        const QStringList otherText{u"reply"_s, u"copy"_s, u"favorite"_s, u"select_action"_s, u"delete"_s};

        // 119 seconds truncate to 1 minute, which is below the window of 2, so revoke is still
        // offered.
        QTest::newRow("own text 1m59s, no settings: revoke")
            << T << true << false << false << sent << qint64(5) << qint64(119) << priv << qint64(0) << false
            << qint64(2) << true << ownText;
        // One second later the age is 2 minutes and no longer below 2, so the limit itself is
        // already too late.
        QTest::newRow("own text at 2m: no revoke")
            << T << true << false << false << sent << qint64(5) << qint64(120) << priv << qint64(0) << false
            << qint64(2) << true << ownTextOld;
        // Even a brand-new message has an age of 0, which is not below a window of 0.
        QTest::newRow("window 0: never by age")
            << T << true << false << false << sent << qint64(5) << qint64(0) << priv << qint64(0) << false
            << qint64(0) << true << ownTextOld;
        QStringList adminOther = otherText;
        // Index 3 is where select_action stands, so both go in ahead of it: reply, copy, favorite,
        // revoke, pin, select_action, delete.
        adminOther.insert(3, u"revoke"_s);
        adminOther.insert(4, u"pin"_s);
        // Three days is far beyond the 2 minute window, so revoke can come only from role 2 in the
        // group.
        QTest::newRow("group admin revokes another's old text")
            << T << false << false << false << sent << qint64(5) << qint64(86400 * 3) << group << qint64(2)
            << false << qint64(2) << true << adminOther;
        QTest::newRow("group member 1: no revoke, no pin")
            << T << false << false << false << sent << qint64(5) << qint64(60) << group << qint64(1) << false
            << qint64(2) << true << otherText;
        // Role 3 and the pin permission are both given, so only the chat type can be what
        // withholds pin.
        QTest::newRow("private chat never pins, even as owner")
            << T << false << false << false << sent << qint64(5) << qint64(60) << priv << qint64(3) << true
            << qint64(2) << true << otherText;
        QStringList channelPin = otherText;
        channelPin.insert(3, u"pin"_s);
        // Role 0 alone would not pin; the permission flag is what adds the row here.
        QTest::newRow("channel with can_pin_messages: plain member pins")
            << T << false << false << false << sent << qint64(5) << qint64(60) << channel << qint64(0) << true
            << qint64(2) << true << channelPin;
        QTest::newRow("revealed burn: no reply, no favourite; copy, select, delete stay")
            << T << false << true << false << sent << qint64(5) << qint64(60) << priv << qint64(0) << false
            << qint64(2) << true << QStringList{u"copy"_s, u"select_action"_s, u"delete"_s};
        QTest::newRow("locked incoming burn: no copy")
            << T << false << true << true << sent << qint64(5) << qint64(60) << priv << qint64(0) << false
            << qint64(2) << true << QStringList{u"select_action"_s, u"delete"_s};
        // Differs from the locked row above only in being outgoing. That brings copy back and adds
        // edit and revoke, the age being 1 minute, while reply and favorite stay away because of
        // the burn flag.
        QTest::newRow("own burn stays copyable")
            << T << true << true << true << sent << qint64(5) << qint64(60) << priv << qint64(0) << false
            << qint64(2) << true
            << QStringList{u"copy"_s, u"edit"_s, u"revoke"_s, u"select_action"_s, u"delete"_s};
        // The seq is a valid 5 here, so the status alone removes favorite; the row for seq 0 tests
        // the opposite pairing.
        QTest::newRow("still sending: no favourite")
            << T << false << false << false << MessageStatus::sending << qint64(5) << qint64(60) << priv
            << qint64(0) << false << qint64(2) << true
            << QStringList{u"reply"_s, u"copy"_s, u"select_action"_s, u"delete"_s};
        QTest::newRow("failed: no favourite")
            << T << false << false << false << MessageStatus::failed << qint64(5) << qint64(60) << priv
            << qint64(0) << false << qint64(2) << true
            << QStringList{u"reply"_s, u"copy"_s, u"select_action"_s, u"delete"_s};
        QTest::newRow("seq 0: no favourite")
            << T << false << false << false << sent << qint64(0) << qint64(60) << priv << qint64(0) << false
            << qint64(2) << true << QStringList{u"reply"_s, u"copy"_s, u"select_action"_s, u"delete"_s};
        // At 600 seconds the age is 10 minutes, so revoke is gone by age and does not blur what
        // this row is about.
        QTest::newRow("own red packet: neither copy nor edit")
            << MessageItemType::redPacket << true << false << false << sent << qint64(5) << qint64(600)
            << priv << qint64(0) << false << qint64(2) << true
            << QStringList{u"reply"_s, u"favorite"_s, u"select_action"_s, u"delete"_s};
        QTest::newRow("transfer: no copy")
            << MessageItemType::transfer << false << false << false << sent << qint64(5) << qint64(600)
            << priv << qint64(0) << false << qint64(2) << true
            << QStringList{u"reply"_s, u"favorite"_s, u"select_action"_s, u"delete"_s};
        // Role 3 still brings pin, so the role is honoured; it is the message type that keeps an
        // admin from revoking.
        QTest::newRow("system message: no copy, admin cannot revoke")
            << MessageItemType::system << false << false << false << sent << qint64(5) << qint64(600) << group
            << qint64(3) << false << qint64(2) << true
            << QStringList{u"reply"_s, u"favorite"_s, u"pin"_s, u"select_action"_s, u"delete"_s};
        QTest::newRow("own voice: edit, save as, show in folder; no open")
            << MessageItemType::voice << true << false << false << sent << qint64(5) << qint64(600) << priv
            << qint64(0) << false << qint64(2) << true
            << QStringList{u"reply"_s,          u"copy"_s, u"favorite"_s,      u"save_as"_s,
                           u"show_in_folder"_s, u"edit"_s, u"select_action"_s, u"delete"_s};
        QTest::newRow("incoming file opens with the default app")
            << MessageItemType::file << false << false << false << sent << qint64(5) << qint64(600) << priv
            << qint64(0) << false << qint64(2) << true
            << QStringList{u"reply"_s,         u"copy"_s,           u"favorite"_s,
                           u"save_as"_s,       u"show_in_folder"_s, u"open_with_default_app"_s,
                           u"select_action"_s, u"delete"_s};

        // What the conversation offers now: the other actions' rows stay hidden.
        QTest::newRow("built today: own text in a private chat")
            << T << true << false << false << sent << qint64(5) << qint64(30) << priv << qint64(0) << false
            << qint64(2) << false << QStringList{u"reply"_s, u"copy"_s};
        QTest::newRow("built today: group admin")
            << T << false << false << false << sent << qint64(5) << qint64(30) << group << qint64(2) << false
            << qint64(2) << false << QStringList{u"reply"_s, u"copy"_s, u"pin"_s};
        // Each of the three built actions falls for a different reason: reply because of the burn
        // flag, copy because the message is locked and incoming, pin because role 0 has no
        // permission.
        QTest::newRow("built today: locked burn offers nothing")
            << T << false << true << true << sent << qint64(5) << qint64(30) << group << qint64(0) << false
            << qint64(2) << false << QStringList{};
        QTest::newRow("built today: own file, save as stays hidden")
            << MessageItemType::file << true << false << false << sent << qint64(5) << qint64(30) << priv
            << qint64(0) << false << qint64(2) << false << QStringList{u"reply"_s, u"copy"_s};
    }

    void rows() {
        QFETCH(MessageItemType, type);
        QFETCH(bool, outgoing);
        QFETCH(bool, burn);
        QFETCH(bool, locked);
        QFETCH(MessageStatus, status);
        QFETCH(qint64, seq);
        QFETCH(qint64, ageSeconds);
        QFETCH(ChatType, chatType);
        QFETCH(qint64, role);
        QFETCH(bool, canPin);
        QFETCH(qint64, window);
        QFETCH(bool, allBuilt);
        QFETCH(QStringList, expected);

        MessageItem message;
        message.id = u"m1"_s;
        message.type = type;
        message.content = u"hello"_s;
        message.isOutgoing = outgoing;
        message.burnAfterRead = burn;
        message.burnLocked = locked;
        message.status = status;
        message.seq = seq;
        // The age is turned into a creation time here, and the decision under test has to work it
        // out again from the context's time.
        message.createdAt = kNow - std::chrono::seconds(ageSeconds);

        MessageOptionsContext context;
        context.chatType = chatType;
        context.myRole = role;
        context.canPinMessages = canPin;
        context.revokeWindowMinutes = window;
        context.now = kNow;
        // A row needs both the page's rule and a place in this set, which is how the same message
        // can give a long list or a short one.
        context.available = allBuilt ? menu_test::everyAction() : builtActions();
        QCOMPARE(keysOf(messageOptionRows(message, context)), expected);
    }

    // The menu's own conditions: a given callback is not enough for Copy on a wallet message,
    // Edit on someone else's message or Save as on a text.
    void menuRowsNeedTheirCondition() {
        // Revoke and pin show here without any age, role or chat type being known: those limits
        // belong to the page's decision, and the menu only asks for the callback. Edit is missing
        // because the message is not outgoing.
        MessageItem text;
        text.type = MessageItemType::text;
        QCOMPARE(keysOf(messageMenuRows(text, menu_test::everyAction())),
                 (QStringList{u"reply"_s, u"copy"_s, u"translate"_s, u"forward"_s, u"favorite"_s, u"revoke"_s,
                              u"pin"_s, u"select_action"_s, u"delete"_s}));
        MessageItem packet;
        packet.type = MessageItemType::redPacket;
        packet.isOutgoing = true;
        // Both actions are offered and the packet is one's own, so it is the type that rules them
        // out.
        QVERIFY(!messageMenuRowShows(MessageMenuAction::copy, packet, menu_test::everyAction()));
        QVERIFY(!messageMenuRowShows(MessageMenuAction::edit, packet, menu_test::everyAction()));
        // No callback, no row, whatever the condition says.
        QVERIFY(!messageMenuRowShows(MessageMenuAction::select, text, MessageMenuAction::delete_));
        // With nothing offered the list is empty, even for actions that have no condition of their
        // own.
        QVERIFY(messageMenuRows(text, {}).isEmpty());
    }

    // Partial minutes are dropped, never rounded up: 179,999 ms is one millisecond short of three
    // minutes and counts as 2, and 59,999 ms counts as 0. A revoke window of 2 minutes therefore
    // lasts until the age reaches 120,000 ms.
    void ageIsTruncatedToWholeMinutes() {
        MessageItem message;
        message.createdAt = kNow - std::chrono::milliseconds(179'999);
        QCOMPARE(messageAgeMinutes(message, kNow), qint64(2));
        message.createdAt = kNow - std::chrono::milliseconds(59'999);
        QCOMPARE(messageAgeMinutes(message, kNow), qint64(0));
    }
};

ZUVARO_TEST_MAIN(MessageOptionsTest)
#include "tst_message_options.moc"
