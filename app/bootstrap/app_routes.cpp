/*
 * Describes every location of the app as a route whose closures build the page later, so no page
 * widget exists while the table is being put together. Most entries go through `pageOf`, which
 * needs only a kind and a view closure. Conversations and announcements have builders of their
 * own, because they compute a view key per account and can pass new arguments to a widget that
 * already exists. The home shell gives one view to all its branches. The closures hold plain
 * pointers to the container and the sign-in service, so both must outlive the routes and the
 * router made from them.
 */
#include "app/bootstrap/app_routes.h"

#include "app/core/models/chat.h"
#include "app/core/router/app_router.h"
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
#include "app/features/home/pages/home_page.h"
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
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using router::Page;
using router::PageBuilder;
using router::PageKind;
using router::Route;
using router::RouterState;
using ViewBuilder = std::function<QWidget*(const RouterState&)>;

// Pages inside the embedding desktop home get true; the router builds pages of their own.
constexpr bool kNotEmbedded = false;

// Wraps a view closure into a builder for pages that need neither a key nor an update: `viewKey`
// and `update` keep their defaults. The state given to the builder is ignored here; the view
// closure receives its own state when it is called, and reads path and query parameters from that
// one.
PageBuilder pageOf(PageKind kind, ViewBuilder view) {
    return [kind, view = std::move(view)](const RouterState&) {
        Page page;
        page.kind = kind;
        // Copied, not moved: the builder can be called again for a later visit and must still hold
        // its closure then.
        page.view = view;
        return page;
    };
}

// Lets entries without nested routes leave out the last argument. Nested entries are written with
// relative paths, such as `new` under `/contacts`, while top-level ones start with a slash.
Route route(const QString& path, const QString& name, PageBuilder page, QList<Route> children = {}) {
    return Route{path, name, std::move(page), std::move(children)};
}

// Keeps an absent parameter as an empty optional, so each caller decides what absence means: some
// replace it with an empty string, others hand the optional on to the page.
std::optional<QString> query(const RouterState& state, const QString& key) {
    return state.queryParameter(key);
}

// By value name; a missing or unknown one is a private chat.
ChatType chatTypeByName(const std::optional<QString>& name) {
    // An empty optional compares unequal to any text, so a missing name needs no check of its own
    // and falls through to the last return. The match is case-sensitive: `group` gives a group
    // chat, `Group` a private one.
    if (name == u"group") {
        return ChatType::group;
    }
    if (name == u"channel") {
        return ChatType::channel;
    }
    return ChatType::private_;
}

// The builder reads the account each time it runs, not when the table is made, so a route table
// built before sign-in still yields keys for whoever is signed in later.
PageBuilder chatDetailPage(ProviderContainer* container, const AuthService* auth) {
    return [container, auth](const RouterState& state) {
        // Chat `42` opened under account `7` gives `chatDetail_42_7`. The query values are left
        // out on purpose of the key's role: another `messageId` or `action` for the same chat
        // produces the same key, and such changes travel through `update` below.
        const QString key =
            u"chatDetail_"_s + state.pathParameter(u"chatId"_s) + u'_' + auth->state().accountId();
        Page page;
        page.kind = PageKind::standard;
        page.viewKey = key;
        // The key is captured by value because this closure outlives the builder call. The inner
        // `state` hides the outer one, so the arguments come from the state the view is built
        // with.
        page.view = [container, key](const RouterState& state) -> QWidget* {
            return new ChatDetailPage(*container, state.pathParameter(u"chatId"_s),
                                      query(state, u"name"_s).value_or(QString()), query(state, u"avatar"_s),
                                      chatTypeByName(query(state, u"type"_s)), query(state, u"action"_s),
                                      kNotEmbedded, query(state, u"messageId"_s), key);
        };
        // Hands over the same query values as the constructor call above, with the same fallbacks;
        // an argument added to one usually belongs in the other too. The chat id is not passed, as
        // it is part of the key and so fixed for the view.
        page.update = [](QWidget* widget, const RouterState& state) {
            // The cast yields null for a widget of another class, and the update then does
            // nothing.
            if (auto* chat = qobject_cast<ChatDetailPage*>(widget)) {
                chat->updateArguments(query(state, u"name"_s).value_or(QString()), query(state, u"avatar"_s),
                                      chatTypeByName(query(state, u"type"_s)), query(state, u"action"_s),
                                      query(state, u"messageId"_s));
            }
        };
        return page;
    };
}

