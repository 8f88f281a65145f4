// The typed answers of the chat operations to replies of every shape: data read whenever it
// came or only on success, values missing or of the wrong kind, refusals with and without texts.
#include "tests/chat_operations/chat_world.h"
#include "tests/chat_operations/tst_chat_operations.h"

#include "app/core/i18n/app_localizations.h"

#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

// Replies for operations that read the data whatever the code says. A row ends in one of three
// ways: the data is parsed and gives a summary; it is absent or null and only code and message
// come through; or it has the wrong kind, and -1 with kUnknownError replaces the reply's own code
// and message.
void TstChatOperations::typedDataWheneverPresent_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("data");  // JSON value; empty: no "data" key
    QTest::addColumn<qint64>("expectedCode");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<QString>("expectedData");  // a summary of the record; empty: none

    // Code 5 is a refusal, yet the record comes through beside it. The id arrives as the number 77
    // and is read as text, which gives the summary "chat 77 Old".
    QTest::newRow("a refusal still carries its chat")
        << QStringLiteral("createChat") << 5 << QStringLiteral("limit reached")
        << QByteArray(R"({"id": 77, "type": 2, "name": "Old"})") << qint64(5)
        << QStringLiteral("limit reached") << QStringLiteral("chat 77 Old");
    QTest::newRow("no data") << QStringLiteral("createChat") << 0 << QStringLiteral("ok") << QByteArray()
                             << qint64(0) << QStringLiteral("ok") << QString();
    QTest::newRow("null data") << QStringLiteral("updateChat") << 0 << QStringLiteral("ok")
                               << QByteArray("null") << qint64(0) << QStringLiteral("ok") << QString();
    // One field of the wrong type spoils the whole record: the reply said 0, the answer says -1
    // and carries no chat.
    QTest::newRow("chat of the wrong kind")
        << QStringLiteral("updateChat") << 0 << QStringLiteral("ok")
        << QByteArray(R"({"member_count": "many"})") << qint64(-1) << kUnknownError << QString();
    QTest::newRow("chat data not a map")
        << QStringLiteral("createChat") << 0 << QStringLiteral("ok") << QByteArray(R"([1, 2])") << qint64(-1)
        << kUnknownError << QString();
    QTest::newRow("forwarded message")
        << QStringLiteral("forwardMessage") << 0 << QStringLiteral("ok")
        << QByteArray(R"({"msg_id": "f1", "chat_id": "9", "seq": 4, "type": 1,
                                                         "content": {"text": "copied"}})")
        << qint64(0) << QStringLiteral("ok") << QStringLiteral("message f1 9 copied");
    QTest::newRow("forwarded message of the wrong kind")
        << QStringLiteral("forwardMessage") << 0 << QStringLiteral("ok") << QByteArray(R"({"seq": "four"})")
        << qint64(-1) << kUnknownError << QString();
    // Both texts accept other JSON kinds and turn them into text, so 12 and true arrive as "12"
    // and "true" instead of an error.
    QTest::newRow("translation of any kind")
        << QStringLiteral("translateMessage") << 0 << QStringLiteral("ok")
        << QByteArray(R"({"text": 12, "translation": true})") << qint64(0) << QStringLiteral("ok")
        << QStringLiteral("translation 12 true");
    // Missing keys become empty texts. The two spaces left in the summary, one after the word and
    // one between the texts, show that a record was there, as opposed to the empty summary for
    // none.
    QTest::newRow("translation without keys")
        << QStringLiteral("translateMessage") << 0 << QStringLiteral("ok") << QByteArray(R"({})") << qint64(0)
        << QStringLiteral("ok") << QStringLiteral("translation  ");
    // The leniency ends at the record itself: its values may be of another kind, but the data must
    // be a map.
    QTest::newRow("translation not a map")
        << QStringLiteral("translateMessage") << 0 << QStringLiteral("ok") << QByteArray(R"("hola")")
        << qint64(-1) << kUnknownError << QString();
}

