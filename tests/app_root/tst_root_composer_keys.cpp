// The composer in the assembled client (the root view over the service double, signed in as the
// demo account): the header's search takes the letters typed at once; an emoji chosen while a
// picture waits sends the picture with the emoji as its caption; and the mention picker works by
// keys while they stay in the text field, its current row read as the focused one.
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/language_notifier.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_search_messages.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/shared/accessibility/accessible_events.h"
#include "app/shared/accessibility/accessible_text.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

using KeyList = QList<int>;

// What a listening reader was told: each event's type, the element's name and whether it read
// as focused.
struct Heard {
    // The fields are copies taken out of the event, so a test can look through them after the
    // handler has returned.
    QAccessible::Event type;
    QString name;
    // The state at the moment of the event. A row that stops being the current one later still
    // counts as having been heard as focused.
    bool focused;
};
// The listener is installed as a plain function with no context argument, so what it hears
// collects in a global. init() empties it for each run.
QList<Heard> g_readerHeard;

// Notes one event. When the event has no element, an empty name and false are stored, so such an
// entry cannot match a search for a named, focused row.
void rememberReaderEvent(QAccessibleEvent* event) {
    QAccessibleInterface* element = event->accessibleInterface();
    g_readerHeard.append({event->type(), element ? element->text(QAccessible::Name) : QString(),
                          element && element->state().focused});
}

// Null counts as not showing, so the result of a findChild() can be passed straight in while a
// widget has yet to be built. isVisible() is also false when a parent is hidden.
bool showsNow(const QWidget* widget) {
    return widget && widget->isVisible();
}

}  // namespace

class RootComposerKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void headerSearchTakesTheLettersTypedAtOnce();
    void anEmojiWithAPendingPictureSendsItAsItsCaption();
    void mentionPickerByKeys_data();
    void mentionPickerByKeys();
    void thePickersCurrentRowReadsAsFocused();
    void escapeKeepsThePickerClosedForThatMention();

private:
    // Signs in as the demo account in a 1280 by 820 window and fixes the language. False when the
    // chat list with the two seeded chats does not come up.
    bool signIn();
    // Clicks the chat's row in the visible list and waits until that chat's page and text field
    // show, then gives the field the keys. Null when there is no such row or the page does not
    // come in 20 seconds.
    app::ChatDetailPage* openChat(qint64 chatId);
    app::ChatDetailPage* openChat() const;
    // The text field of the visible chat, or null as long as the page, its composer or its input
    // bar does not exist yet.
    QPlainTextEdit* composerField() const;
    // Types "@" in the group's composer and waits for the picker with Lina and Bo.
    bool openMentionPicker(app::ChatDetailPage* chat);
    template <typename T>
    T* visible() const {
        return m_world->visible<T>();
    }
    // Runs the world until the condition holds, for at most 10 seconds; false when the time ran
    // out.
    bool settle(const std::function<bool()>& done) { return m_world->advanceUntil(done, 10s); }
    // The message sends recorded by the double since init(). The world is new for each run, so an
    // empty list means that this test has sent nothing.
    QList<testing::RecordedRequest> sends() const {
        return m_world->service().requestsTo(u"/api/v1/message/send"_s, "POST");
    }

    std::unique_ptr<AppRootWorld> m_world;
    // Ids of the seeded users and chats. They belong to the double of the current world and are
    // filled anew by init().
    testing::DemoAccount m_demo;
};

// QTest runs init() and cleanup() around each test function and also around each data row, so
// every key sequence starts with a fresh client and an empty composer.
void RootComposerKeysTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
    g_readerHeard.clear();
}

void RootComposerKeysTest::cleanup() {
    // The accessibility switch and the listener outlive the world. They are reset here and not at
    // the end of the test that sets them, because a failed QVERIFY returns from that test early.
    // Doing it before the world goes keeps the teardown of the widgets from reaching
    // rememberReaderEvent().
    testing::setPlatformAccessibilityActive(false);
    app::setAccessibleEventListener(nullptr);
    m_world.reset();
}

bool RootComposerKeysTest::signIn() {
    if (!m_world->signInToChatList(u"demo"_s, u"demo1234"_s, QSize(1280, 820),
                                   {m_demo.linaChat, m_demo.hikersChat}, true))
        return false;
    // The picture test compares the strip's title with its Chinese wording, so the language is set
    // explicitly.
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::zhCN);
    return true;
}

