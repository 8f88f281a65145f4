// The snack bars of the assembled client (the root view, its router and the home shell) over the
// service double: the bars a chat's bubble menu and the create sheets raise show with no host of
// the test's own, and every bar lies in the shell's page area beside the rail, also after the
// panel or the sheet that raised it has closed.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/features/chat/widgets/message_options.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/pages/create_chat_menu.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/chat_list/widgets/create_channel_sheet.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"
#include "app/features/group/pages/add_member_sheet.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/providers/moment_records.h"
#include "app/features/profile/pages/user_profile_header.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// Shared by all accounts the tests create; signIn() relies on demo having it.
const QString kSnackPassword = u"secret-1"_s;

// The rectangle of `widget` in global coordinates.
QRect globalRect(const QWidget* widget) {
    // Global coordinates make widgets comparable when they have different parents or lie in
    // different windows, as a bar, the rail and the shell may.
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}  // namespace

// Each test seeds the service first, then signs in, raises a bar the way the client itself does
// and measures it with verifyBesideTheRail(). Two kinds of bar occur: SnackBarView, found by its
// message through shownAppBar(), and PlainSnackBar, found through visible() or through its host.
// The seeding comes before signIn() so that the client finds the chats, contacts and refusals
// there from its first reads.
class RootSnackBarsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void favouriteFromABubbleMenuShowsItsBarBesideTheRail();
    void refusedChannelCreationOffersTheVipPage();
    void barOfAnOpenPanelLiesInThePageArea();
    void barOfAPanelThatClosesStaysForItsTime();
    void barOfASheetOnTheWindowLiesBesideTheRail();

private:
    bool signIn();
    app::HomeDesktopPage* home() const;
    // A visible widget of that type anywhere in the client's windows (a sheet, menu or dialog
    // may be a window of its own).
    template <typename T>
    T* visible() const {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // findChildren() does not return the widget it is called on, so a window that is
            // itself a T is checked separately.
            if (auto* self = qobject_cast<T*>(top); self && self->isVisible())
                return self;
            // Returns the first visible match, and the order of the windows is not fixed. A caller
            // that needs one particular widget also checks its text or content.
            for (T* widget : top->findChildren<T*>()) {
                if (widget->isVisible())
                    return widget;
            }
        }
        return nullptr;
    }
    app::SnackBarView* shownAppBar(const QString& text) const;
    // The bar lies in the shell, right of its rail, `margin` pixels from the page area's sides
    // and bottom.
    void verifyBesideTheRail(const QWidget* bar, int margin) const;
    qint64 addPrivateChat(qint64 a, qint64 b);
    // A group of demo (its owner) and Bob.
    qint64 addGroup();

    std::unique_ptr<AppRootWorld> m_world;
    // Ids given by the service of the current world; init() sets them anew for each test.
    qint64 m_demo = 0;
    qint64 m_bob = 0;
};

void RootSnackBarsTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = m_world->addAccount(u"demo"_s, kSnackPassword);
    m_bob = m_world->addAccount(u"bob"_s, kSnackPassword);
}

void RootSnackBarsTest::cleanup() {
    m_world.reset();
}

// Returns true once the client has settled on its home page. The language is set to Chinese before
// signing in because the tests compare bars and buttons with Chinese texts.
bool RootSnackBarsTest::signIn() {
    m_world->boot();
    m_world->root().onFirstFrame();
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::zhCN);
    if (!m_world->signIn(u"demo"_s, kSnackPassword))
        return false;
    router::Router& router = m_world->root().router();
    // Both conditions are needed: the location alone does not tell that the shell is built and
    // visible, which verifyBesideTheRail() depends on.
    return m_world->advanceUntil([&] { return router.location() == u"/home"_s && home(); }, 20s);
}

