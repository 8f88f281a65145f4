#include "engine/web_engine_setup.h"

#include <QtGui/private/qopenglcontext_p.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <unistd.h>

namespace zuvaro::engine {

namespace {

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

}  // namespace

void prepareForWebEngine() {
    allowRootWithoutSandbox();
    ensureGlobalShareContext();
}

}  // namespace zuvaro::engine