app::ChatDetailPage* RootComposerKeysTest::openChat(qint64 chatId) {
    app::ChatPage* list = visible<app::ChatPage>();
    app::ChatListItem* row = list ? list->rowFor(QString::number(chatId)) : nullptr;
    if (!row)
        return nullptr;
    QTest::mouseClick(row, Qt::LeftButton);
    const QString id = QString::number(chatId);
    app::ChatDetailPage* page = nullptr;
    // The page is looked up afresh on each pass. The id must match too, since a visible chat page
    // alone could still be that of another chat.
    const bool opened = m_world->advanceUntil(
        [&] {
            page = openChat();
            return page && page->chatId() == id && showsNow(composerField());
        },
        20s);
    if (!opened)
        return nullptr;
    // The click on the row does not promise the keys to the composer. The mention tests type right
    // away and compare the focus widget with this field, so it is focused explicitly.
    composerField()->setFocus(Qt::MouseFocusReason);
    return page;
}

app::ChatDetailPage* RootComposerKeysTest::openChat() const {
    return visible<app::ChatDetailPage>();
}

QPlainTextEdit* RootComposerKeysTest::composerField() const {
    app::ChatDetailPage* page = openChat();
    if (!page || !page->state().composer() || !page->state().composer()->inputBar())
        return nullptr;
    return page->state().composer()->inputBar()->editor();
}

// Needs a group chat with the composer open. The order of the two candidates is checked as well as
// their names, because the key sequences count rows: row 0 is Lina and row 1 is Bo.
bool RootComposerKeysTest::openMentionPicker(app::ChatDetailPage* chat) {
    QTest::keyClicks(composerField(), u"@"_s);
    app::ChatComposer* composer = chat->state().composer();
    // A visible picker alone is not enough: a key pressed before both candidates are there would
    // pick from a shorter list.
    return settle([&] {
        const QList<app::ChatMember> candidates = composer->mentionCandidates();
        return showsNow(chat->findChild<QWidget*>(u"chat_mention_picker"_s)) && candidates.size() == 2 &&
               candidates.at(0).displayName() == u"Lina" && candidates.at(1).displayName() == u"Bo";
    });
}

void RootComposerKeysTest::headerSearchTakesTheLettersTypedAtOnce() {
    QVERIFY(signIn());
    app::ChatDetailPage* chat = openChat(m_demo.hikersChat);
    QVERIFY(chat);
    QTest::mouseClick(chat->findChild<QWidget*>(u"chat_header_search"_s), Qt::LeftButton);
    app::ChatSearchMessagesPage* search = nullptr;
    QVERIFY(settle([&] {
        search = visible<app::ChatSearchMessagesPage>();
        return search != nullptr;
    }));
    // The letters go to whatever has the keys, as a user's typing does.
    QWidget* keys = QApplication::focusWidget();
    // The field is never clicked or focused by the test. If opening the search did not hand over
    // the keys, the letters would land elsewhere and the comparison of the field's text would
    // fail.
    QVERIFY(keys);
    QTest::keyClicks(keys, u"rain"_s);
    QCOMPARE(search->searchField()->text(), u"rain"_s);
    const QString path = u"/api/v1/chat/"_s + QString::number(m_demo.hikersChat) + u"/search"_s;
    // Waits for the search to reach the double. This also keeps constLast() below from running on
    // an empty list, which it does not allow.
    QVERIFY(settle([&] { return !m_world->service().requestsTo(path, "GET").isEmpty(); }));
    QCOMPARE(m_world->service().requestsTo(path, "GET").constLast().query.queryItemValue(u"keyword"_s),
             u"rain"_s);
}

