/*
 * Calls the window manager plug-in over its channel and compares three views of the same window:
 * the answers, the host's real widget and the events recorded on a second channel. Window changes
 * and events can arrive only after the event loop has run, so many checks poll with QTRY instead
 * of comparing once. The host brings the plug-in and the window, and each case starts with a new,
 * hidden one. The last case turns to the screen_retriever channel and holds its answers against
 * Qt's own screen data.
 */
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <QCborArray>
#include <QCborMap>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <limits>

using zuvaro::engine::MethodResult;
using zuvaro::plugins::test::EventRecorder;
using zuvaro::plugins::test::PluginHost;

namespace {
const QString kWindowManagerChannel = QStringLiteral("window_manager");
}

class WindowManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Cases hide and close the only window. By default Qt would take that as the moment to quit,
    // which would disturb the event loops later cases wait in.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void init() {
        m_host = std::make_unique<PluginHost>();
        // Events come on a channel separate from the one that takes the calls. The recorder
        // listens on the host's messenger, so it is made after the host.
        m_events =
            std::make_unique<EventRecorder>(&m_host->messenger, QStringLiteral("window_manager/events"));
        // A known start size that differs from the sizes the cases set, so setting 640 by 480 is a
        // real change and produces a resize event.
        m_host->window.resize(400, 300);
    }

    void cleanup() {
        // The recorder is dropped first because it was given the messenger inside the host.
        m_events.reset();
        m_host.reset();
    }

    void boundsSizeAndPositionRoundTrip() {
        showWindow();
        QCOMPARE(call(QStringLiteral("setBounds"), QCborMap{{QStringLiteral("x"), 50},
                                                            {QStringLiteral("y"), 60},
                                                            {QStringLiteral("width"), 640},
                                                            {QStringLiteral("height"), 480}}),
                 MethodResult::success());
        // Polled, since the window system may apply the new geometry after the call has already
        // answered.
        QTRY_COMPARE(call(QStringLiteral("getBounds")),
                     MethodResult::success(QCborMap{{QStringLiteral("x"), 50},
                                                    {QStringLiteral("y"), 60},
                                                    {QStringLiteral("width"), 640},
                                                    {QStringLiteral("height"), 480}}));
        // The position is the frame's, the size the content's (offscreen windows have a frame too).
        QCOMPARE(m_host->window.frameGeometry().topLeft(), QPoint(50, 60));
        QCOMPARE(m_host->window.size(), QSize(640, 480));
        QTRY_VERIFY(eventNames().contains(QStringLiteral("resize")));
        QTRY_VERIFY(eventNames().contains(QStringLiteral("move")));

        // Reals are rounded to whole logical pixels.
        call(QStringLiteral("setSize"),
             QCborMap{{QStringLiteral("width"), 500.6}, {QStringLiteral("height"), 400}});
        // 500.6 has to come back as 501; cutting off the fraction would give 500.
        QTRY_COMPARE(
            call(QStringLiteral("getSize")),
            MethodResult::success(QCborMap{{QStringLiteral("width"), 501}, {QStringLiteral("height"), 400}}));
        call(QStringLiteral("setPosition"), QCborMap{{QStringLiteral("x"), 10}, {QStringLiteral("y"), 20}});
        QTRY_COMPARE(call(QStringLiteral("getPosition")),
                     MethodResult::success(QCborMap{{QStringLiteral("x"), 10}, {QStringLiteral("y"), 20}}));

        // The minimum size holds against a smaller size.
        call(QStringLiteral("setMinimumSize"),
             QCborMap{{QStringLiteral("width"), 300}, {QStringLiteral("height"), 200}});
        call(QStringLiteral("setSize"),
             QCborMap{{QStringLiteral("width"), 100}, {QStringLiteral("height"), 100}});
        // 100 by 100 was asked for, but the minimum of 300 by 200 wins on both axes.
        QTRY_COMPARE(
            call(QStringLiteral("getSize")),
            MethodResult::success(QCborMap{{QStringLiteral("width"), 300}, {QStringLiteral("height"), 200}}));
    }

    void centerPutsTheWindowInTheMiddleOfItsScreen() {
        showWindow();
        // Puts a small window in the corner first, so the case cannot pass because the window
        // happened to be centred already.
        call(QStringLiteral("setBounds"), QCborMap{{QStringLiteral("x"), 0},
                                                   {QStringLiteral("y"), 0},
                                                   {QStringLiteral("width"), 200},
                                                   {QStringLiteral("height"), 100}});
        QCOMPARE(call(QStringLiteral("center")), MethodResult::success());
        // The available area leaves out panels and docks, so the middle meant here can differ from
        // the middle of the whole screen.
        const QRect available = m_host->window.screen()->availableGeometry();
        QTRY_COMPARE(m_host->window.frameGeometry().center(), available.center());
    }

    void maximizeMinimizeAndRestore() {
        showWindow();
        // Drops what showing the window recorded, so the list compared at the end starts with the
        // first maximize.
        m_events->calls.clear();

        // Each change is waited for before the next is asked, so the states cannot merge and
        // swallow an event.
        call(QStringLiteral("maximize"));
        QTRY_COMPARE(call(QStringLiteral("isMaximized")), MethodResult::success(true));
        call(QStringLiteral("unmaximize"));
        QTRY_COMPARE(call(QStringLiteral("isMaximized")), MethodResult::success(false));
        call(QStringLiteral("minimize"));
        QTRY_COMPARE(call(QStringLiteral("isMinimized")), MethodResult::success(true));
        call(QStringLiteral("restore"));
        QTRY_COMPARE(call(QStringLiteral("isMinimized")), MethodResult::success(false));

        // A maximised window minimised and restored comes back maximised.
        call(QStringLiteral("maximize"));
        // Minimised without waiting for the maximised state to be seen, so the plug-in or the
        // window has to keep that state through the minimising.
        call(QStringLiteral("minimize"));
        QTRY_COMPARE(call(QStringLiteral("isMinimized")), MethodResult::success(true));
        call(QStringLiteral("restore"));
        QTRY_COMPARE(call(QStringLiteral("isMinimized")), MethodResult::success(false));
        // Compared once, without polling: as soon as the window is no longer minimised it must
        // already be maximised.
        QCOMPARE(call(QStringLiteral("isMaximized")), MethodResult::success(true));

        // Seven calls give seven events. The last restore leads back to a maximised window, yet it
        // is reported as restore alone, with no further maximize after it.
        const QStringList expected = {QStringLiteral("maximize"), QStringLiteral("unmaximize"),
                                      QStringLiteral("minimize"), QStringLiteral("restore"),
                                      QStringLiteral("maximize"), QStringLiteral("minimize"),
                                      QStringLiteral("restore")};
        QTRY_COMPARE(stateEventNames(), expected);
    }

    void showAndHide() {
        // The host leaves its window hidden, so show has a real change to make.
        QCOMPARE(call(QStringLiteral("isVisible")), MethodResult::success(false));
        QCOMPARE(call(QStringLiteral("show")), MethodResult::success());
        QVERIFY(QTest::qWaitForWindowExposed(&m_host->window));
        QCOMPARE(call(QStringLiteral("isVisible")), MethodResult::success(true));
        QTRY_VERIFY(eventNames().contains(QStringLiteral("show")));

        QCOMPARE(call(QStringLiteral("hide")), MethodResult::success());
        // The answer changes at once, while the event is polled for because it arrives through the
        // channel.
        QCOMPARE(call(QStringLiteral("isVisible")), MethodResult::success(false));
        QTRY_VERIFY(eventNames().contains(QStringLiteral("hide")));
    }

    void focusAndBlur() {
        showWindow();
        QCOMPARE(
            call(QStringLiteral("setTitle"), QCborMap{{QStringLiteral("title"), QStringLiteral("Zuvaro")}}),
            MethodResult::success());
        QCOMPARE(m_host->window.windowTitle(), QStringLiteral("Zuvaro"));

        QCOMPARE(call(QStringLiteral("focus")), MethodResult::success());
        QTRY_COMPARE(call(QStringLiteral("isFocused")), MethodResult::success(true));
        QTRY_VERIFY(eventNames().contains(QStringLiteral("focus")));

        // A second window takes the activation away. It lives until the end of the case, so the
        // focus does not fall back while the checks poll.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(call(QStringLiteral("isFocused")), MethodResult::success(false));
        QTRY_VERIFY(eventNames().contains(QStringLiteral("blur")));
    }

    void preventCloseReportsTheRequestInstead() {
        showWindow();
        QCOMPARE(call(QStringLiteral("isPreventClose")), MethodResult::success(false));
        QCOMPARE(call(QStringLiteral("setPreventClose"), QCborMap{{QStringLiteral("value"), true}}),
                 MethodResult::success());
        QCOMPARE(call(QStringLiteral("isPreventClose")), MethodResult::success(true));

        // Through the channel and from the window system (the title bar's close button).
        QCOMPARE(call(QStringLiteral("close")), MethodResult::success());
        // Closes the underlying QWindow, so the request reaches the widget from below, without
        // passing through the channel.
        m_host->window.windowHandle()->close();
        // One event for the close over the channel and one for the close of the QWindow. Both
        // requests are reported although neither is carried out.
        QTRY_COMPARE(eventNames().count(QStringLiteral("close")), 2);
        QVERIFY(m_host->window.isVisible());
        // A window that hid and reappeared would also be visible now; the absence of a hide event
        // rules that out.
        QVERIFY(!eventNames().contains(QStringLiteral("hide")));

        QCOMPARE(call(QStringLiteral("setPreventClose"), QCborMap{{QStringLiteral("value"), false}}),
                 MethodResult::success());
        QCOMPARE(call(QStringLiteral("close")), MethodResult::success());
        QVERIFY(!m_host->window.isVisible());
        // An allowed close is reported too, which brings the count from 2 to 3.
        QTRY_COMPARE(eventNames().count(QStringLiteral("close")), 3);
    }

    // Unlike close, destroy ignores the prevention, and it also resets the flag, as the last check
    // shows.
    void destroyClosesEvenWhileCloseIsPrevented() {
        showWindow();
        call(QStringLiteral("setPreventClose"), QCborMap{{QStringLiteral("value"), true}});
        QCOMPARE(call(QStringLiteral("destroy")), MethodResult::success());
        QVERIFY(!m_host->window.isVisible());
        QCOMPARE(call(QStringLiteral("isPreventClose")), MethodResult::success(false));
    }

    void withoutAWindowOnlyTheWindowlessMethodsWork() {
        // The recorder belongs to the first host's messenger, so it goes before that host is
        // replaced.
        m_events.reset();
        m_host = std::make_unique<PluginHost>(PluginHost::View::Detached);
        QCOMPARE(call(QStringLiteral("ensureInitialized")), MethodResult::success());
        // The flag can be set with no window present, because it is not a property of a window.
        QCOMPARE(call(QStringLiteral("setPreventClose"), QCborMap{{QStringLiteral("value"), true}}),
                 MethodResult::success());
        const MethodResult result = call(QStringLiteral("getSize"));
        QVERIFY(result.isError());
        // A code of its own, so a caller can tell a missing window from a bad argument.
        QCOMPARE(result.errorCode(), QStringLiteral("no-window"));

        // Placed in a window later, the plug-in finds it.
        m_host->detachedView.release()->setParent(&m_host->window);
        // The same plug-in that answered no-window now finds one, so its lookup cannot be settled
        // once at the start. Ownership of the view has passed to the window as its Qt parent,
        // which is why the host's pointer had to release it.
        QCOMPARE(call(QStringLiteral("getSize")),
                 MethodResult::success(QCborMap{{QStringLiteral("width"), m_host->window.width()},
                                                {QStringLiteral("height"), m_host->window.height()}}));
    }

    void badArgumentsAreRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborValue>("arguments");
        QTest::newRow("size without height")
            << QStringLiteral("setSize") << QCborValue(QCborMap{{QStringLiteral("width"), 10}});
        // Sizes must not be negative, although the value has the right type.
        QTest::newRow("negative width")
            << QStringLiteral("setSize")
            << QCborValue(QCborMap{{QStringLiteral("width"), -1}, {QStringLiteral("height"), 10}});
        QTest::newRow("width as text") << QStringLiteral("setMinimumSize")
                                       << QCborValue(QCborMap{{QStringLiteral("width"), QStringLiteral("10")},
                                                              {QStringLiteral("height"), 10}});
        // NaN and 1e300 are both proper CBOR doubles, so a check of the type alone lets them
        // through. Converting either to an int is undefined in C++, so they must be refused before
        // any rounding.
        QTest::newRow("position not a number")
            << QStringLiteral("setPosition")
            << QCborValue(QCborMap{{QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN()},
                                   {QStringLiteral("y"), 0}});
        QTest::newRow("position out of range")
            << QStringLiteral("setPosition")
            << QCborValue(QCborMap{{QStringLiteral("x"), 1e300}, {QStringLiteral("y"), 0}});
        // The position is part of the bounds: a missing x is refused, not taken as 0 or as the
        // present place.
        QTest::newRow("bounds without x")
            << QStringLiteral("setBounds")
            << QCborValue(QCborMap{
                   {QStringLiteral("y"), 0}, {QStringLiteral("width"), 10}, {QStringLiteral("height"), 10}});
        QTest::newRow("title as number")
            << QStringLiteral("setTitle") << QCborValue(QCborMap{{QStringLiteral("title"), 3}});
        // Text is not read as a truth value; only a real boolean will do.
        QTest::newRow("prevent close as text")
            << QStringLiteral("setPreventClose")
            << QCborValue(QCborMap{{QStringLiteral("value"), QStringLiteral("yes")}});
    }
    void badArgumentsAreRefused() {
        QFETCH(QString, method);
        QFETCH(QCborValue, arguments);
        const MethodResult result = call(method, arguments);
        // The whole result is printed on failure, since the row name alone would not show what the
        // plug-in answered.
        QVERIFY2(result.isError(), qPrintable(QDebug::toString(result)));
        QCOMPARE(result.errorCode(), QStringLiteral("invalid-argument"));
    }

    void screensAreReportedInLogicalPixels() {
        const QScreen* primary = QGuiApplication::primaryScreen();
        QVERIFY(primary);
        const MethodResult result =
            m_host->call(QStringLiteral("screen_retriever"), QStringLiteral("getPrimaryDisplay"));
        QVERIFY(result.isSuccess());
        const QCborMap display = result.value().toMap();
        // A screen without a name (offscreen has none) is known by its place in the list.
        QCOMPARE(display.value(QStringLiteral("id")).toString(),
                 primary->name().isEmpty() ? QStringLiteral("0") : primary->name());
        QVERIFY(!display.value(QStringLiteral("name")).toString().isEmpty());
        QCOMPARE(display.value(QStringLiteral("size")).toMap(),
                 (QCborMap{{QStringLiteral("width"), primary->geometry().width()},
                           {QStringLiteral("height"), primary->geometry().height()}}));
        // Position and visible size come from the available area, while size above is that of the
        // full screen. On a desktop with a panel the two differ.
        QCOMPARE(display.value(QStringLiteral("visiblePosition")).toMap(),
                 (QCborMap{{QStringLiteral("x"), primary->availableGeometry().x()},
                           {QStringLiteral("y"), primary->availableGeometry().y()}}));
        QCOMPARE(display.value(QStringLiteral("visibleSize")).toMap(),
                 (QCborMap{{QStringLiteral("width"), primary->availableGeometry().width()},
                           {QStringLiteral("height"), primary->availableGeometry().height()}}));
        // Sent next to the sizes, which are already logical. A caller multiplies by it to get
        // device pixels and must not divide by it again.
        QCOMPARE(display.value(QStringLiteral("scaleFactor")).toDouble(), primary->devicePixelRatio());

        const MethodResult all =
            m_host->call(QStringLiteral("screen_retriever"), QStringLiteral("getAllDisplays"));
        QVERIFY(all.isSuccess());
        QCOMPARE(all.value().toArray().size(), QGuiApplication::screens().size());
        // Qt lists the primary screen first, so the first display must match the single answer in
        // every field.
        QCOMPARE(all.value().toArray().first().toMap(), display);

        // Two different coordinates, so swapped axes would be noticed.
        QCursor::setPos(QPoint(12, 34));
        QTRY_COMPARE(m_host->call(QStringLiteral("screen_retriever"), QStringLiteral("getCursorScreenPoint")),
                     MethodResult::success(QCborMap{{QStringLiteral("x"), 12}, {QStringLiteral("y"), 34}}));
    }

