// The read side of ChatService against the service double over real HTTP: each request as
// sent, message pages and sync, read marks, chats, members, mute status and the provider.
#include "tests/chat/tst_chat_service_reads.h"
#include "tests/support/test_class_runner.h"

namespace {

// The next request of `method` to `path` gets `reply`.
void answerOnce(testing::FakeService& service, const QByteArray& method, const QString& path,
                const FakeReply& reply) {
    // The path may be a concrete one or a route pattern with a placeholder such as
    // /api/v1/chat/{id}; the tests below pass both kinds.
    Script script;
    script.method = method;
    script.path = path;
    script.reply = reply;
    service.addScript(script);
}

// Keeps the list's order, so comparing the result checks the sorting of a page as well as its
// content.
QList<qint64> seqsOf(const QList<Message>& messages) {
    QList<qint64> seqs;
    for (const Message& message : messages) {
        seqs.append(message.seq);
    }
    return seqs;
}

// Both ends are included and the direction follows from the arguments: range(45, 16) counts down
// over 30 values, range(41, 45) counts up over 5.
QList<qint64> range(qint64 from, qint64 to) {
    QList<qint64> values;
    const qint64 step = from <= to ? 1 : -1;
    // The loop stops one step beyond `to`, so equal ends still give one value. The result
    // therefore can't be empty, and an empty page has to be checked by its size instead.
    for (qint64 v = from; v != to + step; v += step) {
        values.append(v);
    }
    return values;
}

}  // namespace

// QtTest runs this before each test function and each data row, so every case starts with a new
// double, client and user. The language is fixed first because the tests compare English texts
// such as "Owner" and kUnknownError.
void TstChatServiceReads::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_me = addUser(QStringLiteral("me"), QStringLiteral("Me"));
    m_token = m_env->service.issueToken(m_me);
    api::ApiClient& client = m_env->client();
    // The token goes into the client here and into the storage below, together with the user id.
    // The E2EE service is handed both objects, so they must describe the same signed-in user.
    client.setToken(m_token);
    await(m_env->tokenStorage->saveToken(m_token));
    await(m_env->tokenStorage->saveUserId(QString::number(m_me)));
    // From here on each service takes references to objects built before it, which fixes the
    // order: device, E2EE, settings API, settings, chat.
    m_device = std::make_unique<DeviceService>(*m_env->preferences);
    m_e2ee = std::make_unique<E2EEService>(client, *m_env->tokenStorage, *m_device);
    m_settingsApi = std::make_unique<ApiClientSettingsApi>(client);
    m_settings = std::make_unique<SystemSettingsService>(*m_settingsApi, *m_env->preferences, m_keepAlive);
    m_chat = std::make_unique<ChatService>(client, *m_e2ee, *m_settings);
    // Drops whatever the setup itself may have sent, so a test that counts requests starts from
    // zero.
    m_env->service.clearRequests();
}

// Tears down in the reverse order of init(), since the services hold references to one another and
// m_env owns the client, storage and preferences beneath them. Resetting an empty pointer does
// nothing, so this also works if init() stopped early at start().
void TstChatServiceReads::cleanup() {
    m_chat.reset();
    m_settings.reset();
    m_settingsApi.reset();
    m_e2ee.reset();
    m_device.reset();
    m_env.reset();
    // The language is a setting of the whole process, so it is put back rather than left for code
    // that runs after the test.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The uuid is derived from the username, "ann" giving "uuid-ann", so usernames within one test
// should differ. The returned id is what the member lists and sender ids below refer to.
qint64 TstChatServiceReads::addUser(const QString& username, const QString& nickname) {
    return m_env->service.addUser(
        QJsonObject{{QStringLiteral("username"), username},
                    {QStringLiteral("nickname"), nickname},
                    {QStringLiteral("uuid"), QString(QStringLiteral("uuid-") + username)}},
        QStringLiteral("pw"));
}

// Copies the profile out of the double's store at the time of the call, so the user has to be
// added first. Only role 3 is marked online, which makes the expected online count equal to the
// number of owners. The avatar is a path without a host, so that the tests can see the client
// complete it.
QJsonObject TstChatServiceReads::memberRecord(qint64 userId, int role) const {
    const QJsonObject user = m_env->service.store().user(userId);
    return QJsonObject{
        {QStringLiteral("user_id"), QString::number(userId)},
        {QStringLiteral("username"), user.value(QStringLiteral("username"))},
        {QStringLiteral("nickname"), user.value(QStringLiteral("nickname"))},
        {QStringLiteral("avatar"), QStringLiteral("/uploads/avatars/%1.png").arg(userId)},
        {QStringLiteral("role"), role},
        {QStringLiteral("is_online"), role == 3},
        {QStringLiteral("is_muted"), false},
    };
}

// The member records keep the order of `members`, and several tests rely on that when they pick a
// member by index. The uuid counts the stored chats: the first chat gets chat-uuid-1, the second
// chat-uuid-2.
qint64 TstChatServiceReads::addChat(int type, const QString& name, const QList<QPair<qint64, int>>& members,
                                    int minutesAgo) {
    QJsonArray records;
    for (const auto& [userId, role] : members) {
        records.append(memberRecord(userId, role));
    }
    QJsonObject chat{
        {QStringLiteral("type"), type},
        {QStringLiteral("uuid"),
         QStringLiteral("chat-uuid-%1").arg(m_env->service.store().chats().size() + 1)},
        {QStringLiteral("members"), records},
        {QStringLiteral("created_at"), isoMinutesAgo(minutesAgo)},
    };
    // A chat of type 1 is stored without a name, so a name seen in the result must have come from
    // the other member; chatDetails() checks this.
    if (type != 1) {
        chat.insert(QStringLiteral("name"), name);
        chat.insert(QStringLiteral("can_add_members"), true);
    }
    return m_env->service.addChat(chat);
}

// No seq is passed: the double numbers the messages of a chat 1, 2, 3 in the order they are added,
// and the tests count on it. The msg_id is built from chat and text, so "one" in chat 7 becomes
// c-7-one; texts within a chat must differ to keep it unique.
qint64 TstChatServiceReads::addText(qint64 chatId, qint64 senderId, const QString& text, int minutesAgo) {
    return m_env->service.addMessage(
        chatId, QJsonObject{
                    {QStringLiteral("msg_id"), QStringLiteral("c-%1-%2").arg(chatId).arg(text)},
                    {QStringLiteral("sender_id"), QString::number(senderId)},
                    {QStringLiteral("sender_name"),
                     m_env->service.store().user(senderId).value(QStringLiteral("nickname"))},
                    {QStringLiteral("type"), 1},
                    {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), text}}},
                    {QStringLiteral("status"), 1},
                    {QStringLiteral("created_at"), isoMinutesAgo(minutesAgo)},
                });
}

