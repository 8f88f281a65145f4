// The message search, media gallery, announcement, scheduled-message and global-search
// operations of ChatService against the service double over real HTTP.
#include "tests/chat_operations/chat_world.h"
#include "tests/chat_operations/tst_chat_operations.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::RecordedRequest;

namespace {

// The ids are kept as text because they replace placeholders in paths and bodies; the operations
// that need a number turn them back with toLongLong.
struct SearchIds {
    QString chat;  // a group "Team": me owner, other member
    QString announcement;
    QString rule;
};

using SearchOperation = std::function<qint64(ChatService&, const SearchIds&)>;

// Used by both the setup of requests() and the operation under test. The body in the row
// "createAutoMessage daily" spells out the same values, so the two have to be changed together.
ChatAutoMessagePayload dailyPayload() {
    ChatAutoMessagePayload payload;
    payload.title = QStringLiteral("Morning");
    payload.content = QStringLiteral("Good morning");
    payload.messageType = 1;
    payload.scheduleType = QStringLiteral("daily");
    payload.dailyTime = QStringLiteral("08:30");
    return payload;
}

// Maps the operation names used in requests_data to one service call each, returning the reply's
// code. The arguments are fixed here and appear again in the expected query or body of the row, so
// a change here needs the same change there. The table is static, so the returned reference stays
// valid.
const QHash<QString, SearchOperation>& searchOperations() {
    static const QHash<QString, SearchOperation> table{
        {QStringLiteral("searchMessages"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.searchMessages(ids.chat, QStringLiteral("one"))).code();
         }},
        {QStringLiteral("getChatMediaCounts"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.getChatMediaCounts(ids.chat)).code();
         }},
        {QStringLiteral("getChatMedia"),
         [](ChatService& chat, const SearchIds& ids) {
             // Passes page 2 and no limit; the limit=20 in the expected query is added by the
             // service.
             return await(chat.getChatMedia(ids.chat, QStringLiteral("media"), 2)).code();
         }},
        {QStringLiteral("getAnnouncements"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.getAnnouncements(ids.chat, 1, 10)).code();
         }},
        {QStringLiteral("createAnnouncement"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.createAnnouncement(ids.chat, QStringLiteral("Meeting at 5"))).code();
         }},
        {QStringLiteral("updateAnnouncement"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.updateAnnouncement(ids.chat, ids.announcement.toLongLong(),
                                                  QStringLiteral("At 6")))
                 .code();
         }},
        {QStringLiteral("deleteAnnouncement"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.deleteAnnouncement(ids.chat, ids.announcement.toLongLong())).code();
         }},
        {QStringLiteral("getAutoMessages"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.getAutoMessages(ids.chat)).code();
         }},
        {QStringLiteral("createAutoMessage"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.createAutoMessage(ids.chat, dailyPayload())).code();
         }},
        {QStringLiteral("createAutoMessageImage"),
         [](ChatService& chat, const SearchIds& ids) {
             // Leaves title and content unset, so the expected body has neither key.
             ChatAutoMessagePayload payload;
             payload.messageType = 2;
             payload.media = QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/a.png")},
                                         {QStringLiteral("width"), 640}};
             payload.scheduleType = QStringLiteral("once");
             // Given at +08:00 on purpose: 08:00 there is midnight UTC, so the row shows that the
             // body carries the converted time and not the local one.
             payload.sendAt = *Timestamp::parseIso8601(u"2099-01-02T08:00:00+08:00");
             return await(chat.createAutoMessage(ids.chat, payload)).code();
         }},
        {QStringLiteral("createAutoMessageInterval"),
         [](ChatService& chat, const SearchIds& ids) {
             // The message type is left unset and must be missing from the body, whereas enabled
             // is sent as false.
             ChatAutoMessagePayload payload;
             payload.content = QStringLiteral("Drink water");
             payload.scheduleType = QStringLiteral("interval");
             payload.intervalMinutes = 90;
             payload.enabled = false;
             return await(chat.createAutoMessage(ids.chat, payload)).code();
         }},
        {QStringLiteral("updateAutoMessage"),
         [](ChatService& chat, const SearchIds& ids) {
             // Only the switch is set, so the PUT body has to be exactly {"enabled": false}.
             ChatAutoMessagePayload payload;
             payload.enabled = false;
             return await(chat.updateAutoMessage(ids.chat, ids.rule.toLongLong(), payload)).code();
         }},
        {QStringLiteral("deleteAutoMessage"),
         [](ChatService& chat, const SearchIds& ids) {
             return await(chat.deleteAutoMessage(ids.chat, ids.rule.toLongLong())).code();
         }},
        {QStringLiteral("globalSearch"),
         [](ChatService& chat, const SearchIds&) {
             // Takes no ids, since this search is not bound to a chat. The scope and the limit of
             // 8 in the expected query come from the service.
             return await(chat.globalSearch(QStringLiteral("ann"), 2)).code();
         }},
    };
    return table;
}

// Lets the rows name ids that exist only once the test has created its chat, announcement and
// rule. A text without placeholders passes through unchanged.
QString substituteSearchIds(QString text, const SearchIds& ids) {
    return text.replace(u"{chat}"_s, ids.chat)
        .replace(u"{announcement}"_s, ids.announcement)
        .replace(u"{rule}"_s, ids.rule);
}

// Expects a path that starts with a slash, as it is joined to the base as it stands.
QString media(const QString& path) {
    return api::ApiConfig::mediaBaseUrl() + path;
}

}  // namespace

void TstChatSearch::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ChatWorld>();
    QVERIFY(m_world->start());
}

