// The read side of ChatService: the paged chat list (page numbers, cursors, the request cap and
// failing or unreadable pages) and the decryption of the messages it reads and receives.
#include "tests/chat/tst_chat_service_reads.h"

namespace {

// A valid payload addressed to a device that is not this one.
QJsonObject payloadForAnotherDevice() {
    // The single envelope names the device "elsewhere", so this device finds no key of its own in
    // it. The fields have the kinds a reader expects, version being a number, which lets a test
    // spoil just one of them.
    return QJsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("algo"), QStringLiteral("rsa-oaep-2048+aes-256-cbc+hmac-sha256")},
        {QStringLiteral("ciphertext"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA")},
        {QStringLiteral("iv"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA")},
        {QStringLiteral("mac"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")},
        {QStringLiteral("envelopes"),
         QJsonArray{QJsonObject{{QStringLiteral("user_id"), QStringLiteral("1")},
                                {QStringLiteral("device_id"), QStringLiteral("elsewhere")},
                                {QStringLiteral("algo"), QStringLiteral("rsa-jwk-oaep-2048")},
                                {QStringLiteral("encrypted_key"), QStringLiteral("AAAA")}}}},
    };
}

}  // namespace

// Reads 110 chats through one getChatList call. At 50 rows a page that makes pages of 50, 50 and
// 10 rows, so the joined result can be checked for order, gaps and repeats across two page
// borders.
void TstChatServiceReads::chatListPaging() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    // The expected order, newest chat first; each new chat is put at the front because its message
    // is newer than those before it.
    QList<qint64> chats;
    for (int i = 0; i < 110; ++i) {
        // The message ages run from 400 for G0 down to 291 for G109, so no two chats share an age
        // and the expected order is unambiguous.
        const qint64 chat = addChat(2, QStringLiteral("G%1").arg(i), {{m_me, 1}, {ann, 3}}, 500);
        addText(chat, ann, QStringLiteral("hello %1").arg(i), 400 - i);  // later chats are newer
        chats.prepend(chat);
    }
    // A chat the user is not in stays out.
    addChat(2, QStringLiteral("Other"), {{ann, 3}});

    const api::ApiResponse<ChatListResult> list = await(m_chat->getChatList());
    QCOMPARE(list.code(), qint64(0));
    QCOMPARE(list.message(), QStringLiteral("success"));
    QVERIFY(list.data());
    // A list that was read to its end is not partial, in contrast to the next test, where the code
    // is 0 as well and only this flag tells the two apart.
    QVERIFY(!list.data()->partial);
    QCOMPARE(list.data()->chats.size(), 110);
    QStringList ids;
    for (const UserChat& row : list.data()->chats) {
        ids.append(row.chatId);
    }
    QStringList expectedIds;
    for (const qint64 chat : chats) {
        expectedIds.append(QString::number(chat));
    }
    // Comparing the ids in order also shows that the chat named "Other" is absent and that no row
    // was lost or doubled where pages meet.
    QCOMPARE(ids, expectedIds);
    const UserChat& newest = list.data()->chats.first();
    QCOMPARE(newest.name.value_or(QString()), QStringLiteral("G109"));
    QCOMPARE(newest.lastMsgText.value_or(QString()), QStringLiteral("hello 109"));
    // Each chat holds a single message, so its number is 1, and as ann sent it and the user has
    // not read it, the unread count is 1 too.
    QCOMPARE(newest.lastMsgSeq, qint64(1));
    QCOMPARE(newest.unreadCount, qint64(1));
    QCOMPARE(newest.type, qint64(2));

    const QList<RecordedRequest> sent = m_env->service.requestsTo(QStringLiteral("/api/v1/chat/list"));
    // Three requests cover 50 + 50 + 10 rows. A fourth would mean that the end of the list was not
    // noticed.
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Page numbers start at 1, not 0, and this walk goes by page number alone: no request
        // carries a cursor.
        QCOMPARE(sent[i].query.queryItemValue(QStringLiteral("page")), QString::number(i + 1));
        QCOMPARE(sent[i].query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("50"));
        QVERIFY(!sent[i].query.hasQueryItem(QStringLiteral("cursor")));
    }
}

// A failure after at least one good page keeps what was read: the call still reports success, but
// marks the list as partial.
void TstChatServiceReads::chatListFailingThirdPage() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    for (int i = 0; i < 110; ++i) {
        addChat(2, QStringLiteral("G%1").arg(i), {{m_me, 1}, {ann, 3}});
    }
    // The third page meets a busy server.
    connect(&m_env->service, &testing::FakeService::requestReceived, this,
            [this](const RecordedRequest& request) {
                if (request.path == u"/api/v1/chat/list" &&
                    request.query.queryItemValue(QStringLiteral("page")) == u"3") {
                    m_env->service.scriptCode(QStringLiteral("/api/v1/chat/list"), 503,
                                              QStringLiteral("busy"));
                }
            });
    const api::ApiResponse<ChatListResult> list = await(m_chat->getChatList());
    QCOMPARE(list.code(), qint64(0));
    QCOMPARE(list.message(), QStringLiteral("success"));
    QVERIFY(list.data());
    QVERIFY(list.data()->partial);
    // Pages 1 and 2 give 50 rows each; the 10 chats of the failed page are missing.
    QCOMPARE(list.data()->chats.size(), 100);
    // The failed page counts as the third request, so it is neither asked for again nor skipped in
    // favour of a fourth.
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/chat/list")).size(), 3);
}

// With no good page to fall back on, the server's own code and message reach the caller and there
// is no data, not even an empty list.
void TstChatServiceReads::chatListFailingFirstPage() {
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    addChat(2, QStringLiteral("G"), {{m_me, 1}, {ann, 3}});
    m_env->service.scriptCode(QStringLiteral("/api/v1/chat/list"), 503, QStringLiteral("busy"));
    const api::ApiResponse<ChatListResult> list = await(m_chat->getChatList());
    QCOMPARE(list.code(), qint64(503));
    QCOMPARE(list.message(), QStringLiteral("busy"));
    QVERIFY(!list.data());
}

// A page can be answered with success and still be unreadable. It is then treated like a failed
// page: partial after a good one, an error when it is the first.
void TstChatServiceReads::chatListUnreadablePage() {
    auto row = [](int i) {
        return QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("chat_id"), QString::number(i)}};
    };
    // Exactly 50 rows, a full page, so that together with has_more the client has reason to ask
    // for the second page.
    QJsonArray full;
    for (int i = 1; i <= 50; ++i) {
        full.append(row(i));
    }
    // The handler holds these two by reference, so requests to this route must not outlive the
    // function.
    int requests = 0;
    bool brokenFirst = false;
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/chat/list"), [&](const FakeRequest&) {
        ++requests;
        // The counter breaks page 2 of the first call. The second call starts at request 3, where
        // the counter no longer matches, so the flag breaks its first page instead.
        if (brokenFirst || requests == 2) {
            // A row of the wrong kind.
            return FakeReply::ok(QJsonObject{
                {QStringLiteral("list"), QJsonArray{row(99), QJsonObject{{QStringLiteral("unread_count"),
                                                                          QStringLiteral("many")}}}}});
        }
        return FakeReply::ok(QJsonObject{{QStringLiteral("list"), full}, {QStringLiteral("has_more"), true}});
    });
    const api::ApiResponse<ChatListResult> partial = await(m_chat->getChatList());
    QCOMPARE(partial.code(), qint64(0));
    QVERIFY(partial.data()->partial);
    // It is 50 and not 51: row 99 is well formed, but one bad row rejects the whole page it came
    // in.
    QCOMPARE(partial.data()->chats.size(), 50);

    brokenFirst = true;
    // The next call repeats the GET for page 1, so the clock is moved past the throttle window for
    // repeated reads.
    m_env->clock.advance(1s);
    const api::ApiResponse<ChatListResult> failed = await(m_chat->getChatList());
    // The server reported no error of its own, so there is no code or message to pass on; the
    // client puts -1 and its general text in their place.
    QCOMPARE(failed.code(), qint64(-1));
    QCOMPARE(failed.message(), kUnknownError);
    QVERIFY(!failed.data());
}

