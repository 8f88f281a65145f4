// What a screen reader finds in the assembled client (the root view over the service double,
// signed in as the demo account): the chat list's rows, an open chat's messages of every kind
// the demo holds with its header, and the contacts with their letter index, each as a named
// element whose texts follow the interface language; the rows that open something press as a
// tap does; everything shown with the pointing hand, on the pages and sheets a reader opens,
// offers an action that does what its tap does, and an opened sheet or menu starts at its first
// entry; and a listening reader hears of a new message.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/language_notifier.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/features/moments/providers/moment_records.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/shared/accessibility/accessible_events.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using testing::accessibleTexts;
using testing::accessibleTextsContain;

namespace {

// What a listening reader was told: each event's type and what it read then of the element.
QList<std::pair<QAccessible::Event, QStringList>> g_heard;

// Reads the widget's texts while the event is being delivered, so g_heard keeps what a reader
// would have heard then, whatever the widget shows later. An event whose object is not a widget is
// still recorded, with an empty text list, so it can match by type but not by text. It is a plain
// function handed over as the listener, which is why its record is a global.
void rememberEvent(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    g_heard.append({event->type(), widget ? testing::accessibleTexts(widget) : QStringList()});
}

// The pages and sheets whose tap targets a reader must be able to operate.
enum class TapScene {
    // A value added here needs a case in openScene, which returns false without one, and a row in
    // everyTapTargetOffersAnAction_data, or it is not exercised. If the new scene opens a sheet or
    // menu, its first entry also belongs in that test's switch.
    composer,
    attachmentPanel,
    groupAttachmentPanel,
    meetingType,
    createMenu,
    devices,
    moments,
    momentDetail,
    editProfile,
    messageMenu
};

// What doing an element's action should do, as its tap does.
enum class TapEffect {
    // A value is only tested through its row in anActionDoesWhatItsTapDoes_data and its case in
    // the test's switch. The switch has no default, so a row whose case is forgotten would pass
    // after nothing more than signing in.
    attachOpensPanel,
    emojiOpensPanel,
    sendSendsText,
    burnTurnsOn,
    returnOnCreateOpensMenu,
    createGroupOpensSheet,
    signOutAsksToConfirm,
    voiceMeetingAsksWhom,
    bubbleMenuOpensAtReply,
};

}  // namespace

// Needed for the enums to travel through QTest::addColumn and QFETCH, which go by the metatype
// system. The macro has to stand outside any namespace, hence its place between the anonymous
// namespace and the class.
Q_DECLARE_METATYPE(TapScene)
Q_DECLARE_METATYPE(TapEffect)

class RootChatsAccessibilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around every data row as well as every plain test, so a row
    // starts from a fresh world and signs in for itself.
    void init();
    void cleanup();

    // A slot ending in _data supplies the rows for the slot of the same name without the ending.
    // Renaming one without the other leaves QFETCH with no data.
    void chatListRowsAreNamedButtonsInEitherLanguage_data();
    void chatListRowsAreNamedButtonsInEitherLanguage();
    void pressingAChatRowOpensItAndEveryMessageKindReads_data();
    void pressingAChatRowOpensItAndEveryMessageKindReads();
    void contactsAndTheLetterIndexRead();
    void aListeningReaderHearsOfANewMessageInTheOpenChat();
    void aGroupMessageSaysWhoSentItFirst();
    void everyTapTargetOffersAnAction_data();
    void everyTapTargetOffersAnAction();
    void anActionDoesWhatItsTapDoes_data();
    void anActionDoesWhatItsTapDoes();

private:
    // The helpers return bool rather than asserting, because QVERIFY only leaves the function it
    // is written in. Wrapping the call in QVERIFY at the test's own level is what stops the test
    // when a step fails.
    bool signIn();
    void useLanguage(app::AppLanguage language);
    bool openLinasChat();
    bool openHikersChat();
    // Opens the scene as a reader would, through the elements' actions where there is one.
    bool openScene(TapScene scene);
    // The open chat's composer bar.
    app::ChatInputBar* inputBar() const;
    // Does `action` on the shown element named `name`; false when there is none or it lacks it.
    bool act(const QString& name, const QString& action = QAccessibleActionInterface::pressAction());
    // The widget the keys go to, read as a reader hears it.
    QString focusedName() const;
    template <typename T>
    T* visible() const {
        // Null means that no such widget is on screen, which the waiting lambdas take as "not yet"
        // and poll again.
        return m_world->visible<T>();
    }
    // The texts not found on the walk from the root.
    QStringList missing(const QStringList& expected) const;
    // The pressable elements without a name inside `scope` (the lists and rows; the pages' icon
    // buttons are named elsewhere).
    static QString unnamedPressables(QWidget* scope);

    // Made anew in init and dropped in cleanup. Pages, rows and accessible interfaces taken from
    // it are valid at most for the test that found them.
    std::unique_ptr<AppRootWorld> m_world;
    // Holds the ids the seeding gave. Chat ids are numbers here but strings in the pages, so
    // comparisons and rowFor go through QString::number.
    testing::DemoAccount m_demo;
};

