// The wire models of chats: chats, chat-list rows, members and mute status read from raw JSON
// text, and the texts of members.
#include "tests/chat/tst_chat_models.h"

// Both columns hold JSON as bytes: the input with the wire's snake_case keys, the expectation with
// the camelCase keys of describe. The input stays raw text so that number and text forms reach the
// reader untouched.
void TstChatModels::chatReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    // Sending, forwarding and viewing history are allowed by default, the other flags are off. A
    // missing type still gives a private chat, and a missing created_at gives the current time
    // rather than null.
    QTest::newRow("empty object: may send, may not add or pin, read now")
        << QByteArray("{}")
        << QByteArray(R"({"id": "", "uuid": "", "type": "private", "name": null, "avatar": null,
                          "memberCount": 0, "onlineCount": 0, "myRole": 0, "pendingRequest": false,
                          "isPublic": false, "canSendMessage": true, "canSendMedia": true,
                          "canSendLinks": true, "canAddMembers": false, "canPinMessages": false,
                          "allowAnonymous": false, "allowForward": true, "allowViewHistory": true,
                          "memberProtection": false, "joinApproval": false,
                          "vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false},
                          "createdAt": "@now"})");
    QTest::newRow("type 1 private") << QByteArray(R"({"type": 1})") << QByteArray(R"({"type": "private"})");
    QTest::newRow("type 2 group") << QByteArray(R"({"type": 2})") << QByteArray(R"({"type": "group"})");
    QTest::newRow("type 3 channel") << QByteArray(R"({"type": 3})") << QByteArray(R"({"type": "channel"})");
    // Numbers without a chat type of their own, here 4 and 0, fall back to private without an
    // error.
    QTest::newRow("type 4 private") << QByteArray(R"({"type": 4})") << QByteArray(R"({"type": "private"})");
    QTest::newRow("type 0 private") << QByteArray(R"({"type": 0})") << QByteArray(R"({"type": "private"})");
    // The fallback covers unknown numbers only: a type of the wrong JSON kind is an error, even
    // though "2" looks like the number of a group.
    QTest::newRow("text type fails") << QByteArray(R"({"type": "2"})") << QByteArray(R"({"error": true})");
    // The id takes a number and keeps it as text, 42 becoming "42"; target_user_id further down
    // does not.
    QTest::newRow("numeric id as text")
        << QByteArray(R"({"id": 42, "uuid": "c-42"})") << QByteArray(R"({"id": "42", "uuid": "c-42"})");
    // This row and the next three fix that a created_at without a usable time gives the current
    // moment and no error, whether it is the year-one time, blanks, junk or a number.
    QTest::newRow("zero time is read as now")
        << QByteArray(R"({"created_at": "0001-01-01T00:00:00Z"})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("empty time is read as now")
        << QByteArray(R"({"created_at": "  "})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("junk time is read as now")
        << QByteArray(R"({"created_at": "last week"})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("number as time is read as now")
        << QByteArray(R"({"created_at": 1700000000})") << QByteArray(R"({"createdAt": "@now"})");
    // Surrounding blanks are dropped, and the offset is subtracted to reach UTC: 10:11:12.5 minus
    // eight hours is 02:11:12.5, written with six fractional digits.
    QTest::newRow("time with space separator and no colon in the offset")
        << QByteArray(R"({"created_at": " 2023-06-07 10:11:12.5+0800 "})")
        << QByteArray(R"({"createdAt": "2023-06-07T02:11:12.500000Z"})");
    // Each flag holds the opposite of its default, so a key the reader missed would show up as a
    // difference. The avatar with a leading slash and the badge icon without one both end up on
    // the API host with a single slash between, while the invite link, already a full address,
    // stays as it is.
    QTest::newRow("group with counts, permissions and the other user's VIP")
        << QByteArray(R"({"type": 2, "name": "Team", "avatar": "/uploads/g.png", "description": "d",
                          "member_count": 12, "online_count": 3, "my_role": 3, "pending_request": true,
                          "is_public": true, "invite_link": "https://zuvaro.test/j/1", "username": "team",
                          "can_send_message": false, "can_send_media": false, "can_send_links": false,
                          "can_add_members": true, "can_pin_messages": true, "allow_anonymous": true,
                          "allow_forward": false, "allow_view_history": false, "member_protection": true,
                          "join_approval": true, "vip": {"level": 1, "badge": "gold", "badge_icon": "b.png",
                          "is_active": true}})")
        << QByteArray(R"({"type": "group", "name": "Team", "avatar": "https://api.zuvaro.test/uploads/g.png",
                          "memberCount": 12, "onlineCount": 3, "myRole": 3, "pendingRequest": true,
                          "isPublic": true, "inviteLink": "https://zuvaro.test/j/1", "username": "team",
                          "canSendMessage": false, "canSendMedia": false, "canSendLinks": false,
                          "canAddMembers": true, "canPinMessages": true, "allowAnonymous": true,
                          "allowForward": false, "allowViewHistory": false, "memberProtection": true,
                          "joinApproval": true, "vip": {"level": 1, "badge": "gold",
                          "badgeIcon": "https://api.zuvaro.test/b.png", "isActive": true}})");
    // An empty avatar is neither turned into null nor joined to the host; an empty
    // last_msg_media_url in a chat-list row is treated differently.
    QTest::newRow("empty avatar stays empty")
        << QByteArray(R"({"avatar": ""})") << QByteArray(R"({"avatar": ""})");
    // The colour and the emoji are passed through as text; the reader does not take "name:3"
    // apart.
    QTest::newRow("private chat's other user")
        << QByteArray(R"({"target_user_id": "u7", "emoji_avatar": "🐶", "nickname_color": "name:3"})")
        << QByteArray(R"({"targetUserId": "u7", "emojiAvatar": "🐶", "nicknameColor": "name:3"})");
    QTest::newRow("text member_count fails")
        << QByteArray(R"({"member_count": "12"})") << QByteArray(R"({"error": true})");
    // Text fields other than the ids are strict about their kind, so 7 is refused here although a
    // numeric id is accepted.
    QTest::newRow("numeric target_user_id fails")
        << QByteArray(R"({"target_user_id": 7})") << QByteArray(R"({"error": true})");
    QTest::newRow("text can_send_message fails")
        << QByteArray(R"({"can_send_message": "false"})") << QByteArray(R"({"error": true})");
}

