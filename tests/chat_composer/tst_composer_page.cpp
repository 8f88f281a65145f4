// The composer on the conversation page, over the service double: texts, replies and mentions,
// code-like texts, the send errors with the strict-encryption help, and screenshots.
#include "tests/chat_composer/tst_composer_page.h"
#include "app/features/chat/widgets/pending_image_strip.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QFileInfo>

// Plays a user at the composer and checks what follows on the page, in the chat list and in the
// requests the service double recorded. A case calls open(), types through type(), presses Return,
// and then lets settle() or advanceUntil() run until the expected state is there. Checks placed
// before such a wait cover what must happen at once, those after it what depends on the answer.
// Each case has a fresh harness in h, except the pure rules, which run with h null and must not
// touch it. restartWith() replaces the harness, so it must come before open() and any scripting of
// the service.
void ComposerPageFixture::init() {
    // The pure rules need no page: a harness for each of their rows was most of their time.
    for (const char* pure : {"strictCryptoPhrases", "messagePreview"}) {
        if (qstrcmp(QTest::currentTestFunction(), pure) == 0) {
            // Without a harness nobody else sets the language, and the previews are compared with
            // English words.
            AppLocalizations::setCurrentLanguage(AppLanguage::en);
            return;
        }
    }
    h = std::make_unique<ConversationHarness>();
    QVERIFY(h->start());
    h->setLanguage(AppLanguage::en);
}

void ComposerPageFixture::cleanup() {
    h.reset();
}

// Swaps the harness for one whose service starts with the given settings. Anything scripted,
// published or opened before is lost with the old one. A false result leaves a harness that did
// not start, so callers check it with QVERIFY.
bool ComposerPageFixture::restartWith(const QJsonObject& settings) {
    // The old harness is gone before the new one is built, so two never exist side by side.
    h.reset();
    h = std::make_unique<ConversationHarness>();
    if (!h->start(settings))
        return false;
    h->setLanguage(AppLanguage::en);
    return true;
}

// Gives Bob a device key on the service, so that a sender in strict mode has something to encrypt
// for. Only the public half is stored; the private half is dropped at once, so nothing sent here
// can be decrypted, which these tests do not need.
void ComposerPageFixture::publishBobsDeviceKey() {
    const QString key = e2ee::publicKeyToJwk(e2ee::generateRsaKeyPair().get());
    h->service().familyState<testing::E2eeState>().setDeviceKey(ConversationHarness::kBob, u"bob-desktop"_s,
                                                                testing::E2eeState::DeviceKey{key, {}});
}

// Opens the chat embedded in the harness window and returns true only when the composer and its
// input bar exist. bar() dereferences both unchecked, so each test verifies this result first.
bool ComposerPageFixture::open(const QString& chatId, ChatType chatType, const QString& name) {
    if (!h->openEmbedded(chatId, name, chatType))
        return false;
    // snackText() looks for a host on this window, so one is installed before the conversation can
    // have anything to report.
    SnackBarHost::install(&h->window());
    if (!h->waitOpened())
        return false;
    h->processEvents();
    return h->state().composer() && h->state().composer()->inputBar();
}

ChatInputBar& ComposerPageFixture::bar() {
    return *h->state().composer()->inputBar();
}

// The bodies of all message posts so far, oldest first. The list is built anew on every call, so
// calling it inside a settle() condition sees new requests.
QList<QJsonObject> ComposerPageFixture::sends() const {
    QList<QJsonObject> bodies;
    for (const auto& request : h->service().requestsTo(u"/api/v1/message/send"_s, "POST"))
        bodies.append(request.jsonObject());
    return bodies;
}

// Counts by the start of the path, so an upload of any kind is caught. Tests use it to prove that
// a text touched no file.
int ComposerPageFixture::uploads() const {
    int count = 0;
    for (const auto& request : h->service().requests()) {
        if (request.path.startsWith(u"/api/v1/upload/"))
            ++count;
    }
    return count;
}

// The message now in the window's snack bar, or an empty string when there is no host or no bar;
// tests read the empty string as "nothing was reported".
QString ComposerPageFixture::snackText() const {
    SnackBarHost* host = SnackBarHost::of(&h->window());
    return host && host->currentBar() ? host->currentBar()->message() : QString();
}

// Starts the load without waiting for it and then lets the harness run until the private chat has
// its row. Tests on the last message need that row to be there before they send.
bool ComposerPageFixture::loadChatList() {
    fireAndForget(h->chatList().loadFromServer());
    return h->settle([&] {
        for (const ChatItem& row : h->chatList().state().allChats()) {
            if (row.id == h->privateChatId())
                return true;
        }
        return false;
    });
}

// Finds the floating bars by type anywhere in the window and skips hidden ones, so a bar that is
// no longer shown does not count. Empty when none is visible.
QString ComposerPageFixture::floatingText() const {
    for (const FloatingSnackBar* bar : h->window().findChildren<FloatingSnackBar*>()) {
        if (bar->isVisible())
            return bar->text();
    }
    return {};
}

// Sends real key presses at the caret, so the text is added to what is already there. Tests that
// need a clean field call clear() first.
void ComposerPageFixture::type(const QString& text) {
    bar().editor()->setFocus();
    QTest::keyClicks(bar().editor(), text);
}

// ---- pure rules ----