void TstChatSearch::cleanup() {
    // The world goes first and the language is changed after it, so nothing in the world is alive
    // when the language switches back.
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstChatSearch::requests_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<QByteArray>("body");

    // Adds the "/api/v1" prefix to the path, so rows give the part after it. The defaults are
    // demands and not gaps: without a query the request must have none, and without a body its
    // body must be empty.
    const auto row = [](const char* name, const char* operation, const char* method, const char* path,
                        const QStringList& query = {}, const char* body = "") {
        QTest::newRow(name) << QString::fromUtf8(operation) << QByteArray(method)
                            << QString::fromUtf8("/api/v1") + QString::fromUtf8(path) << query
                            << QByteArray(body);
    };
    // Query items are compared as an ordered list, so the rows must name them in the order in
    // which they are sent.
    row("searchMessages", "searchMessages", "GET", "/chat/{chat}/search", {u"keyword=one"_s});
    // The media endpoints take the chat id in the query, unlike the search, announcement and
    // scheduled-message ones, which have it in the path.
    row("getChatMediaCounts", "getChatMediaCounts", "GET", "/message/media/count", {u"chat_id={chat}"_s});
    row("getChatMedia", "getChatMedia", "GET", "/message/media",
        {u"chat_id={chat}"_s, u"type=media"_s, u"page=2"_s, u"limit=20"_s});
    row("getAnnouncements", "getAnnouncements", "GET", "/chat/{chat}/announcements",
        {u"page=1"_s, u"page_size=10"_s});
    row("createAnnouncement", "createAnnouncement", "POST", "/chat/{chat}/announcements", {},
        R"({"content": "Meeting at 5"})");
    row("updateAnnouncement", "updateAnnouncement", "PUT", "/chat/{chat}/announcements/{announcement}", {},
        R"({"content": "At 6"})");
    row("deleteAnnouncement", "deleteAnnouncement", "DELETE", "/chat/{chat}/announcements/{announcement}");
    row("getAutoMessages", "getAutoMessages", "GET", "/chat/{chat}/auto-messages");
    row("createAutoMessage daily", "createAutoMessage", "POST", "/chat/{chat}/auto-messages", {},
        R"({"title": "Morning", "content": "Good morning", "message_type": 1, "schedule_type": "daily",
            "daily_time": "08:30", "enabled": true})");
    row("createAutoMessage image once, time in UTC", "createAutoMessageImage", "POST",
        "/chat/{chat}/auto-messages", {},
        R"({"message_type": 2, "media": {"url": "/uploads/a.png", "width": 640}, "schedule_type": "once",
            "send_at": "2099-01-02T00:00:00.000000Z", "enabled": true})");
    // The 90 minutes go out unchanged under "interval_minutes"; the client does no conversion to
    // seconds.
    row("createAutoMessage interval in minutes", "createAutoMessageInterval", "POST",
        "/chat/{chat}/auto-messages", {},
        R"({"content": "Drink water", "schedule_type": "interval", "interval_minutes": 90, "enabled": false})");
    row("updateAutoMessage, the enable switch only", "updateAutoMessage", "PUT",
        "/chat/{chat}/auto-messages/{rule}", {}, R"({"enabled": false})");
    row("deleteAutoMessage", "deleteAutoMessage", "DELETE", "/chat/{chat}/auto-messages/{rule}");
    row("globalSearch", "globalSearch", "GET", "/search/global",
        {u"keyword=ann"_s, u"scope=all"_s, u"limit=8"_s, u"page=2"_s});
}

void TstChatSearch::requests() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QStringList, query);
    QFETCH(QByteArray, body);

    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    // The number beside each user is the role: 3 for the owner, 1 for a plain member.
    // Announcements and scheduled messages can be created below because the acting user owns the
    // chat.
    const qint64 chat = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    w.addText(chat, other, QStringLiteral("one"), 30);
    SearchIds ids;
    ids.chat = QString::number(chat);
    // An announcement and a rule are created for every row, also those that do not use them, so
    // that the update and delete operations have a real target and can return code 0.
    const api::ApiResponse<QJsonValue> announcement =
        await(w.chat().createAnnouncement(ids.chat, QStringLiteral("First")));
    QVERIFY(announcement.data());
    ids.announcement = QString::number(announcement.data()->toObject().value(u"id").toInteger());
    const api::ApiResponse<ChatAutoMessage> rule =
        await(w.chat().createAutoMessage(ids.chat, dailyPayload()));
    QCOMPARE(rule.code(), qint64(0));
    REQUIRE_DATA(rule);
    ids.rule = QString::number(rule.data()->id);
    w.nextRequest();
    // Drops the requests made by the setup. Without this the check for exactly one request below
    // would count them as well.
    w.service().clearRequests();

    // QHash::value returns an empty function for an unknown name, and calling that would throw;
    // this check turns a misspelt row into a readable failure.
    QVERIFY2(searchOperations().contains(operation), qPrintable(operation));
    QCOMPARE(searchOperations().value(operation)(w.chat(), ids), qint64(0));

    const QList<RecordedRequest> sent = w.service().requests();
    // Exactly one request: an extra call or a repeated one would fail here even if its answer were
    // right.
    QCOMPARE(sent.size(), 1);
    const RecordedRequest& request = sent.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, substituteSearchIds(path, ids));
    QStringList expectedQuery;
    for (const QString& item : query) {
        expectedQuery.append(substituteSearchIds(item, ids));
    }
    QCOMPARE(queryOf(request), expectedQuery);
    if (body.isEmpty()) {
        QVERIFY(request.body.isEmpty());
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject expected =
            QJsonDocument::fromJson(substituteSearchIds(QString::fromUtf8(body), ids).toUtf8()).object();
        // Guards the row and not the service: a body that is malformed JSON parses to an empty
        // object, and the comparison below would then be made against nothing.
        QVERIFY(!expected.isEmpty());
        // Compares parsed objects, so spacing and key order in the row do not matter, but an extra
        // key does.
        QCOMPARE(request.jsonObject(), expected);
    }
}

