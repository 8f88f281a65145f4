/*
 * Checks where the app router sends a user for each sign-in state, first through the functions
 * that build and check redirect targets, then through a real router over a service double. Table
 * rows name a session state, a location and the location expected after the rules have run; a
 * SessionWorld brings a world into that state. Settled worlds are shared between rows and torn
 * down at the end, while the initial and loading states are built anew for each row. The last
 * tests change the session or the settings under a live router and check that it moves without a
 * call to go or push.
 */
#include "app/core/router/app_redirect.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "tests/app_router/router_world.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/test_class_runner.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A QString column cannot tell "no value" from an empty text, so this marker stands for nullopt,
// both as input and as expected result.
const QString kNone = u"<none>"_s;

std::optional<QString> optionalText(const QString& text) {
    return text == kNone ? std::nullopt : std::optional<QString>(text);
}

// The sign-in states the redirect rules tell apart.
enum class Session { initial, loading, signedOut, signedIn, bindDue };

// Passed to RouterWorld::start, so it reaches both the document the double serves and the stored
// copy.
const QJsonObject kBindRequired{{u"require_phone_bind"_s, true}};

// A world in `session`, with the router read. "bindDue": signed in, settings require a phone
// and the user's phone is only blanks.
struct SessionWorld {
    // Declared before `signIn`, so it is destroyed after it; the pending task is let go while the
    // world still stands.
    RouterWorld world;
    // Set only for Session::loading; in the other states it stays null and the destructor has
    // nothing to wait for.
    std::shared_ptr<Pending<api::ApiResponse<QJsonValue>>> signIn;

    // Brings the world into `session` and returns whether it really got there. Call it once on a
    // fresh world, since it starts the double and boots the container.
    bool enter(Session session) {
        const bool bindDue = session == Session::bindDue;
        if (!world.start(bindDue ? kBindRequired : QJsonObject{})) {
            return false;
        }
        // Only blanks for bindDue: the phone field is present but must count as missing. Together
        // with the changed settings this is all that sets bindDue apart from signedIn.
        world.addAccount(u"alice"_s, {{u"phone"_s, bindDue ? u"   "_s : u"+1 555 0100"_s}});
        world.boot();
        // Leaves before anything runs the event loop, because the restore would otherwise end and
        // the state would no longer be initial.
        if (session == Session::initial) {
            world.router();
            return world.auth().state().status == AuthStatus::initial;
        }
        if (!world.waitRestored()) {
            return false;
        }
        world.loadSettings();
        world.router();
        switch (session) {
            case Session::loading:
                // The task is kept instead of awaited, so the state is still loading when the
                // caller looks at the router.
                signIn = world.startSignIn(u"alice"_s);
                return world.auth().state().status == AuthStatus::loading;
            case Session::signedOut:
                return world.auth().state().status == AuthStatus::unauthenticated;
            // Covers signedIn and bindDue, which take the same step here; their difference was
            // laid down in the settings and the account above.
            default:
                return world.signIn(u"alice"_s);
        }
    }

    ~SessionWorld() {
        // A sign-in still running ends while its owners live.
        if (signIn) {
            if (!QTest::qWaitFor([this] { return signIn->done(); }, 5000)) {
                qWarning("The sign-in did not end");
            }
        }
    }
};

}  // namespace

// Lets Session be a column type in the data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(Session)

class AppRouterRedirectsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();
    void safeTargets_data();
    void safeTargets();
    void locationsWithRedirect_data();
    void locationsWithRedirect();

    void startsOnTheSplashWhateverTheState_data();
    void startsOnTheSplashWhateverTheState();
    void redirectRules_data();
    void redirectRules();

    void signingInOnTheLoginPageLandsOnTheSavedTarget();
    void signingOutAnywhereLeadsToTheLoginPage();
    void bindingThePhoneReleasesTheUser();
    void aChangeOfTheSettingsAloneRunsTheRules();