// Same scheme as `chatDetailPage`, with the name as the only query argument.
PageBuilder announcementPage(ProviderContainer* container, const AuthService* auth) {
    return [container, auth](const RouterState& state) {
        // Channel `42` under account `7` gives `channel_42_7`; the prefix keeps it apart from the
        // key of a chat with the same id.
        const QString key =
            u"channel_"_s + state.pathParameter(u"channelId"_s) + u'_' + auth->state().accountId();
        Page page;
        page.kind = PageKind::standard;
        page.viewKey = key;
        page.view = [container, key](const RouterState& state) -> QWidget* {
            return new OfficialAnnouncementPage(*container, state.pathParameter(u"channelId"_s),
                                                query(state, u"name"_s).value_or(QString()), key);
        };
        page.update = [](QWidget* widget, const RouterState& state) {
            if (auto* channel = qobject_cast<OfficialAnnouncementPage*>(widget)) {
                // A location without a name sets an empty one here, just as at construction; it
                // does not keep the earlier name.
                channel->updateArguments(query(state, u"name"_s).value_or(QString()));
            }
        };
        return page;
    };
}

// Every location of the shell shows the desktop home, which embeds its own panels; the branch
// pages are declared for the locations only.
router::ShellRoute homeShell(ProviderContainer* c) {
    // Each inner brace below is one branch, a list of routes that here holds a single top-level
    // route with its nested ones.
    router::ShellRoute shell;
    shell.key = u"home"_s;
    shell.branches = {
        {route(u"/home"_s, u"chats"_s,
               pageOf(PageKind::noTransition,
                      [c](const RouterState&) { return new ChatPage(*c, kNotEmbedded); }))},
        {route(u"/contacts"_s, u"contacts"_s,
               pageOf(PageKind::noTransition,
                      [c](const RouterState&) { return new ContactsPage(*c, kNotEmbedded); }),
               {route(u"new"_s, u"newContact"_s,
                      pageOf(PageKind::fullScreenDialog,
                             [c](const RouterState&) {
                                 // No search text is passed from here; `/search-users` opens the
                                 // same page class with the text from its query.
                                 return new NewContactPage(*c, kNotEmbedded, std::nullopt);
                             }))})},
        {route(u"/portal"_s, u"portal"_s,
               pageOf(PageKind::noTransition,
                      [c](const RouterState&) { return new CustomPortalPage(*c, kNotEmbedded); }))},
        {route(u"/discover"_s, u"discover"_s,
               pageOf(PageKind::noTransition,
                      [c](const RouterState&) { return new DiscoverPage(*c, kNotEmbedded); }),
               {route(u"square"_s, u"discoverSquare"_s,
                      pageOf(PageKind::standard,
                             [c](const RouterState&) { return new MomentsPage(*c, kNotEmbedded, true); }))})},
        {route(u"/settings"_s, u"settings"_s,
               pageOf(PageKind::noTransition,
                      [c](const RouterState&) { return new SettingsPage(*c, kNotEmbedded); }),
               {route(u"profile"_s, u"profile"_s,
                      pageOf(PageKind::standard,
                             [c](const RouterState&) { return new ProfilePage(*c, kNotEmbedded); })),
                route(u"chat-settings"_s, u"chatSettings"_s,
                      pageOf(PageKind::standard,
                             [c](const RouterState&) { return new ChatSettingsPage(*c, kNotEmbedded); })),
                route(u"personalization"_s, u"personalization"_s,
                      pageOf(PageKind::standard,
                             [c](const RouterState&) { return new PersonalizationPage(*c); }))})},
    };
    // One view for the whole shell, kept while the location moves between its branches.
    shell.page = [c](const RouterState&) {
        Page page;
        page.kind = PageKind::standard;
        // A constant, so every branch location yields the same key; a value taken from the state
        // here would break the sharing of the one view.
        page.viewKey = u"home"_s;
        // Only the container is passed: the page learns nothing about the location through this
        // call.
        page.view = [c](const RouterState&) { return new HomePage(*c); };
        return page;
    };
    return shell;
}

}  // namespace