void TstChatSearch::valuesFromOutsideKeepTheirCharacters() {
    ChatWorld& w = *m_world;
    // Holds characters that have a meaning in a URL. If the slash, "?" or "#" went out unescaped,
    // the id would end early or the route would not match, and an unescaped "%2F" would arrive as
    // a slash.
    const QString chatId = QStringLiteral("7/search?x=1#y %2F+&");
    // The "&" and "=" would split the value into further query items if they were not escaped, and
    // "%41" would arrive as "A" if it were sent as it stands.
    const QString text = QStringLiteral("a+b&c=%41 d/e");
    QStringList captured;
    // Builds a handler for one route that notes the pattern, the id from the path and the decoded
    // query items. Patterns without {id} leave the second field empty, which explains the "||" in
    // the expected lines.
    const auto capture = [&captured](const QString& pattern) {
        // The pattern is copied into the handler, since the handler runs long after this call has
        // returned. The list is held by reference so that all handlers add to the same one.
        return [&captured, pattern](const FakeRequest& request) {
            QStringList line{pattern, request.pathArg(QStringLiteral("id"))};
            for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
                line.append(key + u'=' + value);
            }
            captured.append(line.join(u'|'));
            // The answers are not looked at in this test, so an empty map is enough for all five
            // routes.
            return FakeReply::ok(QJsonObject{});
        };
    };
    for (const QString& pattern :
         {u"/api/v1/chat/{id}/search"_s, u"/api/v1/message/media"_s, u"/api/v1/message/media/count"_s,
          u"/api/v1/search/global"_s, u"/api/v1/chat/{id}/auto-messages"_s}) {
        w.service().registerRoute("GET", pattern, capture(pattern));
    }
    // The calls run one after another, and their order is the order of the expected lines below.
    await(w.chat().searchMessages(chatId, text));
    await(w.chat().getChatMedia(chatId, text, 1));
    await(w.chat().getChatMediaCounts(chatId));
    await(w.chat().globalSearch(text, 1));
    await(w.chat().getAutoMessages(chatId));
    QCOMPARE(captured,
             (QStringList{
                 u"/api/v1/chat/{id}/search|"_s + chatId + u"|keyword=" + text,
                 u"/api/v1/message/media||chat_id="_s + chatId + u"|type=" + text + u"|page=1|limit=20",
                 u"/api/v1/message/media/count||chat_id="_s + chatId,
                 u"/api/v1/search/global||keyword="_s + text + u"|scope=all|limit=8|page=1",
                 u"/api/v1/chat/{id}/auto-messages|"_s + chatId,
             }));
}

void TstChatSearch::messageSearch() {
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 chat = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    // The last number is the age in minutes before the virtual clock's start, so a larger number
    // means an older message: this one is from 23:30 on the day before.
    const QString older = w.addText(chat, other, QStringLiteral("Hello world"), 30);
    w.addText(chat, w.me, QStringLiteral("bye"), 20);
    const QString newer = w.addMessage(chat, w.me, 1, {{u"text"_s, u"oh, HELLO again"_s}}, 10,
                                       {{u"sender_avatar"_s, u"/uploads/me.png"_s}});
    // Contains the keyword and is the newest of all, yet it is revoked; if revoked messages were
    // found, there would be three hits and this one would come first.
    const QString revoked =
        w.addMessage(chat, other, 1, {{u"text"_s, u"hello, gone"_s}}, 5, {{u"is_revoked"_s, true}});
    Q_UNUSED(revoked);

    const api::ApiResponse<SearchMessageResult> found =
        await(w.chat().searchMessages(QString::number(chat), QStringLiteral("hello")));
    QCOMPARE(found.code(), qint64(0));
    QVERIFY(found.data());
    // "Hello world" and "oh, HELLO again" both match "hello", so case does not matter and the word
    // may stand anywhere in the text. "bye" and the revoked message are left out.
    QCOMPARE(found.data()->items.size(), 2);
    const SearchMessageItem& first = found.data()->items.first();
    // Hits come newest first: the message from 10 minutes ago stands before the one from 30
    // minutes ago.
    QCOMPARE(first.id, newer);
    QCOMPARE(first.text(), QStringLiteral("oh, HELLO again"));
    QCOMPARE(first.senderName, std::optional<QString>(QStringLiteral("Me")));
    QCOMPARE(first.senderAvatar, std::optional<QString>(media(u"/uploads/me.png"_s)));
    // Ten minutes before 2024-01-01T00:00:00Z.
    QCOMPARE(first.createdAt, *Timestamp::parseIso8601(u"2023-12-31T23:50:00Z"));
    QCOMPARE(found.data()->items.at(1).id, older);
    // Only the newer message was stored with a sender avatar, so the older one has to report none
    // and not an empty address.
    QVERIFY(!found.data()->items.at(1).senderAvatar);

    // Outside the chat the search is refused as it came.
    const qint64 foreign = w.addChat(2, QStringLiteral("Other"), {{other, 3}});
    const api::ApiResponse<SearchMessageResult> refused =
        await(w.chat().searchMessages(QString::number(foreign), QStringLiteral("hello")));
    // The refusal keeps the server's own code and message and is not turned into the general error
    // used for unreadable replies.
    QCOMPARE(refused.code(), qint64(403));
    QCOMPARE(refused.message(), QStringLiteral("not a member of this chat"));
    QVERIFY(!refused.data());
}

