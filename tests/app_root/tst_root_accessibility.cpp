// What a screen reader finds in the assembled client over the service double, signed in as the
// demo account: the accessibility tree walked from the window, as an accessibility client asks
// for it, reads every seeded text each page shows, names every element that can be pressed, and
// follows the interface language.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/features/moments/providers/moment_records.h"
#include "app/features/profile/pages/subscriber_list_page.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_vip_routes.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using testing::describeAccessible;

namespace {

// Three switches turn a value into a test: pageObjectName() says how to find the page, open() how
// to reach it, shownTexts() what it must read. A new value needs a case in each. Left out, it gets
// a null name, which findChildren() takes as any name, opens nothing and expects no texts.
enum class ShownPage {
    rail,
    groupProfile,
    userProfile,
    channelProfile,
    moments,
    momentDetail,
    momentNotifications,
    subscribers,
    wallet,
    transactions,
    settings,
    privacySettings,
    vip,
    vipOrders,
};

// The object name of each page's own widget.
QString pageObjectName(ShownPage page) {
    // pageWidget() looks these names up in the widget tree, so each must equal the objectName the
    // page gives itself, letter case included: the rail's is home_rail while the pages use their
    // class-like names.
    switch (page) {
        case ShownPage::rail:
            return u"home_rail"_s;
        case ShownPage::groupProfile:
            return u"GroupProfilePage"_s;
        case ShownPage::userProfile:
            return u"UserProfilePage"_s;
        case ShownPage::channelProfile:
            return u"ChannelProfilePage"_s;
        case ShownPage::moments:
            return u"MomentsPage"_s;
        case ShownPage::momentDetail:
            return u"MomentDetailPage"_s;
        case ShownPage::momentNotifications:
            return u"MomentNotificationsPage"_s;
        case ShownPage::subscribers:
            return u"SubscriberListPage"_s;
        case ShownPage::wallet:
            return u"WalletPage"_s;
        case ShownPage::transactions:
            return u"TransactionListPage"_s;
        case ShownPage::settings:
            return u"SettingsPage"_s;
        case ShownPage::privacySettings:
            return u"PrivacySettingsPage"_s;
        case ShownPage::vip:
            return u"VipCenterPage"_s;
        case ShownPage::vipOrders:
            return u"VipOrdersPage"_s;
    }
    return {};
}

// Puts one description on a line, so a failed check prints the tree or the offending elements in a
// readable form. An empty list gives an empty string.
QString listed(const QList<QAccessibleInterface*>& elements) {
    QStringList out;
    for (QAccessibleInterface* element : elements)
        out.append(describeAccessible(element));
    return out.join(u"\n"_s);
}

// Pages whose controls are named, each opened as a user opens it.
enum class NamedPage {
    // Apart from registration, which is reached signed out, these are opened from the signed-in
    // home page. inChatSearch begins as groupChat does and goes one press further.
    userSearch,
    globalSearch,
    groupChat,
    inChatSearch,
    addMembers,
    chatSettings,
    registration
};

// The shown widget with `objectName`, or null.
QWidget* shownNamed(QWidget* root, const QString& objectName) {
    // Several widgets may carry the same object name while only one is on screen, so a plain
    // findChild() could return a hidden one. isVisible() also needs the ancestors to be shown, so
    // a widget on a hidden page is passed over.
    for (QWidget* widget : root->findChildren<QWidget*>(objectName)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// What no element may lack: a press with no name, a text field or a list or a slider with none.
QString unnamedControls(QWidget* root) {
    // Returns one line for each offending element and an empty string when there is none, so the
    // caller tests for emptiness and prints the same string on failure.
    QStringList out;
    for (QAccessibleInterface* element : testing::accessibleElements(root)) {
        const QAccessible::Role role = element->role();
        // The three roles are asked for beside operable() so that a field, list or slider is held
        // to the rule whether or not it counts as something to press.
        const bool needsName = testing::operable(element) || role == QAccessible::EditableText ||
                               role == QAccessible::List || role == QAccessible::Slider;
        // Trimming makes a name of spaces alone count as no name, since a reader would speak
        // nothing for it.
        if (needsName && element->text(QAccessible::Name).trimmed().isEmpty())
            out.append(describeAccessible(element));
    }
    return out.join(u"\n"_s);
}

}  // namespace

// Lets the two enums be stored as columns of a test table and fetched again with QFETCH. The macro
// has to stand at global scope, after the enums are defined and before the tests use them.
Q_DECLARE_METATYPE(ShownPage)
Q_DECLARE_METATYPE(NamedPage)

class RootAccessibilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each row of each test and cleanup() after it, so a row gets a
    // fresh client and a freshly seeded service and cannot depend on what another row pressed.
    void init();
    void cleanup();

    void railEntriesAreNamedTabsThatPress_data();
    void railEntriesAreNamedTabsThatPress();
    void pageReadsWhatItShows_data();
    void pageReadsWhatItShows();
    void controlsAreNamedInEitherLanguage_data();
    void controlsAreNamedInEitherLanguage();
    void namesFollowALanguageSwitch();
    void togglesAndTabsSayTheirState_data();
    void togglesAndTabsSayTheirState();
    void theUserSearchTabsReadAlike_data();
    void theUserSearchTabsReadAlike();
    void signInPageNamesItsControls();
    void aSheetOpenAsItsPageGoesLeavesNothingBehind_data();
    void aSheetOpenAsItsPageGoesLeavesNothingBehind();

private:
    // Boots the client and leaves it on a visible home page. False means the sign-in failed or the
    // home page did not come in time; the tests wrap it in QVERIFY and go no further.
    bool signIn();
    // Null while no home page is visible, as before sign-in. Callers that use the result directly
    // rely on signIn() having returned true.
    app::HomeDesktopPage* home() const;
    // Borrowed from the world, so it may be used only while m_world is set. The test that ends the
    // client by resetting m_world must not call it afterwards.
    QWidget* window() const { return &m_world->root(); }
    // Only asks for the page and does not wait for it. The caller has to wait until the widget or
    // its texts are there before it looks at them.
    void open(ShownPage page);
    // The shown widget of the page, once it is there.
    QWidget* pageWidget(ShownPage page) const;
    // What the page must read in that language: seeded data as it was written plus interface texts
    // in the language. For the rail the order counts as well, since its test compares the list
    // with the order of the tabs and picks entries by index.
    QStringList shownTexts(ShownPage page, app::AppLanguage language) const;
    // Called before a page is opened, it has the page built in that language; called afterwards,
    // it tests whether a page already open follows the switch.
    void setLanguage(app::AppLanguage language);

    // Owns the client, its window and the service double. Resetting it ends the client, after
    // which the widgets and accessible elements taken from it are gone.
    std::unique_ptr<AppRootWorld> m_world;
    // The ids of the seeded users and chats, filled anew by init(). Tests take ids from here and
    // do not write them out, so they hold whatever numbers the seed hands out.
    testing::DemoAccount m_demo;
};

// Only the service is filled here. The client is not booted until signIn(), or a test that stays
// signed out, calls boot(), so what is seeded is in place before the first page loads. If start()
// fails, Qt Test does not run the test function for that row.
void RootAccessibilityTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    testing::FakeService& service = m_world->service();
    m_demo = testing::seedDemoAccount(service);
    // A moment of Lina's that Bo liked and commented on, and a wallet with a balance and a
    // transaction.
    testing::addFakeMomentWithId(service, u"m-lina"_s, m_demo.lina,
                                 {{u"content"_s, u"Sunrise over the ridge"_s}});
    // Both uses of first() rest on the newest post standing at the front of the list: here it is
    // m-lina, and after the next call it is m-demo. The post must therefore be edited before
    // another one is added.
    testing::MomentRoutesState::Post& post = testing::fakeMoments(service).posts.first();
    post.likedBy.insert(m_demo.bo);
    post.comments.append(QJsonObject{{u"id"_s, u"c-1"_s},
                                     {u"moment_id"_s, u"m-lina"_s},
                                     {u"user_id"_s, m_demo.bo},
                                     {u"user_name"_s, u"Bo"_s},
                                     {u"content"_s, u"Worth the early start"_s},
                                     {u"created_at"_s, u"2026-01-01T08:00:00Z"_s}});
    testing::addFakeMomentWithId(
        service, u"m-demo"_s, m_demo.demo,
        {{u"content"_s, u"First hike of the year"_s}, {u"created_at"_s, u"2026-01-02T08:00:00Z"_s}});
    // Lina's like and Bo's comment are what others did to Demo's own moment. The comment is what
    // pageReadsWhatItShows() looks for after pressing the notifications page's second tab, so its
    // text must stay the same in both places.
    testing::MomentRoutesState::Post& mine = testing::fakeMoments(service).posts.first();
    mine.likedBy.insert(m_demo.lina);
    mine.likedAt.insert(m_demo.lina, u"2026-01-02T09:00:00Z"_s);
    mine.comments.append(QJsonObject{{u"id"_s, u"c-2"_s},
                                     {u"moment_id"_s, u"m-demo"_s},
                                     {u"user_id"_s, m_demo.bo},
                                     {u"user_name"_s, u"Bo"_s},
                                     {u"content"_s, u"Count me in next time"_s},
                                     {u"created_at"_s, u"2026-01-02T10:00:00Z"_s}});
    // The wallet helpers take the user's id as text, while the moment helpers above take the
    // number.
    const QString demo = QString::number(m_demo.demo);
    // The balance has one decimal on purpose: 256.5 must be read as 256.50 on the wallet page, and
    // the amount of 88 below as 88.00 in the transaction list, so the tests also see that money is
    // read with two decimals.
    testing::setFakeWalletBalance(service, demo, 256.5);
    testing::addFakeWalletTransaction(
        service, demo,
        QJsonObject{{u"type"_s, u"recharge"_s}, {u"amount"_s, 88}, {u"remark"_s, u"Top up by card"_s}});
}

