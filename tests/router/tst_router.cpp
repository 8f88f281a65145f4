/*
 * Exercises the router against one shared route table: parsing and writing locations, matching
 * them to stacks of entries, following the redirect callback, and changing the stack by
 * navigation. Cases about state use a Router alone; cases about widgets put a RouterView over it
 * and compare its pages with the router's stack. The sample pages are labels that show the name
 * and location they last received, so a label's text tells which state reached a widget. No router
 * is shared between tests, and tests that count callbacks or signals reset or create their
 * counters after the setup navigation.
 */
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace zuvaro::router;

namespace {

// A page whose widget is a label naming the route and its arguments.
PageBuilder labelPage(PageKind kind = PageKind::standard, QString viewKey = {}) {
    // Captures by value: the builder is stored in the route table and runs long after the
    // arguments of this call are gone.
    return [kind, viewKey](const RouterState&) {
        Page page;
        page.kind = kind;
        // In the sample table only the shell route passes a key. The view test relies on that to
        // see one widget kept across two locations, while a chat page without a key is built anew.
        page.viewKey = viewKey;
        // The text joins name and location with a bar, for example newContact|/contacts/new, so
        // one comparison checks both.
        page.view = [](const RouterState& state) -> QWidget* {
            auto* label = new QLabel(state.name + u'|' + state.location());
            label->setObjectName(state.name);
            return label;
        };
        // Runs on a widget that is kept when its location changes. The static_cast holds because
        // the view function above makes nothing but a QLabel; changing the widget type there means
        // changing it here.
        page.update = [](QWidget* widget, const RouterState& state) {
            static_cast<QLabel*>(widget)->setText(state.name + u'|' + state.location());
        };
        return page;
    };
}

// Returns a fresh table by value, so a test can add its own redirect or error page before moving
// the config into a router.
RouterConfig sampleConfig() {
    RouterConfig config;
    // Child paths carry no leading slash and are joined to the parent: recharge below /wallet
    // answers to /wallet/recharge. The shell holds two branches, /home at index 0 and /contacts at
    // index 1, and their order fixes the branch numbers expected in matching_data.
    config.routes = {
        Route{QStringLiteral("/"), QStringLiteral("splash"), labelPage(PageKind::fade), {}},
        Route{QStringLiteral("/chat/:chatId"), QStringLiteral("chatDetail"), labelPage(), {}},
        Route{QStringLiteral("/group/:groupId/profile"), QStringLiteral("groupProfile"), labelPage(), {}},
        Route{QStringLiteral("/wallet"),
              QStringLiteral("wallet"),
              labelPage(),
              {Route{QStringLiteral("recharge"), QStringLiteral("recharge"), labelPage(), {}},
               Route{QStringLiteral("withdraw"), QStringLiteral("withdraw"), labelPage(), {}}}},
        ShellRoute{{{Route{QStringLiteral("/home"), QStringLiteral("chats"), labelPage(), {}}},
                    {Route{QStringLiteral("/contacts"),
                           QStringLiteral("contacts"),
                           labelPage(),
                           {Route{QStringLiteral("new"), QStringLiteral("newContact"), labelPage(), {}}}}}},
                   labelPage(PageKind::noTransition, QStringLiteral("home"))},
        Route{QStringLiteral("/login"), QStringLiteral("login"), labelPage(PageKind::fade), {}},
    };
    return config;
}

// Reduces a stack to its route names, bottom entry first, so that it compares as a string list. An
// entry without a name reads as <error>, which is how a location that matches no route shows up in
// these tests.
QStringList names(const QList<Router::Entry>& entries) {
    QStringList result;
    for (const Router::Entry& entry : entries) {
        result.append(entry.state.name.isEmpty() ? QStringLiteral("<error>") : entry.state.name);
    }
    return result;
}

}  // namespace