void TstChatSearch::gallery() {
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 chatId = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    const QString chat = QString::number(chatId);
    // 25 pictures do not fit on one page of 20, so paging can be tested. The ages run from 100
    // minutes for p0 down to 76 for p24, which makes p24 the newest.
    for (int i = 0; i < 25; ++i) {
        w.addMessage(chatId, other, 2,
                     {{u"media"_s, QJsonObject{{u"url"_s, u"/uploads/p%1.jpg"_s.arg(i)},
                                               {u"thumbnail"_s, u"/uploads/p%1_t.jpg"_s.arg(i)}}}},
                     100 - i);
    }
    w.addMessage(chatId, other, 4,
                 {{u"voice"_s, QJsonObject{{u"url"_s, u"/uploads/v.m4a"_s}, {u"duration"_s, 7}}}}, 50);
    w.addMessage(
        chatId, w.me, 5,
        {{u"file"_s,
          QJsonObject{{u"url"_s, u"/uploads/f.pdf"_s}, {u"name"_s, u"plan.pdf"_s}, {u"size"_s, 2048}}}},
        40);
    // Two plain texts of the same type, of which only this one contains an address; the link count
    // of 1 shows that links are found in the text.
    w.addText(chatId, w.me, QStringLiteral("see https://example.org"), 30);
    w.addText(chatId, w.me, QStringLiteral("no link here"), 20);

    const api::ApiResponse<ChatMediaCounts> counts = await(w.chat().getChatMediaCounts(chat));
    // The 25 pictures, one voice message, one file and one text with a link.
    QCOMPARE(counts.data(), std::optional<ChatMediaCounts>(ChatMediaCounts{25, 1, 1, 1}));

    const api::ApiResponse<ChatMediaResult> first =
        await(w.chat().getChatMedia(chat, QStringLiteral("media"), 1));
    QVERIFY(first.data());
    QCOMPARE(first.data()->total, qint64(25));
    // The page holds 20 items while the total still says 25.
    QCOMPARE(first.data()->items.size(), 20);
    // Newest first, so the first page opens with p24.
    QCOMPARE(first.data()->items.first().mediaUrl(), std::optional<QString>(media(u"/uploads/p24.jpg"_s)));
    QCOMPARE(first.data()->items.first().thumbnailUrl(),
             std::optional<QString>(media(u"/uploads/p24_t.jpg"_s)));
    QCOMPARE(first.data()->items.first().type, qint64(2));
    const api::ApiResponse<ChatMediaResult> second =
        await(w.chat().getChatMedia(chat, QStringLiteral("media"), 2));
    REQUIRE_DATA(second);
    // 25 minus the 20 of the first page. The last of them is p0, the oldest picture.
    QCOMPARE(second.data()->items.size(), 5);
    QCOMPARE(second.data()->items.last().mediaUrl(), std::optional<QString>(media(u"/uploads/p0.jpg"_s)));

    const api::ApiResponse<ChatMediaResult> voices =
        await(w.chat().getChatMedia(chat, QStringLiteral("voice"), 1));
    REQUIRE_DATA(voices);
    QCOMPARE(voices.data()->items.size(), 1);
    QCOMPARE(voices.data()->items.first().voiceUrl(), std::optional<QString>(media(u"/uploads/v.m4a"_s)));
    // The duration sits in the voice map itself, which is where the getter looks when such a map
    // is present.
    QCOMPARE(voices.data()->items.first().duration(), std::optional<qint64>(7));
    const api::ApiResponse<ChatMediaResult> files =
        await(w.chat().getChatMedia(chat, QStringLiteral("file"), 1));
    REQUIRE_DATA(files);
    QCOMPARE(files.data()->items.first().fileName(), std::optional<QString>(QStringLiteral("plan.pdf")));
    QCOMPARE(files.data()->items.first().fileSize(), std::optional<qint64>(2048));
    QCOMPARE(files.data()->items.first().senderName, std::optional<QString>(QStringLiteral("Me")));
    const api::ApiResponse<ChatMediaResult> links =
        await(w.chat().getChatMedia(chat, QStringLiteral("link"), 1));
    REQUIRE_DATA(links);
    QCOMPARE(links.data()->items.first().text(),
             std::optional<QString>(QStringLiteral("see https://example.org")));

    // A kind that does not exist is refused with 400 and gives no page, where an empty page would
    // look like a chat without media.
    const api::ApiResponse<ChatMediaResult> unknown =
        await(w.chat().getChatMedia(chat, QStringLiteral("gif"), 1));
    QCOMPARE(unknown.code(), qint64(400));
    QVERIFY(!unknown.data());
}

