// Editing from the menu, deleting and revoking one message, and selection mode with its
// confirmed multi-delete, over the double in virtual time.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_page_overlays.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/pages/selection_action_bar.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "tests/conversation/conversation_picture_look.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/channel_double.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_service.h"

#include <QAccessible>
#include <QCborArray>
#include <QCborMap>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;
using zuvaro::testing::ChannelDouble;

namespace {

// An empty `chat` means the private chat with Bob. The title and the chat type are fixed, so an id
// that is passed in is opened as a private chat named Bob as well.
bool openEditSelect(ConversationHarness& harness, const QString& chat = {}) {
    const QString id = chat.isEmpty() ? harness.privateChatId() : chat;
    if (!harness.openEmbedded(id, u"Bob"_s, ChatType::private_) || !harness.waitOpened())
        return false;
    harness.processEvents();
    return true;
}

// Turns a seeded label into the row of the private chat's list that has its id. The row is a copy,
// so the tests can change its type, age or sender to try a rule without touching the list.
std::optional<MessageItem> messageByLabel(ConversationHarness& harness, const QString& label) {
    const QString id = harness.messageId(label);
    for (const MessageItem& row : harness.messageList(harness.privateChatId()).messages()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

bool listHas(ConversationHarness& harness, const QString& id) {
    for (const MessageItem& row : harness.messageList(harness.privateChatId()).messages()) {
        if (row.id == id)
            return true;
    }
    return false;
}

// Gives the text of the last floating bar found in the window. Without a bar the text is empty, so
// a caller that waits for a message simply waits on.
QString editFloatingText(QWidget& window) {
    const QList<FloatingSnackBar*> bars = window.findChildren<FloatingSnackBar*>();
    return bars.isEmpty() ? QString() : bars.constLast()->text();
}

// Requests that would change a message on the service.
int messageChanges(ConversationHarness& harness) {
    // Reading a chat is reported to the service with a request of its own. It changes no message
    // and is left out, so it cannot upset a before-and-after count.
    int count = 0;
    for (const auto& request : harness.service().requests()) {
        if (request.method != "GET" && request.path.startsWith(u"/api/v1/message/") &&
            request.path != u"/api/v1/message/read")
            ++count;
    }
    return count;
}

}  // namespace

// The tests below compare refusals, dialog titles and bars with their English text, so the
// language is set before each of them and before each data row.
void ConversationEditSelectTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationEditSelectTest::editRules_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<int>("ageMinutes");
    QTest::addColumn<QString>("refusal");  // "" when the edit begins
    const QString old = u"Messages older than 48 hours cannot be edited"_s;
    const QString onlyText = u"Only text messages can be edited"_s;
    // The edge is at 49 hours, not 48: 48 * 60 + 59 = 2939 minutes may still be edited and 2940
    // may not, which fits an age counted in whole hours and refused above 48.
    QTest::newRow("text, 48 h 59 min") << int(MessageItemType::text) << false << (48 * 60 + 59) << QString();
    QTest::newRow("text, 49 h") << int(MessageItemType::text) << false << (49 * 60) << old;
    // From here on the age is one minute, so that only the type can be the reason for a refusal.
    QTest::newRow("voice") << int(MessageItemType::voice) << false << 1 << onlyText;
    QTest::newRow("video") << int(MessageItemType::video) << false << 1 << onlyText;
    QTest::newRow("file") << int(MessageItemType::file) << false << 1 << onlyText;
    // An ordinary image is edited through the file picker; one marked to burn after reading is
    // refused like the other types.
    QTest::newRow("burn image") << int(MessageItemType::image) << true << 1 << onlyText;
}

void ConversationEditSelectTest::editRules() {
    QFETCH(int, type);
    QFETCH(bool, burn);
    QFETCH(int, ageMinutes);
    QFETCH(QString, refusal);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    // A copy of a seeded text row is reshaped for each data row. handleEdit() judges by the
    // message it is given, so the list need not change.
    MessageItem message = *messageByLabel(harness, u"p_day1_alice"_s);
    message.type = MessageItemType(type);
    message.burnAfterRead = burn;
    message.createdAt = Clock::current().now() - std::chrono::minutes(ageMinutes);
    const int ticks = harness.selectionTicks();
    harness.state().handleEdit(message);
    ChatComposer& composer = *harness.state().composer();
    if (refusal.isEmpty()) {
        QVERIFY(composer.editingMessage() && composer.editingMessage()->id == message.id);
        QCOMPARE(composer.text(), message.content);
        QCOMPARE(harness.selectionTicks(), ticks + 1);
    } else {
        QVERIFY(!composer.editingMessage());
        QCOMPARE(editFloatingText(harness.window()), refusal);
    }
}

// Three edits of the same message in turn: unchanged, refused, accepted. The second leaves its
// text in the composer, and the third sends that same text with one more Return.
void ConversationEditSelectTest::editGoesOutAndARefusalKeepsIt() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    MessageItem own = *messageByLabel(harness, u"p_day1_alice"_s);
    own.createdAt = Clock::current().now() - 1h;
    ChatComposer& composer = *harness.state().composer();
    QPlainTextEdit* editor = composer.inputBar()->editor();
    const auto edits = [&] { return harness.service().requestsTo(u"/api/v1/message/edit"_s, "POST").size(); };
    // Unchanged: nothing goes out and the edit ends.
    harness.state().handleEdit(own);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(harness.settle([&] { return !composer.editingMessage(); }));
    QCOMPARE(edits(), 0);
    // Refused: the text and the edit stay.
    harness.service().scriptCode(u"/api/v1/message/edit"_s, 403, u"no"_s);
    harness.state().handleEdit(own);
    // The keys are added behind the message's own text, which handleEdit() put in the composer, so
    // the expected result is the old content followed by " again".
    QTest::keyClicks(editor, u" again"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(harness.settle([&] { return edits() == 1; }));
    // Time for a late reaction to the refusal: a composer cleared only after the answer had
    // arrived would show in the checks below.
    harness.advance(300ms);
    QVERIFY(composer.editingMessage());
    QCOMPARE(composer.text(), own.content + u" again"_s);
    QVERIFY(!composer.findChild<QWidget*>(u"chat_reply_edit_preview"_s)->isHidden());
    // Accepted: POST "/message/edit" with the new text, the composer emptied.
    QTest::keyClick(editor, Qt::Key_Return);
    // No new script is set: the 403 above was for one request, so the second is answered normally.
    QVERIFY(harness.settle([&] { return edits() == 2 && !composer.editingMessage(); }));
    QCOMPARE(harness.service()
                 .requestsTo(u"/api/v1/message/edit"_s, "POST")
                 .last()
                 .jsonObject()
                 .value(u"content"_s)
                 .toString(),
             own.content + u" again"_s);
    QVERIFY(composer.text().isEmpty());
}

// Runs one image message through four calls of handleEdit(): pick cancelled, picked and accepted,
// picked but refused by the service, and finally the image as someone else's. `answer` steers the
// picker, and the snack bar tells how an edit ended.
void ConversationEditSelectTest::imageEditGoesThroughThePicker() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // A picture of Alice's own, sent just now.
    const QString imageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Added before the page is opened, so it is already on the service when the messages are
    // loaded. Sent under Alice's numeric id it counts as outgoing, its type 2 arrives as an image,
    // and 60'000 ms put it one minute back.
    harness.service().addMessage(
        harness.privateChatId().toLongLong(),
        QJsonObject{{u"msg_id"_s, imageId},
                    {u"sender_id"_s, QString::number(ConversationHarness::kAlice)},
                    {u"sender_name"_s, u"Alice"_s},
                    {u"type"_s, 2},
                    {u"content"_s,
                     QJsonObject{{u"text"_s, u""_s},
                                 {u"media"_s,
                                  QJsonObject{{u"url"_s, QString(harness.service().mediaBaseUrl().toString() +
                                                                 u"/old.png"_s)},
                                              {u"width"_s, 64},
                                              {u"height"_s, 48},
                                              {u"mime_type"_s, u"image/png"_s}}}}},
                    {u"status"_s, 2},
                    {u"created_at"_s, QDateTime::fromMSecsSinceEpoch(
                                          Clock::current().now().millisecondsSinceEpoch() - 60'000, Qt::UTC)
                                          .toString(Qt::ISODateWithMs)}});
    QVERIFY(openEditSelect(harness));
    // snack() below reads its text from this host, so the host must be in place before the first
    // edit has something to report.
    SnackBarHost::install(&harness.window());
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString picture = files.filePath(u"new.png"_s);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture, "PNG"));
    // Captured by reference, so setting it later changes what the picker double answers: a null
    // value, which is a cancelled pick, until a path is set.
    std::optional<QString> answer;
    ChannelDouble picker(u"file_selector"_s, [&answer](const MethodCall&) {
        return answer ? MethodResult::success(*answer) : MethodResult::success(QCborValue(nullptr));
    });
    std::optional<MessageItem> found;
    QVERIFY(harness.settle([&] {
        for (const MessageItem& row : harness.messageList(harness.privateChatId()).messages()) {
            if (row.id == imageId)
                found = row;
        }
        return found.has_value();
    }));
    const MessageItem own = *found;
    QCOMPARE(own.type, MessageItemType::image);
    QVERIFY(own.isOutgoing);
    const auto snack = [&] {
        SnackBarHost* host = SnackBarHost::of(&harness.window());
        return host && host->currentBar() ? host->currentBar()->message() : QString();
    };
    const int before = messageChanges(harness);

    // Cancelled: nothing goes out and nothing shows.
    harness.state().handleEdit(own);
    QVERIFY(harness.settle([&] { return picker.calls.size() == 1; }));
    harness.processEvents();
    QCOMPARE(picker.calls.first().method, u"openFile"_s);
    // The double sees the call as it went over the channel, so the check covers the encoded
    // arguments: one type group with its extensions in this order.
    const QCborArray groups = picker.calls.first().arguments.toMap().value(u"acceptedTypeGroups"_s).toArray();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.at(0).toMap().value(u"extensions"_s).toArray().toVariantList(),
             (QVariantList{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"heif"_s}));
    QCOMPARE(snack(), QString());
    QCOMPARE(messageChanges(harness), before);

    // Picked: uploaded, then edited with the new media and its size.
    answer = picture;
    harness.state().handleEdit(own);
    QVERIFY(harness.settle([&] { return snack() == u"Image edited"_s; }));
    const auto edits = harness.service().requestsTo(u"/api/v1/message/edit"_s, "POST");
    QCOMPARE(edits.size(), 1);
    const QJsonObject body = edits.first().jsonObject();
    QVERIFY2(body.contains(u"media"_s), qPrintable(QString::fromUtf8(QJsonDocument(body).toJson())));
    QCOMPARE(harness.service().requestsTo(u"/api/v1/upload/image"_s, "POST").size(), 1);

    // Refused by the service: the failure bar.
    harness.service().scriptCode(u"/api/v1/message/edit"_s, 403, u"no"_s);
    harness.advance(3s);
    // `answer` still holds the path, so the pick succeeds again and the 403 from the service is
    // what makes the edit fail.
    harness.state().handleEdit(own);
    QVERIFY(harness.settle([&] { return snack() == u"Failed to edit image"_s; }));

    // Someone else's picture is not offered the picker.
    MessageItem theirs = own;
    theirs.isOutgoing = false;
    harness.state().handleEdit(theirs);
    harness.processEvents();
    // One pick each for the cancelled, the accepted and the refused round; the fourth call added
    // none.
    QCOMPARE(picker.calls.size(), 3);
}

