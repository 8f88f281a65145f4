/*
 * Runs a camera from start-up to one finished recording and hands that back through the page's
 * closer. Start-up lists the cameras, picks one and opens a controller for it; recording,
 * stopping, the torch and leaving are coroutines over that controller. They share the flags
 * m_initializing, m_recording, m_stopping and m_closed and test them around their waits, because a
 * tap, a tick or a lifecycle change can come in between. refresh() carries the flags over to the
 * buttons and animations, and closeWith() ends the page once.
 */
#include "app/features/chat/pages/chat_video_recorder_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/while_alive.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Gives minutes and seconds with two digits each: 75 s becomes "01:15". A negative time counts as
// zero, and the minutes start again at the hour.
QString formatRecorderElapsed(std::chrono::seconds elapsed) {
    const qint64 total = qMax<qint64>(0, elapsed.count());
    const auto two = [](qint64 value) { return u"%1"_s.arg(value, 2, 10, QLatin1Char('0')); };
    return two((total / 60) % 60) + u':' + two(total % 60);
}

namespace {

constexpr int kRecorderFadeMs = 180;
constexpr int kRecordCircleMs = 160;
constexpr qreal kControlsIdleWidth = 98;
// Wide enough for both buttons: 12 + 104 px for the done button on the left and 58 + 8 px for the
// record button on the right leave 56 px between them.
constexpr qreal kControlsBusyWidth = 238;
constexpr qreal kControlsHeight = 74;
constexpr qreal kControlsBottom = 34;
constexpr qreal kTopBarTop = 12;
constexpr qreal kTopBarSide = 18;

// A 44-px dark translucent circle with a 23-px white icon.
class IconGlassButton : public QAbstractButton {
public:
    enum class Icon { back, flashOn, flashOff };
    IconGlassButton(Icon icon, const QString& label, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon) {
        setAccessibleName(label);
        setToolTip(label);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }
    void setIcon(Icon icon) {
        m_icon = icon;
        update();
    }
    Icon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        painter.drawEllipse(QRectF(rect()));
        const QPointF c = QRectF(rect()).center();
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (m_icon == Icon::back) {
            painter.drawLine(QPointF(c.x() + 8, c.y()), QPointF(c.x() - 8, c.y()));
            painter.drawPolyline(
                QList<QPointF>{{c.x() - 1, c.y() - 7}, {c.x() - 8, c.y()}, {c.x() - 1, c.y() + 7}});
            return;
        }
        // The flash: a bolt, struck through while off.
        const QPolygonF bolt{{c.x() + 2, c.y() - 11}, {c.x() - 6, c.y() + 2}, {c.x() - 0.5, c.y() + 2},
                             {c.x() - 2, c.y() + 11}, {c.x() + 6, c.y() - 2}, {c.x() + 0.5, c.y() - 2}};
        if (m_icon == Icon::flashOn) {
            painter.setBrush(Qt::white);
            painter.drawPolygon(bolt);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(bolt);
            painter.drawLine(QPointF(c.x() - 9, c.y() - 9), QPointF(c.x() + 9, c.y() + 9));
        }
    }

private:
    Icon m_icon;
};

