/*
 * Sends the application's route table through a real router and a shown view, then compares the
 * resulting pages with expected strings. Each page is reduced to text naming its class and
 * arguments, so a row can state a whole page stack in one line, bottom page first. Three worlds,
 * each holding one sign-in state, are built once and shared by the tests; a test therefore starts
 * by navigating, because the router still stands where the previous one left it. The account
 * switch gets a world of its own, since it would change who is signed in for the others. Other
 * tests read the route table directly, or check that widgets and desktop state outlive navigation.
 */
#include "app/bootstrap/app_routes.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/router/platform_utils.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/forgot_password_page.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/pages/register_page.h"
#include "app/features/auth/pages/splash_page.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/channel/pages/official_announcement_page.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/contacts/pages/new_contact_page.h"
#include "app/features/discover/pages/discover_page.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/pages/home_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/keyed_view.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/moments/pages/moments_page.h"
#include "app/features/portal/pages/custom_portal_page.h"
#include "app/features/profile/pages/channel_profile_page.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/features/qr/pages/qr_scanner_page.h"
#include "app/features/search/pages/search_page.h"
#include "app/features/settings/pages/bind_phone_page.h"
#include "app/features/settings/pages/chat_settings_page.h"
#include "app/features/settings/pages/personalization_page.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/features/settings/pages/settings_page.h"
#include "app/features/vip/pages/vip_center_page.h"
#include "app/features/vip/pages/vip_orders_page.h"
#include "app/features/wallet/pages/payment_result_page.h"
#include "app/features/wallet/pages/recharge_page.h"
#include "app/features/wallet/pages/set_pay_password_page.h"
#include "app/features/wallet/pages/transaction_list_page.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/features/wallet/pages/withdraw_page.h"
#include "framework/router/location.h"
#include "framework/router/router_view.h"
#include "tests/app_router/router_world.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::router::PageKind;

