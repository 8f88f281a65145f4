// What a listening screen reader is told in the assembled client (the root view over the service
// double, the demo account): a message from someone else in the open chat, a ringing call and a
// snack bar each come as a notice that names what they say, one's own messages do not; and
// nothing typed into a masked field (the sign-in password, the lock gate's passcode) reaches the
// reader as characters.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/shared/accessibility/accessible_events.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// One event as the platform would have been given it.
struct ToldReader {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // A QPointer turns null when its widget is destroyed, so a record that outlives its sender can
    // still be compared with a live field without touching freed memory.
    QPointer<QObject> object;
    QString carried;  // the text a text event carries
};
// Filled by the free function below and read by the tests. It outlives each test's world, so
// init() and listen() both empty it, and a test judges just the events that came after its own
// listen().
QList<ToldReader> g_toldReader;

// Copies what the tests need while the event is being delivered: the event belongs to its sender,
// and the name of an element may change or vanish afterwards. Role and name are therefore those
// the element had at that moment.
void rememberPlatformEvent(QAccessibleEvent* event) {
    ToldReader heard;
    heard.type = event->type();
    heard.object = event->object();
    // An event may have no interface behind it. Role then stays NoRole and the name empty, so the
    // record can't be taken for a notice.
    if (QAccessibleInterface* element = event->accessibleInterface()) {
        heard.role = element->role();
        heard.name = element->text(QAccessible::Name);
    }
    // The event type tells which subclass was sent, so it is tested before each cast. An update
    // has both a new and an old text; they are joined, so that a character in either one leaves
    // `carried` non-empty.
    if (event->type() == QAccessible::TextInserted)
        heard.carried = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
    else if (event->type() == QAccessible::TextRemoved)
        heard.carried = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
    else if (event->type() == QAccessible::TextUpdated)
        heard.carried = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted() +
                        static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
    g_toldReader.append(heard);
}

// A notice shown for the reader (what a reader speaks as it appears) whose name holds every part.
bool noticeHeard(const QStringList& parts) {
    // Searches all that was heard since the last clearing, not just the newest event. The parts
    // must stand together in one name: Lina and "Are you coming?" in two separate notices do not
    // count.
    for (const ToldReader& heard : std::as_const(g_toldReader)) {
        if (heard.type != QAccessible::ObjectShow || heard.role != QAccessible::Notification)
            continue;
        if (std::all_of(parts.cbegin(), parts.cend(),
                        [&heard](const QString& part) { return heard.name.contains(part); }))
            return true;
    }
    return false;
}

// Serves the failure messages: the names of the notices that were heard, in order. An empty result
// means that there was no notice at all, or just ones without a name.
QString noticesHeard() {
    QStringList names;
    for (const ToldReader& heard : std::as_const(g_toldReader)) {
        if (heard.type == QAccessible::ObjectShow && heard.role == QAccessible::Notification)
            names.append(heard.name);
    }
    return names.join(u" | "_s);
}

}  // namespace

// Each test runs in a world of its own, built by init() and torn down by cleanup(). A test first
// brings the client to the state it needs, then calls listen(), then does the one thing it is
// about and looks through g_toldReader. Listening starts that late so that the events of signing
// in and opening pages don't mix with those under test.
class RootReaderAnnouncementsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void messagesFromOthersInTheOpenChatAreSpokenAsNotices_data();
    void messagesFromOthersInTheOpenChatAreSpokenAsNotices();
    void aRingingCallIsSpokenWithItsCaller();
    void snackBarsAreSpokenAsNotices();
    void maskedFieldsTellNoCharacter_data();
    void maskedFieldsTellNoCharacter();

private:
    bool signIn();
    // The list is emptied and the listener set before accessibility is switched on, so events
    // raised by the switch itself are recorded too.
    void listen() {
        g_toldReader.clear();
        app::setAccessibleEventListener(rememberPlatformEvent);
        QVERIFY(testing::setPlatformAccessibilityActive(true));
    }
    bool openLinasChat();
    template <typename T>
    T* visible() const {
        return m_world->visible<T>();
    }

    std::unique_ptr<AppRootWorld> m_world;
    // Ids of the seeded accounts and chats. They belong to the service of the current world and
    // are filled anew by init().
    testing::DemoAccount m_demo;
};

void RootReaderAnnouncementsTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
    g_toldReader.clear();
}