void TstComposerPage::strictCryptoPhrases_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("strict");
    QTest::newRow("strict mode phrase") << u"严格加密模式下，消息必须使用端到端加密发送"_s << true;
    QTest::newRow("device public key") << u"对方没有设备公钥"_s << true;
    QTest::newRow("database not upgraded") << u"数据库未升级"_s << true;
    QTest::newRow("device key, any case") << u"Missing DEVICE Key for peer"_s << true;
    QTest::newRow("encryption-capable version") << u"Peer needs an Encryption-Capable Version"_s << true;
    QTest::newRow("encryption disabled") << u"Message encryption is currently disabled"_s << true;
    QTest::newRow("client's own: no devices, en")
        << u"No encryption-capable devices are available in this conversation"_s << true;
    QTest::newRow("client's own: no devices, zh_TW") << u"目前會話沒有可用的加密裝置"_s << true;
    QTest::newRow("client's own: key registration, zh_TW") << u"註冊裝置金鑰失敗"_s << true;
    QTest::newRow("plain refusal") << u"发送太频繁"_s << false;
    QTest::newRow("English refusal") << u"You are muted"_s << false;
    // Guards against too wide a match: the word "key" occurs in other errors too.
    QTest::newRow("key alone is not enough") << u"invalid key"_s << false;
}

void TstComposerPage::strictCryptoPhrases() {
    QFETCH(QString, error);
    QFETCH(bool, strict);
    QCOMPARE(ChatComposer::isStrictCryptoSendError(error), strict);
}

void TstComposerPage::messagePreview_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("preview");
    QTest::newRow("photo") << int(MessageItemType::image) << QString() << u"📷 Photo"_s;
    QTest::newRow("video") << int(MessageItemType::video) << QString() << u"🎬 Video"_s;
    QTest::newRow("voice") << int(MessageItemType::voice) << QString() << u"🎤 Voice message"_s;
    QTest::newRow("file with a name") << int(MessageItemType::file) << u"a.pdf"_s << u"📎 a.pdf"_s;
    QTest::newRow("file without a name") << int(MessageItemType::file) << QString() << u"📎 File"_s;
    QTest::newRow("text: its content") << int(MessageItemType::text) << QString() << u"the content"_s;
    QTest::newRow("location: its content") << int(MessageItemType::location) << QString() << u"the content"_s;
}

void TstComposerPage::messagePreview() {
    QFETCH(int, type);
    QFETCH(QString, fileName);
    QFETCH(QString, preview);
    MessageItem message;
    message.type = MessageItemType(type);
    // Every row has this content, so the photo, video, voice and file rows also prove that it is
    // not shown for them.
    message.content = u"the content"_s;
    // An empty column leaves the field as it was constructed, so the row "file without a name"
    // tests a message that never had one set.
    if (!fileName.isEmpty())
        message.fileName = fileName;
    QCOMPARE(ChatComposer::messagePreview(message), preview);
}

// ---- texts ----

// The message font size of the chat settings reaches an open conversation at once: the input
// field and every text bubble.
void TstComposerPage::fontSizeSettingAppliesAtOnce() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    type(u"sized text"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    // Waits for the send, so that the conversation surely has a text bubble of its own to watch.
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QCOMPARE(bar().options().fontSize, 16.0);
    QVERIFY(h->settle([&] { return !h->page()->findChildren<MessageBubble*>().isEmpty(); }));
    h->container().read(messageSettingsProvider).setFontSize(20);
    // Read right after the setting, with no wait: the bar must follow within the same call.
    QCOMPARE(bar().options().fontSize, 20.0);
    QCOMPARE(bar().editor()->font().pixelSize(), 20);
    QVERIFY(h->settle([&] {
        const QList<MessageBubble*> bubbles = h->page()->findChildren<MessageBubble*>();
        // all_of is true for an empty list, so the emptiness is checked first; otherwise a page
        // without bubbles would pass.
        return !bubbles.isEmpty() && std::all_of(bubbles.begin(), bubbles.end(),
                                                 [](const MessageBubble* b) { return b->fontSize() == 20; });
    }));
}

// Follows one text through three stages: right after the key, when the request is out, and when
// the answer is in. The blanks around it are typed on purpose; the list, the request and the row
// must all show it trimmed.
void TstComposerPage::textGoesOutOverHttp() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    QVERIFY(loadChatList());
    // Taken before the send, since opening the page may have ticked already; the check below
    // compares with this number plus one.
    const int light = h->lightTicks();
    type(u"  hello over http  "_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    // The chat list shows it as the last message before the server answered.
    for (const ChatItem& row : h->chatList().state().allChats()) {
        if (row.id == h->privateChatId())
            QCOMPARE(row.lastMessage.value_or(QString()), u"hello over http"_s);
    }
    // Cleared at once, before the server answered.
    QCOMPARE(h->state().composer()->text(), QString());
    QCOMPARE(h->lightTicks(), light + 1);  // the page's tick; the bar's own goes to the platform
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    const QJsonObject body = sends().first();
    QCOMPARE(body.value(u"type").toInt(), 1);
    QCOMPARE(body.value(u"content").toObject().value(u"text").toString(), u"hello over http"_s);
    // A text without a reply leaves the key out altogether instead of sending it empty.
    QVERIFY(!body.contains(u"reply_to"));
    // The chat list shows it as the last message.
    QVERIFY(h->settle([&] {
        for (const ChatItem& row : h->chatList().state().allChats()) {
            if (row.id == h->privateChatId())
                return row.lastMessage == u"hello over http";
        }
        return false;
    }));
    // The row is sent once the server answered.
    QVERIFY(h->settle([&] {
        // The rows run from newest to oldest, so first() is the text just sent. Leaving the
        // sending state shows that the answer came; the exact state is compared afterwards.
        const auto& rows = h->messageList(h->privateChatId()).messages();
        return !rows.isEmpty() && rows.first().content == u"hello over http" &&
               rows.first().status != MessageStatus::sending;
    }));
    QCOMPARE(h->messageList(h->privateChatId()).messages().first().status, MessageStatus::sent);
}

void TstComposerPage::ownGroupTextPreviewNamesNoOtherMember_data() {
    QTest::addColumn<bool>("offline");
    QTest::newRow("answered, then echoed") << false;
    QTest::newRow("queued offline") << true;
}

