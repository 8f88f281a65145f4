/*
 * Shows a floating chip over the pages while a call is active and minimised, and takes it away
 * otherwise. CallOverlayWrapper listens to the call service, and its _sync creates or removes the
 * CallOverlay on each change of that condition. The chip listens to the same service for the mute
 * state and keeps its own count of seconds, which a one-second timer advances. Its buttons only
 * ask the service to act; what they change comes back as a state change, which may remove the chip
 * while its click is still being handled.
 */
#include "app/features/call/widgets/call_overlay_wrapper.h"

#include "app/core/router/app_router.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/shared/utils/call_duration.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kChipGreen(0x34, 0xC7, 0x59);
const QColor kChipRed(0xFF, 0x3B, 0x30);
const QColor kChipFaint(255, 255, 255, 40);

}  // namespace

// ---- the chip -----------------------------------------------------------------------------

CallOverlay::CallOverlay(ProviderContainer& container, QWidget* parent)
    : FloatingChip(QSize(kWidth, kHeight), parent)
    , m_container(container)
    , m_calls(&container.read(callServiceProvider))
    , m_timer(new ClockTimer(this)) {
    setObjectName(u"call_overlay"_s);
    setCursor(Qt::PointingHandCursor);
    // The conditional yields a temporary optional, not a reference into the state, and binding it
    // to a const reference keeps it alive until the constructor ends.
    const std::optional<CallInfo>& info = m_calls ? m_calls->state().callInfo : std::nullopt;
    const QString peerName = info ? info->peerName : QString();
    auto* avatar = new AvatarWidget(peerName, info ? info->peerAvatar : std::nullopt,
                                    info ? std::optional<QString>(info->peerUserId) : std::nullopt, 36,
                                    std::nullopt, true, this);
    avatar->setFixedSize(36, 36);
    m_name = new QLabel(this);
    m_name->setObjectName(u"call_overlay_name"_s);
    m_name->setStyleSheet(u"color: white; font-size: 13px; font-weight: 600;"_s);
    // 160 - 36 - 30 leaves 94 pixels for the name beside the avatar. A longer name is cut with an
    // ellipsis here, and the tooltip keeps it whole.
    m_name->setMaximumWidth(kWidth - 36 - 30);
    m_name->setText(m_name->fontMetrics().elidedText(peerName, Qt::ElideRight, m_name->maximumWidth()));
    m_name->setToolTip(peerName);
    m_kindIcon = new QLabel(this);
    m_kindIcon->setObjectName(u"call_overlay_kind_icon"_s);
    m_duration = new QLabel(this);
    m_duration->setObjectName(u"call_overlay_duration"_s);
    m_duration->setStyleSheet(u"color: #34C759; font-size: 12px;"_s);

    m_open = new CallActionButton(u"call_overlay_open_button"_s, 32, this);
    // The empty label leaves the button without a caption. The mute button gets its content in
    // _refresh, because its icon depends on the state.
    m_open->setContent(CallIcon::expand, QString(), kChipFaint);
    m_mute = new CallActionButton(u"call_overlay_mute_button"_s, 32, this);
    m_end = new CallActionButton(u"call_overlay_end_button"_s, 32, this);
    m_end->setContent(CallIcon::hangUp, QString(), kChipRed);

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(m_kindIcon);
    line->addWidget(m_duration);
    line->addStretch();
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_name);
    text->addLayout(line);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(avatar);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_open);
    buttons->addStretch();
    buttons->addWidget(m_mute);
    buttons->addStretch();
    buttons->addWidget(m_end);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_open, &CallActionButton::clicked, this, &CallOverlay::_openCallPage);
    connect(m_mute, &CallActionButton::clicked, this, &CallOverlay::_toggleMute);
    connect(m_end, &CallActionButton::clicked, this, &CallOverlay::_endCall);
    // Each tick adds one second to the count; the clock is read only in _startTimer.
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        ++m_elapsed;
        _refresh();
    });
    if (m_calls)
        connect(m_calls, &NotifierBase::stateChanged, this, &CallOverlay::_refresh);
    move(kStart);
    // The count is set before the first _refresh, so a chip opened in the middle of a call shows
    // the right time at once instead of starting at zero.
    _startTimer();
    _refresh();
}