namespace {

QString text(const std::optional<QString>& value) {
    return value ? *value : u"<none>"_s;
}

QString text(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// There is no default case, so the compiler can warn when an enumerator is added without a name
// here. The empty string is reached only by a value outside the enumerators.
QString text(ChatType type) {
    switch (type) {
        case ChatType::private_:
            return u"private"_s;
        case ChatType::group:
            return u"group"_s;
        case ChatType::channel:
            return u"channel"_s;
    }
    return {};
}

// Gives the kind as text, so that a failed comparison prints a readable word and the data rows can
// hold plain strings.
QString kindName(PageKind kind) {
    switch (kind) {
        case PageKind::standard:
            return u"standard"_s;
        case PageKind::fullScreenDialog:
            return u"fullScreenDialog"_s;
        case PageKind::fade:
            return u"fade"_s;
        case PageKind::noTransition:
            return u"noTransition"_s;
        case PageKind::call:
            return u"call"_s;
    }
    return {};
}

// A page's class with everything it was built with.
QString describe(const QWidget* widget) {
    // qobject_cast yields null for a null widget, so a null pointer falls through every branch
    // here and ends as "nothing". It also accepts subclasses, so if one of these pages derived
    // from another, the derived class would have to be tested first.
    if (const auto* p = qobject_cast<const ChatDetailPage*>(widget)) {
        // The arguments go into a single arg() call on purpose: it fills the markers in one pass,
        // so an id or name that itself contains something like %2 is not substituted again, as it
        // could be with chained calls.
        return u"ChatDetailPage(%1, name=%2, avatar=%3, type=%4, action=%5, embedded=%6, messageId=%7, key=%8)"_s
            .arg(p->chatId(), p->chatName(), text(p->avatarUrl()), text(p->chatType()), text(p->action()),
                 text(p->embedded()), text(p->messageId()), p->viewKey());
    }
    if (const auto* p = qobject_cast<const OfficialAnnouncementPage*>(widget)) {
        return u"OfficialAnnouncementPage(%1, name=%2, key=%3)"_s.arg(p->channelId(), p->channelName(),
                                                                      p->viewKey());
    }
    if (const auto* p = qobject_cast<const SearchPage*>(widget)) {
        return u"SearchPage(embedded=%1, query=%2)"_s.arg(text(p->embedded()), text(p->initialQuery()));
    }
    if (const auto* p = qobject_cast<const NewContactPage*>(widget)) {
        return u"NewContactPage(embedded=%1, query=%2)"_s.arg(text(p->embedded()), text(p->initialQuery()));
    }
    if (const auto* p = qobject_cast<const GroupEditPage*>(widget)) {
        return u"GroupEditPage(%1, embedded=%2)"_s.arg(p->chatId(), text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const UserProfilePage*>(widget)) {
        return u"UserProfilePage(%1, name=%2, avatar=%3, chatId=%4, embedded=%5)"_s.arg(
            p->userId(), text(p->name()), text(p->avatar()), text(p->chatId()), text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const GroupProfilePage*>(widget)) {
        return u"GroupProfilePage(%1, name=%2, avatar=%3, embedded=%4)"_s.arg(
            p->groupId(), text(p->name()), text(p->avatar()), text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const ChannelProfilePage*>(widget)) {
        return u"ChannelProfilePage(%1, name=%2, avatar=%3, embedded=%4)"_s.arg(
            p->channelId(), text(p->name()), text(p->avatar()), text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const MeetingPage*>(widget)) {
        return u"MeetingPage(%1, chatId=%2, name=%3)"_s.arg(p->meetingId(), text(p->chatId()),
                                                            text(p->name()));
    }
    if (const auto* p = qobject_cast<const PaymentResultPage*>(widget)) {
        return u"PaymentResultPage(outTradeNo=%1)"_s.arg(p->outTradeNo());
    }
    if (const auto* p = qobject_cast<const SetPayPasswordPage*>(widget)) {
        return u"SetPayPasswordPage(hasPassword=%1)"_s.arg(text(p->hasPassword()));
    }
    if (const auto* p = qobject_cast<const MomentsPage*>(widget)) {
        return u"MomentsPage(embedded=%1, backButton=%2)"_s.arg(text(p->embedded()),
                                                                text(p->showBackButton()));
    }
    if (const auto* p = qobject_cast<const ChatPage*>(widget)) {
        return u"ChatPage(embedded=%1)"_s.arg(text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const ContactsPage*>(widget)) {
        return u"ContactsPage(embedded=%1)"_s.arg(text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const CustomPortalPage*>(widget)) {
        return u"CustomPortalPage(embedded=%1)"_s.arg(text(p->embedded()));
    }
    if (const auto* p = qobject_cast<const DiscoverPage*>(widget)) {
        return u"DiscoverPage(embedded=%1)"_s.arg(text(p->embedded()));
    }
    // This page and the next two expose the flag as inDesktopPanel(), but it is printed as
    // "embedded" so that expected strings read the same for every page with such a flag.
    if (const auto* p = qobject_cast<const SettingsPage*>(widget)) {
        return u"SettingsPage(embedded=%1)"_s.arg(text(p->inDesktopPanel()));
    }
    if (const auto* p = qobject_cast<const ProfilePage*>(widget)) {
        return u"ProfilePage(embedded=%1)"_s.arg(text(p->inDesktopPanel()));
    }
    if (const auto* p = qobject_cast<const ChatSettingsPage*>(widget)) {
        return u"ChatSettingsPage(embedded=%1)"_s.arg(text(p->inDesktopPanel()));
    }
    // The object name is required as well as the type. A plain QLabel, such as the one pushed in
    // pagesOutsideTheTable, must not pass for an error page and would be described as unknown.
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label && label->objectName() == u"pageNotFound") {
        return u"Error(%1)"_s.arg(label->text());
    }
    // Pages without arguments: their class.
    for (const QMetaObject* meta :
         {&SplashPage::staticMetaObject, &LoginPage::staticMetaObject, &ForgotPasswordPage::staticMetaObject,
          &RegisterPage::staticMetaObject, &CallPage::staticMetaObject, &QRScannerPage::staticMetaObject,
          &HomePage::staticMetaObject, &WalletPage::staticMetaObject, &RechargePage::staticMetaObject,
          &PaymentResultPage::staticMetaObject, &WithdrawPage::staticMetaObject,
          &TransactionListPage::staticMetaObject, &VipCenterPage::staticMetaObject,
          &VipOrdersPage::staticMetaObject, &PersonalizationPage::staticMetaObject,
          &BindPhonePage::staticMetaObject}) {
        // Compares meta-objects for identity, unlike the casts above: a subclass of a listed page
        // does not match and is reported as unknown.
        if (widget && widget->metaObject() == meta) {
            // Keeps only what follows the last "::", so a class name qualified by namespaces is
            // reduced to its bare name, such as SplashPage.
            return QString::fromLatin1(meta->className()).section(u"::"_s, -1);
        }
    }
    // An unlisted class still yields its name, so a page added to the routes but not to describe()
    // fails its row with a message that tells which class is missing.
    return widget ? u"unknown "_s + QString::fromLatin1(widget->metaObject()->className()) : u"nothing"_s;
}

// A world in one sign-in state with a view of its router.
struct ShownWorld {
    // Declared before the view, which is built on this world's router. Members are destroyed in
    // reverse order, so the view goes first and never outlives the router it shows; swapping the
    // two fields would break that.
    RouterWorld world;
    std::unique_ptr<router::RouterView> view;

    // Brings the world up in a fixed order and returns false as soon as a step fails. The view
    // exists only once the restore has succeeded, so shown() may be called only after enter() got
    // that far. With signIn false the world stays signed out and the result is still true. The
    // phone is given to both accounts; an empty one together with require_phone_bind produces the
    // state in which binding is due.
    bool enter(bool signIn, const QJsonObject& settings = {}, const QString& phone = u"+1 555 0100"_s) {
        if (!world.start(settings)) {
            return false;
        }
        // Both accounts exist before boot, although only alice is ever signed in here. Bob is
        // there for conversationViewsBelongToOneAccount, which switches to him later.
        world.addAccount(u"alice"_s, {{u"phone"_s, phone}});
        world.addAccount(u"bob"_s, {{u"phone"_s, phone}});
        world.boot();
        if (!world.waitRestored()) {
            return false;
        }
        world.loadSettings();
        view = std::make_unique<router::RouterView>(world.router());
        // With transitions off, a test can read the pages straight after go() instead of waiting
        // for an animation to end.
        view->setAnimationsEnabled(false);
        // A real size and a shown widget make the layouts run; homeSurvivesAPushAndPop needs a
        // sidebar whose width is above zero.
        view->resize(800, 600);
        view->show();
        // Signing in comes last, when the view is already following the router. The short circuit
        // skips it when signIn is false.
        return !signIn || world.signIn(u"alice"_s);
    }

    // Describes the view's pages in the order the view lists them, parent before child:
    // "/wallet/recharge" gives "WalletPage | RechargePage". Comparing the whole string also
    // catches a page too many or too few.
    QString shown() const {
        QStringList pages;
        for (const QWidget* page : view->pages()) {
            pages.append(describe(page));
        }
        return pages.join(u" | "_s);
    }
};

// Names the world in which a data row runs, because the same location can lead elsewhere in
// another sign-in state.
enum class Where { signedIn, signedOut, bindDue };

}  // namespace

// Lets Where be a column type for QTest::addColumn and QFETCH. The macro has to stand at global
// scope, hence its place after the unnamed namespace closes.
Q_DECLARE_METATYPE(Where)

class AppRoutesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Signing in applies the account's language; each case starts in English.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }
    void cleanupTestCase();

    void everyLocation_data();
    void everyLocation();
    void shellBranchesDeclareTheirPages();
    void errorPageSpeaksTheInterfaceLanguage_data();
    void errorPageSpeaksTheInterfaceLanguage();
    void conversationViewsBelongToOneAccount();
    void theSameConversationKeepsItsView();
    void pagesOutsideTheTable();
    void homeSurvivesAPushAndPop();

private:
    // Returns a borrowed pointer; the fields below keep ownership until cleanupTestCase.
    ShownWorld* world(Where where);

    // The three worlds live for the whole run, which spares a boot per data row. The price is
    // shared state: a test that signs out, or changes provider values without putting them back,
    // would disturb those that run after it.
    std::unique_ptr<ShownWorld> m_signedIn;
    std::unique_ptr<ShownWorld> m_signedOut;
    std::unique_ptr<ShownWorld> m_bindDue;
};

// A failed QVERIFY here makes Qt Test skip the test functions, so they can use the three worlds
// without checking for null.
void AppRoutesTest::initTestCase() {
    // Qt Test calls init() before each test function but not before this one, so English has to be
    // set here as well.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_signedIn = std::make_unique<ShownWorld>();
    QVERIFY(m_signedIn->enter(true));
    m_signedOut = std::make_unique<ShownWorld>();
    QVERIFY(m_signedOut->enter(false));
    m_bindDue = std::make_unique<ShownWorld>();
    // Signed in, but with the setting that demands a phone and an account whose phone is empty.
    // That combination is what keeps "/bind-phone" from being redirected.
    QVERIFY(m_bindDue->enter(true, {{u"require_phone_bind"_s, true}}, u""_s));
}

void AppRoutesTest::cleanupTestCase() {
    m_signedIn.reset();
    m_signedOut.reset();
    m_bindDue.reset();
}

ShownWorld* AppRoutesTest::world(Where where) {
    switch (where) {
        case Where::signedIn:
            return m_signedIn.get();
        case Where::signedOut:
            return m_signedOut.get();
        case Where::bindDue:
            return m_bindDue.get();
    }
    return nullptr;
}

// A row gives the world, the location to open, the expected name and kind of the top entry, and
// the pages shown. The column names must match the variables in QFETCH, and the values must be
// streamed in the order the columns are added.
void AppRoutesTest::everyLocation_data() {
    QTest::addColumn<Where>("where");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pages");

    const Where in = Where::signedIn;
    QTest::newRow("splash") << in << "/"
                            << "splash"
                            << "fade"
                            << "SplashPage";
    // The query values are percent-decoded before they reach the page: "Ann%20Lee" arrives as "Ann
    // Lee" and the avatar as a full URL. The view key joins the page name, the chat id and the
    // account's id, here chatDetail_7_uuid-alice.
    QTest::newRow("chat, every argument")
        << in
        << "/chat/"
           "7?name=Ann%20Lee&avatar=https%3A%2F%2Fm.example%2Fa.png&type=group&action=video&messageId=m9"
        << "chatDetail"
        << "standard"
        << "ChatDetailPage(7, name=Ann Lee, avatar=https://m.example/a.png, type=group, action=video, "
           "embedded=false, messageId=m9, key=chatDetail_7_uuid-alice)";
    QTest::newRow("chat, no arguments")
        << in << "/chat/7"
        << "chatDetail"
        << "standard"
        << "ChatDetailPage(7, name=, avatar=<none>, type=private, action=<none>, embedded=false, "
           "messageId=<none>, key=chatDetail_7_uuid-alice)";
    // An empty "name=" gives the page the same name as leaving it out, as the row before shows.
    QTest::newRow("chat, channel type, empty name")
        << in << "/chat/8?type=channel&name="
        << "chatDetail"
        << "standard"
        << "ChatDetailPage(8, name=, avatar=<none>, type=channel, action=<none>, embedded=false, "
           "messageId=<none>, key=chatDetail_8_uuid-alice)";
    // A type that is not recognised falls back to private and does not reject the location; the
    // action beside it is still passed on.
    QTest::newRow("chat, unknown type is private")
        << in << "/chat/8?type=secret&action=call"
        << "chatDetail"
        << "standard"
        << "ChatDetailPage(8, name=, avatar=<none>, type=private, action=call, embedded=false, "
           "messageId=<none>, key=chatDetail_8_uuid-alice)";
    // The id has to be encoded before it goes into a path. Written raw, the slash would start
    // another segment, "?" the query and "#" the fragment. The page and its key get the decoded id
    // a/b?c#d.
    QTest::newRow("chat, id with separators")
        << in << u"/chat/"_s + router::encodePathSegment(u"a/b?c#d"_s) + u"?name=x"_s << "chatDetail"
        << "standard"
        << "ChatDetailPage(a/b?c#d, name=x, avatar=<none>, type=private, action=<none>, embedded=false, "
           "messageId=<none>, key=chatDetail_a/b?c#d_uuid-alice)";
    QTest::newRow("announcements") << in << "/channel/9?name=News"
                                   << "channel"
                                   << "standard"
                                   << "OfficialAnnouncementPage(9, name=News, key=channel_9_uuid-alice)";
    QTest::newRow("announcements, no name") << in << "/channel/9"
                                            << "channel"
                                            << "standard"
                                            << "OfficialAnnouncementPage(9, name=, key=channel_9_uuid-alice)";
    QTest::newRow("search") << in << "/search?query=hello%20there"
                            << "search"
                            << "standard"
                            << "SearchPage(embedded=false, query=hello there)";
    QTest::newRow("search, no query") << in << "/search"
                                      << "search"
                                      << "standard"
                                      << "SearchPage(embedded=false, query=<none>)";
    QTest::newRow("group edit") << in << "/group/edit/5"
                                << "groupEdit"
                                << "standard"
                                << "GroupEditPage(5, embedded=false)";
    // The query spells this argument chat_id, while the page exposes it as chatId.
    QTest::newRow("user profile") << in << "/user/3?name=Bo&avatar=b.png&chat_id=12"
                                  << "userProfile"
                                  << "standard"
                                  << "UserProfilePage(3, name=Bo, avatar=b.png, chatId=12, embedded=false)";
    QTest::newRow("user profile, no arguments")
        << in << "/user/3"
        << "userProfile"
        << "standard"
        << "UserProfilePage(3, name=<none>, avatar=<none>, chatId=<none>, embedded=false)";
    QTest::newRow("group profile") << in << "/group/4/profile?name=G"
                                   << "groupProfile"
                                   << "standard"
                                   << "GroupProfilePage(4, name=G, avatar=<none>, embedded=false)";
    // Shares its prefix with "/channel/9" but is a route of its own: the profile is shown alone,
    // with no announcement page beneath it.
    QTest::newRow("channel profile") << in << "/channel/8/profile?avatar=c.png"
                                     << "channelProfile"
                                     << "standard"
                                     << "ChannelProfilePage(8, name=<none>, avatar=c.png, embedded=false)";
    QTest::newRow("scanner") << in << "/scan"
                             << "qrScanner"
                             << "standard"
                             << "QRScannerPage";
    // Opens the page that the shell also declares under "/contacts/new", but as a top-level route
    // with its own name, so it is shown as itself and not inside the home.
    QTest::newRow("user search") << in << "/search-users?query=bob"
                                 << "searchUsers"
                                 << "fullScreenDialog"
                                 << "NewContactPage(embedded=false, query=bob)";
    QTest::newRow("call") << in << "/call"
                          << "call"
                          << "call"
                          << "CallPage";
    // The meeting id is encoded like the chat id above, since m#1/2 holds both a fragment sign and
    // a separator. "Stand%20up" comes back as "Stand up".
    QTest::newRow("meeting") << in
                             << u"/meeting/"_s + router::encodePathSegment(u"m#1/2"_s) +
                                    u"?chat_id=7&name=Stand%20up"_s
                             << "meeting"
                             << "standard"
                             << "MeetingPage(m#1/2, chatId=7, name=Stand up)";
    QTest::newRow("meeting, no arguments") << in << "/meeting/m1"
                                           << "meeting"
                                           << "standard"
                                           << "MeetingPage(m1, chatId=<none>, name=<none>)";

    // Every location of the home shell shows the desktop home.
    QTest::newRow("home") << in << "/home"
                          << "chats"
                          << "standard"
                          << "HomePage";
    // The top name is that of the route inside the shell, but the kind is that of the shell's own
    // page. It therefore reads standard here, although the contacts route itself declares
    // noTransition.
    QTest::newRow("contacts") << in << "/contacts"
                              << "contacts"
                              << "standard"
                              << "HomePage";
    // The same holds for a nested route: newContact declares fullScreenDialog, as
    // shellBranchesDeclareTheirPages checks, yet the stack's top entry is the home with kind
    // standard.
    QTest::newRow("new contact") << in << "/contacts/new"
                                 << "newContact"
                                 << "standard"
                                 << "HomePage";
    QTest::newRow("portal") << in << "/portal"
                            << "portal"
                            << "standard"
                            << "HomePage";
    QTest::newRow("discover") << in << "/discover"
                              << "discover"
                              << "standard"
                              << "HomePage";
    QTest::newRow("square") << in << "/discover/square"
                            << "discoverSquare"
                            << "standard"
                            << "HomePage";
    QTest::newRow("settings") << in << "/settings"
                              << "settings"
                              << "standard"
                              << "HomePage";
    QTest::newRow("own profile") << in << "/settings/profile"
                                 << "profile"
                                 << "standard"
                                 << "HomePage";
    QTest::newRow("chat settings") << in << "/settings/chat-settings"
                                   << "chatSettings"
                                   << "standard"
                                   << "HomePage";
    QTest::newRow("personalization") << in << "/settings/personalization"
                                     << "personalization"
                                     << "standard"
                                     << "HomePage";

    // Child pages stand above their parent's.
    QTest::newRow("wallet") << in << "/wallet"
                            << "wallet"
                            << "standard"
                            << "WalletPage";
    // Opening the child location directly still puts the wallet page underneath, so going back has
    // somewhere to lead.
    QTest::newRow("recharge") << in << "/wallet/recharge"
                              << "recharge"
                              << "standard"
                              << "WalletPage | RechargePage";
    // Only out_trade_no is handed to the page, and it is trimmed after decoding: "%20P77%20"
    // becomes " P77 " and then "P77". The other parameter has no effect on the page.
    QTest::newRow("payment result") << in << "/wallet/payment-result?order=77&out_trade_no=%20P77%20"
                                    << "paymentResult"
                                    << "standard"
                                    << "WalletPage | PaymentResultPage(outTradeNo=P77)";
    QTest::newRow("withdraw") << in << "/wallet/withdraw"
                              << "withdraw"
                              << "standard"
                              << "WalletPage | WithdrawPage";
    QTest::newRow("transactions") << in << "/wallet/transactions"
                                  << "transactions"
                                  << "standard"
                                  << "WalletPage | TransactionListPage";
    // The update parameter decides hasPassword, and only the exact text "true" turns it on. The
    // two rows that follow show that leaving it out, or writing "TRUE", gives false.
    QTest::newRow("change pay password") << in << "/wallet/set-password?update=true"
                                         << "setPayPassword"
                                         << "standard"
                                         << "WalletPage | SetPayPasswordPage(hasPassword=true)";
    QTest::newRow("set pay password") << in << "/wallet/set-password"
                                      << "setPayPassword"
                                      << "standard"
                                      << "WalletPage | SetPayPasswordPage(hasPassword=false)";
    QTest::newRow("pay password, other value") << in << "/wallet/set-password?update=TRUE"
                                               << "setPayPassword"
                                               << "standard"
                                               << "WalletPage | SetPayPasswordPage(hasPassword=false)";
    QTest::newRow("vip") << in << "/vip"
                         << "vip"
                         << "standard"
                         << "VipCenterPage";
    QTest::newRow("vip orders") << in << "/vip/orders"
                                << "vipOrders"
                                << "standard"
                                << "VipCenterPage | VipOrdersPage";

    // These pages are opened while signed out, the state in which their locations are left alone
    // and not redirected.
    const Where out = Where::signedOut;
    QTest::newRow("login") << out << "/login"
                           << "login"
                           << "fade"
                           << "LoginPage";
    QTest::newRow("forgot password") << out << "/forgot-password"
                                     << "forgotPassword"
                                     << "standard"
                                     << "ForgotPasswordPage";
    QTest::newRow("register") << out << "/register"
                              << "register"
                              << "standard"
                              << "RegisterPage";
    QTest::newRow("bind phone") << Where::bindDue << "/bind-phone"
                                << "bindPhone"
                                << "standard"
                                << "BindPhonePage";

    // No route: the error page, with no redirect even when signed out.
    QTest::newRow("unknown") << out << "/nowhere"
                             << ""
                             << "standard"
                             << "Error(Page not found: /nowhere)";
    // The message carries the location with its query, so what was asked for can be read in full
    // from the page.
    QTest::newRow("unknown, query kept") << in << "/nowhere?x=1"
                                         << ""
                                         << "standard"
                                         << "Error(Page not found: /nowhere?x=1)";
    // A path without the id does not match the chat route with an empty id; it matches nothing.
    QTest::newRow("missing id") << in << "/chat"
                                << ""
                                << "standard"
                                << "Error(Page not found: /chat)";
    QTest::newRow("too deep") << in << "/chat/7/8"
                              << ""
                              << "standard"
                              << "Error(Page not found: /chat/7/8)";
    // A known parent is not enough. When the rest of the path matches no child, the error page
    // stands alone and no wallet page is put under it.
    QTest::newRow("unknown child") << in << "/wallet/nothing"
                                   << ""
                                   << "standard"
                                   << "Error(Page not found: /wallet/nothing)";
}

// Runs one row in the world it names. The checks go from the router outwards: the final location,
// the top route's name and kind, then the widgets the view really built.
void AppRoutesTest::everyLocation() {
    QFETCH(Where, where);
    QFETCH(QString, location);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, pages);
    ShownWorld* shown = world(where);
    router::Router& router = shown->world.router();
    // From a page outside the table's locations, so that nothing is kept from an earlier row.
    router.go(u"/nowhere-at-all"_s);
    router.go(location);
    // The expected location is parsed and printed again, so a row may spell its escapes
    // differently from the router's canonical form. The comparison also proves that no redirect
    // took place.
    QCOMPARE(router.location(), router::Location::parse(location).toString());
    QCOMPARE(router.topName(), name);
    QCOMPARE(kindName(router.stack().constLast().page.kind), kind);
    QCOMPARE(shown->shown(), pages);
}

// In everyLocation the shell's locations all appear as HomePage, which hides what the branches
// declare. The route table is therefore built afresh and its page builders are called directly,
// without a router.
void AppRoutesTest::shellBranchesDeclareTheirPages() {
    RouterWorld& world = m_signedIn->world;
    const QList<router::RouteEntry> routes = appRoutes(world.container(), world.auth());
    QStringList top;
    const router::ShellRoute* shell = nullptr;
    // An entry is either a plain route or the shell. Plain routes are listed by name and the shell
    // by a marker, so the list pins the order of the top-level table as well as its contents.
    for (const router::RouteEntry& entry : routes) {
        if (const auto* route = std::get_if<router::Route>(&entry)) {
            top.append(route->name);
        } else {
            // Points into the local list of routes, which is never changed and lives until the
            // test ends, so the pointer stays valid.
            shell = &std::get<router::ShellRoute>(entry);
            top.append(u"<home shell>"_s);
        }
    }
    QCOMPARE(top, (QStringList{u"splash"_s, u"chatDetail"_s, u"channel"_s, u"search"_s, u"groupEdit"_s,
                               u"userProfile"_s, u"groupProfile"_s, u"channelProfile"_s, u"qrScanner"_s,
                               u"searchUsers"_s, u"call"_s, u"meeting"_s, u"<home shell>"_s, u"wallet"_s,
                               u"vip"_s, u"login"_s, u"forgotPassword"_s, u"bindPhone"_s, u"register"_s}));
    // Guards the uses of the pointer below; without a shell entry it would still be null.
    QVERIFY(shell);

    // What each branch declares, built the way a navigator of the branch would build it.
    QStringList declared;
    // Stored in a std::function because the lambda calls itself for child routes, and an auto
    // variable could not be used in its own initializer.
    std::function<void(const router::Route&, int)> visit = [&](const router::Route& route, int branch) {
        const router::RouterState state;
        const router::Page page = route.page(state);
        // The widget is built without a parent, so the unique_ptr is what frees it at the end of
        // each visit.
        std::unique_ptr<QWidget> widget(page.view(state));
        // The number is filled in by a separate arg() call because the call with several arguments
        // takes only strings. The first call replaces %1 and the second fills %2 to %4.
        declared.append(
            u"%1 %2 %3 %4"_s.arg(branch).arg(route.name, kindName(page.kind), describe(widget.get())));
        // A parent is recorded before its children, so "2 contacts" precedes "2 newContact".
        // Children carry their parent's branch number.
        for (const router::Route& child : route.routes) {
            visit(child, branch);
        }
    };
    for (qsizetype branch = 0; branch < shell->branches.size(); ++branch) {
        for (const router::Route& route : shell->branches.at(branch)) {
            // Branches are counted from 1 in the expected list, so index 0 gives "1 chats".
            visit(route, int(branch) + 1);
        }
    }
    QCOMPARE(declared, (QStringList{
                           u"1 chats noTransition ChatPage(embedded=false)"_s,
                           u"2 contacts noTransition ContactsPage(embedded=false)"_s,
                           u"2 newContact fullScreenDialog NewContactPage(embedded=false, query=<none>)"_s,
                           u"3 portal noTransition CustomPortalPage(embedded=false)"_s,
                           u"4 discover noTransition DiscoverPage(embedded=false)"_s,
                           u"4 discoverSquare standard MomentsPage(embedded=false, backButton=true)"_s,
                           u"5 settings noTransition SettingsPage(embedded=false)"_s,
                           u"5 profile standard ProfilePage(embedded=false)"_s,
                           u"5 chatSettings standard ChatSettingsPage(embedded=false)"_s,
                           u"5 personalization standard PersonalizationPage"_s,
                       }));
}

// The escape in the query must survive into the message: the page shows %2F, not a slash, in each
// language.
void AppRoutesTest::errorPageSpeaksTheInterfaceLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en") << AppLanguage::en << "Page not found: /nowhere?from=%2Fchat";
    QTest::newRow("zhTW") << AppLanguage::zhTW << "頁面不存在: /nowhere?from=%2Fchat";
    QTest::newRow("zhCN") << AppLanguage::zhCN << "页面不存在: /nowhere?from=%2Fchat";
}

void AppRoutesTest::errorPageSpeaksTheInterfaceLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    router::Router& router = m_signedOut->world.router();
    // Moves away from any error page left by the row before, so that the next go() has to build a
    // new one.
    router.go(u"/login"_s);
    // The text is chosen when the page is built.
    AppLocalizations::setCurrentLanguage(language);
    router.go(u"/nowhere?from=%2Fchat"_s);
    // Set back before the checks, since a failing one leaves the function at once. The page keeps
    // the text it was built with, so the label still shows the language under test.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    const auto* label = qobject_cast<QLabel*>(m_signedOut->view->currentPage());
    QVERIFY(label);
    QCOMPARE(label->text(), expected);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
}

// Signs out and in as somebody else at the same location. It needs a world of its own, because the
// other tests expect alice to stay signed in and check for her id in the keys.
void AppRoutesTest::conversationViewsBelongToOneAccount() {
    ShownWorld shown;
    QVERIFY(shown.enter(true));
    router::Router& router = shown.world.router();
    router.go(u"/chat/7"_s);
    // A QPointer turns null when its widget is deleted, which is how the last check on it can tell
    // that alice's view is really gone.
    QPointer<QWidget> first = shown.view->currentPage();
    QCOMPARE(qobject_cast<ChatDetailPage*>(first.data())->viewKey(), u"chatDetail_7_uuid-alice"_s);

    shown.world.signOut();
    // Signing out redirects to the login page and remembers the place: "/chat/7" is carried,
    // encoded, as %2Fchat%2F7.
    QCOMPARE(router.location(), u"/login?redirect=%2Fchat%2F7"_s);
    QVERIFY(shown.world.signIn(u"bob"_s));
    // Signing in follows the remembered redirect, so bob lands on the location alice had open. The
    // chat id is the same and only the account part of the key differs, which is what forces a new
    // view.
    QCOMPARE(router.location(), u"/chat/7"_s);
    const auto* second = qobject_cast<ChatDetailPage*>(shown.view->currentPage());
    QVERIFY(second);
    QCOMPARE(second->viewKey(), u"chatDetail_7_uuid-bob"_s);
    // Waits because the old page may be deleted later from the event loop and not during the
    // navigation itself.
    QTRY_VERIFY(!first);

    router.go(u"/channel/3"_s);
    QCOMPARE(qobject_cast<OfficialAnnouncementPage*>(shown.view->currentPage())->viewKey(),
             u"channel_3_uuid-bob"_s);
}

// The reverse of the account test: with the same id and account the view key does not change, so
// the widget has to be kept and updated.
void AppRoutesTest::theSameConversationKeepsItsView() {
    router::Router& router = m_signedIn->world.router();
    router.go(u"/chat/7?name=A&messageId=1"_s);
    QPointer<QWidget> view = m_signedIn->view->currentPage();
    // Opened again for the same account: the same view, told the new arguments.
    router.go(u"/chat/7?name=B&type=group&action=call"_s);
    // Compares pointers, not descriptions: a rebuilt page with the right arguments would look the
    // same but would have lost its internal state.
    QCOMPARE(m_signedIn->view->currentPage(), view.data());
    QCOMPARE(describe(view),
             u"ChatDetailPage(7, name=B, avatar=<none>, type=group, action=call, embedded=false, "
             "messageId=<none>, key=chatDetail_7_uuid-alice)"_s);

    router.go(u"/channel/3?name=A"_s);
    view = m_signedIn->view->currentPage();
    router.go(u"/channel/3?name=B"_s);
    QCOMPARE(m_signedIn->view->currentPage(), view.data());
    QCOMPARE(describe(view), u"OfficialAnnouncementPage(3, name=B, key=channel_3_uuid-alice)"_s);

    // Another conversation is another view.
    router.go(u"/chat/8"_s);
    QVERIFY(m_signedIn->view->currentPage() != view.data());
}

// Gives the desktop home a recognisable state, covers it with a pushed page, pops that, and checks
// that the same widget returns with its state intact.
void AppRoutesTest::homeSurvivesAPushAndPop() {
    router::Router& router = m_signedIn->world.router();
    ProviderContainer& container = m_signedIn->world.container();
    router.go(u"/home"_s);
    QPointer<HomePage> home = qobject_cast<HomePage*>(m_signedIn->view->currentPage());
    QVERIFY(home && home->desktop());
    // This state lives in providers of the shared container and not in the page, so it has to be
    // put back at the end of the test.
    container.read(desktopNavIndexProvider).set(1);
    container.read(selectedChatIdProvider).set(u"7"_s);
    // Lets the provider changes reach the page before its mode and width are taken as the
    // reference values.
    QCoreApplication::processEvents();
    const HomeDesktopPage::ContentMode mode = home->desktop()->contentMode();
    const int width = home->desktop()->sidebar()->width();
    QVERIFY(width > 0);

    // push() adds a page on top of the current stack, whereas go() would replace the location and
    // could drop the home.
    router.push(u"/chat/9"_s);
    QVERIFY(m_signedIn->view->currentPage() != home.data());
    QVERIFY(home);  // the shell stays under the pushed page
    router.pop();
    // Waits for the home to become current again, as the view may need the event loop to finish
    // removing the popped page.
    QTRY_COMPARE(m_signedIn->view->currentPage(), home.data());
    QCOMPARE(router.location(), u"/home"_s);
    QCOMPARE(container.read(desktopNavIndexProvider).value(), 1);
    QCOMPARE(container.read(selectedChatIdProvider).value(), std::optional<QString>(u"7"_s));
    QCOMPARE(home->desktop()->contentMode(), mode);
    QCOMPARE(home->desktop()->sidebar()->width(), width);
    // Clears the selection and the navigation index, so that tests running later find the shared
    // world's home in its initial state.
    container.read(selectedChatIdProvider).set(std::nullopt);
    container.read(desktopNavIndexProvider).set(0);
}

// Pages can be pushed from a widget builder without an entry in the route table. The test shows
// how such a page is named and what it leaves alone.
void AppRoutesTest::pagesOutsideTheTable() {
    router::Router& router = m_signedIn->world.router();
    router.go(u"/discover/square"_s);
    QWidget* built = nullptr;
    // The builder keeps the pointer it returns, so the test can check that the view shows this
    // very widget and that the builder was called at all.
    pushPageRoute(router, u"momentDetail"_s, [&built] {
        built = new QLabel(u"moment"_s);
        return built;
    });
    QCOMPARE(router.topName(), u"momentDetail"_s);
    // The name on top is the pushed page's, but the location stays that of the page below, because
    // the pushed page has no path of its own.
    QCOMPARE(router.location(), u"/discover/square"_s);
    QCOMPARE(router.stack().constLast().page.kind, PageKind::standard);
    QVERIFY(router.stack().constLast().page.opaque);
    QVERIFY(built);
    QCOMPARE(m_signedIn->view->currentPage(), built);
    // Popping may delete the pushed label, so the pointer to it is not used after this line.
    router.pop();
    QCOMPARE(describe(m_signedIn->view->currentPage()), u"HomePage"_s);

    // Pins the platform answers the suite depends on: the desktop layout is in use, which is why
    // shell locations show the desktop home, and the device is reported as Windows.
    QVERIFY(PlatformUtils::useDesktopLayout(m_signedIn->view.get()));
    QCOMPARE(PlatformUtils::deviceType(), u"windows"_s);
    QCOMPARE(PlatformUtils::platformName(), u"Windows"_s);
}

// The moc output is included after this because the test class, with its Q_OBJECT macro, is
// defined in a source file and not in a header.
ZUVARO_TEST_MAIN(AppRoutesTest)
#include "tst_app_routes.moc"