void RootAccessibilityTest::cleanup() {
    // Ends the client after each row, also after a failed one. In the row that has already ended
    // it the pointer is null, and resetting it again does nothing.
    m_world.reset();
}

bool RootAccessibilityTest::signIn() {
    // The window gets a fixed size before it is shown, so the layout does not hang on the
    // platform's default, and onFirstFrame() is called only once it is up. The tests that stay
    // signed out repeat these four steps in the same order.
    m_world->boot();
    m_world->root().resize(1400, 900);
    m_world->root().show();
    m_world->root().onFirstFrame();
    if (!m_world->signIn(u"demo"_s, u"demo1234"_s))
        return false;
    router::Router& router = m_world->root().router();
    // The location alone does not tell that the page is on screen, so the wait asks for both. It
    // gives up after 20 seconds and returns false.
    return m_world->advanceUntil([&] { return router.location() == u"/home"_s && home(); }, 20s);
}

app::HomeDesktopPage* RootAccessibilityTest::home() const {
    // A home page that exists but is hidden does not count, so a signed-in location without a page
    // in view still gives null.
    for (auto* page : m_world->root().findChildren<app::HomeDesktopPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

void RootAccessibilityTest::setLanguage(app::AppLanguage language) {
    // Goes through the same provider the client reads its language from, so widgets that listen to
    // it are told as they would be in use.
    m_world->container().read(app::languageProvider).setLanguage(language);
    // Lets events already posted by the change be handled before the caller goes on. Work that
    // takes longer is not waited for here; namesFollowALanguageSwitch() therefore polls for the
    // new names.
    QCoreApplication::processEvents();
}

// Null until the page is both built and visible, which is why a test may poll it, as
// namesFollowALanguageSwitch() does, or must have waited for the page's texts first.
QWidget* RootAccessibilityTest::pageWidget(ShownPage page) const {
    for (QWidget* widget : m_world->root().findChildren<QWidget*>(pageObjectName(page))) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Reaches a page in one of three ways: through the side panel's provider, through the rail's
// index, or by a route pushed on the router. Some pages need the first two together. It expects a
// signed-in client, as the panels and the rail belong to the home page.
void RootAccessibilityTest::open(ShownPage page) {
    ProviderContainer& container = m_world->container();
    router::Router& router = m_world->root().router();
    // For panels that need nothing but a type and a numeric id, which the panel info wants as
    // text. The cases with a text id or a moment to hand over build the info themselves.
    const auto panel = [&](app::DesktopPanelType type, qint64 id) {
        container.read(app::desktopProfileProvider)
            .set(app::makeDesktopProfileInfo(type, QString::number(id)));
    };
    switch (page) {
        case ShownPage::rail:
            break;
        case ShownPage::groupProfile:
            panel(app::DesktopPanelType::group, m_demo.hikersChat);
            break;
        case ShownPage::userProfile:
            panel(app::DesktopPanelType::user, m_demo.lina);
            break;
        case ShownPage::channelProfile:
            panel(app::DesktopPanelType::channel, m_demo.announcementChannel);
            break;
        case ShownPage::moments:
            container.read(app::desktopNavIndexProvider).set(app::kNavMoments);
            break;
        case ShownPage::momentDetail: {
            // The moment is taken from the service double as Demo would receive it and handed to
            // the panel, so the panel opens with the same data as the feed has, not with an id
            // alone.
            const QJsonObject seen =
                testing::fakeMomentAsSeenBy(m_world->service(), u"m-lina"_s, m_demo.demo);
            container.read(app::desktopNavIndexProvider).set(app::kNavMoments);
            container.read(app::desktopProfileProvider)
                .set(app::makeDesktopProfileInfo(app::DesktopPanelType::momentDetail, u"m-lina"_s,
                                                 std::nullopt, std::nullopt, std::nullopt,
                                                 app::Moment::fromJson(QJsonValue(seen))));
            break;
        }
        case ShownPage::momentNotifications:
            container.read(app::desktopNavIndexProvider).set(app::kNavMoments);
            container.read(app::desktopProfileProvider)
                .set(app::makeDesktopProfileInfo(app::DesktopPanelType::momentNotifications,
                                                 u"notifications"_s));
            break;
        case ShownPage::subscribers: {
            // The builder handed to the router may run after open() has returned, so it captures a
            // pointer to the container and a copy of the channel id, and nothing that lives on
            // this call's stack.
            ProviderContainer* c = &container;
            const QString channel = QString::number(m_demo.announcementChannel);
            app::pushPageRoute(router, u"channelSubscribers"_s,
                               [c, channel] { return new app::SubscriberListPage(*c, channel, [] {}); });
            break;
        }
        case ShownPage::wallet:
            router.push(u"/wallet"_s);
            break;
        case ShownPage::transactions:
            router.push(u"/wallet/transactions"_s);
            break;
        case ShownPage::settings:
            container.read(app::desktopNavIndexProvider).set(app::kNavSettings);
            break;
        case ShownPage::privacySettings:
            container.read(app::desktopNavIndexProvider).set(app::kNavSettings);
            container.read(app::desktopProfileProvider)
                .set(app::makeDesktopProfileInfo(app::DesktopPanelType::settingsPrivacy, u"privacy"_s));
            break;
        case ShownPage::vip:
            router.push(u"/vip"_s);
            break;
        case ShownPage::vipOrders:
            // The order is added before the route is pushed, so the page's first load already
            // finds it. No other page needs it, so init() does not seed it.
            testing::addFakeVipOrders(m_world->service(), m_demo.demo, 1);
            router.push(u"/vip/orders"_s);
            break;
    }
}

QStringList RootAccessibilityTest::shownTexts(ShownPage page, app::AppLanguage language) const {
    // Interface texts come from two sources: the localization table by key, and pickTextForCode(),
    // whose three texts stand in the order English, simplified, traditional. For zhCN the wallet
    // entry of the rail is thus the second one, 钱包.
    const app::AppLocalizations texts(language);
    const QString code = app::appLanguageCode(language);
    switch (page) {
        case ShownPage::rail:
            // Top to bottom as the rail shows them. The rail test uses index 0 for chats, 1 for
            // contacts, 2 for discover and the last for the user's own tab, so a new entry shifts
            // what it presses.
            return {texts.get(u"tab_chat"), texts.get(u"tab_contacts"), texts.get(u"tab_discover"),
                    app::pickTextForCode(code, u"Wallet"_s, u"钱包"_s, u"錢包"_s), texts.tabMe()};
        case ShownPage::groupProfile:
            // The first five are seeded and read the same in either language; the last three are
            // interface texts and change with it.
            return {u"Weekend hikers"_s,
                    u"Trails, weather and who brings the tea."_s,
                    u"Demo"_s,
                    u"Lina"_s,
                    u"Bo"_s,
                    app::pickTextForCode(code, u"Photos and Videos"_s, u"图片和视频"_s, u"圖片和影片"_s),
                    app::pickTextForCode(code, u"Search members"_s, u"搜索成员"_s, u"搜尋成員"_s),
                    app::pickTextForCode(code, u"Back"_s, u"返回"_s, u"返回"_s)};
        case ShownPage::userProfile:
            return {u"Lina"_s, u"lina"_s};
        case ShownPage::channelProfile:
            return {u"Official Announcements"_s};
        case ShownPage::moments:
            return {u"Lina"_s, u"Sunrise over the ridge"_s};
        case ShownPage::momentDetail:
            // A comment's like says whose comment it likes.
            return {u"Lina"_s, u"Sunrise over the ridge"_s, u"Bo"_s, u"Worth the early start"_s,
                    app::pickTextForCode(code, u"Like Bo's comment"_s, u"赞 Bo 的评论"_s, u"讚 Bo 的評論"_s)};
        case ShownPage::momentNotifications:
            // Only what the page shows as it opens. Bo's comment stands on another tab, and the
            // test asks for it after pressing that tab.
            return {u"Demo"_s, u"First hike of the year"_s};
        case ShownPage::subscribers:
            return {u"Demo"_s, u"@demo"_s, u"Zuvaro Team"_s, u"@zuvaro_team"_s};
        case ShownPage::wallet:
            return {u"256.50"_s, app::pickTextForCode(code, u"Hide balance"_s, u"隐藏余额"_s, u"隱藏餘額"_s),
                    app::pickTextForCode(code, u"Back"_s, u"返回"_s, u"返回"_s),
                    app::pickTextForCode(code, u"Top Up"_s, u"充值"_s, u"充值"_s)};
        case ShownPage::transactions:
            return {u"88.00"_s, u"Top up by card"_s};
        case ShownPage::settings:
            // The language row reads the language by its own name, so under English it must say
            // English and under simplified Chinese 简体中文.
            return {u"Demo"_s,
                    u"@demo"_s,
                    app::pickTextForCode(code, u"1 device"_s, u"1 台设备"_s, u"1 台裝置"_s),
                    app::pickTextForCode(code, u"English"_s, u"简体中文"_s, u"繁體中文"_s),
                    app::pickTextForCode(code, u"Follow System"_s, u"跟随系统"_s, u"跟隨系統"_s),
                    app::pickTextForCode(code, u"Set Emoji Status"_s, u"设置表情状态"_s, u"設定表情狀態"_s)};
        case ShownPage::privacySettings:
            // The two lists are not translations of each other: each names a different part of the
            // page, and only the online status, its value and the phone search switch appear in
            // both. The tables ask for this page in English and simplified Chinese only.
            if (language == app::AppLanguage::en)
                return {u"Last Seen and Online"_s, u"Everybody"_s, u"Phone Number"_s, u"My Contacts"_s,
                        u"Allow phone search"_s};
            return {u"在线状态"_s, u"所有人"_s, u"应用锁密码"_s,    u"未设置"_s,
                    u"自动锁定"_s, u"立即"_s,   u"允许手机号搜索"_s};
        case ShownPage::vip:
            // These are given in Chinese alone, so the table may list this page only with the
            // Chinese language.
            return {u"VIP 月卡"_s, u"¥30.00"_s, u"30天"_s, u"购买记录"_s};
        case ShownPage::vipOrders:
            // An order reads its plan with its price and status, as one name.
            return {app::pickTextForCode(code, u"VIP 月卡, ¥30.00, Paid"_s, u"VIP 月卡, ¥30.00, 已支付"_s,
                                         u"VIP 月卡, ¥30.00, 已付款"_s)};
    }
    return {};
}

void RootAccessibilityTest::railEntriesAreNamedTabsThatPress_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::newRow("simplified Chinese") << app::AppLanguage::zhCN;
    QTest::newRow("English") << app::AppLanguage::en;
}

void RootAccessibilityTest::railEntriesAreNamedTabsThatPress() {
    QFETCH(app::AppLanguage, language);
    QVERIFY(signIn());
    setLanguage(language);
    // Fetched in the language just set, so finding an entry by its name also shows that the rail
    // has followed the change.
    const QStringList names = shownTexts(ShownPage::rail, language);
    QWidget* rail = home()->findChild<QWidget*>(u"home_rail"_s);
    QVERIFY(rail);
    // An entry must be reachable by its name and offer the press action. The failure message lists
    // what the rail does hold, which shows whether the entry is absent or only named otherwise.
    for (const QString& name : names) {
        QAccessibleInterface* entry = testing::accessibleNamed(rail, name);
        QVERIFY2(entry, qPrintable(name + u" among\n"_s + listed(testing::accessibleElements(rail))));
        QVERIFY(entry->actionInterface());
        QVERIFY(entry->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // The tabs in the order they are shown, top to bottom.
    QStringList order;
    // Only elements with the tab role are gathered, so the avatar, a button, stays out. Comparing
    // whole lists also catches an additional tab, a doubled one or a changed order, which the
    // search by name above would let pass.
    for (QAccessibleInterface* element : testing::accessibleElements(rail)) {
        if (element->role() == QAccessible::PageTab)
            order.append(element->text(QAccessible::Name));
    }
    QCOMPARE(order, names);
    // Discover's Square tile presses into the moments feed as a tap does.
    testing::accessibleNamed(rail, names.at(2))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Filled by the wait below. It is looked up afresh on each try, because the tile is not there
    // until discover has opened.
    QAccessibleInterface* square = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            // Searched from the window and not from the rail, since the tile lies on the page. The
            // role is checked too, because another element may carry the same word as its name.
            square = testing::accessibleNamed(
                window(),
                app::pickTextForCode(app::appLanguageCode(language), u"Square"_s, u"广场"_s, u"廣場"_s));
            return square && square->role() == QAccessible::Button;
        },
        20s));
    square->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Read straight after the press with no wait: pressing through the accessible element has to
    // take effect at once.
    QCOMPARE(m_world->container().read(app::desktopNavIndexProvider).value(), app::kNavMoments);
    // Pressing Contacts does what its tap does, and the entry says it is the one shown.
    // It is a tab of a set, selected, not a box that is checked.
    QAccessibleInterface* contacts = testing::accessibleNamed(rail, names.at(1));
    QVERIFY(contacts->state().selectable);
    // The press on the Square tile has just made moments the shown page, so contacts must not be
    // selected yet. Without this check the one after the press would pass for an entry that is
    // selected all the time.
    QVERIFY(!contacts->state().selected);
    contacts->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_world->container().read(app::desktopNavIndexProvider).value(), app::kNavContacts);
    // The same interface is asked again, so the state has to be worked out when asked and not kept
    // from the time the element was made.
    QVERIFY(contacts->state().selected);
    QVERIFY(!contacts->state().checkable);
    QVERIFY(!testing::accessibleNamed(rail, names.at(0))->state().selected);
    // The avatar above the tabs is a button named by the user, the tab it opens its description.
    QAccessibleInterface* avatar =
        QAccessible::queryAccessibleInterface(home()->findChild<QWidget*>(u"rail_avatar_ring"_s));
    // The avatar is found by its object name because the user's name can be read elsewhere in the
    // window. Its name, Demo, says who it stands for, and the description, the last of the rail's
    // names, says where it leads.
    QCOMPARE(avatar->role(), QAccessible::Button);
    QCOMPARE(avatar->text(QAccessible::Name), u"Demo"_s);
    QCOMPARE(avatar->text(QAccessible::Description), names.last());
    avatar->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_world->container().read(app::desktopNavIndexProvider).value(), app::kNavSettings);
    // Asked of the whole window at the end, after the presses have led through discover, moments,
    // contacts and settings.
    const QList<QAccessibleInterface*> unnamed = testing::pressableWithoutName(window());
    QVERIFY2(unnamed.isEmpty(), qPrintable(listed(unnamed)));
}

