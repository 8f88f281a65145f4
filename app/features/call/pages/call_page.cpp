/*
 * Shows a call in one of three layouts: empty, standard with avatar and status line, or video with
 * bars laid over the peer's picture. Changes of the call service's state and ticks of the duration
 * timer both lead to _rebuild(), which swaps the layout if another is wanted and then refreshes
 * the widgets in place. The mute, camera and end buttons only call the service; what they change
 * comes back as new state. The animation and the service callbacks are set up one event-loop turn
 * after construction, and the destructor takes them down.
 */
#include "app/features/call/pages/call_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/shared/utils/call_duration.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kCallAvatarSize = 96;
constexpr int kOwnBoxWidth = 180;
constexpr int kOwnBoxHeight = 135;
constexpr int kOwnBoxRight = 20;
constexpr int kOwnBoxBottom = 100;
constexpr int kTopBarHeight = 88;
constexpr int kBottomBarHeight = 150;
const QColor kCallGreen(0x34, 0xC7, 0x59);
const QColor kCallBlue(0x0A, 0x84, 0xFF);
const QColor kCallRed(0xFF, 0x3B, 0x30);
const QColor kCallFaint(255, 255, 255, 46);

// A bar over a darkening gradient, towards the top or the bottom edge.
class GradientBar : public QWidget {
public:
    GradientBar(bool top, QWidget* parent) : QWidget(parent), m_top(top) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        const QColor dark(0, 0, 0, 170);
        // The dark end lies at the window edge and fades to clear towards the picture: position 0
        // is dark for the top bar, position 1 for the bottom bar.
        gradient.setColorAt(m_top ? 0 : 1, dark);
        gradient.setColorAt(m_top ? 1 : 0, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }

private:
    bool m_top;
};

// The standard layout's avatar ring around the avatar at its current size.
class CallRing : public QWidget {
public:
    using QWidget::QWidget;
    // Set after construction, since the avatar is created as a child of this ring; until then
    // nothing is painted. The pointer does not own it.
    QWidget* avatar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!avatar)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 80), 3));
        // Follows the avatar's current geometry, so the ring grows and shrinks with the pulse. It
        // runs 6 px outside the avatar, and half of the 3 px pen adds 1.5 px more.
        painter.drawEllipse(QRectF(avatar->geometry()).adjusted(-6, -6, 6, 6));
    }
};

QLabel* whiteLabel(const QString& text, int pixelSize, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: %1px; %2")
                             .arg(pixelSize)
                             .arg(bold ? u"font-weight: 600;"_s : QString()));
    return label;
}

QString muteLabel() {
    return pickText(u"Mute"_s, u"静音"_s, u"靜音"_s);
}

QString endLabel() {
    return pickText(u"End"_s, u"挂断"_s, u"掛斷"_s);
}

}  // namespace

CallPage::CallPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_calls(&container.read(callServiceProvider)) {
    setObjectName(u"CallPage"_s);
    // A promise that paintEvent() covers every pixel, so its fill of the whole rect must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_calls)
        connect(m_calls, &NotifierBase::stateChanged, this, &CallPage::_rebuild);
    // The state is drawn at once, while _setupCallListener() waits for the next turn of the event
    // loop. If the page is destroyed before that, the queued call is dropped.
    _rebuild();
    QMetaObject::invokeMethod(this, &CallPage::_setupCallListener, Qt::QueuedConnection);
}

CallPage::~CallPage() {
    // Whatever the callbacks point to now is cleared.
    if (m_controller) {
        m_controller->setConnectedCallback({});
        m_controller->setEndedCallback({});
    }
    // A page destroyed before _setupCallListener() ran has no animation yet.
    if (m_statusAnimation)
        m_statusAnimation->stop();
    _stopTimer();
}

void CallPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_layout == Layout::video ? QColor(Qt::black) : QColor(0x12, 0x12, 0x14));
}

void CallPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The body is in no layout, so the page sizes it here. The standard body then arranges its own
    // contents; the parts of the video body overlap and are placed by hand.
    if (m_body)
        m_body->setGeometry(rect());
    if (m_layout == Layout::video)
        _placeVideoParts();
}