void TstChatOperations::typedDataWheneverPresent() {
    QFETCH(QString, operation);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QByteArray, data);
    QFETCH(qint64, expectedCode);
    QFETCH(QString, expectedMessage);
    QFETCH(QString, expectedData);

    ChatWorld& w = *m_world;
    // Assembled as text, so that a row can send data of any JSON kind or leave the key out, which
    // is not the same reply as null. The message is not escaped, so a row must not put quotes or
    // backslashes into it.
    QByteArray body =
        "{\"code\": " + QByteArray::number(code) + ", \"message\": \"" + message.toUtf8() + "\"";
    if (!data.isEmpty()) {
        body += ", \"data\": " + data;
    }
    body += '}';
    const QHash<QString, QString> paths{
        {QStringLiteral("createChat"), QStringLiteral("/api/v1/chat/create")},
        {QStringLiteral("updateChat"), QStringLiteral("/api/v1/chat/{id}")},
        {QStringLiteral("forwardMessage"), QStringLiteral("/api/v1/message/forward")},
        {QStringLiteral("translateMessage"), QStringLiteral("/api/v1/message/translate")},
    };
    // The paths are route patterns, {id} included, so the reply meets the update of chat 1 as
    // well. The HTTP status is 200 in each row; a refusal shows only in the body's code.
    w.service().scriptRaw(paths.value(operation), 200, body, "application/json");

    // Stays empty when no data came, which is what an empty expectedData asks for.
    QString summary;
    qint64 gotCode = 0;
    QString gotMessage;
    if (operation == u"createChat" || operation == u"updateChat") {
        NewChatOptions options;
        options.name = QStringLiteral("x");
        // Both calls answer with a Chat, so they share one branch. The settings can stay at their
        // defaults, as the scripted reply does not depend on them.
        const api::ApiResponse<Chat> reply = operation == u"createChat"
                                                 ? await(w.chat().createChat(ChatType::group, options))
                                                 : await(w.chat().updateChat(QStringLiteral("1"), {}));
        gotCode = reply.code();
        gotMessage = reply.message();
        if (reply.data()) {
            summary = u"chat "_s + reply.data()->id + u' ' + reply.data()->name.value_or(QString());
        }
    } else if (operation == u"forwardMessage") {
        const api::ApiResponse<Message> reply =
            await(w.chat().forwardMessage(QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("2")));
        gotCode = reply.code();
        gotMessage = reply.message();
        if (reply.data()) {
            summary = u"message "_s + reply.data()->msgId + u' ' + reply.data()->chatId + u' ' +
                      reply.data()->content.text.value_or(QString());
        }
    } else {
        const api::ApiResponse<MessageTranslationResult> reply =
            await(w.chat().translateMessage(QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("en")));
        gotCode = reply.code();
        gotMessage = reply.message();
        if (reply.data()) {
            summary = u"translation "_s + reply.data()->text + u' ' + reply.data()->translation;
        }
    }
    QCOMPARE(gotCode, expectedCode);
    QCOMPARE(gotMessage, expectedMessage);
    QCOMPARE(summary, expectedData);
}

// The toggles differ from the operations above in reading their value only on code 0. On success a
// map without the key still gives a value, false or 0, while null data gives none; a value of the
// wrong kind turns the answer into -1 with kUnknownError.
void TstChatOperations::toggleReplies_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("value");  // empty: none

    QTest::newRow("pin: missing key is false")
        << QStringLiteral("pin") << QByteArray(R"({"code": 0, "message": "done", "data": {}})") << qint64(0)
        << QStringLiteral("done") << QStringLiteral("false");
    QTest::newRow("pin: null data has no value")
        << QStringLiteral("pin") << QByteArray(R"({"code": 0, "message": "done", "data": null})") << qint64(0)
        << QStringLiteral("done") << QString();
    // The reply does say is_pinned true, but with code 429 it is not read: code and message pass
    // through and the answer stays without a value.
    QTest::newRow("pin: a refusal has no value even with data")
        << QStringLiteral("pin")
        << QByteArray(R"({"code": 429, "message": "slow down", "data": {"is_pinned": true}})") << qint64(429)
        << QStringLiteral("slow down") << QString();
    // Text is not converted here, unlike in a translation: "true" in quotes is an error, not a
    // boolean.
    QTest::newRow("pin: text in place of a boolean")
        << QStringLiteral("pin")
        << QByteArray(R"({"code": 0, "message": "done", "data": {"is_pinned": "true"}})") << qint64(-1)
        << kUnknownError << QString();
    QTest::newRow("mute: data is a list")
        << QStringLiteral("mute") << QByteArray(R"({"code": 0, "message": "done", "data": [true]})")
        << qint64(-1) << kUnknownError << QString();
    QTest::newRow("mute: true") << QStringLiteral("mute")
                                << QByteArray(R"({"code": 0, "message": "done", "data": {"is_muted": true}})")
                                << qint64(0) << QStringLiteral("done") << QStringLiteral("true");
    QTest::newRow("unread: missing key is 0")
        << QStringLiteral("unread") << QByteArray(R"({"code": 0, "message": "", "data": {"other": 1}})")
        << qint64(0) << QString() << QStringLiteral("0");
    // 2.5 is refused rather than cut down to 2.
    QTest::newRow("unread: a real in place of an integer")
        << QStringLiteral("unread")
        << QByteArray(R"({"code": 0, "message": "", "data": {"unread_count": 2.5}})") << qint64(-1)
        << kUnknownError << QString();
    QTest::newRow("unread: text in place of an integer")
        << QStringLiteral("unread")
        << QByteArray(R"({"code": 0, "message": "", "data": {"unread_count": "3"}})") << qint64(-1)
        << kUnknownError << QString();
}