void RootAccessibilityTest::pageReadsWhatItShows_data() {
    // Pages whose expected texts are seeded data alone, such as a user's profile or the
    // transactions, run once, in Chinese. Those with interface texts in both languages have a
    // second row in English.
    QTest::addColumn<ShownPage>("page");
    QTest::addColumn<app::AppLanguage>("language");
    const app::AppLanguage zh = app::AppLanguage::zhCN;
    const app::AppLanguage en = app::AppLanguage::en;
    QTest::newRow("group profile") << ShownPage::groupProfile << zh;
    QTest::newRow("group profile, English") << ShownPage::groupProfile << en;
    QTest::newRow("user profile") << ShownPage::userProfile << zh;
    QTest::newRow("channel profile") << ShownPage::channelProfile << zh;
    QTest::newRow("moments") << ShownPage::moments << zh;
    QTest::newRow("moment detail") << ShownPage::momentDetail << zh;
    QTest::newRow("moment detail, English") << ShownPage::momentDetail << en;
    QTest::newRow("moment notifications") << ShownPage::momentNotifications << zh;
    QTest::newRow("channel subscribers") << ShownPage::subscribers << zh;
    QTest::newRow("wallet") << ShownPage::wallet << zh;
    QTest::newRow("wallet, English") << ShownPage::wallet << en;
    QTest::newRow("transactions") << ShownPage::transactions << zh;
    QTest::newRow("settings") << ShownPage::settings << zh;
    QTest::newRow("settings, English") << ShownPage::settings << en;
    QTest::newRow("privacy settings") << ShownPage::privacySettings << zh;
    QTest::newRow("privacy settings, English") << ShownPage::privacySettings << en;
    QTest::newRow("vip") << ShownPage::vip << zh;
    QTest::newRow("vip orders") << ShownPage::vipOrders << zh;
    QTest::newRow("vip orders, English") << ShownPage::vipOrders << en;
}

