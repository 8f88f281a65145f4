// The user's own typing frames, mentions and the member picker, over the double in virtual time.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/pending_image_strip.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "framework/clock.h"
#include "tests/conversation/conversation_picture_look.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_service.h"

#include <QAccessible>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Reduces the client's typing frames to their action words, so a test can compare the whole
// sequence at once. A frame without an action still adds an empty string, so it breaks the
// comparison instead of dropping out of it.
QStringList typingActions(const ConversationHarness& harness) {
    QStringList actions;
    for (const QJsonObject& frame : harness.clientFrames(u"typing"_s)) {
        // The fields may sit in a nested "data" object or directly on the frame; both shapes are
        // read the same way.
        const QJsonObject data =
            frame.value(u"data"_s).isObject() ? frame.value(u"data"_s).toObject() : frame;
        actions.append(data.value(u"action"_s).toString());
    }
    return actions;
}

QPlainTextEdit* composeEditor(ConversationHarness& harness) {
    return harness.state().composer()->inputBar()->editor();
}

// Sets the composer's text and puts the caret at `caret` (-1: the end).
void setComposerText(ConversationHarness& harness, const QString& text, int caret = -1) {
    QPlainTextEdit* editor = composeEditor(harness);
    editor->setPlainText(text);
    // textCursor() hands out a copy, so the new position reaches the editor only through
    // setTextCursor(). It is set after the text because setPlainText() resets the caret.
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(caret < 0 ? int(text.size()) : caret);
    editor->setTextCursor(cursor);
}

bool openCompose(ConversationHarness& harness, const QString& chat, ChatType type) {
    if (!harness.openEmbedded(chat, u"Chat"_s, type) || !harness.waitOpened())
        return false;
    harness.processEvents();
    return harness.state().composer() != nullptr;
}

// Ten members, two more than the picker shows, so Ivan and Jo fall off the end. The third has no
// nickname and is shown by the username "sal"; Bella matches "al" only through "bella_al". The
// order matters too: one test takes Alan and Dora from the candidates by the indexes 0 and 3.
const QList<std::pair<QString, QString>> kMembers{
    {u"Alan"_s, u"alan"_s},    {u"Bella"_s, u"bella_al"_s}, {u""_s, u"sal"_s},      {u"Dora"_s, u"dora"_s},
    {u"Alice"_s, u"alice2"_s}, {u"Frank"_s, u"frank"_s},    {u"Gina"_s, u"gina"_s}, {u"Hal"_s, u"hal"_s},
    {u"Ivan"_s, u"ivan"_s},    {u"Jo"_s, u"jo"_s},
};

}  // namespace

// Qt Test runs this before each test function and each data row, so a language set by an earlier
// run does not carry over.
void ConversationComposeTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// Checks the idle rule in virtual time: one "start" for a burst of input, then one "stop" after 8
// s without input or as soon as a send empties the composer.
void ConversationComposeTest::typingFramesFollowTheComposer() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openCompose(harness, harness.groupChatId(), ChatType::group));
    composeEditor(harness)->setFocus();
    QTest::keyClicks(composeEditor(harness), u"hel"_s);
    QVERIFY(harness.settle([&] { return typingActions(harness) == QStringList{u"start"_s}; }));
    // A caret move 5 s later starts the 8 s over.
    harness.advance(5s);
    QTest::keyClick(composeEditor(harness), Qt::Key_Left);
    // By now 12 s have passed since the last typed key but only 7 s since the caret move, so a
    // "stop" here would mean that the move did not restart the wait.
    harness.advance(7s);
    QCOMPARE(typingActions(harness), QStringList{u"start"_s});
    harness.advance(1100ms);
    QVERIFY(harness.settle([&] { return typingActions(harness) == (QStringList{u"start"_s, u"stop"_s}); }));
    // A new burst, then a send that empties the composer: "stop" at once.
    QTest::keyClicks(composeEditor(harness), u"lo"_s);
    QVERIFY(harness.settle([&] { return typingActions(harness).size() == 3; }));
    QTest::keyClick(composeEditor(harness), Qt::Key_Return);
    QVERIFY(harness.settle([&] { return typingActions(harness).size() == 4; }));
    QCOMPARE(typingActions(harness), (QStringList{u"start"_s, u"stop"_s, u"start"_s, u"stop"_s}));
    // Longer than the 8 s wait: a timer left running by the send would add a fifth frame here.
    harness.advance(9s);
    QCOMPARE(typingActions(harness).size(), 4);
}