// The group's last message was Bob's; Alice's own text must not read as his in the chat list,
// neither before the echo nor while it waits in the offline queue.
void TstComposerPage::ownGroupTextPreviewNamesNoOtherMember() {
    QFETCH(bool, offline);
    const QString group = h->groupChatId();
    QVERIFY(open(group, ChatType::group, u"Hikers"_s));
    // Returns a copy of the group's row as it is now, or nothing before the list is loaded. It is
    // looked up anew each time, as the list changes between the checks.
    const auto row = [&]() -> std::optional<ChatItem> {
        for (const ChatItem& item : h->chatList().state().allChats()) {
            if (item.id == group)
                return item;
        }
        return std::nullopt;
    };
    // The preview as the chat list itself would word it, so that a name put in front of the text
    // is seen too.
    const auto shown = [&] {
        return row() ? chat_list_rules::buildPreview(*row(), std::nullopt, false).plainText() : QString();
    };
    fireAndForget(h->chatList().loadFromServer());
    QVERIFY(h->settle([&] { return row().has_value(); }));
    // Sets up the trap: the row now carries Bob's name with his text. If Alice's send replaced the
    // text alone, it would read "Bob: hello".
    QVERIFY(!h->sendAs(ConversationHarness::kBob, group, u"Bring rain jackets."_s).isEmpty());
    QVERIFY(h->settle([&] { return shown() == u"Bob: Bring rain jackets."_s; }));

    // The drop is set after Bob's message and stays in force, so each further attempt to send
    // fails as well.
    if (offline)
        h->service().scriptDrop(u"/api/v1/message/send"_s, testing::Script::kPersistent);
    type(u"hello"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    // Checked straight after the key, before any echo: the text must stand without a name and be
    // marked as her own.
    QCOMPARE(shown(), u"hello"_s);
    QVERIFY(row()->isSentByMe);
    if (offline) {
        // Runs virtual time until the newest row, her own text, has turned to failed; a text that
        // cannot go out passes through the sending state first.
        QVERIFY(h->advanceUntil(
            [&] {
                const auto& rows = h->messageList(group).messages();
                return !rows.isEmpty() && rows.first().content == u"hello" &&
                       rows.first().status == MessageStatus::failed;
            },
            120s, 1s));
        // Goes on a little after the failure, so that a late update of the list that brought the
        // wrong name back would show.
        h->advance(5s);
        QCOMPARE(shown(), u"hello"_s);
        return;
    }
    // The echo names the sender as the service knows her.
    QVERIFY(h->settle([&] { return shown() == u"Alice: hello"_s; }));
}

// The composer's own signals and slots: what the page hears of a send, the reply and edit
// previews and their cancelling, and the pending images.
void TstComposerPage::sendReportsTheTrimmedText() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    QSignalSpy requested(&composer, &ChatComposer::sendRequested);
    QSignalSpy sent(&composer, &ChatComposer::messageSent);
    QSignalSpy changed(&composer, &ChatComposer::textChanged);
    // Blanks only: nothing is asked for.
    type(u"   "_s);
    // Proves that the blanks did reach the composer, so that the zero counts below come from the
    // refusal and not from lost keys.
    QVERIFY(changed.count() > 0);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QCOMPARE(requested.count(), 0);
    QCOMPARE(sent.count(), 0);
    // Takes the refused blanks out, so that the next text starts in an empty field.
    composer.clear();
    type(u"  spy on me  "_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toString(), u"spy on me"_s);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(composer.text(), QString());
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
}

// Ends a reply with the preview's own button and then checks that nothing of it is left: the
// state, the preview and the next request.
void TstComposerPage::replyPreviewThenCancel() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    std::optional<MessageItem> quoted;
    // The message is copied out of the loaded list; the optional stays empty if it is not there,
    // and the check after the loop stops the test.
    for (const MessageItem& row : h->messageList(h->privateChatId()).messages()) {
        if (row.id == h->messageId(u"p_day1_bob"_s))
            quoted = row;
    }
    QVERIFY(quoted);
    QSignalSpy cancelled(&composer, &ChatComposer::replyCancelled);
    composer.startReply(*quoted);
    auto* preview = composer.findChild<QWidget*>(u"chat_reply_edit_preview"_s);
    // isHidden() asks about the widget itself, not its parents, so it holds even if something
    // further up is not shown.
    QVERIFY(preview && !preview->isHidden());
    QCOMPARE(preview->findChild<QLabel*>(u"chat_reply_edit_title"_s)->text(), quoted->senderName);
    // The preview's close button ends the reply.
    QTest::mouseClick(preview->findChild<QWidget*>(u"chat_reply_edit_close"_s), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!composer.replyingTo());
    QVERIFY(preview->isHidden());
    // Cancelling again reports nothing; the next text quotes nothing.
    composer.cancelReply();
    // The count stays at 1: cancelling is reported only when there was a reply to end.
    QCOMPARE(cancelled.count(), 1);
    type(u"no quote"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QVERIFY(!sends().first().contains(u"reply_to"));
}

