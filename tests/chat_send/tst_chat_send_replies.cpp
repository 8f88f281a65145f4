// The crypto texts of send and edit replies, edits of texts and images, reply data, and quick
// sends that read the chat's device keys once, against the service double over real HTTP.
#include "tests/chat_send/chat_send_fixture.h"
#include "tests/support/test_class_runner.h"

// Runs the chat service's send and edit calls against scripted or stored replies and checks both
// what the caller gets back and what went over the wire. A typical test picks the crypto mode with
// serveMode, optionally scripts the next answer for a path, awaits one call, then compares the
// reply with the requests the double recorded. Localization tests are table driven, since the
// wording depends on the mode, the language and whether the call is a send or an edit. The last
// test depends on the environment's clock, which it moves by hand to decide when device keys are
// read again.
class TstChatSendReplies : public ChatSendFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so one set of keys serves the whole run,
    // while init and cleanup run around each test function and each of its data rows.
    void initTestCase() { makeKeys(); }
    void init() { setUpWorld(); }
    void cleanup() { tearDownWorld(); }

    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row.
    void localizedReplies_data();
    void localizedReplies();
    void keyringUnavailableInStrictMode_data();
    void keyringUnavailableInStrictMode();
    void editForms();
    void editImage();
    void replyData_data();
    void replyData();
    void quickSendsReadTheKeysOnce();
};

// Each row gives the text the double answers with and the text the user must see. The Chinese
// server texts act as lookup keys here, so changing one character in them changes what is being
// tested.
void TstChatSendReplies::localizedReplies_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // A text that has no translation passes through with its outer blanks removed: "  Chat is
    // muted  " becomes "Chat is muted".
    QTest::newRow("blanks trimmed") << false << u"plain"_s << AppLanguage::en << u"  Chat is muted  "_s
                                    << u"Chat is muted"_s;
    QTest::newRow("strict type") << false << u"plain"_s << AppLanguage::en << u"当前消息类型暂不支持发送"_s
                                 << u"Strict encryption mode does not support this message type yet."_s;
    QTest::newRow("strict send, traditional")
        << false << u"plain"_s << AppLanguage::zhTW << u"严格加密模式下，当前消息必须使用端到端加密发送"_s
        << u"嚴格加密模式下，當前消息必須使用端到端加密發送"_s;
    QTest::newRow("no device")
        << false << u"plain"_s << AppLanguage::zhCN << u"对方没有可用的加密设备"_s
        << u"严格加密模式下，对方当前还没有可用的加密设备，请让对方登录最新版客户端后，再重新进入会话发送。"_s;
    QTest::newRow("old version, English")
        << false << u"plain"_s << AppLanguage::en << u"仍有设备未升级到加密版本"_s
        << u"Strict encryption mode still has devices in this chat that are not on an encryption-capable "
           u"version. Update both clients and sign in again before sending."_s;
    QTest::newRow("key registration")
        << false << u"compatible"_s << AppLanguage::en << u"注册设备密钥失败"_s
        << u"Strict encryption mode failed to register this device key. Sign in "
           u"again, then retry sending the message."_s;
    QTest::newRow("server key storage")
        << false << u"plain"_s << AppLanguage::zhCN << u"数据库未升级"_s
        << u"严格加密模式下，服务端设备密钥存储尚未升级完成。请重启最新后端服务后，再重新发送消息。"_s;
    // Shares its expected text with the row above: two different server texts lead to one
    // explanation.
    QTest::newRow("key not saved")
        << false << u"strict"_s << AppLanguage::zhCN << u"保存设备公钥失败"_s
        << u"严格加密模式下，服务端设备密钥存储尚未升级完成。请重启最新后端服务后，再重新发送消息。"_s;
    QTest::newRow("packaging")
        << false << u"plain"_s << AppLanguage::zhCN << u"加密封装失败"_s
        << u"严格加密模式下，本次消息加密封装失败。请稍后重试，或重新进入会话后再试。"_s;
    // The wording differs from the "no device" send row: it ends in retrying the edit instead of
    // entering the chat again to send.
    QTest::newRow("edit: no device")
        << true << u"compatible"_s << AppLanguage::zhCN << u"没有可用的加密设备"_s
        << u"严格加密模式下，对方当前还没有可用的加密设备，请让对方登录最新版客户端后再重试编辑。"_s;
    QTest::newRow("edit: strict edit")
        << true << u"strict"_s << AppLanguage::en << u"编辑消息必须使用端到端加密"_s
        << u"Strict encryption mode requires end-to-end encryption to edit messages."_s;
    QTest::newRow("edit: other text")
        << true << u"compatible"_s << AppLanguage::en << u"Message too old"_s << u"Message too old"_s;
    // Same server text as in "edit: no device", but in plain mode an edit's reply is not
    // translated. Sends differ: the rows above expect translation in plain mode as well.
    QTest::newRow("plain edit: as it came")
        << true << u"plain"_s << AppLanguage::zhCN << u"没有可用的加密设备"_s << u"没有可用的加密设备"_s;
}

