/*
 * Drives the main window through asynchronous plug-in calls and keeps its geometry in the
 * preferences. initialize() has to come first: it reads the stored values, starts a fallback
 * timer, waits for the plug-in, shows the window through onReadyToShow() and then subscribes to
 * window events. From then on moves and resizes lead to a delayed saveWindowState(), while a close
 * saves at once and then destroys the window. The service may be gone after a co_await, so a
 * coroutine checks a QPointer before it touches members again, or touches none.
 */
#include "app/core/services/desktop/window_service.h"

#include "app/core/services/desktop/method_failure_text.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_service.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QCborArray>
#include <QCborMap>

#include <cmath>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// These names are the stored format: with one renamed, the next start misses the value saved
// before and takes the default.
const QString kWidthKey = u"window_width"_s;
const QString kHeightKey = u"window_height"_s;
const QString kXKey = u"window_x"_s;
const QString kYKey = u"window_y"_s;
const QString kMaximizedKey = u"window_maximized"_s;
const QString kSidebarWidthKey = u"sidebar_width"_s;

// Up to 15 significant digits without trailing zeros, so 1200.0 is logged as "1200".
QString numberText(double value) {
    return QString::number(value, 'g', 15);
}

// A stored number of either kind; none when the key is missing or holds something else.
std::optional<double> storedNumber(const Preferences& preferences, const QString& key) {
    if (!preferences.contains(key)) {
        return std::nullopt;
    }
    // NaN serves as the "no real number here" answer, because 0 or a negative number is a valid
    // coordinate. An integer entry is then tried the same way, with the smallest qint64 as its
    // marker.
    const double real = preferences.getDouble(key, std::nan(""));
    if (!std::isnan(real)) {
        return real;
    }
    constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    const qint64 integer = preferences.getInt(key, kNone);
    if (integer != kNone) {
        return double(integer);
    }
    return std::nullopt;
}

// Plug-in replies may carry a coordinate as an integer or as a double; a missing or non-numeric
// field gives the fallback.
double numberOf(const QCborValue& value, double fallback) {
    if (value.isInteger()) {
        return double(value.toInteger());
    }
    return value.isDouble() ? value.toDouble() : fallback;
}

// Calls the window manager; a failure comes back as its text.
QCoro::Task<std::optional<QString>> callWindow(QString method, QCborValue arguments = {}) {
    // Uses no member of the service, so a caller may await it even when the service could go
    // meanwhile.
    const engine::MethodChannel channel(WindowService::windowChannel());
    const engine::MethodResult result =
        co_await channel.invokeMethod(std::move(method), std::move(arguments));
    if (result.isSuccess()) {
        co_return std::nullopt;
    }
    const QString error = methodFailureText(result);
    co_return error;
}

}  // namespace

QString WindowService::windowChannel() {
    return u"window_manager"_s;
}

QString WindowService::screenChannel() {
    return u"screen_retriever"_s;
}

WindowService::WindowService() = default;

WindowService::~WindowService() {
    // m_initialized is set right after the handler is installed, so it also tells whether there is
    // a handler to remove.
    if (m_initialized) {
        engine::MethodChannel(windowChannel() + u"/events"_s).setMethodCallHandler({});
    }
}

void WindowService::setPreferences(Preferences* preferences) {
    m_preferences = preferences;
}

// The given store wins. It is held by a QPointer, so once it is destroyed this falls back to the
// service's own store, which is created once and then reused.
Preferences& WindowService::preferences() {
    if (m_preferences) {
        return *m_preferences;
    }
    if (!m_ownPreferences) {
        m_ownPreferences = std::make_unique<Preferences>(Preferences::defaultFilePath());
    }
    return *m_ownPreferences;
}