qreal CallPage::statusPhase() const {
    return m_statusAnimation ? m_statusAnimation->value() : 0.0;
}

qreal CallPage::avatarScale() const {
    // The avatar pulses only until the call is connected. The phase of 0 to 1 maps to a scale of
    // 1.0 to 1.05: at phase 0.5 the 96 px avatar gets 96 * 1.025 = 98.4, rounded to 98.
    if (!m_calls || m_calls->state().state == CallState::connected)
        return 1.0;
    return 1.0 + 0.05 * statusPhase();
}

QString CallPage::statusText() const {
    return m_status ? m_status->text() : QString();
}

// ---- what to draw -------------------------------------------------------------------------

void CallPage::_rebuild() {
    if (!m_calls)
        return;
    const CallServiceState& state = m_calls->state();
    // No call to show. The page asks to be removed, but the removal is queued, so it also empties
    // itself and clears its pointers into the dropped body in case it is painted or refreshed
    // before then.
    if (!state.callInfo || state.state == CallState::idle) {
        _closeCallPage();
        if (m_layout != Layout::empty) {
            _dropBody();
            m_mute = m_video = m_end = m_minimizeButton = nullptr;
            m_status = m_statusIcon = m_topDuration = nullptr;
            m_layout = Layout::empty;
            update();
        }
        return;
    }
    // Queued because _startTimer() ticks at once and the tick calls _rebuild() again, which would
    // nest inside this pass. m_timerStartScheduled prevents a second queueing, and m_durationTimer
    // is tested again on arrival because the connected callback may have started the timer
    // meanwhile.
    if (state.state == CallState::connected && !m_durationTimer && !m_timerStartScheduled) {
        m_timerStartScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_timerStartScheduled = false;
                if (m_durationTimer)
                    return;
                zuvaro::debugPrint(u"[CallPage] State changed to connected, starting timer"_s);
                _startTimer();
            },
            Qt::QueuedConnection);
    }
    // A video call uses the standard layout while it rings or connects and changes to the video
    // layout once connected; a voice call stays in the standard one.
    const Layout wanted =
        state.callInfo->isVideo() && state.state == CallState::connected ? Layout::video : Layout::standard;
    if (wanted != m_layout) {
        _dropBody();
        // These point into the body just dropped. m_video in particular must be null, as
        // _buildStandard() sets it only for video calls and later code tests it.
        m_mute = m_video = m_end = m_minimizeButton = nullptr;
        m_status = m_statusIcon = m_topDuration = nullptr;
        m_remote = m_topBar = m_ownBox = m_bottomBar = nullptr;
        // Forgets what the two pictures showed, so that _refreshVideo() fills the new, empty
        // containers.
        m_remoteKey.reset();
        m_remoteShown = false;
        m_ownShown.reset();
        m_body = new QWidget(this);
        m_body->setGeometry(rect());
        m_layout = wanted;
        if (wanted == Layout::video)
            _buildVideo(state);
        else
            _buildStandard(state);
        // A child created under a parent already on screen stays hidden until it is shown.
        m_body->show();
        update();
    }
    // Runs after a fresh build too: the build methods leave the changing texts and icons to the
    // refresh methods.
    if (m_layout == Layout::video)
        _refreshVideo(state);
    else
        _refreshStandard(state);
}

// The old layout goes later: one of its buttons may be what changed the call.
void CallPage::_dropBody() {
    if (!m_body)
        return;
    // Hidden and detached at once, so the page is free for the next body, while the object lives
    // on until control returns to the event loop.
    m_body->hide();
    m_body->setParent(nullptr);
    m_body->deleteLater();
    m_body = nullptr;
}

