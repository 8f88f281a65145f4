// The assembled client worked by keys alone, with a screen reader listening: from signed in,
// Tab reaches the chat list, the arrows walk its rows, Return opens a chat with the composer
// focused, a typed message is sent, Shift+Tab reaches the message list, the arrows walk the
// messages and the menu key opens a message's menu, whose entries the keys choose; the reader
// hears each step as a named element taking the focus. Me and the wallet are walked by Tab.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/pages/chat_page_header.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/desktop_panel_bar.h"
#include "app/features/home/widgets/desktop_panels.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/features/settings/pages/settings_page.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/shared/accessibility/accessible_events.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_store.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// A focus a listening reader was told of: the element's name and whether it read as focused.
struct HeardFocus {
    QString name;
    bool focused = false;
};
QList<HeardFocus> g_heardFocus;
// The state changes a reader heard on the element it had as focused.
QList<HeardFocus> g_heardStates;

void rememberFocus(QAccessibleEvent* event) {
    if (event->type() == QAccessible::StateChanged) {
        if (QAccessibleInterface* element = event->accessibleInterface(); element && element->state().focused)
            g_heardStates.append({element->text(QAccessible::Name), bool(element->state().checked)});
        return;
    }
    if (event->type() != QAccessible::Focus)
        return;
    QAccessibleInterface* element = event->accessibleInterface();
    if (!element)
        return;
    g_heardFocus.append({element->text(QAccessible::Name), bool(element->state().focused)});
}

// The name of the element within `list` that reads as focused, else empty.
QString focusedNameWithin(QWidget* list) {
    QAccessibleInterface* element = testing::findAccessible(list, [list](QAccessibleInterface* candidate) {
        return candidate->object() != list && candidate->state().focused &&
               !candidate->text(QAccessible::Name).isEmpty();
    });
    return element ? element->text(QAccessible::Name) : QString();
}

QString readerNameOf(QWidget* widget) {
    QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return element ? element->text(QAccessible::Name) : QString();
}

}  // namespace

class RootKeyboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keysAloneOpenAChatSendAndReplyToAMessage();
    void tabWalksMeAndTheWallet();
    void tabFollowsTheReadingOrderWithAChatOpen();
    void aSwitchKeepsTheFocusWhenItsScreenIsRebuilt();
    void aChoiceSheetIsWorkedByKeys();
    void returnPressesTheFocusedButtonOfAPage();

private:
    bool signIn();
    template <typename T>
    T* visible() const {
        return m_world->visible<T>();
    }
    // A key through the window, as the platform delivers it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Presses `key` until `reached` holds, at most `limit` times; false if it never did.
    bool pressUntil(Qt::Key key, const std::function<bool()>& reached, int limit = 40,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The names of the focus stops Tab walks through from where the focus is, once round (at most
    // `limit` stops), each a shown widget inside `scope`.
    QStringList tabCycle(QWidget* scope, int limit = 80);
    // The widgets Tab stops at, once round the window.
    QList<QWidget*> tabStops(int limit = 120);
    // The last focus the reader heard, as a line for a failure message.
    static QString lastHeard();

    std::unique_ptr<AppRootWorld> m_world;
    testing::DemoAccount m_demo;
};

void RootKeyboardTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
    g_heardFocus.clear();
    g_heardStates.clear();
}

void RootKeyboardTest::cleanup() {
    testing::setPlatformAccessibilityActive(false);
    app::setAccessibleEventListener(nullptr);
    m_world.reset();
}

bool RootKeyboardTest::signIn() {
    return m_world->signInToChatList(u"demo"_s, u"demo1234"_s, QSize(1200, 900),
                                     {m_demo.linaChat, m_demo.hikersChat}, true);
}

void RootKeyboardTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(m_world->root().windowHandle(), key, modifiers);
    // What a key starts (a page opening, a menu's animation) runs on the app's clock.
    m_world->advanceUntil([] { return false; }, 60ms);
}

bool RootKeyboardTest::pressUntil(Qt::Key key, const std::function<bool()>& reached, int limit,
                                  Qt::KeyboardModifiers modifiers) {
    for (int i = 0; i < limit && !reached(); ++i)
        press(key, modifiers);
    return reached();
}