// The session is bound to the device id before the key registration is sent, so the double can
// already tie the token to this device when the request comes in.
void TstChatServiceReads::registerDeviceKey() {
    const QString deviceId = await(m_device->getDeviceId());
    m_env->service.familyState<testing::E2eeState>().bindSession(m_token, deviceId);
    const std::optional<QString> failed = await(m_e2ee->ensureDeviceKeyRegistered());
    // The optional carries the failure text, and an empty one means success. value_or() keeps the
    // message expression valid in both cases.
    QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
}

// Each row becomes one run of requests() with its own init() and cleanup(). The operation is a key
// that requests() translates into a call, so a new row needs a matching branch there. Two rows may
// test the same method with different arguments.
void TstChatServiceReads::requests_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");       // "{chat}" stands for the chat's id
    QTest::addColumn<QStringList>("query");  // "key=value" in order; "{chat}", "{me}" as in the path
    QTest::addColumn<QByteArray>("body");    // JSON, empty for none

    QTest::newRow("getMessages") << QStringLiteral("getMessages") << QByteArray("GET")
                                 << QStringLiteral("/api/v1/message/list")
                                 << QStringList{QStringLiteral("chat_id={chat}"), QStringLiteral("limit=30")}
                                 << QByteArray();
    QTest::newRow("getMessages before a seq")
        << QStringLiteral("getMessagesBefore") << QByteArray("GET") << QStringLiteral("/api/v1/message/list")
        << QStringList{QStringLiteral("chat_id={chat}"), QStringLiteral("before_seq=40"),
                       QStringLiteral("limit=20")}
        << QByteArray();
    // The body is compared as a whole object, so this row also shows that msg_seq is left out, not
    // sent as null or 0, when no seq is given.
    QTest::newRow("markAsRead") << QStringLiteral("markAsRead") << QByteArray("POST")
                                << QStringLiteral("/api/v1/message/read") << QStringList()
                                << QByteArray(R"({"chat_id": "{chat}"})");
    QTest::newRow("markAsRead up to a seq")
        << QStringLiteral("markAsReadSeq") << QByteArray("POST") << QStringLiteral("/api/v1/message/read")
        << QStringList() << QByteArray(R"({"chat_id": "{chat}", "msg_seq": 2})");
    // The call passes just the chat and the seq 12; the limit of 100 is what the service adds by
    // itself.
    QTest::newRow("syncMessages") << QStringLiteral("syncMessages") << QByteArray("POST")
                                  << QStringLiteral("/api/v1/message/sync") << QStringList()
                                  << QByteArray(R"({"chat_id": "{chat}", "last_seq": 12, "limit": 100})");
    QTest::newRow("getChat") << QStringLiteral("getChat") << QByteArray("GET")
                             << QStringLiteral("/api/v1/chat/{chat}") << QStringList() << QByteArray();
    QTest::newRow("getMembers") << QStringLiteral("getMembers") << QByteArray("GET")
                                << QStringLiteral("/api/v1/chat/{chat}/members") << QStringList()
                                << QByteArray();
    QTest::newRow("getMuteStatus") << QStringLiteral("getMuteStatus") << QByteArray("GET")
                                   << QStringLiteral("/api/v1/chat/{chat}/mute-status")
                                   << QStringList{QStringLiteral("user_id={me}")} << QByteArray();
    // The call has no arguments, so page size and page number come from the service. The user has
    // a single chat in this test, and the first page must be enough: a second request would break
    // the count in requests().
    QTest::newRow("getChatList") << QStringLiteral("getChatList") << QByteArray("GET")
                                 << QStringLiteral("/api/v1/chat/list")
                                 << QStringList{QStringLiteral("page_size=50"), QStringLiteral("page=1")}
                                 << QByteArray();
}