// Qt Test calls the private slots in the order declared here and runs a slot that has a _data
// partner once per row. The class has no fields, so no test depends on what an earlier one left.
class RouterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locationParsing_data();
    void locationParsing();
    void segmentEncoding();
    void matching_data();
    void matching();
    void redirects();
    void redirectLoopEndsOnTheErrorPage();
    void unknownLocationsAreNotRedirected();
    void pushPopAndRefresh();
    void namedLocations();
    void viewKeepsCoveredPagesAndReusesKeyedPages();
    void pagesOutsideTheTable();
    void pagesThatAreNotOpaqueShowThePageBelow();
    void replacingTheTopPage();
};

// Each row holds the text to parse, the expected path, one query key with its expected decoded
// value, and the text expected when the location is written back.
void RouterTest::locationParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // "<none>" for absent
    QTest::addColumn<QString>("written");

    // The plain literals fit the QString columns because QTestData turns a const char pointer into
    // a QString.
    QTest::newRow("empty path is root") << ""
                                        << "/"
                                        << "x"
                                        << "<none>"
                                        << "/";
    // A missing path becomes a slash in both the path and the written text. The value is decoded
    // on lookup, yet stays percent-encoded when written.
    QTest::newRow("empty path keeps query") << "?redirect=%2Fhome"
                                            << "/"
                                            << "redirect"
                                            << "/home"
                                            << "/?redirect=%2Fhome";
    QTest::newRow("plain") << "/chat/7?name=Ann%20Lee&type=group"
                           << "/chat/7"
                           << "name"
                           << "Ann Lee"
                           << "/chat/7?name=Ann%20Lee&type=group";
    // Lookup gives a blank for the plus, but the written form still has the plus: the query is not
    // encoded afresh.
    QTest::newRow("plus is a blank") << "/search?query=a+b"
                                     << "/search"
                                     << "query"
                                     << "a b"
                                     << "/search?query=a+b";
    // Lookup returns 1, and the second pair still survives in the written text.
    QTest::newRow("first value wins") << "/x?a=1&a=2"
                                      << "/x"
                                      << "a"
                                      << "1"
                                      << "/x?a=1&a=2";
    QTest::newRow("key without value") << "/x?flag"
                                       << "/x"
                                       << "flag"
                                       << ""
                                       << "/x?flag";
    // The fragment must not leak into the last value: a is 1, not 1#top.
    QTest::newRow("fragment kept") << "/x?a=1#top"
                                   << "/x"
                                   << "a"
                                   << "1"
                                   << "/x?a=1#top";
}

void RouterTest::locationParsing() {
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, written);
    const Location location = Location::parse(text);
    QCOMPARE(location.path(), path);
    // The marker keeps an absent key apart from a key with an empty value, which would look alike
    // if both became an empty string.
    QCOMPARE(location.queryParameter(key).value_or(QStringLiteral("<none>")), value);
    QCOMPARE(location.toString(), written);
}

void RouterTest::segmentEncoding() {
    // An id with separators stays one segment and comes back decoded.
    const QString id = QStringLiteral("a/b?c#d%e f");
    Router router(sampleConfig());
    // The id contains a slash, a question mark and a hash, which unencoded would end the segment,
    // the path or the query. Encoding leaves the appended question mark as the only one that
    // starts a query.
    router.go(QStringLiteral("/chat/") + encodePathSegment(id) + QStringLiteral("?type=group"));
    QCOMPARE(router.state().name, QStringLiteral("chatDetail"));
    QCOMPARE(router.state().pathParameter(QStringLiteral("chatId")), id);
    QCOMPARE(router.state().queryParameter(QStringLiteral("type")), QStringLiteral("group"));

    // The inner location is encoded as a whole, so its own question mark becomes %3F and cannot be
    // taken for the outer one. A parameter that holds nullopt is left out, key included.
    QCOMPARE(withQuery(QStringLiteral("/login"),
                       {{QStringLiteral("redirect"), QStringLiteral("/chat/7?type=group")},
                        {QStringLiteral("absent"), std::nullopt}}),
             QStringLiteral("/login?redirect=%2Fchat%2F7%3Ftype%3Dgroup"));
}

