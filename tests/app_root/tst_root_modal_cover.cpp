// What a modal leaves beneath it in the assembled client (the real start-up with the host's
// hotkey plug-in, signed in as the demo account over the service double): with a bottom sheet or
// a dialog's card open over the home shell, Tab stays in it, the shell's hotkeys change nothing,
// a screen reader's press on a chat row or a rail tab beneath does nothing and finds nothing
// beneath; a bar shown before a card stays under its cover; the meeting chip takes no click while
// its own question is open; the incoming call screen covers the open chat; and the translation of
// a message shows as a card of the page layer.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/features/call/pages/incoming_call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/features/meeting/widgets/meeting_overlay_wrapper.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "engine/engine.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "plugins/hotkey/hotkey_plugin.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

enum class ModalKind { sheet, card };

// The widget that holds the keys while `modal` is open, or the modal itself.
bool keysInside(const QWidget* modal) {
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == modal || modal->isAncestorOf(focused));
}

QString focusedName() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return u"nothing"_s;
    return QString::fromLatin1(focused->metaObject()->className()) + u" '"_s + focused->objectName() +
           u"' "_s + focused->accessibleName();
}

void press(QAccessibleInterface* element) {
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

}  // namespace

Q_DECLARE_METATYPE(ModalKind)

class RootModalCoverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void modalLeavesNothingBeneathLive_data();
    void modalLeavesNothingBeneathLive();
    void barShownBeforeACardLiesBeneathItsCover();
    void meetingChipTakesNoClickWhileItsConfirmationIsOpen();
    void incomingCallCoversTheChat();
    void translationShowsAsACardOfThePageLayer();

private:
    // The real start-up with the hotkey plug-in, the demo signed in, the shell's chat list shown
    // with Lina's row and the hotkeys registered.
    bool start();
    bool openLinasChat();
    // Lets the hotkey plug-in's key-down reach the service over the channels.
    void settle() {
        m_world->advanceUntil([] { return false; }, 200ms);
    }
    template <typename T>
    T* visible() const {
        return m_world->visible<T>();
    }
    app::DesktopPanelType panel() {
        const app::DesktopProfileInfoPtr info =
            m_world->container().read(app::desktopProfileProvider).value();
        return info ? info->type : app::DesktopPanelType::none;
    }
    QWidget* window() const { return m_world->root().window(); }
    app::ChatListItem* linasRow() const {
        app::ChatPage* page = visible<app::ChatPage>();
        return page ? page->rowFor(QString::number(m_demo.linaChat)) : nullptr;
    }

    // The translation's dialog on screen, as a card of the window's layers, or null.
    app::RootDialog* shownTranslation() const {
        for (QDialog* dialog : window()->findChildren<QDialog*>(u"translation_dialog"_s)) {
            if (dialog->isVisible())
                return qobject_cast<app::RootDialog*>(dialog);
        }
        return nullptr;
    }

    std::unique_ptr<AppRootWorld> m_world;
    testing::DemoAccount m_demo;
};

void RootModalCoverTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
}

void RootModalCoverTest::cleanup() {
    m_world.reset();
}

bool RootModalCoverTest::start() {
    if (!m_world->bootstrap({}, [](engine::Engine& engine) {
            plugins::registerHotkeyPlugin(engine.registrarForPlugin(u"hotkeys"_s));
        }))
        return false;
    app::HotkeyService& hotkeys = m_world->container().read(app::hotkeyServiceProvider);
    QWidget* shown = window();
    shown->resize(1200, 800);
    // The engine's view fills the host window, as the host lays it out.
    m_world->root().parentWidget()->resize(shown->size());
    shown->show();
    shown->activateWindow();
    if (!QTest::qWaitForWindowActive(shown))
        return false;
    if (!m_world->signIn(u"demo"_s, u"demo1234"_s))
        return false;
    return m_world->advanceUntil(
        [&] {
            return hotkeys.isInitialized() && m_world->root().router().location() == u"/home"_s &&
                   visible<app::HomeDesktopPage>() && linasRow();
        },
        20s);
}

bool RootModalCoverTest::openLinasChat() {
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(linasRow());
    if (!row)
        return false;
    press(row);
    const QString id = QString::number(m_demo.linaChat);
    return m_world->advanceUntil(
        [&] {
            app::ChatDetailPage* page = visible<app::ChatDetailPage>();
            return page && page->chatId() == id && page->findChild<app::ChatInputBar*>();
        },
        20s);
}