void TstChatOperations::toggleReplies() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, value);

    ChatWorld& w = *m_world;
    // The {action} part catches pin, mute-chat and toggle-unread alike, so a row needs no path of
    // its own.
    w.service().scriptRaw(QStringLiteral("/api/v1/chat/{id}/{action}"), 200, reply, "application/json");
    qint64 gotCode = 0;
    QString gotMessage;
    QString gotValue;
    if (operation == u"unread") {
        const api::ApiResponse<qint64> answer = await(w.chat().toggleUnread(QStringLiteral("5")));
        gotCode = answer.code();
        gotMessage = answer.message();
        // A count of 0 becomes "0", which keeps it apart from the empty text for no value.
        gotValue = answer.data() ? QString::number(*answer.data()) : QString();
    } else {
        const api::ApiResponse<bool> answer = operation == u"pin"
                                                  ? await(w.chat().togglePin(QStringLiteral("5")))
                                                  : await(w.chat().toggleMuteChat(QStringLiteral("5")));
        gotCode = answer.code();
        gotMessage = answer.message();
        // The outer test asks whether there is a value, the inner one what it is; a plain test of
        // the optional alone would report false as "true".
        gotValue =
            answer.data() ? (*answer.data() ? QStringLiteral("true") : QStringLiteral("false")) : QString();
    }
    QCOMPARE(gotCode, code);
    QCOMPARE(gotMessage, message);
    QCOMPARE(gotValue, value);
}

// The member search answers with a list in each of these rows, empty on refusals and bad data too,
// so a caller must look at the code to tell "nobody found" from "failed". The list may come bare
// as the data or under the key "list".
void TstChatOperations::memberSearchReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("usernames");

    const QByteArray member = R"({"user_id": "4", "username": "zed", "nickname": "Zed", "role": 2})";
    QTest::newRow("a bare list") << QByteArray(R"({"code": 0, "message": "found", "data": [)" + member + "]}")
                                 << qint64(0) << QStringLiteral("found")
                                 << QStringList{QStringLiteral("zed")};
    QTest::newRow("a map with its list")
        << QByteArray(R"({"code": 0, "message": "found", "data": {"list": [)" + member + "]}}") << qint64(0)
        << QStringLiteral("found") << QStringList{QStringLiteral("zed")};
    QTest::newRow("a null list") << QByteArray(R"({"code": 0, "message": "found", "data": {"list": null}})")
                                 << qint64(0) << QStringLiteral("found") << QStringList();
    QTest::newRow("a map without a list")
        << QByteArray(R"({"code": 0, "message": "found", "data": {"total": 0}})") << qint64(0)
        << QStringLiteral("found") << QStringList();
    // Text as the data itself counts as no members and keeps code 0, whereas text under "list"
    // further down is an error with -1. Changes to the parsing have to keep these two cases apart.
    QTest::newRow("data of another kind") << QByteArray(R"({"code": 0, "message": "found", "data": "none"})")
                                          << qint64(0) << QStringLiteral("found") << QStringList();
    QTest::newRow("no data") << QByteArray(R"({"code": 0, "message": "found"})") << qint64(0)
                             << QStringLiteral("found") << QStringList();
    QTest::newRow("a refusal") << QByteArray(R"({"code": 403, "message": "not a member", "data": []})")
                               << qint64(403) << QStringLiteral("not a member") << QStringList();
    QTest::newRow("a list of the wrong kind")
        << QByteArray(R"({"code": 0, "message": "found", "data": {"list": "zed"}})") << qint64(-1)
        << kUnknownError << QStringList();
    // A bad element is not skipped: it fails the whole answer, and so does the member with a
    // textual role in the next row.
    QTest::newRow("an element that is no map")
        << QByteArray(R"({"code": 0, "message": "found", "data": [7]})") << qint64(-1) << kUnknownError
        << QStringList();
    QTest::newRow("a member of the wrong kind")
        << QByteArray(R"({"code": 0, "message": "found", "data": [{"role": "admin"}]})") << qint64(-1)
        << kUnknownError << QStringList();
}

void TstChatOperations::memberSearchReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QStringList, usernames);

    ChatWorld& w = *m_world;
    // The keyword passed below is a null QString, and the scripted reply comes back regardless of
    // it.
    w.service().scriptRaw(QStringLiteral("/api/v1/chat/{id}/members/search"), 200, reply, "application/json");
    const api::ApiResponse<QList<ChatMember>> answer =
        await(w.chat().searchMembers(QStringLiteral("3"), QString()));
    QCOMPARE(answer.code(), code);
    QCOMPARE(answer.message(), message);
    QVERIFY(answer.data());  // always a list
    QStringList got;
    for (const ChatMember& member : *answer.data()) {
        got.append(member.username);
    }
    // Names are compared in order, so the members must keep the order of the reply.
    QCOMPARE(got, usernames);
}