void TstChatModels::chatReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    // Reading and comparing share one call: readDescribed reports a failed field under "error",
    // which passes only for rows that ask for it. createdAt matches "@now" only if the reader took
    // its time from the clock that stands at kNow.
    compareFields(readDescribed<Chat>(json), parseJsonAtNow(expected));
}

void TstChatModels::userChatReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    // Unlike Chat, missing values are mostly kept as missing: pendingRequest and type are null,
    // not false and private. The counters and the sequence number start from 0.
    QTest::newRow("empty object")
        << QByteArray("{}")
        << QByteArray(R"({"id": "", "chatId": "", "targetId": null, "lastMsgTime": null, "lastMsgType": null,
                          "lastMsgSeq": 0, "lastMsgMediaUrl": null, "unreadCount": 0, "isPinned": false,
                          "isMuted": false, "pendingRequest": null, "pendingRequestCount": null,
                          "type": null, "username": null, "memberCount": 0})");
    // All five keys accept numbers and turn them into text, username among them; a numeric name is
    // refused in the last row of this table.
    QTest::newRow("ids in their text form")
        << QByteArray(R"({"id": 5, "chat_id": 42, "target_id": 7, "target_uuid": 8, "username": 99})")
        << QByteArray(R"({"id": "5", "chatId": "42", "targetId": "7", "targetUuid": "8", "username": "99"})");
    // The same text gives a Chat's createdAt the current time; here it gives no time, and still no
    // error. Empty and junk text in the next two rows do the same.
    QTest::newRow("zero last time gives no time")
        << QByteArray(R"({"last_msg_time": "0001-01-01T00:00:00Z"})")
        << QByteArray(R"({"lastMsgTime": null})");
    QTest::newRow("empty last time gives no time")
        << QByteArray(R"({"last_msg_time": ""})") << QByteArray(R"({"lastMsgTime": null})");
    QTest::newRow("junk last time gives no time")
        << QByteArray(R"({"last_msg_time": "later"})") << QByteArray(R"({"lastMsgTime": null})");
    // The media path has no leading slash and gets one when joined to the host. The time was in
    // UTC already and only gains its fractional digits.
    QTest::newRow("last message")
        << QByteArray(
               R"({"last_msg_text": "hi", "last_msg_sender": "Al", "last_msg_time": "2024-02-02T02:02:02Z",
                          "last_msg_type": 2, "last_msg_seq": 31, "last_msg_media_url": "uploads/t.jpg",
                          "unread_count": 4})")
        << QByteArray(
               R"({"lastMsgText": "hi", "lastMsgSender": "Al", "lastMsgTime": "2024-02-02T02:02:02.000000Z",
                          "lastMsgType": 2, "lastMsgSeq": 31,
                          "lastMsgMediaUrl": "https://api.zuvaro.test/uploads/t.jpg", "unreadCount": 4})");
    // Here "" becomes null, while an empty avatar stays "", so callers need only test this field
    // for presence.
    QTest::newRow("empty media url counts as absent")
        << QByteArray(R"({"last_msg_media_url": ""})") << QByteArray(R"({"lastMsgMediaUrl": null})");
    // The VIP level accepts the text "1" and reads it as 1, although counts and types given as
    // text fail. A pending_request of false has to stay false and not collapse into null.
    QTest::newRow("flags and join requests")
        << QByteArray(
               R"({"is_pinned": true, "is_muted": true, "pending_request": false, "pending_request_count": 2,
                          "type": 3, "member_count": 800, "name": "News", "avatar": "",
                          "vip": {"level": "1", "is_active": true}})")
        << QByteArray(
               R"({"isPinned": true, "isMuted": true, "pendingRequest": false, "pendingRequestCount": 2,
                          "type": 3, "memberCount": 800, "name": "News", "avatar": "",
                          "vip": {"level": 1, "badge": "", "badgeIcon": "", "isActive": true}})");
    QTest::newRow("text unread count fails")
        << QByteArray(R"({"unread_count": "4"})") << QByteArray(R"({"error": true})");
    // Being optional does not make the field lenient: a value of the wrong kind is an error, not
    // an absent value.
    QTest::newRow("text last message type fails")
        << QByteArray(R"({"last_msg_type": "2"})") << QByteArray(R"({"error": true})");
    QTest::newRow("numeric name fails") << QByteArray(R"({"name": 5})") << QByteArray(R"({"error": true})");
}