// Starts an edit over a typed draft and ends it in two ways, by the button and by cancelEdit(). In
// both cases the field is emptied; the draft typed before the edit does not come back.
void TstComposerPage::editThenCancelEmptiesTheComposer() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    std::optional<MessageItem> own;
    for (const MessageItem& row : h->messageList(h->privateChatId()).messages()) {
        if (row.id == h->messageId(u"p_day1_alice"_s))
            own = row;
    }
    QVERIFY(own);
    type(u"my draft"_s);
    QSignalSpy cancelled(&composer, &ChatComposer::editCancelled);
    composer.startEdit(*own);
    // The message's own text has replaced "my draft" in the field.
    QCOMPARE(composer.text(), own->content);
    QVERIFY(composer.editingMessage() && composer.editingMessage()->id == own->id);
    auto* preview = composer.findChild<QWidget*>(u"chat_reply_edit_preview"_s);
    QVERIFY(preview && !preview->isHidden());
    QCOMPARE(preview->findChild<QLabel*>(u"chat_reply_edit_title"_s)->text(), u"\u270E Edit message"_s);
    // The preview's close button ends the edit; the composer belonged to it and is emptied.
    QTest::mouseClick(preview->findChild<QWidget*>(u"chat_reply_edit_close"_s), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!composer.editingMessage());
    QVERIFY(composer.text().isEmpty());
    QVERIFY(preview->isHidden());
    // Typed text during an edit goes with cancelEdit too.
    composer.startEdit(*own);
    // Typed on top of the loaded text, so that the field differs from the original message when
    // the edit is dropped.
    type(u" more"_s);
    composer.cancelEdit();
    QCOMPARE(cancelled.count(), 2);
    QVERIFY(composer.text().isEmpty());
    // An edit that is over has nothing to cancel.
    type(u"new draft"_s);
    composer.cancelEdit();
    // The guard matters for the text as well as for the count: without it, a stray cancelEdit()
    // would wipe a draft that belongs to no edit.
    QCOMPARE(cancelled.count(), 2);
    QCOMPARE(composer.text(), u"new draft"_s);
    // Gives a send that was started by mistake time to show up before the list is checked.
    h->advance(300ms);
    QVERIFY(sends().isEmpty());
}

void TstComposerPage::pendingImagesStripFollowsTheImages() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    auto* strip = composer.findChild<QWidget*>(u"chat_pending_images_slot"_s);
    QVERIFY(strip && strip->isHidden());
    QVERIFY(!bar().options().hasPendingImages);
    // The files need not exist: this test looks only at the strip and the options, not at the
    // pictures. The second image has no size, which must be accepted.
    composer.setPendingImages(
        {PendingImage{u"/tmp/a.png"_s, 640, 480}, PendingImage{u"/tmp/b.png"_s, {}, {}}});
    QCOMPARE(composer.pendingImages().size(), qsizetype(2));
    QVERIFY(!strip->isHidden());
    // The composer passes the fact on to the bar's options, which is what lets the bar offer to
    // send with an empty text.
    QVERIFY(bar().options().hasPendingImages);
    // With images waiting the text is their caption, never a text message of its own.
    type(u"caption"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    h->advance(300ms);
    // Enter with images waiting must not post to the text route; the caption belongs to the
    // images.
    QVERIFY(sends().isEmpty());
    composer.setPendingImages({});
    QVERIFY(strip->isHidden());
    QVERIFY(!bar().options().hasPendingImages);
}

// Four entries, two good and two broken, in the order good, broken, good, broken. The mix shows
// that a bad file keeps its place, so that positions in the strip and in the composer's list still
// agree when one is removed.
void TstComposerPage::pendingStripRemovesByPositionAndMarksBrokenFiles() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    QTemporaryDir folder;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString first = folder.filePath(u"first.png"_s);
    const QString third = folder.filePath(u"third.png"_s);
    QVERIFY(picture.save(first, "PNG"));
    QVERIFY(picture.save(third, "PNG"));
    const QString missing = folder.filePath(u"missing.png"_s);
    const QString notAnImage = folder.filePath(u"notes.png"_s);
    QFile text(notAnImage);
    QVERIFY(text.open(QIODevice::WriteOnly));
    // A file with an image's name but plain words in it: it exists and can be read, and fails only
    // when decoded.
    text.write("plain words");
    text.close();
    composer.setPendingImages({PendingImage{first, 200, 300}, PendingImage{missing, {}, {}},
                               PendingImage{third, {}, {}}, PendingImage{notAnImage, {}, {}}});
    PendingImageStrip* strip = composer.pendingImageStrip();
    QVERIFY(strip);
    // Looks the label up on each call, so the text read is the current one.
    const auto title = [&] { return composer.findChild<QLabel*>(u"chat_pending_images_title"_s)->text(); };
    QCOMPARE(title(), u"4 photos selected. Add a caption before sending."_s);
    QCOMPARE(strip->count(), 4);
    // The missing file and the one that does not decode show the broken square.
    QVERIFY(QTest::qWaitFor([&] {
        QList<bool> pictures;
        for (int i = 0; i < strip->count(); ++i) {
            // Decoded means that the attempt is over, not that it worked; hasPicture() gives the
            // outcome. Waiting for all four first avoids taking a thumbnail still in work for a
            // broken one.
            if (!strip->isDecoded(i))
                return false;
            pictures.append(strip->hasPicture(i));
        }
        return pictures == QList<bool>{true, false, true, false};
    }));
    // The strip is drawn: the first thumbnail shows the picture, the second the grey square.
    strip->resize(strip->sizeHint());
    const QImage drawn = strip->grab().toImage();
    // A point 20 px below the middle, inside the picture, read in device pixels on the next line.
    const QPoint inside = PendingImageStrip::thumbRect(0).center() + QPoint(0, 20);
    QCOMPARE(drawn.pixelColor(inside * drawn.devicePixelRatio()).rgb(), QColor(Qt::darkCyan).rgb());
    // A click on a thumbnail beside its remove button removes nothing.
    QTest::mouseClick(strip, Qt::LeftButton, {}, PendingImageStrip::thumbRect(1).center());
    h->processEvents();
    QCOMPARE(composer.pendingImages().size(), qsizetype(4));
    // Removing the second leaves the first and the third.
    QTest::mouseClick(strip, Qt::LeftButton, {}, PendingImageStrip::removeRect(1).center());
    h->processEvents();
    QCOMPARE(composer.pendingImages().size(), qsizetype(3));
    QCOMPARE(composer.pendingImages().at(0).path, first);
    // The third file is now at position 1 while the first has not moved: the click removed the
    // entry at its own position.
    QCOMPARE(composer.pendingImages().at(1).path, third);
    QCOMPARE(title(), u"3 photos selected. Add a caption before sending."_s);
    QCOMPARE(strip->paths(), (QStringList{first, third, notAnImage}));
    // The thumbnails still shown keep their pictures: nothing waits to be decoded again.
    QVERIFY(strip->hasPicture(0) && strip->hasPicture(1) && strip->isDecoded(2));
    composer.setPendingImages(composer.pendingImages().mid(0, 2));
    QCOMPARE(title(), u"2 photos selected. Add a caption before sending."_s);
    QCOMPARE(strip->count(), 2);
    // One picture takes the singular.
    composer.setPendingImages(composer.pendingImages().mid(0, 1));
    QCOMPARE(title(), u"1 photo selected. Add a caption before sending."_s);
    // The close icon empties the strip.
    QTest::mouseClick(composer.findChild<QToolButton*>(u"chat_pending_images_close"_s), Qt::LeftButton);
    QVERIFY(composer.pendingImages().isEmpty());
    QVERIFY(composer.findChild<QWidget*>(u"chat_pending_images_slot"_s)->isHidden());
}