void RootAccessibilityTest::pageReadsWhatItShows() {
    QFETCH(ShownPage, page);
    QFETCH(app::AppLanguage, language);
    QVERIFY(signIn());
    setLanguage(language);
    // The language is set first, so the page is built in it. The switch under an open page has a
    // test of its own.
    open(page);
    const QStringList expected = shownTexts(page, language);
    // Begins as the full list, so a wait that finds nothing leaves the expected texts in the
    // message.
    QStringList missing = expected;
    // The result is not checked here on purpose. The check below fails on the same condition but
    // can say which texts are missing and what the tree reads in their place.
    m_world->advanceUntil(
        [&] {
            missing = testing::textsMissingFromAccessibility(window(), expected);
            return missing.isEmpty();
        },
        10s);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s) + u" not read; the tree reads:\n"_s +
                                           testing::accessibleTexts(window()).join(u" | "_s)));
    // Whatever the page offers to press says what it is.
    QWidget* shown = pageWidget(page);
    // The texts were looked for in the whole window, where another part might read them; from here
    // on the page's own widget must be visible, and the checks keep to it.
    QVERIFY(shown);
    const QList<QAccessibleInterface*> unnamed = testing::pressableWithoutName(shown);
    QVERIFY2(unnamed.isEmpty(), qPrintable(listed(unnamed)));
    if (page == ShownPage::groupProfile) {
        // A profile row reads its count and presses like a tap; a member row opens that member.
        const QString code = app::appLanguageCode(language);
        QAccessibleInterface* media = testing::accessibleNamed(
            shown, app::pickTextForCode(code, u"Photos and Videos"_s, u"图片和视频"_s, u"圖片和影片"_s));
        QVERIFY(media);
        // No photo or video is seeded for this chat, so the count in the row is 0. The count
        // belongs in the description, which keeps the row's name fit to be found by.
        QCOMPARE(media->text(QAccessible::Description), u"0"_s);
        QVERIFY(media->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QAccessibleInterface* lina = testing::accessibleNamed(shown, u"Lina"_s);
        QVERIFY(lina);
        QCOMPARE(lina->role(), QAccessible::Button);
        // The owner's press opens the member's actions, read and pressed in the same way.
        lina->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QAccessibleInterface* view = nullptr;
        QVERIFY(m_world->advanceUntil(
            [&] {
                // The member's actions open in a window of their own, so each visible top-level
                // widget is searched and not the main window alone. The element found is kept in
                // view for the press that follows.
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->isVisible() && (view = testing::accessibleNamed(
                                                 top, app::pickTextForCode(code, u"View Profile"_s,
                                                                           u"查看资料"_s, u"查看資料"_s))))
                        return true;
                }
                return false;
            },
            10s));
        view->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        const QString linaId = QString::number(m_demo.lina);
        QVERIFY2(m_world->advanceUntil(
                     [&] {
                         const auto& panel = m_world->container().read(app::desktopProfileProvider).value();
                         // A profile may open in the side panel or as a route of its own. Either
                         // is accepted as long as it is Lina's, so the test does not fix which of
                         // the two the client picks.
                         return (panel->type == app::DesktopPanelType::user && panel->id == linaId) ||
                                m_world->root().router().location().startsWith(u"/user/"_s + linaId);
                     },
                     10s),
                 qPrintable(m_world->root().router().location()));
    }
    if (page == ShownPage::momentNotifications) {
        // The tab of what others did, pressed as a screen reader presses it, reads Bo's comment.
        QAccessibleInterface* received = testing::accessibleNamed(shown, u"收到的"_s);
        QVERIFY(received);
        received->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        const QStringList comment{u"Bo"_s, u"Count me in next time"_s, u"First hike of the year"_s};
        m_world->advanceUntil(
            [&] {
                // Searched inside the page and not the window: open() has also brought up the
                // moments feed, which may read the same moment and so hide that the page does not.
                missing = testing::textsMissingFromAccessibility(shown, comment);
                return missing.isEmpty();
            },
            10s);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    }
    // A switch tells its state, and a press asks for the other value as a tap does.
    const QList<app::SwitchTile*> switches = shown->findChildren<app::SwitchTile*>();
    // Keeps the loop below from passing without having checked anything: the privacy page must
    // have switches and no other listed page may. A page that gains its first switch has to be
    // allowed for here.
    QCOMPARE(switches.isEmpty(), page != ShownPage::privacySettings);
    for (app::SwitchTile* tile : switches) {
        // What a reader meets is the button inside the tile, so it is the button that must carry
        // the tile's title and value.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile->switchButton());
        QCOMPARE(element->text(QAccessible::Name), tile->title());
        QVERIFY(element->state().checkable);
        QCOMPARE(bool(element->state().checked), tile->value());
    }
    if (!switches.isEmpty()) {
        app::SwitchTile* tile = switches.first();
        // The value is noted before the press, because the tile may already show the new one
        // afterwards. If the switch was off, before is false and the signal must come once and
        // carry true.
        const bool before = tile->value();
        QSignalSpy asked(tile, &app::SwitchTile::changed);
        QAccessible::queryAccessibleInterface(tile->switchButton())
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toBool(), !before);
    }
}

