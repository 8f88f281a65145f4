/*
 * Shows a ringing call full window, with a pulsing avatar, a ringtone and a vibration, and turns
 * its two buttons into accepting or rejecting through the call service. The constructor starts it
 * all, then state changes and one queued check decide whether the screen must close. Both answers
 * share the m_handling flag: whichever comes first sets it, and a failed accept releases it.
 * Accepting and rejecting are coroutines that can outlast the widget, so after a wait they go
 * through guarded pointers. A successful accept puts the call screen in this one's place.
 */
#include "app/features/call/pages/incoming_call_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/audio/audio_player.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/shared/accessibility/accessible_events.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const QString IncomingCallPage::kRingtoneAsset = u"sounds/ringtone.mp3"_s;

namespace {

// One direction of the pulse; the controller runs for twice this, so 3000 ms from smallest to
// largest and back.
constexpr std::chrono::milliseconds kIncomingPulse{1500};
constexpr std::chrono::milliseconds kVibrationInterval{1500};
constexpr qreal kPulseGrowth = 0.15;
const QColor kIncomingGreen(0x34, 0xC7, 0x59);
const QColor kIncomingRed(0xFF, 0x3B, 0x30);

// The avatar's ring, drawn around whatever size the avatar has now.
class PulseRing : public QWidget {
public:
    using QWidget::QWidget;
    // Set after construction, because the avatar is created as a child of this ring. Until then
    // nothing is painted.
    AvatarWidget* avatar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!avatar)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 3));
        painter.setBrush(Qt::NoBrush);
        // The avatar is a child, so its geometry is already in this widget's coordinates. The
        // circle lies 6 px outside it and half of the 3 px pen adds 1.5, which needs 7.5 px of
        // room on each side.
        painter.drawEllipse(QRectF(avatar->geometry()).adjusted(-6, -6, 6, 6));
    }
};

// Flutter's ease-in-out: the cubic from (0.42, 0) to (0.58, 1).
QEasingCurve incomingEaseInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself; the three points are the two controls and the end. By
    // symmetry, progress 0.5 gives 0.5.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