void TstChatServiceReads::requests() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QStringList, query);
    QFETCH(QByteArray, body);

    // The chat holds two messages so that the row which marks up to seq 2 refers to a message that
    // exists.
    const qint64 other = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 chat = addChat(2, QStringLiteral("Team"), {{m_me, 3}, {other, 1}});
    addText(chat, other, QStringLiteral("one"), 5);
    addText(chat, other, QStringLiteral("two"), 4);
    const QString chatId = QString::number(chat);
    const QString me = QString::number(m_me);
    m_env->service.clearRequests();

    // Stays -1 when no branch matches, so a misspelled operation fails at the check for code 0
    // instead of passing unnoticed.
    qint64 code = -1;
    if (operation == u"getMessages") {
        code = await(m_chat->getMessages(chatId, 30)).code();
    } else if (operation == u"getMessagesBefore") {
        code = await(m_chat->getMessages(chatId, 20, 40)).code();
    } else if (operation == u"markAsRead") {
        code = await(m_chat->markAsRead(chatId)).code();
    } else if (operation == u"markAsReadSeq") {
        code = await(m_chat->markAsRead(chatId, 2)).code();
    } else if (operation == u"syncMessages") {
        code = await(m_chat->syncMessages(chatId, 12)).code();
    } else if (operation == u"getChat") {
        code = await(m_chat->getChat(chatId)).code();
    } else if (operation == u"getMembers") {
        code = await(m_chat->getMembers(chatId)).code();
    } else if (operation == u"getMuteStatus") {
        code = await(m_chat->getMuteStatus(chatId, me)).code();
    } else if (operation == u"getChatList") {
        code = await(m_chat->getChatList()).code();
    }
    QCOMPARE(code, qint64(0));

    const QList<RecordedRequest> sent = m_env->service.requests();
    // Exactly one request: this rules out repeats and extra pages, and makes the first() below
    // valid.
    QCOMPARE(sent.size(), 1);
    const RecordedRequest& request = sent.first();
    QCOMPARE(request.method, method);
    // replace() changes the string in place, so it works on a copy. With chat id 7,
    // "/api/v1/chat/{chat}/members" becomes "/api/v1/chat/7/members".
    QCOMPARE(request.path, QString(path).replace(QStringLiteral("{chat}"), chatId));
    QStringList sentQuery;
    // The items are taken in the order sent and fully decoded, so the comparison below covers the
    // order of the parameters as well as their values.
    for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
        sentQuery.append(key + u'=' + value);
    }
    QStringList expectedQuery;
    for (const QString& item : query) {
        expectedQuery.append(
            QString(item).replace(QStringLiteral("{chat}"), chatId).replace(QStringLiteral("{me}"), me));
    }
    QCOMPARE(sentQuery, expectedQuery);
    // Comparing parsed objects ignores spacing and key order but not value types: chat_id must be
    // a string and msg_seq a number. parseJson() turns invalid JSON into an empty object, so the
    // expected bodies in the table have to be well formed.
    if (body.isEmpty()) {
        QVERIFY(request.body.isEmpty());
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.jsonObject(), parseJson(QByteArray(body).replace("{chat}", chatId.toUtf8())));
    }
    QCOMPARE(request.header("Authorization"), "Bearer " + m_token.toUtf8());
}