void CallPage::_buildStandard(const CallServiceState& state) {
    const CallInfo& info = *state.callInfo;
    // Room for the ring at the peak of the pulse: int(100.8) + 18 = 118. The avatar then measures
    // 101 px, the ellipse around it 113, and with its pen 116, which still fits.
    const int ringSide = int(kCallAvatarSize * 1.05) + 18;
    auto* ring = new CallRing(m_body);
    m_ring = ring;
    m_ring->setFixedSize(ringSide, ringSide);
    m_avatar = new AvatarWidget(info.peerName, info.peerAvatar, info.peerUserId, kCallAvatarSize,
                                std::nullopt, true, m_ring);
    ring->avatar = m_avatar;
    QLabel* name = whiteLabel(info.peerName, 26, m_body, true);
    name->setObjectName(u"call_page_name"_s);
    name->setAlignment(Qt::AlignCenter);
    m_statusIcon = new QLabel(m_body);
    m_statusIcon->setObjectName(u"call_page_status_icon"_s);
    m_status = new QLabel(m_body);
    m_status->setObjectName(u"call_page_status"_s);

    m_mute = new CallActionButton(u"call_page_mute_button"_s, 64, m_body);
    // A voice call gets no camera button, and m_video stays null.
    if (info.isVideo())
        m_video = new CallActionButton(u"call_page_video_toggle_button"_s, 64, m_body);
    m_end = new CallActionButton(u"call_page_end_button"_s, 64, m_body);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addStretch();
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(40);
    buttons->addStretch();
    buttons->addWidget(m_mute);
    if (m_video)
        buttons->addWidget(m_video);
    buttons->addWidget(m_end);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(24, 48, 24, 64);
    // Spare height is shared 2 to 3: of 500 px, 200 go above the avatar and 300 between the status
    // line and the buttons.
    layout->addStretch(2);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(name);
    layout->addSpacing(12);
    layout->addLayout(statusRow);
    layout->addStretch(3);
    layout->addLayout(buttons);

    connect(m_mute, &CallActionButton::clicked, this, &CallPage::_toggleMute);
    if (m_video)
        connect(m_video, &CallActionButton::clicked, this, &CallPage::_toggleVideo);
    // One button serves as Cancel and as End, so the state is looked at when it is clicked, not
    // when it is built.
    connect(m_end, &CallActionButton::clicked, this, [this] {
        if (m_calls && m_calls->state().state == CallState::outgoing)
            _cancelCall();
        else
            _endCall();
    });
}

// The part that changes with the animation, kept apart so that a step does not redo the buttons.
// It needs the standard layout's widgets and a state that has callInfo.
void CallPage::_refreshPulse(const CallServiceState& state) {
    const int side = qRound(kCallAvatarSize * avatarScale());
    m_avatar->setAvatarSize(side);
    // Centres the avatar by hand in the fixed 118 px ring: at 96 px the offset is 11, at 101 px it
    // is 17 / 2 = 8.
    m_avatar->setGeometry((m_ring->width() - side) / 2, (m_ring->height() - side) / 2, side, side);
    m_ring->update();
    _refreshStatus(state);
}

void CallPage::_refreshStandard(const CallServiceState& state) {
    _refreshPulse(state);
    // The caption names what a click will do, so a muted call reads "Unmute". The camera button
    // follows the same rule.
    if (state.isMuted)
        m_mute->setContent(CallIcon::micOff, pickText(u"Unmute"_s, u"取消静音"_s, u"取消靜音"_s), kCallFaint,
                           true);
    else
        m_mute->setContent(CallIcon::mic, muteLabel(), kCallFaint);
    if (m_video) {
        if (state.isVideoEnabled)
            m_video->setContent(CallIcon::videoCamera,
                                pickText(u"Turn off video"_s, u"关闭视频"_s, u"關閉視訊"_s), kCallFaint);
        else
            m_video->setContent(CallIcon::videoCameraOff,
                                pickText(u"Turn on video"_s, u"开启视频"_s, u"開啟視訊"_s), kCallFaint, true);
    }
    if (state.state == CallState::outgoing)
        m_end->setContent(CallIcon::hangUp, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), kCallRed);
    else
        m_end->setContent(CallIcon::hangUp, endLabel(), kCallRed);
}