// Both references are kept as pointers inside the returned routes, so neither object may go before
// the list or a router that uses it.
QList<router::RouteEntry> appRoutes(ProviderContainer& container, const AuthService& auth) {
    // The closures copy this pointer, which stays valid after the function returns as long as the
    // container lives.
    ProviderContainer* c = &container;
    // Shorthand for the commonest kind; entries with another transition call `pageOf` directly.
    const auto standard = [](ViewBuilder view) { return pageOf(PageKind::standard, std::move(view)); };
    return {
        route(u"/"_s, u"splash"_s,
              pageOf(PageKind::fade, [c](const RouterState&) { return new SplashPage(*c); })),
        route(u"/chat/:chatId"_s, u"chatDetail"_s, chatDetailPage(c, &auth)),
        route(u"/channel/:channelId"_s, u"channel"_s, announcementPage(c, &auth)),
        route(u"/search"_s, u"search"_s, standard([c](const RouterState& state) {
                  // Without a `query` parameter the page receives an empty optional, not an empty
                  // string.
                  return new SearchPage(*c, kNotEmbedded, query(state, u"query"_s));
              })),
        route(u"/group/edit/:chatId"_s, u"groupEdit"_s, standard([c](const RouterState& state) {
                  return new GroupEditPage(*c, state.pathParameter(u"chatId"_s), kNotEmbedded);
              })),
        route(u"/user/:userId"_s, u"userProfile"_s, standard([c](const RouterState& state) {
                  // The query key is spelled `chat_id`, unlike the path parameter `chatId` of
                  // other routes; a link that uses the wrong spelling simply arrives without a
                  // value.
                  return new UserProfilePage(*c, state.pathParameter(u"userId"_s), query(state, u"name"_s),
                                             query(state, u"avatar"_s), query(state, u"chat_id"_s),
                                             kNotEmbedded);
              })),
        route(u"/group/:groupId/profile"_s, u"groupProfile"_s, standard([c](const RouterState& state) {
                  return new GroupProfilePage(*c, state.pathParameter(u"groupId"_s), query(state, u"name"_s),
                                              query(state, u"avatar"_s), kNotEmbedded);
              })),
        route(u"/channel/:channelId/profile"_s, u"channelProfile"_s, standard([c](const RouterState& state) {
                  // Name and avatar stay optional here, whereas the announcement page for the same
                  // channel gets an empty string for a missing name.
                  return new ChannelProfilePage(*c, state.pathParameter(u"channelId"_s),
                                                query(state, u"name"_s), query(state, u"avatar"_s),
                                                kNotEmbedded);
              })),
        route(u"/scan"_s, u"qrScanner"_s,
              standard([c](const RouterState&) { return new QRScannerPage(*c); })),
        route(u"/search-users"_s, u"searchUsers"_s,
              pageOf(PageKind::fullScreenDialog,
                     [c](const RouterState& state) {
                         return new NewContactPage(*c, kNotEmbedded, query(state, u"query"_s));
                     })),
        route(u"/call"_s, u"call"_s,
              pageOf(PageKind::call, [c](const RouterState&) { return new CallPage(*c); })),
        route(u"/meeting/:meetingId"_s, u"meeting"_s, standard([c](const RouterState& state) {
                  // The meeting id comes from the path; the chat and the name may be absent and
                  // are then passed as empty optionals.
                  return new MeetingPage(*c, state.pathParameter(u"meetingId"_s), query(state, u"chat_id"_s),
                                         query(state, u"name"_s));
              })),
        homeShell(c),
        route(u"/wallet"_s, u"wallet"_s, standard([c](const RouterState&) { return new WalletPage(*c); }),
              {
                  route(u"recharge"_s, u"recharge"_s,
                        standard([c](const RouterState&) { return new RechargePage(*c); })),
                  route(u"payment-result"_s, u"paymentResult"_s, standard([c](const RouterState& state) {
                            return new PaymentResultPage(*c, query(state, u"out_trade_no"_s));
                        })),
                  route(u"withdraw"_s, u"withdraw"_s,
                        standard([c](const RouterState&) { return new WithdrawPage(*c); })),
                  route(u"transactions"_s, u"transactions"_s,
                        standard([c](const RouterState&) { return new TransactionListPage(*c); })),
                  route(u"set-password"_s, u"setPayPassword"_s, standard([c](const RouterState& state) {
                            // Only the exact text `true` counts: `update=1`, `update=TRUE` and a
                            // missing parameter all give false.
                            return new SetPayPasswordPage(*c, query(state, u"update"_s) == u"true");
                        })),
              }),
        route(u"/vip"_s, u"vip"_s, standard([c](const RouterState&) { return new VipCenterPage(*c); }),
              {route(u"orders"_s, u"vipOrders"_s,
                     standard([c](const RouterState&) { return new VipOrdersPage(*c); }))}),
        route(u"/login"_s, u"login"_s,
              pageOf(PageKind::fade, [c](const RouterState&) { return new LoginPage(*c); })),
        route(u"/forgot-password"_s, u"forgotPassword"_s,
              standard([c](const RouterState&) { return new ForgotPasswordPage(*c); })),
        route(u"/bind-phone"_s, u"bindPhone"_s,
              standard([c](const RouterState&) { return new BindPhonePage(*c); })),
        route(u"/register"_s, u"register"_s,
              standard([c](const RouterState&) { return new RegisterPage(*c); })),
    };
}

// The closure runs when the router is read from a container, not when this constant is
// initialised. Reading it also reads the sign-in service, so the overrides of the session hooks
// must be in the container before that.
const Provider<router::Router> appRouterProvider(u"appRouterProvider"_s, [](ProviderContainer& container) {
    return makeAppRouter(container, appRoutes(container, container.read(authServiceProvider)));
});

}  // namespace zuvaro::app