void RootModalCoverTest::modalLeavesNothingBeneathLive_data() {
    QTest::addColumn<ModalKind>("kind");
    QTest::newRow("bottom sheet") << ModalKind::sheet;
    QTest::newRow("dialog card") << ModalKind::card;
}

void RootModalCoverTest::modalLeavesNothingBeneathLive() {
    QFETCH(ModalKind, kind);
    QVERIFY(start());
    app::HomeDesktopPage* home = visible<app::HomeDesktopPage>();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(linasRow());
    QAccessibleInterface* contactsTab = QAccessible::queryAccessibleInterface(home->contactsItem());
    QVERIFY(row && contactsTab);
    QVERIFY(!row->state().invisible);
    QVERIFY(testing::findPressable(window(), u"Lina"_s));

    int chosen = 0;
    QPointer<QWidget> modal;
    if (kind == ModalKind::sheet) {
        modal = app::SelectionSheet::show(home, u"Theme"_s,
                                          {{u"Light"_s, {}, true, [&chosen] { ++chosen; }},
                                           {u"Dark"_s, {}, false, [&chosen] { ++chosen; }}});
    } else {
        auto* dialog = new app::RootDialog(
            u"Clear chat history"_s, u"Every message of this chat goes."_s,
            {{u"cancel"_s, u"Cancel"_s, {}}, {u"confirm"_s, u"Clear"_s, [&chosen] { ++chosen; }}}, false,
            home);
        dialog->open();
        modal = dialog;
    }
    QTRY_VERIFY(modal && modal->isVisible());
    QVERIFY2(keysInside(modal), qPrintable(focusedName()));

    // Tab and Shift+Tab go round the modal's own controls, never to the shell beneath.
    for (int step = 0; step < 8; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(keysInside(modal), qPrintable(u"after Tab %1: "_s.arg(step + 1) + focusedName()));
    }
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(keysInside(modal), qPrintable(u"after Shift+Tab: "_s + focusedName()));
    }
    // The shell's hotkeys change nothing beneath: no search panel, no new chat, the modal stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    settle();
    QCOMPARE(panel(), app::DesktopPanelType::none);
    QVERIFY(!visible<app::ContactsPage>());
    QVERIFY(modal && modal->isVisible());
    // A screen reader finds nothing beneath, and its presses there do nothing.
    QVERIFY2(row->state().invisible, "Lina's row still shows to a screen reader");
    QVERIFY(!testing::findPressable(window(), u"Lina"_s));
    press(row);
    press(contactsTab);
    settle();
    QVERIFY(!visible<app::ChatDetailPage>());
    QVERIFY(!visible<app::ContactsPage>());
    QVERIFY(modal && modal->isVisible());
    QCOMPARE(chosen, 0);

    // Closed, the shell is as it was: the same press and hotkey work.
    if (auto* sheet = qobject_cast<app::ModalBottomSheet*>(modal.data()))
        sheet->dismiss();
    else
        static_cast<app::RootDialog*>(modal.data())->close();
    QTRY_VERIFY(!modal || !modal->isVisible());
    QVERIFY(!row->state().invisible);
    QVERIFY(testing::findPressable(window(), u"Lina"_s));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window(), Qt::Key_K,
                    Qt::ControlModifier);
    QVERIFY(m_world->advanceUntil([&] { return panel() == app::DesktopPanelType::search; }, 5s));
    QVERIFY(openLinasChat());
}

