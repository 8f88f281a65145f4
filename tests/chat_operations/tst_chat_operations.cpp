// The chat, member and message operations of ChatService against the service double over real
// HTTP: each request as sent, and the flows the double plays (members, roles, join requests,
// forwarding, reactions, clearing). The answers to odd replies: tst_chat_operation_replies.cpp.
#include "tests/chat_operations/tst_chat_operations.h"
#include "tests/chat_operations/chat_world.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"
#include "tests/support/fake_vip_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::RecordedRequest;
using namespace Qt::StringLiterals;

namespace {

// The world every row of the request table runs in.
struct Ids {
    // Ids are kept as text, the form in which the ChatService calls below take them.
    QString me, other, third;
    QString chat;        // a group "Team": me owner, other member
    QString priv;        // me and other
    QString pub;         // a public group of other's, me outside
    QString club;        // a group of other's, me member
    QString appr;        // a public channel of mine that needs approval, with third's request pending
    QString msg;         // other's text in Team
    QString myMsg;       // my text in Team
    QString reactedMsg;  // other's text in Team that I reacted to with a thumbs-up
    QString request;     // third's join request
};

using Operation = std::function<qint64(ChatService&, const Ids&)>;

// Maps an operation name from the data table to a call with fixed arguments. Each entry waits for
// its call and reduces the answer to the code, so operations with different answer types share one
// signature. The arguments here and the path, query and body in requests_data() describe the same
// call and have to be changed together.
const QHash<QString, Operation>& operations() {
    // Built once and shared by the rows. That works because the entries capture nothing: the
    // service and the ids of the current row's world come in as parameters.
    static const QHash<QString, Operation> table{
        {QStringLiteral("createChat"),
         [](ChatService& chat, const Ids& ids) {
             NewChatOptions options;
             options.name = QStringLiteral("Crew");
             options.description = QStringLiteral("Night shift");
             options.memberIds = QStringList{ids.other};
             options.isPublic = true;
             options.avatar = QStringLiteral("/uploads/crew.png");
             return await(chat.createChat(ChatType::group, options)).code();
         }},
        {QStringLiteral("createChatPrivate"),
         [](ChatService& chat, const Ids& ids) {
             // Name, description and avatar stay unset, and the expected body lacks their keys,
             // while "is_public" goes out as false without having been given.
             NewChatOptions options;
             options.memberIds = QStringList{ids.third};
             return await(chat.createChat(ChatType::private_, options)).code();
         }},
        {QStringLiteral("joinChat"),
         [](ChatService& chat, const Ids& ids) { return await(chat.joinChat(ids.pub)).code(); }},
        {QStringLiteral("leaveChat"),
         [](ChatService& chat, const Ids& ids) { return await(chat.leaveChat(ids.club)).code(); }},
        {QStringLiteral("hideChat"),
         [](ChatService& chat, const Ids& ids) { return await(chat.hideChat(ids.chat)).code(); }},
        {QStringLiteral("toggleUnread"),
         [](ChatService& chat, const Ids& ids) { return await(chat.toggleUnread(ids.chat)).code(); }},
        {QStringLiteral("togglePin"),
         [](ChatService& chat, const Ids& ids) { return await(chat.togglePin(ids.chat)).code(); }},
        {QStringLiteral("toggleMuteChat"),
         [](ChatService& chat, const Ids& ids) { return await(chat.toggleMuteChat(ids.chat)).code(); }},
        {QStringLiteral("updateChat"),
         [](ChatService& chat, const Ids& ids) {
             // Apart from canSendMedia, each flag that has a default is set to its opposite
             // (compare the body of the row without optional keys). A flag that failed to reach
             // the request would therefore show up in the comparison.
             ChatSettingsUpdate settings;
             settings.name = QStringLiteral("Team 2");
             settings.description = QStringLiteral("Second team");
             settings.avatar = QStringLiteral("/uploads/team.png");
             settings.username = QStringLiteral("team2");
             settings.isPublic = true;
             settings.joinApproval = true;
             settings.canSendMessage = false;
             settings.canSendMedia = true;
             settings.canSendLinks = false;
             settings.canAddMembers = true;
             settings.canPinMessages = true;
             settings.allowAnonymous = false;
             settings.allowForward = true;
             settings.allowViewHistory = false;
             settings.memberProtection = true;
             return await(chat.updateChat(ids.chat, settings)).code();
         }},
        {QStringLiteral("updateChatPlain"),
         [](ChatService& chat, const Ids& ids) {
             // The description is set, though to a null QString, and goes out as "". Avatar,
             // username and the three allow... flags are left unset, and their keys must be
             // missing from the body.
             ChatSettingsUpdate settings;
             settings.name = QStringLiteral("Team");
             settings.description = QString();
             return await(chat.updateChat(ids.chat, settings)).code();
         }},
        {QStringLiteral("forwardMessage"),
         [](ChatService& chat, const Ids& ids) {
             // The private chat serves as target because the caller belongs to it as well as to
             // the source chat.
             return await(chat.forwardMessage(ids.chat, ids.msg, ids.priv)).code();
         }},
        {QStringLiteral("revokeMessage"),
         [](ChatService& chat, const Ids& ids) {
             return await(chat.revokeMessage(ids.chat, ids.myMsg)).code();
         }},
        {QStringLiteral("addReaction"),
         [](ChatService& chat, const Ids& ids) {
             return await(chat.addReaction(ids.chat, ids.msg, QStringLiteral("🎉"))).code();
         }},
        {QStringLiteral("removeReaction"),
         [](ChatService& chat, const Ids& ids) {
             // Needs the message that was seeded with the caller's own thumbs-up: taking away a
             // reaction that is not there is answered with 404, and the row expects 0.
             return await(chat.removeReaction(ids.chat, ids.reactedMsg, QStringLiteral("👍"))).code();
         }},
        {QStringLiteral("pinMessage"),
         [](ChatService& chat, const Ids& ids) { return await(chat.pinMessage(ids.chat, ids.msg)).code(); }},
        {QStringLiteral("getPinnedMessage"),
         [](ChatService& chat, const Ids& ids) { return await(chat.getPinnedMessage(ids.chat)).code(); }},
        {QStringLiteral("translateMessage"),
         [](ChatService& chat, const Ids& ids) {
             // The blanks around the message id and the language must be gone from the request.
             return await(chat.translateMessage(ids.chat, u' ' + ids.msg + u' ', QStringLiteral(" zh_TW ")))
                 .code();
         }},
        {QStringLiteral("translateText"),
         [](ChatService& chat, const Ids& ids) {
             // An id and a language made of blanks count as not given, so their keys are left out
             // of the body. What remains is the text, trimmed to "good morning".
             return await(chat.translateMessage(ids.chat, QStringLiteral("  "), QStringLiteral(" "),
                                                QStringLiteral(" good morning ")))
                 .code();
         }},
        {QStringLiteral("clearChatHistory"),
         [](ChatService& chat, const Ids& ids) { return await(chat.clearChatHistory(ids.chat)).code(); }},
        {QStringLiteral("clearChatHistoryForBoth"),
         [](ChatService& chat, const Ids& ids) {
             // Uses the private chat, since the double answers 400 to this operation on a group.
             return await(chat.clearChatHistoryForBoth(ids.priv)).code();
         }},
        {QStringLiteral("clearGroupMessages"),
         [](ChatService& chat, const Ids& ids) { return await(chat.clearGroupMessages(ids.chat)).code(); }},
        {QStringLiteral("transferOwner"),
         [](ChatService& chat, const Ids& ids) {
             return await(chat.transferOwner(ids.chat, ids.other)).code();
         }},
        {QStringLiteral("setMemberRole"),
         [](ChatService& chat, const Ids& ids) {
             // The 1 asks for admin; the request counts roles differently from the member records,
             // where an admin has 2.
             return await(chat.setMemberRole(ids.chat, ids.other, 1)).code();
         }},
        {QStringLiteral("searchMembers"),
         [](ChatService& chat, const Ids& ids) {
             return await(chat.searchMembers(ids.chat, QStringLiteral("an"))).code();
         }},
        {QStringLiteral("getJoinRequests"),
         [](ChatService& chat, const Ids& ids) { return await(chat.getJoinRequests(ids.appr)).code(); }},
        {QStringLiteral("reviewJoinRequest"),
         [](ChatService& chat, const Ids& ids) {
             // The request id is given out by the double, so requests() has to create the join
             // request and read its id before this call.
             return await(chat.reviewJoinRequest(ids.appr, ids.request, true)).code();
         }},
    };
    return table;
}

// Fills the placeholders of a path, query item or JSON body with the ids of this run. The braces
// belong to the names, so {msg} does not match inside {myMsg} or {reactedMsg}. A misspelt name is
// left as it stands and then fails the comparison.
QString substitute(QString text, const Ids& ids) {
    const QList<QPair<QString, QString>> names{
        {QStringLiteral("{me}"), ids.me},
        {QStringLiteral("{other}"), ids.other},
        {QStringLiteral("{third}"), ids.third},
        {QStringLiteral("{chat}"), ids.chat},
        {QStringLiteral("{priv}"), ids.priv},
        {QStringLiteral("{pub}"), ids.pub},
        {QStringLiteral("{club}"), ids.club},
        {QStringLiteral("{appr}"), ids.appr},
        {QStringLiteral("{msg}"), ids.msg},
        {QStringLiteral("{myMsg}"), ids.myMsg},
        {QStringLiteral("{reactedMsg}"), ids.reactedMsg},
        {QStringLiteral("{request}"), ids.request},
    };
    for (const auto& [name, value] : names) {
        text.replace(name, value);
    }
    return text;
}

// Text that is not a JSON object gives an empty object instead of an error, so the caller must
// check for that.
QJsonObject jsonOf(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

}  // namespace

// Runs before each data row too, so each one gets a fresh double, store and client. English is set
// first because many expected messages are English texts.
void TstChatOperations::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ChatWorld>();
    // A failed check in init() makes QtTest skip the test function, so no test goes on to use
    // services that were not created.
    QVERIFY(m_world->start());
}