// Takes one row through either the edit or the send path and checks that the code survives while
// the message is translated.
void TstChatSendReplies::localizedReplies() {
    QFETCH(bool, edit);
    QFETCH(QString, mode);
    QFETCH(AppLanguage, language);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // The edit rows need an existing message of the user's own to name; send rows leave it unused.
    addOwnText(u"m-edit"_s, u"before"_s);
    serveMode(mode);
    // Only the path under test is scripted to fail, so the other requests a call makes, such as
    // settings or keys, get their normal answers.
    m_env->service.scriptCode(edit ? kEditPath : kSendPath, 4200, message);
    AppLocalizations::setCurrentLanguage(language);
    api::ApiResponse<QJsonValue> reply;
    if (edit) {
        reply = await(m_chat->editMessage(m_chatId, u"m-edit"_s, u"after"_s));
    } else {
        const api::ApiResponse<Message> sent = await(sendText(u"hello"_s));
        QVERIFY(!sent.data());
        // Send and edit return different reply types, so the send result is repacked without its
        // data, just checked to be absent, and both share the comparisons below.
        reply = api::ApiResponse<QJsonValue>(sent.code(), sent.message());
    }
    QCOMPARE(reply.code(), qint64(4200));
    QCOMPARE(reply.message(), expected);
    // One request means that the refusal was handed to the caller and not retried.
    QCOMPARE(m_env->service.requestsTo(edit ? kEditPath : kSendPath).size(), 1);
}

void TstChatSendReplies::keyringUnavailableInStrictMode_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("English") << AppLanguage::en << u"The system keyring is not available"_s;
    QTest::newRow("simplified Chinese") << AppLanguage::zhCN << u"系统密钥环不可用"_s;
    QTest::newRow("traditional Chinese") << AppLanguage::zhTW << u"系統金鑰圈不可用"_s;
}

// The failure arises on the client, so its text comes from the app's own language setting and not
// from a server reply.
void TstChatSendReplies::keyringUnavailableInStrictMode() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    serveMode(u"strict"_s);
    AppLocalizations::setCurrentLanguage(language);
    // The device's keys cannot be read: the send stops with what failed, in the user's words.
    m_env->secureStore.failing = true;
    const api::ApiResponse<Message> sent = await(sendText(u"hello"_s));
    // Reset before the checks, because a failing QVERIFY or QCOMPARE returns from the function at
    // once and would skip it.
    m_env->secureStore.failing = false;
    QVERIFY(!sent.isSuccess());
    QCOMPARE(sent.message(), expected);
    // The send must stop before anything reaches the send path, in the clear or otherwise.
    QVERIFY(m_env->service.requestsTo(kSendPath).isEmpty());
}

// ---- edits -----------------------------------------------------------------------------

