// The message list's rules as the conversation page applies them: rows and albums, names from
// contacts, date dividers (in a zone other than UTC, so local dates matter), sender runs, the
// revoke texts and the avatar rule.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/clock.h"
#include "tests/conversation_list/chat_type_metatype.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

#include <optional>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Checks the static rules of MessageListArea on hand-built messages, without creating a widget.
// The helpers here make timestamps and messages that differ just in what a test is about; this one
// dereferences the parse result unchecked, so its argument must be a valid ISO 8601 time. Message
// lists run from newest to oldest, as the page holds them. Most rules are given as tables: a _data
// slot fills the rows and the slot of the same name compares one function's result per row.
// Language and clock are state outside the functions under test, so init resets the first and the
// divider test scopes its own second.
Timestamp at(const char* iso) {
    return *Timestamp::parseIso8601(QString::fromLatin1(iso));
}

// Builds a sent text from u1 unless told otherwise. The id doubles as content, and the sender's
// name is derived from the sender's id, so an expected name such as "Sender 11" can be read off
// the arguments. The time is the same for all messages, so a test about time has to set createdAt
// itself.
MessageItem message(const QString& id, MessageItemType type = MessageItemType::text,
                    std::optional<QString> groupId = std::nullopt, const QString& sender = u"u1"_s) {
    MessageItem item;
    item.id = id;
    item.chatId = u"c1"_s;
    item.senderId = sender;
    item.senderName = u"Sender "_s + sender;
    item.type = type;
    item.content = id;
    item.mediaGroupId = std::move(groupId);
    item.status = MessageStatus::sent;
    item.createdAt = at("2024-03-09T10:00:00Z");
    return item;
}

// Passes the group as a plain string, so mediaGroupId holds a value even when the text is blank;
// that differs from message(), whose default is no group at all.
MessageItem image(const QString& id, const QString& group, const QString& sender = u"u1"_s) {
    return message(id, MessageItemType::image, group, sender);
}

}  // namespace

class ConversationListRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Some tests switch to Chinese and leave it so. The setting outlives a test, so it is put back
    // to English before each function and each table row.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }

    // ---- rows and albums ----
    void displayItems_data() {
        // Each row gives the messages, newest first, then the expected row keys and the id of the
        // message that stands for each row. A plain row's key is its message id; an album's is
        // built from group id and size, so three images of g1 give album_g1_3 and the key changes
        // when the album grows.
        QTest::addColumn<QList<MessageItem>>("messages");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("rowMessages");

        const QString g = u"g1"_s;
        QTest::newRow("three images of one album are one row keyed by group and count")
            << QList<MessageItem>{image(u"a3"_s, g), image(u"a2"_s, g), image(u"a1"_s, g)}
            << QStringList{u"album_g1_3"_s} << QStringList{u"a3"_s};
        QTest::newRow("a text between album images splits them")
            << QList<MessageItem>{image(u"a2"_s, g), message(u"t1"_s), image(u"a1"_s, g)}
            << QStringList{u"a2"_s, u"t1"_s, u"a1"_s} << QStringList{u"a2"_s, u"t1"_s, u"a1"_s};
        QTest::newRow("a lone album image is a plain row")
            << QList<MessageItem>{image(u"a1"_s, g)} << QStringList{u"a1"_s} << QStringList{u"a1"_s};
        // Traced: a4 and a3 are neighbours and form album_g1_2, t1 closes it, and a1 is left
        // alone, so it gets a plain row although its group has an album above.
        QTest::newRow("an interrupted album gives an album and a single image")
            << QList<MessageItem>{image(u"a4"_s, g), image(u"a3"_s, g), message(u"t1"_s), image(u"a1"_s, g)}
            << QStringList{u"album_g1_2"_s, u"t1"_s, u"a1"_s} << QStringList{u"a4"_s, u"t1"_s, u"a1"_s};
        // Still carries its group id, so only the deleted flag keeps it out. It also separates a3
        // from a1, and each of those is then a single image.
        MessageItem revoked = image(u"a2"_s, g);
        revoked.isDeleted = true;
        QTest::newRow("a revoked image never joins")
            << QList<MessageItem>{image(u"a3"_s, g), revoked, image(u"a1"_s, g)}
            << QStringList{u"a3"_s, u"a2"_s, u"a1"_s} << QStringList{u"a3"_s, u"a2"_s, u"a1"_s};
        // Same group, sender and type as its neighbour; the burn flag alone keeps the two apart.
        MessageItem burn = image(u"a2"_s, g);
        burn.burnAfterRead = true;
        QTest::newRow("a burn-after-reading image never joins")
            << QList<MessageItem>{burn, image(u"a1"_s, g)} << QStringList{u"a2"_s, u"a1"_s}
            << QStringList{u"a2"_s, u"a1"_s};
        // The group id here is two spaces: present and equal on both images, yet it counts as no
        // group.
        QTest::newRow("a blank group id never groups")
            << QList<MessageItem>{image(u"a2"_s, u"  "_s), image(u"a1"_s, u"  "_s)}
            << QStringList{u"a2"_s, u"a1"_s} << QStringList{u"a2"_s, u"a1"_s};
        QTest::newRow("another sender's image of the same group splits")
            << QList<MessageItem>{image(u"a2"_s, g, u"u2"_s), image(u"a1"_s, g)}
            << QStringList{u"a2"_s, u"a1"_s} << QStringList{u"a2"_s, u"a1"_s};
        // The group id matches, but albums are made of images; the video keeps its own row and
        // leaves a1 alone.
        QTest::newRow("a video of the group never joins")
            << QList<MessageItem>{message(u"v1"_s, MessageItemType::video, g), image(u"a1"_s, g)}
            << QStringList{u"v1"_s, u"a1"_s} << QStringList{u"v1"_s, u"a1"_s};
        // Nothing stands between the two albums. The change of group id is enough to end one and
        // begin the next.
        QTest::newRow("two albums back to back")
            << QList<MessageItem>{image(u"b2"_s, u"g2"_s), image(u"b1"_s, u"g2"_s), image(u"a2"_s, g),
                                  image(u"a1"_s, g)}
            << QStringList{u"album_g2_2"_s, u"album_g1_2"_s} << QStringList{u"b2"_s, u"a2"_s};
        QTest::newRow("empty list") << QList<MessageItem>{} << QStringList{} << QStringList{};
    }

    void displayItems() {
        QFETCH(QList<MessageItem>, messages);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, rowMessages);
        // The rows refer into messages instead of holding copies, so the list must stay alive and
        // unmoved for as long as they are used.
        const QList<MessageDisplayItem> rows = MessageListArea::displayItemsOf(messages);
        QStringList gotKeys;
        QStringList gotMessages;
        int members = 0;
        for (const MessageDisplayItem& row : rows) {
            gotKeys.append(MessageListArea::rowKeyOf(row));
            gotMessages.append(row.message().id);
            // Counts an album with all its members and a plain row as one. For the interrupted
            // album that is 2 + 1 + 1 = 4, the number of messages put in, so a message lost or
            // shown twice is noticed even when the keys look right.
            members += row.isAlbum() ? int(row.albumMessages().size()) : 1;
            // An album's own message is its first member, which is the newest one, while a plain
            // row has no album members at all instead of a list of one.
            if (row.isAlbum())
                QCOMPARE(row.albumMessages().front().id, row.message().id);
            else
                QVERIFY(row.albumMessages().empty());
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotMessages, rowMessages);
        QCOMPARE(members, int(messages.size()));  // every message is shown exactly once
    }

    // ---- names from contacts ----
    void contactNames() {
        // A contact is entered under its id and under its uuid, with the name trimmed. The three
        // contacts cover a padded name, a name of spaces only, which makes no entry, and two
        // contacts that share a uuid.
        ContactItem padded;
        padded.id = u"11"_s;
        padded.uuid = u"uuid-ann"_s;
        padded.name = u"  Ann (work)  "_s;
        ContactItem blank;
        blank.id = u"12"_s;
        blank.name = u"   "_s;
        ContactItem later;
        later.id = u"13"_s;
        later.uuid = u"uuid-ann"_s;  // a later contact overwrites the earlier one under the same key
        later.name = u"Annie"_s;
        const QHash<QString, QString> names =
            MessageListArea::buildContactDisplayNameMap({padded, blank, later});
        QCOMPARE(names.value(u"11"_s), u"Ann (work)"_s);
        // The clash touches the shared key alone: uuid-ann now leads to Annie, while the id 11
        // still leads to the first contact's name.
        QCOMPARE(names.value(u"uuid-ann"_s), u"Annie"_s);
        QCOMPARE(names.value(u"13"_s), u"Annie"_s);
        QVERIFY(!names.contains(u"12"_s));

        MessageItem incoming = message(u"m1"_s, MessageItemType::text, std::nullopt, u"11"_s);
        QCOMPARE(MessageListArea::applyContactDisplayName(incoming, names).senderName, u"Ann (work)"_s);
        // The sender id stays 11, which is in the map, so nothing but the outgoing flag prevents
        // the replacement.
        MessageItem own = incoming;
        own.isOutgoing = true;
        QCOMPARE(MessageListArea::applyContactDisplayName(own, names).senderName, own.senderName);
        MessageItem stranger = message(u"m2"_s, MessageItemType::text, std::nullopt, u"99"_s);
        // Compares the whole message and not just the name: for an unknown sender nothing at all
        // may change.
        QCOMPARE(MessageListArea::applyContactDisplayName(stranger, names), stranger);
    }

    // The rows take the contacts' names without touching the messages they share.
    void contactNamesOnRows() {
        ContactItem ann;
        ann.id = u"11"_s;
        ann.name = u" Ann "_s;
        const QHash<QString, QString> names = MessageListArea::buildContactDisplayNameMap({ann});
        MessageItem own = message(u"m4"_s, MessageItemType::text, std::nullopt, u"11"_s);
        own.isOutgoing = true;
        // Four messages that make three rows, at the list positions 0, 1 and 3. The list is const,
        // so reading it cannot detach its storage; the address checks further down depend on that.
        const QList<MessageItem> messages{
            own,
            image(u"a3"_s, u"g1"_s, u"11"_s),
            image(u"a2"_s, u"g1"_s, u"11"_s),
            message(u"m1"_s, MessageItemType::text, std::nullopt, u"99"_s),
        };
        const QList<MessageItem> before = messages;
        // Not const, because the next call writes the contact names into the rows themselves.
        QList<MessageDisplayItem> rows = MessageListArea::displayItemsOf(messages);
        MessageListArea::applyContactDisplayNames(rows, names);
        QCOMPARE(rows.size(), qsizetype(3));

        // Own messages keep their name; strangers keep theirs.
        QCOMPARE(rows[0].senderName(), u"Sender 11"_s);
        QCOMPARE(rows[0].shownMessage().senderName, u"Sender 11"_s);
        QCOMPARE(rows[2].senderName(), u"Sender 99"_s);
        // Row 2 stands for message 3, as the album before it takes up two messages. A row without
        // a contact name must return its message unaltered.
        QCOMPARE(rows[2].shownMessage(), messages[3]);
        // An incoming album shows the trimmed contact name on the row and on every member.
        QVERIFY(rows[1].isAlbum());
        QCOMPARE(rows[1].senderName(), u"Ann"_s);
        QCOMPARE(rows[1].shownMessage().senderName, u"Ann"_s);
        // The shown members carry the contact's name, while albumMessages() still gives the
        // originals with "Sender 11". Both have the same order, so the second shown member is a2.
        const QList<MessageItem> members = rows[1].shownAlbumMessages();
        QCOMPARE(members.size(), qsizetype(2));
        for (const MessageItem& member : members)
            QCOMPARE(member.senderName, u"Ann"_s);
        QCOMPARE(members[1].id, u"a2"_s);

        // No row copied a message: each refers into the caller's list, which is unchanged.
        for (const MessageDisplayItem& row : rows) {
            // Compares addresses, not contents: an equal copy would fail. index is the position of
            // the row's message in the caller's list, 0, 1 and 3 here.
            QCOMPARE(&row.message(), messages.constData() + row.index);
            for (const MessageItem& member : row.albumMessages())
                QVERIFY(&member >= messages.constData() && &member < messages.constData() + messages.size());
        }
        QCOMPARE(messages, before);
    }

    // ---- date dividers (TZ is Asia/Shanghai, UTC+8) ----
    void dateDivider_data() {
        // Each row sets the present moment and the message time in UTC, while the expected text
        // follows the local date eight hours ahead.
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("time");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("text");
        // 2024-03-10 00:05 local is 2024-03-09T16:05Z.
        const QString now = u"2024-03-09T16:05:00Z"_s;
        QTest::newRow("just after midnight, earlier today")
            << now << u"2024-03-09T16:01:00Z"_s << AppLanguage::en << u"Today"_s;
        // Just 15 minutes lie between the two moments, but 15:50Z is 23:50 local on 9 March and
        // now is 00:05 on the 10th. Calendar dates decide, not the hours passed.
        QTest::newRow("yesterday evening read just after midnight")
            << now << u"2024-03-09T15:50:00Z"_s << AppLanguage::en << u"Yesterday"_s;
        QTest::newRow("yesterday in simplified Chinese")
            << now << u"2024-03-09T15:50:00Z"_s << AppLanguage::zhCN << u"昨天"_s;
        // 02:00Z is 10:00 local on 7 March, three dates back, so neither word applies, and the
        // year is left out because it is the current one.
        QTest::newRow("this year: month/day without zeros")
            << now << u"2024-03-07T02:00:00Z"_s << AppLanguage::en << u"3/7"_s;
        // 17:00Z on 9 March 2023 is 01:00 on the 10th locally, the same month and day as now.
        // Comparing without the year would give "Today", and using the UTC date would give
        // 2023/3/9.
        QTest::newRow("the same date last year: year/month/day")
            << now << u"2023-03-09T17:00:00Z"_s << AppLanguage::en << u"2023/3/10"_s;
        // Now is noon on 1 January 2025 in local time and the message is from 30 December. Two
        // dates back is too old for "Yesterday", and the year appears although less than two full
        // days have passed.
        QTest::newRow("new year's eve seen in the new year")
            << u"2025-01-01T04:00:00Z"_s << u"2024-12-30T08:00:00Z"_s << AppLanguage::en << u"2024/12/30"_s;
    }

    void dateDivider() {
        QFETCH(QString, now);
        QFETCH(QString, time);
        QFETCH(AppLanguage, language);
        QFETCH(QString, text);
        // The zone comes from the environment in which the test is started. Checking it first
        // turns a wrong setup into a clear failure in place of puzzling date differences.
        QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Shanghai"));
        AppLocalizations::setCurrentLanguage(language);
        // formatDateDivider is given the message time alone and takes the present from the clock
        // in force. The clock is declared before its scope, so the scope ends first.
        VirtualClock clock(*Timestamp::parseIso8601(now));
        ScopedClock scoped(clock);
        QCOMPARE(MessageListArea::formatDateDivider(*Timestamp::parseIso8601(time)), text);
    }

    // In UTC+8 the local day changes at 16:00Z. The first pair, 23:50 and 00:30 local, lies on
    // both sides of that border though it shares a UTC date; the second, 07:50 and 08:10 local,
    // lies on 10 March across a UTC midnight.
    void sameDayUsesLocalDates() {
        // One UTC day, two local days.
        QVERIFY(!MessageListArea::isSameDay(at("2024-03-09T15:50:00Z"), at("2024-03-09T16:30:00Z")));
        // Two UTC days, one local day.
        QVERIFY(MessageListArea::isSameDay(at("2024-03-09T23:50:00Z"), at("2024-03-10T00:10:00Z")));
    }

    // ---- sender runs ----
    void runs_data() {
        QTest::addColumn<QString>("olderSender");
        QTest::addColumn<int>("gapSeconds");  // from the older to the newer message
        QTest::addColumn<bool>("breaks");
        // The rows close in on the limit from both sides: 359 seconds still belong to the run and
        // 360 do not, so five minutes and some seconds do not break it.
        QTest::newRow("5 min 59 s keeps the run") << u"u1"_s << 359 << false;
        QTest::newRow("6 min starts a new run") << u"u1"_s << 360 << true;
        QTest::newRow("another sender starts a new run") << u"u2"_s << 10 << true;
        // The gap is signed. An hour backwards counts as no pause; taking its absolute value would
        // start a new run here.
        QTest::newRow("a later message with an earlier time keeps the run") << u"u1"_s << -3600 << false;
        QTest::newRow("exactly 5 min keeps the run") << u"u1"_s << 300 << false;
    }

    void runs() {
        QFETCH(QString, olderSender);
        QFETCH(int, gapSeconds);
        QFETCH(bool, breaks);
        MessageItem older = message(u"m1"_s, MessageItemType::text, std::nullopt, olderSender);
        MessageItem newer = message(u"m2"_s);
        newer.createdAt = older.createdAt + std::chrono::seconds(gapSeconds);
        // Both functions judge the same pair, one from the newer message and one from the older.
        // They must agree, or a run could end without a new one beginning.
        QCOMPARE(MessageListArea::startsRun(&older, newer), breaks);
        QCOMPARE(MessageListArea::endsRun(older, &newer), breaks);
        // The ends of the list always open and close a run.
        QVERIFY(MessageListArea::startsRun(nullptr, newer));
        QVERIFY(MessageListArea::endsRun(newer, nullptr));
    }

    // ---- revoke texts ----
    void revokeTexts_data() {
        // Each row names the chat type, whether the message is one's own, who revoked it, the
        // language and the text. A null revokedBy stands for nobody named.
        QTest::addColumn<ChatType>("chatType");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QString>("revokedBy");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("text");
        const QString me = u"uuid-me"_s;
        // The outgoing flag is enough for "You": nobody is named as the revoker in this row.
        QTest::newRow("own message") << ChatType::private_ << true << QString() << AppLanguage::en
                                     << u"You revoked a message"_s;
        // The message came from someone else, but the revoker is the reader, and that also gives
        // "You", even in a group.
        QTest::newRow("revoked by me as admin")
            << ChatType::group << false << me << AppLanguage::zhCN << u"你撤回了一条消息"_s;
        // uuid-admin is neither the reader nor the sender u1, and in a group such a third person
        // is taken to be an admin.
        QTest::newRow("group admin") << ChatType::group << false << u"uuid-admin"_s << AppLanguage::en
                                     << u"An admin revoked a message"_s;
        QTest::newRow("group admin, traditional")
            << ChatType::group << false << u"uuid-admin"_s << AppLanguage::zhTW << u"管理員撤回了一條訊息"_s;
        // u1 is the default sender of message(), so here revoker and sender are the same and the
        // admin wording must not appear.
        QTest::newRow("group, its own sender") << ChatType::group << false << u"u1"_s << AppLanguage::en
                                               << u"The other user revoked a message"_s;
        QTest::newRow("group, nobody named") << ChatType::group << false << QString() << AppLanguage::en
                                             << u"The other user revoked a message"_s;
        // The revoker is again neither the reader nor the sender, but a private chat has no
        // admins, so the text names the other side.
        QTest::newRow("private, someone else")
            << ChatType::private_ << false << u"uuid-x"_s << AppLanguage::zhCN << u"对方撤回了一条消息"_s;
    }

    void revokeTexts() {
        QFETCH(ChatType, chatType);
        QFETCH(bool, outgoing);
        QFETCH(QString, revokedBy);
        QFETCH(AppLanguage, language);
        QFETCH(QString, text);
        AppLocalizations::setCurrentLanguage(language);
        MessageItem item = message(u"m1"_s);
        item.isDeleted = true;
        item.isOutgoing = outgoing;
        // Tests for null, not for empty: a row with QString() leaves the optional unset, which is
        // the case of nobody named.
        if (!revokedBy.isNull())
            item.revokedBy = revokedBy;
        QCOMPARE(MessageListArea::revokeTextFor(item, chatType, u"uuid-me"_s), text);
    }

    // ---- avatars and sender headers ----
    void avatarRule_data() {
        QTest::addColumn<ChatType>("chatType");
        QTest::addColumn<bool>("hasDetails");
        QTest::addColumn<bool>("protection");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("opens");
        // In a protected group the border lies between role 1 and role 2: lower roles may not open
        // a profile, higher ones may.
        QTest::newRow("protected group, plain member") << ChatType::group << true << true << 0 << false;
        QTest::newRow("protected group, role 1") << ChatType::group << true << true << 1 << false;
        QTest::newRow("protected group, administrator") << ChatType::group << true << true << 2 << true;
        QTest::newRow("protected group, owner") << ChatType::group << true << true << 3 << true;
        QTest::newRow("open group") << ChatType::group << true << false << 0 << true;
        // Missing details do not block: as long as nothing says that the group is protected, the
        // avatar opens.
        QTest::newRow("group without details") << ChatType::group << false << false << 0 << true;
        // Equal to the first row but for the chat type, so the different answer comes from the
        // type alone.
        QTest::newRow("channel ignores protection") << ChatType::channel << true << true << 0 << true;
    }

    void avatarRule() {
        QFETCH(ChatType, chatType);
        QFETCH(bool, hasDetails);
        QFETCH(bool, protection);
        QFETCH(int, role);
        QFETCH(bool, opens);
        // Stays empty for a row without details, whose protection and role columns then have no
        // effect.
        std::optional<Chat> details;
        if (hasDetails) {
            details = Chat{};
            details->type = chatType;
            details->memberProtection = protection;
            details->myRole = role;
        }
        QCOMPARE(MessageListArea::avatarOpensProfileFor(chatType, details), opens);
    }

    // In a group both sides get a sender header, one's own messages included; in a channel only
    // incoming ones do, and an incoming message in a private chat has none. The two messages
    // differ in the outgoing flag alone.
    void senderShown() {
        MessageItem incoming = message(u"m1"_s);
        MessageItem own = incoming;
        own.isOutgoing = true;
        QVERIFY(MessageListArea::showsSenderFor(ChatType::group, incoming));
        QVERIFY(MessageListArea::showsSenderFor(ChatType::group, own));
        QVERIFY(MessageListArea::showsSenderFor(ChatType::channel, incoming));
        QVERIFY(!MessageListArea::showsSenderFor(ChatType::channel, own));
        QVERIFY(!MessageListArea::showsSenderFor(ChatType::private_, incoming));
    }
};

ZUVARO_TEST_MAIN(ConversationListRulesTest)
#include "tst_list_rules.moc"