// The demo data is put into the service before any test signs in, so the client's first load
// already finds it. A QVERIFY failing here makes Qt Test skip the test function.
void RootChatsAccessibilityTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
    // The record is global and outlives the world, so without this an event from an earlier test
    // could satisfy a later one's check.
    g_heard.clear();
}

// Runs after a failed test too. The listener is taken off before the world is destroyed, so events
// sent while the widgets go down do not reach rememberEvent, which would read texts from them.
void RootChatsAccessibilityTest::cleanup() {
    testing::setPlatformAccessibilityActive(false);
    app::setAccessibleEventListener(nullptr);
    m_world.reset();
}

bool RootChatsAccessibilityTest::signIn() {
    // Tall enough that the open chat builds every row of Lina's chat.
    return m_world->signInToChatList(u"demo"_s, u"demo1234"_s, QSize(1200, 7000),
                                     {m_demo.linaChat, m_demo.hikersChat});
}

// The condition is always false on purpose: advanceUntil then runs its full 300 ms, giving the
// widgets time to take the new language, and its false result is ignored. Tests that do not call
// this look elements up by their Chinese names.
void RootChatsAccessibilityTest::useLanguage(app::AppLanguage language) {
    m_world->container().read(app::languageProvider).setLanguage(language);
    m_world->advanceUntil([] { return false; }, 300ms);
}

// Call it from the chat list with no chat open: an open chat's header is a button named "Lina" as
// well, so the lookup by name is only clear before that. It returns once the chat is filled, not
// as soon as the page appears, so callers may look for messages at once.
bool RootChatsAccessibilityTest::openLinasChat() {
    QAccessibleInterface* row = testing::findPressable(&m_world->root(), u"Lina"_s);
    // A false result alone would not tell a missing row from one with the wrong role, so the
    // element found is logged.
    if (!row || row->role() != QAccessible::Button) {
        qWarning() << "no pressable Lina:" << testing::describeAccessible(row);
        return false;
    }
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QString id = QString::number(m_demo.linaChat);
    // The page is looked up again on each poll, since it need not exist until the press has taken
    // effect. The id is compared so that another chat's page does not count.
    return m_world->advanceUntil(
        [&] {
            app::ChatDetailPage* page = visible<app::ChatDetailPage>();
            if (!page || page->chatId() != id)
                return false;
            // Every message of the chat is built, its cards included.
            const QList<app::MessageBubble*> bubbles = page->findChildren<app::MessageBubble*>();
            // Only visible bubbles count towards the 20. With 19 visible and 3 hidden the sum is
            // 19 and the wait goes on. If the demo chat is seeded with fewer messages this has to
            // come down, or the wait runs out after 20 s.
            qsizetype shown = 0;
            for (const app::MessageBubble* bubble : bubbles)
                shown += bubble->isVisible() ? 1 : 0;
            return shown >= 20;
        },
        20s);
}

// The texts are collected once and every expected one is looked up in that list, so the answer is
// a snapshot; callers that expect a text to arrive later put the call inside advanceUntil. The
// walk covers the whole root, so a text counts wherever it is read, in the chat list or in the
// open chat.
QStringList RootChatsAccessibilityTest::missing(const QStringList& expected) const {
    const QStringList texts = accessibleTexts(&m_world->root());
    QStringList absent;
    for (const QString& text : expected) {
        if (!accessibleTextsContain(texts, text))
            absent.append(text);
    }
    return absent;
}

// An empty string means every pressable element in the scope has a name. Otherwise there is one
// description to a line, and the callers print it as the failure message.
QString RootChatsAccessibilityTest::unnamedPressables(QWidget* scope) {
    QStringList lines;
    for (QAccessibleInterface* element : testing::pressableWithoutName(scope))
        lines.append(testing::describeAccessible(element));
    return lines.join(u'\n');
}

void RootChatsAccessibilityTest::chatListRowsAreNamedButtonsInEitherLanguage_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::addColumn<QString>("unreadWord");
    QTest::newRow("simplified Chinese") << app::AppLanguage::zhCN << u"条未读"_s;
    QTest::newRow("English") << app::AppLanguage::en << u"unread"_s;
}