CallOverlay::~CallOverlay() {
    m_timer->stop();
}

QString CallOverlay::durationText() const {
    return m_duration->text();
}

// Seeds the count from the moment the call connected: 75.9 seconds ago gives 75. Without a connect
// time it starts at 0, and a connect time later than the clock is also held at 0.
void CallOverlay::_startTimer() {
    m_elapsed = 0;
    if (m_calls && m_calls->state().callInfo && m_calls->state().callInfo->connectTime) {
        const auto span = Clock::current().now() - *m_calls->state().callInfo->connectTime;
        m_elapsed = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(span).count()));
    }
    m_timer->start(std::chrono::seconds(1));
}

// Runs on every tick and every state change. Once the call info is gone it returns early and
// leaves the last content standing.
void CallOverlay::_refresh() {
    if (!m_calls || !m_calls->state().callInfo)
        return;
    const CallServiceState& state = m_calls->state();
    const CallIcon kind = state.callInfo->isVideo() ? CallIcon::videoCamera : CallIcon::phone;
    m_kindIcon->setPixmap(callIconPixmap(kind, kChipGreen, 12, devicePixelRatioF()));
    // Records the kind as a number beside the picture, since a pixmap can't be asked which icon it
    // shows.
    m_kindIcon->setProperty("callIcon", int(kind));
    m_duration->setText(formatCallDuration(m_elapsed));
    if (state.isMuted)
        m_mute->setContent(CallIcon::micOff, QString(), Qt::white, true);
    else
        m_mute->setContent(CallIcon::mic, QString(), kChipFaint);
}

void CallOverlay::_openCallPage() {
    GlobalHaptics::selection();
    // Ending the minimised state can make the wrapper's _sync hide this chip during the call. The
    // chip is deleted through deleteLater, so its members are still valid for the lines below.
    if (m_calls)
        m_calls->toggleMinimize();
    router::Page page;
    // The page builder captures the container and not the chip, which may be gone when the builder
    // runs.
    ProviderContainer* container = &m_container;
    page.view = [container](const router::RouterState&) -> QWidget* { return new CallPage(*container); };
    m_container.read(appRouterProvider).pushPage(u"/call"_s, std::move(page));
}

void CallOverlay::_toggleMute() {
    GlobalHaptics::selection();
    if (m_calls)
        m_calls->toggleMute();
}

void CallOverlay::_endCall() {
    GlobalHaptics::medium();
    // endCall is asynchronous; the click handler starts it and doesn't wait for it.
    if (m_calls)
        fireAndForget(m_calls->endCall());
}

// ---- the wrapper --------------------------------------------------------------------------

CallOverlayWrapper::CallOverlayWrapper(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent), m_container(container), m_calls(&container.read(callServiceProvider)), m_child(child) {
    setObjectName(u"CallOverlayWrapper"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    if (m_calls)
        connect(m_calls, &NotifierBase::stateChanged, this, &CallOverlayWrapper::_sync);
    // Covers a call that was already minimised when the wrapper was built, for which no state
    // change would come.
    _sync();
}

void CallOverlayWrapper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A smaller window keeps the chip inside.
    if (m_overlay)
        m_overlay->dragBy(QPoint());
}

// Compares what should be shown with what is shown, so state changes that don't alter the answer,
// such as muting, leave the existing chip, its place and its count alone.
void CallOverlayWrapper::_sync() {
    const bool shown = m_calls && isCallActive(m_calls->state().state) && m_calls->state().isMinimized;
    if (shown && !m_overlay) {
        // The chip is a child of the wrapper but not in its layout, so it floats over the pages; a
        // child added to a visible parent stays hidden until show is called.
        m_overlay = new CallOverlay(m_container, this);
        m_overlay->show();
        m_overlay->raise();
    } else if (!shown && m_overlay) {
        // Later: one of its buttons may be what hid it.
        m_overlay->hide();
        m_overlay->deleteLater();
        // Cleared at once and not when the deferred deletion happens, so a call minimised again in
        // between gets a new chip.
        m_overlay = nullptr;
    }
}

}  // namespace zuvaro::app

#include "moc_call_overlay_wrapper.cpp"