void TstChatServiceReads::idsAreOneSegment() {
    // Ids from outside keep their slashes, spaces, "+", "%" and "&" inside their segment or value.
    const QString chatId = QStringLiteral("7/members?x=1#y %2F+&");
    // Each character here would show a different mistake. Sent unescaped, the "&" would end the
    // value at "u+1"; decoded twice, "%41" would arrive as "A".
    const QString userId = QStringLiteral("u+1&x=%41 z");
    QStringList captured;
    for (const QString& pattern :
         {QStringLiteral("/api/v1/chat/{id}"), QStringLiteral("/api/v1/chat/{id}/members"),
          QStringLiteral("/api/v1/chat/{id}/mute-status")}) {
        // Each route notes which pattern matched and what it decoded, so an id that spilled into a
        // further segment would show up as a wrong route or a wrong id. `pattern` is copied
        // because the list it comes from ends with the loop; `captured` is held by reference, so
        // these routes must not be called after this function returns.
        m_env->service.registerRoute("GET", pattern, [&captured, pattern](const FakeRequest& request) {
            captured.append(pattern + u' ' + request.pathArg(QStringLiteral("id")) + u' ' +
                            request.query.queryItemValue(QStringLiteral("user_id"), QUrl::FullyDecoded));
            return FakeReply::ok(QJsonObject{});
        });
    }
    // The results are ignored on purpose: the routes answer with an empty object, and what counts
    // is the request that reached them.
    await(m_chat->getChat(chatId));
    await(m_chat->getMembers(chatId));
    await(m_chat->getMuteStatus(chatId, userId));
    // The first two entries end in a space because those requests carry no user_id and the last
    // part is empty.
    QCOMPARE(captured,
             (QStringList{QStringLiteral("/api/v1/chat/{id} ") + chatId + u' ',
                          QStringLiteral("/api/v1/chat/{id}/members ") + chatId + u' ',
                          QStringLiteral("/api/v1/chat/{id}/mute-status ") + chatId + u' ' + userId}));

    // Here the same id travels as a query value instead of a path segment, where "&", "+" and "#"
    // are the characters that need escaping.
    await(m_chat->getMessages(chatId, 30));
    const QList<RecordedRequest> list = m_env->service.requestsTo(QStringLiteral("/api/v1/message/list"));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().query.queryItemValue(QStringLiteral("chat_id"), QUrl::FullyDecoded), chatId);
}

// Both ways of walking through a chat: getMessages() goes back from the newest in falling order,
// syncMessages() goes forward from a known seq in rising order. In both the seq passed in is
// itself excluded.
void TstChatServiceReads::messagePagesAndSync() {
    const qint64 other = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 chat = addChat(1, QString(), {{m_me, 1}, {other, 1}});
    for (int i = 1; i <= 45; ++i) {
        // Message i gets seq i, comes from Ann when i is odd, and is 100 - i minutes old, so a
        // higher seq also means a later time.
        addText(chat, i % 2 ? other : m_me, QStringLiteral("m%1").arg(i), 100 - i);
    }
    const QString chatId = QString::number(chat);

    const api::ApiResponse<QList<Message>> newest = await(m_chat->getMessages(chatId, 30));
    QCOMPARE(newest.code(), qint64(0));
    QCOMPARE(newest.message(), QStringLiteral("ok"));
    // 45 messages with a limit of 30 leave seqs 45 down to 16 on the first page.
    QCOMPARE(seqsOf(*newest.data()), range(45, 16));
    // Pages start with the newest message, so the first element is seq 45, an odd number and thus
    // Ann's.
    const Message& last = newest.data()->first();
    QCOMPARE(last.chatId, chatId);
    QCOMPARE(last.senderId, QString::number(other));
    QCOMPARE(last.senderName, QStringLiteral("Ann"));
    QCOMPARE(last.content.text.value_or(QString()), QStringLiteral("m45"));
    // 100 - 45 = 55 minutes before 2024-01-01T00:00Z, which is 23:05 on the day before.
    QCOMPARE(last.createdAt.toIso8601Utc(), QStringLiteral("2023-12-31T23:05:00.000000Z"));

    // Passing the lowest seq already seen continues without overlap or gap: 16 yields 15 down to
    // 1, a short page since fewer than 30 are left.
    const api::ApiResponse<QList<Message>> older = await(m_chat->getMessages(chatId, 30, 16));
    QCOMPARE(seqsOf(*older.data()), range(15, 1));

    const api::ApiResponse<QList<Message>> synced = await(m_chat->syncMessages(chatId, 40));
    QCOMPARE(synced.code(), qint64(0));
    QCOMPARE(seqsOf(*synced.data()), range(41, 45));
    // Syncing from the newest seq is the normal state of a client that is up to date; it gets an
    // empty list, not an error.
    QCOMPARE(await(m_chat->syncMessages(chatId, 45)).data()->size(), 0);
}