void RootChatsAccessibilityTest::chatListRowsAreNamedButtonsInEitherLanguage() {
    QFETCH(app::AppLanguage, language);
    QFETCH(QString, unreadWord);
    QVERIFY(signIn());
    // The switch comes after signing in, so the rows have been built by then and must change their
    // words in place.
    useLanguage(language);
    app::ChatPage* page = visible<app::ChatPage>();
    QVERIFY(page);

    // Each row a button named by its chat, the rest of what it shows in its description.
    for (const qint64 chatId : {m_demo.linaChat, m_demo.hikersChat}) {
        app::ChatListItem* row = page->rowFor(QString::number(chatId));
        QVERIFY(row);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::Button);
        QCOMPARE(element->text(QAccessible::Name), row->chat().name);
        const QString description = element->text(QAccessible::Description);
        // The preview goes through simplified() because the description carries it on one line:
        // line breaks and runs of spaces become single spaces before the comparison.
        QVERIFY2(description.contains(row->preview().plainText().simplified()), qPrintable(description));
        QVERIFY2(description.contains(row->shownTime()), qPrintable(description));
        // The count and the word are read together: a badge showing 2 must give "2 条未读" or "2
        // unread". A row without a badge has nothing to check here.
        if (row->showsUnreadBadge())
            QVERIFY2(description.contains(row->unreadBadgeText() + u' ' + unreadWord),
                     qPrintable(description));
        // A screen reader's list navigation reaches it from the list.
        QAccessibleInterface* list = element->parent();
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        // The way down must lead back to the same element, as a reader steps between rows by their
        // index in the parent. Checking the index first keeps a -1 for "not a child" out of the
        // child() call below.
        QVERIFY(list->indexOfChild(element) >= 0);
        QCOMPARE(list->child(list->indexOfChild(element)), element);
    }
    // The group's type tag follows the language.
    app::ChatListItem* group = page->rowFor(QString::number(m_demo.hikersChat));
    // The tag has to come first in the description, ahead of the preview. The expected text is
    // taken from the row itself, so the test needs no column for it.
    QVERIFY(QAccessible::queryAccessibleInterface(group)
                ->text(QAccessible::Description)
                .startsWith(group->typeTag()));

    // Chat names and message texts are the users' own data and stay the same in both languages, so
    // one list serves both rows.
    const QStringList absent = missing({u"Lina"_s, u"Weekend hikers"_s, u"Echo test"_s,
                                        u"See you on Saturday!"_s, u"Bring rain jackets."_s});
    // The missing texts are joined into the failure message, so a failing run names them.
    QVERIFY2(absent.isEmpty(), qPrintable(absent.join(u", ")));
    // Nothing in the window that presses goes without a name: the rows, the rail, the icon buttons.
    const QString unnamed = unnamedPressables(page->window());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed));

    // The open chat's row is the selected one of the list, and only it.
    const auto selected = [&](qint64 chatId) {
        // The row and its interface are fetched on every call, so the answer is the state at that
        // moment even if the list has replaced the row since.
        QAccessibleInterface* element =
            QAccessible::queryAccessibleInterface(page->rowFor(QString::number(chatId)));
        return element && element->state().selectable && element->state().selected;
    };
    // Asked before the chat is opened, so that the later true can only have come from opening it.
    QVERIFY(!selected(m_demo.linaChat));
    QVERIFY(openLinasChat());
    // Waited for, because openLinasChat watches the chat page and says nothing about whether the
    // list has marked its row yet.
    QVERIFY(m_world->advanceUntil([&] { return selected(m_demo.linaChat); }, 10s));
    QVERIFY(!selected(m_demo.hikersChat));
}

// The words column holds what the cards and system lines say in the language, status is the
// header's description, and you is the word that stands before one's own messages.
void RootChatsAccessibilityTest::pressingAChatRowOpensItAndEveryMessageKindReads_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("you");
    QTest::newRow("simplified Chinese") << app::AppLanguage::zhCN
                                        << QStringList{u"图片"_s,
                                                       u"视频"_s,
                                                       u"语音"_s,
                                                       u"贴纸"_s,
                                                       u"名片"_s,
                                                       u"红包"_s,
                                                       u"转账"_s,
                                                       u"语音通话"_s,
                                                       u"视频通话"_s,
                                                       u"Lina 已收款"_s,
                                                       u"你撤回了一条消息"_s}
                                        << u"离线"_s << u"我"_s;
    // This row expects the nine words for the message kinds. The lines for the accepted transfer
    // and the recalled message are expected by their wording in the Chinese row only.
    QTest::newRow("English") << app::AppLanguage::en
                             << QStringList{u"Photo"_s,    u"Video"_s,        u"Voice"_s,
                                            u"Sticker"_s,  u"Contact Card"_s, u"Red packet"_s,
                                            u"Transfer"_s, u"Voice call"_s,   u"Video call"_s}
                             << u"Offline"_s << u"You"_s;
}