// `line` is the start of the diagnostic expected on a failure, and -1 stands for no size. Height
// comes before width, as in the pair under test: a picture 40 wide and 30 high is given as 30, 40.
void ConversationEditSelectTest::imageDimensionsAndTheirDiagnostics_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("height");  // -1: none
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("line");
    QTest::newRow("a picture") << u"png"_s << 30 << 40 << QString();
    QTest::newRow("a missing file") << u"missing"_s << -1 << -1
                                    << u"[ImageEdit] Read selected image failed: "_s;
    QTest::newRow("a file that does not decode")
        << u"broken"_s << -1 << -1 << u"[ImageEdit] Decode selected image failed: "_s;
}

void ConversationEditSelectTest::imageDimensionsAndTheirDiagnostics() {
    QFETCH(QString, kind);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, line);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(u"picked.png"_s);
    // For "missing" neither branch writes a file, so the path names nothing. "broken" gets a few
    // bytes that begin like a PNG, so that reading works and decoding fails.
    if (kind == u"png") {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path, "PNG"));
    } else if (kind == u"broken") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG but nothing after");
    }
    DiagnosticCapture capture;
    const std::optional<std::pair<qint64, qint64>> size =
        ChatDetailPageState::decodeImageDimensionsFromFile(path);
    if (height < 0) {
        QVERIFY(!size);
        QVERIFY2(capture.contains(line), qPrintable(capture.lines().join(u'\n')));
    } else {
        QVERIFY(size);
        // The pair holds the height first; swapped values would show, as the test picture is not
        // square.
        QCOMPARE(size->first, qint64(height));
        QCOMPARE(size->second, qint64(width));
        QVERIFY(!capture.contains(u"[ImageEdit]"));
    }
}