void TstChatServiceReads::messageListShapes() {
    const QJsonObject first = parseJson(R"({"id": 1, "msg_id": "a", "chat_id": "9", "seq": 1, "type": 1,
                                             "content": {"text": "one"}})");
    const QJsonObject second = parseJson(R"({"id": 2, "msg_id": "b", "chat_id": "9", "seq": 2, "type": 1,
                                              "content": {"text": "two"}})");
    const QJsonArray list{first, second};

    // Sync reads the bare list and the object with "messages" alike.
    answerOnce(m_env->service, "POST", QStringLiteral("/api/v1/message/sync"), FakeReply::ok(list));
    const api::ApiResponse<QList<Message>> bare = await(m_chat->syncMessages(QStringLiteral("9"), 0));
    answerOnce(m_env->service, "POST", QStringLiteral("/api/v1/message/sync"),
               FakeReply::ok(QJsonObject{{QStringLiteral("messages"), list}}));
    const api::ApiResponse<QList<Message>> wrapped = await(m_chat->syncMessages(QStringLiteral("9"), 0));
    QCOMPARE(bare.code(), qint64(0));
    QCOMPARE(seqsOf(*bare.data()), (QList<qint64>{1, 2}));
    // Compares whole messages and not just their seqs, so no field may depend on which of the two
    // shapes was sent.
    QCOMPARE(*wrapped.data(), *bare.data());

    // An object without "messages" is an empty page.
    answerOnce(m_env->service, "POST", QStringLiteral("/api/v1/message/sync"),
               FakeReply::ok(QJsonObject{{QStringLiteral("has_more"), false}}));
    const api::ApiResponse<QList<Message>> none = await(m_chat->syncMessages(QStringLiteral("9"), 0));
    QCOMPARE(none.code(), qint64(0));
    // Checks for a list that is there but empty, which differs from a response without data.
    QVERIFY(none.data() && none.data()->isEmpty());

    // Elements that are no objects are skipped, and so are objects that form no message.
    answerOnce(
        m_env->service, "GET", QStringLiteral("/api/v1/message/list"),
        FakeReply::ok(QJsonArray{first, 5, QStringLiteral("x"), parseJson(R"({"seq": "3"})"), second}));
    const api::ApiResponse<QList<Message>> mixed = await(m_chat->getMessages(QStringLiteral("9"), 30));
    // Bad elements cost only themselves: of the five, the two readable messages remain, in their
    // order, and the code stays 0. Member lists behave differently, as members() shows.
    QCOMPARE(mixed.code(), qint64(0));
    QCOMPARE(seqsOf(*mixed.data()), (QList<qint64>{1, 2}));
}

void TstChatServiceReads::messageListFailures() {
    // A refusal: the envelope's code and message with an empty list.
    m_env->service.scriptCode(QStringLiteral("/api/v1/message/list"), 403, QStringLiteral("not a member"));
    api::ApiResponse<QList<Message>> refused = await(m_chat->getMessages(QStringLiteral("9"), 30));
    QCOMPARE(refused.code(), qint64(403));
    QCOMPARE(refused.message(), QStringLiteral("not a member"));
    // Even a refused list read carries data, so a caller may loop over it without a check.
    // getChat() gives no data in that case.
    QVERIFY(refused.data() && refused.data()->isEmpty());

    // Code 0 without data: an empty list.
    answerOnce(m_env->service, "GET", QStringLiteral("/api/v1/message/list"), FakeReply::ok());
    m_env->clock.advance(1s);  // past the GET throttle window
    api::ApiResponse<QList<Message>> empty = await(m_chat->getMessages(QStringLiteral("9"), 30));
    QCOMPARE(empty.code(), qint64(0));
    QVERIFY(empty.data() && empty.data()->isEmpty());

    // Data of the wrong kind: the generic failure, no exception.
    answerOnce(m_env->service, "GET", QStringLiteral("/api/v1/message/list"),
               FakeReply::ok(QJsonObject{{QStringLiteral("list"), QJsonArray()}}));
    // The same GET goes out once more, so the clock has to leave the throttle window again.
    m_env->clock.advance(1s);
    api::ApiResponse<QList<Message>> wrongKind = await(m_chat->getMessages(QStringLiteral("9"), 30));
    // The scripted reply itself says code 0, so the -1 is set on the client's side when it can't
    // read the data.
    QCOMPARE(wrongKind.code(), qint64(-1));
    QCOMPARE(wrongKind.message(), kUnknownError);

    // A "messages" of the wrong type counts as a failure, whereas an object that lacks the key is
    // read as an empty page in messageListShapes().
    answerOnce(m_env->service, "POST", QStringLiteral("/api/v1/message/sync"),
               FakeReply::ok(QJsonObject{{QStringLiteral("messages"), 5}}));
    api::ApiResponse<QList<Message>> wrongMessages = await(m_chat->syncMessages(QStringLiteral("9"), 0));
    QCOMPARE(wrongMessages.code(), qint64(-1));
    QCOMPARE(wrongMessages.message(), kUnknownError);

    // The double's own refusal of a chat the caller is not in.
    const qint64 other = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    // Ann is the sole member and no reply is scripted, so the 403 comes from the double's own
    // membership rule.
    const qint64 foreign = addChat(1, QString(), {{other, 1}});
    api::ApiResponse<QList<Message>> outside = await(m_chat->syncMessages(QString::number(foreign), 0));
    QCOMPARE(outside.code(), qint64(403));
    QVERIFY(outside.data() && outside.data()->isEmpty());
}

