/*
 * Lets the application drive its host window through method calls and reports that window's
 * changes back as named events. Calls go from handleMethodCall to handle, which looks the window
 * up afresh, checks the arguments and calls QWidget. In the other direction, a delegate registered
 * with the engine passes window events to onWindowEvent, which sends their names on. The two
 * directions meet in m_preventClose: handle sets it, and onWindowEvent reads it to decide whether
 * a close request goes through.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCborMap>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <cmath>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// Far beyond any desktop; keeps the conversion to int defined.
constexpr double kCoordinateLimit = 1e6;

// Refuses a missing or non-finite number and one outside the range from minimum to the limit, so
// lround gets a value that fits an int. The range is tested before rounding: with a minimum of 0,
// -0.4 is refused although it would round to 0. Halves round away from zero, so 10.5 gives 11 and
// -10.5 gives -11.
std::optional<int> coordinate(const QCborValue& arguments, const QString& key, double minimum) {
    const std::optional<double> value = numberArgument(arguments, key);
    if (!value || !std::isfinite(*value) || *value < minimum || *value > kCoordinateLimit)
        return std::nullopt;
    return static_cast<int>(std::lround(*value));
}

// Negative positions are valid, since a screen can lie to the left of or above the primary one.
std::optional<QPoint> pointArgument(const QCborValue& arguments) {
    const auto x = coordinate(arguments, QStringLiteral("x"), -kCoordinateLimit);
    const auto y = coordinate(arguments, QStringLiteral("y"), -kCoordinateLimit);
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

// Zero is accepted; a negative width or height is not.
std::optional<QSize> sizeArgument(const QCborValue& arguments) {
    const auto width = coordinate(arguments, QStringLiteral("width"), 0);
    const auto height = coordinate(arguments, QStringLiteral("height"), 0);
    if (!width || !height)
        return std::nullopt;
    return QSize(*width, *height);
}

// Works on the frame rectangle because move() places the frame's corner, not the content's. The
// available area leaves out panels and task bars. With an area of 1920 x 1040 at the origin and a
// frame of 800 x 600, the corner lands at (560, 220).
void centerOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

MethodResult noWindow() {
    return MethodResult::error(QStringLiteral("no-window"),
                               QStringLiteral("The view is not in a window yet"));
}

}  // namespace

WindowManagerPlugin::WindowManagerPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent), m_engine(registrar->engine()) {
    // The delegate is held by the engine, so it captures a QPointer: if the plug-in is gone it
    // returns false and the event carries on to the window. The id is kept for the removal in the
    // destructor.
    m_delegateId = m_engine->addTopLevelWindowEventDelegate(
        [self = QPointer<WindowManagerPlugin>(this)](QWidget* window, QEvent* event) {
            return self && self->onWindowEvent(window, event);
        });
}

WindowManagerPlugin::~WindowManagerPlugin() {
    // While the engine itself is being destroyed the pointer is already null and the
    // delegate goes with the engine.
    if (m_engine)
        m_engine->removeTopLevelWindowEventDelegate(m_delegateId);
}

// The work is synchronous; this wrapper only puts the result into the coroutine type the base
// class expects, so handle can use plain returns.
QCoro::Task<MethodResult> WindowManagerPlugin::handleMethodCall(MethodCall call) {
    co_return handle(call);
}

// Dispatches in stages: methods that need no window, then the check of the name, then the window
// lookup, then one branch for each window method. Each branch returns, and what is left at the end
// is "destroy".
MethodResult WindowManagerPlugin::handle(const MethodCall& call) {
    const QString& method = call.method;
    const QCborValue& args = call.arguments;

    // These need no window.
    if (method == u"ensureInitialized")
        return MethodResult::success();
    if (method == u"setPreventClose") {
        const std::optional<bool> value = boolArgument(args, QStringLiteral("value"));
        if (!value)
            return invalidArgument(QStringLiteral("A bool \"value\" is required"));
        // Kept in the plug-in rather than on the window, so it can be set before the view is in a
        // window.
        m_preventClose = *value;
        return MethodResult::success();
    }
    if (method == u"isPreventClose")
        return MethodResult::success(m_preventClose);

    // Tested before the window lookup, so an unknown name gets "not implemented" even while there
    // is no window. A name added here needs its own branch below, because a listed name without
    // one would run on into the "destroy" code and close the window.
    static const QStringList kWindowMethods = {
        QStringLiteral("waitUntilReadyToShow"),
        QStringLiteral("isFullScreen"),
        QStringLiteral("setTitle"),
        QStringLiteral("setSize"),
        QStringLiteral("getSize"),
        QStringLiteral("setMinimumSize"),
        QStringLiteral("setPosition"),
        QStringLiteral("getPosition"),
        QStringLiteral("getBounds"),
        QStringLiteral("setBounds"),
        QStringLiteral("center"),
        QStringLiteral("show"),
        QStringLiteral("hide"),
        QStringLiteral("focus"),
        QStringLiteral("isVisible"),
        QStringLiteral("isFocused"),
        QStringLiteral("maximize"),
        QStringLiteral("unmaximize"),
        QStringLiteral("isMaximized"),
        QStringLiteral("minimize"),
        QStringLiteral("restore"),
        QStringLiteral("isMinimized"),
        QStringLiteral("close"),
        QStringLiteral("destroy"),
    };
    if (!kWindowMethods.contains(method))
        return MethodResult::notImplemented();

    // Looked up on every call: the view may be placed in a window after registration.
    QWidget* window = registrar()->window();
    if (!window)
        return noWindow();

    if (method == u"waitUntilReadyToShow")
        return applyOptions(window, args);
    if (method == u"isFullScreen")
        return MethodResult::success(window->isFullScreen());
    if (method == u"setTitle") {
        const std::optional<QString> title = stringArgument(args, QStringLiteral("title"));
        if (!title)
            return invalidArgument(QStringLiteral("A text \"title\" is required"));
        window->setWindowTitle(*title);
        return MethodResult::success();
    }
    // Both methods take the same two numbers and share the check. Raising the minimum above the
    // current size makes Qt enlarge the window.
    if (method == u"setSize" || method == u"setMinimumSize") {
        const std::optional<QSize> size = sizeArgument(args);
        if (!size)
            return invalidArgument(QStringLiteral("\"width\" and \"height\" must be numbers of at least 0"));
        if (method == u"setSize")
            window->resize(*size);
        else
            window->setMinimumSize(*size);
        return MethodResult::success();
    }
    if (method == u"getSize")
        return MethodResult::success(sizeMap(window->size()));
    if (method == u"setPosition") {
        const std::optional<QPoint> position = pointArgument(args);
        if (!position)
            return invalidArgument(QStringLiteral("\"x\" and \"y\" must be numbers"));
        window->move(*position);
        return MethodResult::success();
    }
    if (method == u"getPosition")
        return MethodResult::success(pointMap(window->pos()));
    // Merges the two maps, so the position is that of the frame while the size is that of the
    // content, the same pair of meanings that "setBounds" takes.
    if (method == u"getBounds") {
        QCborMap bounds = pointMap(window->pos());
        const QCborMap size = sizeMap(window->size());
        for (auto it = size.begin(); it != size.end(); ++it)
            bounds.insert(it.key(), it.value());
        return MethodResult::success(bounds);
    }
    if (method == u"setBounds") {
        const std::optional<QPoint> position = pointArgument(args);
        const std::optional<QSize> size = sizeArgument(args);
        // Both parts are checked before either is applied, so a bad width does not leave the
        // window moved but not resized.
        if (!position || !size)
            return invalidArgument(QStringLiteral("\"x\", \"y\", \"width\" and \"height\" must be numbers"));
        window->move(*position);
        window->resize(*size);
        return MethodResult::success();
    }
    if (method == u"center") {
        centerOnScreen(window);
        return MethodResult::success();
    }
    if (method == u"show") {
        // show() alone does nothing for a window that is already visible behind others, hence the
        // raise and the request for activation.
        window->show();
        window->raise();
        window->activateWindow();
        return MethodResult::success();
    }
    if (method == u"hide") {
        window->hide();
        return MethodResult::success();
    }
    if (method == u"focus") {
        // Clears just the minimised flag, so a window that was maximised before comes back
        // maximised.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return MethodResult::success();
    }
    if (method == u"isVisible")
        return MethodResult::success(window->isVisible());
    if (method == u"isFocused")
        return MethodResult::success(window->isActiveWindow());
    if (method == u"maximize") {
        // The minimised flag has to go as well, or the window would stay minimised with the
        // maximised state waiting behind it.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return MethodResult::success();
    }
    if (method == u"unmaximize") {
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        return MethodResult::success();
    }
    if (method == u"isMaximized")
        return MethodResult::success(window->isMaximized());
    if (method == u"minimize") {
        // The flag is added to the present state, so a maximised window keeps its maximised flag
        // for a later "restore".
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        return MethodResult::success();
    }
    if (method == u"restore") {
        // Minimised: back to what it was before (maximised stays maximised); else normal.
        const Qt::WindowStates state = window->windowState();
        // Minimised plus maximised gives maximised; maximised alone gives a normal window. A
        // minimised window therefore needs a second "restore" to lose its maximised state.
        window->setWindowState(state & Qt::WindowMinimized
                                   ? state & ~Qt::WindowMinimized
                                   : state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        // A hidden window stays hidden and is not activated.
        if (window->isVisible())
            window->activateWindow();
        return MethodResult::success();
    }
    if (method == u"isMinimized")
        return MethodResult::success(window->isMinimized());
    if (method == u"close") {
        // Raises a close event that passes through onWindowEvent, so the window may stay open. The
        // reply is success in both cases.
        window->close();
        return MethodResult::success();
    }
    // destroy
    m_preventClose = false;
    // close() delivers its event before it returns, so the flag has to be cleared first or
    // onWindowEvent would hold the window open. The flag stays cleared afterwards.
    window->close();
    return MethodResult::success();
}

// Options take effect one by one as they are read, so those before a bad one stay applied when the
// error is returned. Centring comes last because it depends on the size set earlier.
MethodResult WindowManagerPlugin::applyOptions(QWidget* window, const QCborValue& args) {
    const QCborMap options = args.toMap();
    // Tells an absent option, which is skipped, from one that is present but unusable, which is an
    // error.
    const auto has = [&options](const char* key) { return options.contains(QString::fromLatin1(key)); };
    if (has("title")) {
        const std::optional<QString> title = stringArgument(args, QStringLiteral("title"));
        if (!title)
            return invalidArgument(QStringLiteral("\"title\" must be a text"));
        window->setWindowTitle(*title);
    }
    // Either key triggers the check and both are then needed: "minimumWidth" alone is an error,
    // not a half-set minimum.
    if (has("minimumWidth") || has("minimumHeight")) {
        const auto width = coordinate(args, QStringLiteral("minimumWidth"), 0);
        const auto height = coordinate(args, QStringLiteral("minimumHeight"), 0);
        if (!width || !height)
            return invalidArgument(QStringLiteral("\"minimumWidth\" and \"minimumHeight\" go together"));
        window->setMinimumSize(*width, *height);
    }
    // The minimum is already in place here, and Qt raises a smaller size to it: a minimum of 400 x
    // 300 with a request for 200 x 200 gives 400 x 300.
    if (has("width") || has("height")) {
        const std::optional<QSize> size = sizeArgument(args);
        if (!size)
            return invalidArgument(QStringLiteral("\"width\" and \"height\" must be numbers of at least 0"));
        window->resize(*size);
    }
    // A wrong type is an error even for a visible window, but a valid value is then passed over
    // without one.
    if (has("skipTaskbar")) {
        const std::optional<bool> skip = boolArgument(args, QStringLiteral("skipTaskbar"));
        if (!skip)
            return invalidArgument(QStringLiteral("\"skipTaskbar\" must be a bool"));
        // Only a hidden window may change its kind without being shown by it.
        if (!window->isVisible())
            window->setWindowFlag(Qt::Tool, *skip);
    }
    // "backgroundTransparent" and "titleBarStyle" need nothing here: the view paints the whole
    // client area and the desktop's window manager draws the normal title bar.
    if (boolArgument(args, QStringLiteral("center")).value_or(false))
        centerOnScreen(window);
    return MethodResult::success();
}

// Returning false lets the event continue to the window; true stops it here, which happens just
// for a prevented close.
bool WindowManagerPlugin::onWindowEvent(QWidget* window, QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            sendWindowEvent(QStringLiteral("focus"));
            break;
        case QEvent::WindowDeactivate:
            sendWindowEvent(QStringLiteral("blur"));
            break;
        case QEvent::Resize:
            sendWindowEvent(QStringLiteral("resize"));
            break;
        case QEvent::Move:
            sendWindowEvent(QStringLiteral("move"));
            break;
        case QEvent::Show:
            sendWindowEvent(QStringLiteral("show"));
            break;
        case QEvent::Hide:
            sendWindowEvent(QStringLiteral("hide"));
            break;
        case QEvent::WindowStateChange: {
            // The event carries the state before the change and the window already has the new
            // one, so each transition is found by comparing the two. One event can send several
            // names: from minimised to maximised it sends "restore" and then "maximize".
            const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            const Qt::WindowStates now = window->windowState();
            const bool wasMinimized = before & Qt::WindowMinimized;
            const bool isMinimized = now & Qt::WindowMinimized;
            if (!wasMinimized && isMinimized)
                sendWindowEvent(QStringLiteral("minimize"));
            else if (wasMinimized && !isMinimized)
                sendWindowEvent(QStringLiteral("restore"));
            // A minimised window is neither maximised nor not: some window managers drop
            // the flag while it is minimised.
            const bool wasFullScreen = before & Qt::WindowFullScreen;
            const bool isFullScreen = now & Qt::WindowFullScreen;
            // Unlike the maximised flag below, this one is compared even while the window is
            // minimised.
            if (!wasFullScreen && isFullScreen)
                sendWindowEvent(QStringLiteral("enter-full-screen"));
            else if (wasFullScreen && !isFullScreen)
                sendWindowEvent(QStringLiteral("leave-full-screen"));
            // If the window manager drops the maximised flag on minimising, only "minimize" is
            // sent; without this test a false "unmaximize" would follow it.
            if (!isMinimized) {
                const bool wasMaximized = before & Qt::WindowMaximized;
                const bool isMaximized = now & Qt::WindowMaximized;
                if (!wasMaximized && isMaximized)
                    sendWindowEvent(QStringLiteral("maximize"));
                else if (wasMaximized && !isMaximized)
                    sendWindowEvent(QStringLiteral("unmaximize"));
            }
            break;
        }
        case QEvent::Close:
            // Sent before the flag is tested, so the application hears of a prevented request too
            // and can answer it, for example with "destroy".
            sendWindowEvent(QStringLiteral("close"));
            if (m_preventClose) {
                // An accepted close event would still close the window.
                event->ignore();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

// Carries the name alone; a listener that wants the new size or position has to ask for it with
// "getBounds" or a similar call.
void WindowManagerPlugin::sendWindowEvent(const QString& name) const {
    sendEvent(QStringLiteral("onEvent"), QCborMap{{QStringLiteral("eventName"), name}});
}

// The engine becomes the parent of the new plug-in, so no pointer is kept here.
void registerWindowManagerPlugin(engine::PluginRegistrar* registrar) {
    new WindowManagerPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_window_manager_plugin.cpp"
