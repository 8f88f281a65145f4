// The composer's emoji panel (emoji, built-in and remote stickers, custom emoji by address and
// by file) and the paste key, with the chat's media right.
#include "tests/chat_composer/tst_composer_page.h"

// ---- the emoji panel's choices ----

void TstComposerPageMedia::emojiChoiceSendsOrInserts() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    const PickerChoice smile{PickerChoice::Kind::emoji, u"\U0001F604"_s, true, {}, {}, {}};
    // Empty composer: sent at once as its own text.
    bar()._handleEmojiSelected(smile);
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"content").toObject().value(u"text").toString(), smile.value);
    // A draft: the emoji goes in at the caret and nothing is sent.
    type(u"ab"_s);
    QTextCursor cursor = bar().editor()->textCursor();
    cursor.setPosition(1);
    bar().editor()->setTextCursor(cursor);
    bar()._handleEmojiSelected(smile);
    h->advance(300ms);
    QCOMPARE(h->state().composer()->text(), u"a"_s + smile.value + u"b"_s);
    QCOMPARE(sends().size(), 1);
}

void TstComposerPageMedia::builtInStickerKeepsTheDraft() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    QVERIFY(loadChatList());
    type(u"my draft"_s);
    // Every preview the chat's row shows from now on: the server's echo of the message may
    // replace the composer's label later with the raw code, which the row labels itself.
    QStringList previews;
    const QMetaObject::Connection watch = connect(&h->chatList(), &NotifierBase::stateChanged, this, [&] {
        for (const ChatItem& row : h->chatList().state().allChats()) {
            if (row.id == h->privateChatId() && row.lastMessage &&
                (previews.isEmpty() || previews.constLast() != *row.lastMessage))
                previews.append(*row.lastMessage);
        }
    });
    const PickerChoice sticker{
        PickerChoice::Kind::builtInSticker, u"assets/stickers/duck/duck_01.json"_s, false, {}, {}, {}};
    bar()._handleEmojiSelected(sticker);
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"type").toInt(), 1);
    QCOMPARE(sends().first().value(u"content").toObject().value(u"text").toString(),
             u"__builtin_sticker__:assets/stickers/duck/duck_01.json"_s);
    QVERIFY(h->advanceUntil([&] { return previews.contains(u"[Sticker]"_s); }, 10s));
    disconnect(watch);
    QCOMPARE(h->state().composer()->text(), u"my draft"_s);
    // A code without a sticker id sends nothing.
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::builtInSticker, {}, false, {}, {}, {}});
    h->advance(300ms);
    QCOMPARE(sends().size(), 1);
}

void TstComposerPageMedia::remoteStickerIsTypeEight() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    const PickerChoice sticker{PickerChoice::Kind::remoteSticker,
                               u"uploads/stickers/cats/happy.gif"_s,
                               false,
                               u"cats"_s,
                               u"happy"_s,
                               u"gif"_s};
    bar()._handleEmojiSelected(sticker);
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"type").toInt(), 8);
    QCOMPARE(uploads(), 0);
    // Without an address nothing goes out.
    bar()._handleEmojiSelected(
        PickerChoice{PickerChoice::Kind::remoteSticker, {}, false, u"cats"_s, u"x"_s, {}});
    h->advance(300ms);
    QCOMPARE(sends().size(), 1);
}

void TstComposerPageMedia::remoteStickerRefusedWhileAnonymous() {
    h->setChatDetails(h->groupChatId(), QJsonObject{{u"allow_anonymous"_s, true}});
    QVERIFY(open(h->groupChatId(), ChatType::group, u"Group"_s));
    QVERIFY(h->settle([&] { return h->state().composer()->anonymousSendAllowed(); }));
    h->state().composer()->setAnonymousSendMode(true);
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::remoteSticker, u"https://e.com/s.gif"_s,
                                            false, u"cats"_s, u"s"_s, u"gif"_s});
    h->advance(300ms);
    QCOMPARE(snackText(), u"Stickers can't be sent while anonymous messages are on"_s);
    QVERIFY(sends().isEmpty());
    // A built-in sticker passes the flag as it stands.
    bar()._handleEmojiSelected(PickerChoice{
        PickerChoice::Kind::builtInSticker, u"assets/stickers/duck/duck_02.json"_s, false, {}, {}, {}});
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"anonymous").toBool(), true);
}

void TstComposerPageMedia::customEmojiByAddressIsAnImage() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    QVERIFY(loadChatList());
    type(u"half a thought"_s);
    QStringList previews;
    const QMetaObject::Connection watch = connect(&h->chatList(), &NotifierBase::stateChanged, this, [&] {
        for (const ChatItem& row : h->chatList().state().allChats()) {
            if (row.id == h->privateChatId() && row.lastMessage)
                previews.append(*row.lastMessage);
        }
    });
    const QString url = u"https://cdn.example.com/emoji/wave.png"_s;
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::customEmojiUrl, url, false, {}, {}, {}});
    QVERIFY(h->advanceUntil([&] { return sends().size() == 1; }, 10s));
    QCOMPARE(sends().first().value(u"type").toInt(), 2);
    QCOMPARE(sends().first().value(u"content").toObject().value(u"media").toObject().value(u"url").toString(),
             url);
    QCOMPARE(uploads(), 0);  // already on the server
    QVERIFY(h->advanceUntil([&] { return previews.contains(u"[Custom emoji]"_s); }, 10s));
    disconnect(watch);
    QCOMPARE(h->state().composer()->text(), u"half a thought"_s);
    // No address: nothing.
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::customEmojiUrl, u"  "_s, false, {}, {}, {}});
    h->advance(300ms);
    QCOMPARE(sends().size(), 1);
}