void ConversationEditSelectTest::imageEditStops() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    SnackBarHost::install(&harness.window());
    harness.answerSingleFilePicksWith(std::nullopt);
    MessageItem image = *messageByLabel(harness, u"p_day1_alice"_s);
    image.type = MessageItemType::image;
    image.mediaUrl = harness.service().mediaBaseUrl().toString() + u"/old.png"_s;
    image.createdAt = Clock::current().now() - 1min;
    // A revoked picture is not offered the picker.
    MessageItem revoked = image;
    revoked.isDeleted = true;
    harness.state().handleEdit(revoked);
    harness.processEvents();
    QVERIFY(harness.singleFilePickRequests().isEmpty());
    // A picked file that does not decode: said so, and the edit goes on without a size.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString broken = files.filePath(u"broken.png"_s);
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    harness.answerSingleFilePicksWith(broken);
    DiagnosticCapture capture;
    harness.state().handleEdit(image);
    QVERIFY(harness.settle([&] { return capture.contains(u"[ImageEdit] Decode selected image failed: "); }));
    QCOMPARE(harness.singleFilePickRequests().size(), 1);
    QCOMPARE(harness.singleFilePickRequests().first(),
             (QStringList{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"heif"_s}));
    // Either bar will do: the point is that the edit runs on to an outcome after the failed
    // decode, not which outcome it is.
    QVERIFY(harness.settle([&] {
        SnackBarHost* host = SnackBarHost::of(&harness.window());
        return host && host->currentBar() &&
               (host->currentBar()->message() == u"Image edited"_s ||
                host->currentBar()->message() == u"Failed to edit image"_s);
    }));
}