private:
    // Initial and loading pass on their own: each row gets a fresh world. The settled states
    // are shared by the rows that ask for them.
    SessionWorld* worldIn(Session session);

    // Filled on demand by worldIn, one world per state. Rows that share a world also share its
    // router, so each row has to navigate itself and not rely on where the last one stopped.
    std::map<Session, std::unique_ptr<SessionWorld>> m_settled;
    std::unique_ptr<SessionWorld> m_passing;
};

// Tears the worlds down here, while the test application still runs: their teardown waits on the
// event loop.
void AppRouterRedirectsTest::cleanupTestCase() {
    m_passing.reset();
    m_settled.clear();
}

// Returns null when the state could not be reached. A settled world that failed leaves an empty
// slot in the map, so the next row asking for it tries again. The pointer to a passing world is
// good only until the next passing row or until m_passing is reset.
SessionWorld* AppRouterRedirectsTest::worldIn(Session session) {
    if (session == Session::initial || session == Session::loading) {
        // Drops the old world first. The assignment below would build the new one before
        // destroying the old, and two worlds would be alive together.
        m_passing.reset();
        m_passing = std::make_unique<SessionWorld>();
        return m_passing->enter(session) ? m_passing.get() : nullptr;
    }
    std::unique_ptr<SessionWorld>& world = m_settled[session];
    if (!world) {
        world = std::make_unique<SessionWorld>();
        if (!world->enter(session)) {
            world.reset();
        }
    }
    return world.get();
}

// Each row gives a raw target and what safeInAppRedirect makes of it. Accepted are paths inside
// the app, returned trimmed and normalised; everything with a scheme or host, without a leading
// slash, or leading to the splash or a sign-in page gives no value.
void AppRouterRedirectsTest::safeTargets_data() {
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << kNone << kNone;
    QTest::newRow("empty") << "" << kNone;
    QTest::newRow("blanks") << "   " << kNone;
    QTest::newRow("path") << "/chat/7"
                          << "/chat/7";
    QTest::newRow("trimmed, query kept") << "  /chat/7?type=group \n"
                                         << "/chat/7?type=group";
    QTest::newRow("fragment kept") << "/x?a=1#top"
                                   << "/x?a=1#top";
    // %37 is the digit 7 and needs no escape, so it is decoded, while the bare space gains one:
    // the same place always has the same spelling.
    QTest::newRow("escapes normalised") << "/chat/%37?name=Ann Lee"
                                        << "/chat/7?name=Ann%20Lee";
    // Decoding %2F here would turn the one id "a/b" into two path segments and name another
    // location.
    QTest::newRow("encoded slash stays one segment") << "/chat/a%2Fb"
                                                     << "/chat/a%2Fb";
    QTest::newRow("absolute address") << "https://evil.example/x" << kNone;
    QTest::newRow("script pseudo-address") << "javascript:alert(1)" << kNone;
    QTest::newRow("other scheme") << "mailto:a@example.com" << kNone;
    QTest::newRow("two slashes and a host") << "//evil.example/x" << kNone;
    QTest::newRow("three slashes") << "///x" << kNone;
    QTest::newRow("relative path") << "chat/7" << kNone;
    QTest::newRow("query only") << "?redirect=/x" << kNone;
    QTest::newRow("fragment only") << "#top" << kNone;
    // The bracket of the IPv6 host is never closed, so this cannot be parsed at all.
    QTest::newRow("not a URI") << "http://[::1" << kNone;
    QTest::newRow("login") << "/login" << kNone;
    QTest::newRow("login with query") << "/login?redirect=%2Fchat%2F7" << kNone;
    // %6C is the letter l: the path is compared after decoding, so an escaped spelling of /login
    // is refused too.
    QTest::newRow("login escaped") << "/%6Cogin" << kNone;
    QTest::newRow("register") << "/register" << kNone;
    QTest::newRow("forgot password") << "/forgot-password" << kNone;
    QTest::newRow("splash") << "/" << kNone;
    QTest::newRow("splash with query") << "/?redirect=%2Fhome" << kNone;
    // The sign-in pages are matched by their whole path, not by prefix.
    QTest::newRow("below login is no auth path") << "/login/next"
                                                 << "/login/next";
    // Accepted here although it is part of the sign-in flow; whether the user stays there is left
    // to the redirect rules.
    QTest::newRow("bind phone") << "/bind-phone"
                                << "/bind-phone";
}

