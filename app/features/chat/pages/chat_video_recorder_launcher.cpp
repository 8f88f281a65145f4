/*
 * Pushes the recorder page on the app router, waits until it closes and turns the route's untyped
 * result into an optional recording. The camera source and the lifecycle are read from the
 * container before the push and reach the page through the builder.
 */
#include "app/features/chat/pages/chat_video_recorder_launcher.h"

#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "framework/app_lifecycle.h"
#include "framework/state/provider_container.h"

#include <QPointer>

namespace zuvaro::app {

const Provider<ChatVideoRecorderLauncher> chatVideoRecorderLauncherProvider(
    QStringLiteral("chatVideoRecorderLauncherProvider"),
    [](ProviderContainer& container) { return std::make_unique<ChatVideoRecorderLauncher>(container); });

ChatVideoRecorderLauncher::ChatVideoRecorderLauncher(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container) {}

ChatVideoRecorderLauncher::~ChatVideoRecorderLauncher() = default;

QCoro::Task<std::optional<RecordedVideo>> ChatVideoRecorderLauncher::recordVideo(
    std::chrono::seconds maxDuration) {
    router::Router& router = m_container.read(appRouterProvider);
    // Named locals: g++ 12 mishandles temporaries inside a co_await expression.
    QString routeName = QStringLiteral("/chat-video-recorder");
    // Guarded, because the builder keeps them beyond this line. Should one be gone when it runs,
    // the page gets null, which it takes as no camera or as no lifecycle to follow.
    QPointer<CameraRecorder> cameras(&m_container.read(cameraRecorderProvider));
    QPointer<AppLifecycle> lifecycle(&m_container.read(appLifecycleProvider));
    std::function<QWidget*(PageCloser)> builder = [maxDuration, cameras,
                                                   lifecycle](PageCloser close) -> QWidget* {
        return new ChatVideoRecorderPage(maxDuration, cameras, lifecycle, std::move(close));
    };
    const std::optional<QVariant> result =
        co_await pushPageForResult(router, std::move(routeName), std::move(builder));
    // Leaving the recorder gives no value; a value of another type counts as no recording too.
    if (!result || !result->canConvert<RecordedVideo>())
        co_return std::nullopt;
    co_return result->value<RecordedVideo>();
}

}  // namespace zuvaro::app

#include "moc_chat_video_recorder_launcher.cpp"
