// What the pages open, under the lock gate of the assembled client over the service double, under
// offscreen. Each surface opened, then the lock: nothing but the gate shows, takes input or
// reaches accessibility; a click where its control lay and the keys change nothing and send
// nothing. Unlocked with the right code, cards, sheets, the crop page, the emoji panel and the
// browser are back and work; menus and toasts are closed. Around the gate the keys go where they
// belong: to a card that came while locked, and to the gate's field whatever window the lock
// closed; a window of its own opened while locked is refused.
#include "app/bootstrap/root_realtime_handlers.h"
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_page_overlays.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/features/chat/widgets/message_options.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_notifications_page.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/features/moments/pages/moments_page.h"
#include "app/features/moments/providers/moment_records.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/shared/views/in_app_browser.h"
#include "app/shared/views/in_app_browser_parts.h"
#include "app/shared/views/in_app_browser_route.h"
#include "app/shared/views/in_app_browser_sheet.h"
#include "app/shared/views/web_view_controller.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/lock_gate_walk.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// lock() stores these digits as the passcode and typeCode() sends the same ones as keys, so
// changing the code here changes both. Keep it to plain digits, because each character goes
// through toLatin1() on its way to a key event.
const QString kLockDigits = u"246810"_s;

// What the pages open, one row each.
enum class LockedSurface {
    // A new value needs a case in open() and a row in surfaceGoesUnderTheGate_data(). Without the
    // case open() hands back an empty OpenedSurface and the row stops at its first check.
    signOutCard,
    messageMenu,
    selectionDeleteCard,
    avatarCropPage,
    userNameConfirmation,
    momentsCardMenu,
    momentDetailMenu,
    notificationsClearCard,
    emojiPanel,
    topToast,
    deleteBurst,
    floatingToast,
    browserPage,
    bottomSheet,
    rootDialog,
};

// A surface as the row opened it.
struct OpenedSurface {
    // A QPointer, because closing may delete the widget: it then reads as null, and the checks
    // after the unlock take null or hidden as closed.
    QPointer<QWidget> surface;
    // A control of it that acts (signs out, deletes, chooses); none where it has none.
    QPointer<QAbstractButton> control;
    // Where the control lies (else the surface's middle), in the window.
    QPoint at;
};

}  // namespace

// Lets the enum travel as a test data column, through addColumn() in the data function and QFETCH
// in the test.
Q_DECLARE_METATYPE(LockedSurface)

class RootLockSurfacesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so a row
    // gets its own world, accounts and chat and may leave its surface open.
    void init();
    void cleanup();

    void surfaceGoesUnderTheGate_data();
    void surfaceGoesUnderTheGate();
    void cardThatCameWhileLockedTakesTheKeys();
    void gateFieldIsTheWindowsFocusAfterAFileDialogClosed();
    void windowsOpenedWhileLockedAreRefused();