// Reply and edit share the composer, so starting one must end the other. Both directions are
// tried, first an edit over a reply and then a reply over the edit.
void ConversationEditSelectTest::editAndReplyReplaceEachOther() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    MessageItem own = *messageByLabel(harness, u"p_day1_alice"_s);
    own.createdAt = Clock::current().now() - 1h;
    const MessageItem bobs = *messageByLabel(harness, u"p_day1_bob"_s);
    ChatComposer& composer = *harness.state().composer();
    composer.startReply(bobs);
    harness.state().handleEdit(own);
    QVERIFY(!composer.replyingTo());
    QVERIFY(composer.editingMessage());
    composer.startReply(bobs);
    QVERIFY(composer.replyingTo());
    QVERIFY(!composer.editingMessage());
}

// Deleting one message is a matter of this client alone: the row goes, its id is kept among the
// chat's deleted ids, and the service gets no request that changes a message.
void ConversationEditSelectTest::singleDeleteIsLocal() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    const QString id = harness.messageId(u"p_day1_bob"_s);
    const int before = messageChanges(harness);
    QCOMPARE(before, 0);
    const int ticks = harness.mediumTicks();
    harness.state().deleteMessageWithAnimation(id);
    QVERIFY(harness.settle([&] { return !listHas(harness, id); }));
    QCOMPARE(harness.mediumTicks(), ticks + 2);
    QVERIFY(!harness.state().overlays()->entries().isEmpty());  // the burst
    QCOMPARE(harness.deletedMessageIds(harness.privateChatId()), QStringList{id});
    // Two more seconds give a delayed request the chance to show up before the count is compared.
    harness.advance(2s);
    QCOMPARE(messageChanges(harness), before);
}