QCoro::Task<QString> WindowService::initialize() {
    if (m_initialized) {
        co_return QString();
    }
    // Numbers this attempt. If a second call starts while the first still waits, the first finds a
    // newer number when it resumes and ends with an empty text, leaving the window to the later
    // call.
    const quint64 generation = ++m_generation;
    const QPointer<WindowService> self(this);
    if (const std::optional<QString> error = co_await callWindow(u"ensureInitialized"_s)) {
        const QString text = u"ensureInitialized: "_s + *error;
        co_return text;
    }
    if (!self) {
        co_return QString();
    }
    Preferences& store = preferences();
    // The geometry is copied out of the store before the next co_await, so the reference is not
    // used after a suspension. Position has no default: x and y stay empty when not stored, and
    // the window is centred.
    const double width = storedNumber(store, kWidthKey).value_or(kDefaultWidth);
    const double height = storedNumber(store, kHeightKey).value_or(kDefaultHeight);
    const std::optional<double> x = storedNumber(store, kXKey);
    const std::optional<double> y = storedNumber(store, kYKey);
    const bool maximized = store.getBool(kMaximizedKey, false);
    const QString title = co_await loadDisplayName();

    // The close button waits for the geometry to be saved (onWindowClose closes afterwards).
    const QCborMap preventClose{{u"value"_s, true}};
    // A failure here is only logged, since the window can still be shown without the hold.
    if (const std::optional<QString> error = co_await callWindow(u"setPreventClose"_s, preventClose)) {
        debugPrint(u"[Window] Failed to hold the close for saving: "_s + *error);
    }
    // Covers the two awaits above, which themselves use no member once they have suspended.
    if (!self) {
        co_return QString();
    }

    // One stored coordinate is not enough to place the window, so "center" is true when either is
    // missing. With both present the position is applied later, in onReadyToShow(), after it has
    // been checked against the screens.
    const QCborMap options{
        {u"width"_s, width},
        {u"height"_s, height},
        {u"center"_s, !x || !y},
        {u"minimumWidth"_s, kMinimumWidth},
        {u"minimumHeight"_s, kMinimumHeight},
        {u"backgroundTransparent"_s, true},
        {u"skipTaskbar"_s, false},
        {u"title"_s, title},
        {u"titleBarStyle"_s, u"normal"_s},
    };
    // Cleared for each attempt, as fallbackShow() does nothing while it is true.
    m_shown = false;
    m_fallbackTimer = std::make_unique<ClockTimer>();
    m_fallbackTimer->setSingleShot(true);
    connect(m_fallbackTimer.get(), &ClockTimer::timeout, this, [this] { fireAndForget(fallbackShow()); });
    // Started before the wait below, so the window still appears after 5 seconds if the plug-in
    // answers late, fails or does not answer.
    m_fallbackTimer->start(kFallbackShowDelay);

    const std::optional<QString> notReady = co_await callWindow(u"waitUntilReadyToShow"_s, options);
    if (!self || generation != m_generation) {
        co_return QString();
    }
    if (notReady) {
        // The fallback still shows the window.
        const QString text = u"waitUntilReadyToShow: "_s + *notReady;
        co_return text;
    }
    co_await onReadyToShow(x, y, maximized);
    if (!self || generation != m_generation) {
        co_return QString();
    }
    // Subscribing after the window is placed keeps the moves and resizes reported during placement
    // from scheduling a save.
    listenToWindowEvents();
    m_initialized = true;
    debugPrint(u"[Window] Initialized with size: "_s + numberText(width) + u"x"_s + numberText(height));
    co_return QString();
}

// Takes the name from the cached settings and the default when nothing is cached or loading
// throws. The exception ends here, so a bad cache cannot stop the window from opening; its text is
// redacted before it is logged.
QCoro::Task<QString> WindowService::loadDisplayName() {
    try {
        const std::optional<SystemSettings> cached = co_await loadCachedSystemSettings(preferences());
        const QString name = cached ? cached->displayName() : defaultAppDisplayName();
        co_return name;
    } catch (const std::exception& error) {
        debugPrint(u"[Window] Failed to load app name: "_s + redactSecrets(QString::fromUtf8(error.what())));
    }
    co_return defaultAppDisplayName();
}