void CallPage::_refreshStatus(const CallServiceState& state) {
    const bool video = state.callInfo->isVideo();
    const bool connected = state.state == CallState::connected;
    const CallIcon icon = video ? CallIcon::videoCamera : CallIcon::phone;
    m_statusIcon->setPixmap(
        callIconPixmap(icon, connected ? kCallGreen : kCallBlue, 18, devicePixelRatioF()));
    // The label holds only pixels; the property records which icon they show.
    m_statusIcon->setProperty("callIcon", int(icon));
    if (connected) {
        m_status->setText(formatCallDuration(m_elapsed));
        // Fixed-width digits keep the line from shifting as the seconds change. The style sheet
        // here sets no font size, so the 17 px given to the font stays in force.
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        digits.setPixelSize(17);
        m_status->setFont(digits);
        m_status->setStyleSheet(u"color: #34C759;"_s);
        return;
    }
    QString text;
    if (state.state == CallState::outgoing)
        text = pickText(u"Calling"_s, u"正在呼叫"_s, u"正在通話"_s);
    else if (state.state == CallState::connecting)
        text = pickText(u"Connecting"_s, u"正在连接"_s, u"正在連線"_s);
    else if (video)
        text = pickText(u"Video call"_s, u"视频通话"_s, u"視訊通話"_s);
    else
        text = pickText(u"Voice call"_s, u"语音通话"_s, u"語音通話"_s);
    // One to three dots over a cycle: phase 0 gives 1, phase 0.4 gives floor(1.2) + 1 = 2, phase
    // 0.9 gives 3. At phase 1.0 the sum would be 4, which the min cuts to 3.
    const int dots = std::min(3, int(std::floor(3 * statusPhase())) + 1);
    m_status->setText(text + QString(dots, u'.'));
    m_status->setFont(font());
    m_status->setStyleSheet(u"color: rgba(255,255,255,0.8); font-size: 17px;"_s);
}

// Builds the frame of the video layout. m_remote and m_ownBox stay empty here and get their
// content from _refreshVideo().
void CallPage::_buildVideo(const CallServiceState& state) {
    const CallInfo& info = *state.callInfo;
    m_remote = new QWidget(m_body);
    m_remote->setObjectName(u"call_page_remote"_s);

    m_topBar = new GradientBar(true, m_body);
    auto* topAvatar =
        new AvatarWidget(info.peerName, info.peerAvatar, info.peerUserId, 40, std::nullopt, true, m_topBar);
    topAvatar->setFixedSize(40, 40);
    QLabel* topName = whiteLabel(info.peerName, 16, m_topBar, true);
    topName->setObjectName(u"call_page_top_name"_s);
    auto* camera = new QLabel(m_topBar);
    camera->setPixmap(callIconPixmap(CallIcon::videoCamera, kCallGreen, 14, devicePixelRatioF()));
    m_topDuration = new QLabel(m_topBar);
    m_topDuration->setObjectName(u"call_page_top_duration"_s);
    m_topDuration->setStyleSheet(u"color: #34C759; font-size: 13px;"_s);
    m_minimizeButton = new CallActionButton(u"call_page_desktop_video_minimize_button"_s, 40, m_topBar);
    m_minimizeButton->setCaptionVisible(false);
    m_minimizeButton->setContent(CallIcon::minimize, pickText(u"Minimize"_s, u"最小化"_s, u"最小化"_s),
                                 kCallFaint);
    auto* durationRow = new QHBoxLayout;
    durationRow->setSpacing(4);
    durationRow->addWidget(camera);
    durationRow->addWidget(m_topDuration);
    durationRow->addStretch();
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(2);
    nameColumn->addWidget(topName);
    nameColumn->addLayout(durationRow);
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(20, 16, 20, 16);
    top->setSpacing(12);
    top->addWidget(topAvatar);
    top->addLayout(nameColumn, 1);
    top->addWidget(m_minimizeButton, 0, Qt::AlignTop);

    m_ownBox = new QWidget(m_body);
    m_ownBox->setObjectName(u"call_page_own_box"_s);
    m_ownBox->setAttribute(Qt::WA_StyledBackground);
    m_ownBox->setStyleSheet(u"#call_page_own_box { background: #2C2C2E; border-radius: 12px; }"_s);
    m_ownBox->resize(kOwnBoxWidth, kOwnBoxHeight);
    // The layout installs itself on the box, which then owns it; _refreshVideo() adds the own
    // picture to it.
    new QVBoxLayout(m_ownBox);
    m_ownBox->layout()->setContentsMargins(0, 0, 0, 0);

    m_bottomBar = new GradientBar(false, m_body);
    m_mute = new CallActionButton(u"call_page_mute_button"_s, 56, m_bottomBar);
    m_video = new CallActionButton(u"call_page_video_toggle_button"_s, 56, m_bottomBar);
    m_end = new CallActionButton(u"call_page_end_button"_s, 56, m_bottomBar);
    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(20, 20, 20, 24);
    bottom->setSpacing(40);
    bottom->addStretch();
    bottom->addWidget(m_mute);
    bottom->addWidget(m_video);
    bottom->addWidget(m_end);
    bottom->addStretch();

    connect(m_mute, &CallActionButton::clicked, this, &CallPage::_toggleMute);
    connect(m_video, &CallActionButton::clicked, this, &CallPage::_toggleVideo);
    // Straight to _endCall(): this layout is built for connected calls only, so there is no
    // outgoing call to cancel.
    connect(m_end, &CallActionButton::clicked, this, &CallPage::_endCall);
    connect(m_minimizeButton, &CallActionButton::clicked, this, &CallPage::_minimize);
    _placeVideoParts();
}