void AppRouterRedirectsTest::safeTargets() {
    QFETCH(QString, candidate);
    QFETCH(QString, expected);
    QCOMPARE(safeInAppRedirect(optionalText(candidate)).value_or(kNone), expected);
}

// Each row gives a location and the login and splash locations that carry it in their redirect
// parameter. A location that is no valid target is dropped, leaving plain /login and /.
void AppRouterRedirectsTest::locationsWithRedirect_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("splash");

    QTest::newRow("path and query") << "/chat/7?type=group"
                                    << "/login?redirect=%2Fchat%2F7%3Ftype%3Dgroup"
                                    << "/?redirect=%2Fchat%2F7%3Ftype%3Dgroup";
    // The space is escaped twice: normalising the target makes it %20, and putting that into the
    // query turns its percent sign into %25, giving %2520. The other reserved characters are
    // escaped once.
    QTest::newRow("every reserved character")
        << "/x?a='b'(c)!*&d=e f"
        << "/login?redirect=%2Fx%3Fa%3D%27b%27%28c%29%21%2A%26d%3De%2520f"
        << "/?redirect=%2Fx%3Fa%3D%27b%27%28c%29%21%2A%26d%3De%2520f";
    // %2F becomes %252F, so decoding the query once gives back /chat/a%2Fb and not /chat/a/b.
    QTest::newRow("an encoded id stays encoded") << "/chat/a%2Fb"
                                                 << "/login?redirect=%2Fchat%2Fa%252Fb"
                                                 << "/?redirect=%2Fchat%2Fa%252Fb";
    // The target within is not rescued: the whole location is refused because it is a sign-in
    // page, which keeps redirects from nesting.
    QTest::newRow("auth path") << "/login?redirect=%2Fhome"
                               << "/login"
                               << "/";
    QTest::newRow("splash") << "/"
                            << "/login"
                            << "/";
    QTest::newRow("another host") << "//evil.example/x"
                                  << "/login"
                                  << "/";
}

void AppRouterRedirectsTest::locationsWithRedirect() {
    QFETCH(QString, location);
    QFETCH(QString, login);
    QFETCH(QString, splash);
    const router::Location parsed = router::Location::parse(location);
    QCOMPARE(loginLocationWithRedirect(parsed), login);
    QCOMPARE(splashLocationWithRedirect(parsed), splash);
    // What the target carries comes back whole from the query.
    if (login != u"/login") {
        const router::Location back = router::Location::parse(login);
        // Compared with the normalised target, not with the raw row: "d=e f" goes in and "d=e%20f"
        // comes back.
        QCOMPARE(back.queryParameter(u"redirect"_s), safeInAppRedirect(location));
    }
}

void AppRouterRedirectsTest::startsOnTheSplashWhateverTheState_data() {
    QTest::addColumn<Session>("session");
    QTest::newRow("initial") << Session::initial;
    QTest::newRow("loading") << Session::loading;
    QTest::newRow("signed out") << Session::signedOut;
    QTest::newRow("signed in") << Session::signedIn;
    QTest::newRow("phone binding due") << Session::bindDue;
}

// Builds its own world for every row instead of asking worldIn, because the router of a shared
// world may already have been moved by another row.
void AppRouterRedirectsTest::startsOnTheSplashWhateverTheState() {
    QFETCH(Session, session);
    SessionWorld world;
    QVERIFY(world.enter(session));
    QCOMPARE(world.world.router().location(), u"/"_s);
    QCOMPARE(world.world.router().topName(), u"splash"_s);
}