void RootComposerKeysTest::anEmojiWithAPendingPictureSendsItAsItsCaption() {
    QVERIFY(signIn());
    app::ChatDetailPage* chat = openChat(m_demo.linaChat);
    QVERIFY(chat);
    app::ChatComposer* composer = chat->state().composer();
    // Must live until the end of the test: its destructor removes the picture, which the client
    // still has to upload.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picture = folder.filePath(u"trail.png"_s);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(picture));
    // As the album of the attachment panel leaves it: one picture waiting in the strip.
    composer->setPendingImages({app::PendingImage{picture, 64, 48}});
    QLabel* strip = nullptr;
    QVERIFY(settle([&] {
        strip = chat->findChild<QLabel*>(u"chat_pending_images_title"_s);
        return showsNow(strip);
    }));
    QCOMPARE(strip->text(), u"1 张图片（可输入说明文字后发送）"_s);

    QTest::mouseClick(chat->findChild<QWidget*>(u"chat_emoji_button"_s), Qt::LeftButton);
    QWidget* overlay = nullptr;
    QWidget* tile = nullptr;
    // The overlay can show before its tiles do, so the wait ends only when a visible tile is
    // found.
    QVERIFY(settle([&] {
        overlay = composer->inputBar()->emojiOverlay();
        if (!showsNow(overlay))
            return false;
        for (QWidget* candidate : overlay->findChildren<QWidget*>(u"emoji_tile"_s)) {
            if (candidate->isVisible()) {
                tile = candidate;
                return true;
            }
        }
        return false;
    }));
    // Read before the click, while the tile is certain to exist.
    const QString emoji = tile->property("choiceValue").toString();
    QVERIFY(!emoji.isEmpty());
    QTest::mouseClick(tile, Qt::LeftButton);

    QVERIFY(settle([&] { return !sends().isEmpty(); }));
    // The condition never becomes true, so this simply lets 500 ms pass. If the emoji also went
    // out as a message of its own, that second request would arrive here and make the count below
    // 2.
    m_world->advanceUntil([] { return false; }, 500ms);
    const QList<testing::RecordedRequest> sent = sends();
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = sent.constFirst().jsonObject();
    // One picture message (type 2) whose text is the emoji.
    const QString shownBody = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    QVERIFY2(body.value(u"type"_s).toInt() == 2, qPrintable(shownBody));
    const QJsonObject content = body.value(u"content"_s).toObject();
    // The message must point to the uploaded picture on the service, not to the local file in the
    // temporary folder.
    QVERIFY2(content.value(u"media"_s).toObject().value(u"url"_s).toString().startsWith(u"/uploads/image/"_s),
             qPrintable(shownBody));
    QVERIFY2(content.value(u"text"_s).toString() == emoji, qPrintable(shownBody));
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/upload/image"_s, "POST").size(), 1);
    // The strip is cleared, the composer stays empty and the panel stays for the next choice.
    QVERIFY(composer->pendingImages().isEmpty());
    QVERIFY(!showsNow(strip));
    // The emoji went out as the caption, so it must not have been put into the text field as well.
    QCOMPARE(composer->text(), QString());
    QVERIFY(showsNow(composer->inputBar()->emojiOverlay()));
}

