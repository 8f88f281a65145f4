// The window service on a real top-level window: the host's window-manager plug-in acts on the
// window off screen, the screens come from this test's own handler on the screen channel, and
// the geometry lands in a real preferences file, all on the virtual clock.
#include "app/core/services/desktop/window_service.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "plugins/plugin_registry.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/service_wait.h"
#include "tests/support/test_class_runner.h"

#include <QCborArray>
#include <QCborMap>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QCoroSignal>
#include <QCoroTask>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using zuvaro::app::WindowService;
using zuvaro::plugins::test::HostWindow;

namespace {

QCborMap display(int x, int y, int width, int height) {
    return QCborMap{{u"visiblePosition"_s, QCborMap{{u"x"_s, x}, {u"y"_s, y}}},
                    {u"visibleSize"_s, QCborMap{{u"width"_s, width}, {u"height"_s, height}}}};
}

// Centring happens while the window is still hidden, before the desktop's frame is known, so a
// shown window may sit off the computed centre by its frame's width.
bool nearly(const QPoint& actual, const QPoint& expected, int frame) {
    return qAbs(actual.x() - expected.x()) <= frame && qAbs(actual.y() - expected.y()) <= frame;
}

int countOf(const QStringList& lines, const QString& line) {
    return int(std::count(lines.cbegin(), lines.cend(), line));
}

// Opened once, at the end of a test: lets a held call answer.
class Gate : public QObject {
    Q_OBJECT

public:
    bool asked = false;  // the ready call came and waits

Q_SIGNALS:
    void opened();
};

// The host's window manager on the real window, except that it never says the window is ready
// to show until the gate opens (a first frame that never comes).
class NeverReadyWindowManager : public plugins::WindowManagerPlugin {
public:
    NeverReadyWindowManager(engine::PluginRegistrar* registrar, QObject* parent, Gate* gate)
        : WindowManagerPlugin(registrar, parent), m_gate(gate) {}

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override {
        if (call.method == u"waitUntilReadyToShow"_s && m_gate) {
            m_gate->asked = true;
            co_await qCoro(m_gate.data(), &Gate::opened);
        }
        co_return co_await WindowManagerPlugin::handleMethodCall(std::move(call));
    }

private:
    QPointer<Gate> m_gate;
};

QCoro::Task<void> initializeInto(WindowService& service, std::shared_ptr<std::optional<QString>> result) {
    const QString error = co_await service.initialize();
    *result = error;
}

}  // namespace

class TstWindowService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartIsCentredAndTitled();
    void storedPosition_data();
    void storedPosition();
    void storedMaximisedSurvivesTheFirstFrameShow();
    void movesAreSavedOnceAfterTheLast();
    void maximisedWindowKeepsTheNormalGeometry();
    void closeButtonKeepsTheGeometry();
    void withoutReadyCallbackTheFallbackShowsAfterFiveSeconds();

private:
    void initialize();
    QPoint centredOrigin() const;
    int frameWidth() const { return m_window->geometry().x() - m_window->frameGeometry().x(); }
    bool advanceUntil(const std::function<bool()>& done);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<HostWindow> m_window;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<WindowService> m_service;
    QCborArray m_displays;
};

void TstWindowService::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_clock = std::make_unique<VirtualClock>();
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_preferences = std::make_unique<Preferences>(m_dir->filePath(u"prefs.ini"_s));
    m_window = std::make_unique<HostWindow>();
    auto* view = new engine::EngineView(m_window.get());
    m_engine =
        std::make_unique<engine::Engine>(engine::EngineProject{}, view, &engine::BinaryMessenger::instance());
    m_window->engine = m_engine.get();
    plugins::registerNativePlugins(m_engine.get());
    // The screens are this test's: one 1920 x 1080 desktop whose visible area starts at 0, 0.
    m_displays = QCborArray{display(0, 0, 1920, 1080)};
    engine::MethodChannel(WindowService::screenChannel())
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method == u"getAllDisplays"_s)
                co_return engine::MethodResult::success(m_displays);
            co_return engine::MethodResult::notImplemented();
        });
    m_service = std::make_unique<WindowService>();
    m_service->setPreferences(m_preferences.get());
}