// Drives the strip with keys alone. After each step both the focused index and the drawn pixels
// are checked, since a focus that moves without being shown is of no use to the user.
void TstComposerPage::pendingStripRemovesFromTheKeyboard() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    h->window().activateWindow();
    // A widget has the keyboard focus only in the active window, so each focus check below depends
    // on this.
    QTRY_VERIFY(QApplication::activeWindow() == &h->window());
    QTemporaryDir folder;
    QList<PendingImage> images;
    // Three plain colours, with names that Qt can also parse, so that a single pixel or a file
    // name tells which image is meant.
    for (const QString& name : {u"red"_s, u"green"_s, u"blue"_s}) {
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(QColor(name));
        const QString path = folder.filePath(name + u".png"_s);
        QVERIFY(picture.save(path, "PNG"));
        images.append(PendingImage{path, 200, 200});
    }
    composer.setPendingImages(images);
    PendingImageStrip* strip = composer.pendingImageStrip();
    QVERIFY(strip);
    QTRY_COMPARE(strip->pictureCount(), 3);
    // Sends the key to whichever widget has the focus at that moment, as the system would. If the
    // focus were lost, the test would stop here and not press into the wrong widget.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, key, modifiers);
    };
    const auto paths = [&] {
        QStringList names;
        for (const PendingImage& image : composer.pendingImages())
            names.append(QFileInfo(image.path).baseName());
        return names;
    };
    // Tab from the strip's close icon comes to the first remove button, marked as focused.
    auto* close = composer.findChild<QToolButton*>(u"chat_pending_images_close"_s);
    close->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(close->hasFocus());
    press(Qt::Key_Tab);
    QVERIFY(strip->hasFocus());
    QCOMPARE(strip->focusedIndex(), 0);
    strip->resize(strip->sizeHint());
    const QColor primary = AppColors::primaryFor(strip);
    // Grabs the strip anew for each reading, so it shows the state after the last key. The offset
    // counts from the thumbnail's own corner, so the same offset can be compared between
    // thumbnails.
    const auto drawnAt = [&](int index, const QPoint& offset) {
        const QImage drawn = strip->grab().toImage();
        return drawn
            .pixelColor((PendingImageStrip::thumbRect(index).topLeft() + offset) * drawn.devicePixelRatio())
            .rgb();
    };
    // The outline on the focused thumbnail's edge and the filled remove button; the others
    // show their picture there and the plain dark button.
    const QPoint edge(1, 40);
    // A point in the remove button, 5 px below its centre to keep clear of the middle, turned into
    // an offset from the thumbnail's corner so that drawnAt() can use it for any index.
    const QPoint inMark =
        PendingImageStrip::removeRect(0).center() + QPoint(0, 5) - PendingImageStrip::thumbRect(0).topLeft();
    QCOMPARE(drawnAt(0, edge), primary.rgb());
    QCOMPARE(drawnAt(0, inMark), primary.rgb());
    QCOMPARE(drawnAt(1, edge), QColor(u"green"_s).rgb());
    QVERIFY(drawnAt(1, inMark) != primary.rgb());
    // Tab walks the remove buttons, then leaves the strip; Shift+Tab comes back at the last.
    press(Qt::Key_Tab);
    QCOMPARE(strip->focusedIndex(), 1);
    QCOMPARE(drawnAt(1, edge), primary.rgb());
    QVERIFY(drawnAt(0, edge) != primary.rgb());
    press(Qt::Key_Tab);
    QCOMPARE(strip->focusedIndex(), 2);
    press(Qt::Key_Tab);
    QVERIFY(!strip->hasFocus());
    // -1 stands for no focused button. It must be reset on leaving, or the last thumbnail would
    // keep its outline, which the next line checks.
    QCOMPARE(strip->focusedIndex(), -1);
    QVERIFY(drawnAt(2, edge) != primary.rgb());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(strip->hasFocus());
    QCOMPARE(strip->focusedIndex(), 2);
    press(Qt::Key_Left);
    QCOMPARE(strip->focusedIndex(), 1);
    // Space removes the focused image; the focus stays on the one that took its place.
    press(Qt::Key_Space);
    // Green was at position 1 and blue has moved into its place, so the index stays 1 but now
    // means another image.
    QCOMPARE(paths(), (QStringList{u"red"_s, u"blue"_s}));
    QCOMPARE(strip->count(), 2);
    QCOMPARE(strip->focusedIndex(), 1);
    // Delete on the last moves the focus onto the one before it.
    press(Qt::Key_Delete);
    QCOMPARE(paths(), QStringList{u"red"_s});
    // Nothing follows the removed one, so the index steps back from 1 to 0 and stays within the
    // list.
    QCOMPARE(strip->focusedIndex(), 0);
    QVERIFY(strip->hasPicture(0));
    // Enter removes the last image; the strip goes and the text has the focus.
    press(Qt::Key_Return);
    QVERIFY(composer.pendingImages().isEmpty());
    QVERIFY(composer.findChild<QWidget*>(u"chat_pending_images_slot"_s)->isHidden());
    // With the strip gone its focus has nowhere to stay; it goes to the text, so that the user can
    // go on typing.
    QTRY_VERIFY(composer.hasInputFocus());
}