// Typing is reported in a private chat as it is in a group, but an "@b" that would open a query in
// a group leaves mentionQuery() empty here.
void ConversationComposeTest::privateChatTypesButOpensNoPicker() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openCompose(harness, harness.privateChatId(), ChatType::private_));
    composeEditor(harness)->setFocus();
    QTest::keyClicks(composeEditor(harness), u"@b"_s);
    QVERIFY(harness.settle([&] { return typingActions(harness) == QStringList{u"start"_s}; }));
    QVERIFY(!harness.state().composer()->mentionQuery());
}

// Each row gives a text and a caret and what detection should make of them: whether a query is
// open, the text between the "@" and the caret, and the index of that "@", or -1 when none is
// open.
void ConversationComposeTest::mentionDetection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");  // -1: the end
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("start");
    QTest::newRow("a@b") << u"a@b"_s << -1 << true << u"b"_s << 1;
    QTest::newRow("@ alone") << u"hi @"_s << -1 << true << QString() << 3;
    // A space between the "@" and the caret closes the query, as does the line break in the next
    // row, while a tab stays part of it.
    QTest::newRow("two words") << u"@bo b"_s << -1 << false << QString() << -1;
    QTest::newRow("line break") << u"@bo\nb"_s << -1 << false << QString() << -1;
    QTest::newRow("a tab does not end it") << u"@bo\tb"_s << -1 << true << u"bo\tb"_s << 0;
    QTest::newRow("no @") << u"hello"_s << -1 << false << QString() << -1;
    // The limit counts the characters after the "@" and not the "@" itself: 30 are still a query,
    // 31 are not.
    QTest::newRow("30 characters") << u"@"_s + QString(30, u'x') << -1 << true << QString(30, u'x') << 0;
    QTest::newRow("31 characters") << u"@"_s + QString(31, u'x') << -1 << false << QString() << -1;
    // The caret at 1 stands before the "@" at index 2, and only text before the caret is searched.
    QTest::newRow("caret before the @") << u"ab@cd"_s << 1 << false << QString() << -1;
    QTest::newRow("caret inside the query") << u"x @carol y"_s << 5 << true << u"ca"_s << 2;
    // Taken from the first "@", the text "a @bc" would hold a space and close the query; from the
    // last one, at index 3, it is "bc".
    QTest::newRow("the last @ counts") << u"@a @bc"_s << -1 << true << u"bc"_s << 3;
}

void ConversationComposeTest::mentionDetection() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, open);
    QFETCH(QString, query);
    QFETCH(int, start);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openCompose(harness, harness.groupChatId(), ChatType::group));
    setComposerText(harness, text, caret);
    ChatComposer& composer = *harness.state().composer();
    // An open query may be empty, as after a lone "@", so open and closed are told apart by the
    // optional and not by its text.
    QCOMPARE(composer.mentionQuery().has_value(), open);
    if (open)
        QCOMPARE(*composer.mentionQuery(), query);
    QCOMPARE(composer.mentionStartIndex(), start);
}