void TstChatOperations::cleanup() {
    m_world.reset();
    // The language outlives the world, so a test that changed it must not leave its choice to the
    // tests that follow.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// ---- requests ------------------------------------------------------------------------------

void TstChatOperations::requests_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");       // placeholders as in substitute()
    QTest::addColumn<QStringList>("query");  // "key=value" in order
    QTest::addColumn<QByteArray>("body");    // JSON; empty for none

    // Adds the common path prefix and lets rows without query or body leave them out. The body
    // stays plain bytes here; its placeholders are filled in later, when the ids exist.
    const auto row = [](const char* name, const char* operation, const char* method, const char* path,
                        const QStringList& query = {}, const char* body = "") {
        QTest::newRow(name) << QString::fromUtf8(operation) << QByteArray(method)
                            << QString::fromUtf8("/api/v1") + QString::fromUtf8(path) << query
                            << QByteArray(body);
    };
    row("createChat group", "createChat", "POST", "/chat/create", {},
        R"({"type": 2, "name": "Crew", "description": "Night shift", "member_ids": ["{other}"],
            "is_public": true, "avatar": "/uploads/crew.png"})");
    // Type 1 is the private chat. The other person goes into "member_ids", as with a group.
    row("createChat private, nothing else given", "createChatPrivate", "POST", "/chat/create", {},
        R"({"type": 1, "member_ids": ["{third}"], "is_public": false})");
    row("joinChat", "joinChat", "POST", "/chat/{pub}/join");
    row("leaveChat", "leaveChat", "POST", "/chat/{club}/leave");
    row("hideChat", "hideChat", "POST", "/chat/{chat}/hide");
    row("toggleUnread", "toggleUnread", "POST", "/chat/{chat}/toggle-unread");
    row("togglePin", "togglePin", "POST", "/chat/{chat}/pin");
    row("toggleMuteChat", "toggleMuteChat", "POST", "/chat/{chat}/mute-chat");
    row("updateChat with every key", "updateChat", "PUT", "/chat/{chat}", {},
        R"({"name": "Team 2", "description": "Second team", "avatar": "/uploads/team.png", "username": "team2",
            "is_public": true, "join_approval": true, "can_send_message": false, "can_send_media": true,
            "can_send_links": false, "can_add_members": true, "can_pin_messages": true,
            "allow_anonymous": false, "allow_forward": true, "allow_view_history": false,
            "member_protection": true})");
    // Shows which settings go out even if the caller did not touch them: the flags in this body
    // were not set in the operation, so their values are the defaults of ChatSettingsUpdate.
    row("updateChat without the optional keys", "updateChatPlain", "PUT", "/chat/{chat}", {},
        R"({"name": "Team", "description": "", "is_public": false, "join_approval": false,
            "can_send_message": true, "can_send_media": true, "can_send_links": true, "can_add_members": false,
            "can_pin_messages": false, "member_protection": false})");
    row("forwardMessage", "forwardMessage", "POST", "/message/forward", {},
        R"({"source_chat_id": "{chat}", "source_msg_id": "{msg}", "target_chat_id": "{priv}"})");
    // The chat id travels in the body here and not in the path, as it does for forwarding,
    // reactions and translation. Pinning below differs twice: the chat is in the path, and the key
    // is "message_id" instead of "msg_id".
    row("revokeMessage", "revokeMessage", "POST", "/message/revoke", {},
        R"({"chat_id": "{chat}", "msg_id": "{myMsg}"})");
    row("addReaction", "addReaction", "POST", "/message/reaction/add", {},
        R"({"chat_id": "{chat}", "msg_id": "{msg}", "emoji": "🎉"})");
    row("removeReaction", "removeReaction", "POST", "/message/reaction/remove", {},
        R"({"chat_id": "{chat}", "msg_id": "{reactedMsg}", "emoji": "👍"})");
    row("pinMessage", "pinMessage", "POST", "/chat/{chat}/pin-message", {}, R"({"message_id": "{msg}"})");
    row("getPinnedMessage", "getPinnedMessage", "GET", "/chat/{chat}/pin-message");
    row("translateMessage, ids trimmed", "translateMessage", "POST", "/message/translate", {},
        R"({"chat_id": "{chat}", "msg_id": "{msg}", "target_lang": "zh_TW"})");
    row("translateMessage, blank id and language", "translateText", "POST", "/message/translate", {},
        R"({"chat_id": "{chat}", "text": "good morning"})");
    row("clearChatHistory", "clearChatHistory", "POST", "/chat/{chat}/clear");
    row("clearChatHistoryForBoth", "clearChatHistoryForBoth", "POST", "/chat/{priv}/clear-both");
    row("clearGroupMessages", "clearGroupMessages", "POST", "/chat/{chat}/clear-messages");
    row("transferOwner", "transferOwner", "PUT", "/chat/{chat}/owner", {}, R"({"user_id": "{other}"})");
    // The member is named in the path, whereas the change of owner in the row above names the user
    // in the body.
    row("setMemberRole", "setMemberRole", "PUT", "/chat/{chat}/members/{other}/role", {}, R"({"role": 1})");
    // The caller gives only the keyword; the page and its size of 200 are added by ChatService.
    // The items are compared in this order.
    row("searchMembers", "searchMembers", "GET", "/chat/{chat}/members/search",
        {QStringLiteral("keyword=an"), QStringLiteral("page=1"), QStringLiteral("page_size=200")});
    row("getJoinRequests", "getJoinRequests", "GET", "/chat/{appr}/join-requests");
    row("reviewJoinRequest", "reviewJoinRequest", "POST", "/chat/{appr}/join-requests/{request}/review", {},
        R"({"approve": true})");
}

