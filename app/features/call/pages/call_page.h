#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class AvatarWidget;
class CallActionButton;
class CallService;
class ClockAnimation;
struct CallServiceState;

// The full-window screen of the current call from the moment it is placed or answered until it
// ends: a standard layout (every voice call, and a video call until it is connected) and a
// video layout (a connected video call, with the peer's picture, the own camera and
// minimise). It counts the call's duration from its connect time, and closes itself once when
// the call is over.
class CallPage : public QWidget {
    Q_OBJECT

public:
    enum class Layout { empty, standard, video };

    explicit CallPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~CallPage() override;

    Layout layoutKind() const { return m_layout; }
    // The seconds shown: now minus the call's connect time, 0 before the timer runs.
    int elapsedSeconds() const { return m_elapsed; }
    bool isTimerRunning() const { return m_durationTimer != nullptr; }
    // The status animation's phase, 0 while it does not exist yet.
    qreal statusPhase() const;
    // The status line's text as drawn now.
    QString statusText() const;
    qreal avatarScale() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuild();
    void _buildStandard(const CallServiceState& state);
    void _buildVideo(const CallServiceState& state);
    void _dropBody();
    void _refreshPulse(const CallServiceState& state);
    void _refreshStandard(const CallServiceState& state);
    void _refreshVideo(const CallServiceState& state);
    void _refreshStatus(const CallServiceState& state);
    void _placeVideoParts();
    void _setupCallListener();
    void _startTimer();
    void _stopTimer();
    void _tick();
    void _closeCallPage();

    void _toggleMute();
    void _toggleVideo();
    void _endCall();
    void _cancelCall();
    void _minimize();

    ProviderContainer& m_container;
    QPointer<CallService> m_calls;
    // The controller whose callbacks this screen set.
    QPointer<CallService> m_controller;
    ClockAnimation* m_statusAnimation = nullptr;
    ClockTimer* m_durationTimer = nullptr;
    int m_elapsed = 0;
    bool m_closing = false;
    bool m_timerStartScheduled = false;
    bool m_userCancelled = false;

    Layout m_layout = Layout::empty;
    QWidget* m_body = nullptr;
    // Standard layout.
    QWidget* m_ring = nullptr;
    AvatarWidget* m_avatar = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_status = nullptr;
    // Video layout.
    QWidget* m_remote = nullptr;
    QWidget* m_topBar = nullptr;
    QLabel* m_topDuration = nullptr;
    QWidget* m_ownBox = nullptr;
    QWidget* m_bottomBar = nullptr;
    // What the peer's and the own view were made for.
    std::optional<qint64> m_remoteKey;
    bool m_remoteShown = false;
    std::optional<bool> m_ownShown;
    // Both layouts.
    CallActionButton* m_mute = nullptr;
    CallActionButton* m_video = nullptr;
    CallActionButton* m_end = nullptr;
    CallActionButton* m_minimizeButton = nullptr;
};

}  // namespace zuvaro::app