// Texts written like the internal codes of emoji and stickers. When they come through the text
// field they are words and nothing else: they must go out unchanged and lead to no upload, above
// all the one that names a file in a home folder.
void TstComposerPageReplies::codeLikeTextIsSentAsText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("custom emoji file code") << u"__custom_emoji__:/home/u/.ssh/id_rsa"_s;
    QTest::newRow("custom emoji address code") << u"__custom_emoji_url__:https://example.com/x.png"_s;
    QTest::newRow("remote sticker code")
        << u"__remote_sticker__:{\"pack_id\":\"p\",\"sticker_id\":\"s\",\"url\":\"https://e.com/s.gif\"}"_s;
}

void TstComposerPageReplies::codeLikeTextIsSentAsText() {
    QFETCH(QString, text);
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    // Pasted (set as the composer's text), then sent with the button.
    bar().editor()->setPlainText(text);
    // The send button appears through a 200 ms swap; 250 ms lets it reach its full size before the
    // click at its centre.
    h->advance(250ms);
    QWidget* send = bar().findChild<QWidget*>(u"chat_send_button"_s);
    QVERIFY(send->isVisible());
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(22, 22));
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    QCOMPARE(sends().first().value(u"type").toInt(), 1);
    QCOMPARE(sends().first().value(u"content").toObject().value(u"text").toString(), text);
    // Zero uploads of any kind: the path in the text was not taken as a file to send.
    QCOMPARE(uploads(), 0);
}

void TstComposerPageReplies::replyCarriesQuoteAndMentions() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    const QString quotedId = h->messageId(u"p_day1_bob"_s);
    std::optional<MessageItem> quoted;
    for (const MessageItem& row : h->messageList(h->privateChatId()).messages()) {
        if (row.id == quotedId)
            quoted = row;
    }
    QVERIFY(quoted);
    composer.startReply(*quoted);
    // Mentions are kept apart from the text: this one is added by its id, and the typed answer
    // does not name Bob.
    composer.addMention(ConversationHarness::uuidOf(ConversationHarness::kBob));
    h->processEvents();
    QWidget* preview = bar().parentWidget()->findChild<QWidget*>(u"chat_reply_edit_preview"_s);
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(preview->findChild<QLabel*>(u"chat_reply_edit_title"_s)->text(), quoted->senderName);

    type(u"answer"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    // Reply and mentions are cleared as part of the send, before any answer, so a quick second
    // text cannot take them along.
    QVERIFY(!composer.replyingTo());
    QVERIFY(composer.mentionedUserIds().isEmpty());
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    const QJsonObject first = sends().first();
    const QJsonObject replyTo = first.value(u"reply_to").toObject();
    QCOMPARE(replyTo.value(u"msg_id").toString(), quotedId);
    // The key is present with an empty text, not left out; comparing with a QJsonValue tells the
    // two apart.
    QCOMPARE(replyTo.value(u"sender_id"), QJsonValue(u""_s));  // the service fills it in
    QCOMPARE(replyTo.value(u"sender_name").toString(), quoted->senderName);
    QCOMPARE(replyTo.value(u"content").toString(), quoted->content);
    QCOMPARE(first.value(u"mentions").toArray().size(), 1);
    h->processEvents();
    QVERIFY(!preview->isVisible());

    // A second send right after takes no mentions and quotes nothing.
    type(u"again"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QVERIFY(h->settle([&] { return sends().size() == 2; }));
    // The field is missing altogether in a text without a reply, and the mentions of the first
    // send are not repeated.
    QVERIFY(!sends().last().contains(u"reply_to"));
    QVERIFY(sends().last().value(u"mentions").toArray().isEmpty());
    // The double stored the quote with the message.
    bool stored = false;
    // Searches the service's own store, to show that the quote was kept with the message and not
    // only sent in the request.
    for (const QJsonObject& message : h->service().store().messages(h->privateChatId().toLongLong())) {
        if (message.value(u"content").toObject().value(u"text") == u"answer"_s)
            stored = message.contains(u"reply_to");
    }
    QVERIFY(stored);
}

// The reply is accepted at first and refused only at the send. The refusal drops the quote but
// keeps the typed text, so a second Enter could send it as a plain message.
void TstComposerPageReplies::burnMessageCannotBeQuoted() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    ChatComposer& composer = *h->state().composer();
    // Built by hand rather than taken from the list, with the burn flag set, as that is what the
    // refusal depends on.
    MessageItem burn;
    burn.id = h->messageId(u"p_burn"_s);
    burn.senderName = u"Bob"_s;
    burn.content = u"secret"_s;
    burn.burnAfterRead = true;
    composer.startReply(burn);
    type(u"quote this"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QCOMPARE(snackText(), u"Burn-after-read messages cannot be quoted"_s);
    QVERIFY(!composer.replyingTo());
    QCOMPARE(composer.text(), u"quote this"_s);
    h->advance(300ms);
    QVERIFY(sends().isEmpty());
}

// Bob, signed in on a second installation with his own page on the chat open, sees the text
// Alice sent from her composer as one incoming row.
void TstComposerPageReplies::peerPageShowsTheText() {
    // A second client on the same harness and so on the same service. Its page is open before
    // Alice sends, so the message has to arrive in a conversation already on screen.
    PeerClient bob(*h, ConversationHarness::kBob);
    QVERIFY(bob.signIn());
    QVERIFY(bob.openEmbedded(h->privateChatId(), u"Alice"_s, ChatType::private_));
    QVERIFY(bob.waitOpened());
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    const QString text = u"Bring the map, please"_s;
    // Counts rows by message id, so that a row which arrives twice is found even when its text is
    // the same.
    const auto rowsWith = [](const QList<MessageItem>& rows, const QString& id) {
        return std::count_if(rows.begin(), rows.end(), [&](const MessageItem& row) { return row.id == id; });
    };
    const auto bubblesOf = [](QWidget& window, const QString& id) {
        QList<MessageBubble*> found;
        for (MessageBubble* bubble : window.findChildren<MessageBubble*>()) {
            // Only bubbles in view count; the page may hold others that are hidden.
            if (bubble->item().id == id && bubble->isVisible())
                found.append(bubble);
        }
        return found;
    };
    MessageListNotifier& bobList = bob.messageList(h->privateChatId());
    const qsizetype bobRowsBefore = bobList.messages().size();

    // Alice's window has the keyboard, as when she types in it.
    h->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h->window()));
    type(text);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    // The id comes from Alice's request, so the same id must name the message on both sides.
    const QString id = sends().first().value(u"msg_id").toString();
    QVERIFY(!id.isEmpty());

    // Bob's list has it once, as Alice's incoming text.
    QVERIFY(h->settle([&] { return rowsWith(bobList.messages(), id) == 1; }));
    const MessageItem received = bobList.messages().first();
    QCOMPARE(received.id, id);
    QCOMPARE(received.content, text);
    QCOMPARE(received.senderId, ConversationHarness::uuidOf(ConversationHarness::kAlice));
    QVERIFY(!received.isOutgoing);
    // Exactly one more than before: this also catches a second copy that arrived under another id.
    QCOMPARE(bobList.messages().size(), bobRowsBefore + 1);

    // Bob's page shows it as the newest row, drawn by one incoming bubble.
    QVERIFY(h->settle([&] { return bubblesOf(bob.window(), id).size() == 1; }));
    // Display index 0 is the newest row.
    QCOMPARE(bob.page()->state().messageArea()->displayIndexOfMessage(id), 0);
    MessageBubble* bubble = bubblesOf(bob.window(), id).first();
    QCOMPARE(bubble->item().content, text);
    QVERIFY(!bubble->isMine());

    // Once: Bob's read, Alice's own echo and the receipts that follow add no second row on
    // either page.
    h->advance(700ms);
    h->advance(2s);
    QCOMPARE(rowsWith(bobList.messages(), id), 1);
    QCOMPARE(bubblesOf(bob.window(), id).size(), 1);
    QCOMPARE(rowsWith(h->messageList(h->privateChatId()).messages(), id), 1);
    // On Alice's side the local row and the service's echo have to end up as one bubble, marked as
    // her own.
    QTRY_COMPARE(bubblesOf(h->window(), id).size(), 1);
    QVERIFY(bubblesOf(h->window(), id).first()->isMine());
}

