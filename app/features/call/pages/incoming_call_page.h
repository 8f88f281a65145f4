#pragma once

#include "app/features/call/services/call_models.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class AudioPlayer;
class AvatarWidget;
class CallActionButton;
class CallService;
class ClockAnimation;

// The full-window screen that rings while a call waits for the user's answer: the caller's
// pulsing avatar, the name, the call's kind, Decline and Answer; a looping ringtone on a player
// of its own and a heavy haptic pulse every 1.5 s. Answering replaces it with the call screen;
// declining, the call ending (a failed answer too), or the call leaving the incoming phase
// while nothing is under way, closes it, once, after the frame. It is modal while it shows: the
// pages it covers take no input and leave the accessibility tree, it takes the keys, and Tab goes
// between Decline and Answer; the keys go back where they were when it closes.
class IncomingCallPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 108;
    static const QString kRingtoneAsset;  // "sounds/ringtone.mp3"

    IncomingCallPage(ProviderContainer& container, const CallInfo& info, QWidget* parent = nullptr);
    ~IncomingCallPage() override;

    const CallInfo& callInfo() const { return m_info; }
    // An answer is under way, or a decline has begun.
    bool isHandling() const { return m_handling; }
    bool isVibrating() const { return m_vibrationTimer != nullptr; }
    // The avatar's scale, 1.0 to 1.15.
    qreal pulseScale() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _onCallState();
    void _setupCallListener();
    void _closeIfMovedOn();
    void _placeAvatar();

    QCoro::Task<void> _playRingtone();
    QCoro::Task<void> _stopRingtone();
    void _startVibration();
    void _stopVibration();

    void _acceptCall();
    QCoro::Task<void> _doAcceptCall();
    QCoro::Task<void> _rejectCall();
    void _showSnackBar(const QString& text);
    void _popRoute();
    void _replaceWithCallPage();

    ProviderContainer& m_container;
    CallInfo m_info;
    QPointer<CallService> m_calls;
    ClockAnimation* m_pulseController;
    ClockTimer* m_vibrationTimer = nullptr;
    AudioPlayer* m_ringtone;
    QWidget* m_ring;
    AvatarWidget* m_avatar;
    QLabel* m_name;
    QLabel* m_kindIcon;
    QLabel* m_kindText;
    CallActionButton* m_decline;
    CallActionButton* m_answer;
    bool m_handling = false;
    bool m_closeScheduled = false;
    bool m_announced = false;
    QPointer<QWidget> m_previousFocus;
};

}  // namespace zuvaro::app