// Tests the window's top-left corner against the displays in turn; one match is enough. An error
// or an unexpected reply counts as off-screen, so the caller centres the window instead of using a
// position it could not check.
QCoro::Task<bool> WindowService::isPositionOnScreen(double x, double y) {
    const engine::MethodChannel channel(screenChannel());
    const engine::MethodResult result = co_await channel.invokeMethod(u"getAllDisplays"_s);
    if (!result.isSuccess() || !result.value().isArray()) {
        const QString error = result.isSuccess() ? u"not a list of displays"_s : methodFailureText(result);
        debugPrint(u"[Window] Screen retriever error: "_s + error);
        co_return false;
    }
    for (const QCborValue& entry : result.value().toArray()) {
        const QCborMap display = entry.toMap();
        const QCborMap origin = display.value(u"visiblePosition"_s).toMap();
        QCborMap size = display.value(u"visibleSize"_s).toMap();
        // Without a visible size the full display size is used.
        if (size.isEmpty()) {
            size = display.value(u"size"_s).toMap();
        }
        const double vx = numberOf(origin.value(u"x"_s), 0);
        const double vy = numberOf(origin.value(u"y"_s), 0);
        const double vw = numberOf(size.value(u"width"_s), 0);
        const double vh = numberOf(size.value(u"height"_s), 0);
        // The tolerance widens the left and top edges only. On a display at (0, 0) of 1920 by
        // 1080, x = -50 passes and -51 fails, while x = 1919 passes and 1920 fails.
        if (x >= vx - kOffScreenTolerance && y >= vy - kOffScreenTolerance && x < vx + vw && y < vy + vh) {
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<void> WindowService::onReadyToShow(std::optional<double> x, std::optional<double> y,
                                               bool maximized) {
    // Set before the first co_await, together with stopping the timer, so the fallback cannot run
    // while the calls below are waiting. If the fallback has already shown the window centred,
    // this still goes on and applies the stored position. No member is touched after the first
    // suspension.
    m_shown = true;
    if (m_fallbackTimer) {
        m_fallbackTimer->stop();
    }
    std::optional<QString> error;
    if (x && y) {
        if (co_await isPositionOnScreen(*x, *y)) {
            const QCborMap position{{u"x"_s, *x}, {u"y"_s, *y}};
            error = co_await callWindow(u"setPosition"_s, position);
        } else {
            debugPrint(u"[Window] Saved position off-screen ("_s + numberText(*x) + u", "_s + numberText(*y) +
                       u"), centering"_s);
            error = co_await callWindow(u"center"_s);
        }
    }
    // Placing and maximising come before "show", so the window first appears in its final state.
    if (!error && maximized) {
        error = co_await callWindow(u"maximize"_s);
    }
    if (!error) {
        error = co_await callWindow(u"show"_s);
    }
    if (!error) {
        error = co_await callWindow(u"focus"_s);
    }
    if (error) {
        debugPrint(u"[Window] Show error: "_s + *error);
    }
}

QCoro::Task<void> WindowService::fallbackShow() {
    if (m_shown) {
        co_return;
    }
    // Claimed before suspending, for the same reason as in onReadyToShow(). The window is centred
    // here because the stored position has not been checked.
    m_shown = true;
    debugPrint(u"[Window] Fallback: force showing window after timeout"_s);
    std::optional<QString> error = co_await callWindow(u"center"_s);
    if (!error) {
        error = co_await callWindow(u"show"_s);
    }
    if (!error) {
        error = co_await callWindow(u"focus"_s);
    }
    if (error) {
        debugPrint(u"[Window] Fallback show error: "_s + *error);
    }
}

// Asks the plug-in for size, position and state, and writes nothing unless all three answers
// arrive. A failed query thus leaves the previously stored geometry whole.
QCoro::Task<void> WindowService::saveWindowState() {
    const QPointer<WindowService> self(this);
    const engine::MethodChannel channel(windowChannel());
    const engine::MethodResult size = co_await channel.invokeMethod(u"getSize"_s);
    const engine::MethodResult position = co_await channel.invokeMethod(u"getPosition"_s);
    const engine::MethodResult maximized = co_await channel.invokeMethod(u"isMaximized"_s);
    for (const engine::MethodResult* result : {&size, &position, &maximized}) {
        if (!result->isSuccess()) {
            debugPrint(u"[Window] Failed to save state: "_s + methodFailureText(*result));
            co_return;
        }
    }
    if (!maximized.value().isBool()) {
        debugPrint(u"[Window] Failed to save state: the maximised state is not a bool"_s);
        co_return;
    }
    // The store is reached through the service, so it must still exist after the three awaits.
    if (!self) {
        co_return;
    }
    Preferences& store = preferences();
    const bool isMaximized = maximized.value().toBool();
    // While maximised, only the flag is written. A window of 1200 by 800 that is maximised to fill
    // the screen keeps 1200 by 800 in the store, which is the size it needs when it is
    // un-maximised after a restart.
    if (!isMaximized) {
        const QCborMap sizeMap = size.value().toMap();
        const QCborMap positionMap = position.value().toMap();
        store.setDouble(kWidthKey, numberOf(sizeMap.value(u"width"_s), kDefaultWidth));
        store.setDouble(kHeightKey, numberOf(sizeMap.value(u"height"_s), kDefaultHeight));
        store.setDouble(kXKey, numberOf(positionMap.value(u"x"_s), 0));
        store.setDouble(kYKey, numberOf(positionMap.value(u"y"_s), 0));
    }
    store.setBool(kMaximizedKey, isMaximized);
    debugPrint(u"[Window] State saved successfully"_s);
}

// Starts the 500 ms delay again on each call, so a drag ends in one save rather than many. Events
// at 0, 200 and 400 ms lead to a single save at about 900 ms.
void WindowService::scheduleSave() {
    if (!m_saveTimer) {
        m_saveTimer = std::make_unique<ClockTimer>();
        m_saveTimer->setSingleShot(true);
        connect(m_saveTimer.get(), &ClockTimer::timeout, this, [this] { fireAndForget(saveWindowState()); });
    }
    m_saveTimer->start(kSaveDelay);
}

void WindowService::onWindowMoved() {
    scheduleSave();
}

void WindowService::onWindowResized() {
    scheduleSave();
}

// Repeated close events are ignored once closing has begun, so one save and one destroy are under
// way.
void WindowService::onWindowClose() {
    if (m_closing) {
        return;
    }
    m_closing = true;
    fireAndForget(saveAndClose());
}

QCoro::Task<void> WindowService::saveAndClose() {
    // A pending delayed save would only repeat the one below, and could fire while the window is
    // going away.
    if (m_saveTimer) {
        m_saveTimer->stop();
    }
    // The preferences hold the state once the setters return (their file follows on its worker,
    // and the container waits for it as it goes), so the window may go right after.
    co_await saveWindowState();
    if (const std::optional<QString> error = co_await callWindow(u"destroy"_s)) {
        debugPrint(u"[Window] Close error: "_s + *error);
    }
}

QCoro::Task<void> WindowService::close() {
    // Makes onWindowClose() ignore a close event that arrives during this save.
    m_closing = true;
    co_await saveAndClose();
}

QCoro::Task<void> WindowService::minimizeToTray() {
    const QPointer<WindowService> self(this);
    if (const std::optional<QString> error = co_await callWindow(u"hide"_s)) {
        debugPrint(u"[Window] Hide error: "_s + *error);
    }
    // The flag changes after the plug-in has answered, hence the check that the service still
    // exists.
    if (self) {
        m_hiddenToTray = true;
    }
}

QCoro::Task<void> WindowService::restoreFromTray() {
    const QPointer<WindowService> self(this);
    std::optional<QString> error = co_await callWindow(u"show"_s);
    if (!error) {
        error = co_await callWindow(u"focus"_s);
    }
    if (error) {
        debugPrint(u"[Window] Restore error: "_s + *error);
    }
    if (self) {
        m_hiddenToTray = false;
    }
}

QCoro::Task<double> WindowService::getSidebarWidth() {
    // Read through storedNumber(), so a width stored as an integer, such as 320, is accepted as
    // well as 320.0.
    const double width = storedNumber(preferences(), kSidebarWidthKey).value_or(kDefaultSidebarWidth);
    co_return width;
}

QCoro::Task<void> WindowService::saveSidebarWidth(double width) {
    preferences().setDouble(kSidebarWidthKey, width);
    co_return;
}

// The handler holds a QPointer instead of a bare pointer, so an event that arrives after the
// service is gone is answered without being acted on. Unknown methods and event names also get a
// success reply.
void WindowService::listenToWindowEvents() {
    const QPointer<WindowService> self(this);
    engine::MethodChannel(windowChannel() + u"/events"_s)
        .setMethodCallHandler([self](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (self && call.method == u"onEvent"_s) {
                const QString name = call.arguments.toMap().value(u"eventName"_s).toString();
                if (name == u"move"_s) {
                    self->onWindowMoved();
                } else if (name == u"resize"_s) {
                    self->onWindowResized();
                } else if (name == u"close"_s) {
                    self->onWindowClose();
                }
                // Maximise, un-maximise and the full-screen changes need nothing.
            }
            co_return engine::MethodResult::success();
        });
}

}  // namespace zuvaro::app

#include "moc_window_service.cpp"
