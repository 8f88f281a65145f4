// A stand-in for the application code, loaded by the engine like the real one. What it
// does is chosen by its arguments, so tests can play each way an application starts:
//   --mount              mount a root view at once
//   --maximize           maximise the window itself before mounting (as the window service may)
//   --report             after the first frame print the window's state on standard output
//   --close              after the first frame close the window through the window manager
// It always prints its arguments first, and answers "mount" on the channel "test_app".

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"

#include <qpa/qplatformwindow.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QWindow>

#include <cstdio>

namespace {

using namespace zuvaro::engine;

void print(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QWidget* makeRoot() {
    auto* root = new QLabel(QStringLiteral("test app"));
    root->setObjectName(QStringLiteral("testAppRoot"));
    return root;
}

void report(Engine* engine) {
    QWidget* window = engine->view()->window();
    const QRect native = window->windowHandle()->handle()->geometry();
    print("geometry:" + QByteArray::number(native.x()) + ',' + QByteArray::number(native.y()) + ',' +
          QByteArray::number(native.width()) + ',' + QByteArray::number(native.height()));
    print("visible:" + QByteArray::number(window->isVisible()) +
          " maximized:" + QByteArray::number(window->isMaximized()) +
          " minimized:" + QByteArray::number(window->isMinimized()));
}

QCoro::Task<> closeWindow() {
    const MethodResult result =
        co_await MethodChannel(QStringLiteral("window_manager")).invokeMethod(QStringLiteral("close"));
    if (!result.isSuccess())
        print("close failed");
}

// A coroutine of its own: GCC cannot mangle a coroutine lambda inside an extern "C" function.
QCoro::Task<MethodResult> handleCall(Engine* engine, MethodCall call) {
    if (call.method == QLatin1String("mount")) {
        engine->mountRootView(makeRoot());
        co_return MethodResult::success(true);
    }
    if (call.method == QLatin1String("maximize")) {
        engine->view()->window()->showMaximized();
        co_return MethodResult::success(true);
    }
    co_return MethodResult::notImplemented();
}

}  // namespace

extern "C" Q_DECL_EXPORT void zuvaro_app_main(Engine* engine) {
    const QStringList arguments = engine->entryPointArguments();
    print("args:" + QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));

    MethodChannel(QStringLiteral("test_app")).setMethodCallHandler([engine](MethodCall call) {
        return handleCall(engine, std::move(call));
    });

    if (arguments.contains(QLatin1String("--report")) || arguments.contains(QLatin1String("--close"))) {
        engine->addPostFrameCallback([engine, arguments] {
            if (arguments.contains(QLatin1String("--report")))
                report(engine);
            if (arguments.contains(QLatin1String("--close")))
                closeWindow();
        });
    }
    if (arguments.contains(QLatin1String("--maximize")))
        engine->view()->window()->showMaximized();
    if (arguments.contains(QLatin1String("--mount")))
        engine->mountRootView(makeRoot());
}