// The messages get seqs 1 to 4: a, c and d from Ann and b, at seq 2, from the caller. Unread
// counts leave out the caller's own messages, so the expected counts are 3 at the start, 1 after
// marking up to seq 3, and 0 after marking everything.
void TstChatServiceReads::readMarks() {
    const qint64 other = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 chat = addChat(1, QString(), {{m_me, 1}, {other, 1}});
    addText(chat, other, QStringLiteral("a"), 10);
    addText(chat, m_me, QStringLiteral("b"), 9);
    addText(chat, other, QStringLiteral("c"), 8);
    addText(chat, other, QStringLiteral("d"), 7);
    const QString chatId = QString::number(chat);

    auto unread = [this] {
        m_env->clock.advance(1s);  // past the GET throttle window
        const api::ApiResponse<ChatListResult> list = await(m_chat->getChatList());
        // Returns -1 if the read gave no data or not exactly one chat, so such a failure can't be
        // mistaken for an unread count of 0.
        return list.data() && list.data()->chats.size() == 1 ? list.data()->chats.first().unreadCount : -1;
    };
    QCOMPARE(unread(), qint64(3));

    const api::ApiResponse<QJsonValue> upTo = await(m_chat->markAsRead(chatId, 3));
    QCOMPARE(upTo.code(), qint64(0));
    // The reply as the server gave it.
    QCOMPARE(upTo.data()->toObject(),
             (QJsonObject{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("read_seq"), 3}}));
    QCOMPARE(unread(), qint64(1));

    // The sender sees the read messages as read.
    m_env->clock.advance(1s);
    const api::ApiResponse<QList<Message>> page = await(m_chat->getMessages(chatId, 30));
    QList<qint64> statuses;
    for (const Message& message : *page.data()) {
        statuses.append(message.status);
    }
    // Newest first, this is d, c, b, a. Ann's messages up to seq 3 have moved from status 1 to 3;
    // d lies beyond the mark, and b is the caller's own and keeps 1 although its seq is below the
    // mark.
    QCOMPARE(statuses, (QList<qint64>{1, 3, 1, 3}));

    // Without a seq the mark covers the whole chat, so d at seq 4 is included too.
    QCOMPARE(await(m_chat->markAsRead(chatId)).code(), qint64(0));
    QCOMPARE(unread(), qint64(0));
}

// One chat of each type, to check that the numbers 1, 2 and 3 are read as private_, group and
// channel. The caller's role in the group is 2, unlike that of both other members, so a role taken
// from the wrong row would be noticed.
void TstChatServiceReads::chatDetails() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 bo = addUser(QStringLiteral("bo"), QStringLiteral("Bo"));
    const qint64 group = addChat(2, QStringLiteral("Team"), {{ann, 3}, {m_me, 2}, {bo, 1}});
    const qint64 channel = addChat(3, QStringLiteral("News"), {{ann, 3}, {m_me, 1}});
    const qint64 direct = addChat(1, QString(), {{m_me, 1}, {bo, 1}});

    const api::ApiResponse<Chat> team = await(m_chat->getChat(QString::number(group)));
    QCOMPARE(team.code(), qint64(0));
    QVERIFY(team.data());
    QCOMPARE(team.data()->id, QString::number(group));
    QCOMPARE(team.data()->type, ChatType::group);
    QCOMPARE(team.data()->name.value_or(QString()), QStringLiteral("Team"));
    QCOMPARE(team.data()->memberCount, qint64(3));
    // memberRecord() marks only role 3 as online, and Ann is the only one with it.
    QCOMPARE(team.data()->onlineCount, qint64(1));
    QCOMPARE(team.data()->myRole, qint64(2));
    QVERIFY(team.data()->canAddMembers);
    // addChat() uses 60 minutes when no age is given, hence 23:00 on the day before 2024-01-01.
    QCOMPARE(team.data()->createdAt.toIso8601Utc(), QStringLiteral("2023-12-31T23:00:00.000000Z"));

    QCOMPARE(await(m_chat->getChat(QString::number(channel))).data()->type, ChatType::channel);

    const api::ApiResponse<Chat> pair = await(m_chat->getChat(QString::number(direct)));
    QCOMPARE(pair.data()->type, ChatType::private_);
    // The private chat was stored without a name, so target, name and avatar must all come from
    // the member who is not the caller, which is Bo.
    QCOMPARE(pair.data()->targetUserId.value_or(QString()), QString::number(bo));
    QCOMPARE(pair.data()->name.value_or(QString()), QStringLiteral("Bo"));
    // The record holds just the path /uploads/avatars/<id>.png; the result has the media base URL
    // in front of it.
    QCOMPARE(pair.data()->avatar.value_or(QString()),
             m_env->service.mediaBaseUrl().toString() + QStringLiteral("/uploads/avatars/%1.png").arg(bo));
}