void ConversationComposeTest::pickerFiltersAndLimits() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers(kMembers);
    QVERIFY(openCompose(harness, group, ChatType::group));
    ChatComposer& composer = *harness.state().composer();
    setComposerText(harness, u"@"_s);
    QVERIFY(harness.settle([&] { return composer.mentionCandidates().size() == 8; }));
    QStringList names;
    for (const ChatMember& member : composer.mentionCandidates())
        names.append(member.displayName());
    // Never the user, the server's order, the first 8.
    QCOMPARE(names, (QStringList{u"Alan"_s, u"Bella"_s, u"sal"_s, u"Dora"_s, u"Alice"_s, u"Frank"_s,
                                 u"Gina"_s, u"Hal"_s}));
    auto* picker = harness.window().findChild<QWidget*>(u"chat_mention_picker"_s);
    QVERIFY(picker && picker->isVisible());
    QVERIFY(picker->height() <= 256);
    setComposerText(harness, u"@aL"_s);
    names.clear();
    for (const ChatMember& member : composer.mentionCandidates())
        names.append(member.displayName());
    // In the nickname or the username, any case.
    QCOMPARE(names, (QStringList{u"Alan"_s, u"Bella"_s, u"sal"_s, u"Alice"_s, u"Hal"_s}));
    setComposerText(harness, u"@zzz"_s);
    // A query without a match stays open; it is the empty candidate list that hides the picker.
    QVERIFY(composer.mentionQuery().has_value());
    QVERIFY(composer.mentionCandidates().isEmpty());
    QVERIFY(!picker->isVisible());
}

void ConversationComposeTest::choosingAMemberReplacesTheQuery() {
    // As the client's root view does before any screen is built.
    installAccessibleInterfaces();
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers(kMembers);
    QVERIFY(openCompose(harness, group, ChatType::group));
    ChatComposer& composer = *harness.state().composer();
    // The caret at 6 stands right after "@al", so the query is "al" and "there" is text behind it
    // that the choice must leave alone.
    setComposerText(harness, u"hi @althere"_s, 6);
    QVERIFY(harness.settle([&] { return !composer.mentionCandidates().isEmpty(); }));
    ChatMember alice;
    for (const ChatMember& member : composer.mentionCandidates()) {
        if (member.displayName() == u"Alice")
            alice = member;
    }
    QVERIFY(!alice.userId.isEmpty());
    // Chosen in the picker with a screen reader's press on her row.
    QAccessibleInterface* row = nullptr;
    for (QWidget* candidate : harness.window().findChildren<QWidget*>(u"mention_row"_s)) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(candidate);
        if (candidate->isVisible() && element->text(QAccessible::Name) == u"Alice"_s)
            row = element;
    }
    QVERIFY(row);
    QCOMPARE(row->role(), QAccessible::Button);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(composer.text(), u"hi @Alice there"_s);
    // The query began at index 3 and "@Alice " has 7 characters, so the caret lands at 10, after
    // the added space and before "there".
    QCOMPARE(composeEditor(harness)->textCursor().position(), 10);
    QVERIFY(!composer.mentionQuery());
    QCOMPARE(composer.mentionStartIndex(), -1);
    QCOMPARE(composer.mentionedUserIds(), QStringList{alice.userId});
    // The same member again: the id once.
    setComposerText(harness, composer.text() + u" @ali"_s);
    composer.insertMention(alice);
    QCOMPARE(composer.mentionedUserIds(), QStringList{alice.userId});
}

