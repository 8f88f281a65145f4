// The chat list's value types: a row's copy rules, its member count and time text, the enums'
// text forms and the state's copy rules.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/models/chat_item.h"
#include "framework/clock.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The parse result is dereferenced without a check, so pass a literal that parses; a malformed one
// has no value to read.
Timestamp atIso(const char* iso) {
    return *Timestamp::parseIso8601(QString::fromLatin1(iso));
}

// Every field away from its default, so that a field copyWith forgets shows.
ChatItem rowAwayFromEveryDefault() {
    // When ChatItem gains a field, give it a non-default value here as well. Otherwise a copyWith
    // that drops it still yields an equal row, and the comparisons below pass.
    ChatItem row;
    row.id = u"c1"_s;
    row.name = u"Ann"_s;
    row.avatar = u"http://media/a.png"_s;
    row.lastMessage = u"hello"_s;
    row.lastMessageTime = atIso("2024-03-01T10:00:00Z");
    row.unreadCount = 4;
    row.isPinned = true;
    row.isMuted = true;
    row.isOnline = true;
    row.isOfficial = true;
    row.pendingJoinRequestCount = 2;
    row.hasPendingJoinRequests = true;
    row.type = ChatItemType::group;
    row.draft = u"draft"_s;
    row.lastMessageSender = u"Bob"_s;
    row.lastMessageType = MessageContentType::photo;
    row.lastMessageMediaUrl = u"http://media/p.jpg"_s;
    row.isSentByMe = true;
    row.isRead = true;
    row.memberIds = {u"1"_s, u"2"_s};
    row.description = u"about"_s;
    row.createdAt = atIso("2023-01-01T00:00:00Z");
    row.targetUserId = u"42"_s;
    row.targetUserUuid = u"u-42"_s;
    row.username = u"ann"_s;
    row.realMemberCount = 7;
    row.emojiAvatar = u"🙂"_s;
    row.nicknameColor = u"#ff0000"_s;
    row.vipLevel = 3;
    row.vipBadge = u"gold"_s;
    row.vipBadgeIcon = u"http://media/b.png"_s;
    row.isVipActive = true;
    row.lastMessageSeq = 99;
    row.hasMention = true;
    return row;
}

}  // namespace

class TstChatItems : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The current language is static state shared by the whole process. Qt Test calls cleanup
    // after each test function and each data row, also after a failed check, so a language set in
    // one test does not reach the next.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void copyWithKeepsEveryFieldUnlessGiven();
    void copyWithClearsOnlyTheMediaAddress();
    void memberCount_data();
    void memberCount();
    void enumTextForms();
    void stateCopyWith();
    void timeText_data();
    void timeText();
    void timeReadsTheClockAndLanguage();
};

void TstChatItems::copyWithKeepsEveryFieldUnlessGiven() {
    const ChatItem row = rowAwayFromEveryDefault();
    QCOMPARE(row.copyWith({}), row);

    // The row starts with isPinned true and unreadCount 4, so false and 0 here show that a given
    // value is applied even when it equals the type's default. Designated initialisers must follow
    // the declaration order of the members.
    const ChatItem changed = row.copyWith({
        .avatar = u"http://media/new.png"_s,
        .isPinned = false,
        .lastMessage = u"bye"_s,
        .lastMessageType = MessageContentType::text,
        .name = u"Ann B"_s,
        .unreadCount = 0,
    });
    // Starting from the full row makes the comparison cover the fields that were not named too: a
    // change that leaks into another field fails here.
    ChatItem expected = row;
    expected.avatar = u"http://media/new.png"_s;
    expected.isPinned = false;
    expected.lastMessage = u"bye"_s;
    expected.lastMessageType = MessageContentType::text;
    expected.name = u"Ann B"_s;
    expected.unreadCount = 0;
    QCOMPARE(changed, expected);
}

void TstChatItems::copyWithClearsOnlyTheMediaAddress() {
    const ChatItem row = rowAwayFromEveryDefault();
    // An empty std::optional<QString> counts as given and clears the address, whereas leaving the
    // member out keeps it, as copyWith({}) shows in the test above. Callers need both meanings, so
    // the two must stay distinct.
    const ChatItem cleared = row.copyWith({.lastMessageMediaUrl = std::optional<QString>()});
    QCOMPARE(cleared.lastMessageMediaUrl, std::nullopt);
    ChatItem expected = row;
    expected.lastMessageMediaUrl.reset();
    QCOMPARE(cleared, expected);

    const ChatItem replaced = row.copyWith({.lastMessageMediaUrl = u"http://media/q.jpg"_s});
    QCOMPARE(replaced.lastMessageMediaUrl, u"http://media/q.jpg"_s);
}