void CallPage::_placeVideoParts() {
    // Guards against a call while no video body exists.
    if (!m_remote)
        return;
    m_remote->setGeometry(rect());
    // The remote content is not in a layout either and has to be stretched over its container at
    // each change of size.
    for (QWidget* child : m_remote->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(m_remote->rect());
    m_topBar->setGeometry(0, 0, width(), kTopBarHeight);
    m_bottomBar->setGeometry(0, height() - kBottomBarHeight, width(), kBottomBarHeight);
    // In a page of 1280 x 720 the box lands at x = 1280 - 20 - 180 = 1080 and y = 720 - 100 - 135
    // = 485.
    m_ownBox->setGeometry(width() - kOwnBoxRight - kOwnBoxWidth, height() - kOwnBoxBottom - kOwnBoxHeight,
                          kOwnBoxWidth, kOwnBoxHeight);
    // The order of raising is the stacking order. In that 720 px page the own picture ends at 620
    // while the bottom bar begins at 570, so the box is raised last to stay on top of it.
    m_topBar->raise();
    m_bottomBar->raise();
    m_ownBox->raise();
}

// Runs at least once a second through the duration tick, so the pictures are kept and made again
// only when what they show has changed.
void CallPage::_refreshVideo(const CallServiceState& state) {
    const CallInfo& info = *state.callInfo;
    // The peer's picture, or the placeholder; made again only when what it shows changes.
    const bool showRemote = info.remoteUid && state.isRemoteVideoEnabled;
    // The test for no children covers the first pass over a new body: a peer not yet known gives
    // the same values as the reset fields, and without it the placeholder would not be built.
    if (m_remoteShown != showRemote || m_remoteKey != info.remoteUid || m_remote->children().isEmpty()) {
        m_remoteShown = showRemote;
        m_remoteKey = info.remoteUid;
        // Deleted at once, not later, so the old content is gone before the new one is made in the
        // same container.
        qDeleteAll(m_remote->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        QWidget* content = nullptr;
        if (showRemote) {
            content = m_calls->getRemoteView(m_remote);
            content->setObjectName(u"call_page_remote_view"_s);
        } else {
            content = new QWidget(m_remote);
            content->setObjectName(u"call_page_remote_placeholder"_s);
            auto* avatar = new AvatarWidget(info.peerName, info.peerAvatar, info.peerUserId, 80, std::nullopt,
                                            true, content);
            avatar->setFixedSize(80, 80);
            QLabel* name = whiteLabel(info.peerName, 20, content, true);
            name->setAlignment(Qt::AlignCenter);
            // Two reasons lead to the placeholder: with a remote id the peer is there but the
            // camera is off, without one the page is still waiting for an answer. Icon and text
            // are chosen by it.
            const bool known = info.remoteUid.has_value();
            auto* icon = new QLabel(content);
            icon->setObjectName(u"call_page_remote_placeholder_icon"_s);
            const CallIcon kind = known ? CallIcon::videoCameraOff : CallIcon::hourglass;
            icon->setPixmap(callIconPixmap(kind, QColor(255, 255, 255, 150), 16, devicePixelRatioF()));
            icon->setProperty("callIcon", int(kind));
            QLabel* line = whiteLabel(
                known ? pickText(u"Remote camera is off"_s, u"对方已关闭摄像头"_s, u"對方已關閉攝像頭"_s)
                      : pickText(u"Waiting for answer..."_s, u"等待对方接听..."_s, u"等待對方接聽..."_s),
                14, content);
            line->setObjectName(u"call_page_remote_placeholder_text"_s);
            auto* lineRow = new QHBoxLayout;
            lineRow->addStretch();
            lineRow->addWidget(icon);
            lineRow->addWidget(line);
            lineRow->addStretch();
            auto* column = new QVBoxLayout(content);
            column->addStretch();
            column->addWidget(avatar, 0, Qt::AlignHCenter);
            column->addSpacing(16);
            column->addWidget(name);
            column->addSpacing(8);
            column->addLayout(lineRow);
            column->addStretch();
        }
        content->setGeometry(m_remote->rect());
        content->show();
    }
    // The own camera, or its off state.
    if (m_ownShown != state.isVideoEnabled) {
        m_ownShown = state.isVideoEnabled;
        qDeleteAll(m_ownBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        QWidget* own = nullptr;
        if (state.isVideoEnabled) {
            own = m_calls->getLocalView(m_ownBox);
            own->setObjectName(u"call_page_local_view"_s);
        } else {
            own = new QWidget(m_ownBox);
            own->setObjectName(u"call_page_camera_off"_s);
            auto* icon = new QLabel(own);
            icon->setPixmap(callIconPixmap(CallIcon::videoCameraOff, QColor(255, 255, 255, 150), 24,
                                           devicePixelRatioF()));
            icon->setAlignment(Qt::AlignCenter);
            QLabel* text =
                whiteLabel(pickText(u"Camera is off"_s, u"摄像头已关闭"_s, u"攝像頭已關閉"_s), 12, own);
            text->setObjectName(u"call_page_camera_off_text"_s);
            text->setAlignment(Qt::AlignCenter);
            auto* column = new QVBoxLayout(own);
            column->addStretch();
            column->addWidget(icon);
            column->addWidget(text);
            column->addStretch();
        }
        m_ownBox->layout()->addWidget(own);
        own->show();
    }
    m_topDuration->setText(formatCallDuration(m_elapsed));
    // Here the caption stays "Mute" in both states; the icon and the last argument carry the
    // difference.
    m_mute->setContent(state.isMuted ? CallIcon::micOff : CallIcon::mic, muteLabel(), kCallFaint,
                       state.isMuted);
    m_video->setContent(state.isVideoEnabled ? CallIcon::videoCamera : CallIcon::videoCameraOff,
                        pickText(u"Video"_s, u"视频"_s, u"視訊"_s), kCallFaint, !state.isVideoEnabled);
    m_end->setContent(CallIcon::hangUp, endLabel(), kCallRed);
    // Gives content made in this pass its size and restores the stacking order.
    _placeVideoParts();
}

// ---- binding to the controller ------------------------------------------------------------

void CallPage::_setupCallListener() {
    // Binds the page to the running call: the animation first, then the service's callbacks.
    // Without a service only the animation is started.
    m_statusAnimation = new ClockAnimation(std::chrono::seconds(1), QEasingCurve::Linear, this);
    connect(m_statusAnimation, &ClockAnimation::valueChanged, this, [this] {
        // The layout test makes sure the avatar and ring exist, and the callInfo test protects
        // _refreshStatus(), which dereferences it.
        if (m_layout == Layout::standard && m_calls && m_calls->state().callInfo)
            _refreshPulse(m_calls->state());
    });
    m_statusAnimation->repeat();
    m_controller = m_calls;
    if (!m_controller)
        return;
    // The page may open on a call already connected; the timer then starts from the state without
    // waiting for the callback.
    if (m_controller->state().state == CallState::connected) {
        zuvaro::debugPrint(u"[CallPage] Already connected, starting timer immediately"_s);
        _startTimer();
    }
    // The callbacks are held by the service, so they reach the page through a pointer that turns
    // null with it.
    const QPointer<CallPage> self(this);
    m_controller->setConnectedCallback([self] {
        zuvaro::debugPrint(u"[CallPage] onCallConnected triggered"_s);
        if (self)
            self->_startTimer();
    });
    m_controller->setEndedCallback([self](const QString& reason) {
        zuvaro::debugPrint(u"[CallPage] onCallEnded: "_s + reason);
        if (!self)
            return;
        self->_stopTimer();
        // A time-out says why the screen goes: the text is in the snapshot until the reset
        // that follows this callback.
        const std::optional<QString>& text =
            self->m_controller ? self->m_controller->state().errorMessage : std::nullopt;
        // Not after this screen's own Cancel: a text then is one of an earlier failure.
        const bool timedOut =
            reason == u"connection_timeout"_s || (reason == u"cancelled"_s && !self->m_userCancelled);
        // An outgoing call that ends as "cancelled" without this page's Cancel button is treated
        // as timed out. Without a text the page closes silently.
        if (timedOut && text && !text->isEmpty())
            PlainSnackBar::show(self, *text);
        self->_closeCallPage();
    });
    _rebuild();
}

void CallPage::_startTimer() {
    // Several paths start the timer: the connected callback, a page opened on a connected call,
    // and _rebuild(). Stopping first leaves one timer running, whichever come together.
    _stopTimer();
    m_durationTimer = new ClockTimer(this);
    connect(m_durationTimer, &ClockTimer::timeout, this, &CallPage::_tick);
    m_durationTimer->start(std::chrono::seconds(1));
    // Shows the duration at once instead of after the first second.
    _tick();
}

void CallPage::_stopTimer() {
    if (!m_durationTimer)
        return;
    m_durationTimer->stop();
    // Deleted later, so the timer survives if this is reached from its own timeout. The null
    // pointer tells _rebuild() that no timer is running.
    m_durationTimer->deleteLater();
    m_durationTimer = nullptr;
}

// The duration is the call's: now minus its connect time, whichever screen shows it.
void CallPage::_tick() {
    if (!m_calls || !m_calls->state().callInfo)
        return;
    const std::optional<Timestamp>& connected = m_calls->state().callInfo->connectTime;
    // Taken from the connect time, not counted, so late or missed ticks add no error: 65.9 s after
    // connecting gives 65. A clock set back would give a negative span, which is held at 0. Ticks
    // are counted only while there is no connect time.
    if (connected) {
        const auto span = Clock::current().now() - *connected;
        m_elapsed = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(span).count()));
    } else {
        ++m_elapsed;
    }
    _rebuild();
}

void CallPage::_closeCallPage() {
    // Both the ended callback and the change to no call can ask for this; the first request is
    // queued and later ones are ignored.
    if (m_closing)
        return;
    m_closing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call is over: its screens go, and nothing that came over them.
            m_container.read(appRouterProvider).removeWhere([](const router::Router::Entry& entry) {
                return entry.state.name == u"/call"_s;
            });
        },
        Qt::QueuedConnection);
}