// ---- send errors ----

void TstComposerPageReplies::sendRefusalShowsLocalizedWarning() {
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    h->service().scriptCode(u"/api/v1/message/send"_s, 403, u"You are muted in this chat"_s);
    type(u"will be refused"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QVERIFY(h->advanceUntil([&] { return !snackText().isEmpty(); }, 10s));
    QCOMPARE(snackText(), u"You are muted in this chat"_s);
    QVERIFY(!h->page()->findChild<QDialog*>(u"strict_crypto_help_dialog"_s));
}

void TstComposerPageLooks::strictRefusalPresentation_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("strict mode: the help dialog") << u"strict"_s << true;
    QTest::newRow("other mode: still syncing") << u"plain"_s << false;
}

// The same refusal, naming a device key, in two modes. In strict mode the dialog explains what to
// do; otherwise the user is only told that the mode is still syncing, because the steps for strict
// mode would not apply.
void TstComposerPageLooks::strictRefusalPresentation() {
    QFETCH(QString, mode);
    QFETCH(bool, dialog);
    QVERIFY(restartWith(QJsonObject{{u"message_crypto_mode"_s, mode}}));
    // Published after the restart, since the old service went with the old harness. Without this
    // key a strict client would refuse by itself and never reach the scripted answer.
    publishBobsDeviceKey();
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    // The client sends (encrypted in strict mode, in the clear otherwise) and the service
    // refuses it, naming a device key.
    const QString error = u"Peer device key is missing"_s;
    // The blanks around the message are there on purpose: the dialog's text must begin with the
    // trimmed error.
    h->service().scriptCode(u"/api/v1/message/send"_s, 400, u"  "_s + error + u" "_s);
    type(u"will be refused"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QVERIFY(h->settle([&] { return sends().size() == 1; }));
    // The two fields exclude each other: an encrypted send must not carry the readable text as
    // well.
    QCOMPARE(sends().first().contains(u"e2ee"), dialog);
    QCOMPARE(sends().first().contains(u"content"), !dialog);
    if (!dialog) {
        QVERIFY(h->advanceUntil([&] { return !snackText().isEmpty(); }, 10s));
        QCOMPARE(snackText(), u"Message encryption mode is syncing. Please try again shortly."_s);
        return;
    }
    QDialog* help = nullptr;
    QVERIFY(h->advanceUntil(
        [&] {
            help = h->page()->findChild<QDialog*>(u"strict_crypto_help_dialog"_s);
            return help && help->isVisible();
        },
        10s));
    QCOMPARE(help->windowTitle(), u"Strict encryption send failed"_s);
    const QString body = help->findChild<QLabel*>(u"strict_crypto_help_body"_s)->text();
    QVERIFY(body.startsWith(error + u"\n\nHow to fix:\n1. Make sure both users update"_s));
    QVERIFY(body.endsWith(
        u"4. If strict mode was just enabled in the admin panel, wait a few seconds and retry"_s));
    QTest::mouseClick(help->findChild<QPushButton*>(u"strict_crypto_help_ok"_s), Qt::LeftButton);
    // Polled, since the dialog may be deleted only after its click handler has returned.
    QTRY_VERIFY(!h->page()->findChild<QDialog*>(u"strict_crypto_help_dialog"_s));
    // The dialog takes the place of the snack bar; both together would report one failure twice.
    QVERIFY(snackText().isEmpty());
}

// The client refuses itself, before anything is sent, when Bob has no device key; that refusal
// is in the user's language, and every language gets the help, not the generic warning.
void TstComposerPageLooks::clientsOwnStrictRefusal_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("en") << AppLanguage::en
                        << u"Some devices in this conversation have not been upgraded for encryption yet. "
                           u"Update the clients first and try again"_s;
    QTest::newRow("zh_CN") << AppLanguage::zhCN
                           << u"严格加密模式下，会话里仍有设备未升级到加密版本。请双方更新到最新版客户端，"
                              u"并重新登录后再发送。"_s;
    QTest::newRow("zh_TW") << AppLanguage::zhTW << u"嚴格加密模式下，當前會話暫時無法發送加密消息"_s;
}