QString RootKeyboardTest::lastHeard() {
    if (g_heardFocus.isEmpty())
        return u"no focus heard"_s;
    return u"last heard: '%1' (focused %2); focus widget %3 '%4'"_s.arg(
        g_heardFocus.constLast().name, g_heardFocus.constLast().focused ? u"yes"_s : u"no"_s,
        QApplication::focusWidget()
            ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
            : u"none"_s,
        readerNameOf(QApplication::focusWidget()));
}

void RootKeyboardTest::keysAloneOpenAChatSendAndReplyToAMessage() {
    QVERIFY(signIn());
    app::setAccessibleEventListener(rememberFocus);
    QVERIFY(testing::setPlatformAccessibilityActive(true));
    QVERIFY(m_world->waitRealtimeConnected());
    const auto heard = [](const QString& name) {
        return !g_heardFocus.isEmpty() && g_heardFocus.constLast().focused &&
               g_heardFocus.constLast().name.contains(name);
    };

    // Tab reaches the chat list as one stop; the reader hears the row the list is on.
    app::LazyListView* chats = visible<app::ChatPage>()->list();
    QVERIFY2(pressUntil(Qt::Key_Tab, [&] { return chats->hasFocus(); }), qPrintable(lastHeard()));
    QVERIFY2(!focusedNameWithin(chats).isEmpty(), qPrintable(lastHeard()));
    QVERIFY2(heard(focusedNameWithin(chats)), qPrintable(lastHeard()));
    // Down walks to the group; Return opens it, and the composer takes the focus.
    QVERIFY2(pressUntil(
                 Qt::Key_Down, [&] { return heard(u"Weekend hikers"_s); }, 10),
             qPrintable(lastHeard()));
    QCOMPARE(focusedNameWithin(chats), u"Weekend hikers"_s);
    press(Qt::Key_Return);
    app::ChatComposer* composer = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            app::ChatDetailPage* page = visible<app::ChatDetailPage>();
            if (!page || page->chatId() != QString::number(m_demo.hikersChat))
                return false;
            composer = page->findChild<app::ChatComposer*>();
            return composer && composer->inputBar() && composer->inputBar()->editor()->hasFocus();
        },
        20s));
    // Typing and Return send the message.
    QTest::keyClicks(composer->inputBar()->editor(), u"On my way"_s);
    press(Qt::Key_Return);
    QVERIFY(m_world->advanceUntil(
        [&] {
            for (const QJsonObject& message : m_world->service().store().messages(m_demo.hikersChat)) {
                if (message.value(u"content"_s).toObject().value(u"text"_s).toString() == u"On my way"_s)
                    return true;
            }
            return false;
        },
        20s));

    // Shift+Tab goes back through the composer's buttons to the message list.
    app::LazyListView* messages = visible<app::ChatDetailPage>()->findChild<app::MessageListArea*>()->list();
    QStringList stops;
    QVERIFY2(pressUntil(
                 Qt::Key_Backtab,
                 [&] {
                     stops.append(readerNameOf(QApplication::focusWidget()));
                     return messages->hasFocus();
                 },
                 10),
             qPrintable(stops.join(u" | "_s) + u"; "_s + lastHeard()));
    QVERIFY2(!focusedNameWithin(messages).isEmpty() && heard(focusedNameWithin(messages)),
             qPrintable(lastHeard()));
    // Up walks back to Lina's message.
    QVERIFY2(pressUntil(
                 Qt::Key_Up, [&] { return heard(u"Bring rain jackets."_s); }, 10),
             qPrintable(lastHeard()));

    // The menu key opens that message's menu; Escape closes it and the list has the focus again.
    press(Qt::Key_Menu);
    app::MessageContextMenu* menu = nullptr;
    QVERIFY(
        m_world->advanceUntil([&] { return (menu = visible<app::MessageContextMenu>()) != nullptr; }, 5s));
    press(Qt::Key_Escape);
    QVERIFY(m_world->advanceUntil([&] { return !visible<app::MessageContextMenu>() && messages->hasFocus(); },
                                  5s));
    QVERIFY2(focusedNameWithin(messages).contains(u"Bring rain jackets."_s), qPrintable(lastHeard()));

    // Shift+F10 opens it again; the keys reach 回复 and Space chooses it: the reply bar shows.
    press(Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(
        m_world->advanceUntil([&] { return (menu = visible<app::MessageContextMenu>()) != nullptr; }, 5s));
    QVERIFY2(pressUntil(
                 Qt::Key_Tab, [&] { return readerNameOf(QApplication::focusWidget()) == u"回复"_s; }, 30),
             qPrintable(lastHeard()));
    QVERIFY2(heard(u"回复"_s), qPrintable(lastHeard()));
    press(Qt::Key_Space);
    QVERIFY(m_world->advanceUntil(
        [&] {
            return composer->replyingTo() &&
                   composer->replyingTo()->content.contains(u"Bring rain jackets."_s);
        },
        5s));
}