void TstChatSearch::announcements() {
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const QString chat = QString::number(w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}}));
    QList<qint64> ids;
    // Twelve notices make a full page of ten and a second page of two. Their ids are collected in
    // order of creation, so ids.last() is "Notice 12".
    for (int i = 1; i <= 12; ++i) {
        const api::ApiResponse<QJsonValue> created =
            await(w.chat().createAnnouncement(chat, QStringLiteral("Notice %1").arg(i)));
        QCOMPARE(created.code(), qint64(0));
        REQUIRE_DATA(created);
        ids.append(created.data()->toObject().value(u"id").toInteger());
    }

    const api::ApiResponse<AnnouncementListResult> latest = await(w.chat().getAnnouncements(chat, 1, 10));
    QVERIFY(latest.data());
    QCOMPARE(latest.data()->total, qint64(12));
    QCOMPARE(latest.data()->items.size(), 10);
    const AnnouncementItem& newest = latest.data()->items.first();
    // The list starts with the newest notice, although it was created last.
    QCOMPARE(newest.id, ids.last());
    QCOMPARE(newest.content, QStringLiteral("Notice 12"));
    QCOMPARE(newest.authorName, std::optional<QString>(QStringLiteral("Me")));
    const api::ApiResponse<AnnouncementListResult> rest = await(w.chat().getAnnouncements(chat, 2, 10));
    REQUIRE_DATA(rest);
    QCOMPARE(rest.data()->items.size(), 2);
    // The oldest notice ends the second page, so the order runs on across pages.
    QCOMPARE(rest.data()->items.last().content, QStringLiteral("Notice 1"));

    QCOMPARE(await(w.chat().updateAnnouncement(chat, ids.last(), QStringLiteral("Moved"))).code(), qint64(0));
    QCOMPARE(await(w.chat().deleteAnnouncement(chat, ids.first())).code(), qint64(0));
    // Deleting the same notice again is not silently accepted: the second attempt gets 404 with
    // the server's message.
    const api::ApiResponse<QJsonValue> gone = await(w.chat().deleteAnnouncement(chat, ids.first()));
    QCOMPARE(gone.code(), qint64(404));
    QCOMPARE(gone.message(), QStringLiteral("announcement not found"));
    w.nextRequest();
    const api::ApiResponse<AnnouncementListResult> after = await(w.chat().getAnnouncements(chat, 1, 20));
    REQUIRE_DATA(after);
    // Twelve less the one deleted; the update replaced a text and added nothing.
    QCOMPARE(after.data()->total, qint64(11));
    // The edited notice was the newest before and keeps its place with the new text.
    QCOMPARE(after.data()->items.first().content, QStringLiteral("Moved"));

    // Members read them; only admins write.
    w.actAs(other);
    w.nextRequest();
    const api::ApiResponse<AnnouncementListResult> asMember = await(w.chat().getAnnouncements(chat, 1, 20));
    QVERIFY(asMember.data());
    // Reading is open to a plain member, who sees the same eleven notices as the owner; the
    // refusal below concerns creating.
    QCOMPARE(asMember.data()->total, qint64(11));
    const api::ApiResponse<QJsonValue> refused =
        await(w.chat().createAnnouncement(chat, QStringLiteral("Mine")));
    QCOMPARE(refused.code(), qint64(403));
    QCOMPARE(refused.message(), QStringLiteral("only the owner or an admin may do this"));
}

void TstChatSearch::scheduledMessages() {
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const QString chat = QString::number(w.addChat(3, QStringLiteral("News"), {{w.me, 3}, {other, 1}}));

    ChatAutoMessagePayload interval;
    interval.title = QStringLiteral("Water");
    interval.content = QStringLiteral("Drink water");
    interval.scheduleType = QStringLiteral("interval");
    // Sent as 5 minutes and read back as 300 seconds, which is checked further down.
    interval.intervalMinutes = 5;
    const api::ApiResponse<ChatAutoMessage> created = await(w.chat().createAutoMessage(chat, interval));
    QCOMPARE(created.code(), qint64(0));
    QVERIFY(created.data());
    // A copy, because the rule's id is still needed for the update and both deletions.
    const ChatAutoMessage rule = *created.data();
    QVERIFY(rule.id > 0);
    QCOMPARE(rule.title, QStringLiteral("Water"));
    QCOMPARE(rule.scheduleType, QStringLiteral("interval"));
    QCOMPARE(rule.intervalSeconds, qint64(300));
    // The payload named no message type, so the rule comes back with type 1.
    QCOMPARE(rule.messageType, qint64(1));
    QVERIFY(rule.enabled);
    // An interval rule gets its next run from the server, while the send time stays empty since it
    // belongs to rules that run once.
    QVERIFY(rule.nextRunAt);
    QVERIFY(!rule.sendAt);

    ChatAutoMessagePayload image;
    image.messageType = 2;
    // An image rule is accepted without any text content. The daily rule further down has neither
    // media nor content and is refused.
    image.media = QJsonObject{{u"url"_s, u"/uploads/poster.png"_s}};
    image.scheduleType = QStringLiteral("once");
    image.sendAt = *Timestamp::parseIso8601(u"2099-06-01T12:00:00+02:00");
    const api::ApiResponse<ChatAutoMessage> once = await(w.chat().createAutoMessage(chat, image));
    QCOMPARE(once.code(), qint64(0));
    REQUIRE_DATA(once);
    // 12:00 at +02:00 is 10:00Z; the time survives the way to the server and back as the same
    // instant.
    QCOMPARE(once.data()->sendAt,
             std::optional<Timestamp>(*Timestamp::parseIso8601(u"2099-06-01T10:00:00Z")));
    QCOMPARE(once.data()->media.value(u"url").toString(), QStringLiteral("/uploads/poster.png"));

    // The enable switch changes that alone.
    ChatAutoMessagePayload off;
    off.enabled = false;
    const api::ApiResponse<ChatAutoMessage> disabled = await(w.chat().updateAutoMessage(chat, rule.id, off));
    QCOMPARE(disabled.code(), qint64(0));
    REQUIRE_DATA(disabled);
    QCOMPARE(disabled.data()->enabled, false);
    // A rule that is switched off has no next run any more.
    QVERIFY(!disabled.data()->nextRunAt);
    // Content and interval were not part of the update and must come back unchanged. They would be
    // lost if the payload sent empty values for unset fields.
    QCOMPARE(disabled.data()->content, QStringLiteral("Drink water"));
    QCOMPARE(disabled.data()->intervalSeconds, qint64(300));

    const api::ApiResponse<QList<ChatAutoMessage>> listed = await(w.chat().getAutoMessages(chat));
    QCOMPARE(listed.code(), qint64(0));
    QVERIFY(listed.data());
    QCOMPARE(listed.data()->size(), 2);
    // Rules are listed in order of creation, and the first equals the record returned by the
    // update in all compared fields, so the change was stored and not just echoed.
    QCOMPARE(listed.data()->first(), *disabled.data());

    ChatAutoMessagePayload empty;
    empty.scheduleType = QStringLiteral("daily");
    empty.dailyTime = QStringLiteral("09:00");
    const api::ApiResponse<ChatAutoMessage> invalid = await(w.chat().createAutoMessage(chat, empty));
    // The schedule is complete here, so the refusal is about the missing content alone.
    QCOMPARE(invalid.code(), qint64(400));
    QCOMPARE(invalid.message(), QStringLiteral("content required"));
    QVERIFY(!invalid.data());

    QCOMPARE(await(w.chat().deleteAutoMessage(chat, rule.id)).code(), qint64(0));
    // As with announcements, a second deletion of the same rule gets 404.
    QCOMPARE(await(w.chat().deleteAutoMessage(chat, rule.id)).code(), qint64(404));
    w.nextRequest();
    const api::ApiResponse<QList<ChatAutoMessage>> left = await(w.chat().getAutoMessages(chat));
    QVERIFY(left.data());
    // Two rules less the deleted one leaves the image rule.
    QCOMPARE(left.data()->size(), 1);

    w.actAs(other);
    w.nextRequest();
    // Stricter than announcements: a plain member may not even read the scheduled messages.
    const api::ApiResponse<QList<ChatAutoMessage>> refused = await(w.chat().getAutoMessages(chat));
    QCOMPARE(refused.code(), qint64(403));
    QVERIFY(!refused.data());
}