// Join requests have message rules of their own. With code 0 and a readable map the message is
// replaced by "success"; otherwise the reply's message is kept, and a missing or blank one gives
// way to a text in the current language. Unlike the member search, a failure here carries no data
// at all.
void TstChatOperations::joinRequestReplies_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");  // -1: no data

    // "fetched" from the reply is lost in favour of "success". The id comes as the number 12 and
    // is checked as text below.
    QTest::newRow("success says success")
        << QStringLiteral("en") << QByteArray(R"({"code": 0, "message": "fetched", "data": {"list": [
                                                 {"id": 12, "nickname": "Ann", "created_at": "2024-02-03T04:05:06Z"}]}})")
        << qint64(0) << QStringLiteral("success") << 1;
    // A map without a list is a success with an empty list, count 0, not an answer without data.
    QTest::newRow("no list") << QStringLiteral("en")
                             << QByteArray(R"({"code": 0, "message": "fetched", "data": {}})") << qint64(0)
                             << QStringLiteral("success") << 0;
    QTest::newRow("code 0 without data keeps the message")
        << QStringLiteral("en") << QByteArray(R"({"code": 0, "message": "nothing"})") << qint64(0)
        << QStringLiteral("nothing") << -1;
    // The fallback text speaks of a failure although the code stays 0, because there is neither
    // data nor a message to show.
    QTest::newRow("code 0 without data or message")
        << QStringLiteral("en") << QByteArray(R"({"code": 0, "message": "", "data": null})") << qint64(0)
        << QStringLiteral("Request failed.") << -1;
    QTest::newRow("refusal with its message")
        << QStringLiteral("en") << QByteArray(R"({"code": 403, "message": "admins only"})") << qint64(403)
        << QStringLiteral("admins only") << -1;
    // A message of blanks counts as missing. The next row leaves the key out altogether, and both
    // end in the fallback text, each in its own language.
    QTest::newRow("refusal without a message, simplified Chinese")
        << QStringLiteral("zh_CN") << QByteArray(R"({"code": 500, "message": "  "})") << qint64(500)
        << QStringLiteral("请求失败") << -1;
    QTest::newRow("refusal without a message, traditional Chinese")
        << QStringLiteral("zh_TW") << QByteArray(R"({"code": 500})") << qint64(500)
        << QStringLiteral("請求失敗") << -1;
    // One unreadable time fails the whole list: the answer has no data, rather than the remaining
    // fields or an empty list.
    QTest::newRow("a creation time that is no date")
        << QStringLiteral("en")
        << QByteArray(
               R"({"code": 0, "message": "", "data": {"list": [{"id": 1, "created_at": "yesterday"}]}})")
        << qint64(-1) << kUnknownError << -1;
    // Ids may be numbers, but a nickname must be text, so 5 is an error.
    QTest::newRow("a nickname of the wrong kind")
        << QStringLiteral("en")
        << QByteArray(R"({"code": 0, "message": "", "data": {"list": [{"nickname": 5}]}})") << qint64(-1)
        << kUnknownError << -1;
    QTest::newRow("data that is no map")
        << QStringLiteral("en") << QByteArray(R"({"code": 0, "message": "", "data": [{"id": 1}]})")
        << qint64(-1) << kUnknownError << -1;
}

void TstChatOperations::joinRequestReplies() {
    QFETCH(QString, language);
    QFETCH(QByteArray, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(int, count);

    // The language is global and chooses the fallback text, so it is set before the request. A
    // row's language other than "en" and "zh_TW" ends up as simplified Chinese.
    AppLocalizations::setCurrentLanguage(language == u"en"      ? AppLanguage::en
                                         : language == u"zh_TW" ? AppLanguage::zhTW
                                                                : AppLanguage::zhCN);
    ChatWorld& w = *m_world;
    w.service().scriptRaw(QStringLiteral("/api/v1/chat/{id}/join-requests"), 200, reply, "application/json");
    const api::ApiResponse<QList<JoinRequest>> answer = await(w.chat().getJoinRequests(QStringLiteral("8")));
    QCOMPARE(answer.code(), code);
    QCOMPARE(answer.message(), message);
    // -1 marks an answer without data and keeps it apart from 0, an empty list.
    QCOMPARE(answer.data() ? int(answer.data()->size()) : -1, count);
    // Only the first row expects one request, so its id and time can be checked here. A further
    // row with a count of 1 would have to use the same id and time.
    if (count == 1) {
        QCOMPARE(answer.data()->first().id, QStringLiteral("12"));
        QCOMPARE(answer.data()->first().createdAt, *Timestamp::parseIso8601(u"2024-02-03T04:05:06Z"));
    }
}