QStringList RootKeyboardTest::tabCycle(QWidget* scope, int limit) {
    QStringList names;
    QList<QWidget*> seen;
    for (int i = 0; i < limit; ++i) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || seen.contains(focus))
            break;
        seen.append(focus);
        if (scope->isAncestorOf(focus))
            names.append(readerNameOf(focus));
    }
    return names;
}

void RootKeyboardTest::tabWalksMeAndTheWallet() {
    QVERIFY(signIn());
    const auto focusNamed = [](const QString& name) {
        return [name] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name;
        };
    };
    // Me, opened from the rail by keys: past the profile header, every entry of the hub is a
    // stop, in the order shown.
    QVERIFY(pressUntil(Qt::Key_Tab, focusNamed(u"rail_me"_s)));
    press(Qt::Key_Return);
    app::SettingsPage* me = nullptr;
    QVERIFY(m_world->advanceUntil([&] { return (me = visible<app::SettingsPage>()) != nullptr; }, 10s));
    QStringList entries;
    for (const app::SettingsTile* tile : me->findChildren<app::SettingsTile*>())
        entries.append(tile->title());
    QCOMPARE(entries.size(), 10);
    QVERIFY(entries.contains(u"通知设置"_s) && entries.contains(u"关于"_s));
    const QStringList walked = tabCycle(me);
    qsizetype from = walked.indexOf(entries.first());
    QVERIFY2(from >= 0, qPrintable(walked.join(u" → "_s)));
    QCOMPARE(walked.mid(from, entries.size()), entries);
    QVERIFY2(!walked.contains(QString()), qPrintable(walked.join(u" → "_s)));

    // The wallet, opened from the rail by keys: its back arrow and the balance's eye are stops,
    // and leaving it by its back arrow gives the focus back to the rail's tab.
    QVERIFY(pressUntil(Qt::Key_Tab, focusNamed(u"rail_wallet"_s)));
    QWidget* walletTab = QApplication::focusWidget();
    press(Qt::Key_Return);
    app::WalletPage* wallet = nullptr;
    QVERIFY(m_world->advanceUntil([&] { return (wallet = visible<app::WalletPage>()) != nullptr; }, 10s));
    const QStringList walkedWallet = tabCycle(wallet);
    QVERIFY2(walkedWallet.contains(u"返回"_s), qPrintable(walkedWallet.join(u" → "_s)));
    QVERIFY2(walkedWallet.contains(u"隐藏余额"_s), qPrintable(walkedWallet.join(u" → "_s)));
    QVERIFY2(walkedWallet.indexOf(u"返回"_s) < walkedWallet.indexOf(u"隐藏余额"_s),
             qPrintable(walkedWallet.join(u" → "_s)));
    QVERIFY(pressUntil(Qt::Key_Tab, [] { return readerNameOf(QApplication::focusWidget()) == u"返回"_s; }));
    press(Qt::Key_Return);
    QVERIFY(m_world->advanceUntil([&] { return !visible<app::WalletPage>(); }, 10s));
    QCOMPARE(QApplication::focusWidget(), walletTab);
}

QList<QWidget*> RootKeyboardTest::tabStops(int limit) {
    QList<QWidget*> stops;
    for (int i = 0; i < limit; ++i) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || stops.contains(focus))
            break;
        stops.append(focus);
    }
    return stops;
}