// Builds one world that suits the whole table, runs the row's operation and compares the one
// request it sent with the row. The operation must also succeed, so it is not enough for a request
// to be well formed: the seeded roles and records have to satisfy the double's rules for it.
void TstChatOperations::requests() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QStringList, query);
    QFETCH(QByteArray, body);

    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 third = w.addUser(QStringLiteral("bob"), QStringLiteral("Bob"));
    // Role 3 is the owner, 2 an admin and 1 a plain member. The caller owns this group, which the
    // changes of settings, roles and ownership need.
    const qint64 chat = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    const qint64 priv = w.addChat(1, QString(), {{w.me, 1}, {other, 1}});
    // The caller is left out of this one so that there is something to join; being public, it lets
    // people in without an invitation.
    const qint64 pub =
        w.addChat(2, QStringLiteral("Open"), {{other, 3}}, {{QStringLiteral("is_public"), true}});
    // The caller is a plain member here because an owner is refused when leaving.
    const qint64 club = w.addChat(2, QStringLiteral("Club"), {{other, 3}, {w.me, 1}});
    const qint64 appr =
        w.addChat(3, QStringLiteral("News"), {{w.me, 3}},
                  {{QStringLiteral("is_public"), true}, {QStringLiteral("join_approval"), true}});
    Ids ids;
    ids.me = QString::number(w.me);
    ids.other = QString::number(other);
    ids.third = QString::number(third);
    ids.chat = QString::number(chat);
    ids.priv = QString::number(priv);
    ids.pub = QString::number(pub);
    ids.club = QString::number(club);
    ids.appr = QString::number(appr);
    ids.msg = w.addText(chat, other, QStringLiteral("one"), 30);
    ids.myMsg = w.addText(chat, w.me, QStringLiteral("mine"), 20);
    // The reaction is seeded as part of the record, through the extra keys, so removing it does
    // not depend on addReaction() having worked.
    ids.reactedMsg = w.addMessage(
        chat, other, 1, QJsonObject{{QStringLiteral("text"), QStringLiteral("liked")}}, 10,
        QJsonObject{{QStringLiteral("reactions"),
                     QJsonArray{QJsonObject{{QStringLiteral("emoji"), QStringLiteral("👍")},
                                            {QStringLiteral("user_id"), ids.me},
                                            {QStringLiteral("user_name"), QStringLiteral("Me")},
                                            {QStringLiteral("created_at"), isoMinutesAgo(5)}}}}});
    w.addText(priv, other, QStringLiteral("hi"), 5);
    // The pending request has to come from a third person, who is outside the channel. Going back
    // to the owner afterwards matters twice: only admins may list the requests, and the operation
    // under test is to run as the owner.
    w.actAs(third);
    QCOMPARE(await(w.chat().joinChat(ids.appr)).code(), qint64(0));
    w.actAs(w.me);
    const api::ApiResponse<QList<JoinRequest>> pending = await(w.chat().getJoinRequests(ids.appr));
    // Stops here if the list is missing or has another size, before first() is used on it.
    QVERIFY(pending.data() && pending.data()->size() == 1);
    ids.request = pending.data()->first().id;
    // Making a chat public, its public ID and the member-list protection need the membership.
    testing::VipState::Membership svip;
    svip.level = 2;
    // Counted from the real time, not from the fixed epoch used for the seeded records.
    svip.expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
    testing::fakeVip(w.service()).members[w.me] = svip;
    // The join requests were read a moment ago. Without this step the getJoinRequests row would
    // repeat that GET within the throttle and could not count on a new request going out.
    w.nextRequest();
    // From here on only the operation's own request is recorded, on which the count of 1 below
    // relies.
    w.service().clearRequests();

    // A name missing from the table would give an empty function, and calling that throws; this
    // check fails the row with the name instead.
    QVERIFY2(operations().contains(operation), qPrintable(operation));
    const qint64 code = operations().value(operation)(w.chat(), ids);
    QCOMPARE(code, qint64(0));

    const QList<RecordedRequest> sent = w.service().requests();
    // One operation, one request: an extra read or a repeated attempt would fail here.
    QCOMPARE(sent.size(), 1);
    const RecordedRequest& request = sent.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, substitute(path, ids));
    QStringList expectedQuery;
    for (const QString& item : query) {
        expectedQuery.append(substitute(item, ids));
    }
    QCOMPARE(queryOf(request), expectedQuery);
    if (body.isEmpty()) {
        // A row without a body demands that nothing was sent, not even an empty JSON object.
        QVERIFY(request.body.isEmpty());
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject expected = jsonOf(substitute(QString::fromUtf8(body), ids).toUtf8());
        // Guards the row itself: a typing error in its JSON would turn into an empty object, and
        // the comparison would then be made against nothing.
        QVERIFY(!expected.isEmpty());
        // Compared as objects, so the order of the keys does not matter.
        QCOMPARE(request.jsonObject(), expected);
    }
    // The token is read from the client rather than written down, since the double issues it anew
    // for each world.
    QCOMPARE(request.header("Authorization"),
             "Bearer " + w.env->client().token().value_or(QString()).toUtf8());
}

