#include "plugins/webview/web_engine_loader.h"

#include "plugins/webview/web_engine_module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QSurfaceFormat>
#include <QtGui/private/qopenglcontext_p.h>

#include <unistd.h>

namespace zuvaro::plugins {

namespace {

QString& modulePathOverride() {
    static QString path;
    return path;
}

// Chromium refuses to start its sandbox as root (containers, CI); there it runs without.
void allowRootWithoutSandbox() {
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QOpenGLContext* ownShareContext = nullptr;
QtMessageHandler handlerBeforeAttribute = nullptr;

// Qt warns that the attribute belongs before the application object; set afterwards together
// with the shared context, as Qt WebEngine itself does after the application object, it holds.
void withoutLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts")))
        return;
    if (handlerBeforeAttribute)
        handlerBeforeAttribute(type, context, message);
}

void deleteShareContext() {
    if (qt_gl_global_share_context() == ownShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete ownShareContext;
    ownShareContext = nullptr;
}

void ensureGlobalShareContext() {
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // As Qt makes it: the default format, kept (like Qt's) even when the platform offers no
    // OpenGL, where Qt WebEngine falls back to drawing in software.
    ownShareContext = new QOpenGLContext;
    ownShareContext->setFormat(QSurfaceFormat::defaultFormat());
    ownShareContext->create();
    qt_gl_set_global_share_context(ownShareContext);
    qAddPostRoutine(deleteShareContext);
    // Read by the widgets that draw with OpenGL (the views' Qt Quick surface among them): with
    // it they keep their scene when their window changes.
    handlerBeforeAttribute = qInstallMessageHandler(withoutLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(handlerBeforeAttribute);
}

struct LoadedModule {
    WebEngineModule* module = nullptr;
    QString error;
};

LoadedModule loadModule() {
    allowRootWithoutSandbox();
    ensureGlobalShareContext();
    QPluginLoader loader(webEngineModulePath());
    QObject* instance = loader.instance();
    if (!instance)
        return {nullptr, loader.errorString()};
    auto* module = qobject_cast<WebEngineModule*>(instance);
    if (!module)
        return {nullptr, QStringLiteral("%1 is not the web engine module").arg(loader.fileName())};
    return {module, {}};
}

}  // namespace

QString webEngineModulePath() {
    if (!modulePathOverride().isEmpty())
        return modulePathOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules/web_engine.so");
}

void setWebEngineModulePath(const QString& path) {
    modulePathOverride() = path;
}

WebEngineModule* webEngineModule(QString* error) {
    // Kept once loaded; a module that could not be loaded is tried again on the next call.
    static WebEngineModule* module = nullptr;
    if (module)
        return module;
    const LoadedModule loaded = loadModule();
    if (error)
        *error = loaded.error;
    module = loaded.module;
    return module;
}

}  // namespace zuvaro::plugins