void TstChatSearch::globalSearch() {
    ChatWorld& w = *m_world;
    const qint64 annabel = w.addUser(QStringLiteral("annabel"), QStringLiteral("Annabel"));
    w.addUser(QStringLiteral("zoe"), QStringLiteral("Zoe"));
    const qint64 team = w.addChat(2, QStringLiteral("Annual meeting"), {{w.me, 3}, {annabel, 1}});
    // The acting user is not in this chat. Its message below matches the keyword and is younger
    // than the ten in the team chat, so it would come first if the search looked beyond the user's
    // own chats.
    const qint64 elsewhere = w.addChat(2, QStringLiteral("Annex"), {{annabel, 3}});
    // The ages run from 100 minutes down to 91, so "annual plan 9" is the newest. Ten messages are
    // two more than a page of 8 holds.
    for (int i = 0; i < 10; ++i) {
        w.addText(team, annabel, QStringLiteral("annual plan %1").arg(i), 100 - i);
    }
    w.addText(elsewhere, annabel, QStringLiteral("annual secret"), 5);
    w.addMessage(team, w.me, 5,
                 {{u"file"_s, QJsonObject{{u"url"_s, u"/uploads/r.pdf"_s}, {u"name"_s, u"Annual.pdf"_s}}}},
                 3);

    const api::ApiResponse<GlobalSearchResult> first =
        await(w.chat().globalSearch(QStringLiteral("annu"), 1));
    QCOMPARE(first.code(), qint64(0));
    QVERIFY(first.data());
    const GlobalSearchResult& page1 = *first.data();
    QCOMPARE(page1.page, qint64(1));
    // "annu" is not part of "Annabel", so there is no contact hit although both names begin alike.
    QCOMPARE(page1.contacts.size(), 0);
    QCOMPARE(page1.chats.size(), 1);
    QCOMPARE(page1.chats.first().title, QStringLiteral("Annual meeting"));
    QCOMPARE(page1.chats.first().chatType, std::optional<qint64>(2));
    // The limit of 8 holds per kind: eight messages come back next to one chat and one file, not
    // eight hits in all.
    QCOMPARE(page1.messages.size(), 8);
    QCOMPARE(page1.messages.first().text(), QStringLiteral("annual plan 9"));
    QCOMPARE(page1.messages.first().chatName, std::optional<QString>(QStringLiteral("Annual meeting")));
    // The offsets mark "annu" in "annual plan 9": start 0, end 4, with the end just past the last
    // matching character.
    QCOMPARE(page1.messages.first().highlightStart, std::optional<qint64>(0));
    QCOMPARE(page1.messages.first().highlightEnd, std::optional<qint64>(4));
    // 91 minutes before midnight is 22:29. Both sides are optional, so the parsed time is compared
    // without being unwrapped.
    QCOMPARE(page1.messages.first().createdAt, Timestamp::parseIso8601(u"2023-12-31T22:29:00Z"));
    QCOMPARE(page1.files.size(), 1);
    QCOMPARE(page1.files.first().text(), QStringLiteral("Annual.pdf"));
    // Two of the ten messages are still to come, so only this kind announces more; the single file
    // and the single chat are complete.
    QVERIFY(page1.more(QStringLiteral("messages")));
    QVERIFY(!page1.more(QStringLiteral("files")));
    QVERIFY(!page1.more(QStringLiteral("chats")));

    const api::ApiResponse<GlobalSearchResult> second =
        await(w.chat().globalSearch(QStringLiteral("annu"), 2));
    REQUIRE_DATA(second);
    QCOMPARE(second.data()->page, qint64(2));
    // Ten matching messages less the eight of the first page, after which nothing more is
    // announced.
    QCOMPARE(second.data()->messages.size(), 2);
    QVERIFY(!second.data()->more(QStringLiteral("messages")));

    w.nextRequest();
    const api::ApiResponse<GlobalSearchResult> people =
        await(w.chat().globalSearch(QStringLiteral("BEL"), 1));
    REQUIRE_DATA(people);
    // "BEL" matches the end of "annabel", so the search ignores case and does not ask for a match
    // at the start of a name.
    QCOMPARE(people.data()->contacts.size(), 1);
    QCOMPARE(people.data()->contacts.first().id, QString::number(annabel));
    // For a contact the subtitle is the username with "@" in front, not the nickname.
    QCOMPARE(people.data()->contacts.first().subtitle, QStringLiteral("@annabel"));
    QCOMPARE(people.data()->contacts.first().highlightText,
             std::optional<QString>(QStringLiteral("Annabel")));

    const api::ApiResponse<GlobalSearchResult> blank = await(w.chat().globalSearch(QStringLiteral("  "), 1));
    // A keyword of spaces alone is refused and does not match everything.
    QCOMPARE(blank.code(), qint64(400));
    QVERIFY(!blank.data());
}