// The rules by state: initial sends all but the splash to the splash; loading does the same but
// leaves the sign-in pages alone; signed out sends protected pages to the login page; signed in
// leaves the sign-in pages for the saved target or /home; a due phone binding sends all but the
// splash to /bind-phone. Where the user is made to wait or sign in, the wanted location travels
// along as the redirect parameter.
void AppRouterRedirectsTest::redirectRules_data() {
    QTest::addColumn<Session>("session");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");

    // The splash screen moves on by itself.
    QTest::newRow("initial, splash") << Session::initial << "/?redirect=%2Fchat%2F7"
                                     << "/?redirect=%2Fchat%2F7";
    QTest::newRow("signed out, splash") << Session::signedOut << "/?redirect=%2Fhome"
                                        << "/?redirect=%2Fhome";
    QTest::newRow("phone binding due, splash") << Session::bindDue << "/"
                                               << "/";

    QTest::newRow("initial, chat") << Session::initial << "/chat/7?type=group"
                                   << "/?redirect=%2Fchat%2F7%3Ftype%3Dgroup";
    // The login page is no valid target, so the splash gets no redirect parameter.
    QTest::newRow("initial, login") << Session::initial << "/login"
                                    << "/";
    QTest::newRow("initial, home") << Session::initial << "/home"
                                   << "/?redirect=%2Fhome";

    QTest::newRow("loading, login") << Session::loading << "/login?redirect=%2Fchat%2F7"
                                    << "/login?redirect=%2Fchat%2F7";
    QTest::newRow("loading, register") << Session::loading << "/register"
                                       << "/register";
    QTest::newRow("loading, forgot password") << Session::loading << "/forgot-password"
                                              << "/forgot-password";
    QTest::newRow("loading, home") << Session::loading << "/home"
                                   << "/?redirect=%2Fhome";
    // Binding a phone needs a signed-in user, so this page does not count among those that may
    // stay open while loading.
    QTest::newRow("loading, bind phone") << Session::loading << "/bind-phone"
                                         << "/?redirect=%2Fbind-phone";

    QTest::newRow("signed out, settings page") << Session::signedOut << "/settings/profile"
                                               << "/login?redirect=%2Fsettings%2Fprofile";
    QTest::newRow("signed out, login") << Session::signedOut << "/login"
                                       << "/login";
    QTest::newRow("signed out, login keeps its target") << Session::signedOut << "/login?redirect=%2Fchat%2F7"
                                                        << "/login?redirect=%2Fchat%2F7";
    QTest::newRow("signed out, register") << Session::signedOut << "/register"
                                          << "/register";
    QTest::newRow("signed out, forgot password") << Session::signedOut << "/forgot-password"
                                                 << "/forgot-password";
    QTest::newRow("signed out, bind phone") << Session::signedOut << "/bind-phone"
                                            << "/login?redirect=%2Fbind-phone";
    // Both escapes survive: %2F becomes %252F and %26 becomes %2526. Were %26 decoded on the way,
    // the name "A&B" would be cut into two parameters.
    QTest::newRow("signed out, encoded id") << Session::signedOut << "/chat/a%2Fb?name=A%26B"
                                            << "/login?redirect=%2Fchat%2Fa%252Fb%3Fname%3DA%2526B";
    // A location without a route stays as it is, even signed out; it is not taken for a protected
    // page.
    QTest::newRow("signed out, unknown location") << Session::signedOut << "/nowhere"
                                                  << "/nowhere";

    QTest::newRow("signed in, login with target") << Session::signedIn << "/login?redirect=%2Fchat%2F7"
                                                  << "/chat/7";
    QTest::newRow("signed in, target with query")
        << Session::signedIn << "/login?redirect=%2Fchat%2F7%3Ftype%3Dgroup"
        << "/chat/7?type=group";
    QTest::newRow("signed in, register with target") << Session::signedIn << "/register?redirect=%2Fwallet"
                                                     << "/wallet";
    // From here on the saved target is missing or refused, and /home takes its place.
    QTest::newRow("signed in, target absent") << Session::signedIn << "/login"
                                              << "/home";
    QTest::newRow("signed in, target empty") << Session::signedIn << "/login?redirect="
                                             << "/home";
    QTest::newRow("signed in, target with scheme")
        << Session::signedIn << "/login?redirect=https%3A%2F%2Fevil.example%2Fx"
        << "/home";
    QTest::newRow("signed in, script target") << Session::signedIn << "/login?redirect=javascript%3Aalert(1)"
                                              << "/home";
    QTest::newRow("signed in, target with a host")
        << Session::signedIn << "/login?redirect=%2F%2Fevil.example%2Fx"
        << "/home";
    QTest::newRow("signed in, relative target") << Session::signedIn << "/login?redirect=chat%2F7"
                                                << "/home";
    QTest::newRow("signed in, target is login") << Session::signedIn << "/login?redirect=%2Flogin"
                                                << "/home";
    QTest::newRow("signed in, target is splash") << Session::signedIn << "/login?redirect=%2F"
                                                 << "/home";
    // safeInAppRedirect lets this target through, but with no binding due the user ends at /home,
    // just as when going to /bind-phone directly.
    QTest::newRow("signed in, target is bind phone") << Session::signedIn << "/login?redirect=%2Fbind-phone"
                                                     << "/home";
    QTest::newRow("signed in, forgot password") << Session::signedIn << "/forgot-password"
                                                << "/home";
    QTest::newRow("signed in, bind phone") << Session::signedIn << "/bind-phone"
                                           << "/home";
    QTest::newRow("signed in, stays") << Session::signedIn << "/settings/profile"
                                      << "/settings/profile";

    QTest::newRow("phone binding due, home") << Session::bindDue << "/home"
                                             << "/bind-phone";
    // The wanted chat is not carried along: /bind-phone has no redirect parameter, unlike the
    // login and splash locations.
    QTest::newRow("phone binding due, chat") << Session::bindDue << "/chat/7?type=group"
                                             << "/bind-phone";
    QTest::newRow("phone binding due, login") << Session::bindDue << "/login?redirect=%2Fchat%2F7"
                                              << "/bind-phone";
    QTest::newRow("phone binding due, bind phone") << Session::bindDue << "/bind-phone"
                                                   << "/bind-phone";
}