private:
    ProviderContainer& c() { return m_world->container(); }
    app::ZuvaroApp& root() { return m_world->root(); }
    // The setting and the passcode are stored before the service is initialized, so both are in
    // place when it starts. It returns with the gate on screen, so callers may use
    // root().lockGate() right after.
    void lock() {
        c().read(app::preferencesProvider).setBool(u"privacy_app_lock"_s, true);
        m_world->await(c().read(app::appLockPasscodeStoreProvider).set(kLockDigits));
        m_world->await(c().read(app::appLockServiceProvider).initialize(true));
        QTRY_VERIFY(root().isLockGateShown());
    }
    // Typed into the window, as a person types them.
    void typeCode() {
        // The keys go to the window and not to the gate's field, so they land wherever the focus
        // is: a field without the focus would leave the gate shut. No Return follows; callers wait
        // for the gate to go after the sixth digit.
        for (const QChar digit : kLockDigits)
            QTest::keyClick(m_window->windowHandle(), digit.toLatin1());
    }
    // Lets the virtual clock run the surfaces' animations.
    void settle(std::chrono::milliseconds time = 450ms) {
        // The condition is never true, so the wait runs for the whole time given, and its result
        // says nothing and is dropped.
        m_world->advanceUntil([] { return false; }, time);
    }
    // The result is in window coordinates, which clicks sent to the window's handle expect.
    // mapTo() requires m_window to be an ancestor of the widget.
    QPoint inWindow(const QWidget* widget) const { return widget->mapTo(m_window, widget->rect().center()); }
    // A page of the router that the surfaces are opened from.
    template <typename Page>
    Page* push(const QString& name, const std::function<Page*()>& make) {
        // The builder given to the router writes the new page here by reference, while this
        // function waits for it below. If the page is deleted in the meantime the pointer turns
        // null and the wait does not touch it.
        QPointer<Page> page;
        app::pushPageRoute(root().router(), name, [&page, make]() -> QWidget* { return page = make(); });
        // A page that does not show within the default wait gives null; open() then breaks out of
        // its case and the test fails on the missing surface.
        if (!QTest::qWaitFor([&] { return page && page->isVisible(); }))
            return nullptr;
        return page;
    }
    QWidget* pushProbe() {
        // The page type is spelled out because a lambda does not let the compiler deduce the
        // template argument of std::function.
        return push<QWidget>(u"probe"_s, [] {
            auto* page = new QWidget;
            new QVBoxLayout(page);
            return page;
        });
    }
    // A private chat of Ann and Bob; its id.
    qint64 addChatWithBob();
    // That chat, holding one message from Bob, open on its page.
    app::ChatDetailPage* openChat();
    std::optional<app::Moment> ownMoment();
    OpenedSurface open(LockedSurface surface);
    // Requests other than reads that reached the double.
    int writes() const {
        // Surfaces may send writes while they open, so the total means little by itself. The test
        // takes it right after the lock and again after the input and compares the two.
        int count = 0;
        for (const testing::RecordedRequest& request : m_world->service().requests())
            count += request.method != "GET" ? 1 : 0;
        return count;
    }

    std::unique_ptr<AppRootWorld> m_world;
    // Borrowed from the world, which hands it out by reference in init(); cleanup() clears it once
    // the world is gone.
    QWidget* m_window = nullptr;
    qint64 m_ann = 0;
    qint64 m_bob = 0;
    qint64 m_chat = 0;
    // Keeps the crop page's task beyond the call to open() that started it. The pointer is
    // typeless because the test needs to hold the task and not its result.
    std::shared_ptr<void> m_task;
};

void RootLockSurfacesTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    // Accounts, chat and message are put into the double before the client boots and signs in, so
    // its first reads already find them. The chat comes after both accounts because
    // addChatWithBob() looks them up by id.
    m_ann = m_world->addAccount(u"ann"_s, u"secret-1"_s);
    m_bob = m_world->addAccount(u"bob"_s, u"secret-2"_s);
    m_chat = addChatWithBob();
    QVERIFY(m_world->sendAs(m_bob, m_chat, u"Bring rain jackets."_s));
    m_world->boot();
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    m_window = &m_world->mountInHostWindow(QSize(1000, 720));
    // Qt gives a widget the keyboard focus only in the active window, so the hasFocus() checks in
    // the tests depend on this activation having gone through.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Past the splash, whose step to the home page would take the test's pages away.
    QVERIFY(m_world->advanceUntil(
        [this] { return !root().router().canPop() && root().router().location() == u"/home"_s; }));
    settle(1500ms);
}

void RootLockSurfacesTest::cleanup() {
    // The world goes first, while what its pages may still use is in place. The channel handler
    // was set through a temporary MethodChannel and is found by channel name, so an empty one
    // replaces it here, or the browser row's answers would stay for later tests.
    m_world.reset();
    engine::MethodChannel(app::WebViewController::channelName()).setMethodCallHandler({});
    m_window = nullptr;
    m_task.reset();
}