void TstChatSendReplies::editForms() {
    // The returned number finds the message in the double's store, while the edit calls name it by
    // its msg_id, "m-1".
    const qint64 id = addOwnText(u"m-1"_s, u"before"_s);

    serveMode(u"plain"_s);
    const api::ApiResponse<QJsonValue> plain = await(m_chat->editMessage(m_chatId, u"m-1"_s, u"after"_s));
    QCOMPARE(plain.code(), qint64(0));
    QCOMPARE(lastBodyTo(kEditPath),
             (QJsonObject{{u"chat_id"_s, m_chatId}, {u"msg_id"_s, u"m-1"_s}, {u"content"_s, u"after"_s}}));
    // The data exactly as the double answered.
    QJsonObject stored = m_env->service.store().message(id);
    // The edit reply carries the chat id next to the stored fields, so it is added here before the
    // two are compared.
    stored.insert(u"chat_id"_s, m_chatId);
    QCOMPARE(plain.data(), std::optional<QJsonValue>(stored));

    serveMode(u"strict"_s);
    const api::ApiResponse<QJsonValue> strict =
        await(m_chat->editMessage(m_chatId, u"m-1"_s, u"secret edit"_s));
    QCOMPARE(strict.code(), qint64(0));
    const QJsonObject body = lastBodyTo(kEditPath);
    QStringList keys = body.keys();
    keys.sort();
    // Comparing the full key list shows that e2ee replaces content instead of travelling beside
    // it.
    QCOMPARE(keys, (QStringList{u"chat_id"_s, u"e2ee"_s, u"msg_id"_s}));
    // Searching the raw bytes also catches the text if it were nested somewhere inside the e2ee
    // object.
    QVERIFY(!m_env->service.requestsTo(kEditPath).constLast().body.contains("secret edit"));
    // Opening the envelope proves the edit is readable by its devices and holds the text alone,
    // with the two optional parts empty.
    QCOMPARE(decrypt(body.value(u"e2ee").toObject()),
             (E2EEDecryptResult{QJsonObject{{u"text"_s, u"secret edit"_s}}, std::nullopt, std::nullopt}));
    stored = m_env->service.store().message(id);
    stored.insert(u"chat_id"_s, m_chatId);
    QCOMPARE(strict.data(), std::optional<QJsonValue>(stored));
}

void TstChatSendReplies::editImage() {
    // No crypto policy at all: not even a settings read, whatever the mode.
    serveMode(u"strict"_s);
    // Stored without content, so the media found in the reply further down can only come from the
    // edit.
    const qint64 id = m_env->service.addMessage(
        m_chatNumber, QJsonObject{{u"msg_id"_s, u"img-1"_s}, {u"sender_id"_s, m_meText}, {u"type"_s, 2}});
    // Drops what the setup requested, so the count of one below covers the edit alone.
    m_env->service.clearRequests();
    MediaInfo media;
    media.url = u"/uploads/new.png"_s;
    media.width = 10;
    media.height = 20;
    media.size = 300;
    media.mimeType = u"image/png"_s;
    const api::ApiResponse<QJsonValue> reply = await(m_chat->editImageMessage(m_chatId, u"img-1"_s, media));
    QCOMPARE(reply.code(), qint64(0));
    QCOMPARE(m_env->service.requests().size(), 1);
    QCOMPARE(
        lastBodyTo(kEditPath),
        (QJsonObject{{u"chat_id"_s, m_chatId}, {u"msg_id"_s, u"img-1"_s}, {u"media"_s, media.toJson()}}));
    QCOMPARE(reply.data()->toObject().value(u"content").toObject().value(u"media").toObject(),
             media.toJson());
    QCOMPARE(m_env->service.store().message(id).value(u"is_edited"), QJsonValue(true));

    // A refusal comes back as it came, crypto text and all.
    m_env->service.scriptCode(kEditPath, 4300, u"当前系统已关闭消息加密"_s);
    // Unlike a text edit outside plain mode, an image edit does not translate the server's text,
    // even in strict mode.
    const api::ApiResponse<QJsonValue> refused = await(m_chat->editImageMessage(m_chatId, u"img-1"_s, media));
    QCOMPARE(refused.code(), qint64(4300));
    QCOMPARE(refused.message(), u"当前系统已关闭消息加密"_s);
    QCOMPARE(m_env->service.requestsTo(kEditPath).size(), 2);
}

// Covers a usable message, no data, and three kinds of JSON that cannot be read as one. The last
// row is an object, yet its seq is text where a number is expected.
void TstChatSendReplies::replyData_data() {
    QTest::addColumn<QByteArray>("data");  // JSON; "absent" for none
    QTest::addColumn<bool>("message");

    QTest::newRow("a message") << QByteArray(
                                      R"({"msg_id":"srv","chat_id":"9","type":1,"content":{"text":"x"}})")
                               << true;
    QTest::newRow("no data") << QByteArray("absent") << false;
    QTest::newRow("a text") << QByteArray(R"("queued")") << false;
    QTest::newRow("a list") << QByteArray("[1]") << false;
    QTest::newRow("an object that is no message") << QByteArray(R"({"seq":"not a number"})") << false;
}