// Checks that ids and keywords holding URL syntax reach the server unchanged. Put into the path as
// it is, the chat id below would add a "members" segment, open a query at "?" and cut off the rest
// at "#", so the request would meet another route or none.
void TstChatOperations::idsAreOneSegment() {
    ChatWorld& w = *m_world;
    // The "%2F" is part of the id and must arrive as these three characters. That works only if
    // the percent sign is itself encoded, as "%252F"; otherwise the server would read a slash.
    const QString chatId = QStringLiteral("7/members?x=1#y %2F+&");
    const QString userId = QStringLiteral("u+1&x=%41 z/2");
    const QString requestId = QStringLiteral("r/1?approve");
    // In a query the "+" could be read as a blank, "&" would start a new parameter and "%41" would
    // turn into "A"; the keyword has to come through with none of this.
    const QString keyword = QStringLiteral("a+b&c=%41 d");
    QStringList captured;
    // Makes a handler that writes down one line per request: the method and pattern that matched,
    // then the decoded arguments. Method and pattern are copied into it, while the list is shared
    // by reference and lives only as long as this test function.
    const auto capture = [&captured](const QByteArray& method, const QString& pattern) {
        return [&captured, method, pattern](const FakeRequest& request) {
            QString line = QString::fromLatin1(method) + u' ' + pattern + u" id=" +
                           request.pathArg(QStringLiteral("id"));
            for (const QString& name : {QStringLiteral("userId"), QStringLiteral("requestId")}) {
                // Only two of the five patterns have a further argument, so the others give a line
                // with the id alone.
                if (request.pathArgs.contains(name)) {
                    line += u' ' + name + u'=' + request.pathArg(name);
                }
            }
            if (request.query.hasQueryItem(QStringLiteral("keyword"))) {
                line += u" keyword=" +
                        request.query.queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded);
            }
            captured.append(line);
            // The answers are not looked at; the empty object is just a valid reply for each of
            // the five operations.
            return FakeReply::ok(QJsonObject{});
        };
    };
    const QList<QPair<QByteArray, QString>> routes{
        {"POST", QStringLiteral("/api/v1/chat/{id}/join")},
        {"PUT", QStringLiteral("/api/v1/chat/{id}")},
        {"PUT", QStringLiteral("/api/v1/chat/{id}/members/{userId}/role")},
        {"GET", QStringLiteral("/api/v1/chat/{id}/members/search")},
        {"POST", QStringLiteral("/api/v1/chat/{id}/join-requests/{requestId}/review")},
    };
    for (const auto& [method, pattern] : routes) {
        // These handlers answer without looking into the store, where no chat with such an id
        // exists.
        w.service().registerRoute(method, pattern, capture(method, pattern));
    }
    await(w.chat().joinChat(chatId));
    ChatSettingsUpdate settings;
    settings.name = QStringLiteral("x");
    await(w.chat().updateChat(chatId, settings));
    await(w.chat().setMemberRole(chatId, userId, 1));
    await(w.chat().searchMembers(chatId, keyword));
    await(w.chat().reviewJoinRequest(chatId, requestId, false));
    // Compares the whole list, in the order of the calls. A request that met no route would be
    // missing from it, and one that met the wrong route would show another pattern.
    QCOMPARE(captured,
             (QStringList{
                 u"POST /api/v1/chat/{id}/join id="_s + chatId,
                 u"PUT /api/v1/chat/{id} id="_s + chatId,
                 u"PUT /api/v1/chat/{id}/members/{userId}/role id="_s + chatId + u" userId=" + userId,
                 u"GET /api/v1/chat/{id}/members/search id="_s + chatId + u" keyword=" + keyword,
                 u"POST /api/v1/chat/{id}/join-requests/{requestId}/review id="_s + chatId + u" requestId=" +
                     requestId,
             }));
}