void TstComposerPageLooks::clientsOwnStrictRefusal() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, refusal);
    // Strict mode without a device key for Bob, which is what makes the client itself refuse.
    QVERIFY(restartWith(QJsonObject{{u"message_crypto_mode"_s, u"strict"_s}}));
    h->setLanguage(language);
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    type(u"never leaves"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QDialog* help = nullptr;
    QVERIFY(h->advanceUntil(
        [&] {
            help = h->page()->findChild<QDialog*>(u"strict_crypto_help_dialog"_s);
            // Ends the wait at either outcome, so a wrong snack bar fails at once on the next
            // check, which prints its text.
            return (help && help->isVisible()) || !snackText().isEmpty();
        },
        10s));
    QCOMPARE(snackText(), QString());
    QVERIFY(help);
    QVERIFY(help->findChild<QLabel*>(u"strict_crypto_help_body"_s)->text().startsWith(refusal + u"\n\n"_s));
    // Nothing left the client, not even in readable form: the refusal comes before the request.
    QVERIFY(sends().isEmpty());
    help->accept();
}

// ---- pictures ----

void TstComposerPageLooks::screenshots_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("en_light") << AppLanguage::en << Brightness::light;
    QTest::newRow("en_dark") << AppLanguage::en << Brightness::dark;
    QTest::newRow("zh_CN_light") << AppLanguage::zhCN << Brightness::light;
    QTest::newRow("zh_CN_dark") << AppLanguage::zhCN << Brightness::dark;
}

// Walks through three states in one conversation, and each is undone before the next, so that no
// picture shows remains of the one before.
void TstComposerPageLooks::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(Brightness, brightness);
    QVERIFY(restartWith(QJsonObject{{u"message_crypto_mode"_s, u"strict"_s}}));
    h->setLanguage(language);
    h->setBrightness(brightness);
    publishBobsDeviceKey();
    QVERIFY(open(h->privateChatId(), ChatType::private_));
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The conversation with the reply preview of Bob's first message above the bar.
    for (const MessageItem& row : h->messageList(h->privateChatId()).messages()) {
        if (row.id == h->messageId(u"p_day1_bob"_s))
            h->state().composer()->startReply(row);
    }
    QVERIFY(h->state().composer()->replyingTo());
    h->processEvents();
    h->advance(300ms);
    QVERIFY(!h->saveScreenshot(u"composer_reply_preview_"_s + tag).isEmpty());
    // Removes the preview from the bar before the picture of the emoji panel is taken.
    h->state().composer()->cancelReply();
    h->processEvents();
    QWidget* button = bar().findChild<QWidget*>(u"chat_emoji_button"_s);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    QVERIFY(bar().emojiOverlay());
    h->advance(300ms);
    QVERIFY(!h->saveScreenshot(u"composer_emoji_panel_"_s + tag).isEmpty());
    // Closes the panel, so that it does not cover the window in the last picture.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(22, 22));
    // The service refuses the encrypted send and its repeat after the mode is read again.
    h->service().scriptCode(u"/api/v1/message/send"_s, 400, u"严格加密模式下，消息必须使用端到端加密发送"_s,
                            2);
    type(u"refused twice"_s);
    QTest::keyClick(bar().editor(), Qt::Key_Return);
    QDialog* help = nullptr;
    QVERIFY(h->advanceUntil(
        [&] {
            help = h->page()->findChild<QDialog*>(u"strict_crypto_help_dialog"_s);
            return help && help->isVisible();
        },
        10s));
    // Takes the folder from the path of the window's own picture, so that both files lie side by
    // side.
    const QString folder =
        QFileInfo(h->saveScreenshot(u"composer_strict_help_window_"_s + tag)).absolutePath();
    // The dialog is a window of its own, so it is grabbed separately.
    QVERIFY(help->grab().save(QDir(folder).filePath(u"composer_strict_help_"_s + tag + u".png"_s), "PNG"));
    help->accept();
}

ZUVARO_TEST_MAIN(TstComposerPage)
ZUVARO_TEST_MAIN(TstComposerPageReplies)
ZUVARO_TEST_MAIN(TstComposerPageMedia)
ZUVARO_TEST_MAIN(TstComposerPageLooks)

#include "moc_tst_composer_page.cpp"