void RootChatsAccessibilityTest::pressingAChatRowOpensItAndEveryMessageKindReads() {
    QFETCH(app::AppLanguage, language);
    QFETCH(QStringList, words);
    QFETCH(QString, status);
    QFETCH(QString, you);
    QVERIFY(signIn());
    useLanguage(language);
    // The press goes through the row's action, as a screen reader's does.
    QVERIFY(openLinasChat());

    // The texts of the demo's messages, the system lines and the cards' own words.
    QStringList expected{u"Hi Demo, welcome to Zuvaro!"_s,
                         u"Thanks Lina!"_s,
                         u"the sketch, no thumbnail"_s,
                         u"itinerary.pdf"_s,
                         u"The Bund"_s,
                         u"Zhongshan East 1st Rd, Shanghai"_s,
                         u"A message of a kind this client shows as text"_s,
                         u"Another kind this client shows as text"_s,
                         u"Happy Friday!"_s,
                         u"Train tickets"_s,
                         u"See you on Saturday!"_s};
    // The list above is message content that does not change with the language; the row's own
    // words are added to it so that one walk checks both.
    expected.append(words);
    // Every notice and date line the chat shows.
    app::ChatDetailPage* page = visible<app::ChatDetailPage>();
    // The wording is taken from the pills themselves, so date lines need no fixed text in the
    // test. What is checked is that a line on screen can also be read.
    for (const app::ChatNoticePill* pill : page->findChildren<app::ChatNoticePill*>()) {
        if (pill->isVisible())
            expected.append(pill->text());
    }
    const QStringList absent = missing(expected);
    QVERIFY2(absent.isEmpty(), qPrintable(absent.join(u", ")));

    // Every bubble is named, its time in its description.
    for (app::MessageBubble* bubble : page->findChildren<app::MessageBubble*>()) {
        if (!bubble->isVisible())
            continue;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bubble);
        QVERIFY2(!element->text(QAccessible::Name).isEmpty(),
                 qPrintable(testing::describeAccessible(element)));
        // The expected time is worked out from the message's own createdAt with the timeText rule,
        // so no clock time is written into the test.
        QVERIFY2(element->text(QAccessible::Description)
                     .contains(app::bubble_rules::timeText(bubble->item().createdAt)),
                 qPrintable(testing::describeAccessible(element)));
    }
    // A message says who sent it first, one's own as such; its box is the card, not the row.
    QVERIFY(testing::accessibleNamed(page, u"Lina, Hi Demo, welcome to Zuvaro!"_s));
    // The name is the sender, a comma and the text: "我, Thanks Lina!" in Chinese and "You, Thanks
    // Lina!" in English.
    QAccessibleInterface* own = testing::accessibleNamed(page, you + u", Thanks Lina!"_s);
    QVERIFY(own);
    // The cast is unchecked and relies on the element of this name belonging to the bubble itself,
    // not to a widget inside it.
    auto* ownBubble = static_cast<app::MessageBubble*>(own->object());
    // The content rectangle has fractional edges, and toAlignedRect takes the smallest whole-pixel
    // rectangle around it: a left edge of 10.4 and a width of 100.2 give x 10 and width 101. The
    // element's box must round the same way to compare equal.
    const QRect card = ownBubble->contentRect().toAlignedRect();
    // An accessible element gives its box in screen coordinates, while the card is in the bubble's
    // own. Only the corner needs mapping; the size stays as it is.
    QCOMPARE(own->rect(), QRect(ownBubble->mapToGlobal(card.topLeft()), card.size()));
    // The comparison above would also hold if the content rectangle covered the whole row, so this
    // makes sure the card really is narrower.
    QVERIFY(own->rect().width() < ownBubble->width());
    // The red packet reads the amount its card shows.
    QVERIFY(m_world->advanceUntil([&] { return missing({u"¥8.88"_s}).isEmpty(); }, 10s));
    // The header is a button named by the chat, its status the description; it opens her profile.
    QAccessibleInterface* header = testing::findAccessible(page, [](QAccessibleInterface* element) {
        // The search starts at the chat page, not the root, because Lina's row in the chat list is
        // a button with the same name. The role sets the header apart from other elements that
        // merely read "Lina".
        return element->text(QAccessible::Name) == u"Lina"_s && element->role() == QAccessible::Button;
    });
    QVERIFY(header);
    // (Once the chat's details have come: "..." stands for them until then.)
    QVERIFY2(m_world->advanceUntil([&] { return header->text(QAccessible::Description) == status; }, 10s),
             qPrintable(header->text(QAccessible::Description)));
    const QString unnamed = unnamedPressables(page->window());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed));
}

void RootChatsAccessibilityTest::contactsAndTheLetterIndexRead() {
    QVERIFY(signIn());
    app::HomeDesktopPage* shell = visible<app::HomeDesktopPage>();
    QVERIFY(shell);
    // The rail item is clicked with the mouse, since this test is about what the contacts page
    // reads and not about how it is reached.
    QTest::mouseClick(shell->contactsItem(), Qt::LeftButton, {}, shell->contactsItem()->rect().center());
    QVERIFY(m_world->advanceUntil(
        [&] {
            // Both contacts must be there before going on: the letters checked below, B and L, are
            // the initials of Bo and Lina.
            app::ContactsPage* contacts = visible<app::ContactsPage>();
            return contacts && testing::findPressable(contacts, u"Lina"_s) &&
                   testing::findPressable(contacts, u"Bo"_s);
        },
        20s));
    app::ContactsPage* contacts = visible<app::ContactsPage>();
    // The letter index offers each letter as a button of its own.
    for (const QString& letter : {u"B"_s, u"L"_s}) {
        QAccessibleInterface* cell = testing::findPressable(contacts, letter);
        QVERIFY2(cell, qPrintable(letter));
        QCOMPARE(cell->role(), QAccessible::Button);
        // The cells sit under an element named as the index, so a reader learns what the single
        // letters are for. The name is Chinese here because the language is switched only
        // afterwards.
        QCOMPARE(cell->parent()->text(QAccessible::Name), u"索引"_s);
    }
    useLanguage(app::AppLanguage::en);
    // The same page pointer is used after the switch, so the index must take its English name on
    // the page that is already open.
    QVERIFY(testing::findAccessible(contacts, [](QAccessibleInterface* element) {
        return element->text(QAccessible::Name) == u"Index"_s;
    }));
    const QString unnamed = unnamedPressables(contacts->window());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed));
}