// Unlike a local delete, a revoke goes to the service and leaves the row in the list, marked as
// deleted. The first try is refused and shows a bar, the second goes through.
void ConversationEditSelectTest::revokeAndItsRefusal() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    const MessageItem own = *messageByLabel(harness, u"p_day1_alice"_s);
    const auto revokes = [&] {
        return harness.service().requestsTo(u"/api/v1/message/revoke"_s, "POST").size();
    };
    harness.service().scriptCode(u"/api/v1/message/revoke"_s, 403, u"too late"_s);
    // revokeMessage() is started here without waiting for its end; the settle() that follows
    // watches for its effects instead.
    fireAndForget(harness.state().revokeMessage(own));
    QVERIFY(
        harness.settle([&] { return editFloatingText(harness.window()) == u"Failed to revoke message"_s; }));
    QCOMPARE(revokes(), 1);
    fireAndForget(harness.state().revokeMessage(own));
    QVERIFY(harness.settle([&] { return revokes() == 2; }));
    QVERIFY(harness.settle([&] {
        const std::optional<MessageItem> now = messageByLabel(harness, u"p_day1_alice"_s);
        return now && now->isDeleted;
    }));
    // The service's frame names Alice by her uuid, and the row reads as her own recall.
    const QString uuid = ConversationHarness::uuidOf(ConversationHarness::kAlice);
    // Waited for separately, since the row may be marked as deleted before the frame that names
    // the revoker has arrived.
    QVERIFY(harness.settle([&] {
        const std::optional<MessageItem> now = messageByLabel(harness, u"p_day1_alice"_s);
        return now && now->revokedBy == uuid;
    }));
    MessageItem recalled = *messageByLabel(harness, u"p_day1_alice"_s);
    recalled.isOutgoing = false;  // by the revoker alone, not by who sent it
    // The uuid passed last stands for the user. It equals revokedBy, so the text says "You" even
    // though the copy is no longer marked as outgoing.
    QCOMPARE(MessageListArea::revokeTextFor(recalled, ChatType::private_, uuid), u"You revoked a message"_s);
}