void TstChatServiceReads::chatListFollowsCursor() {
    // A server that pages by cursor: 50 rows, then 50 more (one repeating an earlier chat and
    // one without a chat id), then 5 and no more.
    auto rows = [](int from, int to) {
        // Both ends are included: rows(1, 50) gives 50 rows and rows(51, 98) gives 48.
        QJsonArray list;
        for (int i = from; i <= to; ++i) {
            list.append(
                QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("chat_id"), QString::number(i)}});
        }
        return list;
    };
    m_env->service.registerRoute(
        "GET", QStringLiteral("/api/v1/chat/list"), [&rows](const FakeRequest& request) {
            // The first cursor contains a space and a plus sign, which are easily changed on the
            // way through a query string. The fully decoded form shows whether the client sent
            // back exactly what it was given.
            const QString cursor = request.query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded);
            if (cursor.isEmpty()) {
                return FakeReply::ok(QJsonObject{{QStringLiteral("list"), rows(1, 50)},
                                                 {QStringLiteral("next_cursor"), QStringLiteral("after 50+")},
                                                 {QStringLiteral("has_more"), true}});
            }
            if (cursor == u"after 50+") {
                // 48 new chats and the two odd rows make 50, so the page is still full although
                // only 48 of its rows can be kept.
                QJsonArray list = rows(51, 98);
                list.append(
                    QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("chat_id"), QStringLiteral("7")}});
                // There is no chat_id here at all, so the row cannot stand for a chat and has to
                // be left out without making the page unreadable.
                list.append(QJsonObject{{QStringLiteral("id"), 0}});
                // This next_cursor is a number, not text; the client has to send it on as "100"
                // for the next branch to match.
                return FakeReply::ok(QJsonObject{{QStringLiteral("list"), list},
                                                 {QStringLiteral("next_cursor"), 100},
                                                 {QStringLiteral("has_more"), true}});
            }
            if (cursor == u"100") {
                // The last page has only 5 rows, has_more as text and a cursor besides. The walk
                // must stop here all the same: following "x" would run into the 400 below.
                return FakeReply::ok(QJsonObject{{QStringLiteral("list"), rows(99, 103)},
                                                 {QStringLiteral("next_cursor"), QStringLiteral("x")},
                                                 {QStringLiteral("has_more"), QStringLiteral("true")}});
            }
            return FakeReply::failure(400, QStringLiteral("invalid cursor"));
        });

    const api::ApiResponse<ChatListResult> list = await(m_chat->getChatList());
    QCOMPARE(list.code(), qint64(0));
    QVERIFY(!list.data()->partial);
    // 50 + 48 + 5 = 103, with the repeated chat 7 counted once and the row without a chat id not
    // counted.
    QCOMPARE(list.data()->chats.size(), 103);
    QStringList ids;
    for (const UserChat& row : list.data()->chats) {
        ids.append(row.chatId);
    }
    QCOMPARE(ids.count(QStringLiteral("7")), 1);
    QCOMPARE(ids.last(), QStringLiteral("103"));

    const QList<RecordedRequest> sent = m_env->service.requestsTo(QStringLiteral("/api/v1/chat/list"));
    QCOMPARE(sent.size(), 3);
    // No cursor is known yet at the first request, so it goes by page number. From the second on
    // the cursor takes the place of the page parameter, while page_size stays.
    QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    QVERIFY(!sent[1].query.hasQueryItem(QStringLiteral("page")));
    QCOMPARE(sent[1].query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded),
             QStringLiteral("after 50+"));
    QCOMPARE(sent[2].query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded),
             QStringLiteral("100"));
    QCOMPARE(sent[2].query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("50"));
}