qint64 RootLockSurfacesTest::addChatWithBob() {
    QJsonArray members;
    // The names are read back from the stored users, so the chat's members agree with the accounts
    // made in init(). Ids go out as strings here, though the test holds them as numbers.
    for (const qint64 id : {m_ann, m_bob}) {
        const QJsonObject user = m_world->service().store().user(id);
        members.append(QJsonObject{{u"user_id"_s, QString::number(id)},
                                   {u"username"_s, user.value(u"username")},
                                   {u"nickname"_s, user.value(u"nickname")},
                                   {u"role"_s, 1},
                                   {u"is_online"_s, false},
                                   {u"is_muted"_s, false}});
    }
    return m_world->service().addChat(QJsonObject{{u"type"_s, 1},
                                                  {u"uuid"_s, u"chat-uuid-lock"_s},
                                                  {u"members"_s, members},
                                                  {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
}

app::ChatDetailPage* RootLockSurfacesTest::openChat() {
    // From its row in the chat list, as a person opens it.
    app::ChatListItem* row = nullptr;
    // The list page is looked up afresh on each try, and the row counts only while that page is
    // visible. Null covers both a list not shown yet and a chat not loaded yet.
    if (!m_world->advanceUntil([&] {
            auto* list = m_window->findChild<app::ChatPage*>();
            row = list && list->isVisible() ? list->rowFor(QString::number(m_chat)) : nullptr;
            return row != nullptr;
        }))
        return nullptr;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    app::ChatDetailPage* page = nullptr;
    // The candidate is cleared on each try so that a page hidden since the last one is not kept.
    // The page counts as open only once its message list has loaded, which lets callers take the
    // first message or look for a bubble without waiting again.
    if (!m_world->advanceUntil([&] {
            page = nullptr;
            for (app::ChatDetailPage* candidate : m_window->findChildren<app::ChatDetailPage*>()) {
                if (candidate->isVisible())
                    page = candidate;
            }
            return page && !c().read(app::messageListProvider(page->chatId())).messages().isEmpty();
        }))
        return nullptr;
    // Past the read that rebuilds the rows it touches.
    settle(700ms);
    return page;
}

std::optional<app::Moment> RootLockSurfacesTest::ownMoment() {
    // The moment is written as Ann, who is signed in, and read back as the double shows it to her.
    // Parsing that JSON gives the page the same kind of record as one received from the service.
    const QString id = testing::addFakeMoment(m_world->service(), m_ann, {{u"content"_s, u"hello"_s}});
    return app::Moment::fromJson(QJsonValue(testing::fakeMomentAsSeenBy(m_world->service(), id, m_ann)));
}

OpenedSurface RootLockSurfacesTest::open(LockedSurface surface) {
    // Each case that cannot go on breaks out with this still empty, so the one check on the
    // surface in the test catches a failure at any step of opening.
    OpenedSurface opened;
    switch (surface) {
        case LockedSurface::signOutCard: {
            auto* page =
                push<app::DevicesPage>(u"devices"_s, [this] { return new app::DevicesPage(c(), false); });
            if (!page)
                break;
            // The card is asked for directly on the page and then found in the window. If it did
            // not come, the null carries through to the test's check.
            page->showLogoutConfirm();
            auto* card = m_window->findChild<app::LogoutConfirmOverlay*>();
            settle();
            opened = {card, card ? card->logoutButton() : nullptr};
            break;
        }
        case LockedSurface::messageMenu: {
            app::ChatDetailPage* page = openChat();
            app::MessageBubble* bubble = nullptr;
            for (app::MessageBubble* candidate :
                 page ? page->findChildren<app::MessageBubble*>() : QList<app::MessageBubble*>{}) {
                // Matches the message that init() sent as Bob, "Bring rain jackets."; change that
                // text and this word together.
                if (candidate->isVisible() && candidate->item().content.contains(u"rain"_s))
                    bubble = candidate;
            }
            if (!bubble)
                break;
            // A press without a release is enough for this menu. The loop below then looks for it
            // for up to 3 s of the virtual clock.
            QTest::mousePress(bubble, Qt::RightButton, {}, bubble->contentRect().center().toPoint());
            QPointer<app::MessageContextMenu> menu;
            m_world->advanceUntil(
                [&] { return (menu = m_window->findChild<app::MessageContextMenu*>()) != nullptr; }, 3s);
            settle(300ms);
            opened = {menu.data(), menu ? menu->rowButton(app::MessageMenuAction::delete_) : nullptr};
            break;
        }
        case LockedSurface::selectionDeleteCard: {
            app::ChatDetailPage* page = openChat();
            if (!page)
                break;
            const QList<app::MessageItem> messages =
                c().read(app::messageListProvider(page->chatId())).messages();
            // first() needs a list that is not empty, which openChat() ensured before it returned
            // the page. Deletion is asked for only once selection mode is on, since it works on
            // the selected messages.
            page->state().enterSelectionMode(messages.first());
            m_world->advanceUntil([&] { return page->state().isSelectionMode(); }, 3s);
            page->state().deleteSelectedMessages();
            QWidget* card = nullptr;
            m_world->advanceUntil(
                [&] {
                    return (card = m_window->findChild<QWidget*>(u"chat_delete_selection_dialog"_s)) !=
                           nullptr;
                },
                3s);
            // Lets the card finish moving before its button's place is measured at the end of
            // open(); the click after the unlock goes to exactly that point.
            settle();
            opened = {card,
                      card ? card->findChild<QPushButton*>(u"chat_delete_selection_confirm"_s) : nullptr};
            break;
        }
        case LockedSurface::avatarCropPage: {
            QWidget* page = pushProbe();
            // A small picture made in memory spares the test a file. The buffer writes straight
            // into the byte array, which therefore holds the whole PNG once save() returns.
            QImage picture(240, 240, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            m_task = startTask(app::showAvatarCropDialog(page, QString(), u"Crop"_s, bytes));
            app::AvatarCropDialog* crop = nullptr;
            // Waits for the save button to be enabled and not just for the page: a disabled button
            // sends no clicked signal, so the click after the unlock would count 0 instead of 1.
            QTest::qWaitFor([&] {
                crop = m_window->findChild<app::AvatarCropDialog*>();
                return crop && crop->page()->saveButton()->isEnabled();
            });
            settle();
            opened = {crop, crop ? crop->page()->saveButton() : nullptr};
            break;
        }
        case LockedSurface::userNameConfirmation: {
            // A new user name, checked, then saved: the profile page asks first.
            auto* page =
                push<app::ProfilePage>(u"profile"_s, [this] { return new app::ProfilePage(c(), false); });
            // The name "ann" in the field shows that the profile has arrived; before that there is
            // nothing to edit.
            if (!page || !m_world->advanceUntil([page] { return page->usernameField()->text() == u"ann"_s; }))
                break;
            // Past the page's own loads, which fill the fields again.
            settle(1000ms);
            page->genderSelector()->maleButton()->click();
            // Watched from before the typing, so an answer that comes early is not missed.
            QSignalSpy checked(page, &app::ProfilePage::usernameCheckAnswered);
            // Selecting first makes the typed text replace "ann"; otherwise the field would hold
            // both names run together.
            page->usernameField()->selectAll();
            QTest::keyClicks(page->usernameField(), u"annie"_s);
            // Typing letter by letter may bring answers for shorter names too. The wait ends only
            // when no check is running and the latest answer is for "annie", the name about to be
            // saved.
            if (!m_world->advanceUntil([&] {
                    return !page->isChecking() && !checked.isEmpty() && checked.last().first() == u"annie"_s;
                }))
                break;
            page->saveProfile();
            m_world->advanceUntil([page] { return page->usernameConfirm() != nullptr; }, 3s);
            settle();
            app::UsernameChangeConfirm* confirm = page->usernameConfirm();
            opened = {confirm, confirm ? confirm->confirmButton() : nullptr};
            break;
        }
        case LockedSurface::momentsCardMenu: {
            const std::optional<app::Moment> moment = ownMoment();
            auto* page = push<app::MomentsPage>(u"moments"_s,
                                                [this] { return new app::MomentsPage(c(), false, true); });
            if (!page || !moment)
                break;
            // The menu takes a global position, so a point inside the page is mapped to the screen
            // first. The barrier behind the entries stands for the whole menu as the surface.
            page->_showCardPopupMenu(*moment, page->mapToGlobal(QPoint(200, 200)));
            settle(300ms);
            QWidget* barrier = m_window->findChild<QWidget*>(u"moments_menu_barrier"_s);
            // This is the first entry found in the window. Which action it stands for does not
            // matter, because the row only checks that it was not clicked.
            opened = {barrier, m_window->findChild<app::GlassMenuEntry*>()};
            break;
        }
        case LockedSurface::momentDetailMenu: {
            const std::optional<app::Moment> moment = ownMoment();
            if (!moment)
                break;
            // The moment is captured by value, since the router decides when to call the builder.
            auto* page = push<app::MomentDetailPage>(
                u"moment"_s, [this, moment] { return new app::MomentDetailPage(c(), *moment, false, true); });
            if (!page)
                break;
            page->_showDetailPopupMenu(page->mapToGlobal(QPoint(200, 200)));
            settle(300ms);
            QWidget* barrier = m_window->findChild<QWidget*>(u"moment_detail_menu_barrier"_s);
            opened = {barrier, m_window->findChild<app::GlassMenuEntry*>()};
            break;
        }
        case LockedSurface::notificationsClearCard: {
            auto* page = push<app::MomentNotificationsPage>(
                u"notifications"_s, [this] { return new app::MomentNotificationsPage(c(), true); });
            if (!page)
                break;
            page->_showClearConfirmDialog();
            settle(300ms);
            QWidget* card = page->clearDialog();
            opened = {card, card ? card->findChild<QPushButton*>(u"notification_clear_confirm"_s) : nullptr};
            break;
        }
        case LockedSurface::emojiPanel: {
            app::ChatDetailPage* page = openChat();
            auto* bar = page ? page->findChild<app::ChatInputBar*>() : nullptr;
            if (!bar)
                break;
            bar->_showDesktopEmojiPicker();
            settle(300ms);
            // No control is named here, so the click under the gate goes to the middle of the
            // overlay, and after the unlock the test takes its branch for surfaces without a
            // control.
            opened = {bar->emojiOverlay()};
            break;
        }
        case LockedSurface::topToast:
        case LockedSurface::deleteBurst: {
            app::ChatDetailPage* page = openChat();
            if (!page)
                break;
            app::ChatPageOverlays* overlays = page->state().overlays();
            if (surface == LockedSurface::topToast)
                overlays->showTopToast(u"Copied"_s);
            else
                overlays->playDeleteAnimation();
            // value(0) gives null when no entry was added, where indexing an empty list would be
            // an error; the test then fails on the missing surface.
            opened = {overlays->entries().value(0)};
            break;
        }
        case LockedSurface::floatingToast: {
            QWidget* page = pushProbe();
            // Ten seconds is far longer than the row needs to reach the lock, so the toast is not
            // gone by its own timer before the gate comes up.
            opened = {app::FloatingToast::show(page, u"Link copied"_s, 10s)};
            break;
        }
        case LockedSurface::browserPage: {
            QWidget* page = pushProbe();
            // The web view plug-in makes the view.
            engine::MethodChannel(app::WebViewController::channelName())
                .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                    co_return engine::MethodResult::success(true);
                });
            // The task is left to run by itself, since waiting for it could hold the test while
            // the browser is open. The route is looked up right after, so open() must have added
            // it before it first suspends.
            fireAndForget(app::InAppBrowser::open(page, u"https://example.com/help"_s));
            const QPointer<app::InAppBrowserRoute> route = m_window->findChild<app::InAppBrowserRoute*>();
            settle();
            opened = {route.data(),
                      route ? static_cast<QAbstractButton*>(route->page()->moreButton()) : nullptr};
            break;
        }
        case LockedSurface::bottomSheet: {
            QWidget* page = pushProbe();
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            auto* choice = new QPushButton(u"Mute for a day"_s, content);
            layout->addWidget(choice);
            auto* sheet = new app::ModalBottomSheet(page, content);
            sheet->open();
            settle();
            // The button has no handler of its own; a click is seen through its clicked signal
            // alone.
            opened = {sheet, choice};
            break;
        }
        case LockedSurface::rootDialog: {
            QWidget* page = pushProbe();
            auto* dialog = new app::RootDialog(
                u"Leave the group?"_s, u"You will stop getting its messages."_s,
                {{u"cancel"_s, u"Cancel"_s, {}}, {u"leave"_s, u"Leave"_s, {}}}, false, page);
            dialog->open();
            settle();
            // The button is found by its action's id, "leave", and not by the label shown on it.
            // The actions carry empty handlers, so choosing one has no effect outside the dialog.
            opened = {dialog, dialog->button(u"leave"_s)};
            break;
        }
    }
    // Measured last, after the animations have run, so the point is the resting place of the
    // control. With no surface it stays at its default and goes unused, because the test stops
    // first.
    if (opened.surface)
        opened.at = opened.control ? inWindow(opened.control)
                                   : opened.surface->mapTo(m_window, opened.surface->rect().center());
    return opened;
}

void RootLockSurfacesTest::surfaceGoesUnderTheGate_data() {
    QTest::addColumn<LockedSurface>("surface");
    // Back after the unlock (cards, sheets, pushed pages, panels), or closed by the lock (menus, toasts).
    QTest::addColumn<bool>("comesBack");
    // True sends the row on to the click after the unlock; false ends it once the surface is found
    // closed. The flag has to follow how the lock treats that kind of surface.
    QTest::newRow("sign-out card") << LockedSurface::signOutCard << true;
    QTest::newRow("message menu") << LockedSurface::messageMenu << false;
    QTest::newRow("selection delete card") << LockedSurface::selectionDeleteCard << true;
    QTest::newRow("avatar crop page") << LockedSurface::avatarCropPage << true;
    QTest::newRow("user name confirmation") << LockedSurface::userNameConfirmation << true;
    QTest::newRow("moments card menu") << LockedSurface::momentsCardMenu << false;
    QTest::newRow("moment detail menu") << LockedSurface::momentDetailMenu << false;
    QTest::newRow("notifications clear card") << LockedSurface::notificationsClearCard << true;
    QTest::newRow("emoji panel") << LockedSurface::emojiPanel << true;
    QTest::newRow("top toast") << LockedSurface::topToast << false;
    QTest::newRow("delete burst") << LockedSurface::deleteBurst << false;
    QTest::newRow("floating toast window") << LockedSurface::floatingToast << false;
    QTest::newRow("in-app browser") << LockedSurface::browserPage << true;
    QTest::newRow("bottom sheet") << LockedSurface::bottomSheet << true;
    QTest::newRow("root dialog") << LockedSurface::rootDialog << true;
}

void RootLockSurfacesTest::surfaceGoesUnderTheGate() {
    QFETCH(LockedSurface, surface);
    QFETCH(bool, comesBack);
    const OpenedSurface opened = open(surface);
    QVERIFY(opened.surface);
    QVERIFY(opened.surface->isVisible());
    // Optional because a spy needs a sender when it is made, and some surfaces have no control to
    // watch.
    std::optional<QSignalSpy> pressed;
    if (opened.control)
        pressed.emplace(opened.control.data(), &QAbstractButton::clicked);
    // Shows that the helper does see the open page and surface. Without this, an empty list under
    // the gate could just mean that it finds nothing at all.
    const QStringList before = testing::shownBesidesLockGate(m_window, nullptr);
    QVERIFY(!before.isEmpty());

    lock();
    app::AppLockGatePage* gate = root().lockGate();
    const QStringList shown = testing::shownBesidesLockGate(m_window, gate);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u"\n"_s)));
    // A click where its control lay and the keys it answers to reach nothing beneath the gate.
    const int writesBefore = writes();
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, opened.at);
    // Return and Space could press a focused button and Escape could dismiss a card. Here they go
    // to the gate's field, and the code typed afterwards must still open the gate.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape})
        QTest::keyClick(m_window->windowHandle(), key);
    settle();
    if (pressed)
        QCOMPARE(pressed->size(), 0);
    QCOMPARE(writes(), writesBefore);
    // Matters most for the sign-out card: had the click reached its button, the session could have
    // ended even with nothing visible on screen.
    QCOMPARE(c().read(app::authServiceProvider).state().status, app::AuthStatus::authenticated);
    QVERIFY(root().isLockGateShown());
    QVERIFY(gate->passcodeField()->hasFocus());
    QCOMPARE(testing::shownBesidesLockGate(m_window, gate), QStringList());

    typeCode();
    QTRY_VERIFY(!root().isLockGateShown());
    if (!comesBack) {
        // Widgets closed with deleteLater() go only when their deferred deletion is handled.
        // Forcing it here settles their state before the check, which accepts a deleted surface as
        // well as a hidden one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!opened.surface || !opened.surface->isVisible(), "closed by the lock");
        if (pressed)
            QCOMPARE(pressed->size(), 0);
        return;
    }
    // Back where it was, and its control works.
    QTRY_VERIFY(opened.surface && opened.surface->isVisible());
    if (opened.control) {
        // The control must lie at the very point measured before the lock, since the next click
        // goes there. The spy stood at 0 under the gate, so exactly 1 means this click alone was
        // counted.
        QCOMPARE(inWindow(opened.control), opened.at);
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, opened.at);
        QTRY_COMPARE(pressed->size(), 1);
    } else {
        // The panel takes a click: one beside its card closes it.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!opened.surface || !opened.surface->isVisible());
    }
    // In the browser row the click on the control may have opened this sheet. It is closed before
    // cleanup() takes the world down; in rows without one, findChild() gives null and nothing
    // happens.
    if (auto* sheet = m_window->findChild<app::InAppBrowserSheet*>())
        sheet->reject();
}