// The chat is opened before listening starts, so the record is not filled with the events of
// building it. The listener is set before accessibility is switched on, so nothing announced from
// then on is missed.
void RootChatsAccessibilityTest::aListeningReaderHearsOfANewMessageInTheOpenChat() {
    QVERIFY(signIn());
    QVERIFY(openLinasChat());
    // A reader starts listening.
    app::setAccessibleEventListener(rememberEvent);
    QVERIFY(testing::setPlatformAccessibilityActive(true));
    // The message is sent only once the realtime connection is up, so that the client is there to
    // receive it as it happens rather than by a later load.
    QVERIFY(m_world->waitRealtimeConnected());
    QVERIFY(m_world->sendAs(m_demo.lina, m_demo.linaChat, u"Are you coming?"_s));
    // The new message's row is announced as created; the chat's row in the list as changed.
    const auto announced = [](QAccessible::Event type, const QString& text) {
        // Type and text must match within one event. The texts are those stored when the event
        // came, so a row that shows the message now but was announced without it does not count.
        for (const auto& [heard, texts] : g_heard) {
            if (heard == type && accessibleTextsContain(texts, text))
                return true;
        }
        return false;
    };
    // The two announcements may come in either order, as the whole record is searched on each
    // poll.
    QVERIFY(m_world->advanceUntil(
        [&] {
            return announced(QAccessible::ObjectCreated, u"Are you coming?"_s) &&
                   announced(QAccessible::DescriptionChanged, u"Are you coming?"_s);
        },
        20s));
    // A bar's text is read as it shows, painted or laid out.
    app::PlainSnackBar::show(&m_world->root(), u"Saved to favourites"_s, {});
    // Checked at once, with no waiting: the event must have been sent by the time show() returns.
    QVERIFY(announced(QAccessible::ObjectShow, u"Saved to favourites"_s));
    // A bare window of its own, outside the client's root, to which the host is attached. This bar
    // comes from a different class than the one above, and both must announce their text.
    QWidget window;
    window.resize(400, 300);
    window.show();
    app::SnackBarHost::install(&window)->show(u"Copied"_s, app::SnackBarType::success);
    QVERIFY(announced(QAccessible::ObjectShow, u"Copied"_s));
}

// Waits for the page and its input bar but not for messages. A test that needs a message must wait
// for it, as aGroupMessageSaysWhoSentItFirst does.
bool RootChatsAccessibilityTest::openHikersChat() {
    QAccessibleInterface* row = testing::findPressable(&m_world->root(), u"Weekend hikers"_s);
    if (!row)
        return false;
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QString id = QString::number(m_demo.hikersChat);
    return m_world->advanceUntil(
        [&] {
            app::ChatDetailPage* page = visible<app::ChatDetailPage>();
            return page && page->chatId() == id && inputBar();
        },
        20s);
}

app::ChatInputBar* RootChatsAccessibilityTest::inputBar() const {
    return visible<app::ChatInputBar>();
}

// The element must offer the action as well as bear the exact name, so a plain label with the same
// words is passed over. True means the action was asked for, not that its effect is visible;
// callers wait for that themselves.
bool RootChatsAccessibilityTest::act(const QString& name, const QString& action) {
    QAccessibleInterface* element = testing::findAccessible(&m_world->root(), [&](QAccessibleInterface* one) {
        return one->text(QAccessible::Name) == name && one->actionInterface() &&
               one->actionInterface()->actionNames().contains(action);
    });
    if (!element) {
        qWarning() << "nothing named" << name << "offers" << action;
        return false;
    }
    element->actionInterface()->doAction(action);
    return true;
}

// Empty when nothing has the focus, when the focused widget has no interface and when its name is
// empty, so compare it only with a non-empty name.
QString RootChatsAccessibilityTest::focusedName() const {
    QWidget* focused = QApplication::focusWidget();
    QAccessibleInterface* element = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return element ? element->text(QAccessible::Name) : QString();
}