void TstChatSearch::resultReplies_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("summary");  // empty: no data

    // The code and message are what the caller should see, which differs from the reply's own when
    // its data cannot be read.
    const auto row = [](const char* name, const char* operation, const char* reply, qint64 code,
                        const QString& message, const QString& summary) {
        QTest::newRow(name) << QString::fromUtf8(operation) << QByteArray(reply) << code << message
                            << summary;
    };
    row("search: hits", "searchMessages",
        R"({"code": 0, "message": "m", "data": {"list": [{"id": 5, "content": {"text": "x"}}]}})", 0, u"m"_s,
        u"1 hits, first 5 x"_s);
    // The two spaces at the end of the summary are intended: both the id and the text of the first
    // hit are empty, and the space between them remains.
    row("search: no list", "searchMessages", R"({"code": 0, "message": "m", "data": {}})", 0, u"m"_s,
        u"0 hits, first  "_s);
    // The server said code 0, but the data cannot be read. The caller then gets code -1 with the
    // general error and no data, and the server's "m" is dropped.
    row("search: a hit that is no map", "searchMessages",
        R"({"code": 0, "message": "m", "data": {"list": [1]}})", -1, kUnknownError, QString());
    row("search: content that is no map", "searchMessages",
        R"({"code": 0, "message": "m", "data": {"list": [{"content": "x"}]}})", -1, kUnknownError, QString());
    row("search: a creation time that is no date", "searchMessages",
        R"({"code": 0, "message": "m", "data": {"list": [{"created_at": "soon"}]}})", -1, kUnknownError,
        QString());
    row("search: data that is a list", "searchMessages", R"({"code": 0, "message": "m", "data": []})", -1,
        kUnknownError, QString());
    // Null data is not a reading error: code and message stay as sent, and there is simply no
    // data.
    row("search: code 0 without data", "searchMessages", R"({"code": 0, "message": "m", "data": null})", 0,
        u"m"_s, QString());
    // The list would be readable, but a refusal gives the caller no data, only the server's code
    // and message.
    row("search: a refusal with data", "searchMessages",
        R"({"code": 451, "message": "blocked", "data": {"list": []}})", 451, u"blocked"_s, QString());
    row("counts: a count in text", "getChatMediaCounts",
        R"({"code": 0, "message": "m", "data": {"media": "3"}})", -1, kUnknownError, QString());
    // The order is media, file, link, voice, so the lone file count of 2 lands in second place.
    row("counts: missing counts are 0", "getChatMediaCounts",
        R"({"code": 0, "message": "m", "data": {"file": 2}})", 0, u"m"_s, u"0 2 0 0"_s);
    row("gallery: a total in text", "getChatMedia", R"({"code": 0, "message": "m", "data": {"total": "9"}})",
        -1, kUnknownError, QString());
    row("gallery: a sender name that is a number", "getChatMedia",
        R"({"code": 0, "message": "m", "data": {"list": [{"sender_name": 4}]}})", -1, kUnknownError,
        QString());
    // An empty item is accepted and gets type 1. The missing total reads as 0 even though one item
    // is listed.
    row("gallery: defaults", "getChatMedia", R"({"code": 0, "message": "m", "data": {"list": [{}]}})", 0,
        u"m"_s, u"1 of 0, type 1"_s);
    row("announcements: an id in text", "getAnnouncements",
        R"({"code": 0, "message": "m", "data": {"list": [{"id": "3"}]}})", -1, kUnknownError, QString());
    row("announcements: content that is a number", "getAnnouncements",
        R"({"code": 0, "message": "m", "data": {"list": [{"id": 3, "content": 5}]}})", -1, kUnknownError,
        QString());
    // Scheduled messages are read leniently: a map where a list is expected gives an empty list
    // with code 0, where the message search answers such a mismatch with -1.
    row("rules: data that is a map", "getAutoMessages",
        R"({"code": 0, "message": "m", "data": {"list": []}})", 0, u"m"_s, u"0 rules"_s);
    // The id "4" is converted and the text "false" does not disable the rule. The 7 is no map but
    // still counts as a rule with default values, hence two.
    row("rules: elements of any kind", "getAutoMessages",
        R"({"code": 0, "message": "m", "data": [{"id": "4", "enabled": "false"}, 7]})", 0, u"m"_s,
        u"2 rules, first 4 enabled"_s);
    row("rules: a refusal", "getAutoMessages", R"({"code": 403, "message": "admins only", "data": []})", 403,
        u"admins only"_s, QString());
    // Data that is no map turns into a rule made of defaults: id 0, schedule "once", enabled.
    row("new rule: data of another kind", "createAutoMessage",
        R"({"code": 0, "message": "m", "data": "saved"})", 0, u"m"_s, u"rule 0 once enabled"_s);
    // Unlike the refused search above, creating a rule keeps the data beside a code other than 0,
    // so the caller can see rule 8 together with the 409.
    row("new rule: a refusal still carries its rule", "createAutoMessage",
        R"({"code": 409, "message": "exists", "data": {"id": 8, "enabled": false}})", 409, u"exists"_s,
        u"rule 8 once disabled"_s);
    row("global: a page in text", "globalSearch", R"({"code": 0, "message": "m", "data": {"page": "2"}})", -1,
        kUnknownError, QString());
    row("global: a chat type in text", "globalSearch",
        R"({"code": 0, "message": "m", "data": {"chats": [{"chat_type": "group"}]}})", -1, kUnknownError,
        QString());
    // The page 3.7 is cut to 3, the list in place of the has_more map is ignored, and of the two
    // message elements only the map counts.
    row("global: other kinds fall back", "globalSearch",
        R"({"code": 0, "message": "m", "data": {"page": 3.7, "has_more": [true], "messages": [5, {"id": 1}]}})",
        0, u"m"_s, u"page 3, 1 messages"_s);
}