IncomingCallPage::IncomingCallPage(ProviderContainer& container, const CallInfo& info, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_info(info)
    , m_calls(&container.read(callServiceProvider))
    // One run forwards and one back: twice the pulse.
    , m_pulseController(new ClockAnimation(2 * kIncomingPulse, QEasingCurve::Linear, this))
    , m_ringtone(new AudioPlayer(this)) {
    setObjectName(u"IncomingCallPage"_s);
    // Without this attribute a QWidget subclass does not paint the background of its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(0x12, 0x12, 0x14));
    setPalette(dark);
    setStyleSheet(u"#IncomingCallPage { background: #121214; }"_s);

    // Sized for the avatar at full growth plus about 8 px a side for the circle. The fixed size
    // keeps the pulse from moving the rest of the layout.
    const int ringSide = int(kAvatarSize * (1 + kPulseGrowth)) + 16;
    auto* ring = new PulseRing(this);
    m_ring = ring;
    m_ring->setFixedSize(ringSide, ringSide);
    // The avatar is in no layout; _placeAvatar sets its geometry by hand on each pulse step.
    m_avatar = new AvatarWidget(info.peerName, info.peerAvatar, info.peerUserId, kAvatarSize, std::nullopt,
                                true, m_ring);
    ring->avatar = m_avatar;

    m_name = new QLabel(info.peerName, this);
    m_name->setObjectName(u"incoming_call_name"_s);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setStyleSheet(u"color: white; font-size: 28px; font-weight: 600;"_s);

    const bool video = info.isVideo();
    const CallIcon kindIcon = video ? CallIcon::videoCamera : CallIcon::phone;
    m_kindIcon = new QLabel(this);
    m_kindIcon->setObjectName(u"incoming_call_kind_icon"_s);
    m_kindIcon->setPixmap(callIconPixmap(kindIcon, kIncomingGreen, 18, devicePixelRatioF()));
    // Keeps the icon's identity readable on the label, since a pixmap does not tell which icon it
    // was made from.
    m_kindIcon->setProperty("callIcon", int(kindIcon));
    m_kindText = new QLabel(video ? pickText(u"Incoming video call..."_s, u"视频来电..."_s, u"視訊來電..."_s)
                                  : pickText(u"Incoming voice call..."_s, u"语音来电..."_s, u"語音來電..."_s),
                            this);
    m_kindText->setObjectName(u"incoming_call_kind_text"_s);
    m_kindText->setStyleSheet(u"color: #34C759; font-size: 16px;"_s);

    m_decline = new CallActionButton(u"incoming_call_decline_button"_s, 72, this);
    m_decline->setContent(CallIcon::hangUp, pickText(u"Decline"_s, u"拒绝"_s, u"拒絕"_s), kIncomingRed);
    m_answer = new CallActionButton(u"incoming_call_answer_button"_s, 72, this);
    m_answer->setContent(kindIcon, pickText(u"Answer"_s, u"接听"_s, u"接聽"_s), kIncomingGreen);
    // The screen takes the keys; Tab reaches both answers.
    setFocusPolicy(Qt::StrongFocus);
    m_decline->button()->setFocusPolicy(Qt::StrongFocus);
    m_answer->button()->setFocusPolicy(Qt::StrongFocus);

    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(8);
    kindRow->addStretch();
    kindRow->addWidget(m_kindIcon);
    kindRow->addWidget(m_kindText);
    kindRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_decline);
    buttons->addSpacing(96);
    buttons->addWidget(m_answer);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 48, 24, 64);
    // Stretches of 2 and 3 set the caller above the middle: of 500 spare pixels, 200 go above the
    // ring and 300 between the kind row and the buttons.
    layout->addStretch(2);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(m_name);
    layout->addSpacing(12);
    layout->addLayout(kindRow);
    layout->addStretch(3);
    layout->addLayout(buttons);

    connect(m_decline, &CallActionButton::clicked, this, [this] { fireAndForget(_rejectCall()); });
    connect(m_answer, &CallActionButton::clicked, this, &IncomingCallPage::_acceptCall);
    connect(m_pulseController, &ClockAnimation::valueChanged, this, &IncomingCallPage::_placeAvatar);
    if (m_calls)
        connect(m_calls, &NotifierBase::stateChanged, this, &IncomingCallPage::_onCallState);

    // Start: the pulse, the ringtone, the vibration, then the one check after the first frame.
    m_pulseController->repeat();
    // Gives the avatar its geometry at once instead of waiting for the first valueChanged.
    _placeAvatar();
    fireAndForget(_playRingtone());
    _startVibration();
    // Queued, so it runs once control is back in the event loop. It catches a call that moved on
    // before stateChanged was connected, for which no signal would come.
    QMetaObject::invokeMethod(this, &IncomingCallPage::_setupCallListener, Qt::QueuedConnection);
}

IncomingCallPage::~IncomingCallPage() {
    m_pulseController->stop();
    _stopVibration();
    // The player's release stops its sound.
    m_ringtone->dispose();
}

qreal IncomingCallPage::pulseScale() const {
    // Forwards over the first half of the run, backwards over the second.
    const qreal phase = m_pulseController->value();
    // Folds the linear run into a there-and-back value. Phases 0.25 and 0.75 both give t = 0.5,
    // which eases to 0.5 and a scale of 1.075; phase 0.5 gives the peak of 1.15.
    const qreal t = phase < 0.5 ? phase * 2 : 2 - phase * 2;
    return 1.0 + kPulseGrowth * incomingEaseInOut().valueForProgress(t);
}

void IncomingCallPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAvatar();
}

void IncomingCallPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. The cover and the remembered focus stay as they are then.
    if (event->spontaneous())
        return;
    // A full-window screen over the pages: what it covers takes no input and no longer shows.
    if (!isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != this)
        m_previousFocus = QApplication::focusWidget();
    setFocus(Qt::PopupFocusReason);
    coverBeneathModal(this);
    if (m_announced)
        return;
    // Set before queuing, so hiding and showing the screen again does not announce the call twice.
    m_announced = true;
    // A reader hears who calls at once, once the screen shows, wherever the keys are.
    QMetaObject::invokeMethod(
        this,
        [this] {
            announceAccessibleAlert(this, joinAccessibleParts({m_name->text(), m_kindText->text()}));
        },
        Qt::QueuedConnection);
}

void IncomingCallPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Focus goes back only if it was on this screen; a user who has moved elsewhere keeps their
    // place.
    const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());
    uncoverBeneathModal(this);
    if (hadFocus && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    m_previousFocus = nullptr;
}

bool IncomingCallPage::focusNextPrevChild(bool next) {
    // Going, it lets the keys go on as any widget does.
    return isVisible() ? focusNextInModal(this, next) : QWidget::focusNextPrevChild(next);
}

void IncomingCallPage::_placeAvatar() {
    // Rounded to whole pixels: an avatar size of 200 at scale 1.075 gives a side of 215, centred
    // in the ring.
    const int side = qRound(kAvatarSize * pulseScale());
    m_avatar->setAvatarSize(side);
    m_avatar->setGeometry((m_ring->width() - side) / 2, (m_ring->height() - side) / 2, side, side);
    // The circle follows the avatar's geometry but is painted by the ring, so the ring must be
    // repainted too.
    m_ring->update();
}

// ---- following the call -------------------------------------------------------------------

void IncomingCallPage::_onCallState() {
    _closeIfMovedOn();
}

void IncomingCallPage::_setupCallListener() {
    _closeIfMovedOn();
}

void IncomingCallPage::_closeIfMovedOn() {
    // Once a close is scheduled the flag is never cleared, so a burst of state changes queues a
    // single close.
    if (!m_calls || m_closeScheduled)
        return;
    // The screen stays while the call is active and either still incoming or being handled here.
    // An active call past incoming with no answer under way was taken elsewhere, so the screen
    // closes.
    const CallState phase = m_calls->state().state;
    // A call that is over closes the screen whatever was under way (a failed answer among
    // them); a call that moved on to being answered is the answer's business while it runs.
    if (isCallActive(phase) && (m_handling || phase == CallState::incoming))
        return;
    m_closeScheduled = true;
    // Queued, so the route is removed after the current state handler has returned. With this as
    // context, the call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _stopVibration();
            fireAndForget(_stopRingtone());
            _popRoute();
        },
        Qt::QueuedConnection);
}

// The screen's own page goes, not whatever came over it (the call screen the root view pushed
// when the call was answered elsewhere).
void IncomingCallPage::_popRoute() {
    // Matches by route name, so it works whether or not this page is on top.
    m_container.read(appRouterProvider).removeWhere([](const router::Router::Entry& entry) {
        return entry.state.name == u"/incoming-call"_s;
    });
}

// ---- ringtone and vibration ---------------------------------------------------------------

QCoro::Task<void> IncomingCallPage::_playRingtone() {
    const QPointer<AudioPlayer> player(m_ringtone);
    const engine::MethodResult result = co_await player->play(kRingtoneAsset, true);
    // A failed start is only logged and the call can still be answered; the error code stands in
    // for an empty message.
    if (!result.isSuccess())
        zuvaro::debugPrint(u"[IncomingCall] Play ringtone error: "_s +
                           (result.errorMessage().isEmpty() ? result.errorCode() : result.errorMessage()));
}

QCoro::Task<void> IncomingCallPage::_stopRingtone() {
    const QPointer<AudioPlayer> player(m_ringtone);
    if (!player || player->isDisposed())
        co_return;
    // Every failure is swallowed.
    co_await player->stop();
}

void IncomingCallPage::_startVibration() {
    // Clears a running timer first, so starting again after a failed answer never leaves two
    // timers vibrating.
    _stopVibration();
    // The first impact comes right away; the timer brings the next one 1500 ms later.
    Haptics::heavyImpact();
    m_vibrationTimer = new ClockTimer(this);
    connect(m_vibrationTimer, &ClockTimer::timeout, this, [] { Haptics::heavyImpact(); });
    m_vibrationTimer->start(kVibrationInterval);
}

void IncomingCallPage::_stopVibration() {
    if (!m_vibrationTimer)
        return;
    m_vibrationTimer->stop();
    m_vibrationTimer->deleteLater();
    // The null pointer marks the vibration as stopped, which makes repeated calls from the close,
    // the answers and the destructor harmless.
    m_vibrationTimer = nullptr;
}

// ---- answering and declining --------------------------------------------------------------