void TstChatItems::memberCount_data() {
    QTest::addColumn<int>("realMemberCount");
    QTest::addColumn<QStringList>("memberIds");
    QTest::addColumn<int>("expected");
    const QStringList three{u"a"_s, u"b"_s, u"c"_s};
    // Zero means that the server sent no count, and only then are the ids counted: 0 with three
    // ids gives 3.
    QTest::newRow("no server count: the local ids") << 0 << three << 3;
    QTest::newRow("the server count wins") << 5 << three << 5;
    // The server count is not combined with the ids by taking the larger one: 1 with three ids
    // stays 1.
    QTest::newRow("a server count below the ids") << 1 << three << 1;
    QTest::newRow("nothing known") << 0 << QStringList() << 0;
}

void TstChatItems::memberCount() {
    QFETCH(int, realMemberCount);
    QFETCH(QStringList, memberIds);
    QFETCH(int, expected);
    ChatItem row;
    row.realMemberCount = realMemberCount;
    row.memberIds = memberIds;
    QCOMPARE(row.memberCount(), expected);
}

void TstChatItems::enumTextForms() {
    // The enumerator carries an underscore because private is a C++ keyword; the text form must
    // not show it.
    QCOMPARE(enumText(ChatItemType::private_), u"ChatItemType.private"_s);
    QCOMPARE(enumText(ChatItemType::channel), u"ChatItemType.channel"_s);
    QCOMPARE(enumText(MessageContentType::photo), u"MessageContentType.photo"_s);
    QCOMPARE(enumText(MessageContentType::call), u"MessageContentType.call"_s);
    // The loop casts integers to the enum, so it relies on values running from 0 without gaps and
    // on call being the last. A value added after call is not covered until the bound moves. The
    // round trip also fails if two values share a name.
    for (int i = 0; i <= int(MessageContentType::call); ++i) {
        const auto type = MessageContentType(i);
        QCOMPARE(messageContentTypeFromName(messageContentTypeName(type)), type);
    }
    for (int i = 0; i <= int(ChatItemType::channel); ++i) {
        const auto type = ChatItemType(i);
        QCOMPARE(chatItemTypeFromName(chatItemTypeName(type)), type);
    }
    // The cache keeps bare names; the dotted form is no name.
    QCOMPARE(chatItemTypeFromName(u"ChatItemType.group"), std::nullopt);
    // Lookup is exact and case-sensitive: the name is "photo", so neither "image" nor "Photo" is
    // found, and an unknown name gives nullopt instead of a fallback value.
    QCOMPARE(messageContentTypeFromName(u"image"), std::nullopt);
    QCOMPARE(messageContentTypeFromName(u"Photo"), std::nullopt);
}

void TstChatItems::stateCopyWith() {
    ChatListState state;
    state.pinnedChats = {rowAwayFromEveryDefault()};
    ChatItem regular;
    regular.id = u"c2"_s;
    state.regularChats = {regular};
    state.error = u"old"_s;

    // clearError wins over an error given in the same call. Without the flag a given error
    // replaces the old one, and an omitted error is kept.
    QCOMPARE(state.copyWith({.error = u"new"_s, .clearError = true}).error, std::nullopt);
    QCOMPARE(state.copyWith({.error = u"new"_s}).error, u"new"_s);
    QCOMPARE(state.copyWith({.isLoading = true}).error, u"old"_s);
    QCOMPARE(state.copyWith({}), state);

    const ChatListState next = state.copyWith({.isSilentLoading = true, .isInitialized = true});
    QVERIFY(next.isSilentLoading);
    QVERIFY(next.isInitialized);
    QVERIFY(!next.isLoading);
    QCOMPARE(next.pinnedChats, state.pinnedChats);

    // Pinned rows come before regular ones in the joined list.
    const QList<ChatItem> all = state.allChats();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].id, u"c1"_s);
    QCOMPARE(all[1].id, u"c2"_s);
}

