/*
 * Checks how links are found in text, where they are sent, and how the in-app browser page behaves
 * from opening to closing. Calls made to the web view and launcher channels are recorded by
 * doubles, and the tests play the plug-in's part by sending events back over the events channel
 * and then comparing the page's state. Animations run on a virtual clock that moves only when a
 * test advances it, while replies and coroutine resumptions need the real event loop, hence the
 * QTRY checks. A test that expects the page to be gone therefore has to advance the clock past the
 * exit and also let deferred deletes run.
 */
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_theme.h"
#include "app/shared/views/in_app_browser.h"
#include "app/shared/views/in_app_browser_parts.h"
#include "app/shared/views/in_app_browser_route.h"
#include "app/shared/views/in_app_browser_sheet.h"
#include "app/shared/views/link_utils.h"
#include "app/shared/views/web_view_controller.h"
#include "framework/clock.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QCborMap>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using engine::MethodCall;
using engine::MethodResult;
using views_test::ChannelDouble;

namespace {

// The flag is set only once the awaited task has returned. Taking the shared pointer by value
// keeps it in the coroutine frame, so the flag outlives a test that ends before the task does.
QCoro::Task<void> runAndMark(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

// Starts a task and tells when it has completed.
std::shared_ptr<bool> start(QCoro::Task<void> task) {
    // A QCoro task starts running when it is created and carries on after its handle is dropped,
    // so ignoring the result of runAndMark does not stop it. By the time this returns, the task
    // has already run up to its first suspension, which BrowserFixture relies on.
    auto done = std::make_shared<bool>(false);
    runAndMark(std::move(task), done);
    return done;
}

// A missing key, or a value that is not a string, comes back as an empty string, so compare the
// result with a non-empty expectation.
QString argument(const MethodCall& call, const char* key) {
    return call.arguments.toMap().value(QString::fromLatin1(key)).toString();
}

// Method and arguments are taken by value because the coroutine may suspend in the call, and
// references to a caller's temporaries would not last that long.
QCoro::Task<void> sendEvent(QString method, QCborMap arguments) {
    co_await engine::MethodChannel(WebViewController::eventsChannelName()).invokeMethod(method, arguments);
}

// The web view plug-in, played: it accepts every view unless told to refuse.
struct WebViewDouble {
    // Read through `this` at each call, so a test may set it after construction as long as no view
    // has been requested yet. The captured `this` also means the struct must stay where it was
    // built.
    bool refuse = false;
    ChannelDouble channel{WebViewController::channelName(), [this](const MethodCall&) {
                              return refuse ? MethodResult::notImplemented() : MethodResult::success(true);
                          }};
    ChannelDouble launcher{QStringLiteral("url_launcher"),
                           [](const MethodCall&) { return MethodResult::success(true); }};

    // Takes the id from the latest "create" call, so events go to the newest view. Before any view
    // exists the answer is 0.
    int viewId() const {
        const auto creates = channel.callsOf(QStringLiteral("create"));
        return creates.isEmpty() ? 0
                                 : creates.last().arguments.toMap().value(QStringLiteral("id")).toInteger();
    }
    // Both "create" and "setBounds" carry a position, so the calls are searched from the newest
    // back and the first of either kind wins. With neither recorded, the result is a null
    // rectangle.
    QRect lastBounds() const {
        for (qsizetype i = channel.calls.size() - 1; i >= 0; --i) {
            const MethodCall& call = channel.calls[i];
            if (call.method != u"create" && call.method != u"setBounds")
                continue;
            const QCborMap map = call.arguments.toMap();
            return QRect(int(map.value(QStringLiteral("x")).toInteger()),
                         int(map.value(QStringLiteral("y")).toInteger()),
                         int(map.value(QStringLiteral("width")).toInteger()),
                         int(map.value(QStringLiteral("height")).toInteger()));
        }
        return {};
    }
    // Adds the id of the current view and blocks until the call has been answered, turning the
    // event loop meanwhile. Call it after "create" has been recorded, or the event carries id 0.
    void event(const QString& method, QCborMap arguments = {}) {
        arguments.insert(QStringLiteral("id"), viewId());
        QCoro::waitFor(sendEvent(method, arguments));
    }
};

// A window with the browser opened over it and slid into place.
struct BrowserFixture {
    // Returns with the route found, the slide-in over and the web view created, so tests can start
    // from a resting page. The default address has no scheme, and the page is expected to add
    // https to it.
    explicit BrowserFixture(const QString& address = QStringLiteral("www.example.com/page")) {
        window.resize(480, 800);
        AppTheme::light().applyTo(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The task runs synchronously up to its first suspension, and the route already exists by
        // then, so it can be looked up on the next line without waiting.
        closed = start(InAppBrowser::open(&window, address));
        route = window.findChild<InAppBrowserRoute*>();
        QVERIFY(route);
        page = route->page();
        // Waiting in QTRY does not move the virtual clock, so the slide-in has to be finished by
        // hand before the view is awaited.
        clock.advance(InAppBrowserRoute::kEnterDuration);
        QTRY_COMPARE(web.channel.callsOf(QStringLiteral("create")).size(), 1);
        QTRY_VERIFY(page->webView()->isCreated());
    }

    // A pointer event at (40, y) of where `target` stood when the button went down: the page
    // moves under a dragging pointer, the pointer itself does not.
    void mouse(QEvent::Type type, QWidget* target, int y) {
        // Kept from the press and reused for the moves and the release. Were it read again on each
        // move, the distance the header has already travelled would be added to the pointer: after
        // 20 px of drag, a pointer meant to be at 50 would land at 70.
        if (type == QEvent::MouseButtonPress)
            origin = target->mapToGlobal(QPoint(0, 0));
        const QPoint global = origin + QPoint(40, y);
        const QPoint local = target->mapFromGlobal(global);
        // As with real Qt events, a move names no changed button but reports the left one as held,
        // while a release names the left button and reports none held.
        QMouseEvent event(type, QPointF(local), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Drags the header down by `distance` in steps of `step` pixels every `stepMs`, then rests for
    // `restMs` before letting go.
    void drag(int distance, int step, int stepMs, int restMs, bool letGo = true) {
        // The distance should be a multiple of the step so that the last move reaches it: 160 in
        // steps of 20 makes eight moves, taking the pointer from 10 to 170. Time passes before
        // each move, so step and stepMs set the speed: 20 px every 10 ms is 2000 px/s, every 200
        // ms only 100 px/s.
        QWidget* header = page->header();
        mouse(QEvent::MouseButtonPress, header, 10);
        for (int y = step; y <= distance; y += step) {
            clock.advance(std::chrono::milliseconds(stepMs));
            mouse(QEvent::MouseMove, header, 10 + y);
        }
        clock.advance(std::chrono::milliseconds(restMs));
        if (letGo)
            mouse(QEvent::MouseButtonRelease, header, 10 + distance);
    }
    // This is more than a query: each call moves the clock on by a full exit animation. The
    // deferred deletes are sent explicitly because a plain processEvents() would leave them queued
    // here, and the closed route would still be found.
    bool routeGone() {
        clock.advance(InAppBrowserRoute::kExitDuration);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<InAppBrowserRoute*>() == nullptr;
    }

    // The order of the members matters. The clock and the channel doubles are built before the
    // window and destroyed after it, so the page inside the window still has both while it is
    // being torn down.
    VirtualClock clock;
    ScopedClock scoped{clock};
    WebViewDouble web;
    QWidget window;
    std::shared_ptr<bool> closed;
    QPoint origin;
    InAppBrowserRoute* route = nullptr;
    InAppBrowser* page = nullptr;
};

}  // namespace

// Slots ending in `_data` supply the rows for the test of the same name; each row runs as a test
// of its own, with cleanup() after it.
class LinksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pages of one test are gone before the next one's plug-in doubles start listening.
    void cleanup() {
        // Deletes come first, since destroying a page may queue further work, which
        // processEvents() then handles while nothing of the next test exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void linkPattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("www in the middle of words") << QStringLiteral("see www.example.com/a?b=1 now")
                                                    << QStringList{QStringLiteral("www.example.com/a?b=1")};
        QTest::newRow("any letter case") << QStringLiteral("HTTPS://Example.COM/x")
                                         << QStringList{QStringLiteral("HTTPS://Example.COM/x")};
        QTest::newRow("stops at angle brackets")
            << QStringLiteral("<http://a.b/c>d") << QStringList{QStringLiteral("http://a.b/c")};
        QTest::newRow("inside a word and twice")
            << QStringLiteral("xhttp://a.b c\thttps://d.e/f")
            << QStringList{QStringLiteral("http://a.b"), QStringLiteral("https://d.e/f")};
        QTest::newRow("up to the line end")
            << QStringLiteral("http://a.b/c\nnext") << QStringList{QStringLiteral("http://a.b/c")};
        // The full-width comma does not end the link; only the space before "ok" does. The same
        // text shows that non-Latin letters count as part of an address.
        QTest::newRow("punctuation kept")
            << QStringLiteral("中文www.例子.中国，好 ok") << QStringList{QStringLiteral("www.例子.中国，好")};
        QTest::newRow("other schemes") << QStringLiteral("ftp://a.b mailto:x@y.z tel:123") << QStringList{};
        // "www" followed by a space is not a link, because the dot is missing.
        QTest::newRow("no link") << QStringLiteral("plain words, www alone") << QStringList{};
    }
    void linkPattern() {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QStringList found;
        QRegularExpressionMatchIterator it = LinkUtils::urlRegex().globalMatch(text);
        while (it.hasNext())
            found.append(it.next().captured());
        QCOMPARE(found, links);
        // The yes-or-no check has to agree with the pattern, so every row tests both.
        QCOMPARE(LinkUtils::containsLink(text), !links.isEmpty());
    }

    // "tel", "mailto" and "sms" go to the system; everything else to the in-app browser over https.
    void openLinkRoutes_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("launched");
        QTest::addColumn<QString>("browsed");
        QTest::newRow("tel") << QStringLiteral("tel:+8613800000000") << QStringLiteral("tel:+8613800000000")
                             << QString();
        QTest::newRow("mailto") << QStringLiteral("mailto:help@example.com")
                                << QStringLiteral("mailto:help@example.com") << QString();
        // The scheme is recognised whatever its case, yet the link is handed on unchanged,
        // capitals included.
        QTest::newRow("sms in capitals")
            << QStringLiteral("SMS:10086") << QStringLiteral("SMS:10086") << QString();
        QTest::newRow("www gets https")
            << QStringLiteral("www.example.com") << QString() << QStringLiteral("https://www.example.com");
        QTest::newRow("http stays") << QStringLiteral("http://example.com/a") << QString()
                                    << QStringLiteral("http://example.com/a");
        QTest::newRow("file url is not opened as a file") << QStringLiteral("file:///etc/passwd") << QString()
                                                          << QStringLiteral("https://file:///etc/passwd");
        QTest::newRow("script url is not run") << QStringLiteral("javascript:alert(1)") << QString()
                                               << QStringLiteral("https://javascript:alert(1)");
    }
    // Exactly one of `launched` and `browsed` is filled in each row, and that picks the branch.
    // The launcher branch completes without the clock; the browser branch completes only after the
    // page is closed and its exit animation has been played.
    void openLinkRoutes() {
        QFETCH(QString, link);
        QFETCH(QString, launched);
        QFETCH(QString, browsed);
        VirtualClock clock;
        ScopedClock scoped(clock);
        WebViewDouble web;
        QWidget window;
        window.show();
        auto done = start(LinkUtils::openLink(&window, link));
        if (!launched.isEmpty()) {
            QTRY_VERIFY(*done);
            QCOMPARE(web.launcher.calls.size(), 1);
            QCOMPARE(web.launcher.calls.first().method, QStringLiteral("launch"));
            QCOMPARE(argument(web.launcher.calls.first(), "url"), launched);
            // Going to the system must not touch the web view channel at all, and the other branch
            // checks the reverse.
            QVERIFY(web.channel.calls.isEmpty());
            return;
        }
        QTRY_COMPARE(web.channel.callsOf(QStringLiteral("create")).size(), 1);
        QCOMPARE(argument(web.channel.callsOf(QStringLiteral("create")).first(), "url"), browsed);
        QVERIFY(web.launcher.calls.isEmpty());
        QVERIFY(!*done);  // until the page is closed
        auto* route = window.findChild<InAppBrowserRoute*>();
        route->page()->close();
        clock.advance(InAppBrowserRoute::kExitDuration);
        QTRY_VERIFY(*done);
    }

    // The window is deleted straight after the start, before the event loop has turned. The task
    // still has to complete, or a caller awaiting it would hang, and no native view may be
    // requested for a window that is gone.
    void openLinkWithoutContextOpensNothing() {
        WebViewDouble web;
        auto* window = new QWidget;
        auto done = start(LinkUtils::openLink(window, QStringLiteral("www.example.com")));
        delete window;
        QTRY_VERIFY(*done);
        QVERIFY(web.channel.callsOf(QStringLiteral("create")).isEmpty());
    }

    void addressPill_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("lock");
        QTest::newRow("www removed, lock shown")
            << QStringLiteral("https://www.example.com/a") << QStringLiteral("example.com") << true;
        QTest::newRow("http has no lock")
            << QStringLiteral("http://news.example.org") << QStringLiteral("news.example.org") << false;
        QTest::newRow("first www only")
            << QStringLiteral("https://www.www.example.com") << QStringLiteral("www.example.com") << true;
        // With an empty host there is no domain to show, so the whole address is used. The lock
        // depends on the scheme alone and stays.
        QTest::newRow("no host shows the address")
            << QStringLiteral("https://") << QStringLiteral("https://") << true;
    }
    void addressPill() {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        QFETCH(bool, lock);
        QCOMPARE(InAppBrowser::displayDomain(address), domain);
        // The page is built on its own, without a route or a web view double, so this is its state
        // before any event arrives: already loading, with the spinner on.
        InAppBrowser page(address);
        QCOMPARE(page.addressPill()->domain(), domain);
        QCOMPARE(page.addressPill()->showsLock(), lock);
        QCOMPARE(page.isSecure(), lock);
        QVERIFY(page.isLoading());
        QVERIFY(page.addressPill()->showsSpinner());
    }

    // Follows one load through the events in order: started, progress, title, new address,
    // finished. The redirect to an http address must change the domain and remove the lock, and
    // the finish must stop both the spinner and the progress line.
    void pageFollowsTheWebView() {
        BrowserFixture f;
        QCOMPARE(argument(f.web.channel.callsOf(QStringLiteral("create")).first(), "url"),
                 QStringLiteral("https://www.example.com/page"));
        QCOMPARE(f.page->addressPill()->domain(), QStringLiteral("example.com"));
        // The native view sits exactly over the content area.
        const QRect content(f.page->content()->mapTo(&f.window, QPoint(0, 0)), f.page->content()->size());
        // The bounds travel over the channel and may lag behind the layout, so they are polled
        // rather than compared once.
        QTRY_COMPARE(f.web.lastBounds(), content);
        QCOMPARE(content.top(), InAppBrowserRoute::kTopGap + InAppBrowser::kHeaderHeight + 2);

        f.web.event(QStringLiteral("onLoadStarted"));
        f.web.event(QStringLiteral("onProgress"), {{QStringLiteral("progress"), 0.4}});
        QTRY_COMPARE(f.page->progress(), 0.4);
        QVERIFY(f.page->progressLine()->isLoading());
        f.web.event(QStringLiteral("onTitleChanged"), {{QStringLiteral("title"), QStringLiteral("Example")}});
        f.web.event(QStringLiteral("onUrlChanged"),
                    {{QStringLiteral("url"), QStringLiteral("http://m.example.org/x")}});
        f.web.event(QStringLiteral("onLoadFinished"), {{QStringLiteral("ok"), true}});
        QTRY_VERIFY(!f.page->isLoading());
        QCOMPARE(f.page->pageTitle(), QStringLiteral("Example"));
        QCOMPARE(f.page->currentAddress(), QStringLiteral("http://m.example.org/x"));
        QCOMPARE(f.page->addressPill()->domain(), QStringLiteral("m.example.org"));
        QVERIFY(!f.page->addressPill()->showsLock());
        QVERIFY(!f.page->addressPill()->showsSpinner());
        QVERIFY(!f.page->progressLine()->isLoading());
    }

    // Two things can close the page: distance or speed. At 100 px/s, 120 px springs back and 160
    // px closes, so the distance limit lies between them. A 60 px drag is too short by itself and
    // closes only at 2000 px/s, not at 100. The flick rests for 0 ms so that no pause comes
    // between its last move and the release.
    void dragToDismiss_data() {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("restMs");
        QTest::addColumn<bool>("closes");
        QTest::newRow("120 px slowly comes back") << 120 << 20 << 200 << 100 << false;
        QTest::newRow("160 px closes") << 160 << 20 << 200 << 100 << true;
        QTest::newRow("a fast flick closes") << 60 << 20 << 10 << 0 << true;
        QTest::newRow("a slow short drag comes back") << 60 << 20 << 200 << 0 << false;
    }
    void dragToDismiss() {
        QFETCH(int, distance);
        QFETCH(int, step);
        QFETCH(int, stepMs);
        QFETCH(int, restMs);
        QFETCH(bool, closes);
        BrowserFixture f;
        const QRect resting = f.page->geometry();
        // The button stays down so that the state in mid-drag can be checked first. The release
        // below uses the same position as the last move and so adds no distance.
        f.drag(distance, step, stepMs, restMs, false);
        QVERIFY(f.page->isDragging());
        QCOMPARE(f.page->dragOffset(), qreal(distance));
        QCOMPARE(f.page->geometry().top() > resting.top(), true);
        QCOMPARE(f.route->dimOpacity(), InAppBrowser::dimOpacityForOffset(distance));
        f.mouse(QEvent::MouseButtonRelease, f.page->header(), 10 + distance);
        if (!closes) {
            // The page is back in place directly after the release, with the clock unmoved.
            // Advancing by the exit duration afterwards shows that no delayed close was pending.
            QVERIFY(!f.page->isDragging());
            QCOMPARE(f.page->dragOffset(), 0.0);
            QCOMPARE(f.page->geometry(), resting);
            QVERIFY(!f.routeGone());
            QVERIFY(!*f.closed);
            return;
        }
        QVERIFY(f.routeGone());
        // Removing the route only lets the waiting task resume, which may take another turn of the
        // event loop.
        QTRY_VERIFY(*f.closed);
        // The native view went with the page.
        QTRY_COMPARE(f.web.channel.callsOf(QStringLiteral("dispose")).size(), 1);
    }

    // Twelve moves of 50 px carry the pointer 600 px, but the offset stops at 400. The dimming
    // falls from 0.5 at rest to 0.15 at that limit, and the route must show that same end value.
    void dragStopsAt400() {
        BrowserFixture f;
        f.drag(600, 50, 100, 0, false);
        QCOMPARE(f.page->dragOffset(), 400.0);
        QCOMPARE(InAppBrowser::scaleForOffset(400), 0.95);
        QCOMPARE(InAppBrowser::scaleForOffset(50), 0.975);
        QCOMPARE(InAppBrowser::dimOpacityForOffset(0), 0.5);
        QCOMPARE(InAppBrowser::dimOpacityForOffset(400), 0.15);
        QCOMPARE(f.route->dimOpacity(), 0.15);
    }

    // Because the page follows the pointer, the release can still land inside the button, which
    // would normally count as a click and close the page. The drag is 50 px with a 200 ms rest,
    // too short and slow to dismiss, so a route that disappears here could only mean the button
    // was pressed.
    void dragFromTheCloseButtonDoesNotPressIt() {
        BrowserFixture f;
        QWidget* button = f.page->closeButton();
        f.mouse(QEvent::MouseButtonPress, button, 10);
        f.clock.advance(100ms);
        f.mouse(QEvent::MouseMove, button, 60);
        f.clock.advance(200ms);
        f.mouse(QEvent::MouseButtonRelease, button, 60);
        QCOMPARE(f.page->dragOffset(), 0.0);
        QVERIFY(!f.routeGone());
    }

    // No title event has been sent, and without a title the sheet leaves out the address as well,
    // so both labels are null.
    void moreSheetWithoutTitle() {
        BrowserFixture f;
        QTest::mouseClick(f.page->moreButton(), Qt::LeftButton);
        InAppBrowserSheet* sheet = f.page->moreSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->titleLabel());
        QVERIFY(!sheet->addressLabel());
        // The expected text goes through pickText() too, so the check holds in whichever language
        // the test runs.
        QCOMPARE(
            sheet->copyLinkButton()->text(),
            pickText(QStringLiteral("Copy Link"), QStringLiteral("拷贝链接"), QStringLiteral("複製連結")));
        QCOMPARE(sheet->refreshButton()->text(),
                 pickText(QStringLiteral("Refresh"), QStringLiteral("刷新"), QStringLiteral("重新整理")));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.page->moreSheet());
    }

    void moreSheetShowsTitleAndAddress() {
        BrowserFixture f;
        f.web.event(QStringLiteral("onTitleChanged"), {{QStringLiteral("title"), QStringLiteral("A page")}});
        QTRY_COMPARE(f.page->pageTitle(), QStringLiteral("A page"));
        f.page->showMoreSheet();
        InAppBrowserSheet* sheet = f.page->moreSheet();
        QVERIFY(sheet->titleLabel());
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("A page"));
        // The sheet shows the full address including the added scheme, unlike the pill, which
        // shows only the domain.
        QCOMPARE(sheet->addressLabel()->text(), QStringLiteral("https://www.example.com/page"));
    }

    void copyLinkPutsTheAddressOnTheClipboard() {
        BrowserFixture f;
        f.page->showMoreSheet();
        QTest::mouseClick(f.page->moreSheet()->copyLinkButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://www.example.com/page"));
        QTRY_VERIFY(!f.page->moreSheet());
        const QString copied = pickText(QStringLiteral("Link copied"), QStringLiteral("链接已拷贝"),
                                        QStringLiteral("連結已複製"));
        FloatingToast* toast = nullptr;
        // The toast is a top-level widget rather than a child of the window, so it has to be
        // searched for among all of them.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<FloatingToast*>(widget); candidate && candidate->isVisible())
                toast = candidate;
        }
        QVERIFY(toast);
        QCOMPARE(toast->message(), copied);
        // The guard becomes null when the toast is deleted, so the later checks never touch a
        // dangling pointer.
        QPointer<FloatingToast> guard(toast);
        // The toast lives for 1000 ms of clock time. The QTRY wait above left the virtual clock
        // alone, so 999 ms is still inside that time and one more millisecond ends it.
        f.clock.advance(999ms);
        QVERIFY(guard && guard->isVisible());
        f.clock.advance(1ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
    }

    void refreshReloadsTheWebView() {
        BrowserFixture f;
        f.page->showMoreSheet();
        QTest::mouseClick(f.page->moreSheet()->refreshButton(), Qt::LeftButton);
        // The reload must carry the id of the view created earlier, since that is how the plug-in
        // tells views apart.
        QTRY_COMPARE(f.web.channel.callsOf(QStringLiteral("reload")).size(), 1);
        QCOMPARE(f.web.channel.callsOf(QStringLiteral("reload"))
                     .first()
                     .arguments.toMap()
                     .value(QStringLiteral("id"))
                     .toInteger(),
                 f.web.viewId());
        QTRY_VERIFY(!f.page->moreSheet());
    }

    void closeButtonAndDimmedAreaClose() {
        {
            BrowserFixture f;
            QTest::mouseClick(f.page->closeButton(), Qt::LeftButton);
            QVERIFY(f.routeGone());
            QTRY_VERIFY(*f.closed);
        }
        {
            BrowserFixture f;
            // Half the top gap lies above the page, so this point is on the dimmed area.
            QTest::mouseClick(f.route, Qt::LeftButton, {}, QPoint(200, InAppBrowserRoute::kTopGap / 2));
            QVERIFY(f.routeGone());
            QTRY_VERIFY(*f.closed);
        }
        {
            // A click on the page itself does not.
            BrowserFixture f;
            // The event is sent straight to the route, not to the page lying over it, so the route
            // has to decide by position that this point is not the dimmed area.
            QTest::mouseClick(f.route, Qt::LeftButton, {}, QPoint(200, 400));
            QVERIFY(!f.routeGone());
        }
    }

    // A refused "create" must lead to the launcher with the same address, and the task must still
    // complete so that its caller is not left waiting. QTRY_VERIFY evaluates its expression anew
    // on each poll, which is what moves the clock on repeatedly below.
    void withoutAWebViewTheSystemBrowserOpensIt() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        WebViewDouble web;
        web.refuse = true;
        QWidget window;
        window.show();
        auto done = start(InAppBrowser::open(&window, QStringLiteral("https://example.com/help")));
        QTRY_COMPARE(web.launcher.calls.size(), 1);
        QCOMPARE(argument(web.launcher.calls.first(), "url"), QStringLiteral("https://example.com/help"));
        // The route leaves once the launcher has answered, which may come after the call was
        // seen here: the clock moves on until it has.
        QTRY_VERIFY([&] {
            clock.advance(InAppBrowserRoute::kExitDuration);
            return *done;
        }());
    }
};

ZUVARO_TEST_MAIN(LinksTest)
#include "tst_links.moc"