// Sends the router to the location twice, by go and by push, and expects the same end. Nothing
// here runs the event loop between worldIn and the checks, so the initial and loading states still
// hold.
void AppRouterRedirectsTest::redirectRules() {
    QFETCH(Session, session);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    SessionWorld* world = worldIn(session);
    QVERIFY(world);
    router::Router& router = world->world.router();
    router.go(location);
    QCOMPARE(router.location(), expected);
    // A push passes the same rules.
    router.go(u"/"_s);
    router.push(location);
    QCOMPARE(router.location(), expected);
    // Ends a passing world with its row. When a check above fails this line is skipped, and the
    // next passing row or cleanupTestCase drops the world instead.
    m_passing.reset();
}

void AppRouterRedirectsTest::signingInOnTheLoginPageLandsOnTheSavedTarget() {
    RouterWorld world;
    QVERIFY(world.start());
    world.addAccount(u"alice"_s);
    world.boot();
    QVERIFY(world.waitRestored());
    router::Router& router = world.router();
    // Signed out, so the chat is turned into the login page with the chat as its target; this sets
    // up the saved target the test is about.
    router.go(u"/chat/7?type=group"_s);
    QCOMPARE(router.location(), u"/login?redirect=%2Fchat%2F7%3Ftype%3Dgroup"_s);

    QStringList shown;
    connect(&router, &router::Router::changed, &router, [&] { shown.append(router.location()); });
    // Loading on the login page stays there; authenticated moves on, with nobody navigating.
    QVERIFY(world.signIn(u"alice"_s));
    // One entry in the list means one move: the change to loading caused none, and the sign-in
    // went straight to the chat without passing /home.
    QCOMPARE(shown, QStringList{u"/chat/7?type=group"_s});
    QCOMPARE(router.topName(), u"chatDetail"_s);
}