void RootKeyboardTest::tabFollowsTheReadingOrderWithAChatOpen() {
    QVERIFY(signIn());
    // A click opens Lina's chat; the composer has the focus.
    app::ChatPage* chats = visible<app::ChatPage>();
    QWidget* row = chats->rowFor(QString::number(m_demo.linaChat));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    app::ChatDetailPage* page = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            page = visible<app::ChatDetailPage>();
            auto* composer = page ? page->findChild<app::ChatComposer*>() : nullptr;
            return composer && composer->inputBar() && composer->inputBar()->editor()->hasFocus();
        },
        20s));
    app::ChatInputBar* bar = page->findChild<app::ChatComposer*>()->inputBar();
    // Tab goes round the window in the order a reader reads it: the rail top to bottom, the chat
    // list's search box and list, the chat's header, its messages, then the composer's "+", the
    // text field, the emoji button and the microphone.
    QList<QWidget*> expected;
    for (app::NavRailItem* tab : m_world->root().findChildren<app::NavRailItem*>()) {
        if (tab->isVisible())
            expected.append(tab);
    }
    std::sort(expected.begin(), expected.end(), [](QWidget* a, QWidget* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    QVERIFY(expected.size() >= 4);
    expected.append(chats->findChild<app::ChatSearchField*>());
    expected.append(chats->list());
    expected.append(page->findChild<QWidget*>(u"chat_header_info"_s));
    expected.append(page->findChild<app::MessageListArea*>()->list());
    expected.append(bar->findChild<QWidget*>(u"chat_attachment_button"_s));
    expected.append(bar->editor());
    expected.append(bar->findChild<QWidget*>(u"chat_emoji_button"_s));
    expected.append(bar->findChild<QWidget*>(u"chat_voice_button"_s));
    QVERIFY(!expected.contains(nullptr));
    const QList<QWidget*> stops = tabStops();
    QStringList walked;
    for (QWidget* stop : stops)
        walked.append(stop->objectName() + u"/"_s + readerNameOf(stop));
    // The stops of the list above, in that order, whatever else lies between them.
    QList<qsizetype> at;
    for (QWidget* widget : std::as_const(expected))
        at.append(stops.indexOf(widget));
    QVERIFY2(!at.contains(-1), qPrintable(walked.join(u" → "_s)));
    // The cycle starts wherever the focus was: turn it to start at the rail's first tab.
    const qsizetype start = at.first();
    for (qsizetype& index : at)
        index = (index - start + stops.size()) % stops.size();
    QVERIFY2(std::is_sorted(at.cbegin(), at.cend()), qPrintable(walked.join(u" → "_s)));
}

void RootKeyboardTest::aSwitchKeepsTheFocusWhenItsScreenIsRebuilt() {
    QVERIFY(signIn());
    const auto focusNamed = [](const QString& name) {
        return [name] { return readerNameOf(QApplication::focusWidget()) == name; };
    };
    QVERIFY(pressUntil(Qt::Key_Tab, [] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"rail_me"_s;
    }));
    press(Qt::Key_Return);
    QVERIFY(pressUntil(Qt::Key_Tab, focusNamed(u"通知设置"_s)));
    QWidget* entry = QApplication::focusWidget();
    press(Qt::Key_Return);
    QVERIFY(m_world->advanceUntil([&] { return m_world->root().findChild<QWidget*>(u"vibrationSwitch"_s); },
                                  10s));
    QVERIFY2(pressUntil(Qt::Key_Tab,
                        [] {
                            QWidget* focus = QApplication::focusWidget();
                            return focus && focus->parentWidget() &&
                                   focus->parentWidget()->objectName() == u"vibrationSwitch"_s;
                        }),
             qPrintable(lastHeard()));
    auto* before = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    QVERIFY(before);
    const bool wasOn = before->isChecked();
    app::setAccessibleEventListener(rememberFocus);
    QVERIFY(testing::setPlatformAccessibilityActive(true));
    g_heardFocus.clear();
    // Space switches it; the screen is built anew with the new value, and the focus is on the
    // same switch, which a reader hears change once, and nothing unnamed takes the focus between.
    press(Qt::Key_Space);
    QVERIFY2(m_world->advanceUntil(
                 [&] {
                     auto* now = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                     return now && now != before &&
                            now->parentWidget()->objectName() == u"vibrationSwitch"_s &&
                            now->isChecked() != wasOn;
                 },
                 10s),
             qPrintable(lastHeard()));
    QCOMPARE(g_heardStates.size(), 1);
    QCOMPARE(g_heardStates.first().name, u"振动"_s);
    QCOMPARE(g_heardStates.first().focused, !wasOn);  // as the checked state
    for (const HeardFocus& focus : std::as_const(g_heardFocus))
        QCOMPARE(focus.name, u"振动"_s);
    // The next Tab goes on down the screen, not back to the top of Me.
    press(Qt::Key_Tab);
    QVERIFY2(QApplication::focusWidget()->parentWidget()->objectName() == u"inAppSoundSwitch"_s,
             qPrintable(lastHeard()));
    // The panel's back arrow closes it, and the focus is back on the entry that opened it.
    auto* panel = m_world->root().findChild<app::DesktopSettingsPanel*>();
    QVERIFY(panel);
    QWidget* back = panel->findChild<app::DesktopPanelBar*>()->backButton();
    QVERIFY(pressUntil(Qt::Key_Tab, [&] { return back->hasFocus(); }));
    press(Qt::Key_Space);
    QVERIFY(
        m_world->advanceUntil([&] { return !m_world->root().findChild<app::DesktopSettingsPanel*>(); }, 10s));
    QCOMPARE(QApplication::focusWidget(), entry);
}