// The record button: a red circle, large when idle and small while recording; pale with a small
// white ring while busy, when it ignores taps.
class RecordButton : public QAbstractButton {
public:
    explicit RecordButton(QWidget* parent)
        : QAbstractButton(parent)
        , m_size(new ClockAnimation(std::chrono::milliseconds(kRecordCircleMs), QEasingCurve::Linear, this)) {
        // The widget keeps its 58 px while the circle in it shrinks from 46 to 34, so the area
        // that takes a tap stays the same during a recording.
        setFixedSize(58, 58);
        setCursor(Qt::PointingHandCursor);
        m_size->setValue(46);
        connect(m_size, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_turn = new ClockAnimation(std::chrono::milliseconds(1000), QEasingCurve::Linear, this);
        connect(m_turn, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setLook(bool recording, bool busy) {
        m_recording = recording;
        // The turning ring is started or stopped only when busy changes, so that the repeated
        // calls from refresh() leave a running turn alone.
        if (busy != m_busy) {
            m_busy = busy;
            if (busy)
                m_turn->repeat();
            else
                m_turn->stop();
        }
        setEnabled(!busy);
        m_size->animateTo(recording ? 34 : 46);
        update();
    }
    bool isBusy() const { return m_busy; }
    bool showsRecording() const { return m_recording; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        QColor red(0xF4, 0x43, 0x36);
        if (m_busy)
            red.setAlphaF(0.45f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        const qreal r = m_size->value() / 2;
        painter.drawEllipse(c, r, r);
        if (m_busy) {
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Arc angles are sixteenths of a degree and grow counter-clockwise, so the negative
            // start turns the ring clockwise. A turn value of 0.25 starts the arc at -1440, which
            // is -90 degrees; the arc covers three quarters of the circle.
            painter.drawArc(QRectF(c - QPointF(9, 9), QSizeF(18, 18)), int(-m_turn->value() * 360 * 16),
                            270 * 16);
        }
    }

private:
    ClockAnimation* m_size;
    ClockAnimation* m_turn = nullptr;
    bool m_recording = false;
    bool m_busy = false;
};

// The "done" text button of the controls.
class RecorderDoneButton : public QAbstractButton {
public:
    explicit RecorderDoneButton(QWidget* parent) : QAbstractButton(parent) {
        setText(AppLocalizations::current().get(u"done"));
        setAccessibleName(text());
        setFixedSize(104, 44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = this->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(isEnabled() ? QColor(0x21, 0x21, 0x21) : QColor(0x21, 0x21, 0x21, 100));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

void ChatVideoRecorderPage::ControllerDeleter::operator()(CameraController* controller) const {
    // Released at once (a second release is harmless), deleted once its answers have run.
    controller->dispose();
    controller->deleteLater();
}

ChatVideoRecorderPage::ChatVideoRecorderPage(std::chrono::seconds maxDuration, CameraRecorder* cameras,
                                             AppLifecycle* lifecycle, PageCloser close, QWidget* parent)
    : QWidget(parent)
    , m_maxDuration(maxDuration)
    , m_cameraSource(cameras)
    , m_close(std::move(close))
    , m_ticker(new ClockTimer(this))
    , m_pill(new ClockAnimation(std::chrono::milliseconds(kRecorderFadeMs), QEasingCurve::Linear, this))
    , m_controls(new ClockAnimation(std::chrono::milliseconds(kRecorderFadeMs), QEasingCurve::Linear, this))
    , m_ring(new ClockAnimation(std::chrono::milliseconds(1000), QEasingCurve::Linear, this)) {
    setObjectName(u"ChatVideoRecorderPage"_s);
    // paintEvent() fills the whole page with black, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without focus the page would not get the Escape and Back keys that keyPressEvent() turns
    // into a cancel.
    setFocusPolicy(Qt::StrongFocus);
    m_ticker->setInterval(std::chrono::seconds(1));
    connect(m_ticker, &ClockTimer::timeout, this, &ChatVideoRecorderPage::onTick);
    // Set before valueChanged is connected, so that it cannot run layoutChildren() while the
    // buttons do not exist yet.
    m_controls->setValue(kControlsIdleWidth);
    for (ClockAnimation* animation : {m_pill, m_controls, m_ring})
        connect(animation, &ClockAnimation::valueChanged, this, [this] {
            // The buttons are moved along with the animation, so that they stay on the pill while
            // its width changes.
            layoutChildren();
            update();
        });

    const AppLocalizations texts = AppLocalizations::current();
    auto* back = new IconGlassButton(IconGlassButton::Icon::back, texts.get(u"cancel"), this);
    back->setObjectName(u"recorder_back"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { fireAndForget(cancel()); });
    m_back = back;
    auto* torchButton = new IconGlassButton(IconGlassButton::Icon::flashOff,
                                            pickText(u"Flashlight"_s, u"闪光灯"_s, u"閃光燈"_s), this);
    torchButton->setObjectName(u"recorder_torch"_s);
    connect(torchButton, &QAbstractButton::clicked, this, [this] { fireAndForget(toggleTorch()); });
    m_torchButton = torchButton;
    auto* record = new RecordButton(this);
    record->setObjectName(u"recorder_record"_s);
    record->setAccessibleName(pickText(u"Record"_s, u"录制"_s, u"錄製"_s));
    connect(record, &QAbstractButton::clicked, this, [this] {
        if (m_recording || m_stopping)
            fireAndForget(finishRecording());
        else
            fireAndForget(startRecording());
    });
    m_record = record;
    auto* done = new RecorderDoneButton(this);
    done->setObjectName(u"recorder_done"_s);
    connect(done, &QAbstractButton::clicked, this, [this] { fireAndForget(finishRecording()); });
    m_done = done;

    // Without a lifecycle object the camera simply stays open while the app is hidden.
    if (lifecycle)
        connect(lifecycle, &AppLifecycle::stateChanged, this, &ChatVideoRecorderPage::onLifecycle);
    refresh();
    // Comes last because a QCoro task starts running at once: initialize() is entered inside this
    // constructor and goes on to its first real wait, and its error path already uses the buttons
    // and animations.
    fireAndForget(initialize());
}

ChatVideoRecorderPage::~ChatVideoRecorderPage() {
    // Set before the controller goes, so that whatever its release sets off finds the page closed.
    m_closed = true;
    m_ticker->stop();
    // A recording still running when the screen goes is dropped with the controller, which
    // deletes its unfinished file.
    m_controller.reset();
}

// An empty text tells paintEvent() that there is nothing to write. The order of the tests counts:
// start-up shows the ring and hides an older error, and an error comes before the picture. What is
// left is a page without an initialised controller and without an error, which gets the permission
// text.
QString ChatVideoRecorderPage::previewText() const {
    if (m_initializing)
        return {};
    if (m_errorText)
        return *m_errorText;
    if (m_controller && m_controller->isInitialized())
        return {};
    return AppLocalizations::current().get(u"camera_permission");
}

qreal ChatVideoRecorderPage::controlsWidth() const {
    return m_controls->value();
}

// Callers clear the flags they hold before this, because refresh() reads them to set up the
// buttons.
void ChatVideoRecorderPage::setError(const QString& text) {
    m_errorText = text;
    refresh();
}

void ChatVideoRecorderPage::refresh() {
    const bool busy = m_recording || m_stopping;
    m_controls->animateTo(busy ? kControlsBusyWidth : kControlsIdleWidth);
    m_pill->animateTo(m_recording ? 1 : 0);
    // Here busy means recording or stopping, while the button's own busy means that it takes no
    // taps. Start-up passes (false, true), a large pale circle; recording passes (true, false), a
    // small circle that can still be tapped to stop; stopping passes (true, true).
    static_cast<RecordButton*>(m_record)->setLook(busy, m_stopping || m_initializing);
    m_done->setVisible(busy);
    m_done->setEnabled(!m_stopping);
    static_cast<IconGlassButton*>(m_torchButton)
        ->setIcon(m_torch ? IconGlassButton::Icon::flashOn : IconGlassButton::Icon::flashOff);
    // Started only when it is not running, so that a refresh during start-up does not disturb the
    // turn, and stopped afterwards, because each of its steps lays out and repaints the page.
    if (m_initializing && !m_ring->isRunning())
        m_ring->repeat();
    else if (!m_initializing && m_ring->isRunning())
        m_ring->stop();
    layoutChildren();
    update();
    Q_EMIT stateChanged();
}

// Both ways out, a finished recording and a cancel, pass through here. The first one wins, and
// later calls do nothing.
void ChatVideoRecorderPage::closeWith(std::optional<RecordedVideo> result) {
    if (m_closed)
        return;
    m_closed = true;
    m_ticker->stop();
    if (m_close) {
        // Called through a local copy, so that the callable survives its own call even if closing
        // destroys the page and m_close with it.
        PageCloser close = m_close;
        if (result)
            close(QVariant::fromValue(*result));
        else
            close(std::nullopt);
    }
}

QCoro::Task<void> ChatVideoRecorderPage::initialize() {
    if (!m_cameraSource) {
        m_initializing = false;
        setError(u"No camera available"_s);
        co_return;
    }
    const QList<CameraDescription> cameras = co_await whileAlive(this, m_cameraSource->availableCameras());
    // The page may have been closed while the cameras were being listed.
    if (m_closed)
        co_return;
    if (cameras.isEmpty()) {
        m_initializing = false;
        // The same English text in every language.
        setError(u"No camera available"_s);
        co_return;
    }
    // Kept so that onLifecycle() can open the same camera again without listing them anew.
    m_cameras = cameras;
    // The first camera with a back lens is taken: for front, back, back the index is 1. Without a
    // back lens the first camera of the list stays chosen.
    m_cameraIndex = 0;
    for (int i = 0; i < cameras.size(); ++i) {
        if (cameras.at(i).lens == CameraLensDirection::back) {
            m_cameraIndex = i;
            break;
        }
    }
    co_await initializeCamera(m_cameras.at(m_cameraIndex));
}

// Opens the camera and is used both at start-up and on the return from the background. The
// description is taken by value, because a reference into m_cameras would have to stay valid
// across the waits below.
QCoro::Task<void> ChatVideoRecorderPage::initializeCamera(CameraDescription camera) {
    // The controller before goes first (released once, whatever released it already).
    m_controller.reset();
    if (m_closed || !m_cameraSource)
        co_return;
    // What the last controller left behind is cleared before the first wait, so the page shows the
    // ring and a dark torch icon at once and startRecording() stays barred until the camera is
    // open.
    m_initializing = true;
    m_errorText.reset();
    m_torch = false;
    m_releasedByLifecycle = false;
    refresh();
    // Ownership moves from the factory's pointer to one with ControllerDeleter, which disposes the
    // controller before it is deleted.
    m_controller = OwnedController(m_cameraSource->createController(camera, true).release());
    // Remembered to recognise this run after each wait. If m_controller holds another object by
    // then, a newer call has taken over, and this one must leave the flags to it. The old pointer
    // is only compared then, not used.
    CameraController* controller = m_controller.get();
    connect(controller, &CameraController::frameChanged, this, qOverload<>(&QWidget::update));
    std::optional<CameraError> error = co_await whileAlive(this, controller->initialize());
    if (m_closed || m_controller.get() != controller)
        co_return;
    // The torch is switched off on the camera itself to match m_torch, but only once the camera
    // has opened. A failure here is reported like a failed start.
    if (!error)
        error = co_await whileAlive(this, controller->setTorch(false));
    if (m_closed || m_controller.get() != controller)
        co_return;
    m_initializing = false;
    if (error)
        m_errorText = error->text();
    refresh();
}

QCoro::Task<void> ChatVideoRecorderPage::startRecording() {
    CameraController* controller = m_controller.get();
    // Needs an open camera and no other step under way; a call at the wrong moment is dropped
    // without a notice.
    if (!controller || !controller->isInitialized() || m_recording || m_stopping || m_initializing)
        co_return;
    GlobalHaptics::medium();
    std::optional<CameraError> error = co_await whileAlive(this, controller->prepareForVideoRecording());
    // The controller may have been replaced while it was preparing; the recording is then not
    // started on the old one.
    if (!error && m_controller.get() == controller)
        error = co_await whileAlive(this, controller->startVideoRecording());
    if (m_closed)
        co_return;
    // A camera error is shown on the page, while a replaced controller ends the attempt silently,
    // because the new one has its own start-up to report.
    if (error || m_controller.get() != controller) {
        if (error)
            setError(error->text());
        co_return;
    }
    // Set only after the camera has confirmed the start, so the elapsed time does not run ahead of
    // the recording. The ticker is restarted so that its first tick comes a full second from here.
    m_elapsed = std::chrono::seconds(0);
    m_recording = true;
    m_ticker->stop();
    m_ticker->start();
    refresh();
}

void ChatVideoRecorderPage::onTick() {
    if (m_closed)
        return;
    const std::chrono::seconds next = m_elapsed + std::chrono::seconds(1);
    // The limit itself is not displayed: with 300 s the 299th tick shows 04:59, and the 300th
    // finishes the recording instead of counting on.
    if (next < m_maxDuration) {
        m_elapsed = next;
        update();
        Q_EMIT stateChanged();
    } else {
        fireAndForget(finishRecording());
    }
}

// Stops the recording and closes the page with it. The record button, the done button, the last
// tick and the hiding of the app all lead here. The controller is asked whether it records, and
// m_stopping lets only the first of several calls through.
QCoro::Task<void> ChatVideoRecorderPage::finishRecording() {
    CameraController* controller = m_controller.get();
    if (!controller || !controller->isRecordingVideo() || m_stopping)
        co_return;
    // Set before the wait, so that a second finish, a cancel or a torch switch returns at once
    // while the camera is stopping.
    m_stopping = true;
    m_ticker->stop();
    refresh();
    GlobalHaptics::medium();
    const CameraController::StopResult result = co_await whileAlive(this, controller->stopVideoRecording());
    if (m_closed) {
        // Nobody takes the file any more.
        if (result.file)
            QFile::remove(*result.file);
        co_return;
    }
    // A stop without a file fails as well, even if the camera names no error. The page stays open
    // with the message, and both flags are cleared first because they would bar another recording.
    if (result.error || !result.file) {
        m_stopping = false;
        m_recording = false;
        setError(result.error ? result.error->text() : u"nothing was recorded"_s);
        co_return;
    }
    RecordedVideo video;
    video.path = *result.file;
    video.name = QFileInfo(video.path).fileName();
    // A file that cannot be opened leaves the bytes empty; the recording is still handed back with
    // its path and name.
    QFile file(video.path);
    if (file.open(QIODevice::ReadOnly))
        video.bytes = file.readAll();
    // Both flags stay set on success, so the controls take no new action while the page is
    // closing.
    closeWith(std::move(video));
}

QCoro::Task<void> ChatVideoRecorderPage::cancel() {
    // During a stop the finish already under way decides how the page closes, so a cancel cannot
    // throw its recording away.
    if (m_stopping || m_closed)
        co_return;
    // A running recording has to be stopped first, because the path of the file to delete comes
    // with the stop's answer.
    if (CameraController* controller = m_controller.get(); controller && controller->isRecordingVideo()) {
        m_stopping = true;
        m_ticker->stop();
        refresh();
        const CameraController::StopResult result =
            co_await whileAlive(this, controller->stopVideoRecording());
        // The cancelled recording goes; an error while stopping is ignored.
        if (result.file)
            QFile::remove(*result.file);
    }
    // Should the page have closed during the stop, closeWith() notices it and does nothing.
    closeWith(std::nullopt);
}

QCoro::Task<void> ChatVideoRecorderPage::toggleTorch() {
    CameraController* controller = m_controller.get();
    if (!controller || !controller->isInitialized() || m_stopping)
        co_return;
    GlobalHaptics::selection();
    // m_torch follows only once the camera has accepted the change, so after an error the icon
    // keeps showing the state from before.
    const bool wanted = !m_torch;
    const std::optional<CameraError> error = co_await whileAlive(this, controller->setTorch(wanted));
    if (m_closed || error)
        co_return;
    m_torch = wanted;
    refresh();
}

void ChatVideoRecorderPage::onLifecycle(AppLifecycleState state) {
    if (m_closed)
        return;
    switch (state) {
        case AppLifecycleState::inactive:
            // Another window took the focus: the recording and the camera go on.
            return;
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused: {
            CameraController* controller = m_controller.get();
            if (!controller || !controller->isInitialized())
                return;
            // A recording that runs when the app is hidden is finished, not dropped: the page
            // closes with what was recorded so far.
            if (controller->isRecordingVideo()) {
                fireAndForget(finishRecording());
                return;
            }
            // A stop still under way needs the controller, so it is not released here.
            if (m_stopping)
                return;
            // The camera is given up for the time in the background, but m_controller keeps the
            // object until initializeCamera() replaces it. The flag tells the return that there is
            // something to open again.
            controller->dispose();
            m_releasedByLifecycle = true;
            m_torch = false;
            refresh();
            return;
        }
        case AppLifecycleState::resumed:
            // Reopens only what hiding released. After a mere loss of focus the camera is still
            // open, and a new start-up would interrupt it.
            if (!m_releasedByLifecycle || m_recording || m_cameras.isEmpty())
                return;
            fireAndForget(initializeCamera(m_cameras.at(m_cameraIndex)));
            return;
    }
}

void ChatVideoRecorderPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Back runs the cancel, which is ignored while a recording is being finished.
        fireAndForget(cancel());
        // Accepted, so that the key does not go on to the parent widget and act there a second
        // time.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatVideoRecorderPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Places the buttons for the current flags and the current, possibly half-animated, width of the
// controls pill. paintEvent() computes the pill with the same formula, so the two have to change
// together.
void ChatVideoRecorderPage::layoutChildren() {
    m_back->move(int(kTopBarSide), int(kTopBarTop));
    m_torchButton->move(int(width() - kTopBarSide - m_torchButton->width()), int(kTopBarTop));
    const qreal pillWidth = m_controls->value();
    // On a page of 400 by 800 with the full busy width of 238, the pill starts at x 81 and y 692.
    // The done button then goes to 93, 707 and the record button to 253, 700.
    const QRectF pill((width() - pillWidth) / 2, height() - kControlsBottom - kControlsHeight, pillWidth,
                      kControlsHeight);
    const bool busy = m_recording || m_stopping;
    if (busy) {
        m_done->move(int(pill.left() + 12), int(pill.center().y() - m_done->height() / 2.0));
        m_record->move(int(pill.right() - 8 - m_record->width()),
                       int(pill.center().y() - m_record->height() / 2.0));
    } else {
        // Idle, the record button is alone and sits in the middle of the pill.
        m_record->move(int(pill.center().x() - m_record->width() / 2.0),
                       int(pill.center().y() - m_record->height() / 2.0));
    }
}

void ChatVideoRecorderPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = rect();
    painter.fillRect(page, Qt::black);

    // The picture, or what stands in for it.
    const QString text = previewText();
    // One of three stands in the middle: the ring during start-up, else a text, else the camera's
    // picture. A missing controller or frame leaves the page black.
    if (m_initializing) {
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(page.center() - QPointF(18, 18), QSizeF(36, 36)),
                        int(-m_ring->value() * 360 * 16), 270 * 16);
    } else if (!text.isEmpty()) {
        QFont font = this->font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 200));
        painter.drawText(page.adjusted(32, 0, -32, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    } else if (m_controller) {
        const QImage frame = m_controller->previewFrame();
        // The camera's picture turned upright: its height by its width, covering the screen.
        const QSize preview = m_controller->previewSize().value_or(QSize(1920, 1080));
        // Width and height are swapped, and expanding fills the page by cutting off the surplus. A
        // preview of 1920 by 1080 becomes 1080 by 1920; on a page of 400 by 800 it is scaled to
        // 450 by 800, and 25 px are lost on the left and on the right.
        const QSizeF upright(preview.height(), preview.width());
        const QSizeF covered = upright.scaled(page.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF box(page.center() - QPointF(covered.width() / 2, covered.height() / 2), covered);
        if (!frame.isNull()) {
            painter.save();
            painter.setClipRect(page);
            painter.drawImage(box, frame);
            painter.restore();
        }
    }

    // The elapsed pill.
    const qreal pillOpacity = m_pill->value();
    // refresh() sends m_pill to 1 while recording and to 0 otherwise, so the pill fades in and
    // out. Save and restore keep its opacity from reaching the controls painted after it.
    if (pillOpacity > 0) {
        painter.save();
        painter.setOpacity(pillOpacity);
        QFont font = this->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const QString elapsed = elapsedText();
        // The 40 px hold 28 to the left of the text, where the red mark sits 14 px in and is 8 px
        // wide, and 10 to its right, with 2 px to spare.
        const qreal width = QFontMetricsF(font).horizontalAdvance(elapsed) + 40;
        const QRectF box((page.width() - width) / 2, kTopBarTop + 6, width, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawRoundedRect(box, 16, 16);
        painter.setBrush(QColor(0xF4, 0x43, 0x36));
        painter.drawRoundedRect(QRectF(box.left() + 14, box.center().y() - 4, 8, 8), 1.5, 1.5);
        painter.setPen(Qt::white);
        painter.drawText(box.adjusted(28, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, elapsed);
        painter.restore();
    }

    // The controls pill.
    const qreal pillWidth = m_controls->value();
    // Only the background of the controls is painted here; the buttons are child widgets and
    // appear on top of it.
    const QRectF controls((page.width() - pillWidth) / 2, page.height() - kControlsBottom - kControlsHeight,
                          pillWidth, kControlsHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRoundedRect(controls, kControlsHeight / 2, kControlsHeight / 2);
}

}  // namespace zuvaro::app

#include "moc_chat_video_recorder_page.cpp"