// Guards against an endless walk: however often the server promises more, one call stops after 50
// requests and returns what it has.
void TstChatServiceReads::chatListRequestCap() {
    // A server that always has another full page: the 51st request is never sent.
    int served = 0;
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/chat/list"), [&served](const FakeRequest&) {
        QJsonArray list;
        for (int i = 0; i < 50; ++i) {
            // The ids must differ from page to page, or the dropping of repeated chats would
            // shrink the total. Page 1 gives 0 to 49, page 2 gives 50 to 99 and page 50 ends at
            // 2499.
            list.append(QJsonObject{{QStringLiteral("chat_id"), QString::number(served * 50 + i)}});
        }
        ++served;
        return FakeReply::ok(QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("has_more"), true}});
    });
    const api::ApiResponse<ChatListResult> list = await(m_chat->getChatList());
    QCOMPARE(served, 50);
    QCOMPARE(list.code(), qint64(0));
    // 50 requests of 50 rows each. Reaching the cap is no error, so the code stays 0 and all the
    // rows are kept.
    QCOMPARE(list.data()->chats.size(), 2500);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/chat/list"))
                 .last()
                 .query.queryItemValue(QStringLiteral("page")),
             QStringLiteral("50"));
}

// Each row pairs a language and a message type with the placeholder they must give. The flag
// chooses the cause: a sound payload for another device, or one that cannot be read as a payload.
void TstChatServiceReads::undecryptableMessage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("brokenPayload");
    QTest::addColumn<QString>("placeholder");

    // The same type in three languages shows that the two Chinese forms have wordings of their own
    // and do not fall back on each other.
    QTest::newRow("video, en") << int(AppLanguage::en) << 3 << false << QStringLiteral("[Encrypted video]");
    QTest::newRow("video, zh-TW") << int(AppLanguage::zhTW) << 3 << false << QStringLiteral("[加密影片]");
    QTest::newRow("video, zh-CN") << int(AppLanguage::zhCN) << 3 << false << QStringLiteral("[加密视频]");
    QTest::newRow("file, zh-TW") << int(AppLanguage::zhTW) << 5 << false << QStringLiteral("[加密文件]");
    QTest::newRow("photo, en") << int(AppLanguage::en) << 2 << false << QStringLiteral("[Encrypted photo]");
    QTest::newRow("contact, zh-CN") << int(AppLanguage::zhCN) << 10 << false << QStringLiteral("[加密名片]");
    // Plain text has no kind worth naming, so its placeholder speaks of a message in general.
    QTest::newRow("text, en") << int(AppLanguage::en) << 1 << false << QStringLiteral("[Encrypted message]");
    // The broken rows expect the same style of placeholder as the others, as the user sees no
    // difference between the two causes.
    QTest::newRow("broken payload, voice, en")
        << int(AppLanguage::en) << 4 << true << QStringLiteral("[Encrypted voice]");
    QTest::newRow("broken payload, location, zh-CN")
        << int(AppLanguage::zhCN) << 6 << true << QStringLiteral("[加密位置]");
}