void RootLockSurfacesTest::cardThatCameWhileLockedTakesTheKeys() {
    // A composer with the keys.
    QTextDocument text;
    QPointer<app::ChatInputBar> composer;
    push<QWidget>(u"composer"_s, [this, &text, &composer] {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addStretch(1);
        composer = new app::ChatInputBar(c(), &text, {}, page);
        layout->addWidget(composer);
        return page;
    });
    QVERIFY(composer);
    // The composer holds the focus before the lock, so if the unlock gave the keys back to it and
    // not to the card, the last check would find text in it.
    composer->editor()->setFocus();
    QTRY_VERIFY(composer->editor()->hasFocus());

    lock();
    // An announcement arrives behind the gate; its card gets no keys there.
    QPointer<app::RootDialog> card =
        root().handlers().showAnnouncementDialog(u"Maintenance"_s, u"Tonight."_s);
    QVERIFY(card);
    QVERIFY(root().lockGate()->passcodeField()->hasFocus());

    typeCode();
    QTRY_VERIFY(!root().isLockGateShown());
    QTRY_VERIFY(card && card->isVisible());
    // With no focus widget at all this is false too. The message names the class that had the
    // focus instead, or says "no focus".
    QVERIFY2(card->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget()
                            ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                            : u"no focus"_s));
    // Return answers the card, and nothing reaches the composer beneath.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
    // Waits for the card to be deleted, not merely hidden, as the pointer turns null only then.
    QTRY_VERIFY(!card);
    // A Return that reached the editor as a line break would leave "\n" here, so even that one key
    // would show.
    QCOMPARE(text.toPlainText(), QString());
}