void ConversationEditSelectTest::selectionModeAndOrderedDelete() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    ChatDetailPageState& state = harness.state();
    MessageListArea& area = *state.messageArea();
    const QString a = harness.messageId(u"p_day1_bob"_s);
    const QString b = harness.messageId(u"p_day1_alice"_s);
    const QString c = harness.messageId(u"p_reply"_s);
    // Deselecting the only message leaves the mode.
    state.enterSelectionMode(*messageByLabel(harness, u"p_day1_alice"_s));
    QVERIFY(state.isSelectionMode());
    // The signal is raised by hand in place of a tap. It carries a list of ids because a tap on an
    // album toggles several messages at once.
    Q_EMIT area.selectionToggled({b});
    QVERIFY(!state.isSelectionMode());
    QVERIFY(state.selectedMessageIds().isEmpty());
    // The bar's Delete with nothing selected does nothing.
    state.deleteSelectedMessages();
    QVERIFY(!harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s));

    // B, A, C; the backdrop and Cancel keep them.
    state.enterSelectionMode(*messageByLabel(harness, u"p_day1_alice"_s));
    // One message: the singular.
    state.deleteSelectedMessages();
    QWidget* single = harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s);
    QVERIFY(single);
    QCOMPARE(single->findChild<QLabel*>(u"chat_delete_selection_title"_s)->text(), u"Delete 1 message"_s);
    // The dialog covers the window and its card starts 40 pixels from the left edge, so a click at
    // (5, 5) lands on the backdrop.
    QTest::mouseClick(single, Qt::LeftButton, {}, QPoint(5, 5));
    // The old dialog must be gone before the next one is opened, or findChild() could return the
    // old one.
    QVERIFY(harness.settle(
        [&] { return !harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s); }));
    QCOMPARE(state.selectedMessageIds(), QStringList{b});
    Q_EMIT area.selectionToggled({a});
    Q_EMIT area.selectionToggled({c});
    QCOMPARE(state.selectedMessageIds(), (QStringList{b, a, c}));
    harness.processEvents();
    QVERIFY(area.selectionMode());
    auto* bar = harness.window().findChild<SelectionActionBar*>();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->count(), 3);
    state.deleteSelectedMessages();
    auto* dialog = harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(u"chat_delete_selection_title"_s)->text(), u"Delete 3 messages"_s);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(harness.settle(
        [&] { return !harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s); }));
    QCOMPARE(state.selectedMessageIds().size(), 3);
    state.deleteSelectedMessages();
    // Looked up again: each deleteSelectedMessages() opens a dialog of its own, and the pointer to
    // the earlier one is no longer valid.
    dialog = harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"chat_delete_selection_cancel"_s), Qt::LeftButton);
    QVERIFY(harness.settle(
        [&] { return !harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s); }));
    QCOMPARE(state.selectedMessageIds().size(), 3);
    // Confirmed, then the page closes at once: all three go, in the order chosen.
    state.deleteSelectedMessages();
    dialog = harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"chat_delete_selection_confirm"_s), Qt::LeftButton);
    QVERIFY(!state.isSelectionMode());
    // The page is closed while the deletions may still be under way, so they must not depend on
    // it. From here on `state`, `area` and `bar` refer to a page that is gone and must not be
    // used.
    harness.closePage();
    QVERIFY(harness.settle([&] { return harness.deletedMessageIds(harness.privateChatId()).size() == 3; }));
    QCOMPARE(harness.deletedMessageIds(harness.privateChatId()), (QStringList{b, a, c}));
}

void ConversationEditSelectTest::aReaderSelectsAMessageAsATapDoes() {
    // As the client's root view does before any screen is built.
    installAccessibleInterfaces();
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    ChatDetailPageState& state = harness.state();
    const QString a = harness.messageId(u"p_day1_bob"_s);
    const QString b = harness.messageId(u"p_day1_alice"_s);
    state.enterSelectionMode(*messageByLabel(harness, u"p_day1_alice"_s));
    harness.processEvents();
    // The shown row of a message; its bubble, which lets taps through, offers no press.
    const auto rowOf = [&](const QString& id) -> QAccessibleInterface* {
        for (MessageBubble* bubble : harness.window().findChildren<MessageBubble*>()) {
            if (bubble->item().id != id || !bubble->isVisible())
                continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bubble);
            // A bubble that offers a press of its own gives null, just as an id without a shown
            // bubble does, so a second press target inside the row fails the test. Otherwise the
            // bubble's parent, the row, is what a reader presses.
            if (element->actionInterface() &&
                element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                return nullptr;
            return QAccessible::queryAccessibleInterface(bubble->parentWidget());
        }
        return nullptr;
    };
    QAccessibleInterface* row = rowOf(a);
    QVERIFY(row);
    QCOMPARE(row->role(), QAccessible::Button);
    // Who sent it, then what it says.
    QCOMPARE(row->text(QAccessible::Name), u"Bob, "_s + messageByLabel(harness, u"p_day1_bob"_s)->content);
    QVERIFY2(row->text(QAccessible::Description).endsWith(u"Not selected"_s),
             qPrintable(row->text(QAccessible::Description)));
    // endsWith() is case-sensitive and the comma belongs to the match, so "Selected" has to be a
    // part of its own at the end of the description; "Not selected" would not pass.
    QVERIFY2(rowOf(b)->text(QAccessible::Description).endsWith(u", Selected"_s),
             qPrintable(rowOf(b)->text(QAccessible::Description)));

    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(state.selectedMessageIds(), (QStringList{b, a}));
}