void AppRouterRedirectsTest::signingOutAnywhereLeadsToTheLoginPage() {
    RouterWorld world;
    QVERIFY(world.start());
    world.addAccount(u"alice"_s);
    world.boot();
    QVERIFY(world.waitRestored());
    world.loadSettings();
    QVERIFY(world.signIn(u"alice"_s));
    router::Router& router = world.router();
    router.go(u"/home"_s);
    router.push(u"/settings/profile?tab=1"_s);
    // A page pushed without going through a route, on top of the settings page; it shows below
    // that such a page is not what gets saved.
    router.pushPage(u"/call"_s, router::Page{});

    world.signOut();
    // The target is the routed page beneath the pushed one, with its query, and not /call.
    QCOMPARE(router.location(), u"/login?redirect=%2Fsettings%2Fprofile%3Ftab%3D1"_s);
    // Home, the settings page and the pushed page are all gone, so there is no way back into the
    // signed-in screens.
    QCOMPARE(router.stack().size(), 1);
}

void AppRouterRedirectsTest::bindingThePhoneReleasesTheUser() {
    RouterWorld world;
    QVERIFY(world.start(kBindRequired));
    world.addAccount(u"alice"_s, {{u"phone"_s, u" "_s}});
    world.boot();
    QVERIFY(world.waitRestored());
    world.loadSettings();
    router::Router& router = world.router();
    router.go(u"/login?redirect=%2Fwallet"_s);
    QVERIFY(world.signIn(u"alice"_s));
    // The /wallet target is lost at this step, because /bind-phone carries no redirect; that is
    // why the test ends at /home.
    QCOMPARE(router.location(), u"/bind-phone"_s);

    const QString phone = u"+1 555 0199"_s;
    QVERIFY(QCoro::waitFor(world.auth().sendPhoneBindCode(phone)).isSuccess());
    // Read from the double's own account state, where the request above has just put it; there is
    // no message to take the code from.
    const QString code = world.env.service.familyState<testing::AccountState>().lastCode(
        testing::AccountState::Purpose::PhoneBind, phone);
    QVERIFY(!code.isEmpty());
    QVERIFY(QCoro::waitFor(world.auth().bindPhone(phone, code)).isSuccess());
    // The re-read user with the phone is a new sign-in state: the rules run and let go.
    QCOMPARE(router.location(), u"/home"_s);
}

void AppRouterRedirectsTest::aChangeOfTheSettingsAloneRunsTheRules() {
    RouterWorld world;
    QVERIFY(world.start(kBindRequired));
    world.addAccount(u"alice"_s, {{u"phone"_s, u"   "_s}});
    world.boot();
    QVERIFY(world.waitRestored());
    world.loadSettings();
    router::Router& router = world.router();
    QVERIFY(world.signIn(u"alice"_s));
    router.go(u"/home"_s);
    QCOMPARE(router.location(), u"/bind-phone"_s);

    // The service stops asking; the copy in memory follows, but nothing has told the router.
    world.serveSettings({{u"require_phone_bind"_s, false}});
    // Waits for the new document to be fetched, so the next check looks at the changed setting and
    // not at the old copy.
    QCoro::waitFor(world.settings().getSettings(true));
    QVERIFY(!world.settings().memoryCopy()->requirePhoneBind());
    // Gives a late reaction the chance to show; without these turns of the loop the check below
    // could pass merely because nothing had run yet.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(router.location(), u"/bind-phone"_s);

    // The settings that views watch are rebuilt (as a refresh that brought new settings does).
    world.container().invalidate(systemSettingsProvider);
    // Retried because the router follows the rebuilt settings by way of the event loop, not within
    // invalidate().
    QTRY_COMPARE(router.location(), u"/home"_s);
    // The router is not rebuilt with the settings.
    QCOMPARE(&world.router(), &router);

    // And back: the stored copy has gone stale, the rebuilt value refreshes it in the
    // background, and the refreshed settings move the user again.
    world.serveSettings({{u"require_phone_bind"_s, true}});
    // Moves only the environment's clock, so the copy ages by 31 minutes without the test waiting.
    world.env.clock.advance(std::chrono::minutes(31));
    world.container().invalidate(systemSettingsProvider);
    // The first rebuilt value may still be the old one, which leaves the user on /home; the retry
    // spans the time until the refresh arrives.
    QTRY_COMPARE(router.location(), u"/bind-phone"_s);
}

ZUVARO_TEST_MAIN(AppRouterRedirectsTest)
#include "tst_app_router_redirects.moc"