// Expects a signed-in client showing the chat list. The steps in a case are joined with &&, so a
// failed one ends the scene there and the next is not tried on the wrong page. Every case ends in
// a wait, so a true result means the scene is on screen.
bool RootChatsAccessibilityTest::openScene(TapScene scene) {
    // Searches by object name afresh on each poll, since the widget may not exist yet. A hidden
    // widget of that name does not end the wait.
    const auto shown = [this](const QString& objectName) {
        return m_world->advanceUntil(
            [&] {
                for (QWidget* widget : m_world->root().findChildren<QWidget*>(objectName)) {
                    if (widget->isVisible())
                        return true;
                }
                return false;
            },
            20s);
    };
    ProviderContainer& container = m_world->container();
    switch (scene) {
        case TapScene::composer:
            return openLinasChat();
        case TapScene::attachmentPanel:
            return openLinasChat() && act(u"更多功能"_s) && shown(u"attachment_sheet"_s);
        case TapScene::groupAttachmentPanel:
            return openHikersChat() && act(u"更多功能"_s) && shown(u"attachment_sheet"_s);
        // The meeting entry is reached through the group chat's panel, so that scene is opened
        // first and its result decides whether to go on.
        case TapScene::meetingType:
            return openScene(TapScene::groupAttachmentPanel) && act(u"会议"_s) &&
                   shown(u"meeting_type_bottom_sheet"_s);
        case TapScene::createMenu:
            return act(u"新建"_s) && shown(u"CreateChatMenu"_s);
        case TapScene::devices:
            // The page is reached by setting the navigation and panel providers directly, so this
            // scene does not depend on the settings page's own entries.
            container.read(app::desktopNavIndexProvider).set(app::kNavSettings);
            container.read(app::desktopProfileProvider)
                .set(app::makeDesktopProfileInfo(app::DesktopPanelType::settingsDevices, u"devices"_s));
            return shown(u"logoutRow"_s);
        case TapScene::moments:
            // The moment is added before the feed is opened, so it is there for the feed to load.
            testing::addFakeMomentWithId(m_world->service(), u"m-lina"_s, m_demo.lina,
                                         {{u"content"_s, u"Sunrise over the ridge"_s}});
            container.read(app::desktopNavIndexProvider).set(app::kNavMoments);
            // Waits for the moment's text to be readable rather than for a widget's name: an empty
            // feed would leave hardly any tap targets to check.
            return m_world->advanceUntil(
                [&] {
                    return testing::textsMissingFromAccessibility(&m_world->root(),
                                                                  {u"Sunrise over the ridge"_s})
                        .isEmpty();
                },
                20s);
        case TapScene::momentDetail: {
            testing::addFakeMomentWithId(m_world->service(), u"m-lina"_s, m_demo.lina,
                                         {{u"content"_s, u"Sunrise over the ridge"_s}});
            // The page is handed the moment as the demo account sees it, not as its author Lina
            // does. It travels as the JSON the service gives and is parsed by Moment::fromJson on
            // its way into the panel's info.
            const QJsonObject seen =
                testing::fakeMomentAsSeenBy(m_world->service(), u"m-lina"_s, m_demo.demo);
            container.read(app::desktopNavIndexProvider).set(app::kNavMoments);
            container.read(app::desktopProfileProvider)
                .set(app::makeDesktopProfileInfo(app::DesktopPanelType::momentDetail, u"m-lina"_s,
                                                 std::nullopt, std::nullopt, std::nullopt,
                                                 app::Moment::fromJson(QJsonValue(seen))));
            return shown(u"MomentDetailPage"_s);
        }
        case TapScene::editProfile:
            container.read(app::desktopNavIndexProvider).set(app::kNavSettings);
            container.read(app::desktopProfileProvider)
                .set(app::makeDesktopProfileInfo(app::DesktopPanelType::settingsProfile, u"profile"_s));
            return shown(u"profileCopyUsername"_s);
        case TapScene::messageMenu: {
            if (!openLinasChat())
                return false;
            app::MessageBubble* bubble = nullptr;
            for (app::MessageBubble* one :
                 visible<app::ChatDetailPage>()->findChildren<app::MessageBubble*>()) {
                // Picks the message by its content, and one of the user's own. Hidden bubbles are
                // left out, as a reader could not act on them.
                if (one->isVisible() && one->item().content == u"Thanks Lina!"_s)
                    bubble = one;
            }
            QAccessibleInterface* element = bubble ? QAccessible::queryAccessibleInterface(bubble) : nullptr;
            if (!element || !element->actionInterface())
                return false;
            // Uses the menu action and not the press action, since this scene is about the
            // bubble's context menu.
            element->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
            return shown(u"message_context_menu"_s);
        }
    }
    // Reached only by a value with no case above, as the cases return for themselves.
    return false;
}