void RootAccessibilityTest::controlsAreNamedInEitherLanguage_data() {
    QTest::addColumn<NamedPage>("page");
    QTest::addColumn<app::AppLanguage>("language");
    // The names the page must offer, the role the first must have.
    QTest::addColumn<QStringList>("names");
    const app::AppLanguage zh = app::AppLanguage::zhCN;
    const app::AppLanguage en = app::AppLanguage::en;
    // The names are the whole ones a reader hears, in the row's language. Clear is expected in
    // just the rows whose page gets a text typed into its search field.
    QTest::newRow("user search") << NamedPage::userSearch << zh
                                 << QStringList{u"返回"_s, u"清除"_s, u"搜索"_s};
    QTest::newRow("user search, English")
        << NamedPage::userSearch << en << QStringList{u"Back"_s, u"Clear"_s, u"Search"_s};
    QTest::newRow("global search") << NamedPage::globalSearch << zh << QStringList{u"清除"_s};
    QTest::newRow("global search, English") << NamedPage::globalSearch << en << QStringList{u"Clear"_s};
    QTest::newRow("group chat") << NamedPage::groupChat << zh
                                << QStringList{u"搜索消息"_s, u"更多选项"_s, u"消息"_s, u"聊天"_s};
    QTest::newRow("group chat, English")
        << NamedPage::groupChat << en
        << QStringList{u"Search Messages"_s, u"More Options"_s, u"Messages"_s, u"Chats"_s};
    QTest::newRow("in-chat search") << NamedPage::inChatSearch << zh << QStringList{u"返回"_s, u"清除"_s};
    QTest::newRow("in-chat search, English")
        << NamedPage::inChatSearch << en << QStringList{u"Back"_s, u"Clear"_s};
    QTest::newRow("add members") << NamedPage::addMembers << zh << QStringList{u"搜索"_s, u"搜索联系人"_s};
    QTest::newRow("add members, English")
        << NamedPage::addMembers << en << QStringList{u"Search"_s, u"Search contacts"_s};
    QTest::newRow("chat settings") << NamedPage::chatSettings << zh << QStringList{u"字体大小"_s};
    QTest::newRow("chat settings, English") << NamedPage::chatSettings << en << QStringList{u"Font Size"_s};
    QTest::newRow("registration") << NamedPage::registration << zh << QStringList{u"返回"_s};
    QTest::newRow("registration, English") << NamedPage::registration << en << QStringList{u"Back"_s};
}

