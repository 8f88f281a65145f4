/*
 * Describes the screens and the cursor from Qt's current state, read anew on each call, so a
 * monitor change shows in the next answer. The handler selects the screens and displayMap turns
 * each into a map.
 */
#include "plugins/screen_retriever/screen_retriever_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCborArray>
#include <QCborMap>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

QCborMap displayMap(const QScreen* screen, int index) {
    // The output's name is stable while the monitor stays plugged in; some platforms have none.
    const QString id = screen->name().isEmpty() ? QString::number(index) : screen->name();
    // Trimming removes the joining space when a part is missing: with both empty, " " becomes ""
    // and the name falls back to the id.
    const QString model = QString(screen->manufacturer() + u' ' + screen->model()).trimmed();
    // Coordinates span the whole desktop: a screen right of one 1920 wide, with a 30 high top
    // panel, can start at (1920, 30).
    const QRect available = screen->availableGeometry();
    return QCborMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), model.isEmpty() ? id : model},
        {QStringLiteral("size"), sizeMap(screen->geometry().size())},
        {QStringLiteral("visiblePosition"), pointMap(available.topLeft())},
        {QStringLiteral("visibleSize"), sizeMap(available.size())},
        {QStringLiteral("scaleFactor"), screen->devicePixelRatio()},
    };
}

}  // namespace

ScreenRetrieverPlugin::ScreenRetrieverPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

QCoro::Task<MethodResult> ScreenRetrieverPlugin::handleMethodCall(MethodCall call) {
    const QList<QScreen*> screens = QGuiApplication::screens();  // the primary comes first
    if (call.method == u"getPrimaryDisplay") {
        if (screens.isEmpty())
            co_return MethodResult::success(QCborValue(nullptr));
        // Index 0 matches the primary's place in getAllDisplays, so a nameless screen gets the id
        // "0" in both answers.
        co_return MethodResult::success(displayMap(screens.first(), 0));
    }
    if (call.method == u"getAllDisplays") {
        QCborArray displays;
        for (int i = 0; i < screens.size(); ++i)
            displays.append(displayMap(screens.at(i), i));
        co_return MethodResult::success(displays);
    }
    if (call.method == u"getCursorScreenPoint")
        co_return MethodResult::success(pointMap(QCursor::pos()));
    co_return MethodResult::notImplemented();
}

void registerScreenRetrieverPlugin(engine::PluginRegistrar* registrar) {
    new ScreenRetrieverPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_screen_retriever_plugin.cpp"