// The reader is switched off and the listener taken away before the world goes, so that widgets
// being destroyed add nothing to g_toldReader.
void RootReaderAnnouncementsTest::cleanup() {
    testing::setPlatformAccessibilityActive(false);
    app::setAccessibleEventListener(nullptr);
    m_world.reset();
}

bool RootReaderAnnouncementsTest::signIn() {
    return m_world->signInToChatList(u"demo"_s, u"demo1234"_s, QSize(1200, 900), {m_demo.linaChat});
}

// Opens the chat by the accessible press action, the way a reader's user would, and returns once
// the page of that very chat shows a bubble. Waiting for the bubble keeps the first filling of the
// chat out of what listen() records later.
bool RootReaderAnnouncementsTest::openLinasChat() {
    QAccessibleInterface* row = testing::findPressable(&m_world->root(), u"Lina"_s);
    if (!row) {
        qWarning() << "no pressable Lina";
        return false;
    }
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QString id = QString::number(m_demo.linaChat);
    return m_world->advanceUntil(
        [&] {
            // Looked up again at each poll, since the page does not exist until the press has
            // taken effect.
            app::ChatDetailPage* page = visible<app::ChatDetailPage>();
            return page && page->chatId() == id && !page->findChildren<app::MessageBubble*>().isEmpty();
        },
        20s);
}

// The expected parts are the sender's name and the message text, which are the same in both
// languages; whatever words surround them in the notice are left open.
void RootReaderAnnouncementsTest::messagesFromOthersInTheOpenChatAreSpokenAsNotices_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::newRow("simplified Chinese") << app::AppLanguage::zhCN;
    QTest::newRow("English") << app::AppLanguage::en;
}

void RootReaderAnnouncementsTest::messagesFromOthersInTheOpenChatAreSpokenAsNotices() {
    QFETCH(app::AppLanguage, language);
    QVERIFY(signIn());
    m_world->container().read(app::languageProvider).setLanguage(language);
    QVERIFY(openLinasChat());
    // The message must reach a client that is already connected, so that it arrives as news and
    // not as part of a later read of the chat.
    QVERIFY(m_world->waitRealtimeConnected());
    listen();

    QVERIFY(m_world->sendAs(m_demo.lina, m_demo.linaChat, u"Are you coming?"_s));
    QVERIFY2(m_world->advanceUntil(
                 [] {
                     return noticeHeard({u"Lina"_s, u"Are you coming?"_s});
                 },
                 20s),
             qPrintable(noticesHeard()));

    // One's own message, sent from another device, is no news to the one who wrote it.
    QVERIFY(m_world->sendAs(m_demo.demo, m_demo.linaChat, u"On my way"_s));
    app::ChatDetailPage* page = visible<app::ChatDetailPage>();
    // The bubble has to be on the page before silence means anything: without this wait the check
    // below would pass merely because the message had not arrived yet.
    QVERIFY(m_world->advanceUntil(
        [&] {
            for (const app::MessageBubble* bubble : page->findChildren<app::MessageBubble*>()) {
                if (bubble->isVisible() && bubble->accessibleTextName().contains(u"On my way"_s))
                    return true;
            }
            return false;
        },
        20s));
    QVERIFY2(!noticeHeard({u"On my way"_s}), qPrintable(noticesHeard()));
}

void RootReaderAnnouncementsTest::aRingingCallIsSpokenWithItsCaller() {
    QVERIFY(signIn());
    QVERIFY(openLinasChat());
    QVERIFY(m_world->waitRealtimeConnected());
    listen();
    // The caller's name and the call type come from this frame: "Bo" and "voice" lead to a notice
    // that holds "Bo" and "语音来电" (incoming voice call). The test sets no language, so it relies on
    // the client starting in Chinese.
    const QJsonObject payload{{u"call_id"_s, 4101},
                              {u"caller_id"_s, QString::number(m_demo.bo)},
                              {u"caller_name"_s, u"Bo"_s},
                              {u"call_type"_s, u"voice"_s},
                              {u"channel_name"_s, u"call_4101"_s}};
    QCOMPARE(testing::pushCallFrame(m_world->service(), m_demo.demo, u"incoming_call"_s, payload), 1);
    QVERIFY2(m_world->advanceUntil(
                 [] {
                     return noticeHeard({u"Bo"_s, u"语音来电"_s});
                 },
                 20s),
             qPrintable(noticesHeard()));
}