private:
    MethodResult call(const QString& method, const QCborValue& arguments = {}) {
        return m_host->call(kWindowManagerChannel, method, arguments);
    }

    // Waits until the window is exposed, since geometry, state and focus checks mean little before
    // the window system has mapped it.
    void showWindow() {
        QCOMPARE(call(QStringLiteral("show")), MethodResult::success());
        QVERIFY(QTest::qWaitForWindowExposed(&m_host->window));
    }

    // Collects the names in order of arrival and keeps repeats, because cases count how often
    // close was reported. Calls with a method other than onEvent are passed over.
    QStringList eventNames() const {
        QStringList names;
        for (const auto& event : std::as_const(m_events->calls)) {
            if (event.method == u"onEvent")
                names.append(event.arguments.toMap().value(QStringLiteral("eventName")).toString());
        }
        return names;
    }

    // Leaves out events such as resize, move and focus, whose number and place between the state
    // changes depend on the window system. What remains can be compared as one exact list.
    QStringList stateEventNames() const {
        static const QStringList kStateEvents = {QStringLiteral("maximize"), QStringLiteral("unmaximize"),
                                                 QStringLiteral("minimize"), QStringLiteral("restore")};
        QStringList names = eventNames();
        names.removeIf([](const QString& name) { return !kStateEvents.contains(name); });
        return names;
    }

    std::unique_ptr<PluginHost> m_host;
    // Declared after the host, so it is destroyed first even when cleanup did not run.
    std::unique_ptr<EventRecorder> m_events;
};

ZUVARO_TEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