void RootChatsAccessibilityTest::aGroupMessageSaysWhoSentItFirst() {
    QVERIFY(signIn());
    QVERIFY(openHikersChat());
    // Declared outside the lambda so that the element found by the last poll can be checked after
    // the wait.
    QAccessibleInterface* element = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            element = testing::accessibleNamed(&m_world->root(), u"Lina, Bring rain jackets."_s);
            return element != nullptr;
        },
        10s));
    // Not said again after the text.
    QVERIFY2(!element->text(QAccessible::Description).contains(u"Lina"_s),
             qPrintable(element->text(QAccessible::Description)));
}

void RootChatsAccessibilityTest::everyTapTargetOffersAnAction_data() {
    QTest::addColumn<TapScene>("scene");
    QTest::newRow("an open chat and its composer") << TapScene::composer;
    QTest::newRow("the composer's panel") << TapScene::attachmentPanel;
    QTest::newRow("a group's composer panel") << TapScene::groupAttachmentPanel;
    QTest::newRow("the meeting type sheet") << TapScene::meetingType;
    QTest::newRow("the create menu") << TapScene::createMenu;
    QTest::newRow("the devices page") << TapScene::devices;
    QTest::newRow("the moments feed") << TapScene::moments;
    QTest::newRow("a moment's page") << TapScene::momentDetail;
    QTest::newRow("the profile editor") << TapScene::editProfile;
    QTest::newRow("a message's menu") << TapScene::messageMenu;
}

void RootChatsAccessibilityTest::everyTapTargetOffersAnAction() {
    QFETCH(TapScene, scene);
    QVERIFY(signIn());
    QVERIFY(openScene(scene));
    // Let an opening sheet or menu settle.
    m_world->advanceUntil([] { return false; }, 600ms);
    // The walk starts at the root, so what stays visible around an open sheet or menu is held to
    // the same rule as its entries.
    const QStringList faults = testing::tapTargetsWithoutAction(&m_world->root());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    const QString unnamed = unnamedPressables(&m_world->root());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed));
    // What the reader is on once a sheet or menu has opened is its first entry, by name.
    const QString first = [scene] {
        // The single and the group panel share their first entry. Scenes that open a page instead
        // of a sheet or menu fall to the default, and the empty string leaves the focus unchecked
        // for them.
        switch (scene) {
            case TapScene::attachmentPanel:
            case TapScene::groupAttachmentPanel:
                return u"相册"_s;
            case TapScene::meetingType:
                return u"语音会议"_s;
            case TapScene::createMenu:
                return u"搜索用户"_s;
            case TapScene::messageMenu:
                return u"回复"_s;
            default:
                return QString();
        }
    }();
    // Compared once without polling, so the focus must have arrived within the 600 ms given above.
    if (!first.isEmpty())
        QCOMPARE(focusedName(), first);
}

void RootChatsAccessibilityTest::anActionDoesWhatItsTapDoes_data() {
    QTest::addColumn<TapEffect>("effect");
    QTest::newRow("the composer's + opens its panel") << TapEffect::attachOpensPanel;
    QTest::newRow("the emoji button opens the emoji panel") << TapEffect::emojiOpensPanel;
    QTest::newRow("send sends the typed text") << TapEffect::sendSendsText;
    QTest::newRow("the panel's burn-after-reading turns it on") << TapEffect::burnTurnsOn;
    QTest::newRow("Return on Create opens the menu, Return there the user search")
        << TapEffect::returnOnCreateOpensMenu;
    QTest::newRow("the create menu's New Group opens its sheet") << TapEffect::createGroupOpensSheet;
    QTest::newRow("the devices page's Log Out asks to confirm") << TapEffect::signOutAsksToConfirm;
    QTest::newRow("the meeting type sheet's voice meeting asks whom to invite")
        << TapEffect::voiceMeetingAsksWhom;
    QTest::newRow("a message's menu action opens its menu at Reply") << TapEffect::bubbleMenuOpensAtReply;
}

