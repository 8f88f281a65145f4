#include "app/bootstrap/bootstrap_app.h"

#include "app/bootstrap/app_runtime.h"
#include "engine/engine.h"
#include "framework/diagnostics.h"

#include <QPointer>

namespace zuvaro::app {

namespace {

QtMessageHandler previousMessageHandler = nullptr;

// Qt's own warnings still reach the console; their text also goes to the sink. A warning
// that Qt raises while the line is being redacted or printed goes to the console only: the
// handler never runs inside itself.
void forwardQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static thread_local bool forwarding = false;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    if (forwarding || (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg))
        return;
    forwarding = true;
    warningPrint(redactSecrets(message));
    forwarding = false;
}

void installErrorHooks() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousMessageHandler = qInstallMessageHandler(forwardQtMessage);
}

}  // namespace

QCoro::Task<> bootstrapApp(engine::Engine* engine, BootstrapOptions options) {
    Q_ASSERT(engine);
    if (options.discardDiagnostics)
        setDiagnosticSink([](QStringView) {});
    installErrorHooks();

    // The previous runtime lets go of the data before this one opens it.
    engine->adoptApplication(nullptr);
    auto runtime = std::make_unique<AppRuntime>(engine, std::move(options));
    const QPointer<AppRuntime> started(runtime.get());
    engine->adoptApplication(std::move(runtime));
    co_await AppRuntime::start(started);
}

}  // namespace zuvaro::app