// The form depends on the elapsed time, not on the calendar date: under a minute, minutes, clock
// time below 24 hours, "yesterday" for one whole day, weekday for two to six days, then the date.
// The rows sit on or near these limits.
void TstChatItems::timeText_data() {
    QTest::addColumn<Timestamp>("now");
    QTest::addColumn<std::optional<Timestamp>>("time");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhCN");
    QTest::addColumn<QString>("zhTW");

    // A Friday, noon; the tests run with TZ=UTC, so local time is UTC.
    const Timestamp friday = atIso("2024-03-15T12:00:00Z");
    using T = std::optional<Timestamp>;
    QTest::newRow("no time") << friday << T() << u""_s << u""_s << u""_s;
    // A time in year 1 stands for "no time" and gives empty text, the same as an absent one.
    QTest::newRow("year 1") << friday << T(atIso("0001-01-01T00:00:00Z")) << u""_s << u""_s << u""_s;
    // A negative gap, as when the server's clock runs ahead, falls in the under-a-minute case.
    QTest::newRow("in the future") << friday << T(friday + 5min) << u"Just now"_s << u"刚刚"_s << u"剛剛"_s;
    QTest::newRow("59 s") << friday << T(friday - 59s) << u"Just now"_s << u"刚刚"_s << u"剛剛"_s;
    QTest::newRow("60 s") << friday << T(friday - 60s) << u"1m ago"_s << u"1分钟前"_s << u"1分鐘前"_s;
    // Minutes are cut off, not rounded: 59 min 59 s gives 59.
    QTest::newRow("59 min") << friday << T(friday - 59min - 59s) << u"59m ago"_s << u"59分钟前"_s
                            << u"59分鐘前"_s;
    // 12:01 lies on the previous date, yet the gap is below 24 hours, so the text is the bare
    // clock time without "yesterday".
    QTest::newRow("23 h") << friday << T(friday - 23h - 59min) << u"12:01"_s << u"12:01"_s << u"12:01"_s;
    QTest::newRow("26 h") << friday << T(friday - 26h) << u"Yesterday 10:00"_s << u"昨天 10:00"_s
                          << u"昨天 10:00"_s;
    // 26 hours back from one in the morning is two calendar days back, still "yesterday".
    QTest::newRow("26 h, two dates back") << atIso("2024-03-15T01:00:00Z") << T(atIso("2024-03-13T23:05:00Z"))
                                          << u"Yesterday 23:05"_s << u"昨天 23:05"_s << u"昨天 23:05"_s;
    QTest::newRow("2 days") << friday << T(friday - 48h) << u"Wed 12:00"_s << u"周三 12:00"_s
                            << u"週三 12:00"_s;
    // Friday noon less 6 days, 2 hours and 3 minutes is Saturday 9 March, 09:57, still short of
    // the seven days at which the date takes over.
    QTest::newRow("6 days") << friday << T(friday - 6 * 24h - 2h - 3min) << u"Sat 09:57"_s << u"周六 09:57"_s
                            << u"週六 09:57"_s;
    QTest::newRow("7 days, this year") << friday << T(friday - 7 * 24h) << u"3/8"_s << u"3/8"_s << u"3/8"_s;
    // The year is added when the two times fall in different years, even if they are just seven
    // days apart.
    QTest::newRow("7 days, the year before")
        << atIso("2024-01-03T08:00:00Z") << T(atIso("2023-12-27T08:00:00Z")) << u"2023/12/27"_s
        << u"2023/12/27"_s << u"2023/12/27"_s;
    // Sunday is day 7 in Qt's numbering and day 0 in C's, so a slip in indexing the day names
    // shows on this row.
    QTest::newRow("a Sunday") << friday << T(atIso("2024-03-10T07:30:00Z")) << u"Sun 07:30"_s
                              << u"周日 07:30"_s << u"週日 07:30"_s;
}

void TstChatItems::timeText() {
    QFETCH(Timestamp, now);
    QFETCH(std::optional<Timestamp>, time);
    QFETCH(QString, en);
    QFETCH(QString, zhCN);
    QFETCH(QString, zhTW);
    // Time and language are passed in, so this check depends on neither the installed clock nor
    // the current language.
    QCOMPARE(chatListTimeText(time, now, AppLanguage::en), en);
    QCOMPARE(chatListTimeText(time, now, AppLanguage::zhCN), zhCN);
    QCOMPARE(chatListTimeText(time, now, AppLanguage::zhTW), zhTW);
}

void TstChatItems::timeReadsTheClockAndLanguage() {
    VirtualClock clock(atIso("2024-03-15T12:00:00Z"));
    // Declared after the clock, the scope is destroyed before it, so the clock outlives its use by
    // the scope.
    ScopedClock scoped(clock);
    ChatItem row;
    row.lastMessageTime = atIso("2024-03-15T11:58:00Z");
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(row.time(), u"2m ago"_s);
    // The gap grows from 2 minutes to 24 h 2 min, one whole day. The row itself is untouched, so
    // its text has to be worked out at each call; the language switch below relies on the same.
    clock.advance(std::chrono::milliseconds(24h));
    QCOMPARE(row.time(), u"Yesterday 11:58"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(row.time(), u"昨天 11:58"_s);
}

ZUVARO_TEST_MAIN(TstChatItems)
#include "tst_chat_items.moc"
