/*
 * Drives the web view plug-in as an application does: calls go in by method name with a map of
 * arguments, and what the page does comes back later as recorded events. A call's result says only
 * whether the request was accepted, so outcomes of a load are awaited in the events. Pages come
 * from a local service that also counts requests. The order of the tests matters: the early ones
 * check that Qt WebEngine is not yet mapped, which can hold only until the first view is made.
 */
#include "engine/module_loader.h"
#include "plugins/webview/webview_plugin.h"
#include "tests/support/fake_service.h"
#include "tests/support/plugin_host.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;
using zuvaro::plugins::WebViewPlugin;
using zuvaro::plugins::test::EventRecorder;
using zuvaro::plugins::test::PluginHost;
using zuvaro::testing::FakeReply;

namespace {

// Generous, since the first load also starts the engine's own processes. A wait ends as soon as
// its condition holds, so only a failing test takes this long.
constexpr int kLoadTimeoutMs = 30000;

// Valid arguments for "create". The bounds 10, 20, 300, 200 are checked against the widget's
// geometry later, so change both together.
QCborMap viewArguments(int id, const QString& url = {}) {
    QCborMap map{{QStringLiteral("id"), id},
                 {QStringLiteral("x"), 10},
                 {QStringLiteral("y"), 20},
                 {QStringLiteral("width"), 300},
                 {QStringLiteral("height"), 200}};
    // Tests for null and not for empty: the default leaves the key out, which asks for a blank
    // view, while an empty string would be passed on.
    if (!url.isNull())
        map.insert(QStringLiteral("url"), url);
    return map;
}

// Keeps the order of arrival, so last() is the newest event. The list is a copy and does not grow,
// so a polling test has to call this again each time.
QList<QCborMap> eventsNamed(const EventRecorder& recorder, const QString& method) {
    QList<QCborMap> found;
    for (const MethodCall& call : recorder.calls) {
        if (call.method == method)
            found.append(call.arguments.toMap());
    }
    return found;
}

// The title is also the body text. Both values go in through one arg() call, so a "%1" inside
// `head` would not be replaced in turn.
FakeReply html(const QString& title, const QString& head = {}) {
    return FakeReply::raw(200,
                          QStringLiteral("<html><head><title>%1</title>%2</head><body>%1</body></html>")
                              .arg(title, head)
                              .toUtf8(),
                          QByteArrayLiteral("text/html; charset=utf-8"));
}

// Whether a library whose file name starts with `name` is mapped into this process.
bool loaded(const QByteArray& name) {
    // Linux lists the mapped files of the process here. If the list cannot be opened, the answer
    // is the same as for a library that is not loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash ties the match to the start of a file name, so a longer name that merely contains
    // this one does not count.
    return maps.readAll().contains(QByteArray("/" + name));
}

}  // namespace