// Each row holds the keys pressed after "@" and the text the composer must end with. The picker
// starts on row 0, Lina.
void RootComposerKeysTest::mentionPickerByKeys_data() {
    QTest::addColumn<KeyList>("keys");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Tab picks the first row") << KeyList{Qt::Key_Tab} << u"@Lina "_s;
    QTest::newRow("Return picks the first row") << KeyList{Qt::Key_Return} << u"@Lina "_s;
    QTest::newRow("Enter of the keypad picks it too") << KeyList{Qt::Key_Enter} << u"@Lina "_s;
    // The current row goes 0, 1, 0.
    QTest::newRow("Down and Up come back to it")
        << KeyList{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << u"@Lina "_s;
    QTest::newRow("Down then Tab picks the second") << KeyList{Qt::Key_Down, Qt::Key_Tab} << u"@Bo "_s;
    // With two rows, the second Down goes from row 1 back to row 0.
    QTest::newRow("Down past the last comes round")
        << KeyList{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << u"@Lina "_s;
    // Up from row 0 wraps round to row 1.
    QTest::newRow("Up from the first goes to the last") << KeyList{Qt::Key_Up, Qt::Key_Return} << u"@Bo "_s;
    // The B is typed into the field and leaves Bo as the row to pick. The choice replaces the
    // query as well, so the text is "@Bo " and not "@b" followed by the name.
    QTest::newRow("a query narrows the rows") << KeyList{Qt::Key_B, Qt::Key_Return} << u"@Bo "_s;
}

void RootComposerKeysTest::mentionPickerByKeys() {
    QFETCH(KeyList, keys);
    QFETCH(QString, typed);
    QVERIFY(signIn());
    app::ChatDetailPage* chat = openChat(m_demo.hikersChat);
    QVERIFY(chat);
    app::ChatComposer* composer = chat->state().composer();
    QPlainTextEdit* field = composerField();
    QVERIFY(openMentionPicker(chat));
    for (const int key : keys) {
        // The keys stay in the text field all along.
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key(key));
    }
    // The exact comparison also rules out a tab or line break left behind by the key that made the
    // choice.
    QCOMPARE(composer->text(), typed);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(settle([&] { return !showsNow(chat->findChild<QWidget*>(u"chat_mention_picker"_s)); }));
    // The expected text decides which id must be recorded, so the visible name and the id behind
    // the mention are checked against each other.
    const qint64 member = typed == u"@Lina " ? m_demo.lina : m_demo.bo;
    QCOMPARE(composer->mentionedUserIds(), QList<QString>{QString::number(member)});
    // Return and Enter were for the picker alone; the pause gives a message wrongly sent by them
    // time to reach the double.
    m_world->advanceUntil([] { return false; }, 500ms);
    QVERIFY(sends().isEmpty());
}

void RootComposerKeysTest::thePickersCurrentRowReadsAsFocused() {
    QVERIFY(signIn());
    app::ChatDetailPage* chat = openChat(m_demo.hikersChat);
    QVERIFY(chat);
    QVERIFY(openMentionPicker(chat));
    // Installed after the picker has opened, and the list is emptied once more below, so that only
    // events from the arrow keys are searched.
    app::setAccessibleEventListener(rememberReaderEvent);
    QVERIFY(testing::setPlatformAccessibilityActive(true));
    g_readerHeard.clear();
    QTest::keyClick(composerField(), Qt::Key_Down);
    // All three conditions must hold for the same event: a focus event for the right name whose
    // element did not read as focused is not enough.
    const auto focusOn = [](const QString& name) {
        return std::any_of(g_readerHeard.cbegin(), g_readerHeard.cend(), [&](const Heard& heard) {
            return heard.type == QAccessible::Focus && heard.name == name && heard.focused;
        });
    };
    // Checked without waiting, so the event has to be raised while the key press is being handled.
    QVERIFY(focusOn(u"Bo"_s));
    QTest::keyClick(composerField(), Qt::Key_Up);
    QVERIFY(focusOn(u"Lina"_s));
    // Only what the reader is told moves between the rows; the real keyboard focus stays in the
    // text field.
    QCOMPARE(QApplication::focusWidget(), composerField());
}

void RootComposerKeysTest::escapeKeepsThePickerClosedForThatMention() {
    QVERIFY(signIn());
    app::ChatDetailPage* chat = openChat(m_demo.hikersChat);
    QVERIFY(chat);
    app::ChatComposer* composer = chat->state().composer();
    QPlainTextEdit* field = composerField();
    QVERIFY(openMentionPicker(chat));
    const auto pickerShows = [&] { return showsNow(chat->findChild<QWidget*>(u"chat_mention_picker"_s)); };
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!pickerShows());
    // Typing on after that "@" leaves it closed; a new "@" opens it again.
    QTest::keyClicks(field, u"li"_s);
    // The letters "li" match Lina, so a picker that looked only at the query would open again. The
    // pause gives it time to do so.
    m_world->advanceUntil([] { return false; }, 300ms);
    QVERIFY(!pickerShows());
    QCOMPARE(composer->text(), u"@li"_s);
    // The space ends the dismissed mention, and the second "@" begins another one.
    QTest::keyClicks(field, u" @"_s);
    QVERIFY(settle(pickerShows));
    QTest::keyClick(field, Qt::Key_Return);
    // Only the second mention is completed; the dismissed "@li" stays as plain text.
    QCOMPARE(composer->text(), u"@li @Lina "_s);
    m_world->advanceUntil([] { return false; }, 300ms);
    QVERIFY(sends().isEmpty());
}

ZUVARO_TEST_MAIN(RootComposerKeysTest)
#include "tst_root_composer_keys.moc"