// The same path as chatReader with UserChat as the record, so the matching describe overload is
// used and a last time without value shows as null.
void TstChatModels::userChatReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<UserChat>(json), parseJsonAtNow(expected));
}

void TstChatModels::memberReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    // The role defaults to 1, which memberTexts shows to be an ordinary member, whereas my_role of
    // a Chat defaults to 0.
    QTest::newRow("empty object")
        << QByteArray("{}")
        << QByteArray(R"({"userId": "", "username": "", "nickname": "", "avatar": null, "role": 1,
                          "isOnline": false, "isMuted": false, "muteEndTime": null})");
    // Midnight of 3 January at +08:00 is 16:00 UTC on the day before. A VIP object that holds only
    // a level gets empty texts and an inactive flag for the rest.
    QTest::newRow("muted admin with an end time")
        << QByteArray(R"({"user_id": "u1", "username": "al", "nickname": "Al", "avatar": "a.png", "role": 2,
                          "is_online": true, "is_muted": true, "mute_end_time": "2024-01-03T00:00:00+08:00",
                          "nickname_color": "bg:2", "emoji_avatar": "🐱", "vip": {"level": 2}})")
        << QByteArray(R"({"userId": "u1", "username": "al", "nickname": "Al",
                          "avatar": "https://api.zuvaro.test/a.png", "role": 2, "isOnline": true,
                          "isMuted": true, "muteEndTime": "2024-01-02T16:00:00.000000Z",
                          "nicknameColor": "bg:2", "emojiAvatar": "🐱",
                          "vip": {"level": 2, "badge": "", "badgeIcon": "", "isActive": false}})");
    // A member's mute end is strict: text that is no time makes the whole read fail. MuteStatus
    // reads the same kind of text as an absent end, so the two readers are not interchangeable.
    QTest::newRow("unparsable mute end fails")
        << QByteArray(R"({"mute_end_time": "tomorrow"})") << QByteArray(R"({"error": true})");
    // An explicit null counts like a missing key and does not fall under the strict rule above.
    QTest::newRow("null mute end is absent")
        << QByteArray(R"({"mute_end_time": null})") << QByteArray(R"({"muteEndTime": null})");
    // Member ids are taken as text only, in contrast to the id of a Chat, where a number is
    // converted.
    QTest::newRow("numeric user id fails")
        << QByteArray(R"({"user_id": 10001})") << QByteArray(R"({"error": true})");
    QTest::newRow("text role fails") << QByteArray(R"({"role": "3"})") << QByteArray(R"({"error": true})");
}