// The stack column lists names bottom first, matched is the path without its query, and branch is
// the index of the shell branch, or -1 for a route outside the shell.
void RouterTest::matching_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QString>("matched");
    QTest::addColumn<int>("branch");

    QTest::newRow("root") << "/" << QStringList{QStringLiteral("splash")} << "/" << -1;
    QTest::newRow("parameter") << "/chat/42?name=A" << QStringList{QStringLiteral("chatDetail")} << "/chat/42"
                               << -1;
    // The fixed segment after the parameter has to match as well; 9 fills groupId and profile is
    // compared literally.
    QTest::newRow("parameter in the middle")
        << "/group/9/profile" << QStringList{QStringLiteral("groupProfile")} << "/group/9/profile" << -1;
    QTest::newRow("parent alone") << "/wallet" << QStringList{QStringLiteral("wallet")} << "/wallet" << -1;
    // A nested location opens its parent underneath, so one location yields two entries and going
    // back leads to the wallet.
    QTest::newRow("child above parent")
        << "/wallet/withdraw" << QStringList{QStringLiteral("wallet"), QStringLiteral("withdraw")}
        << "/wallet/withdraw" << -1;
    // The trailing slash is dropped from the matched location, so code comparing it with /wallet
    // needs one spelling only.
    QTest::newRow("trailing slash") << "/wallet/" << QStringList{QStringLiteral("wallet")} << "/wallet" << -1;
    QTest::newRow("shell branch 1") << "/home" << QStringList{QStringLiteral("chats")} << "/home" << 0;
    // Unlike the wallet child, this gives a single entry: the shell stands for the whole branch
    // and takes the name of the innermost route.
    QTest::newRow("shell branch 2 child")
        << "/contacts/new" << QStringList{QStringLiteral("newContact")} << "/contacts/new" << 1;
    QTest::newRow("unknown") << "/nowhere" << QStringList{QStringLiteral("<error>")} << "/nowhere" << -1;
    // A parameter takes exactly one segment, so the extra 2 makes the match fail instead of
    // becoming part of the chat id.
    QTest::newRow("too deep") << "/chat/1/2" << QStringList{QStringLiteral("<error>")} << "/chat/1/2" << -1;
    QTest::newRow("missing parameter") << "/chat" << QStringList{QStringLiteral("<error>")} << "/chat" << -1;
    // The parent alone would match, but the failure replaces the whole stack with one error entry;
    // no wallet page is left below it.
    QTest::newRow("unknown child") << "/wallet/nothing" << QStringList{QStringLiteral("<error>")}
                                   << "/wallet/nothing" << -1;
}

void RouterTest::matching() {
    QFETCH(QString, location);
    QFETCH(QStringList, stack);
    QFETCH(QString, matched);
    QFETCH(int, branch);
    Router router(sampleConfig());
    const QList<Router::Entry> entries = router.match(location);
    // Compared before constLast() is used: each row expects at least one entry, so passing here
    // means the list is not empty.
    QCOMPARE(names(entries), stack);
    QCOMPARE(entries.constLast().state.matchedLocation, matched);
    QCOMPARE(entries.constLast().state.branchIndex, branch);
    // Checks both directions: an error must be set in the <error> rows and must be missing in the
    // others.
    QCOMPARE(entries.constLast().state.error.has_value(), stack == QStringList{QStringLiteral("<error>")});
}