void RootChatsAccessibilityTest::anActionDoesWhatItsTapDoes() {
    QFETCH(TapEffect, effect);
    QVERIFY(signIn());
    // Finds widgets as the lambda in openScene does, but gives up after 10 s instead of 20.
    const auto shown = [this](const QString& objectName) {
        return m_world->advanceUntil(
            [&] {
                for (QWidget* widget : m_world->root().findChildren<QWidget*>(objectName)) {
                    if (widget->isVisible())
                        return true;
                }
                return false;
            },
            10s);
    };
    ProviderContainer& container = m_world->container();
    switch (effect) {
        case TapEffect::attachOpensPanel:
            // openScene presses the + button through its action and waits for the sheet, so its
            // result is the whole check.
            QVERIFY(openScene(TapScene::attachmentPanel));
            break;
        case TapEffect::emojiOpensPanel:
            QVERIFY(openLinasChat());
            QVERIFY(act(u"表情"_s));
            QVERIFY(m_world->advanceUntil([&] { return inputBar()->emojiOverlay() != nullptr; }, 10s));
            // The button now says what it gives back.
            QVERIFY(testing::findPressable(&m_world->root(), u"键盘"_s));
            break;
        case TapEffect::sendSendsText: {
            QVERIFY(openLinasChat());
            // The text is put straight into the editor. The wait that follows is needed because
            // the send button is looked up by name, and it must be pressable under that name
            // before act can use it.
            inputBar()->editor()->setPlainText(u"Sent by a reader"_s);
            QVERIFY(m_world->advanceUntil([&] { return testing::findPressable(&m_world->root(), u"发送"_s); },
                                          10s));
            QVERIFY(act(u"发送"_s));
            QVERIFY(m_world->advanceUntil(
                [&] {
                    // A bubble with the text is not enough while its message is still marked as
                    // sending, so the wait goes on until the status has moved on.
                    for (const app::MessageBubble* bubble :
                         visible<app::ChatDetailPage>()->findChildren<app::MessageBubble*>()) {
                        if (bubble->item().content == u"Sent by a reader"_s &&
                            bubble->item().status != app::MessageStatus::sending)
                            return true;
                    }
                    return false;
                },
                20s));
            break;
        }
        case TapEffect::burnTurnsOn: {
            QVERIFY(openScene(TapScene::attachmentPanel));
            QVERIFY(act(u"阅后即焚"_s));
            // The panel closes and, opened again, shows the mode on.
            QVERIFY(m_world->advanceUntil([&] { return !inputBar()->isHidden(); }, 10s));
            QVERIFY(act(u"更多功能"_s));
            QVERIFY(m_world->advanceUntil(
                [&] {
                    // The sheet hangs from the composer and is null while the panel is closed, so
                    // the poll covers its reopening too. The entry is found by its Chinese label,
                    // and its active flag is the answer.
                    app::ChatComposer* composer = visible<app::ChatComposer>();
                    app::AttachmentSheet* sheet = composer ? composer->attachmentSheet() : nullptr;
                    if (!sheet)
                        return false;
                    for (app::AttachmentOption* option : sheet->options()) {
                        if (option->label() == u"阅后即焚"_s)
                            return option->data().active;
                    }
                    return false;
                },
                10s));
            break;
        }
        case TapEffect::returnOnCreateOpensMenu: {
            QWidget* create = m_world->root().findChild<QWidget*>(u"ChatCreateButton"_s);
            QVERIFY(create);
            // The button gets the focus as if by Tab, and the menu is opened by a key sent to it.
            // This case covers the keyboard's way in, where createGroupOpensSheet goes through the
            // accessible action.
            create->setFocus(Qt::TabFocusReason);
            QTest::keyClick(create, Qt::Key_Return);
            QVERIFY(shown(u"CreateChatMenu"_s));
            // The focus is waited for because the menu can be visible before its first entry has
            // the focus, and the keys below go to whatever widget holds it.
            QVERIFY(m_world->advanceUntil([&] { return focusedName() == u"搜索用户"_s; }, 5s));
            // Down goes on to the next entry, Up back; Return does the entry's tap.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            // Compared straight after the key, so the focus must move while the key is handled.
            // The focused widget is asked for again before each key, because the one before has
            // just lost the focus.
            QCOMPARE(focusedName(), u"新建群组"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            QCOMPARE(focusedName(), u"搜索用户"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // The result is read from the panel provider: choosing the entry must set the panel to
            // the user search.
            QVERIFY(m_world->advanceUntil(
                [&] {
                    return container.read(app::desktopProfileProvider).value()->type ==
                           app::DesktopPanelType::searchUsers;
                },
                10s));
            break;
        }
        case TapEffect::createGroupOpensSheet:
            QVERIFY(openScene(TapScene::createMenu));
            QVERIFY(act(u"新建群组"_s));
            QVERIFY(shown(u"createGroupScroll"_s));
            break;
        // Goes as far as the confirmation and leaves it unanswered, so what is checked is that the
        // action asks first.
        case TapEffect::signOutAsksToConfirm:
            QVERIFY(openScene(TapScene::devices));
            QVERIFY(act(u"退出登录"_s));
            QVERIFY(shown(u"logoutConfirmDialog"_s));
            break;
        case TapEffect::voiceMeetingAsksWhom:
            QVERIFY(openScene(TapScene::meetingType));
            QVERIFY(act(u"语音会议"_s));
            QVERIFY(shown(u"meeting_invite_sheet"_s));
            break;
        case TapEffect::bubbleMenuOpensAtReply:
            QVERIFY(openScene(TapScene::messageMenu));
            // The focus may land after the menu becomes visible, and the Return below must go to
            // the Reply entry, so this waits for it by name.
            QVERIFY(m_world->advanceUntil([&] { return focusedName() == u"回复"_s; }, 5s));
            // Return on it chooses it: the reply bar shows the message.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(shown(u"chat_reply_edit_preview"_s));
            break;
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc has to be included at the end for its slots and meta-object to be compiled in.
ZUVARO_TEST_MAIN(RootChatsAccessibilityTest)
#include "tst_root_accessibility_chats.moc"