void TstWindowService::cleanup() {
    m_service.reset();
    engine::MethodChannel(WindowService::screenChannel()).setMethodCallHandler({});
    if (m_window)
        m_window->engine = nullptr;
    m_engine.reset();
    m_window.reset();
    m_preferences.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

void TstWindowService::initialize() {
    const QString error = QCoro::waitFor(m_service->initialize());
    QCOMPARE(error, QString());
    QTRY_VERIFY(m_window->isVisible());
}

bool TstWindowService::advanceUntil(const std::function<bool()>& done) {
    return testing::advanceClockUntil(*m_clock, nullptr, done, 4900ms, 100ms);
}

QPoint TstWindowService::centredOrigin() const {
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

void TstWindowService::firstStartIsCentredAndTitled() {
    initialize();
    QCOMPARE(m_window->size(), QSize(1200, 800));
    QCOMPARE(m_window->minimumSize(), QSize(800, 600));
    QCOMPARE(m_window->windowTitle(), u"Zuvaro"_s);  // no cached settings
    QVERIFY2(nearly(m_window->frameGeometry().topLeft(), centredOrigin(), frameWidth()),
             qPrintable(
                 QString(u"%1,%2"_s).arg(m_window->frameGeometry().x()).arg(m_window->frameGeometry().y())));
    QVERIFY(!m_window->isMaximized());
    QVERIFY(m_service->isInitialized());
}

void TstWindowService::storedPosition_data() {
    QTest::addColumn<bool>("storeX");
    QTest::addColumn<bool>("storeY");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("kept");
    // The desktop's visible area spans x 0..1919; 50 px beyond its left or top edge still count.
    QTest::newRow("inside") << true << true << 200 << 150 << true;
    QTest::newRow("minimised marker -32000") << true << true << -32000 << -32000 << false;
    QTest::newRow("40 px left of the screen") << true << true << -40 << 100 << true;
    QTest::newRow("60 px left of the screen") << true << true << -60 << 100 << false;
    QTest::newRow("x at the right edge") << true << true << 1920 << 100 << false;
    QTest::newRow("only window_x stored") << true << false << 200 << 150 << false;
}

void TstWindowService::storedPosition() {
    QFETCH(bool, storeX);
    QFETCH(bool, storeY);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, kept);
    m_preferences->setDouble(u"window_width"_s, 1000);
    m_preferences->setDouble(u"window_height"_s, 700);
    if (storeX)
        m_preferences->setDouble(u"window_x"_s, x);
    if (storeY)
        m_preferences->setDouble(u"window_y"_s, y);
    initialize();
    QCOMPARE(m_window->size(), QSize(1000, 700));
    if (kept)
        QCOMPARE(m_window->frameGeometry().topLeft(), QPoint(x, y));
    else
        QVERIFY(nearly(m_window->frameGeometry().topLeft(), centredOrigin(), frameWidth()));
}

void TstWindowService::storedMaximisedSurvivesTheFirstFrameShow() {
    m_preferences->setDouble(u"window_x"_s, 100);
    m_preferences->setDouble(u"window_y"_s, 80);
    m_preferences->setBool(u"window_maximized"_s, true);
    initialize();
    QVERIFY(m_window->isMaximized());
    // The host's show after the first frame is a plain show: it keeps the state set before.
    m_window->show();
    QCoreApplication::processEvents();
    QVERIFY(m_window->isMaximized());
    QVERIFY(m_window->isVisible());
}

void TstWindowService::movesAreSavedOnceAfterTheLast() {
    initialize();
    DiagnosticCapture capture;
    const QString saved = u"[Window] State saved successfully"_s;
    for (int i = 0; i < 20; ++i) {
        m_window->move(100 + i * 5, 60 + i);
        QCoreApplication::processEvents();
        m_clock->advance(150ms);  // twenty moves over 3 s, each within the 500 ms of the one before
        QCoreApplication::processEvents();
    }
    QCOMPARE(countOf(capture.lines(), saved), 0);
    m_clock->advance(349ms);
    QCoreApplication::processEvents();
    QCOMPARE(countOf(capture.lines(), saved), 0);
    m_clock->advance(1ms);
    QTRY_COMPARE(countOf(capture.lines(), saved), 1);
    QCOMPARE(m_preferences->getDouble(u"window_x"_s), double(m_window->frameGeometry().x()));
    QCOMPARE(m_preferences->getDouble(u"window_y"_s), double(m_window->frameGeometry().y()));
    m_clock->advance(2s);
    QCoreApplication::processEvents();
    QCOMPARE(countOf(capture.lines(), saved), 1);
}

void TstWindowService::maximisedWindowKeepsTheNormalGeometry() {
    m_preferences->setDouble(u"window_width"_s, 1000);
    m_preferences->setDouble(u"window_height"_s, 700);
    m_preferences->setDouble(u"window_x"_s, 120);
    m_preferences->setDouble(u"window_y"_s, 90);
    initialize();
    DiagnosticCapture capture;
    m_window->showMaximized();
    QVERIFY(advanceUntil([&] { return capture.contains(u"[Window] State saved successfully"_s); }));
    QVERIFY(m_preferences->getBool(u"window_maximized"_s));
    QCOMPARE(m_preferences->getDouble(u"window_width"_s), 1000.0);
    QCOMPARE(m_preferences->getDouble(u"window_height"_s), 700.0);
    QCOMPARE(m_preferences->getDouble(u"window_x"_s), 120.0);
    QCOMPARE(m_preferences->getDouble(u"window_y"_s), 90.0);
}

void TstWindowService::closeButtonKeepsTheGeometry() {
    initialize();
    m_window->resize(1100, 750);
    m_window->move(210, 130);
    QCoreApplication::processEvents();
    const QRect geometry(m_window->frameGeometry().topLeft(), m_window->size());
    // The close button: held for the save, then the window goes.
    m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
    Preferences reread(m_preferences->filePath());
    QCOMPARE(reread.getDouble(u"window_width"_s), double(geometry.width()));
    QCOMPARE(reread.getDouble(u"window_height"_s), double(geometry.height()));
    QCOMPARE(reread.getDouble(u"window_x"_s), double(geometry.x()));
    QCOMPARE(reread.getDouble(u"window_y"_s), double(geometry.y()));
    QVERIFY(!reread.getBool(u"window_maximized"_s, true));
}

void TstWindowService::withoutReadyCallbackTheFallbackShowsAfterFiveSeconds() {
    Gate gate;
    // The size the window has without the service's options (which never arrive here).
    m_window->resize(900, 600);
    // Takes over the channel from the registered window manager, for this window only.
    new NeverReadyWindowManager(m_engine->registrarForPlugin(u"window_manager"_s), m_engine.get(), &gate);
    DiagnosticCapture capture;
    auto result = std::make_shared<std::optional<QString>>();
    fireAndForget(initializeInto(*m_service, result));
    // The 5 s start when the ready call goes out.
    QTRY_VERIFY(gate.asked);
    for (int i = 0; i < 49; ++i) {
        m_clock->advance(100ms);
        QCoreApplication::processEvents();
    }
    QVERIFY(!m_window->isVisible());
    QVERIFY(!capture.contains(u"[Window] Fallback: force showing window after timeout"_s));
    m_clock->advance(100ms);
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(capture.contains(u"[Window] Fallback: force showing window after timeout"_s));
    QVERIFY2(nearly(m_window->frameGeometry().topLeft(), centredOrigin(), frameWidth()),
             qPrintable(QString(u"%1,%2 %3x%4 vs %5,%6"_s)
                            .arg(m_window->frameGeometry().x())
                            .arg(m_window->frameGeometry().y())
                            .arg(m_window->width())
                            .arg(m_window->height())
                            .arg(centredOrigin().x())
                            .arg(centredOrigin().y())));
    QVERIFY(!result->has_value());  // still waiting for the window to be ready
    // The first frame after all: the start-up ends without a second show's harm.
    Q_EMIT gate.opened();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(result->value_or(u"?"_s), QString());
    QVERIFY(m_window->isVisible());
}

ZUVARO_TEST_MAIN(TstWindowService)
#include "tst_window_service.moc"
