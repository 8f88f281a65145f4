#pragma once

#include "app/features/chat/pages/chat_video_recorder_page.h"
#include "framework/state/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Opens the camera recorder over the app and gives back what it recorded, or nothing when it
// was left without a recording. The conversation's camera action goes through it, so that a
// test can hand back a recording without a camera.
class ChatVideoRecorderLauncher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kMaxDuration{300};

    explicit ChatVideoRecorderLauncher(ProviderContainer& container, QObject* parent = nullptr);
    ~ChatVideoRecorderLauncher() override;

    // Pushes the recorder on the app router and completes when it closes.
    virtual QCoro::Task<std::optional<RecordedVideo>> recordVideo(
        std::chrono::seconds maxDuration = kMaxDuration);

protected:
    ProviderContainer& container() const { return m_container; }

private:
    ProviderContainer& m_container;
};

extern const Provider<ChatVideoRecorderLauncher> chatVideoRecorderLauncherProvider;

}  // namespace zuvaro::app