// Skips shells that exist but are hidden, so null means that no home page is on screen at present.
app::HomeDesktopPage* RootSnackBarsTest::home() const {
    for (app::HomeDesktopPage* page : m_world->root().findChildren<app::HomeDesktopPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

// The text has to match exactly. Callers use a null result in two ways: the bar has not appeared
// yet, or it has gone again.
app::SnackBarView* RootSnackBarsTest::shownAppBar(const QString& text) const {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (app::SnackBarView* bar : top->findChildren<app::SnackBarView*>()) {
            if (bar->isVisible() && bar->message() == text)
                return bar;
        }
    }
    return nullptr;
}

// Takes the page area as the shell without the rail on its left. For example, with a shell at
// 100,50 of 1000 by 800 and a rail 80 wide, the area runs from x 180 to 1099 and down to 849; with
// a margin of 16 the bar must run from 196 to 1083 and end at 833.
void RootSnackBarsTest::verifyBesideTheRail(const QWidget* bar, int margin) const {
    app::HomeDesktopPage* shell = home();
    QVERIFY(shell);
    auto* rail = shell->findChild<QWidget*>(u"home_rail"_s);
    QVERIFY(rail);
    const QRect shown = globalRect(bar);
    // Only the left edge moves. QRect's right() and bottom() are one less than left plus width and
    // top plus height, but that holds for both rectangles, so the differences compared below are
    // exact.
    const QRect page = globalRect(shell).adjusted(rail->width(), 0, 0, 0);
    // Comes before the exact comparisons so that a bar over the rail is reported with its whole
    // geometry.
    QVERIFY2(!shown.intersects(globalRect(rail)), qPrintable(u"bar %1,%2 %3x%4 over the rail"_s.arg(shown.x())
                                                                 .arg(shown.y())
                                                                 .arg(shown.width())
                                                                 .arg(shown.height())));
    QCOMPARE(shown.left(), page.left() + margin);
    QCOMPARE(shown.right(), page.right() - margin);
    QCOMPARE(shown.bottom(), page.bottom() - margin);
}

// Both ids must be accounts the store already knows, as the names of the members are taken from
// there. The uuid is fixed, so this is meant to be called once per world.
qint64 RootSnackBarsTest::addPrivateChat(qint64 a, qint64 b) {
    QJsonArray members;
    for (const qint64 id : {a, b}) {
        const QJsonObject user = m_world->service().store().user(id);
        members.append(QJsonObject{{u"user_id"_s, QString::number(id)},
                                   {u"username"_s, user.value(u"username")},
                                   {u"nickname"_s, user.value(u"nickname")},
                                   {u"role"_s, 1},
                                   {u"is_online"_s, false},
                                   {u"is_muted"_s, false}});
    }
    return m_world->service().addChat(QJsonObject{{u"type"_s, 1},
                                                  {u"uuid"_s, u"chat-uuid-snack"_s},
                                                  {u"members"_s, members},
                                                  {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
}

qint64 RootSnackBarsTest::addGroup() {
    QJsonArray members;
    // Demo gets role 3, the owner, and Bob role 1, an ordinary member. Ownership lets demo add
    // members in the test that uses this group.
    for (const auto& [id, role] : {std::pair{m_demo, 3}, std::pair{m_bob, 1}}) {
        const QJsonObject user = m_world->service().store().user(id);
        members.append(QJsonObject{{u"user_id"_s, QString::number(id)},
                                   {u"username"_s, user.value(u"username")},
                                   {u"nickname"_s, user.value(u"nickname")},
                                   {u"role"_s, role},
                                   {u"is_online"_s, false},
                                   {u"is_muted"_s, false}});
    }
    return m_world->service().addChat(QJsonObject{{u"type"_s, 2},
                                                  {u"uuid"_s, u"group-uuid-snack"_s},
                                                  {u"name"_s, u"Harbour"_s},
                                                  {u"members"_s, members},
                                                  {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
}

void RootSnackBarsTest::favouriteFromABubbleMenuShowsItsBarBesideTheRail() {
    const qint64 chat = addPrivateChat(m_demo, m_bob);
    QVERIFY(m_world->sendAs(m_bob, chat, u"Bring rain jackets."_s));
    QVERIFY(signIn());

    // The chat from its row in the list, as a person opens it.
    app::ChatListItem* row = nullptr;
    // The list may be visible before it has read its chats, so the wait goes on until the row of
    // this chat exists.
    QVERIFY(m_world->advanceUntil([&] {
        auto* list = visible<app::ChatPage>();
        row = list ? list->rowFor(QString::number(chat)) : nullptr;
        return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    app::MessageBubble* bubble = nullptr;
    QVERIFY(m_world->advanceUntil([&] {
        // Cleared at each poll, because a bubble found in an earlier round may have been replaced
        // since.
        bubble = nullptr;
        for (app::MessageBubble* candidate : m_world->root().findChildren<app::MessageBubble*>()) {
            // Besides the text, the bubble must have a sequence number above zero.
            if (candidate->isVisible() && candidate->item().content.contains(u"Bring rain jackets."_s) &&
                candidate->item().seq > 0)
                bubble = candidate;
        }
        return bubble != nullptr && visible<app::ChatDetailPage>();
    }));
    // Past the read that rebuilds the rows it touches.
    m_world->advanceUntil([] { return false; }, 700ms);
    // Looks the bubble up once more, since the pointer found before the pause may belong to a row
    // that has been rebuilt meanwhile.
    for (app::MessageBubble* candidate : m_world->root().findChildren<app::MessageBubble*>()) {
        if (candidate->isVisible() && candidate->item().content.contains(u"Bring rain jackets."_s))
            bubble = candidate;
    }
    QVERIFY(bubble);

    // The press alone has to open the menu, which is why it is looked up at once, with no release
    // and no wait. The point is the middle of contentRect(), which is the bubble's own content and
    // not necessarily the middle of the widget.
    QTest::mousePress(bubble, Qt::RightButton, {}, bubble->contentRect().center().toPoint());
    app::MessageContextMenu* menu = visible<app::MessageContextMenu>();
    QVERIFY(menu);
    m_world->advanceUntil([] { return false; }, 250ms);
    QAbstractButton* favourite = menu->rowButton(app::MessageMenuAction::favorite);
    QVERIFY(favourite);
    QTest::mouseClick(favourite, Qt::LeftButton);

    // The bar says that the message was added to the favourites and can be found there.
    const QString text = u"收藏成功，可在收藏里查看"_s;
    QVERIFY(m_world->advanceUntil([&] { return shownAppBar(text) != nullptr; }, 10s));
    app::SnackBarView* bar = shownAppBar(text);
    QCOMPARE(bar->type(), app::SnackBarType::success);
    // This kind of bar floats, so it keeps the host's margin from the sides and the bottom of the
    // page area.
    verifyBesideTheRail(bar, app::SnackBarHost::kMargin);
    // Gone by itself after its two seconds.
    QVERIFY(m_world->advanceUntil([&] { return shownAppBar(text) == nullptr; }, 2500ms));
}

void RootSnackBarsTest::refusedChannelCreationOffersTheVipPage() {
    const QString refusal = u"创建更多频道需要开通会员"_s;
    // Makes the service refuse the creation of a chat with this text, which says that more
    // channels need a membership. The sheet is expected to show it unchanged.
    testing::refuseChatCreate(m_world->service(), refusal);
    QVERIFY(signIn());
    app::ChatPage* list = nullptr;
    QVERIFY(m_world->advanceUntil([&] { return (list = visible<app::ChatPage>()) != nullptr; }));

    // Chats → + → 新建频道.
    list->openCreateMenu(false);
    QVERIFY(list->createMenu());
    // Found by object name, so the lookup does not depend on the label in the current language.
    auto* entry = list->createMenu()->findChild<app::CreateOptionTile*>(u"CreateOptionNewChannel"_s);
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    app::CreateChannelSheet* sheet = nullptr;
    QVERIFY(m_world->advanceUntil([&] { return (sheet = visible<app::CreateChannelSheet>()) != nullptr; }));
    sheet->nameField()->setText(u"News"_s);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);

    // The refusal is shown in the sheet's own error bar, so the sheet stays open and the user can
    // act on it. The bar may not exist until the answer comes, hence the null check.
    QVERIFY(m_world->advanceUntil([&] { return sheet->errorBar() && sheet->errorBar()->isVisible(); }, 10s));
    QCOMPARE(sheet->errorBar()->text(), refusal);
    QPushButton* action = sheet->errorBar()->actionButton();
    QVERIFY(action);
    QCOMPARE(action->text(), u"去开通"_s);
    QTest::mouseClick(action, Qt::LeftButton);
    // The bar's button "去开通" (go and subscribe) must lead to the membership page through the
    // client's router.
    QVERIFY(m_world->advanceUntil([&] { return m_world->root().router().location() == u"/vip"_s; }));
}

void RootSnackBarsTest::barOfAnOpenPanelLiesInThePageArea() {
    QVERIFY(signIn());
    ProviderContainer& container = m_world->container();
    // Opens the panel by setting the provider the shell follows, with no click on a contact; the
    // page then loads Bob's profile by itself.
    container.read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::user, QString::number(m_bob)));
    app::UserProfilePage* profile = nullptr;
    app::ProfileDetailsCard* details = nullptr;
    QVERIFY(m_world->advanceUntil([&] {
        profile = visible<app::UserProfilePage>();
        details = profile ? profile->findChild<app::ProfileDetailsCard*>() : nullptr;
        // The panel is visible before its data has come, so the wait is for the user name, the
        // thing to be clicked.
        return details && details->showsUsername() && details->usernameBlock()->isVisible();
    }));

    // A tap on the user name copies it and says so; the panel stays.
    QTest::mouseClick(details->usernameBlock(), Qt::LeftButton, {},
                      details->usernameBlock()->rect().center());
    // Asked for right after the click with no wait: the bar must be shown within the handling of
    // the click.
    app::PlainSnackBar* bar = app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(profile));
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    // A fixed bar fills the full width of the page area down to its bottom edge, which is why the
    // margin checked below is 0.
    QCOMPARE(bar->behavior(), app::PlainSnackBar::Behavior::fixed);
    QCOMPARE(container.read(app::desktopProfileProvider).value()->type, app::DesktopPanelType::user);
    verifyBesideTheRail(bar, 0);
}

void RootSnackBarsTest::barOfAPanelThatClosesStaysForItsTime() {
    // Demo is the author of the moment and also the account that signs in, so the panel is opened
    // on a moment of the user's own.
    const QString id = testing::addFakeMoment(m_world->service(), m_demo, {{u"content"_s, u"hello"_s}});
    const std::optional<app::Moment> moment =
        app::Moment::fromJson(QJsonValue(testing::fakeMomentAsSeenBy(m_world->service(), id, m_demo)));
    QVERIFY(moment);
    QVERIFY(signIn());
    ProviderContainer& container = m_world->container();
    // The Moments section is chosen first, then the panel with the detail of the moment is opened
    // in it.
    container.read(app::desktopNavIndexProvider).set(app::kNavMoments);
    container.read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::momentDetail, moment->id, std::nullopt,
                                         std::nullopt, std::nullopt, *moment));
    app::MomentDetailPage* detail = nullptr;
    QVERIFY(m_world->advanceUntil([&] { return (detail = visible<app::MomentDetailPage>()) != nullptr; }));

    // The menu's Delete, then the dialog's: the panel shows its bar and closes.
    fireAndForget(detail->_handleDetailMenuAction(u"delete"_s));
    // The handler of the menu runs on while the test goes ahead: it asks in a dialog, and the test
    // has to answer that dialog itself. Waiting for the handler to finish here would never end.
    app::RootDialog* dialog = nullptr;
    QVERIFY(m_world->advanceUntil([&] { return (dialog = visible<app::RootDialog>()) != nullptr; }));
    QPushButton* remove = dialog->button(u"delete"_s);
    QVERIFY(remove);
    remove->click();
    const QString text = u"动态已删除"_s;
    // Looks the bar up at each call and keeps no pointer, since the bar is destroyed or hidden
    // when its time is over. A bar with another text counts as none.
    const auto shown = [&]() -> app::PlainSnackBar* {
        app::PlainSnackBar* bar = visible<app::PlainSnackBar>();
        return bar && bar->text() == text ? bar : nullptr;
    };
    // Both must hold in the same moment: the bar is on screen and the panel is already closed. A
    // bar that went away with its panel would never meet this.
    QVERIFY(m_world->advanceUntil([&] {
        return shown() &&
               container.read(app::desktopProfileProvider).value()->type == app::DesktopPanelType::none;
    }));
    QVERIFY(!visible<app::MomentDetailPage>());
    QVERIFY(shown());
    // This bar floats, unlike the fixed one of the open panel, so it is measured with the plain
    // bar's own margin.
    verifyBesideTheRail(shown(), app::PlainSnackBar::kMargin);
    // Still there a moment after the panel went, gone after its four seconds.
    m_world->advanceUntil([] { return false; }, 2s);
    QVERIFY(shown());
    // Two seconds have passed by now, so three more reach about five in all: enough for a bar of
    // four seconds to end, while one that stays much longer fails.
    QVERIFY(m_world->advanceUntil([&] { return !shown(); }, 3s));
}

void RootSnackBarsTest::barOfASheetOnTheWindowLiesBesideTheRail() {
    // Cara is a contact of demo but not in the group, which has just demo and Bob, so the sheet
    // has somebody to offer.
    const qint64 cara = m_world->addAccount(u"cara"_s, kSnackPassword);
    testing::addFakeContact(m_world->service(), m_demo,
                            QJsonObject{{u"id"_s, QString::number(cara)},
                                        {u"uuid"_s, u"uuid-cara"_s},
                                        {u"nickname"_s, u"Cara"_s},
                                        {u"username"_s, u"cara"_s}});
    const qint64 group = addGroup();
    QVERIFY(signIn());
    ProviderContainer& container = m_world->container();
    container.read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::group, QString::number(group)));
    app::GroupProfilePage* profile = nullptr;
    QVERIFY(m_world->advanceUntil([&] {
        profile = visible<app::GroupProfilePage>();
        // The sheet is opened from this page, so the group's details must have been loaded first.
        return profile && !profile->detailLoadingWithoutChat();
    }));

    // The add-members sheet lies on the window, outside the pages; its bar comes once it closed.
    profile->_showAddMemberSheet();
    app::AddMemberSheet* sheet = nullptr;
    QVERIFY(m_world->advanceUntil([&] {
        sheet = visible<app::AddMemberSheet>();
        // The list has to be non-empty before first() is called on it below, as first() must not
        // be used on an empty list.
        return sheet && !sheet->isLoading() && !sheet->candidates().isEmpty();
    }));
    // Shows that the sheet is no part of the pages: a bar placed by the sheet's own parents would
    // not end up in the page area by itself.
    QVERIFY(!m_world->root().routerView()->isAncestorOf(sheet));
    // One candidate is picked, and the bar must report that number: "已添加 1 位成员" means that one
    // member was added.
    sheet->toggle(app::AddMemberSheet::keyOf(sheet->candidates().first()));
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    const QString text = u"已添加 1 位成员"_s;
    app::PlainSnackBar* bar = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            // Assigned anew at each poll, so after the wait it points to the bar that was on
            // screen when the sheet had gone.
            bar = visible<app::PlainSnackBar>();
            return bar && bar->text() == text && !visible<app::AddMemberSheet>();
        },
        10s));
    verifyBesideTheRail(bar, 0);
    // The one bar of the window: the panel's own bars take its place, not lie beside it.
    QCOMPARE(app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(profile)), bar);
}

ZUVARO_TEST_MAIN(RootSnackBarsTest)

#include "tst_root_snack_bars.moc"