void RouterTest::redirects() {
    bool signedIn = false;
    RouterConfig config = sampleConfig();
    QList<QString> seen;
    // Reads signedIn by reference, so flipping the flag later changes the answer without building
    // a new router. The flag and the list are declared before the router and so outlive it.
    config.redirect = [&](const RouterState& state) -> std::optional<QString> {
        seen.append(state.matchedLocation);
        // Lets the root through for everyone, which is why the freshly built router still stands
        // at the root below.
        if (state.matchedLocation == u"/") {
            return std::nullopt;
        }
        if (!signedIn && state.matchedLocation != u"/login") {
            // Stores the full location, query included, so that signing in can return to the same
            // chat with its type.
            return withQuery(QStringLiteral("/login"), {{QStringLiteral("redirect"), state.location()}});
        }
        if (signedIn && state.matchedLocation == u"/login") {
            // The lookup gives the decoded location back. Without a stored one, signing in leads
            // to /home.
            return state.queryParameter(QStringLiteral("redirect")).value_or(QStringLiteral("/home"));
        }
        return std::nullopt;
    };
    Router router(std::move(config));
    QCOMPARE(router.location(), QStringLiteral("/"));
    // Drops whatever was recorded while the router was built, so the list below shows the steps of
    // go() alone.
    seen.clear();

    QSignalSpy changes(&router, &Router::changed);
    router.go(QStringLiteral("/chat/7?type=group"));
    QCOMPARE(router.location(), QStringLiteral("/login?redirect=%2Fchat%2F7%3Ftype%3Dgroup"));
    QCOMPARE(changes.size(), 1);
    // The target of a redirect is asked about in turn: /chat/7 leads to /login, and /login gets no
    // further answer, which ends the chain. Both steps together emitted one change.
    QCOMPARE(seen, (QList<QString>{QStringLiteral("/chat/7"), QStringLiteral("/login")}));

    // Nothing changed: refresh keeps the stack and says nothing.
    router.refresh();
    QCOMPARE(changes.size(), 1);

    signedIn = true;
    // Asks the callback again about the current /login location. It now returns the stored chat
    // location, which is let through because the user is signed in.
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/chat/7?type=group"));
    QCOMPARE(changes.size(), 2);
}

void RouterTest::redirectLoopEndsOnTheErrorPage() {
    RouterConfig config = sampleConfig();
    // No location is ever let through: /home leads to /login and anything else leads to /home.
    config.redirect = [](const RouterState& state) -> std::optional<QString> {
        return state.matchedLocation == u"/home" ? QStringLiteral("/login") : QStringLiteral("/home");
    };
    Router router(std::move(config));
    router.go(QStringLiteral("/home"));
    // Reaching this line is half of the check, since go() has to stop following the targets by
    // itself.
    QVERIFY(router.state().error.has_value());
}

void RouterTest::unknownLocationsAreNotRedirected() {
    RouterConfig config = sampleConfig();
    int calls = 0;
    // Would send any location to /login, so a single call would both raise the count and hide the
    // error.
    config.redirect = [&](const RouterState&) -> std::optional<QString> {
        ++calls;
        return QStringLiteral("/login");
    };
    config.errorPage = [](const RouterState& state) {
        Page page;
        page.view = [](const RouterState& state) -> QWidget* {
            return new QLabel(QStringLiteral("Page not found: ") + state.location());
        };
        Q_UNUSED(state);
        return page;
    };
    Router router(std::move(config));
    // Leaves out calls made during construction, when the router starts at a known location.
    calls = 0;
    router.go(QStringLiteral("/nowhere?x=1"));
    QCOMPARE(calls, 0);
    QVERIFY(router.state().error.has_value());
    // Built after the navigation, so the view has to take over the existing stack at construction;
    // no changed signal follows to tell it.
    RouterView view(router);
    QCOMPARE(qobject_cast<QLabel*>(view.currentPage())->text(),
             QStringLiteral("Page not found: /nowhere?x=1"));
}