// ---- typed answers -------------------------------------------------------------------------

void TstChatOperations::createChatFlow() {
    // Creates a group, then a private chat twice, then a channel without a name, and checks both
    // the typed answer and the store.
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    NewChatOptions group;
    group.name = QStringLiteral("Crew");
    group.memberIds = QStringList{QString::number(other)};
    const api::ApiResponse<Chat> created = await(w.chat().createChat(ChatType::group, group));
    QCOMPARE(created.code(), qint64(0));
    QVERIFY(created.data());
    QCOMPARE(created.data()->type, ChatType::group);
    QCOMPARE(created.data()->name, std::optional<QString>(QStringLiteral("Crew")));
    // The creator becomes the owner, role 3, and is counted as a member: only one other person was
    // named, yet the count is 2.
    QCOMPARE(created.data()->myRole, qint64(3));
    QCOMPARE(created.data()->memberCount, qint64(2));
    QVERIFY(w.store().hasChat(created.data()->id.toLongLong()));
    // Checked in the store, as the answer tells the role of the caller alone. People added at
    // creation start as plain members.
    QCOMPARE(w.storedMember(created.data()->id.toLongLong(), other).value(QStringLiteral("role")).toInt(), 1);

    // A private chat with the same person is the one that exists.
    NewChatOptions direct;
    direct.memberIds = QStringList{QString::number(other)};
    const api::ApiResponse<Chat> first = await(w.chat().createChat(ChatType::private_, direct));
    const api::ApiResponse<Chat> again = await(w.chat().createChat(ChatType::private_, direct));
    QVERIFY(first.data() && again.data());
    QCOMPARE(first.data()->type, ChatType::private_);
    // For a private chat the answer names the other person, seen from the caller.
    QCOMPARE(first.data()->targetUserId, std::optional<QString>(QString::number(other)));
    QCOMPARE(again.data()->id, first.data()->id);

    // Called without options, so the channel has no name and is refused; the double's code and
    // message must come back as they are.
    const api::ApiResponse<Chat> refused = await(w.chat().createChat(ChatType::channel));
    QCOMPARE(refused.code(), qint64(400));
    QCOMPARE(refused.message(), QStringLiteral("name required"));
    QVERIFY(!refused.data());
}

void TstChatOperations::toggles() {
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const QString chat = QString::number(w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}}));
    // Each call flips the stored state, so the order counts: the first pin gives true and the
    // second false. A call added in between would turn the later expectations around.
    QCOMPARE(await(w.chat().togglePin(chat)).data(), std::optional<bool>(true));
    QCOMPARE(await(w.chat().togglePin(chat)).data(), std::optional<bool>(false));
    QCOMPARE(await(w.chat().toggleMuteChat(chat)).data(), std::optional<bool>(true));
    // The answer is an unread count, not a flag: marking the chat unread gives 1, the second call
    // takes it back to 0.
    QCOMPARE(await(w.chat().toggleUnread(chat)).data(), std::optional<qint64>(1));
    const api::ApiResponse<qint64> unread = await(w.chat().toggleUnread(chat));
    QCOMPARE(unread.code(), qint64(0));
    QCOMPARE(unread.message(), QStringLiteral("ok"));
    // The 0 is a real value and must not be mistaken for an answer without data, which would be an
    // empty optional.
    QCOMPARE(unread.data(), std::optional<qint64>(0));

    // Outside the chat: the refusal as it came, no value.
    const QString foreign = QString::number(w.addChat(2, QStringLiteral("Other"), {{other, 3}}));
    const api::ApiResponse<bool> refused = await(w.chat().togglePin(foreign));
    QCOMPARE(refused.code(), qint64(403));
    QCOMPARE(refused.message(), QStringLiteral("not a member of this chat"));
    QVERIFY(!refused.data());
}

// ---- flows on the double -------------------------------------------------------------------

void TstChatOperations::updateChatRights() {
    // One and the same settings object is sent by the owner, an admin and a member, with one flag
    // taken out halfway, so that the difference in the answers comes from the rights alone.
    ChatWorld& w = *m_world;
    const qint64 admin = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 member = w.addUser(QStringLiteral("bob"), QStringLiteral("Bob"));
    const qint64 chatId = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {admin, 2}, {member, 1}});
    const QString chat = QString::number(chatId);

    ChatSettingsUpdate settings;
    settings.name = QStringLiteral("Renamed");
    settings.description = QStringLiteral("About");
    settings.canSendMedia = false;
    settings.allowForward = false;
    const api::ApiResponse<Chat> saved = await(w.chat().updateChat(chat, settings));
    QCOMPARE(saved.code(), qint64(0));
    QVERIFY(saved.data());
    QCOMPARE(saved.data()->name, std::optional<QString>(QStringLiteral("Renamed")));
    QCOMPARE(saved.data()->description, std::optional<QString>(QStringLiteral("About")));
    // Both flags read back as false here; the store is asked separately for the name, to show that
    // the change was kept and not only echoed.
    QCOMPARE(saved.data()->canSendMedia, false);
    QCOMPARE(saved.data()->allowForward, false);
    QCOMPARE(w.store().chat(chatId).value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));

    // An admin edits the rest, but not the owner's flags; a member edits nothing.
    w.actAs(admin);
    // The object still has allowForward set, which is one of the owner's flags, and that alone
    // refuses the whole update.
    QCOMPARE(await(w.chat().updateChat(chat, settings)).code(), qint64(403));
    // An unset optional is not sent, so the same update without it is open to an admin.
    settings.allowForward.reset();
    QCOMPARE(await(w.chat().updateChat(chat, settings)).code(), qint64(0));
    w.actAs(member);
    const api::ApiResponse<Chat> refused = await(w.chat().updateChat(chat, settings));
    QCOMPARE(refused.code(), qint64(403));
    QCOMPARE(refused.message(), QStringLiteral("only the owner or an admin may do this"));
    QVERIFY(!refused.data());
}