void TstComposerPageMedia::customEmojiFileOnlyFromOwnFolder() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString secret = outside.filePath(u"id_rsa"_s);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(secret, "PNG"));
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::customEmojiFile, secret, false, {}, {}, {}});
    h->advance(300ms);
    QCOMPARE(uploads(), 0);
    QVERIFY(sends().isEmpty());
    QCOMPARE(floatingText(), u"Custom emoji file was not found"_s);
    // A link inside the folder that leads outside it is refused as well.
    const QString folder = EmojiStoreService::customEmojiFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder));
    const QString link = QDir(folder).filePath(u"link_out.png"_s);
    QFile::remove(link);
    QVERIFY(QFile::link(secret, link));
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::customEmojiFile, link, false, {}, {}, {}});
    h->advance(300ms);
    QCOMPARE(uploads(), 0);
    QFile::remove(link);
    // A file of the folder itself is uploaded and sent as an image.
    const QString own = QDir(folder).filePath(u"own_emoji.png"_s);
    QVERIFY(image.save(own, "PNG"));
    type(u"draft stays"_s);
    bar()._handleEmojiSelected(PickerChoice{PickerChoice::Kind::customEmojiFile, own, false, {}, {}, {}});
    QVERIFY(h->advanceUntil([&] { return uploads() == 1 && sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"type").toInt(), 2);
    QCOMPARE(h->state().composer()->text(), u"draft stays"_s);
    QFile::remove(own);
}

void TstComposerPageMedia::customEmojiObeysMediaRight() {
    // A plain member of a group that takes no media (a channel's subscriber gets no composer).
    h->setChatDetails(h->groupChatId(), QJsonObject{{u"can_send_media"_s, false}, {u"my_role"_s, 1}});
    QVERIFY(open(h->groupChatId(), ChatType::group, u"Group"_s));
    QVERIFY(h->settle([&] { return !bar().options().canSendMedia; }));
    bar()._handleEmojiSelected(
        PickerChoice{PickerChoice::Kind::customEmojiUrl, u"https://e.com/emoji.png"_s, false, {}, {}, {}});
    h->advance(300ms);
    QCOMPARE(snackText(), u"This chat does not allow photos, videos, voice messages, or files."_s);
    QVERIFY(sends().isEmpty());
    // Members get the empty place instead of the microphone.
    h->processEvents();
    h->advance(250ms);
    QVERIFY(bar().findChild<QWidget*>(u"chat_voice_hidden_spacer"_s)->isVisible());
}

// ---- the paste key ----

void TstComposerPageMedia::pasteImage_data() {
    QTest::addColumn<QString>("copiedText");
    QTest::newRow("an image") << QString();
    QTest::newRow("an image with text") << u" and words"_s;
}

void TstComposerPageMedia::pasteImage() {
    QFETCH(QString, copiedText);
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    type(u"typed"_s);
    auto* data = new QMimeData;
    data->setImageData(image);
    if (!copiedText.isEmpty())
        data->setText(copiedText);
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keyClick(bar().editor(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(h->advanceUntil([&] { return uploads() == 1 && sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"type").toInt(), 2);
    // The image is no text; text copied with it is pasted as text, and only one image goes.
    QCOMPARE(bar().editor()->toPlainText(), u"typed"_s + copiedText);
    h->advance(500ms);
    QCOMPARE(uploads(), 1);
    QCOMPARE(h->pasteboardCalls(), 0);
    QGuiApplication::clipboard()->clear();
}

void TstComposerPageMedia::pasteImageFile() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const QString path = dir.filePath(u"copied.png"_s);
    QVERIFY(image.save(path, "PNG"));
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(dir.filePath(u"missing.png"_s)), QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(data);
    bar().editor()->setFocus();
    QTest::keyClick(bar().editor(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(h->advanceUntil([&] { return uploads() == 1 && sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"type").toInt(), 2);
    QCOMPARE(bar().editor()->toPlainText(), QString());
    QGuiApplication::clipboard()->clear();
}

// Every paste key in a chat without media rights warns, whatever the clipboard holds; the
// text on it is pasted all the same.
void TstComposerPageMedia::pasteInChatWithoutMediaRight_data() {
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<QString>("copiedText");
    QTest::newRow("an image") << true << QString();
    QTest::newRow("an image with text") << true << u"words"_s;
    QTest::newRow("text alone") << false << u"words"_s;
}

void TstComposerPageMedia::pasteInChatWithoutMediaRight() {
    QFETCH(bool, withImage);
    QFETCH(QString, copiedText);
    // A plain member of a group that takes no media (a channel's subscriber gets no composer).
    h->setChatDetails(h->groupChatId(), QJsonObject{{u"can_send_media"_s, false}, {u"my_role"_s, 1}});
    QVERIFY(open(h->groupChatId(), ChatType::group, u"Group"_s));
    QVERIFY(h->settle([&] { return !bar().options().canSendMedia; }));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    auto* data = new QMimeData;
    if (withImage)
        data->setImageData(image);
    if (!copiedText.isEmpty())
        data->setText(copiedText);
    QGuiApplication::clipboard()->setMimeData(data);
    bar().editor()->setFocus();
    QTest::keyClick(bar().editor(), Qt::Key_V, Qt::ControlModifier);
    h->advance(500ms);
    QCOMPARE(snackText(), u"This chat does not allow photos, videos, voice messages, or files."_s);
    QCOMPARE(uploads(), 0);
    QCOMPARE(bar().editor()->toPlainText(), copiedText);
    QGuiApplication::clipboard()->clear();
}