void ConversationEditSelectTest::albumIsSelectedWhole() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    ChatDetailPageState& state = harness.state();
    const QStringList album{harness.messageId(u"p_album_1"_s), harness.messageId(u"p_album_2"_s),
                            harness.messageId(u"p_album_3"_s)};
    state.enterSelectionMode(*messageByLabel(harness, u"p_album_3"_s));
    // The size and then each id: together they prove exactly these three, in whatever order.
    QCOMPARE(state.selectedMessageIds().size(), 3);
    for (const QString& id : album)
        QVERIFY(state.selectedMessageIds().contains(id));
    harness.processEvents();
    QCOMPARE(harness.window().findChild<SelectionActionBar*>()->count(), 3);
    // The album's row is drawn selected and a tap on it takes all three away again.
    QWidget* row = nullptr;
    QVERIFY(harness.settle([&] {
        row = harness.window().findChild<QWidget*>(u"chat_selectable_row_selected"_s);
        return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, row->height() / 2));
    // The mode ends when the selection is empty, so this shows that the one tap removed all three.
    QVERIFY(!state.isSelectionMode());
    // Selected again and deleted: none of the album is left.
    state.enterSelectionMode(*messageByLabel(harness, u"p_album_1"_s));
    state.deleteSelectedMessages();
    auto* dialog = harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"chat_delete_selection_confirm"_s), Qt::LeftButton);
    QVERIFY(harness.settle([&] {
        return !listHas(harness, album[0]) && !listHas(harness, album[1]) && !listHas(harness, album[2]);
    }));
}

namespace {

// Lightness on a scale of 0 to 255. pixel() counts image pixels, so points taken from widgets fit
// only while the grabbed image has one pixel per logical pixel.
int lightnessAt(const QImage& image, QPoint point) {
    return QColor(image.pixel(point)).lightness();
}

// The summed change of lightness from pixel to pixel along the rows of `area`: how sharp it is.
qint64 rowVariation(const QImage& image, const QRect& area) {
    // A row of lightness 10, 50, 20 gives 40 + 30 = 70 and an evenly grey one gives 0; blur brings
    // neighbours closer together and so lowers the sum.
    qint64 total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left() + 1; x <= area.right(); ++x)
            total += qAbs(lightnessAt(image, {x, y}) - lightnessAt(image, {x - 1, y}));
    }
    return total;
}

qreal meanLightness(const QImage& image, const QRect& area) {
    qint64 total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            total += lightnessAt(image, {x, y});
    }
    // The area must not be empty, or this divides by zero. The loops include right() and bottom(),
    // so they visit exactly width times height pixels.
    return qreal(total) / qreal(area.width() * area.height());
}

}  // namespace