void TstChatOperations::forwardRevokeAndReactions() {
    // Runs forwarding, revoking and reactions on one set of chats. The steps build on each other:
    // messages revoked in the middle are not used again, and the sequence number checked for the
    // copy depends on what was seeded before.
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 team = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    const qint64 priv = w.addChat(1, QString(), {{w.me, 1}, {other, 1}});
    // The caller is a member of this group, so the refusal further down comes from the flag and
    // not from being outside.
    const qint64 locked = w.addChat(2, QStringLiteral("Locked"), {{other, 3}, {w.me, 1}},
                                    {{QStringLiteral("allow_forward"), false}});
    const QString theirs = w.addText(team, other, QStringLiteral("look at this"), 30);
    const QString mine = w.addText(team, w.me, QStringLiteral("oops"), 20);
    const QString secret = w.addText(locked, other, QStringLiteral("secret"), 20);
    const QString theirsInPrivate = w.addText(priv, other, QStringLiteral("private"), 10);

    const api::ApiResponse<Message> copy =
        await(w.chat().forwardMessage(QString::number(team), theirs, QString::number(priv)));
    QCOMPARE(copy.code(), qint64(0));
    QVERIFY(copy.data());
    // The copy belongs to the target chat and counts as sent by the one who forwarded it, not by
    // the author of the original.
    QCOMPARE(copy.data()->chatId, QString::number(priv));
    QCOMPARE(copy.data()->senderId, QString::number(w.me));
    QCOMPARE(copy.data()->content.text, std::optional<QString>(QStringLiteral("look at this")));
    QVERIFY(copy.data()->msgId != theirs);
    // The private chat already held one message, so the copy is number 2 there.
    QCOMPARE(w.storedMessage(priv, copy.data()->msgId).value(QStringLiteral("seq")).toInt(), 2);

    const api::ApiResponse<Message> blocked =
        await(w.chat().forwardMessage(QString::number(locked), secret, QString::number(priv)));
    QCOMPARE(blocked.code(), qint64(403));
    QCOMPARE(blocked.message(), QStringLiteral("forwarding is not allowed in this chat"));
    QVERIFY(!blocked.data());

    QCOMPARE(await(w.chat().revokeMessage(QString::number(team), mine)).code(), qint64(0));
    // Revoking marks the message and leaves it in the store; it can still be looked up by its id.
    QCOMPARE(w.storedMessage(team, mine).value(QStringLiteral("is_revoked")).toBool(), true);
    // The revoker goes by uuid, as the service names it.
    QCOMPARE(w.storedMessage(team, mine).value(QStringLiteral("revoked_by")).toString(),
             QStringLiteral("uuid-me"));
    // The owner of a group may revoke anyone's message, nobody may in a private chat.
    QCOMPARE(await(w.chat().revokeMessage(QString::number(team), theirs)).code(), qint64(0));
    QCOMPARE(await(w.chat().revokeMessage(QString::number(priv), theirsInPrivate)).code(), qint64(403));

    // A new message, because the two earlier ones in this group have been revoked by now.
    const QString liked = w.addText(team, other, QStringLiteral("nice"), 5);
    const api::ApiResponse<QJsonValue> added =
        await(w.chat().addReaction(QString::number(team), liked, QStringLiteral("🎉")));
    QCOMPARE(added.code(), qint64(0));
    REQUIRE_DATA(added);
    QCOMPARE(added.data()->toObject().value(QStringLiteral("reactions")).toArray().size(), 1);
    // The same person adds the same emoji a second time. The list still has one entry afterwards,
    // so repeating the call does no harm.
    await(w.chat().addReaction(QString::number(team), liked, QStringLiteral("🎉")));
    // Read from the store again after the second call; the answer above described the state after
    // the first.
    QJsonArray reactions = w.storedMessage(team, liked).value(QStringLiteral("reactions")).toArray();
    QCOMPARE(reactions.size(), 1);
    QCOMPARE(reactions.first().toObject().value(QStringLiteral("user_id")).toString(), QString::number(w.me));
    QCOMPARE(await(w.chat().removeReaction(QString::number(team), liked, QStringLiteral("🎉"))).code(),
             qint64(0));
    QVERIFY(w.storedMessage(team, liked).value(QStringLiteral("reactions")).toArray().isEmpty());
    // Removing is not as forgiving as adding: the reaction is already gone, and the second attempt
    // gives 404.
    const api::ApiResponse<QJsonValue> missing =
        await(w.chat().removeReaction(QString::number(team), liked, QStringLiteral("🎉")));
    QCOMPARE(missing.code(), qint64(404));
    QCOMPARE(missing.message(), QStringLiteral("reaction not found"));
}