void TstChatModels::memberReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<ChatMember>(json), parseJsonAtNow(expected));
}

// In this table the end time never causes an error, while is_muted has to be a real boolean.
void TstChatModels::muteStatusReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object") << QByteArray("{}")
                                  << QByteArray(R"({"isMuted": false, "muteEndTime": null})");
    QTest::newRow("muted until")
        << QByteArray(R"({"is_muted": true, "mute_end_time": "2024-01-01T01:00:00Z"})")
        << QByteArray(R"({"isMuted": true, "muteEndTime": "2024-01-01T01:00:00.000000Z"})");
    // The muted flag survives without an end time. In a ChatMember that same state is worded as a
    // permanent mute, so dropping an unreadable end changes what is shown.
    QTest::newRow("empty end is absent") << QByteArray(R"({"is_muted": true, "mute_end_time": ""})")
                                         << QByteArray(R"({"isMuted": true, "muteEndTime": null})");
    QTest::newRow("unparsable end is absent") << QByteArray(R"({"is_muted": true, "mute_end_time": "never"})")
                                              << QByteArray(R"({"isMuted": true, "muteEndTime": null})");
    // A number is not taken as a count of seconds; it is dropped like unreadable text.
    QTest::newRow("numeric end is absent")
        << QByteArray(R"({"mute_end_time": 1700000000})") << QByteArray(R"({"muteEndTime": null})");
    QTest::newRow("text is_muted fails")
        << QByteArray(R"({"is_muted": "true"})") << QByteArray(R"({"error": true})");
}

// Reads a MuteStatus by itself, not as part of a member, so the lenient rules for the end time
// apply.
void TstChatModels::muteStatusReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<MuteStatus>(json), parseJsonAtNow(expected));
}