void RootAccessibilityTest::controlsAreNamedInEitherLanguage() {
    QFETCH(NamedPage, page);
    QFETCH(app::AppLanguage, language);
    QFETCH(QStringList, names);
    const auto panel = [&](app::DesktopPanelType type, const QString& id) {
        m_world->container().read(app::desktopProfileProvider).set(app::makeDesktopProfileInfo(type, id));
    };
    // Waits for the field to be visible before filling it. The cast is unchecked, so the object
    // name given must belong to a QLineEdit.
    const auto typeInto = [&](const QString& field) {
        QVERIFY(m_world->advanceUntil([&] { return shownNamed(window(), field) != nullptr; }, 10s));
        static_cast<QLineEdit*>(shownNamed(window(), field))->setText(u"x"_s);
    };
    // Registration is for those without an account, so this row boots the client by the same steps
    // as signIn() but does not sign in.
    if (page == NamedPage::registration) {
        m_world->boot();
        m_world->root().resize(1400, 900);
        m_world->root().show();
        m_world->root().onFirstFrame();
        // Either sign shows that the client has finished starting and stands on a page for
        // signed-out users. Pushing the route sooner could see it replaced by the start-up's own
        // navigation.
        QVERIFY(m_world->advanceUntil(
            [&] {
                return shownNamed(window(), u"auth_back_button"_s) ||
                       m_world->root().router().location() == u"/login"_s;
            },
            20s));
        setLanguage(language);
        m_world->root().router().push(u"/register"_s);
        // Waits for the button once more, since the new page is built after the push.
        QVERIFY(m_world->advanceUntil([&] { return shownNamed(window(), u"auth_back_button"_s) != nullptr; },
                                      10s));
    } else {
        QVERIFY(signIn());
        setLanguage(language);
    }
    switch (page) {
        case NamedPage::userSearch:
            panel(app::DesktopPanelType::searchUsers, u"search_users"_s);
            typeInto(u"SearchUsersField"_s);
            break;
        case NamedPage::globalSearch:
            panel(app::DesktopPanelType::search, u"search"_s);
            typeInto(u"SearchField"_s);
            break;
        // Both begin by pressing the seeded group's row in the chat list as a user would. The
        // chat's header search button tells that the chat is open.
        case NamedPage::groupChat:
        case NamedPage::inChatSearch: {
            QAccessibleInterface* row = nullptr;
            QVERIFY(m_world->advanceUntil(
                [&] { return (row = testing::findPressable(window(), u"Weekend hikers"_s)) != nullptr; },
                20s));
            row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY(m_world->advanceUntil(
                [&] { return shownNamed(window(), u"chat_header_search"_s) != nullptr; }, 20s));
            // The search field exists only after the header's button has been pressed, so the
            // in-chat row goes on from the open chat.
            if (page == NamedPage::inChatSearch) {
                QAccessible::queryAccessibleInterface(shownNamed(window(), u"chat_header_search"_s))
                    ->actionInterface()
                    ->doAction(QAccessibleActionInterface::pressAction());
                typeInto(u"search_field"_s);
            }
            break;
        }
        case NamedPage::addMembers:
            // The sheet is reached from the group's profile: the panel is opened, its row is
            // pressed once visible, and the sheet's own search field shows that it is up.
            panel(app::DesktopPanelType::group, QString::number(m_demo.hikersChat));
            QVERIFY(m_world->advanceUntil([&] { return shownNamed(window(), u"addMembersRow"_s) != nullptr; },
                                          20s));
            QAccessible::queryAccessibleInterface(shownNamed(window(), u"addMembersRow"_s))
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY(m_world->advanceUntil(
                [&] { return shownNamed(window(), u"addMemberSearch"_s) != nullptr; }, 20s));
            break;
        case NamedPage::chatSettings:
            // The chat settings are a panel beside the settings page, so the rail is moved to
            // settings before the panel is asked for.
            m_world->container().read(app::desktopNavIndexProvider).set(app::kNavSettings);
            panel(app::DesktopPanelType::settingsChatSettings, u"chat"_s);
            QVERIFY(m_world->advanceUntil(
                [&] { return shownNamed(window(), u"fontSizeSlider"_s) != nullptr; }, 20s));
            break;
        case NamedPage::registration:
            break;
    }
    // The condition never holds, so this runs the client for the full 500 ms. What comes in
    // shortly after the page itself, such as the clear button after typing, is then in the tree
    // before the names are read.
    m_world->advanceUntil([] { return false; }, 500ms);
    for (const QString& name : names) {
        QVERIFY2(testing::accessibleNamed(window(), name),
                 qPrintable(name + u" among\n"_s + listed(testing::accessibleElements(window()))));
    }
    // Covers the whole window, so it also holds the rail and whatever stands beside the opened
    // page to the rule, not only the names the row lists.
    const QString unnamed = unnamedControls(window());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed));
}