void RouterTest::pushPopAndRefresh() {
    Router router(sampleConfig());
    router.go(QStringLiteral("/home"));
    router.push(QStringLiteral("/chat/1"));
    router.push(QStringLiteral("/chat/1"));
    QCOMPARE(names(router.stack()), (QStringList{QStringLiteral("chats"), QStringLiteral("chatDetail"),
                                                 QStringLiteral("chatDetail")}));
    // Two pushes of one location are two pages.
    QVERIFY(router.stack().at(1).key != router.stack().at(2).key);
    // A push adds only the last entry of the match: recharge goes on top without the wallet page
    // that going to the same location would put below it.
    router.push(QStringLiteral("/wallet/recharge"));
    QCOMPARE(names(router.stack()), (QStringList{QStringLiteral("chats"), QStringLiteral("chatDetail"),
                                                 QStringLiteral("chatDetail"), QStringLiteral("recharge")}));
    // Three pops take the four entries down to the first one.
    router.pop();
    router.pop();
    router.pop();
    QCOMPARE(names(router.stack()), QStringList{QStringLiteral("chats")});
    QVERIFY(!router.canPop());
    // With one entry left pop() does nothing, so callers need not ask canPop() to keep the stack
    // from running empty.
    router.pop();
    QCOMPARE(names(router.stack()), QStringList{QStringLiteral("chats")});
}

void RouterTest::namedLocations() {
    Router router(sampleConfig());
    // Fills the parameter encoded, so 7/8 becomes 7%2F8 and stays one segment.
    QCOMPARE(router.namedLocation(QStringLiteral("chatDetail"),
                                  {{QStringLiteral("chatId"), QStringLiteral("7/8")}},
                                  {{QStringLiteral("type"), QStringLiteral("group")}}),
             QStringLiteral("/chat/7%2F8?type=group"));
    // The name of a child yields the joined path of its parents. The shell adds nothing:
    // newContact is just /contacts/new.
    QCOMPARE(router.namedLocation(QStringLiteral("recharge")), QStringLiteral("/wallet/recharge"));
    QCOMPARE(router.namedLocation(QStringLiteral("newContact")), QStringLiteral("/contacts/new"));
    // An unknown name gives an empty string; QCOMPARE does not tell a null QString from an empty
    // one.
    QCOMPARE(router.namedLocation(QStringLiteral("nothing")), QString());
    router.goNamed(QStringLiteral("login"));
    QCOMPARE(router.location(), QStringLiteral("/login"));
}

void RouterTest::viewKeepsCoveredPagesAndReusesKeyedPages() {
    Router router(sampleConfig());
    RouterView view(router);
    // Without animations the visibility checks can follow each navigation directly.
    view.setAnimationsEnabled(false);
    view.resize(400, 300);
    // Needed for the checks below: isVisible() is false for a child while its parent is not shown.
    view.show();

    router.go(QStringLiteral("/home"));
    // A QPointer turns null when its widget is destroyed, so the test can watch for deletion
    // without holding a dangling pointer.
    QPointer<QWidget> home = view.currentPage();
    QVERIFY(home);
    // Another branch of the shell: the same widget, told about the new location.
    router.go(QStringLiteral("/contacts/new"));
    QCOMPARE(view.currentPage(), home.data());
    QCOMPARE(qobject_cast<QLabel*>(home.data())->text(), QStringLiteral("newContact|/contacts/new"));

    router.push(QStringLiteral("/chat/3"));
    QPointer<QWidget> chat = view.currentPage();
    QVERIFY(chat != home);
    QVERIFY(home && !home->isVisible());
    QVERIFY(chat->isVisible());
    // One widget per stack entry: the covered shell page is hidden but kept, and so keeps its
    // state.
    QCOMPARE(view.pages().size(), 2);

    router.pop();
    QCOMPARE(view.currentPage(), home.data());
    QVERIFY(home->isVisible());
    QTRY_VERIFY(!chat);  // gone once the event loop ran

    // A page without a view key is built again when its location changes.
    router.go(QStringLiteral("/chat/3?name=A"));
    QPointer<QWidget> first = view.currentPage();
    router.go(QStringLiteral("/chat/3?name=B"));
    // Holds whether or not the old widget is already deleted: the pointer is then null and still
    // differs from the new page.
    QVERIFY(view.currentPage() != first.data());
    QCOMPARE(qobject_cast<QLabel*>(view.currentPage())->text(), QStringLiteral("chatDetail|/chat/3?name=B"));
    QCOMPARE(view.currentPage()->geometry(), view.rect());
}