void TstChatOperations::pinAndTranslate() {
    // Covers the pinned message from none to set, the right to pin, and the three ways to ask for
    // a translation: by message id, by text, and with neither.
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 team = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    const QString chat = QString::number(team);
    const QString text = w.addText(team, other, QStringLiteral("bonjour"), 30);

    const api::ApiResponse<QJsonValue> none = await(w.chat().getPinnedMessage(chat));
    QCOMPARE(none.code(), qint64(0));
    // The optional is filled and holds a JSON null. For answers passed on as QJsonValue, "nothing
    // pinned" is thus a value, whereas the typed answers treat null data as no data.
    QVERIFY(none.data() && none.data()->isNull());
    QCOMPARE(await(w.chat().pinMessage(chat, text)).code(), qint64(0));
    // The pinned message was read just before, so the second read needs the clock moved on to go
    // out again and see the change.
    w.nextRequest();
    const api::ApiResponse<QJsonValue> pinned = await(w.chat().getPinnedMessage(chat));
    REQUIRE_DATA(pinned);
    QCOMPARE(pinned.data()->toObject().value(QStringLiteral("msg_id")).toString(), text);

    // A member may pin only where the chat lets members pin.
    w.actAs(other);
    QCOMPARE(await(w.chat().pinMessage(chat, text)).code(), qint64(403));
    // Back to the owner, so the translations below do not depend on the member.
    w.actAs(w.me);

    const api::ApiResponse<MessageTranslationResult> byId =
        await(w.chat().translateMessage(chat, text, QStringLiteral("en")));
    QCOMPARE(byId.code(), qint64(0));
    // Both fields are compared: the original text, which the double looked up by the message id,
    // and the translation, which it makes by putting the language in front.
    QCOMPARE(byId.data(), std::optional<MessageTranslationResult>(MessageTranslationResult{
                              QStringLiteral("bonjour"), QStringLiteral("[en] bonjour")}));
    // With neither id nor language the double falls back to "en". The blanks around the text are
    // gone, as the answer shows "[en] hallo".
    const api::ApiResponse<MessageTranslationResult> byText =
        await(w.chat().translateMessage(chat, QString(), QString(), QStringLiteral("  hallo ")));
    REQUIRE_DATA(byText);
    QCOMPARE(byText.data()->translation, QStringLiteral("[en] hallo"));
    // A text of blanks counts as none, so there is nothing left to send but the language. The
    // refusal comes back with the double's own message.
    const api::ApiResponse<MessageTranslationResult> nothing =
        await(w.chat().translateMessage(chat, QString(), QStringLiteral("de"), QStringLiteral("   ")));
    QCOMPARE(nothing.code(), qint64(400));
    QCOMPARE(nothing.message(), QStringLiteral("nothing to translate"));
    QVERIFY(!nothing.data());
}

// Sets the three kinds of clearing side by side: for the caller alone, for both people of a
// private chat, and for a whole group. The group must still hold its two messages until the last
// call.
void TstChatOperations::clearing() {
    ChatWorld& w = *m_world;
    const qint64 other = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 team = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {other, 1}});
    const qint64 priv = w.addChat(1, QString(), {{w.me, 1}, {other, 1}});
    w.addText(team, other, QStringLiteral("a"), 3);
    w.addText(team, other, QStringLiteral("b"), 2);
    w.addText(priv, other, QStringLiteral("c"), 1);

    const api::ApiResponse<QJsonValue> own = await(w.chat().clearChatHistory(QString::number(team)));
    REQUIRE_DATA(own);
    // The number is that of the last message seeded in the group, the second of two. Clearing
    // one's own history records a position and removes nothing, so the store keeps both messages
    // for the others.
    QCOMPARE(own.data()->toObject().value(QStringLiteral("cleared_seq")).toInt(), 2);
    QCOMPARE(w.store().messages(team).size(), 2);

    // Clearing for both is refused on a group, even for its owner.
    QCOMPARE(await(w.chat().clearChatHistoryForBoth(QString::number(team))).code(), qint64(400));
    QCOMPARE(await(w.chat().clearChatHistoryForBoth(QString::number(priv))).code(), qint64(0));
    QVERIFY(w.store().messages(priv).isEmpty());

    w.actAs(other);
    QCOMPARE(await(w.chat().clearGroupMessages(QString::number(team))).code(), qint64(403));
    // The refused call must not have removed anything before it was turned down.
    QCOMPARE(w.store().messages(team).size(), 2);
    w.actAs(w.me);
    QCOMPARE(await(w.chat().clearGroupMessages(QString::number(team))).code(), qint64(0));
    QVERIFY(w.store().messages(team).isEmpty());
}

void TstChatOperations::rolesAndOwnership() {
    // Takes one group through changes of role and owner. The checks depend on their order, as each
    // step starts from the roles the previous one left behind.
    ChatWorld& w = *m_world;
    const qint64 ann = w.addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 bob = w.addUser(QStringLiteral("bob"), QStringLiteral("Bob"));
    const qint64 team = w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {ann, 1}, {bob, 1}});
    const QString chat = QString::number(team);
    // Reads the stored role afresh on each call. A person who is no longer a member gives 0, since
    // the lookup then returns an empty object.
    const auto role = [&w, team](qint64 user) {
        return w.storedMember(team, user).value(QStringLiteral("role")).toInt();
    };

    // The request speaks 1 for admin and 0 for member.
    QCOMPARE(await(w.chat().setMemberRole(chat, QString::number(ann), 1)).code(), qint64(0));
    // The 1 that was sent is stored as 2, and the 0 below as 1: the two scales differ by one.
    QCOMPARE(role(ann), 2);
    QCOMPARE(await(w.chat().setMemberRole(chat, QString::number(ann), 0)).code(), qint64(0));
    QCOMPARE(role(ann), 1);
    // Makes Ann an admin once more, because the refusals below are meant to show what an admin may
    // not do.
    QCOMPARE(await(w.chat().setMemberRole(chat, QString::number(ann), 1)).code(), qint64(0));
    // 2 and 3 are the stored numbers for admin and owner. Sent in a request they are refused, and
    // Bob's role must stay as it was.
    for (const qint64 wrong : {2, 3}) {
        QCOMPARE(await(w.chat().setMemberRole(chat, QString::number(bob), wrong)).code(), qint64(400));
        QCOMPARE(role(bob), 1);
    }

    // An admin cannot hand out roles or the chat.
    w.actAs(ann);
    QCOMPARE(await(w.chat().setMemberRole(chat, QString::number(bob), 1)).code(), qint64(403));
    QCOMPARE(await(w.chat().transferOwner(chat, QString::number(ann))).code(), qint64(403));
    w.actAs(w.me);

    QCOMPARE(await(w.chat().transferOwner(chat, QString::number(bob))).code(), qint64(0));
    QCOMPARE(role(bob), 3);
    // The former owner stays in the group as an admin, so there is one owner at a time.
    QCOMPARE(role(w.me), 2);
    // Repeating the transfer shows that the right went over with the role: the caller, now an
    // admin, is refused.
    QCOMPARE(await(w.chat().transferOwner(chat, QString::number(ann))).code(), qint64(403));

    // The old owner may leave now; the new one must hand over first.
    w.actAs(bob);
    const api::ApiResponse<QJsonValue> stuck = await(w.chat().leaveChat(chat));
    QCOMPARE(stuck.code(), qint64(403));
    QCOMPARE(stuck.message(), QStringLiteral("hand the chat over before leaving"));
    w.actAs(w.me);
    QCOMPARE(await(w.chat().leaveChat(chat)).code(), qint64(0));
    // An empty object means that the member entry is gone from the stored chat.
    QVERIFY(w.storedMember(team, w.me).isEmpty());
}