void TstChatSendReplies::replyData() {
    QFETCH(QByteArray, data);
    QFETCH(bool, message);

    serveMode(u"plain"_s);
    Script script;
    script.method = "POST";
    script.path = kSendPath;
    script.reply = FakeReply::ok();
    script.reply->message = u"sent"_s;
    if (data != "absent") {
        // QJsonDocument parses only an object or array at the top level, so the value is wrapped
        // in a list and taken out again: "queued" is parsed as ["queued"], and [1] as [[1]], whose
        // first element is [1].
        script.reply->data = QJsonDocument::fromJson("[" + data + "]").array().at(0);
    }
    m_env->service.addScript(script);
    const api::ApiResponse<Message> sent = await(sendText(u"hello"_s));
    // Sent in every case; only a message object is read.
    QCOMPARE(sent.code(), qint64(0));
    QCOMPARE(sent.message(), u"sent"_s);
    // Unreadable data must not turn a delivered message into a failure, since the caller might
    // then send it twice; the reply stays a success and merely has no message.
    QCOMPARE(sent.data().has_value(), message);
    if (message) {
        QCOMPARE(sent.data()->msgId, u"srv"_s);
    }
}

// ---- quick sends -----------------------------------------------------------------------

void TstChatSendReplies::quickSendsReadTheKeysOnce() {
    serveMode(u"strict"_s);
    // One after the other, at once: the second uses the keys the first has just read.
    QCOMPARE(await(sendText(u"one"_s)).code(), qint64(0));
    // The clock has not moved since the first send, which is what lets this one reuse the keys.
    const api::ApiResponse<Message> second = await(sendText(u"two"_s));
    QCOMPARE(second.code(), qint64(0));
    QCOMPARE(second.data()->content.text, std::optional<QString>(u"two"_s));
    QCOMPARE(m_env->service.requestsTo(kDeviceKeysPath).size(), 1);

    // Side by side: one request between them.
    m_env->clock.advance(1s);
    // Counts restart here; the key requests checked from now on add up to the end of the test.
    m_env->service.clearRequests();
    // Both tasks are started before either is waited for, so the second send arrives while the
    // first may still be reading the keys.
    auto a = startTask(sendText(u"three"_s));
    auto b = startTask(sendText(u"four"_s));
    QTRY_VERIFY(a->done() && b->done());
    QCOMPARE(a->value->code(), qint64(0));
    QCOMPARE(b->value->code(), qint64(0));
    QCOMPARE(m_env->service.requestsTo(kDeviceKeysPath).size(), 1);
    QCOMPARE(m_env->service.requestsTo(kSendPath).size(), 2);

    // A moment later the keys are read again and a new device shows.
    m_env->clock.advance(1s);
    m_env->service.familyState<E2eeState>().setDeviceKey(m_peer, u"peer-tablet"_s,
                                                         E2eeState::DeviceKey{m_otherPeerKey, {}});
    QCOMPARE(await(sendText(u"five"_s)).code(), qint64(0));
    // Two so far: one shared by the pair and one for "five", which must be fresh to include the
    // tablet.
    QCOMPARE(m_env->service.requestsTo(kDeviceKeysPath).size(), 2);
    QVERIFY(envelopeRefs(lastBodyTo(kSendPath).value(u"e2ee").toObject())
                .contains(m_peerText + u"/peer-tablet"_s));

    // A failed read is not kept: the next send asks again.
    m_env->clock.advance(1s);
    m_env->service.scriptCode(kDeviceKeysPath, 5002, u"Keys unavailable"_s);
    const api::ApiResponse<Message> refused = await(sendText(u"six"_s));
    // The failed key read gave 5002, but the caller sees the service's own refusal code with the
    // server's text kept.
    QCOMPARE(refused.code(), ChatService::kCryptoRefusalCode);
    QCOMPARE(refused.message(), u"Keys unavailable"_s);
    m_env->clock.advance(1s);  // the client holds back the same GET again at once
    QCOMPARE(await(sendText(u"seven"_s)).code(), qint64(0));
    // Four in all: the pair, "five", the failed read for "six" and the new read for "seven". Three
    // would mean that the failure had been kept.
    QCOMPARE(m_env->service.requestsTo(kDeviceKeysPath).size(), 4);
}

ZUVARO_TEST_MAIN(TstChatSendReplies)
#include "tst_chat_send_replies.moc"
