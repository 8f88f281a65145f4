/*
 * Turns records read from raw JSON text into flat JSON descriptions and checks them against the
 * expectations of table rows. A row's input goes through readDescribed, which parses it, lets the
 * record's own read collect errors and hands the result to the matching describe overload. Its
 * expectation goes through parseJsonAtNow, and compareFields sets the two side by side. Both sides
 * hold times as text, so an expected "@now" matches only when the reading code takes kNow for the
 * current time. The test class at the end pairs tables with checks and owns the clock, preferences
 * and endpoint objects.
 */
#pragma once

// The wire models of messages and chats, read from raw JSON text and written back, with the
// helpers that describe a read model field by field.

#include "app/core/i18n/app_localizations.h"
#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/models/message.h"
#include "app/core/models/wire_reading.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

// The virtual clock's start: what "the moment of reading" is in these tests.
inline const QString kNow = QStringLiteral("2024-01-01T00:00:00.000000Z");

// Absent becomes JSON null while a present but empty string stays "", so a row can tell the two
// apart; the avatar rows rely on this.
inline QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

inline QJsonValue optionalNumber(const std::optional<qint64>& number) {
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

inline QJsonValue optionalBool(const std::optional<bool>& flag) {
    return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}

// The text is in UTC with six fractional digits, and rows must spell it exactly so: an input of
// 2024-01-03T00:00:00+08:00 is described as 2024-01-02T16:00:00.000000Z.
inline QJsonValue optionalTime(const std::optional<Timestamp>& time) {
    return time ? QJsonValue(time->toIso8601Utc()) : QJsonValue(QJsonValue::Null);
}

// This object is nested under "vip" and compared as a whole, so a row that names "vip" has to list
// all four keys, defaults included.
inline QJsonObject describe(const VipMark& vip) {
    return {{QStringLiteral("level"), vip.level},
            {QStringLiteral("badge"), vip.badge},
            {QStringLiteral("badgeIcon"), vip.badgeIcon},
            {QStringLiteral("isActive"), vip.isActive}};
}

// Every field of a record as JSON, so that a table row names only the fields it is about.
inline QJsonObject describe(const Message& m) {
    // The array keeps the order of m.reactions, and JSON arrays compare by position, so a changed
    // order counts as a difference.
    QJsonArray reactions;
    for (const ReactionInfo& r : m.reactions) {
        reactions.append(QJsonObject{{QStringLiteral("emoji"), r.emoji},
                                     {QStringLiteral("userId"), r.userId},
                                     {QStringLiteral("userName"), r.userName},
                                     {QStringLiteral("createdAt"), r.createdAt.toIso8601Utc()}});
    }
    // The body as read, with the fields the writer leaves out when empty.
    QJsonObject content = m.content.toJson();
    // With media present the key is set even when the group id is absent, then as null; without
    // media the key is missing altogether, and a row that names it fails.
    if (m.content.media) {
        content.insert(QStringLiteral("mediaGroupId"), optionalText(m.content.media->mediaGroupId));
    }
    // The outer keys are camelCase names of the record's fields, while "content" and "replyTo"
    // come from the records' own toJson and so follow the writer's form. Mentions that are absent
    // give null, an empty list gives [].
    return {
        {QStringLiteral("id"), m.id},
        {QStringLiteral("msgId"), m.msgId},
        {QStringLiteral("chatId"), m.chatId},
        {QStringLiteral("seq"), m.seq},
        {QStringLiteral("senderId"), m.senderId},
        {QStringLiteral("senderName"), m.senderName},
        {QStringLiteral("senderAvatar"), optionalText(m.senderAvatar)},
        {QStringLiteral("senderNicknameColor"), optionalText(m.senderNicknameColor)},
        {QStringLiteral("senderEmojiAvatar"), optionalText(m.senderEmojiAvatar)},
        {QStringLiteral("vip"), describe(m.senderVip)},
        {QStringLiteral("type"), m.type},
        {QStringLiteral("content"), content},
        {QStringLiteral("replyTo"),
         m.replyTo ? QJsonValue(m.replyTo->toJson()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("mentions"),
         m.mentions ? QJsonValue(QJsonArray::fromStringList(*m.mentions)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("reactions"), reactions},
        {QStringLiteral("status"), m.status},
        {QStringLiteral("isRevoked"), m.isRevoked},
        {QStringLiteral("revokedBy"), optionalText(m.revokedBy)},
        {QStringLiteral("isEdited"), m.isEdited},
        {QStringLiteral("burnAfterRead"), m.burnAfterRead},
        {QStringLiteral("burnAfterSeconds"), m.burnAfterSeconds},
        {QStringLiteral("createdAt"), m.createdAt.toIso8601Utc()},
        {QStringLiteral("editedAt"), optionalTime(m.editedAt)},
    };
}

// A value outside the three enumerators falls through to the empty string, which equals none of
// the expected type names.
inline QString chatTypeName(ChatType type) {
    switch (type) {
        case ChatType::private_:
            return QStringLiteral("private");
        case ChatType::group:
            return QStringLiteral("group");
        case ChatType::channel:
            return QStringLiteral("channel");
    }
    return {};
}

// The type is given by name because it has already been mapped to an enum when the record was
// read; the chat-list row below keeps its type as an optional number.
inline QJsonObject describe(const Chat& c) {
    return {
        {QStringLiteral("id"), c.id},
        {QStringLiteral("uuid"), c.uuid},
        {QStringLiteral("type"), chatTypeName(c.type)},
        {QStringLiteral("name"), optionalText(c.name)},
        {QStringLiteral("avatar"), optionalText(c.avatar)},
        {QStringLiteral("description"), optionalText(c.description)},
        {QStringLiteral("memberCount"), c.memberCount},
        {QStringLiteral("onlineCount"), c.onlineCount},
        {QStringLiteral("myRole"), c.myRole},
        {QStringLiteral("pendingRequest"), c.pendingRequest},
        {QStringLiteral("isPublic"), c.isPublic},
        {QStringLiteral("inviteLink"), optionalText(c.inviteLink)},
        {QStringLiteral("username"), optionalText(c.username)},
        {QStringLiteral("targetUserId"), optionalText(c.targetUserId)},
        {QStringLiteral("emojiAvatar"), optionalText(c.emojiAvatar)},
        {QStringLiteral("nicknameColor"), optionalText(c.nicknameColor)},
        {QStringLiteral("vip"), describe(c.vip)},
        {QStringLiteral("canSendMessage"), c.canSendMessage},
        {QStringLiteral("canSendMedia"), c.canSendMedia},
        {QStringLiteral("canSendLinks"), c.canSendLinks},
        {QStringLiteral("canAddMembers"), c.canAddMembers},
        {QStringLiteral("canPinMessages"), c.canPinMessages},
        {QStringLiteral("allowAnonymous"), c.allowAnonymous},
        {QStringLiteral("allowForward"), c.allowForward},
        {QStringLiteral("allowViewHistory"), c.allowViewHistory},
        {QStringLiteral("memberProtection"), c.memberProtection},
        {QStringLiteral("joinApproval"), c.joinApproval},
        {QStringLiteral("createdAt"), c.createdAt.toIso8601Utc()},
    };
}

// Here pendingRequest is optional, unlike in Chat, so null (not told) and false (told there is
// none) are different results.
inline QJsonObject describe(const UserChat& r) {
    return {
        {QStringLiteral("id"), r.id},
        {QStringLiteral("chatId"), r.chatId},
        {QStringLiteral("targetId"), optionalText(r.targetId)},
        {QStringLiteral("targetUuid"), optionalText(r.targetUuid)},
        {QStringLiteral("lastMsgText"), optionalText(r.lastMsgText)},
        {QStringLiteral("lastMsgSender"), optionalText(r.lastMsgSender)},
        {QStringLiteral("lastMsgTime"), optionalTime(r.lastMsgTime)},
        {QStringLiteral("lastMsgType"), optionalNumber(r.lastMsgType)},
        {QStringLiteral("lastMsgSeq"), r.lastMsgSeq},
        {QStringLiteral("lastMsgMediaUrl"), optionalText(r.lastMsgMediaUrl)},
        {QStringLiteral("unreadCount"), r.unreadCount},
        {QStringLiteral("isPinned"), r.isPinned},
        {QStringLiteral("isMuted"), r.isMuted},
        {QStringLiteral("pendingRequest"), optionalBool(r.pendingRequest)},
        {QStringLiteral("pendingRequestCount"), optionalNumber(r.pendingRequestCount)},
        {QStringLiteral("name"), optionalText(r.name)},
        {QStringLiteral("avatar"), optionalText(r.avatar)},
        {QStringLiteral("type"), optionalNumber(r.type)},
        {QStringLiteral("username"), optionalText(r.username)},
        {QStringLiteral("memberCount"), r.memberCount},
        {QStringLiteral("emojiAvatar"), optionalText(r.emojiAvatar)},
        {QStringLiteral("nicknameColor"), optionalText(r.nicknameColor)},
        {QStringLiteral("vip"), describe(r.vip)},
    };
}

// The role stays the raw number, so an unknown role shows up unchanged here; its mapping to a name
// is checked by memberTexts.
inline QJsonObject describe(const ChatMember& m) {
    return {
        {QStringLiteral("userId"), m.userId},
        {QStringLiteral("username"), m.username},
        {QStringLiteral("nickname"), m.nickname},
        {QStringLiteral("avatar"), optionalText(m.avatar)},
        {QStringLiteral("role"), m.role},
        {QStringLiteral("isOnline"), m.isOnline},
        {QStringLiteral("isMuted"), m.isMuted},
        {QStringLiteral("muteEndTime"), optionalTime(m.muteEndTime)},
        {QStringLiteral("nicknameColor"), optionalText(m.nicknameColor)},
        {QStringLiteral("emojiAvatar"), optionalText(m.emojiAvatar)},
        {QStringLiteral("vip"), describe(m.vip)},
    };
}

inline QJsonObject describe(const MuteStatus& s) {
    return {{QStringLiteral("isMuted"), s.isMuted},
            {QStringLiteral("muteEndTime"), optionalTime(s.muteEndTime)}};
}

// Reads `json` (raw text, so that 3.0 stays a real) with T::read; the description, or the
// error text under "error".
template <typename T>
QJsonObject readDescribed(const QByteArray& json) {
    QString parseError;
    std::optional<json::JsonReader> reader = json::JsonReader::parse(json, &parseError);
    // Malformed text is reported under "parse", not "error", so a row that expects a failure does
    // not pass merely because its own JSON is broken.
    if (!reader) {
        return {{QStringLiteral("parse"), parseError}};
    }
    wire::ReadErrors errors;
    // read hands back a record even when fields were wrong and leaves the problems in errors, so
    // they have to be looked at before the record is described.
    const T record = T::read(*reader, errors);
    const QString problem = errors.combined(*reader);
    if (!problem.isEmpty()) {
        return {{QStringLiteral("error"), problem}};
    }
    // T picks the overload. The describe functions stand above this template because its ordinary
    // name lookup sees only what is declared before it.
    return describe(record);
}

// "@now" stands for the moment of reading.
inline QJsonObject parseJsonAtNow(QByteArray text) {
    // The replacement is done on the raw text before parsing and covers each occurrence, nested
    // ones too.
    text.replace("@now", kNow.toUtf8());
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    // Broken text parses to an empty object, and comparing against an empty object would check no
    // field at all. The assertion stops such a row, where assertions are compiled in, and lets a
    // literal {} through.
    Q_ASSERT(!object.isEmpty() || text.trimmed() == "{}");
    return object;
}

// Each key of `expected` must equal that field of `actual`; "error": true asks for a failure.
inline void compareFields(const QJsonObject& actual, const QJsonObject& expected) {
    // A missing key reads as false, so ordinary rows need not mention it. When it is true the
    // other keys of the row are ignored.
    if (expected.value(QStringLiteral("error")).toBool()) {
        // On failure the Qt Test macros by default return only from this function, not from its
        // caller; code placed after a call to compareFields would still run.
        QVERIFY2(actual.contains(QStringLiteral("error")),
                 qPrintable(QStringLiteral("expected a failure, got ") +
                            QString::fromUtf8(QJsonDocument(actual).toJson(QJsonDocument::Compact))));
        return;
    }
    QVERIFY2(!actual.contains(QStringLiteral("error")) && !actual.contains(QStringLiteral("parse")),
             QJsonDocument(actual).toJson(QJsonDocument::Compact).constData());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Checked first so that a misspelt or missing key is reported by its name. Fields of
        // actual that the row does not name are not compared.
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(actual.value(it.key()), it.value());
    }
}

// Qt Test runs the private slots as tests: a function with a _data partner runs once for each row
// the partner adds, one without runs once. A new test needs its declaration here.
class TstChatModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each data row, not once per function.
    void init();
    void cleanup();

    void messageReader_data();
    void messageReader();
    void messageFromJsonObject();
    void writers_data();
    void writers();
    void serverTimesInLocalTime();
    void chatReader_data();
    void chatReader();
    void userChatReader_data();
    void userChatReader();
    void memberReader_data();
    void memberReader();
    void muteStatusReader_data();
    void muteStatusReader();
    void memberTexts_data();
    void memberTexts();

private:
    // One directory lasts as long as the test object and is removed with it; being declared first,
    // it outlives the members below, which are destroyed in reverse order.
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<api::EndpointManager> m_endpoints;
    // Declared before the scoped clock so that, on destruction, the scoped clock goes first and
    // the clock it is paired with goes after.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
};