void TstChatOperations::memberSearch() {
    // Three people are set up so that "AN" finds two of them: Ann through nickname and username,
    // and Danny through the username alone, as that nickname is empty. The search must ignore case
    // for this.
    ChatWorld& w = *m_world;
    const qint64 ann = w.addUser(QStringLiteral("ann"), QStringLiteral("Annie"));
    const qint64 bob = w.addUser(QStringLiteral("bob"), QStringLiteral("Bob"));
    const qint64 dan = w.addUser(QStringLiteral("danny"), QString());
    const QString chat =
        QString::number(w.addChat(2, QStringLiteral("Team"), {{w.me, 3}, {ann, 1}, {bob, 1}, {dan, 1}}));

    const api::ApiResponse<QList<ChatMember>> found =
        await(w.chat().searchMembers(chat, QStringLiteral("AN")));
    QCOMPARE(found.code(), qint64(0));
    QCOMPARE(found.message(), QStringLiteral("ok"));
    QVERIFY(found.data());
    QStringList names;
    for (const ChatMember& member : *found.data()) {
        // Someone without a nickname is shown by username, which is why the second name expected
        // below is "danny".
        names.append(member.displayName());
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Annie"), QStringLiteral("danny")}));
    // The stored record has only a path; the answer must have the media address put in front of
    // it.
    QCOMPARE(found.data()->first().avatar,
             std::optional<QString>(api::ApiConfig::mediaBaseUrl() +
                                    QStringLiteral("/uploads/avatars/%1.png").arg(ann)));
}

void TstChatOperations::joinRequestFlow() {
    // Follows requests to join from asking to the decision, with two people so that one can be let
    // in and the other turned away. The other two chats show the cases without approval: a public
    // one is joined at once, a closed one refuses.
    ChatWorld& w = *m_world;
    const qint64 bob = w.addUser(QStringLiteral("bob"), QStringLiteral("Bob"));
    const qint64 cat = w.addUser(QStringLiteral("cat"), QStringLiteral("Cat"));
    const qint64 news =
        w.addChat(3, QStringLiteral("News"), {{w.me, 3}},
                  {{QStringLiteral("is_public"), true}, {QStringLiteral("join_approval"), true}});
    const qint64 open =
        w.addChat(2, QStringLiteral("Open"), {{w.me, 3}}, {{QStringLiteral("is_public"), true}});
    const qint64 closed = w.addChat(2, QStringLiteral("Closed"), {{w.me, 3}});
    const QString chat = QString::number(news);

    w.actAs(bob);
    const api::ApiResponse<QJsonValue> asked = await(w.chat().joinChat(chat));
    QCOMPARE(asked.code(), qint64(0));
    // Asking succeeds with code 0 just as joining does; the message, and the missing member entry
    // checked next, tell that it is only a request.
    QCOMPARE(asked.message(), QStringLiteral("join request sent"));
    QVERIFY(w.storedMember(news, bob).isEmpty());
    QCOMPARE(await(w.chat().joinChat(QString::number(open))).code(), qint64(0));
    QCOMPARE(w.storedMember(open, bob).value(QStringLiteral("role")).toInt(), 1);
    QCOMPARE(await(w.chat().joinChat(QString::number(closed))).code(), qint64(403));
    // Only the chat's admins see its requests.
    w.nextRequest();
    const api::ApiResponse<QList<JoinRequest>> notAdmin = await(w.chat().getJoinRequests(chat));
    QCOMPARE(notAdmin.code(), qint64(403));
    // A refusal leaves the data unset, so "not allowed" cannot be taken for "no requests".
    QVERIFY(!notAdmin.data());
    w.actAs(cat);
    // Asks after Bob, so the second entry of the list used below is this one.
    await(w.chat().joinChat(chat));
    w.actAs(w.me);
    // The same list was read moments ago as Bob, through the same client, so the throttle has to
    // be passed before reading it as the owner.
    w.nextRequest();

    const api::ApiResponse<QList<JoinRequest>> pending = await(w.chat().getJoinRequests(chat));
    QCOMPARE(pending.code(), qint64(0));
    // The fixed text of getJoinRequests() on success, not a message of the double.
    QCOMPARE(pending.message(), QStringLiteral("success"));
    QVERIFY(pending.data());
    QCOMPARE(pending.data()->size(), 2);
    const JoinRequest first = pending.data()->first();
    QCOMPARE(first.nickname, QStringLiteral("Bob"));
    QCOMPARE(first.username, std::optional<QString>(QStringLiteral("bob")));
    QVERIFY(!first.id.isEmpty());

    // Three reviews: the first accepts Bob, the second turns Cat away, and the third repeats the
    // first and gives 404, because a decided request no longer exists.
    QCOMPARE(await(w.chat().reviewJoinRequest(chat, first.id, true)).code(), qint64(0));
    QCOMPARE(await(w.chat().reviewJoinRequest(chat, pending.data()->at(1).id, false)).code(), qint64(0));
    QCOMPARE(await(w.chat().reviewJoinRequest(chat, first.id, true)).code(), qint64(404));
    QCOMPARE(w.storedMember(news, bob).value(QStringLiteral("role")).toInt(), 1);
    // Being turned away leaves no trace among the members.
    QVERIFY(w.storedMember(news, cat).isEmpty());
    w.nextRequest();
    const api::ApiResponse<QList<JoinRequest>> after = await(w.chat().getJoinRequests(chat));
    // With both requests decided, the list is there but empty; an answer without data would not be
    // equal to it.
    QCOMPARE(after.data(), std::optional<QList<JoinRequest>>(QList<JoinRequest>()));
}

#include "moc_tst_chat_operations.cpp"