// ---- actions ------------------------------------------------------------------------------

void CallPage::_toggleMute() {
    GlobalHaptics::selection();
    if (m_calls)
        m_calls->toggleMute();
}

void CallPage::_toggleVideo() {
    GlobalHaptics::selection();
    if (m_calls)
        m_calls->toggleVideo();
}

// Only starts the ending. The page goes when the service reports it, through the ended callback or
// the change of state.
void CallPage::_endCall() {
    GlobalHaptics::medium();
    if (m_calls)
        fireAndForget(m_calls->endCall());
}

void CallPage::_cancelCall() {
    // Set before the request, because the ended callback may run as soon as cancelling starts. It
    // then tells this cancellation apart from a time-out, and no message is shown.
    m_userCancelled = true;
    GlobalHaptics::medium();
    if (m_calls)
        fireAndForget(m_calls->cancelCall());
}

void CallPage::_minimize() {
    GlobalHaptics::selection();
    // The call itself goes on. A page opened for it later takes the duration from the call's
    // connect time, so nothing has to be saved here.
    if (m_calls)
        m_calls->toggleMinimize();
    router::Router& router = m_container.read(appRouterProvider);
    // If this is the only entry on the stack, the page stays where it is.
    if (router.canPop())
        router.pop();
}

}  // namespace zuvaro::app

#include "moc_call_page.cpp"