// A message that cannot be decrypted still appears in the page, as a text message holding a
// placeholder, with the original object attached.
void TstChatServiceReads::undecryptableMessage() {
    QFETCH(int, language);
    QFETCH(int, type);
    QFETCH(bool, brokenPayload);
    QFETCH(QString, placeholder);

    // This device has a key of its own, so what stops the decryption is the payload and not a
    // device that was never set up.
    registerDeviceKey();
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    const qint64 chat = addChat(1, QString(), {{m_me, 1}, {ann, 1}});
    QJsonObject e2ee = payloadForAnotherDevice();
    // Text where a number belongs makes the payload itself unreadable, before any envelope is
    // looked at.
    if (brokenPayload) {
        e2ee.insert(QStringLiteral("version"), QStringLiteral("two"));
    }
    // The type travels in the clear, which is how the placeholder can name a video without
    // decrypting it. The reply and the mentions are also in the clear, and the checks below expect
    // them to be dropped.
    const qint64 id = m_env->service.addMessage(
        chat, QJsonObject{
                  {QStringLiteral("msg_id"), QStringLiteral("secret-1")},
                  {QStringLiteral("sender_id"), QString::number(ann)},
                  {QStringLiteral("sender_name"), QStringLiteral("Ann")},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("content"), QJsonObject{}},
                  {QStringLiteral("reply_to"), QJsonObject{{QStringLiteral("msg_id"), QStringLiteral("m0")}}},
                  {QStringLiteral("mentions"), QJsonArray{QString::number(m_me)}},
                  {QStringLiteral("e2ee"), e2ee},
                  {QStringLiteral("created_at"), isoMinutesAgo(1)},
              });
    // Set before the message is read, because the placeholder is worded in the language current at
    // that moment.
    AppLocalizations::setCurrentLanguage(AppLanguage(language));

    const api::ApiResponse<QList<Message>> page = await(m_chat->getMessages(QString::number(chat), 30));
    QCOMPARE(page.code(), qint64(0));
    QCOMPARE(page.data()->size(), 1);
    const Message& message = page.data()->first();
    // The type becomes 1 whatever was sent: a video of type 3 without its media could not be shown
    // as one.
    QCOMPARE(message.type, qint64(1));
    MessageContent expectedContent;
    expectedContent.text = placeholder;
    // Comparing the whole content, not just its text, shows that no other field was filled in.
    QCOMPARE(message.content, expectedContent);
    QVERIFY(!message.replyTo);
    QVERIFY(!message.mentions);
    QCOMPARE(message.msgId, QStringLiteral("secret-1"));
    // What came over the wire is kept whole for a later attempt.
    QVERIFY(message.isUndecrypted());
    // The stored object plus its chat_id as text is what the client received, so the two must
    // match field for field.
    QJsonObject sent = m_env->service.store().message(id);
    sent.insert(QStringLiteral("chat_id"), QString::number(chat));
    QCOMPARE(*message.encryptedSource, sent);
    QCOMPARE(message.encryptedSource->value(QStringLiteral("e2ee")).toObject(), e2ee);
}