// A real click on a row: the row's release handler inserts the member, which closes the query and
// rebuilds the list the row sits in; the row must outlive its own handler.
void ConversationComposeTest::clickingARowChoosesTheMember() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers({{u"Lina"_s, u"lina"_s}, {u"Bo"_s, u"bo"_s}});
    QVERIFY(openCompose(harness, group, ChatType::group));
    ChatComposer& composer = *harness.state().composer();
    composeEditor(harness)->setFocus();
    QTest::keyClicks(composeEditor(harness), u"@"_s);
    auto* picker = harness.window().findChild<QWidget*>(u"chat_mention_picker"_s);
    QVERIFY(picker);
    QWidget* lina = nullptr;
    QVERIFY(harness.settle([&] {
        // Cleared on each pass, since a row found on an earlier pass may have been replaced by the
        // time the lambda runs again.
        lina = nullptr;
        for (auto* row : picker->findChildren<QWidget*>(u"mention_row"_s)) {
            auto* name = row->findChild<ColoredNameWidget*>(u"mention_row_name"_s);
            if (row->isVisible() && name && name->name() == u"Lina")
                lina = row;
        }
        return picker->isVisible() && lina != nullptr;
    }));
    QTest::mouseClick(lina, Qt::LeftButton, {}, lina->rect().center());
    harness.processEvents();
    QCOMPARE(composer.text(), u"@Lina "_s);
    QVERIFY(!composer.mentionQuery());
    QVERIFY(!picker->isVisible());
    QCOMPARE(composer.mentionedUserIds().size(), 1);
    // Typing on opens it again with fresh rows, and they answer a click too.
    QTest::keyClicks(composeEditor(harness), u"@b"_s);
    QWidget* bo = nullptr;
    QVERIFY(harness.settle([&] {
        // "b" matches Bo but not Lina, so one visible row is expected and the loop need not read
        // its name.
        const auto rows = picker->findChildren<QWidget*>(u"mention_row"_s);
        bo = nullptr;
        for (auto* row : rows) {
            if (row->isVisible())
                bo = row;
        }
        return picker->isVisible() && bo != nullptr;
    }));
    QTest::mouseClick(bo, Qt::LeftButton, {}, bo->rect().center());
    harness.processEvents();
    QCOMPARE(composer.text(), u"@Lina @Bo "_s);
    QVERIFY(!picker->isVisible());
}

// The ids are collected by insertMention(), checked against the text when it is sent, and cleared
// afterwards; the test walks through all three steps.
void ConversationComposeTest::mentionIdsGoWithTheNextTextOnly() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers(kMembers);
    QVERIFY(openCompose(harness, group, ChatType::group));
    ChatComposer& composer = *harness.state().composer();
    QVERIFY(harness.settle([&] {
        // Set again on each pass, so the candidates are asked for anew until the members have
        // arrived.
        setComposerText(harness, u"@"_s);
        return composer.mentionCandidates().size() == 8;
    }));
    const QList<ChatMember> members = composer.mentionCandidates();
    const ChatMember alan = members.at(0);
    const ChatMember dora = members.at(3);
    setComposerText(harness, u"@Al"_s);
    composer.insertMention(alan);
    setComposerText(harness, composer.text() + u"@Do"_s);
    composer.insertMention(dora);
    QCOMPARE(composer.text(), u"@Alan @Dora "_s);
    // Dora's mention text is deleted before sending: she is not notified.
    setComposerText(harness, u"@Alan hello"_s);
    const auto sends = [&] { return harness.service().requestsTo(u"/api/v1/message/send"_s, "POST"); };
    composeEditor(harness)->setFocus();
    QTest::keyClick(composeEditor(harness), Qt::Key_Return);
    QVERIFY(harness.settle([&] { return sends().size() == 1; }));
    // Both ids had been collected; only Alan's goes out because "@Dora" is no longer in the text.
    QCOMPARE(sends().first().jsonObject().value(u"mentions"_s).toArray(), QJsonArray{alan.userId});
    QVERIFY(composer.mentionedUserIds().isEmpty());
    // The next text carries none.
    setComposerText(harness, u"@Alan again"_s);
    QTest::keyClick(composeEditor(harness), Qt::Key_Return);
    QVERIFY(harness.settle([&] { return sends().size() == 2; }));
    // toArray() gives an empty array for an absent field as well, so the request may also leave
    // "mentions" out.
    QVERIFY(sends().at(1).jsonObject().value(u"mentions"_s).toArray().isEmpty());
}