void RouterTest::pagesOutsideTheTable() {
    int redirects = 0;
    RouterConfig config = sampleConfig();
    config.redirect = [&](const RouterState&) -> std::optional<QString> {
        ++redirects;
        return std::nullopt;
    };
    Router router(std::move(config));
    router.go(QStringLiteral("/home"));
    router.push(QStringLiteral("/chat/1?name=A"));
    redirects = 0;
    QSignalSpy changes(&router, &Router::changed);

    // The first argument serves as the entry's name and is not looked up in the table. An empty
    // Page is enough because no view is attached here.
    router.pushPage(QStringLiteral("/incoming-call"), Page{});
    router.pushPage(QStringLiteral("/incoming-call"), Page{});
    QCOMPARE(redirects, 0);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(router.topName(), QStringLiteral("/incoming-call"));
    // The page stands over the location it was pushed on.
    QCOMPARE(router.location(), QStringLiteral("/chat/1?name=A"));
    QVERIFY(router.stack().at(2).key != router.stack().at(3).key);
    // Nothing to redirect: a refresh keeps it.
    router.refresh();
    QCOMPARE(router.topName(), QStringLiteral("/incoming-call"));

    // Pops while the predicate holds, and looks at each page only once it is on top.
    QStringList asked;
    // Asks from the top down: two call pages are popped, then chatDetail answers false and stays.
    // It is asked about but not removed.
    router.popWhile([&](const Router::Entry& entry) {
        asked.append(entry.state.name);
        return entry.state.name == u"/incoming-call";
    });
    QCOMPARE(asked, (QStringList{QStringLiteral("/incoming-call"), QStringLiteral("/incoming-call"),
                                 QStringLiteral("chatDetail")}));
    QCOMPARE(names(router.stack()), (QStringList{QStringLiteral("chats"), QStringLiteral("chatDetail")}));
    // Two pages went in one change, so the count rises from 2 to 3.
    QCOMPARE(changes.size(), 3);
    // A predicate that never holds changes nothing and says nothing.
    router.popWhile([](const Router::Entry&) { return false; });
    QCOMPARE(changes.size(), 3);
    // Never the last page.
    router.popWhile([](const Router::Entry&) { return true; });
    QCOMPARE(names(router.stack()), QStringList{QStringLiteral("chats")});

    router.push(QStringLiteral("/wallet/recharge"));
    router.pushPage(QStringLiteral("/call"), Page{});
    router.popToFirst();
    QCOMPARE(names(router.stack()), QStringList{QStringLiteral("chats")});
    // Taken as a variable because the pops and pushes above have moved the count on; only the
    // difference matters.
    const qsizetype before = changes.size();
    router.popToFirst();
    QCOMPARE(changes.size(), before);

    // go() replaces the whole stack, such pages included.
    router.pushPage(QStringLiteral("/call"), Page{});
    router.go(QStringLiteral("/login"));
    QCOMPARE(names(router.stack()), QStringList{QStringLiteral("login")});
}