// The web view plug-in on Qt WebEngine, loading pages from the service double over loopback.
class WebViewPluginTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Nothing of Qt WebEngine is part of the process before the first web view.
        QVERIFY(!loaded("libQt6WebEngineCore"));
        // The dot ends the name: without it "libQt6Quick" would also match libQt6QuickWidgets.
        QVERIFY(!loaded("libQt6Quick."));
        QVERIFY(!loaded("libQt6Qml."));
    }

    // A module that cannot be loaded is reported to the application, and the next view
    // tries again.
    void reportsAModuleThatCannotLoad() {
        // The module directory is a setting of the whole process, so it is kept here and put back
        // at the end; later tests need the real one.
        const QString built = zuvaro::engine::moduleDirectory();
        QTemporaryDir empty;
        // An empty folder stands in for a missing module. It is set before the call because the
        // module is looked for when the first view is created.
        zuvaro::engine::setModuleDirectory(empty.path());
        PluginHost host;
        const MethodResult result = host.call(QStringLiteral("webview"), QStringLiteral("create"),
                                              viewArguments(1, QStringLiteral("http://127.0.0.1:9/")));
        // The address is acceptable, so this code can come only from the module; nothing is ever
        // requested from port 9.
        QCOMPARE(result.errorCode(), QStringLiteral("unavailable"));
        // A failed "create" must not leave a half-made view under its id.
        QVERIFY(!host.engine->findChild<WebViewPlugin*>()->view(1));
        QVERIFY(!loaded("libQt6WebEngineCore"));
        zuvaro::engine::setModuleDirectory(built);
    }

    void refusesWhatItMustNotOpen_data() {
        QTest::addColumn<QCborMap>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("file") << viewArguments(1, QStringLiteral("file:///etc/passwd"))
                              << QStringLiteral("unsupported-scheme");
        QTest::newRow("data") << viewArguments(1, QStringLiteral("data:text/html,<b>x</b>"))
                              << QStringLiteral("unsupported-scheme");
        QTest::newRow("script") << viewArguments(1, QStringLiteral("javascript:alert(1)"))
                                << QStringLiteral("unsupported-scheme");
        // The scheme is right but the host is missing, and that is reported with the same code as
        // a wrong scheme.
        QTest::newRow("no host") << viewArguments(1, QStringLiteral("https:///x"))
                                 << QStringLiteral("unsupported-scheme");
        // Without an id the view could not be addressed later; without bounds, as in the next row,
        // it could not be placed.
        QTest::newRow("no id") << QCborMap{{QStringLiteral("url"), QStringLiteral("https://example.com")}}
                               << QStringLiteral("invalid-argument");
        QTest::newRow("no bounds") << QCborMap{{QStringLiteral("id"), 1},
                                               {QStringLiteral("url"), QStringLiteral("https://a.b")}}
                                   << QStringLiteral("invalid-argument");
    }
    void refusesWhatItMustNotOpen() {
        QFETCH(QCborMap, arguments);
        QFETCH(QString, error);
        // Each row gets a new host, so the count below starts from zero.
        PluginHost host;
        const MethodResult result = host.call(QStringLiteral("webview"), QStringLiteral("create"), arguments);
        QCOMPARE(result.errorCode(), error);
        auto* plugin = host.engine->findChild<WebViewPlugin*>();
        QVERIFY(plugin);
        QCOMPARE(plugin->viewCount(), 0);
        // Calls on an id that was never created get an error code of their own instead of being
        // ignored.
        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("reload"),
                           QCborMap{{QStringLiteral("id"), 7}})
                     .errorCode(),
                 QStringLiteral("unknown-view"));
        // Arguments are checked before the engine is loaded, so a refused call does not pay for
        // it.
        QVERIFY(!loaded("libQt6WebEngineCore"));
    }

    // Loading, progress, title and address reach the application; reload loads again.
    void reportsTheLoadAndReloads() {
        // Declared before the host, so the service still answers while the host and its views are
        // torn down.
        zuvaro::testing::FakeService service;
        QVERIFY(service.start());
        // The first page sends the view on to the second after 0 seconds. One "create" thus yields
        // two pages, and the title and address must follow.
        service.registerRoute("GET", QStringLiteral("/start"), [](const auto&) {
            return html(QStringLiteral("First"),
                        QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=/second\">"));
        });
        service.registerRoute("GET", QStringLiteral("/second"),
                              [](const auto&) { return html(QStringLiteral("Second")); });
        PluginHost host;
        host.window.resize(640, 480);
        host.window.show();
        // Starts recording before the view exists; otherwise the first onLoadStarted could be
        // missed.
        EventRecorder events(&host.messenger, QStringLiteral("webview/events"));
        const QString start = service.baseUrl().toString() + QStringLiteral("/start");
        const QString second = service.baseUrl().toString() + QStringLiteral("/second");

        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("create"), viewArguments(4, start)),
                 MethodResult::success(true));
        // The first view brings Qt WebEngine in, with the OpenGL context its pages share.
        QVERIFY(loaded("libQt6WebEngineCore"));
        // Views that share the global context need it in place before they draw, so it is checked
        // right after the call.
        QVERIFY(QOpenGLContext::globalShareContext());
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        // A second view under a living id is refused, and the first one stays as it was.
        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("create"), viewArguments(4, start))
                     .errorCode(),
                 QStringLiteral("duplicate-view"));
        auto* plugin = host.engine->findChild<WebViewPlugin*>();
        QWidget* view = plugin->view(4);
        QVERIFY(view);
        // The view is an ordinary child widget of the host window, so its bounds are in the
        // window's coordinates.
        QCOMPARE(view->parentWidget(), &host.window);
        QCOMPARE(view->geometry(), QRect(10, 20, 300, 200));

        // The lambda is called on the spot, and the macro evaluates it again on each poll. It
        // looks for "Second" among all titles because "First" may be reported before it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QCborMap& title : eventsNamed(events, QStringLiteral("onTitleChanged"))) {
                    if (title.value(QStringLiteral("title")).toString() == u"Second")
                        return true;
                }
                return false;
            }(),
            kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!eventsNamed(events, QStringLiteral("onLoadFinished")).isEmpty(),
                                 kLoadTimeoutMs);
        QCOMPARE(events.calls.first().method, QStringLiteral("onLoadStarted"));
        // The application tells views apart by this id, so no event may come without it or with
        // another.
        for (const MethodCall& call : std::as_const(events.calls))
            QCOMPARE(call.arguments.toMap().value(QStringLiteral("id")).toInteger(), 4);
        // The last address must be that of the second page, not the one "create" was given.
        QCOMPARE(eventsNamed(events, QStringLiteral("onUrlChanged"))
                     .last()
                     .value(QStringLiteral("url"))
                     .toString(),
                 second);
        // Asks for the newest report on each poll, as the load of the first page may end on its
        // own before the second one does.
        QTRY_VERIFY_WITH_TIMEOUT(
            eventsNamed(events, QStringLiteral("onLoadFinished")).last().value(QStringLiteral("ok")).toBool(),
            kLoadTimeoutMs);
        // The engine may report the last progress step just after the load's end.
        const auto lastProgress = [&] {
            // -1 stands for no report yet, which cannot be mistaken for real progress between 0
            // and 1.
            const auto progress = eventsNamed(events, QStringLiteral("onProgress"));
            return progress.isEmpty() ? -1.0 : progress.last().value(QStringLiteral("progress")).toDouble();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastProgress(), 1.0, kLoadTimeoutMs);

        // All four values differ from those at creation, so a value that was not applied would
        // show.
        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("setBounds"),
                           QCborMap{{QStringLiteral("id"), 4},
                                    {QStringLiteral("x"), 0},
                                    {QStringLiteral("y"), 50},
                                    {QStringLiteral("width"), 320},
                                    {QStringLiteral("height"), 240}}),
                 MethodResult::success(true));
        QCOMPARE(view->geometry(), QRect(0, 50, 320, 240));
        host.call(QStringLiteral("webview"), QStringLiteral("setVisible"),
                  QCborMap{{QStringLiteral("id"), 4}, {QStringLiteral("visible"), false}});
        // isHidden() is true when the widget itself was hidden, so the state of the window cannot
        // stand in for it.
        QVERIFY(view->isHidden());

        // Events and requests pile up over the test, so the reload is measured against the counts
        // just before it.
        const qsizetype loadsBefore = eventsNamed(events, QStringLiteral("onLoadFinished")).size();
        const qsizetype requestsBefore = service.requestsTo(QStringLiteral("/second")).size();
        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("reload"),
                           QCborMap{{QStringLiteral("id"), 4}}),
                 MethodResult::success(true));
        QTRY_VERIFY_WITH_TIMEOUT(eventsNamed(events, QStringLiteral("onLoadFinished")).size() > loadsBefore,
                                 kLoadTimeoutMs);
        // The reload reaches the service; a load-finished report of the first load can come late,
        // after the reload was asked for, so the request is waited for on its own.
        QTRY_VERIFY_WITH_TIMEOUT(service.requestsTo(QStringLiteral("/second")).size() > requestsBefore,
                                 kLoadTimeoutMs);

        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("dispose"),
                           QCborMap{{QStringLiteral("id"), 4}}),
                 MethodResult::success(true));
        // The count falls at once, while the lookup after it is polled, which allows for a widget
        // that is deleted later by the event loop.
        QCOMPARE(plugin->viewCount(), 0);
        QTRY_VERIFY(!plugin->view(4));
    }

    // A view made blank is given its address later; a page that fails, or answers 404, is
    // reported as a load error; the runtime's version is Qt WebEngine's Chromium.
    void blankViewLoadsAndReportsLoadErrors() {
        zuvaro::testing::FakeService service;
        QVERIFY(service.start());
        service.registerRoute("GET", QStringLiteral("/portal"),
                              [](const auto&) { return html(QStringLiteral("Portal")); });
        PluginHost host;
        host.window.resize(640, 480);
        host.window.show();
        EventRecorder events(&host.messenger, QStringLiteral("webview/events"));
        // The version can be asked for before this host has any view.
        const MethodResult version = host.call(QStringLiteral("webview"), QStringLiteral("runtimeVersion"));
        QVERIFY(version.isSuccess());
        QVERIFY(!version.value().toString().isEmpty());
        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("create"), viewArguments(5)),
                 MethodResult::success(true));
        // A blank view must stay silent, so the later events belong to loads asked for here.
        QVERIFY(events.calls.isEmpty());
        QCOMPARE(
            host.call(QStringLiteral("webview"), QStringLiteral("setBackgroundColor"),
                      QCborMap{{QStringLiteral("id"), 5}, {QStringLiteral("color"), qint64(0xFFFFFFFF)}}),
            MethodResult::success(true));
        const auto load = [&](const QString& url) {
            return host.call(QStringLiteral("webview"), QStringLiteral("loadUrl"),
                             QCborMap{{QStringLiteral("id"), 5}, {QStringLiteral("url"), url}});
        };
        // "loadUrl" keeps to the same rule for schemes as "create", so a blank view is no way
        // round it.
        QCOMPARE(load(QStringLiteral("file:///etc/hostname")).errorCode(),
                 QStringLiteral("unsupported-scheme"));
        QCOMPARE(load(service.baseUrl().toString() + QStringLiteral("/portal")), MethodResult::success(true));
        QTRY_VERIFY_WITH_TIMEOUT(!eventsNamed(events, QStringLiteral("onLoadFinished")).isEmpty(),
                                 kLoadTimeoutMs);
        QVERIFY(eventsNamed(events, QStringLiteral("onLoadError")).isEmpty());

        // The call succeeds although the page does not exist, because the address is acceptable.
        // The 404 is known only after the answer and comes as an event.
        QCOMPARE(load(service.baseUrl().toString() + QStringLiteral("/media/uploads/none.html")),
                 MethodResult::success(true));
        QTRY_VERIFY_WITH_TIMEOUT(!eventsNamed(events, QStringLiteral("onLoadError")).isEmpty(),
                                 kLoadTimeoutMs);
        // For an answer with an HTTP error the code is the status itself.
        QCOMPARE(eventsNamed(events, QStringLiteral("onLoadError"))
                     .first()
                     .value(QStringLiteral("code"))
                     .toInteger(),
                 404);

        // A port that was free a moment ago: nothing listens there now.
        QTcpServer probe;
        // Without a port number the system picks a free one; closing the socket then leaves a port
        // that refuses connections.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QCOMPARE(load(QStringLiteral("http://127.0.0.1:%1/").arg(port)), MethodResult::success(true));
        // One error from the 404 and one from the refused connection. Waiting for exactly 2 also
        // shows that the 404 was not reported twice.
        QTRY_VERIFY_WITH_TIMEOUT(eventsNamed(events, QStringLiteral("onLoadError")).size() == 2,
                                 kLoadTimeoutMs);
        // There is no HTTP status in this case, so the text is what tells the application what
        // went wrong.
        QVERIFY(!eventsNamed(events, QStringLiteral("onLoadError"))
                     .last()
                     .value(QStringLiteral("description"))
                     .toString()
                     .isEmpty());
    }

    // A page cannot take its view to a local file, and its requests for the camera and the
    // microphone are refused at once (Chromium's fake devices are there to be had).
    void pagesStayOnTheWeb() {
        zuvaro::testing::FakeService service;
        QVERIFY(service.start());
        // The page tries to leave as soon as it has loaded and sets its title 300 ms later. The
        // title "stayed" can appear only if its script is still running, so the way to the file
        // was barred.
        service.registerRoute("GET", QStringLiteral("/leave"), [](const auto&) {
            return html(
                QStringLiteral("Leaving"),
                QStringLiteral("<script>window.addEventListener('load', () => {"
                               " location.href = 'file:///etc/hostname';"
                               " setTimeout(() => { document.title = 'stayed'; }, 300); });</script>"));
        });
        // The page writes the outcome of its request into its title, which is how the test learns
        // of it. Browsers count loopback addresses as secure, and without that the page would have
        // no mediaDevices.
        service.registerRoute("GET", QStringLiteral("/capture"), [](const auto&) {
            return html(
                QStringLiteral("Capture"),
                QStringLiteral("<script>navigator.mediaDevices.getUserMedia({audio: true, video: true})"
                               ".then(() => { document.title = 'granted'; },"
                               " (e) => { document.title = 'refused ' + e.name; });</script>"));
        });
        PluginHost host;
        host.window.resize(640, 480);
        host.window.show();
        EventRecorder events(&host.messenger, QStringLiteral("webview/events"));
        // Filters by id as well as by prefix, because views 6 and 7 share one recorder. An empty
        // string means no such title yet.
        const auto titled = [&](int id, const QString& prefix) {
            for (const QCborMap& title : eventsNamed(events, QStringLiteral("onTitleChanged"))) {
                if (title.value(QStringLiteral("id")).toInteger() == id &&
                    title.value(QStringLiteral("title")).toString().startsWith(prefix))
                    return title.value(QStringLiteral("title")).toString();
            }
            return QString();
        };
        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("create"),
                           viewArguments(6, service.baseUrl().toString() + QStringLiteral("/leave"))),
                 MethodResult::success(true));
        // Only after this title is the check of the addresses below worth anything, since the page
        // has then made its attempt.
        QTRY_VERIFY_WITH_TIMEOUT(!titled(6, QStringLiteral("stayed")).isEmpty(), kLoadTimeoutMs);
        for (const QCborMap& address : eventsNamed(events, QStringLiteral("onUrlChanged")))
            QVERIFY(!address.value(QStringLiteral("url")).toString().startsWith(u"file:"));

        QCOMPARE(host.call(QStringLiteral("webview"), QStringLiteral("create"),
                           viewArguments(7, service.baseUrl().toString() + QStringLiteral("/capture"))),
                 MethodResult::success(true));
        // Waits for either outcome, so a granted request fails at once in the comparison below and
        // not after the full timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!titled(7, QStringLiteral("refused")).isEmpty() ||
                                     !titled(7, QStringLiteral("granted")).isEmpty(),
                                 kLoadTimeoutMs);
        // The error's name matters: NotAllowedError means the permission was denied, whereas a
        // machine without devices would give NotFoundError. That is why fake devices are needed.
        QCOMPARE(titled(7, QStringLiteral("refused")), QStringLiteral("refused NotAllowedError"));
    }
};

// The host window is a widget, so the program needs the full QApplication that this macro makes in
// a build with widgets.
QTEST_MAIN(WebViewPluginTest)
#include "tst_webview.moc"