void RootLockSurfacesTest::gateFieldIsTheWindowsFocusAfterAFileDialogClosed() {
    // The file picker as the file selector plug-in opens it, over the window.
    QPointer<QFileDialog> files = new QFileDialog(m_window);
    // Qt's own dialog is a widget window whose activation and closing the test can follow. The
    // option has to be set before the dialog is shown.
    files->setOption(QFileDialog::DontUseNativeDialog);
    QSignalSpy finished(files.data(), &QDialog::finished);
    // open() returns at once, where exec() would block the test before it could lock.
    files->open();
    // The dialog must really be the active window before the lock, or the case of the gate coming
    // up in an inactive window would not be tried.
    QVERIFY(QTest::qWaitForWindowActive(files));

    lock();
    QTRY_COMPARE(finished.size(), 1);
    // Closing by the lock reads as a cancel to whoever opened the picker: one finished signal,
    // with the rejected result.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    app::AppLockGatePage* gate = root().lockGate();
    // The window's own focus, whatever window was active: the gate's field takes the keys as soon
    // as the window is active again.
    QCOMPARE(m_window->focusWidget(), gate->passcodeField());
    m_window->activateWindow();
    QTRY_VERIFY(gate->passcodeField()->hasFocus());
    typeCode();
    QTRY_VERIFY(!root().isLockGateShown());
    // The dialog was closed but belongs to the test, so it is deleted here; had it gone already,
    // the pointer would be null and this would do nothing.
    delete files;
}