// The language travels as an int and is cast back to AppLanguage in the test. Qt Test checks each
// value against its column's type at run time, so the qint64 and bool columns need values of
// exactly that type; a plain 3 would not fit the role column.
void TstChatModels::memberTexts_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<qint64>("endInSeconds");  // 0: no end time
    QTest::addColumn<QString>("roleName");
    QTest::addColumn<QString>("muteText");

    const int en = int(AppLanguage::en);
    const int zhCN = int(AppLanguage::zhCN);
    const int zhTW = int(AppLanguage::zhTW);
    QTest::newRow("en owner, not muted")
        << en << qint64(3) << false << qint64(0) << QStringLiteral("Owner") << QString();
    // An end of 0 leaves muteEndTime unset, and a mute without an end is worded as permanent.
    QTest::newRow("en admin, muted for good")
        << en << qint64(2) << true << qint64(0) << QStringLiteral("Admin")
        << QStringLiteral("Muted permanently");
    // 2 * 86400 + 3 * 3600 is 183600 seconds; divided by 86400 that is 2 whole days, and the three
    // hours are dropped, not rounded or shown.
    QTest::newRow("en member, two days and three hours")
        << en << qint64(1) << true << qint64(2 * 86400 + 3 * 3600) << QStringLiteral("Member")
        << QStringLiteral("Muted for 2 days");
    // Exactly 86400 seconds already counts as a day, and a count of 1 takes the singular. Role 7
    // has no name of its own and falls back to member.
    QTest::newRow("en role 7 is a member, exactly one day")
        << en << qint64(7) << true << qint64(86400) << QStringLiteral("Member")
        << QStringLiteral("Muted for 1 day");
    // 14340 seconds is one minute short of four hours and still gives 3, since the division rounds
    // down. Role 0 falls back to member like role 7.
    QTest::newRow("en below a day: hours") << en << qint64(0) << true << qint64(3 * 3600 + 59 * 60)
                                           << QStringLiteral("Member") << QStringLiteral("Muted for 3 hours");
    QTest::newRow("en one hour") << en << qint64(1) << true << qint64(3600 + 59 * 60)
                                 << QStringLiteral("Member") << QStringLiteral("Muted for 1 hour");
    // 119 seconds is one second short of two minutes and gives 1, with the singular.
    QTest::newRow("en one minute") << en << qint64(1) << true << qint64(119) << QStringLiteral("Member")
                                   << QStringLiteral("Muted for 1 minute");
    // 3599 seconds is the last value before the hour wording starts: 59 whole minutes, with 59
    // seconds dropped.
    QTest::newRow("en below an hour: minutes")
        << en << qint64(1) << true << qint64(59 * 60 + 59) << QStringLiteral("Member")
        << QStringLiteral("Muted for 59 minutes");
    // Below a minute the count is 0 and takes the plural; the text does not vanish until the end
    // has passed.
    QTest::newRow("en thirty seconds: 0 minutes")
        << en << qint64(1) << true << qint64(30) << QStringLiteral("Member")
        << QStringLiteral("Muted for 0 minutes");
    // A negative value sets an end in the past. The member is still flagged as muted, but the text
    // is empty, as for someone who is not muted.
    QTest::newRow("en mute over") << en << qint64(1) << true << qint64(-1) << QStringLiteral("Member")
                                  << QString();
    // The Chinese wording has no singular form. The owner's name is the same in both scripts, so
    // the admin, member, hour and minute texts are what tell zh-CN and zh-TW apart.
    QTest::newRow("zh-CN owner, permanent")
        << zhCN << qint64(3) << true << qint64(0) << QStringLiteral("群主") << QStringLiteral("永久禁言");
    QTest::newRow("zh-CN admin, hours") << zhCN << qint64(2) << true << qint64(5 * 3600)
                                        << QStringLiteral("管理员") << QStringLiteral("禁言 5 小时");
    QTest::newRow("zh-CN member, minutes") << zhCN << qint64(1) << true << qint64(600)
                                           << QStringLiteral("成员") << QStringLiteral("禁言 10 分钟");
    QTest::newRow("zh-TW admin, days") << zhTW << qint64(2) << true << qint64(3 * 86400)
                                       << QStringLiteral("管理員") << QStringLiteral("禁言 3 天");
    QTest::newRow("zh-TW member, hours") << zhTW << qint64(1) << true << qint64(7200)
                                         << QStringLiteral("成員") << QStringLiteral("禁言 2 小時");
    QTest::newRow("zh-TW owner, minutes") << zhTW << qint64(3) << true << qint64(120)
                                          << QStringLiteral("群主") << QStringLiteral("禁言 2 分鐘");
}

void TstChatModels::memberTexts() {
    QFETCH(int, language);
    QFETCH(qint64, role);
    QFETCH(bool, muted);
    QFETCH(qint64, endInSeconds);
    QFETCH(QString, roleName);
    QFETCH(QString, muteText);

    // The texts depend on this setting, which belongs to no member object, so it has to be made
    // before the first text is asked for; this function does not put it back.
    AppLocalizations::setCurrentLanguage(AppLanguage(language));
    ChatMember member;
    member.role = role;
    member.isMuted = muted;
    if (endInSeconds != 0) {
        // The end is counted from the virtual clock, so the remaining time is exact. With a
        // running clock the row of exactly 86400 seconds would slip below a day and read as 23
        // hours.
        member.muteEndTime = m_clock->now() + std::chrono::seconds(endInSeconds);
    }
    QCOMPARE(member.roleName(), roleName);
    QCOMPARE(member.muteStatusText(), muteText);

    // The remaining time follows the clock.
    if (muted && endInSeconds > 0) {
        // Moves one second past the end, for example 31 seconds for the row of 30. The same member
        // now has no mute text although isMuted is still true, so the text is worked out anew at
        // each call. Permanent mutes and the row already over are left out, having no end ahead of
        // them.
        m_clock->advance(std::chrono::seconds(endInSeconds + 1));
        QCOMPARE(member.muteStatusText(), QString());
    }

    // The nickname is still empty at this point, so the username stands in for it; once a nickname
    // is set it takes precedence.
    member.username = QStringLiteral("al");
    QCOMPARE(member.displayName(), QStringLiteral("al"));
    member.nickname = QStringLiteral("Al");
    QCOMPARE(member.displayName(), QStringLiteral("Al"));
}
