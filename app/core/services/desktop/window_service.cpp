#include "app/core/services/desktop/window_service.h"

#include "engine/method_channel.h"

#include <QCborMap>

namespace zuvaro::app {

namespace {
QCborMap size(int width, int height)
{
    return QCborMap{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}
}  // namespace

QCoro::Task<QString> WindowService::initialize()
{
    const engine::MethodChannel channel(QStringLiteral("window_manager"));
    const QList<std::pair<QString, QCborValue>> steps{
        {QStringLiteral("ensureInitialized"), {}},
        {QStringLiteral("setTitle"), QCborMap{{QStringLiteral("title"), QStringLiteral("Zuvaro")}}},
        {QStringLiteral("setMinimumSize"), size(kMinimumWidth, kMinimumHeight)},
        {QStringLiteral("setSize"), size(kDefaultWidth, kDefaultHeight)},
        {QStringLiteral("center"), {}},
        {QStringLiteral("show"), {}},
        {QStringLiteral("focus"), {}},
    };
    for (const auto& [method, arguments] : steps) {
        const engine::MethodResult result = co_await channel.invokeMethod(method, arguments);
        if (!result.isSuccess()) {
            co_return method + QStringLiteral(": ") +
                (result.isNotImplemented() ? QStringLiteral("not implemented") : result.errorMessage());
        }
    }
    co_return QString();
}

}  // namespace zuvaro::app