void RootLockSurfacesTest::windowsOpenedWhileLockedAreRefused() {
    // Pushed before the lock, because push() waits for the page to be visible and the toast and
    // the menu need a page to belong to.
    QWidget* page = pushProbe();
    QVERIFY(page);
    lock();
    // A dialog window, a floating toast and a popup menu of a page, opened under the lock.
    QPointer<QDialog> dialog = new QDialog(m_window);
    // Connected before open(), since the refusal may come while that call is still running.
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->open();
    QPointer<app::FloatingToast> toast = app::FloatingToast::show(page, u"Link copied"_s, 10s);
    QPointer<QMenu> menu = new QMenu(page);
    menu->addAction(u"Copy"_s);
    // popup() returns at once, unlike exec(), so the test goes on to see the menu closed.
    menu->popup(m_window->mapToGlobal(QPoint(40, 40)));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    // The toast may have been deleted on closing, so null is accepted. The menu is the test's own
    // and is deleted at the end, so only its visibility is checked.
    QTRY_VERIFY(!toast || !toast->isVisible());
    QTRY_VERIFY(!menu->isVisible());
    const QStringList shown = testing::shownBesidesLockGate(m_window, root().lockGate());
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u"\n"_s)));
    // None of the refused windows may take the focus along: the gate's field must still be the
    // window's focus widget afterwards.
    QCOMPARE(m_window->focusWidget(), root().lockGate()->passcodeField());
    delete dialog;
    delete menu;
}

// The .moc include after this line is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
ZUVARO_TEST_MAIN(RootLockSurfacesTest)
#include "tst_root_lock_surfaces.moc"