void TstChatServiceReads::chatReadFailures() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 foreign = addChat(2, QStringLiteral("Closed"), {{ann, 3}});

    const api::ApiResponse<Chat> outside = await(m_chat->getChat(QString::number(foreign)));
    QCOMPARE(outside.code(), qint64(403));
    QCOMPARE(outside.message(), QStringLiteral("not a member of this chat"));
    // A failed read of a single chat has no data at all, so callers must check before they use it,
    // unlike with the list reads.
    QVERIFY(!outside.data());
    // An unknown chat is told apart from a foreign one: 404 here, 403 above.
    QCOMPARE(await(m_chat->getChat(QStringLiteral("999"))).code(), qint64(404));

    // Data a reader rejects: the generic failure.
    answerOnce(m_env->service, "GET", QStringLiteral("/api/v1/chat/{id}"),
               FakeReply::ok(QJsonObject{{QStringLiteral("member_count"), QStringLiteral("3")}}));
    m_env->clock.advance(1s);
    // Uses id 999 again, which gets 404 from the double itself. A -1 therefore shows that the
    // scripted reply was used and that its member_count, a string instead of a number, was
    // rejected.
    const api::ApiResponse<Chat> unreadable = await(m_chat->getChat(QStringLiteral("999")));
    QCOMPARE(unreadable.code(), qint64(-1));
    QCOMPARE(unreadable.message(), kUnknownError);
    QVERIFY(!unreadable.data());

    // The reply is a success whose data is a plain string, so the failure must arise while reading
    // the status.
    answerOnce(m_env->service, "GET", QStringLiteral("/api/v1/chat/{id}/mute-status"),
               FakeReply::ok(QStringLiteral("muted")));
    const api::ApiResponse<MuteStatus> mute =
        await(m_chat->getMuteStatus(QStringLiteral("1"), QStringLiteral("2")));
    QCOMPARE(mute.code(), qint64(-1));
    QCOMPARE(mute.message(), kUnknownError);
}

void TstChatServiceReads::members() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    // Bo has no nickname, so the check of displayName() below covers the fallback to the username.
    const qint64 bo = addUser(QStringLiteral("bo"), QString());
    const qint64 group = addChat(2, QStringLiteral("Team"), {{ann, 3}, {m_me, 2}, {bo, 1}});

    const api::ApiResponse<QList<ChatMember>> list = await(m_chat->getMembers(QString::number(group)));
    QCOMPARE(list.code(), qint64(0));
    QCOMPARE(list.data()->size(), 3);
    const ChatMember& owner = list.data()->at(0);
    QCOMPARE(owner.userId, QString::number(ann));
    QCOMPARE(owner.role, qint64(3));
    QCOMPARE(owner.roleName(), QStringLiteral("Owner"));
    QVERIFY(owner.isOnline);
    QCOMPARE(owner.avatar.value_or(QString()),
             m_env->service.mediaBaseUrl().toString() + QStringLiteral("/uploads/avatars/%1.png").arg(ann));
    // Role names follow from the numbers, 3 for Owner and 2 for Admin, and are in the language
    // that init() selected.
    QCOMPARE(list.data()->at(1).roleName(), QStringLiteral("Admin"));
    QCOMPARE(list.data()->at(2).displayName(), QStringLiteral("bo"));

    // The other shapes of the data.
    const QString path = QStringLiteral("/api/v1/chat/{id}/members");
    answerOnce(m_env->service, "GET", path,
               FakeReply::ok(QJsonObject{{QStringLiteral("list"), QJsonValue::Null}}));
    m_env->clock.advance(1s);
    const api::ApiResponse<QList<ChatMember>> nullList = await(m_chat->getMembers(QString::number(group)));
    QCOMPARE(nullList.code(), qint64(0));
    QVERIFY(nullList.data() && nullList.data()->isEmpty());

    // A bare array is accepted as well. It holds one member while the double's own chat has three,
    // so the size proves that the scripted reply was read.
    answerOnce(m_env->service, "GET", path, FakeReply::ok(QJsonArray{memberRecord(ann, 3)}));
    m_env->clock.advance(1s);
    QCOMPARE(await(m_chat->getMembers(QString::number(group))).data()->size(), 1);

    answerOnce(m_env->service, "GET", path, FakeReply::ok(QStringLiteral("x")));
    m_env->clock.advance(1s);
    const api::ApiResponse<QList<ChatMember>> other = await(m_chat->getMembers(QString::number(group)));
    // Data that is neither a list nor an object counts as an empty member list with code 0, while
    // getMessages() reports -1 for data of the wrong kind.
    QCOMPARE(other.code(), qint64(0));
    QVERIFY(other.data() && other.data()->isEmpty());

    // A row that is no member object fails the read, without an exception.
    answerOnce(m_env->service, "GET", path,
               FakeReply::ok(QJsonArray{memberRecord(ann, 3), QStringLiteral("bo")}));
    m_env->clock.advance(1s);
    const api::ApiResponse<QList<ChatMember>> broken = await(m_chat->getMembers(QString::number(group)));
    // One bad row loses the entire list, even though Ann's record before it is valid; message
    // lists would skip the row and keep the rest.
    QCOMPARE(broken.code(), qint64(-1));
    QCOMPARE(broken.message(), kUnknownError);

    m_env->service.scriptCode(path, 404, QStringLiteral("chat not found"));
    m_env->clock.advance(1s);
    const api::ApiResponse<QList<ChatMember>> missing = await(m_chat->getMembers(QString::number(group)));
    QCOMPARE(missing.code(), qint64(404));
    QVERIFY(missing.data() && missing.data()->isEmpty());
}