void RouterTest::pagesThatAreNotOpaqueShowThePageBelow() {
    Router router(sampleConfig());
    RouterView view(router);
    view.setAnimationsEnabled(false);
    view.resize(400, 300);
    view.show();
    router.go(QStringLiteral("/home"));
    router.push(QStringLiteral("/chat/1"));
    // The list runs in stack order, bottom first, so index 0 is the shell and index 1 the chat.
    QPointer<QWidget> home = view.pages().at(0);
    QPointer<QWidget> chat = view.pages().at(1);
    QVERIFY(chat == view.currentPage());

    Page overlay;
    // Pages cover what is below unless this is cleared; labelPage leaves it alone, which is why
    // the chat page hides the shell.
    overlay.opaque = false;
    overlay.view = [](const RouterState&) -> QWidget* { return new QLabel(QStringLiteral("ringing")); };
    router.pushPage(QStringLiteral("/incoming-call"), overlay);
    QWidget* ringing = view.currentPage();
    QVERIFY(ringing->isVisible());
    QVERIFY(chat->isVisible());   // shows through
    QVERIFY(!home->isVisible());  // covered by the opaque chat page
    // Stacked in order: the overlay above the chat page.
    const QObjectList children = view.children();
    // Qt paints later siblings over earlier ones, so a higher index in the child list means nearer
    // the top.
    QVERIFY(children.indexOf(ringing) > children.indexOf(chat.data()));

    // An opaque page on top hides both again.
    router.pushPage(QStringLiteral("/call"), Page{});
    QVERIFY(!chat->isVisible());
    QVERIFY(!ringing->isVisible());
    // Uncovering restores the chain as it was: the overlay on top and the chat page visible
    // through it.
    router.pop();
    QVERIFY(chat->isVisible());
    QVERIFY(ringing->isVisible());
    router.pop();
    QCOMPARE(view.currentPage(), chat.data());
    QVERIFY(!home->isVisible());
}

// The incoming-call screen gives way to the call screen in one change: the page below never
// becomes the top, and the old page's widget goes.
void RouterTest::replacingTheTopPage() {
    Router router(sampleConfig());
    RouterView view(router);
    view.setAnimationsEnabled(false);
    view.resize(400, 300);
    view.show();
    router.go(QStringLiteral("/home"));
    router.push(QStringLiteral("/chat/1?name=A"));
    Page ringing;
    ringing.opaque = false;
    ringing.view = [](const RouterState&) -> QWidget* { return new QLabel(QStringLiteral("ringing")); };
    router.pushPage(QStringLiteral("/incoming-call"), ringing);
    QPointer<QWidget> ringingView = view.currentPage();

    QStringList tops;
    // Notes the top at each signal. A pop followed by a push would leave chatDetail and /call in
    // the list; a true replacement leaves only /call.
    connect(&router, &Router::changed, this, [&] { tops.append(router.topName()); });
    Page call;
    call.kind = PageKind::noTransition;
    call.view = [](const RouterState&) -> QWidget* { return new QLabel(QStringLiteral("call")); };
    router.replaceTopPage(QStringLiteral("/call"), call);
    QCOMPARE(tops, QStringList{QStringLiteral("/call")});
    QCOMPARE(names(router.stack()),
             (QStringList{QStringLiteral("chats"), QStringLiteral("chatDetail"), QStringLiteral("/call")}));
    QCOMPARE(router.location(), QStringLiteral("/chat/1?name=A"));
    QCOMPARE(qobject_cast<QLabel*>(view.currentPage())->text(), QStringLiteral("call"));
    QTRY_VERIFY(!ringingView);

    // A page taken away from under another: the one above stays on top.
    router.pushPage(QStringLiteral("/incoming-call"), ringing);
    // The stack is now chats, chatDetail, /call, /incoming-call, chatDetail, so the page to be
    // removed lies in the middle.
    router.push(QStringLiteral("/chat/2"));
    tops.clear();
    router.removeWhere([](const Router::Entry& entry) { return entry.state.name == u"/incoming-call"; });
    QCOMPARE(tops, QStringList{QStringLiteral("chatDetail")});
    QVERIFY(!names(router.stack()).contains(QStringLiteral("/incoming-call")));
    router.removeWhere([](const Router::Entry&) { return false; });
    // Removing nothing emits nothing, so the count stays at the one signal from the removal above.
    QCOMPARE(tops.size(), 1);

    // Over the last page it pushes: that one stays.
    router.go(QStringLiteral("/home"));
    router.replaceTopPage(QStringLiteral("/call"), call);
    QCOMPARE(names(router.stack()), (QStringList{QStringLiteral("chats"), QStringLiteral("/call")}));
}

// The test class is declared in this source file, so the moc output has to be included below it
// for its slots to be linked.
QTEST_MAIN(RouterTest)
#include "tst_router.moc"