void RootAccessibilityTest::namesFollowALanguageSwitch() {
    QVERIFY(signIn());
    // The language is not set before this, since the test begins in simplified Chinese, the
    // client's language at the start. Opening the privacy panel also brings up the settings page,
    // which gives two pages to watch.
    open(ShownPage::privacySettings);
    QVERIFY(m_world->advanceUntil([&] { return pageWidget(ShownPage::privacySettings) != nullptr; }, 10s));
    QWidget* settings = pageWidget(ShownPage::settings);
    // This one interface is kept across the switch. The name must change on the button that is
    // already there; a page that answered by building a new button would not pass for it.
    QAccessibleInterface* emoji =
        QAccessible::queryAccessibleInterface(settings->findChild<QAbstractButton*>(u"emojiStatusButton"_s));
    QVERIFY(emoji);
    QCOMPARE(emoji->text(QAccessible::Name), u"设置表情状态"_s);
    const QStringList chinese{u"设置表情状态"_s, u"二维码"_s, u"简体中文"_s};
    QCOMPARE(testing::textsMissingFromAccessibility(settings, chinese), QStringList());

    // The same screens, left open, answer in English after the switch, the rail included.
    setLanguage(app::AppLanguage::en);
    // Retries with the event loop running, as the new name may arrive a little after the language
    // has changed.
    QTRY_COMPARE(emoji->text(QAccessible::Name), u"Set Emoji Status"_s);
    QStringList english{u"Set Emoji Status"_s, u"QR Code"_s, u"English"_s, u"Back"_s,
                        u"Allow phone search"_s};
    // With the rail's five names the list covers the settings page, the privacy panel and the
    // rail, which are in view together, so one search of the window checks the three.
    english += shownTexts(ShownPage::rail, app::AppLanguage::en);
    QStringList missing;
    m_world->advanceUntil(
        [&] {
            missing = testing::textsMissingFromAccessibility(window(), english);
            return missing.isEmpty();
        },
        10s);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    // Nothing the window reads is left in Chinese: the panel's back arrow built before the switch
    // included.
    const QStringList read = testing::accessibleTexts(window());
    // Compares whole texts, so it finds an element that still reads exactly one of these and not a
    // longer text that contains one. The two added here come from the privacy panel, which the
    // first list, taken on the settings page, does not cover.
    for (const QString& text : chinese + QStringList{u"返回"_s, u"允许手机号搜索"_s})
        QVERIFY2(!read.contains(text), qPrintable(text));
    const QList<QAccessibleInterface*> unnamed =
        testing::pressableWithoutName(pageWidget(ShownPage::settings));
    QVERIFY2(unnamed.isEmpty(), qPrintable(listed(unnamed)));
}

void RootAccessibilityTest::signInPageNamesItsControls() {
    m_world->boot();
    m_world->root().resize(1400, 900);
    m_world->root().show();
    m_world->root().onFirstFrame();
    // The page may exist before it is shown, so the test waits twice: first for the widget, then
    // for it to be visible.
    QVERIFY(
        m_world->advanceUntil([&] { return m_world->root().findChild<app::LoginPage*>() != nullptr; }, 20s));
    auto* login = m_world->root().findChild<app::LoginPage*>();
    QVERIFY(m_world->advanceUntil([&] { return login->isVisible(); }, 20s));
    // The password's eye and the agreement's box say what they are; the fields' leading icons
    // are pictures, not buttons.
    for (QLineEdit* field : login->findChildren<QLineEdit*>())
        field->setText(u"x"_s);
    // Runs with the fields filled, so buttons that a field shows only once it has text are checked
    // as well.
    const QList<QAccessibleInterface*> unnamed = testing::pressableWithoutName(login);
    QVERIFY2(unnamed.isEmpty(), qPrintable(listed(unnamed)));
    // In Chinese because the language is left as the client starts. The press must change the name
    // from show to hide, so that a reader hears what the next press will do.
    QAccessibleInterface* eye = testing::accessibleNamed(login, u"显示密码"_s);
    QVERIFY(eye);
    eye->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(testing::accessibleNamed(login, u"隐藏密码"_s));
    const QStringList read = testing::accessibleTexts(login);
    // The agreement has to be read as one text that begins with the consent and names the privacy
    // policy within it, so the start and the title are looked for in the same string.
    QVERIFY(std::any_of(read.begin(), read.end(), [](const QString& text) {
        return text.startsWith(u"我已阅读并同意"_s) && text.contains(u"《隐私政策》"_s);
    }));
}

void RootAccessibilityTest::aSheetOpenAsItsPageGoesLeavesNothingBehind_data() {
    QTest::addColumn<bool>("signOut");
    QTest::newRow("signed out") << true;
    QTest::newRow("the client ends") << false;
}