void TstChatServiceReads::muteStatus() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 bo = addUser(QStringLiteral("bo"), QStringLiteral("Bo"));
    const qint64 group = addChat(2, QStringLiteral("Team"), {{m_me, 3}, {ann, 1}, {bo, 1}});
    // The double judges mutes by its own (real) clock.
    const QString tomorrow = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
    // Both times lie a full day away from now, so the time the test takes to run can't change
    // which mute is still in force.
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
    // The JSON objects are values: editing them changes copies, so each level has to be put back,
    // member into array, array into chat, and updateChat() writes the result to the store.
    QJsonObject chat = m_env->service.store().chat(group);
    QJsonArray members = chat.value(QStringLiteral("members")).toArray();
    // The indexes follow the member list given to addChat(): 0 is the caller, 1 is Ann, 2 is Bo.
    QJsonObject muted = members[1].toObject();
    muted.insert(QStringLiteral("is_muted"), true);
    muted.insert(QStringLiteral("mute_end_time"), tomorrow);
    members[1] = muted;
    QJsonObject over = members[2].toObject();
    over.insert(QStringLiteral("is_muted"), true);
    over.insert(QStringLiteral("mute_end_time"), yesterday);
    members[2] = over;
    chat.insert(QStringLiteral("members"), members);
    QVERIFY(m_env->service.store().updateChat(group, chat));

    const api::ApiResponse<MuteStatus> annStatus =
        await(m_chat->getMuteStatus(QString::number(group), QString::number(ann)));
    QCOMPARE(annStatus.code(), qint64(0));
    QVERIFY(annStatus.data()->isMuted);
    // Both sides start from the same string, so dropping fractions of a second when it was
    // formatted makes no difference.
    QCOMPARE(annStatus.data()->muteEndTime.value_or(Timestamp()), *Timestamp::parseIso8601(tomorrow));

    const api::ApiResponse<MuteStatus> boStatus =
        await(m_chat->getMuteStatus(QString::number(group), QString::number(bo)));
    // Bo's record still says is_muted, but its end time has passed. The answer must be not muted
    // and must not carry the old end time.
    QVERIFY(!boStatus.data()->isMuted);
    QVERIFY(!boStatus.data()->muteEndTime);

    // This id belongs to nobody in the group, which gives 404 and no data instead of a "not muted"
    // answer.
    const api::ApiResponse<MuteStatus> stranger =
        await(m_chat->getMuteStatus(QString::number(group), QStringLiteral("1")));
    QCOMPARE(stranger.code(), qint64(404));
    QVERIFY(!stranger.data());
}

void TstChatServiceReads::providerFollowsItsDependencies() {
    // Declared before the container so that it is destroyed after it; the WebSocketService built
    // in the override below refers to this store.
    BackgroundKeepAlivePolicyStore keepAlivePolicy(m_env->preferences.get());
    ProviderContainer container;
    container.overrideProvider(apiClientProvider, [this](ProviderContainer&) {
        return std::make_unique<api::ApiClient>(*m_env->endpoints, *m_env->tokenStorage);
    });
    // Reads the client through the container, not from m_env, so the E2EE service hangs on
    // apiClientProvider and takes part in its invalidation.
    container.overrideProvider(e2eeServiceProvider, [this](ProviderContainer& c) {
        return std::make_unique<E2EEService>(c.read(apiClientProvider), *m_env->tokenStorage, *m_device);
    });
    container.overrideProvider(systemSettingsServiceProvider, [this](ProviderContainer&) {
        return std::make_unique<SystemSettingsService>(*m_settingsApi, *m_env->preferences, m_keepAlive);
    });
    container.overrideProvider(webSocketServiceProvider, [this, &keepAlivePolicy](ProviderContainer&) {
        return std::make_unique<WebSocketService>(*m_env->endpoints, keepAlivePolicy);
    });

    ChatService* first = &container.read(chatServiceProvider);
    // Nothing here has read the web socket provider directly, so its instance exists because
    // building the chat service asked for it.
    QVERIFY(container.exists(webSocketServiceProvider));
    // A second read returns the same instance. The pointer is good only up to the first
    // invalidate() below, which drops the service it points to.
    QCOMPARE(&container.read(chatServiceProvider), first);

    for (const ProviderBase* dependency :
         std::initializer_list<const ProviderBase*>{&webSocketServiceProvider, &systemSettingsServiceProvider,
                                                    &e2eeServiceProvider, &apiClientProvider}) {
        container.invalidate(*dependency);
        QVERIFY2(!container.exists(chatServiceProvider), qPrintable(dependency->name()));
        // Builds the service again for the next round. Without this the check that it is gone
        // would hold from the second dependency on, whether or not that dependency has any effect.
        container.read(chatServiceProvider);
    }
}

ZUVARO_TEST_MAIN(TstChatServiceReads)

#include "moc_tst_chat_service_reads.cpp"