void TstChatSearch::resultReplies() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, summary);

    ChatWorld& w = *m_world;
    // Written as route patterns, so the chat id used below does not matter. Listing and creating
    // scheduled messages share a path, which causes no clash because a row makes a single call.
    const QHash<QString, QString> paths{
        {u"searchMessages"_s, u"/api/v1/chat/{id}/search"_s},
        {u"getChatMediaCounts"_s, u"/api/v1/message/media/count"_s},
        {u"getChatMedia"_s, u"/api/v1/message/media"_s},
        {u"getAnnouncements"_s, u"/api/v1/chat/{id}/announcements"_s},
        {u"getAutoMessages"_s, u"/api/v1/chat/{id}/auto-messages"_s},
        {u"createAutoMessage"_s, u"/api/v1/chat/{id}/auto-messages"_s},
        {u"globalSearch"_s, u"/api/v1/search/global"_s},
    };
    // The HTTP status is 200 in all rows; a refusal is expressed only by the code inside the body.
    w.service().scriptRaw(paths.value(operation), 200, reply, "application/json");
    const QString chat = QStringLiteral("4");
    qint64 gotCode = 0;
    QString gotMessage;
    QString gotSummary;
    // Generic because each operation returns a response with a different data type; code and
    // message are read the same way from all of them.
    const auto take = [&](const auto& answer) {
        gotCode = answer.code();
        gotMessage = answer.message();
    };
    if (operation == u"searchMessages") {
        const auto answer = await(w.chat().searchMessages(chat, QStringLiteral("k")));
        take(answer);
        if (answer.data()) {
            const QList<SearchMessageItem>& items = answer.data()->items;
            // The emptiness checks are needed because first() must not be called on an empty list,
            // and the row without a list gets here with none.
            gotSummary = u"%1 hits, first %2 %3"_s.arg(items.size())
                             .arg(items.isEmpty() ? QString() : items.first().id,
                                  items.isEmpty() ? QString() : items.first().text());
        }
    } else if (operation == u"getChatMediaCounts") {
        const auto answer = await(w.chat().getChatMediaCounts(chat));
        take(answer);
        if (answer.data()) {
            gotSummary = u"%1 %2 %3 %4"_s.arg(answer.data()->media)
                             .arg(answer.data()->file)
                             .arg(answer.data()->link)
                             .arg(answer.data()->voice);
        }
    } else if (operation == u"getChatMedia") {
        const auto answer = await(w.chat().getChatMedia(chat, QStringLiteral("media"), 1));
        take(answer);
        if (answer.data()) {
            // value(0) gives a default item when the list is empty, so no separate check is
            // needed.
            gotSummary = u"%1 of %2, type %3"_s.arg(answer.data()->items.size())
                             .arg(answer.data()->total)
                             .arg(answer.data()->items.value(0).type);
        }
    } else if (operation == u"getAnnouncements") {
        const auto answer = await(w.chat().getAnnouncements(chat, 1, 20));
        take(answer);
        if (answer.data()) {
            gotSummary = u"%1 announcements"_s.arg(answer.data()->items.size());
        }
    } else if (operation == u"getAutoMessages") {
        const auto answer = await(w.chat().getAutoMessages(chat));
        take(answer);
        if (answer.data()) {
            gotSummary = u"%1 rules"_s.arg(answer.data()->size());
            if (!answer.data()->isEmpty()) {
                gotSummary += u", first %1 %2"_s.arg(answer.data()->first().id)
                                  .arg(answer.data()->first().enabled ? u"enabled"_s : u"disabled"_s);
            }
        }
    } else if (operation == u"createAutoMessage") {
        // The content is arbitrary, since the scripted reply does not depend on what is sent.
        ChatAutoMessagePayload payload;
        payload.content = QStringLiteral("x");
        const auto answer = await(w.chat().createAutoMessage(chat, payload));
        take(answer);
        if (answer.data()) {
            gotSummary =
                u"rule %1 %2 %3"_s.arg(answer.data()->id)
                    .arg(answer.data()->scheduleType, answer.data()->enabled ? u"enabled"_s : u"disabled"_s);
        }
    } else {
        // Takes any operation not named above; a new one needs an entry in the path table and its
        // own branch, or its row would call the global search.
        const auto answer = await(w.chat().globalSearch(QStringLiteral("k"), 1));
        take(answer);
        if (answer.data()) {
            gotSummary =
                u"page %1, %2 messages"_s.arg(answer.data()->page).arg(answer.data()->messages.size());
        }
    }
    QCOMPARE(gotCode, code);
    QCOMPARE(gotMessage, message);
    // The summary is only filled when there is data, so an empty expected text also checks that
    // none was returned.
    QCOMPARE(gotSummary, summary);
}