// Covers both kinds of bar, the plain one and the one of the SnackBarHost. Neither check waits:
// the notice has to be raised within show() itself, and one sent later from the event loop would
// fail here.
void RootReaderAnnouncementsTest::snackBarsAreSpokenAsNotices() {
    QVERIFY(signIn());
    listen();
    app::ChatPage* page = visible<app::ChatPage>();
    QVERIFY(page);
    app::PlainSnackBar::show(page, u"Saved to favourites"_s, {});
    QVERIFY2(noticeHeard({u"Saved to favourites"_s}), qPrintable(noticesHeard()));
    app::SnackBarHost* host = app::SnackBarHost::of(page);
    QVERIFY(host);
    host->show(u"Copied"_s, app::SnackBarType::success);
    QVERIFY2(noticeHeard({u"Copied"_s}), qPrintable(noticesHeard()));
}

// The second row must be a wrong passcode of full length: 135790 has six digits like the 246810
// set in the test, but differs from it, so the gate refuses it and empties the field.
void RootReaderAnnouncementsTest::maskedFieldsTellNoCharacter_data() {
    QTest::addColumn<bool>("lockGate");
    QTest::addColumn<QString>("typed");
    QTest::newRow("sign-in password") << false << u"demo1234"_s;
    QTest::newRow("lock gate passcode") << true << u"135790"_s;
}

void RootReaderAnnouncementsTest::maskedFieldsTellNoCharacter() {
    QFETCH(bool, lockGate);
    QFETCH(QString, typed);
    QLineEdit* field = nullptr;
    if (lockGate) {
        QVERIFY(signIn());
        ProviderContainer& c = m_world->container();
        // The lock is turned on and given its passcode before the service initialises; the gate is
        // expected to come up after that.
        c.read(app::preferencesProvider).setBool(u"privacy_app_lock"_s, true);
        m_world->await(c.read(app::appLockPasscodeStoreProvider).set(u"246810"_s));
        m_world->await(c.read(app::appLockServiceProvider).initialize(true));
        QTRY_VERIFY(m_world->root().isLockGateShown());
        field = m_world->root().lockGate()->passcodeField();
    } else {
        m_world->boot();
        m_world->root().resize(1200, 900);
        m_world->root().show();
        router::Router& router = m_world->root().router();
        router.go(u"/login"_s);
        QVERIFY(m_world->advanceUntil([&] { return visible<app::LoginPage>() != nullptr; }, 20s));
        field = visible<app::LoginPage>()->passwordField();
    }
    QVERIFY(field);
    // Makes sure that the rest is tried on a field that hides its text; with a plain field the
    // test would say nothing about masking.
    QVERIFY(field->echoMode() != QLineEdit::Normal);
    // Listening starts before the field gets the focus, so the focus change, the typing and the
    // removal are all recorded.
    listen();
    field->setFocus();
    QTest::keyClicks(field, typed);
    if (lockGate) {
        // A wrong passcode is taken away at its last digit: what is removed is told no more
        // than what was typed.
        QTRY_VERIFY(field->text().isEmpty());
    } else {
        // Removal is tried here as well as typing: Backspace turns "demo1234" into "demo123", and
        // the character taken away must not be told either.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), typed.chopped(1));
    }

    // Read as a password field; what its events carry holds none of the characters typed.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::EditableText);
    QVERIFY(element->state().passwordEdit);
    // Counts the caret events of this field, which say where the caret is but hold no text. Eight
    // characters of the password need at least eight of them, six digits of the passcode at least
    // six; more are fine, as Backspace moves the caret too.
    int caretMoves = 0;
    for (const ToldReader& heard : std::as_const(g_toldReader)) {
        // Events of other objects are left out, among them those whose object is gone and whose
        // QPointer is now null.
        if (heard.object != field)
            continue;
        QVERIFY2(heard.carried.isEmpty(),
                 qPrintable(u"event %1 carried '%2'"_s.arg(int(heard.type)).arg(heard.carried)));
        // Stricter than the check before it: a text event is refused even when the text it carries
        // is empty.
        QVERIFY2(heard.type != QAccessible::TextInserted && heard.type != QAccessible::TextRemoved &&
                     heard.type != QAccessible::TextUpdated,
                 qPrintable(u"text event %1"_s.arg(int(heard.type))));
        if (heard.type == QAccessible::TextCaretMoved)
            ++caretMoves;
    }
    // The reader still hears that the caret moved with the keys.
    QVERIFY2(caretMoves >= typed.size(), qPrintable(QString::number(caretMoves)));
}

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included after it.
ZUVARO_TEST_MAIN(RootReaderAnnouncementsTest)
#include "tst_root_reader_announcements.moc"