void ConversationComposeTest::avatarHoldMentionsTheSender() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openCompose(harness, harness.groupChatId(), ChatType::group));
    ChatComposer& composer = *harness.state().composer();
    setComposerText(harness, u"hey "_s);
    const QString bob = ConversationHarness::uuidOf(ConversationHarness::kBob);
    MessageBubble* bubble = nullptr;
    QVERIFY(harness.settle([&] {
        for (MessageBubble* candidate : harness.window().findChildren<MessageBubble*>()) {
            // A row may be hidden or have no avatar of its own, so both are checked before its
            // rectangle is used as the target of the press.
            if (candidate->isVisible() && candidate->item().senderId == bob &&
                candidate->avatarRect().isValid())
                bubble = candidate;
        }
        return bubble != nullptr;
    }));
    const QPoint avatar = bubble->avatarRect().center().toPoint();
    const QString name = bubble->item().senderName;
    const int ticks = harness.mediumTicks();
    // The hold changes the composer and may lead to a rebuilt list. QPointer turns null if the
    // bubble is deleted, and the release is then skipped.
    const QPointer<MessageBubble> held(bubble);
    QTest::mousePress(bubble, Qt::LeftButton, {}, avatar);
    // 50 ms past the threshold, so the hold has run its full time before the release below.
    harness.advance(std::chrono::milliseconds(MessageBubble::kLongPressMs + 50));
    if (held)
        QTest::mouseRelease(held, Qt::LeftButton, {}, avatar);
    QCOMPARE(harness.mediumTicks(), ticks + 1);
    // No "@" query is open, so the mention goes in at the caret: "hey " is kept and followed by
    // "@", the name and a space.
    QCOMPARE(composer.text(), u"hey @"_s + name + u" "_s);
    QCOMPARE(composeEditor(harness)->textCursor().position(), int(composer.text().size()));
    QCOMPARE(composer.mentionedUserIds(), QStringList{bob});
    QVERIFY(!composer.mentionQuery());
}

void ConversationComposeTest::pictures_data() {
    testing::addConversationPictureLooks();
}

// Saves the picker, the pending strip and the edit preview for each look. The test asks only that
// each save gives a result; it does not compare the pictures with anything.
void ConversationComposeTest::pictures() {
    ConversationHarness harness;
    QString suffix;
    QVERIFY(startInPictureLook(harness, suffix));
    const QString group = harness.seedGroupWithMembers(kMembers);
    QVERIFY(openCompose(harness, group, ChatType::group));
    ChatComposer& composer = *harness.state().composer();
    // The member picker.
    QVERIFY(harness.settle([&] {
        setComposerText(harness, u"hi @a"_s);
        return !composer.mentionCandidates().isEmpty();
    }));
    harness.processEvents();
    QVERIFY(!harness.saveScreenshot(u"compose_mention_picker_"_s + suffix).isEmpty());
    // The pending strip: one picture and one missing file.
    setComposerText(harness, QString());
    // The folder is removed when this object goes out of scope, so it has to live until the strip
    // has been drawn.
    QTemporaryDir folder;
    QImage picture(200, 160, QImage::Format_RGB32);
    picture.fill(QColor(0x4C, 0xAF, 0x50));
    const QString path = folder.filePath(u"picked.png"_s);
    QVERIFY(picture.save(path, "PNG"));
    // Height comes before width here: the picture is 200 wide and 160 high and is passed as 160,
    // 200.
    composer.setPendingImages(
        {PendingImage{path, 160, 200}, PendingImage{folder.filePath(u"gone.png"_s), {}, {}}});
    QVERIFY(QTest::qWaitFor([&] {
        const PendingImageStrip* strip = composer.pendingImageStrip();
        // For the missing file "decoded" means that the attempt has ended; the entry stays in the
        // strip without a picture.
        return strip->count() == 2 && strip->hasPicture(0) && strip->isDecoded(1) && !strip->hasPicture(1);
    }));
    QVERIFY(!harness.saveScreenshot(u"compose_pending_strip_"_s + suffix).isEmpty());
    composer.setPendingImages({});
    // The edit preview.
    std::optional<MessageItem> own;
    // Keeps the last row of the list. With an empty list the edit preview is skipped and the test
    // still passes.
    for (const MessageItem& row : harness.messageList(group).messages())
        own = row;
    if (own) {
        // The last row may be old or from someone else. Its copy is made recent and outgoing so
        // that handleEdit() accepts it; the list itself stays as it is.
        own->createdAt = Clock::current().now();
        own->isOutgoing = true;
        harness.state().handleEdit(*own);
        harness.processEvents();
        QVERIFY(!harness.saveScreenshot(u"compose_edit_preview_"_s + suffix).isEmpty());
    }
}