void RootKeyboardTest::aChoiceSheetIsWorkedByKeys() {
    QVERIFY(signIn());
    QVERIFY(pressUntil(Qt::Key_Tab, [] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"rail_me"_s;
    }));
    press(Qt::Key_Return);
    QVERIFY(pressUntil(Qt::Key_Tab,
                       [] { return readerNameOf(QApplication::focusWidget()).startsWith(u"外观"_s); }));
    QWidget* entry = QApplication::focusWidget();
    app::setAccessibleEventListener(rememberFocus);
    QVERIFY(testing::setPlatformAccessibilityActive(true));
    g_heardFocus.clear();
    // Return opens the sheet with the keys on its first choice, which a reader hears by name.
    press(Qt::Key_Return);
    QVERIFY(m_world->advanceUntil([&] { return visible<app::ModalBottomSheet>(); }, 10s));
    QVERIFY2(m_world->advanceUntil(
                 [] {
                     return QApplication::focusWidget() &&
                            QApplication::focusWidget()->objectName() == u"selectionOption"_s;
                 },
                 10s),
             qPrintable(lastHeard()));
    QCOMPARE(readerNameOf(QApplication::focusWidget()), u"跟随系统"_s);
    QVERIFY(!g_heardFocus.isEmpty());
    QCOMPARE(g_heardFocus.constLast().name, u"跟随系统"_s);
    // The arrows walk the choices, stopping at the ends; Return chooses the one the keys are on.
    press(Qt::Key_Up);
    QCOMPARE(readerNameOf(QApplication::focusWidget()), u"跟随系统"_s);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCOMPARE(readerNameOf(QApplication::focusWidget()), u"深色模式"_s);
    press(Qt::Key_Return);
    QVERIFY(m_world->advanceUntil([&] { return !visible<app::ModalBottomSheet>(); }, 10s));
    QCOMPARE(m_world->container().read(app::themeModeProvider).state(), app::ThemeMode::dark);
    // The keys are back on the entry, which now shows the choice.
    QVERIFY(m_world->advanceUntil([&] { return entry && QApplication::focusWidget() == entry; }, 10s));
}

void RootKeyboardTest::returnPressesTheFocusedButtonOfAPage() {
    // The login page, not a dialog: Return on its focused 登录 signs in, as Space does.
    app::ZuvaroApp& root = m_world->boot();
    root.resize(1200, 900);
    root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&root));
    root.onFirstFrame();
    QAbstractButton* submit = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            submit = root.findChild<QAbstractButton*>(u"login_submit_button"_s);
            return submit && submit->isVisible();
        },
        10s));
    root.findChild<QLineEdit*>(u"login_username_field"_s)->setText(u"demo"_s);
    root.findChild<QLineEdit*>(u"login_password_field"_s)->setText(u"demo1234"_s);
    if (auto* terms = root.findChild<QCheckBox*>(u"login_terms_checkbox"_s))
        terms->setChecked(true);
    QVERIFY(pressUntil(Qt::Key_Tab, [&] { return submit->hasFocus(); }));
    press(Qt::Key_Return);
    QVERIFY2(m_world->advanceUntil([&] { return root.router().location() == u"/home"_s; }, 20s),
             qPrintable(root.router().location()));
}

ZUVARO_TEST_MAIN(RootKeyboardTest)
#include "tst_root_keyboard.moc"