void IncomingCallPage::_acceptCall() {
    // Blocks a second press and also an accept after a decline has begun; _rejectCall checks the
    // same flag.
    if (m_handling)
        return;
    m_handling = true;
    GlobalHaptics::medium();
    _stopVibration();
    fireAndForget(_stopRingtone());
    fireAndForget(_doAcceptCall());
}

QCoro::Task<void> IncomingCallPage::_doAcceptCall() {
    // Taken before the first wait, because the page may be destroyed during it. Past that point,
    // members are touched only after self has been checked.
    const QPointer<IncomingCallPage> self(this);
    const QPointer<CallService> calls = m_calls;
    // The failure is told on the screen beneath when this one has closed meanwhile.
    const QPointer<QWidget> host(PlainSnackBar::defaultHost(this));
    bool accepted = false;
    bool threw = false;
    QString error;
    try {
        // With no call service left this counts as a plain failure, which ends in the general text
        // below.
        accepted = calls ? co_await calls->acceptCall() : false;
    } catch (...) {
        threw = true;
        error = exceptionText(std::current_exception());
    }
    QString failure;
    if (threw) {
        zuvaro::debugPrint(u"[IncomingCall] Accept call error: "_s + error);
        failure = pickText(u"An error occurred while answering. Please try again."_s, u"接听出错，请重试"_s,
                           u"接聽出錯，請重試"_s);
    } else {
        zuvaro::debugPrint(u"[IncomingCall] Accept call result: "_s + (accepted ? u"true"_s : u"false"_s));
        // m_handling stays set on success, so the state listener leaves the active call alone
        // while the screens are swapped.
        if (accepted) {
            if (self)
                _replaceWithCallPage();
            co_return;
        }
        // The service's own message is preferred; a missing or empty one falls back to the general
        // text.
        const std::optional<QString> message = calls ? calls->state().errorMessage : std::nullopt;
        failure = message && !message->isEmpty() ? *message
                                                 : pickText(u"Failed to answer. Please try again."_s,
                                                            u"接听失败，请重试"_s, u"接聽失敗，請重試"_s);
    }
    if (!self) {
        if (host)
            PlainSnackBar::show(host, failure);
        co_return;
    }
    // Released before the closing check below, so the buttons work again if the call still rings,
    // and an active call past incoming is no longer held open by the flag.
    m_handling = false;
    _showSnackBar(failure);
    // Still ringing: the screen stays, vibrating and silent. Over: it closes after the frame,
    // the text left on the screen beneath.
    if (calls && calls->state().state == CallState::incoming)
        _startVibration();
    _closeIfMovedOn();
}

void IncomingCallPage::_replaceWithCallPage() {
    router::Page page;
    page.kind = router::PageKind::noTransition;
    // The factory captures the container rather than this, so it does not depend on the page being
    // replaced.
    ProviderContainer* container = &m_container;
    page.view = [container](const router::RouterState&) -> QWidget* { return new CallPage(*container); };
    // Held in a local, so the push after _popRoute does not need this page's members.
    router::Router& router = m_container.read(appRouterProvider);
    if (router.topName() == u"/incoming-call"_s) {
        router.replaceTopPage(u"/call"_s, std::move(page));
        return;
    }
    // Another page came over this one: only this one gives way.
    _popRoute();
    router.pushPage(u"/call"_s, std::move(page));
}

QCoro::Task<void> IncomingCallPage::_rejectCall() {
    if (m_handling)
        co_return;
    // Not released afterwards: a decline ends with this page's route being removed.
    m_handling = true;
    GlobalHaptics::medium();
    _stopVibration();
    const QPointer<IncomingCallPage> self(this);
    const QPointer<CallService> calls = m_calls;
    // Unlike accepting, declining waits for the ringtone to stop before it tells the service.
    co_await _stopRingtone();
    if (calls)
        co_await calls->rejectCall();
    // The rejection can change the call's state and close the page during the wait, so the route
    // is removed here only if the page still exists.
    if (self)
        _popRoute();
}

void IncomingCallPage::_showSnackBar(const QString& text) {
    PlainSnackBar::show(this, text);
}

}  // namespace zuvaro::app

#include "moc_incoming_call_page.cpp"