// Encrypts two messages with this device's key, stores them as a server would and reads them back.
// One carries a reply and mentions inside the encryption, the other neither.
void TstChatServiceReads::decryptedMessage() {
    registerDeviceKey();
    const qint64 ann = addUser(QStringLiteral("ann"), QStringLiteral("Ann"));
    // A chat of one, so that this device encrypts to itself.
    const qint64 chat = addChat(2, QStringLiteral("Notes"), {{m_me, 3}});
    const QString chatId = QString::number(chat);

    // This reply goes into the encrypted part; the one sent in the clear has another msg_id, so
    // the result shows which of them was used.
    const QJsonObject reply{{QStringLiteral("msg_id"), QStringLiteral("m1")},
                            {QStringLiteral("sender_id"), QString::number(ann)},
                            {QStringLiteral("sender_name"), QStringLiteral("Ann")},
                            {QStringLiteral("content"), QStringLiteral("earlier")}};
    const E2EEEncryptOutcome withReply =
        await(m_e2ee->encryptMessage(chatId, QJsonObject{{QStringLiteral("text"), QStringLiteral("secret")}},
                                     1, reply, QStringList{QString::number(ann)}));
    QVERIFY2(withReply.result, qPrintable(withReply.error.value_or(QString())));
    m_env->clock.advance(1s);  // past the GET throttle window of the device-key read
    const E2EEEncryptOutcome bare = await(m_e2ee->encryptMessage(
        chatId,
        QJsonObject{{QStringLiteral("media"),
                     QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/p.jpg")}}}},
        2));
    QVERIFY2(bare.result, qPrintable(bare.error.value_or(QString())));

    const QJsonObject clearReply{{QStringLiteral("msg_id"), QStringLiteral("in-the-clear")}};
    // The text is stored first and the image second, under the ids e-1 and e-2. Both get the same
    // clear reply and mentions, which must not show up in either.
    for (const auto& [payload, type] :
         {std::pair{withReply.result->e2ee, 1}, std::pair{bare.result->e2ee, 2}}) {
        m_env->service.addMessage(chat,
                                  QJsonObject{
                                      {QStringLiteral("msg_id"), QStringLiteral("e-%1").arg(type)},
                                      {QStringLiteral("sender_id"), QString::number(m_me)},
                                      {QStringLiteral("type"), type},
                                      {QStringLiteral("content"), QJsonObject{}},
                                      {QStringLiteral("reply_to"), clearReply},
                                      {QStringLiteral("mentions"), QJsonArray{QStringLiteral("nobody")}},
                                      {QStringLiteral("e2ee"), payload.toJson()},
                                  });
    }

    const api::ApiResponse<QList<Message>> page = await(m_chat->getMessages(chatId, 30));
    QCOMPARE(page.data()->size(), 2);
    // The page comes newest first, so the image, stored last, is at index 0.
    const Message& image = page.data()->at(0);
    const Message& text = page.data()->at(1);
    QVERIFY(!text.isUndecrypted());
    QCOMPARE(text.type, qint64(1));
    QCOMPARE(text.content.text.value_or(QString()), QStringLiteral("secret"));
    // The first half makes sure there is a reply at all before it is compared with the encrypted
    // one.
    QVERIFY(text.replyTo && text.replyTo == ReplyInfo::fromJson(reply));
    // The mention is ann, from the encrypted part, and not "nobody" from the clear one.
    QCOMPARE(text.mentions.value_or(QStringList()), QStringList{QString::number(ann)});

    // The message keeps its own type; a reply and mentions only in the clear are dropped.
    QVERIFY(!image.isUndecrypted());
    QCOMPARE(image.type, qint64(2));
    QCOMPARE(image.content.media->url, QStringLiteral("/uploads/p.jpg"));
    QVERIFY(!image.replyTo);
    QVERIFY(!image.mentions);
}

void TstChatServiceReads::unreadableIncomingMessage() {
    // An object no reader accepts gives no message, encrypted or not.
    QVERIFY(!await(m_chat->parseIncomingMessage(parseJson(R"({"seq": "1"})"))));
    // The type is text where a number belongs. Being encrypted does not rescue such an object with
    // a placeholder: the outer message has to be readable first.
    QJsonObject encrypted = parseJson(R"({"type": "video"})");
    encrypted.insert(QStringLiteral("e2ee"), payloadForAnotherDevice());
    QVERIFY(!await(m_chat->parseIncomingMessage(encrypted)));
    // An "e2ee" that is no object is not an encrypted message.
    const std::optional<Message> plain = await(
        m_chat->parseIncomingMessage(parseJson(R"({"seq": 4, "e2ee": "x", "content": {"text": "hi"}})")));
    // The stray value is ignored and the clear content is used, so the message is neither lost nor
    // marked as undecrypted.
    QVERIFY(plain);
    QVERIFY(!plain->isUndecrypted());
    QCOMPARE(plain->content.text.value_or(QString()), QStringLiteral("hi"));
}