// The group's add-members sheet is still open when its page goes with the home page (a sign-out)
// or with the whole client. Closing it gives back what it covered while those widgets are being
// destroyed; nothing the toolkit then makes for a reader may outlive them, or the next widget at
// an address of theirs is hidden from a reader with all it holds.
void RootAccessibilityTest::aSheetOpenAsItsPageGoesLeavesNothingBehind() {
    QFETCH(bool, signOut);
    QVERIFY(signIn());
    // A count of zero before the sheet opens ties whatever is counted at the end to this row and
    // not to an earlier one in the same process.
    QCOMPARE(testing::accessibleInterfacesOfGoneWidgets(), 0);
    m_world->container()
        .read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::group, QString::number(m_demo.hikersChat)));
    QVERIFY(m_world->advanceUntil([&] { return shownNamed(window(), u"addMembersRow"_s) != nullptr; }, 20s));
    QAccessible::queryAccessibleInterface(shownNamed(window(), u"addMembersRow"_s))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The sheet must really be open before its page goes, or the row would pass without having
    // tried the case.
    QVERIFY(
        m_world->advanceUntil([&] { return shownNamed(window(), u"addMemberSearch"_s) != nullptr; }, 20s));
    if (signOut) {
        m_world->await(m_world->container().read(app::authServiceProvider).logout());
        // Asks for no home page at all, hidden ones included. The interfaces can be counted only
        // once those widgets have been destroyed; a page merely out of view would not have closed
        // its sheet yet.
        QVERIFY(m_world->advanceUntil(
            [&] { return m_world->root().findChildren<app::HomeDesktopPage*>().isEmpty(); }, 20s));
        QVERIFY(m_world->advanceUntil([&] { return m_world->visible<app::LoginPage>() != nullptr; }, 20s));
    } else {
        // The sheet, the page and the window go in one step. From here on only functions that do
        // not touch the world may be called.
        m_world.reset();
    }
    QCOMPARE(testing::accessibleInterfacesOfGoneWidgets(), 0);
}

void RootAccessibilityTest::togglesAndTabsSayTheirState_data() {
    QTest::addColumn<ShownPage>("page");
    QTest::addColumn<app::AppLanguage>("language");
    // Gives each page a row in both languages, the second with a longer tag: moments and then
    // moments, English.
    for (const auto& [name, page] :
         {std::pair{"group profile", ShownPage::groupProfile}, std::pair{"moments", ShownPage::moments}}) {
        QTest::newRow(name) << page << app::AppLanguage::zhCN;
        QTest::newRow(QByteArray(QByteArray(name) + ", English").constData()) << page << app::AppLanguage::en;
    }
}

void RootAccessibilityTest::togglesAndTabsSayTheirState() {
    QFETCH(ShownPage, page);
    QFETCH(app::AppLanguage, language);
    QVERIFY(signIn());
    setLanguage(language);
    open(page);
    // The page has loaded what it shows before anything on it is pressed.
    const QStringList expected = shownTexts(page, language);
    // The element to press could otherwise be found on a page still loading and be replaced once
    // its data arrives.
    QVERIFY(m_world->advanceUntil(
        [&] { return testing::textsMissingFromAccessibility(window(), expected).isEmpty(); }, 10s));
    const QString code = app::appLanguageCode(language);
    // What turns on and off reads as a check box that says whether it is on; the group's mute says
    // it anew once pressed.
    const QString name = page == ShownPage::groupProfile
                             ? app::pickTextForCode(code, u"Mute"_s, u"免打扰"_s, u"勿擾"_s)
                             : app::pickTextForCode(code, u"Like"_s, u"点赞"_s, u"按讚"_s);
    // Left by the wait below on the element it found. On failure the message lists the window's
    // elements, so a control with another name or role can be recognised.
    QAccessibleInterface* toggle = nullptr;
    QVERIFY2(m_world->advanceUntil(
                 [&] { return (toggle = testing::accessibleNamed(window(), name)) != nullptr; }, 10s),
             qPrintable(listed(testing::accessibleElements(window()))));
    QCOMPARE(toggle->role(), QAccessible::CheckBox);
    QVERIFY(toggle->state().checkable);
    // Both begin off. The group has not been muted, and of the two seeded moments Bo likes the one
    // and Lina the other, so whichever Like is found first is not one Demo has given.
    QVERIFY(!toggle->state().checked);
    // The moments rows end here: only the mute is pressed and followed to its new state.
    if (page != ShownPage::groupProfile)
        return;
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY2(m_world->advanceUntil(
                 [&] {
                     // Looked up again on each try and not read from toggle, since the page may
                     // rebuild the control when the new state comes in. The null check covers the
                     // moment in between.
                     QAccessibleInterface* now = testing::accessibleNamed(window(), name);
                     return now && now->state().checked;
                 },
                 10s),
             qPrintable(listed(testing::accessibleElements(window()))));
}

void RootAccessibilityTest::theUserSearchTabsReadAlike_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::newRow("simplified Chinese") << app::AppLanguage::zhCN;
    QTest::newRow("English") << app::AppLanguage::en;
}

void RootAccessibilityTest::theUserSearchTabsReadAlike() {
    QFETCH(app::AppLanguage, language);
    QVERIFY(signIn());
    setLanguage(language);
    m_world->container()
        .read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::searchUsers, u"search_users"_s));
    QWidget* search = nullptr;
    QWidget* nearby = nullptr;
    QVERIFY(m_world->advanceUntil(
        [&] {
            // Only the first tab's visibility is asked for, with the second merely having to
            // exist. The pointers are set anew on each try, so they belong to the panel that is up
            // when the wait ends.
            search = window()->findChild<QWidget*>(u"SearchSegment"_s);
            nearby = window()->findChild<QWidget*>(u"NearbySegment"_s);
            return search && nearby && search->isVisible();
        },
        10s));
    // Both are tabs of the page, named, the shown one selected; neither is a box that is checked.
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(search);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(nearby);
    // The same rules are put to both, so a tab cannot differ from its neighbour in role or in the
    // states it offers, whichever is selected.
    for (QAccessibleInterface* tab : {first, second}) {
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QVERIFY2(!tab->text(QAccessible::Name).isEmpty(), qPrintable(testing::describeAccessible(tab)));
        QVERIFY(tab->state().selectable);
        QVERIFY(!tab->state().checkable);
    }
    QVERIFY(first->state().selected);
    QVERIFY(!second->state().selected);
    // Pressing the other shows it, and it is the selected one.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Both halves are needed: a tab that became selected while the other stayed so would leave a
    // reader with two current tabs.
    QVERIFY(m_world->advanceUntil([&] { return second->state().selected && !first->state().selected; }, 5s));
}

// The test class is declared in this source file and not in a header, so its moc file has to be
// included below, after the class.
ZUVARO_TEST_MAIN(RootAccessibilityTest)
#include "tst_root_accessibility.moc"