void RootModalCoverTest::barShownBeforeACardLiesBeneathItsCover() {
    QVERIFY(start());
    app::HomeDesktopPage* home = visible<app::HomeDesktopPage>();
    int acted = 0;
    app::PlainSnackBar::Options options;
    options.untilClosed = true;
    options.actionText = u"Undo"_s;
    options.onAction = [&acted] { ++acted; };
    QPointer<app::PlainSnackBar> bar = app::PlainSnackBar::show(home, u"Chat archived"_s, options);
    app::SnackBarHost* host = app::SnackBarHost::of(home);
    host->show(u"Copied"_s, app::SnackBarType::success);
    QPointer<app::SnackBarView> hostBar = host->currentBar();
    QVERIFY(bar && hostBar);
    settle();

    // A question only its buttons answer.
    auto* dialog =
        new app::RootDialog(u"Leave group"_s, u"You will no longer get its messages."_s,
                            {{u"cancel"_s, u"Cancel"_s, {}}, {u"leave"_s, u"Leave"_s, {}}}, false, home);
    dialog->open();
    QTRY_VERIFY(dialog->isVisible());
    // The bars' area looks for its pages again once the cover has come, and places them anew.
    settle();
    QWidget* cover = dialog->barrier();
    QWidget* layer = cover->parentWidget();
    QVERIFY(layer->children().indexOf(bar) < layer->children().indexOf(cover));
    QVERIFY(layer->children().indexOf(hostBar) < layer->children().indexOf(cover));
    // A click where the action lies lands on the cover; a screen reader does not reach it.
    QToolButton* action = bar->actionButton();
    const QPoint onAction = action->mapTo(window(), action->rect().center());
    QWidget* hit = window()->childAt(onAction);
    QVERIFY2(hit == cover || cover->isAncestorOf(hit), hit ? hit->metaObject()->className() : "nothing");
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, onAction);
    press(QAccessible::queryAccessibleInterface(action));
    settle();
    QCOMPARE(acted, 0);
    QVERIFY(dialog->isVisible());
    QVERIFY(QAccessible::queryAccessibleInterface(bar)->state().invisible);

    // Answered, the bar is on top again and its action works.
    dialog->button(u"cancel"_s)->click();
    QTRY_VERIFY(!dialog->isVisible());
    settle();
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, onAction);
    QTRY_COMPARE(acted, 1);
}

void RootModalCoverTest::meetingChipTakesNoClickWhileItsConfirmationIsOpen() {
    QVERIFY(start());
    app::ZuvaroApp& root = m_world->root();
    app::MeetingSessionService& session = m_world->container().read(app::meetingSessionProvider);
    app::MeetingDetail detail;
    detail.meetingId = u"77"_s;
    detail.status = u"active"_s;
    detail.maxParticipants = 16;
    detail.participants.resize(3);
    session.syncFromDetail(detail, QString::number(m_demo.hikersChat), u"Weekend hikers"_s, true, true);
    session.setMinimized(true);
    QTRY_VERIFY(root.findChild<app::MeetingOverlay*>());
    QPointer<app::MeetingOverlay> chip = root.findChild<app::MeetingOverlay*>();
    QTRY_VERIFY(chip->isVisible());
    QPointer<QPushButton> open = chip->findChild<QPushButton*>(u"meeting_overlay_open"_s);
    const QPoint onOpen = open->mapTo(window(), open->rect().center());
    const qsizetype pages = root.router().stack().size();

    chip->findChild<QPushButton*>(u"meeting_overlay_end"_s)->click();
    QTRY_VERIFY(chip->openDialog() && chip->openDialog()->isVisible());
    QPointer<app::RootDialog> question = chip->openDialog();
    // The chip's Open, clicked or pressed by a screen reader, neither opens the meeting nor takes
    // the question away.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, onOpen);
    settle();
    QVERIFY2(chip && open, "the click on the chip opened the meeting");
    press(QAccessible::queryAccessibleInterface(open));
    settle();
    QCOMPARE(root.router().stack().size(), pages);
    QVERIFY(session.state().isMinimized);
    QVERIFY(question && question->isVisible());
    QVERIFY(QAccessible::queryAccessibleInterface(chip)->state().invisible);

    // Cancelled, the chip is live again.
    question->button(u"cancelButton"_s)->click();
    QTRY_VERIFY(!question || !question->isVisible());
    QVERIFY(!QAccessible::queryAccessibleInterface(chip)->state().invisible);
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, onOpen);
    QTRY_COMPARE(root.router().stack().size(), pages + 1);
}