// Compares grabs of the window at four moments: before the dialog, as it opens, 32 ms into its
// entry and after it has settled. Virtual time makes the moments in between repeatable.
void ConversationEditSelectTest::deleteDialogBlursAndGrowsIn() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openEditSelect(harness));
    ChatDetailPageState& state = harness.state();
    state.enterSelectionMode(*messageByLabel(harness, u"p_day1_alice"_s));
    state.enterSelectionMode(*messageByLabel(harness, u"p_day1_bob"_s));
    harness.advance(300ms);  // the selection bar and the rows settle
    // The reference for the grabs below: it is taken once the rows and the bar are at rest, so a
    // later change in the strip comes from the dialog.
    const QImage page = harness.window().grab().toImage();
    state.deleteSelectedMessages();
    auto* dialog = harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s);
    QVERIFY(dialog);
    QWidget* card = dialog->findChild<QWidget*>(u"chat_delete_selection_card"_s);
    QVERIFY(card);
    // geometry() is already the place at rest, and the entry changes only how the card is drawn,
    // so the sample points can be fixed now.
    const QRect cardArea = card->geometry();
    QCOMPARE(cardArea.left(), 40);
    // right() is the last column inside the card: in a window 400 wide it would be 359, which
    // leaves the columns 360 to 399, a margin of 40.
    QCOMPARE(cardArea.right(), harness.window().width() - 41);
    // Where the card will be at rest (inside its rounded corner) and the backdrop beside it.
    const QPoint onCard(cardArea.left() + 24, cardArea.top() + 8);
    const QPoint beside(cardArea.left() - 20, cardArea.top() + 8);
    // Ends at least 10 pixels above the card at rest, so that blur and dimming are measured on the
    // page alone.
    const QRect strip(0, 0, harness.window().width(), qMin(120, cardArea.top() - 10));

    // At the start the page shows as it was, and no card yet.
    QImage shown = harness.window().grab().toImage();
    QCOMPARE(rowVariation(shown, strip), rowVariation(page, strip));
    QCOMPARE(shown.pixel(onCard), page.pixel(onCard));

    // Early on the card is still small: its corner is not reached yet.
    harness.advance(32ms);
    shown = harness.window().grab().toImage();
    // While the card has not grown out to this corner both points show the backdrop, so their
    // lightness has to be nearly the same.
    QVERIFY(qAbs(lightnessAt(shown, onCard) - lightnessAt(shown, beside)) < 12);

    // Settled: the page blurred and dimmed to 70 %, the frosted card light over it.
    harness.advance(300ms);
    shown = harness.window().grab().toImage();
    // Dimming to 70 % would by itself leave about 70 % of the variation; falling below half needs
    // the blur as well.
    QVERIFY2(rowVariation(shown, strip) * 2 < rowVariation(page, strip),
             qPrintable(u"%1 against %2"_s.arg(rowVariation(shown, strip)).arg(rowVariation(page, strip))));
    // Blur moves light about but hardly changes the mean, so the ratio of the means measures the
    // dimming by itself; 0.6 to 0.8 brackets the expected 0.7.
    const qreal dimmed = meanLightness(shown, strip) / meanLightness(page, strip);
    QVERIFY2(dimmed > 0.6 && dimmed < 0.8, qPrintable(QString::number(dimmed)));
    // Two conditions: the card is light in itself, at least 200 of 255, and it stands out from the
    // dimmed backdrop by more than 20.
    QVERIFY2(
        lightnessAt(shown, onCard) >= 200 && lightnessAt(shown, onCard) > lightnessAt(shown, beside) + 20,
        qPrintable(u"%1 beside %2"_s.arg(lightnessAt(shown, onCard)).arg(lightnessAt(shown, beside))));
    // The live card takes the clicks.
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"chat_delete_selection_cancel"_s), Qt::LeftButton);
    QVERIFY(harness.settle(
        [&] { return !harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s); }));
    QCOMPARE(state.selectedMessageIds().size(), 2);
}

void ConversationActionPicturesTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationActionPicturesTest::selection_data() {
    testing::addConversationPictureLooks();
}

void ConversationActionPicturesTest::selection() {
    ConversationHarness harness;
    QString suffix;
    QVERIFY(startInPictureLook(harness, suffix));
    QVERIFY(openEditSelect(harness));
    ChatDetailPageState& state = harness.state();
    // Selection mode with the album and a text selected.
    state.enterSelectionMode(*messageByLabel(harness, u"p_album_3"_s));
    // An album is selected with all its pictures, so the selection now holds four messages: three
    // pictures and one text.
    state.enterSelectionMode(*messageByLabel(harness, u"p_day1_alice"_s));
    QVERIFY(harness.settle(
        [&] { return harness.window().findChild<QWidget*>(u"chat_selectable_row_selected"_s) != nullptr; }));
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"selection_album_"_s + suffix).isEmpty());
    // The question, once its entry has run.
    state.deleteSelectedMessages();
    QVERIFY(harness.window().findChild<QWidget*>(u"chat_delete_selection_dialog"_s));
    // The dialog opens without a visible card and grows it into place, so a picture taken earlier
    // would show the entry half done.
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"selection_delete_confirm_"_s + suffix).isEmpty());
}