void RootModalCoverTest::incomingCallCoversTheChat() {
    QVERIFY(start());
    QVERIFY(openLinasChat());
    app::ChatDetailPage* chat = visible<app::ChatDetailPage>();
    QWidget* field = visible<app::ChatInputBar>()->editor();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(testing::accessibleNamed(chat, u"Lina"_s));

    const QJsonObject payload{{u"call_id"_s, 51},
                              {u"caller_id"_s, QString::number(m_demo.lina)},
                              {u"caller_name"_s, u"Lina"_s},
                              {u"call_type"_s, u"voice"_s},
                              {u"channel_name"_s, u"call_51"_s}};
    QVERIFY(m_world->waitRealtimeConnected());
    QCOMPARE(testing::pushCallFrame(m_world->service(), m_demo.demo, u"incoming_call"_s, payload), 1);
    QVERIFY(m_world->advanceUntil([&] { return visible<app::IncomingCallPage>(); }, 10s));
    app::IncomingCallPage* ringing = visible<app::IncomingCallPage>();
    // The call screen has the keys; Tab goes between its two answers.
    QTRY_VERIFY2(keysInside(ringing), qPrintable(focusedName()));
    QStringList reached;
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(keysInside(ringing), qPrintable(focusedName()));
        reached.append(QApplication::focusWidget()->accessibleName());
    }
    QVERIFY2(reached.contains(u"拒绝"_s) && reached.contains(u"接听"_s), qPrintable(reached.join(u", "_s)));
    // The chat beneath shows nothing to a screen reader and takes no keys.
    QVERIFY(QAccessible::queryAccessibleInterface(chat)->state().invisible);
    QVERIFY(!testing::findAccessible(window(), [&](QAccessibleInterface* element) {
        auto* widget = qobject_cast<QWidget*>(element->object());
        return widget && chat->isAncestorOf(widget);
    }));
    field->setFocus();
    QVERIFY(!field->hasFocus());
    QVERIFY(!field->isEnabled());

    // Declined, the chat is back with the keys in its composer.
    QAccessibleInterface* decline = testing::findPressable(ringing, u"拒绝"_s);
    QVERIFY(decline);
    press(decline);
    QVERIFY(m_world->advanceUntil([&] { return !visible<app::IncomingCallPage>(); }, 10s));
    QVERIFY(field->isEnabled());
    QVERIFY(!QAccessible::queryAccessibleInterface(chat)->state().invisible);
    QTRY_VERIFY2(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(focusedName()));
}

void RootModalCoverTest::translationShowsAsACardOfThePageLayer() {
    QVERIFY(start());
    QVERIFY(openLinasChat());
    app::ChatDetailPage* chat = visible<app::ChatDetailPage>();
    app::ChatMessageActions* actions = chat->findChild<app::ChatMessageActions*>();
    QVERIFY(actions);
    actions->_showTranslationDialog(u"周六我们还去吗？"_s, u"Are we still on for Saturday?"_s);
    QPointer<app::RootDialog> dialog = shownTranslation();
    QVERIFY(dialog);
    // A card over the pages, beneath the chips and the gate, not a window of its own.
    QVERIFY(!dialog->isWindow());
    QVERIFY(dialog->barrier());
    QCOMPARE(dialog->barrier()->parentWidget(), m_world->root().pageLayer());
    QVERIFY(keysInside(dialog));
    QCOMPARE(dialog->titleText(), u"翻译"_s);
    QCOMPARE(dialog->findChild<QLabel*>(u"translation_text"_s)->text(), u"周六我们还去吗？"_s);
    QCOMPARE(dialog->findChild<QLabel*>(u"translation_source"_s)->text(), u"Are we still on for Saturday?"_s);
    // Wide enough for the text: the card is not a narrow column.
    QVERIFY2(dialog->width() >= 280, qPrintable(QString::number(dialog->width())));
    QCOMPARE(dialog->button(u"translation_copy"_s)->text(), u"复制"_s);
    QCOMPARE(dialog->button(u"translation_close"_s)->text(), u"关闭"_s);
    QVERIFY(QAccessible::queryAccessibleInterface(chat)->state().invisible);
    dialog->button(u"translation_copy"_s)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"周六我们还去吗？"_s);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QVERIFY(m_world->advanceUntil(
        [&] {
            app::SnackBarView* shown = app::SnackBarHost::of(chat)->currentBar();
            return shown && shown->isVisible();
        },
        5s));

    // Close closes it; no source line for an empty source.
    actions->_showTranslationDialog(u"Bonjour"_s, QString());
    QPointer<app::RootDialog> second = shownTranslation();
    QVERIFY(second);
    QVERIFY(!second->findChild<QLabel*>(u"translation_source"_s));
    second->button(u"translation_close"_s)->click();
    QTRY_VERIFY(!second || !second->isVisible());
}

ZUVARO_TEST_MAIN(RootModalCoverTest)
#include "tst_root_modal_cover.moc"
