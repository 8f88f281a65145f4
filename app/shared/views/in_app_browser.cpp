/*
 * Shows a web page inside the app under a header that can be dragged down to close it. The first
 * show event starts the native web view; when none can be created, the address goes to the system
 * launcher and the page closes. The controller's signals then feed loading state, progress, title
 * and address into the header widgets. Mouse events of the header and its controls run through one
 * event filter, which turns them into drag steps and, on release, into a velocity that decides
 * between closing and going back. The page does not move itself: it emits offsets and a close
 * request for its owner to carry out.
 */
#include "app/shared/views/in_app_browser.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/in_app_browser_parts.h"
#include "app/shared/views/in_app_browser_route.h"
#include "app/shared/views/in_app_browser_sheet.h"
#include "app/shared/views/web_view_controller.h"
#include "app/shared/views/web_view_slot.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"

#include <QCborMap>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoroSignal>

namespace zuvaro::app {

namespace {

constexpr int kHandleTop = 8;
constexpr int kHandleWidth = 36;
constexpr int kHandleHeight = 5;
constexpr int kRowSide = 12;
constexpr int kRowGap = 10;
// Velocity is measured over the last 100 ms of the drag; a pointer that rested for 40 ms
// before letting go has none.
constexpr qint64 kVelocityWindowMs = 100;
constexpr qint64 kRestMs = 40;
// A press may wander this many pixels and still count as a click; beyond it the drag begins.
constexpr int kDragSlop = 2;

// The header: it paints the drag handle on the surface colour; its presses start drags.
class BrowserHeader : public QWidget {
public:
    explicit BrowserHeader(QWidget* parent) : QWidget(parent) {
        setFixedHeight(InAppBrowser::kHeaderHeight);
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), AppColors::surfaceFor(this));
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::dividerFor(this));
        painter.drawRoundedRect(
            QRectF((width() - kHandleWidth) / 2.0, kHandleTop, kHandleWidth, kHandleHeight), 2.5, 2.5);
    }
};

// Lets the caller await the page's end without holding on to the page itself.
class ClosedSignal : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void fired();
};

}  // namespace

InAppBrowser::InAppBrowser(const QString& address, QWidget* parent)
    : QWidget(parent)
    , m_address(address)
    , m_currentAddress(address)
    , m_secure(address.startsWith(u"https://"))
    , m_header(new BrowserHeader(this))
    , m_closeButton(new BrowserRoundButton(BrowserIcon::close, m_header))
    , m_pill(new BrowserAddressPill(m_header))
    , m_moreButton(new BrowserRoundButton(BrowserIcon::more, m_header))
    , m_progressLine(new BrowserProgressLine(this))
    , m_content(new WebViewSlot(nullptr, this))
    , m_controller(new WebViewController(this)) {
    setAttribute(Qt::WA_StyledBackground, false);
    // Members are initialised in declaration order, the slot before the controller, so the slot
    // starts with null and gets its controller here.
    m_content->setController(m_controller);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kRowSide, 0, kRowSide, 0);
    row->setSpacing(kRowGap);
    row->addWidget(m_closeButton);
    row->addWidget(m_pill, 1);
    row->addWidget(m_moreButton);
    auto* headerLayout = new QVBoxLayout(m_header);
    // 8 + 5 + 8 = 21 pixels above the row and 10 below leave 36 of the header's 67, the height of
    // the round buttons and the pill. A change to one of these numbers must be matched in
    // kHeaderHeight.
    headerLayout->setContentsMargins(0, kHandleTop + kHandleHeight + 8, 0, 10);
    headerLayout->setSpacing(0);
    headerLayout->addLayout(row);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_progressLine);
    layout->addWidget(m_content, 1);

    // The whole header drags, buttons and pill included.
    for (QWidget* widget : {m_header, static_cast<QWidget*>(m_closeButton), static_cast<QWidget*>(m_pill),
                            static_cast<QWidget*>(m_moreButton)}) {
        widget->installEventFilter(this);
    }

    connect(m_closeButton, &QAbstractButton::clicked, this, &InAppBrowser::close);
    connect(m_moreButton, &QAbstractButton::clicked, this, &InAppBrowser::showMoreSheet);
    // A page can load many times in its life, so each start puts the line back to zero before it
    // is shown again; otherwise the last load's progress would flash up first.
    connect(m_controller, &WebViewController::loadStarted, this, [this] {
        m_progress = 0.0;
        m_progressLine->setProgress(0.0);
        setLoading(true);
    });
    connect(m_controller, &WebViewController::progressChanged, this, [this](double progress) {
        m_progress = progress;
        m_progressLine->setProgress(progress);
    });
    connect(m_controller, &WebViewController::loadFinished, this, [this] { setLoading(false); });
    connect(m_controller, &WebViewController::titleChanged, this,
            [this](const QString& title) { m_title = title; });
    connect(m_controller, &WebViewController::urlChanged, this, &InAppBrowser::setCurrentAddress);

    m_pill->setDomain(displayDomain(m_currentAddress));
    m_pill->setSecure(m_secure);
    // m_loading is already true, but the pill and the line start out as not loading; this call
    // brings them in step before the controller has reported anything.
    setLoading(true);
}

InAppBrowserSheet* InAppBrowser::moreSheet() const {
    return m_sheet.data();
}

InAppBrowser::~InAppBrowser() {
    // The guarded pointer turns null once the sheet is gone, and deleting null does nothing, so
    // this holds whether or not a sheet is open.
    delete m_sheet.data();
}

QString InAppBrowser::normalizedAddress(const QString& address) {
    if (address.startsWith(u"http://") || address.startsWith(u"https://"))
        return address;
    return QStringLiteral("https://") + address;
}

QString InAppBrowser::displayDomain(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString host = url.host();
    const qsizetype www = host.indexOf(u"www.");
    if (www >= 0)
        host.remove(www, 4);
    return host;
}

// Upward drags stop at 0, so the page cannot be pulled above its resting place.
qreal InAppBrowser::clampDragOffset(qreal offset) {
    return qBound<qreal>(0.0, offset, kMaxDragOffset);
}

// Either condition is enough: a short quick flick closes the page, and so does a slow drag past
// the limit. Both comparisons are strict, so an offset of exactly 150 released at rest goes back.
bool InAppBrowser::shouldDismiss(qreal offset, qreal velocity) {
    return offset > kDismissOffset || velocity > kDismissVelocity;
}

// Shrinks by 1% for every 20 pixels: an offset of 60 gives 0.97, and from 100 onwards the scale
// stays at 0.95.
qreal InAppBrowser::scaleForOffset(qreal offset) {
    return qBound<qreal>(0.95, 1.0 - offset / 2000.0, 1.0);
}

// Fades from 0.5 at rest to 0.25 at an offset of 150; the inner factor bottoms out at 0.3, so from
// 210 onwards the result stays at 0.15.
qreal InAppBrowser::dimOpacityForOffset(qreal offset) {
    return 0.5 * qBound<qreal>(0.3, 1.0 - offset / 300.0, 1.0);
}

QCoro::Task<void> InAppBrowser::open(QWidget* context, QString address) {
    if (context == nullptr || context->window() == nullptr)
        co_return;
    // The signal object belongs to this coroutine and lives in its frame, so it is there for the
    // whole wait, whatever becomes of the route and its page.
    auto closed = std::make_unique<ClosedSignal>();
    auto* route = new InAppBrowserRoute(normalizedAddress(address), context);
    QObject::connect(route, &InAppBrowserRoute::closed, closed.get(), &ClosedSignal::fired);
    co_await qCoro(closed.get(), &ClosedSignal::fired);
}

// The close button, a dismissing drag and the launcher fallback all end here. The flag is set
// before anything else, so closeRequested goes out once at most, and showEvent no longer activates
// the slot afterwards.
void InAppBrowser::close() {
    if (m_closing)
        return;
    m_closing = true;
    delete m_sheet.data();
    // The native view goes at once; the page slides away without it.
    m_content->setActive(false);
    Q_EMIT closeRequested();
}

// m_sheet empties itself when the sheet is destroyed, so a second press while one is open does
// nothing and a later press builds a new one with the current title and address.
void InAppBrowser::showMoreSheet() {
    if (m_sheet)
        return;
    m_sheet = new InAppBrowserSheet(m_title, m_currentAddress, this);
    connect(m_sheet, &InAppBrowserSheet::copyLinkChosen, this, &InAppBrowser::copyLink);
    connect(m_sheet, &InAppBrowserSheet::refreshChosen, this, &InAppBrowser::refresh);
    m_sheet->present(this);
}

void InAppBrowser::copyLink() {
    QGuiApplication::clipboard()->setText(m_currentAddress);
    if (m_sheet)
        m_sheet->close();
    FloatingToast::show(
        this,
        pickText(QStringLiteral("Link copied"), QStringLiteral("链接已拷贝"), QStringLiteral("連結已複製")),
        std::chrono::milliseconds(1000));
}

void InAppBrowser::refresh() {
    if (m_sheet)
        m_sheet->close();
    m_controller->reload();
}

// Follows navigation inside the web view: the pill, the lock and the copied link use this address,
// while m_address keeps the one the page was opened with.
void InAppBrowser::setCurrentAddress(const QString& address) {
    m_currentAddress = address;
    m_secure = address.startsWith(u"https://");
    m_pill->setDomain(displayDomain(address));
    m_pill->setSecure(m_secure);
}

void InAppBrowser::setLoading(bool loading) {
    m_loading = loading;
    m_pill->setLoading(loading);
    m_progressLine->setLoading(loading);
}

// The page can be destroyed during either wait, so the guarded pointer is tested after each one
// before a member is touched. The local copy of the pointer lives in the coroutine frame and stays
// readable when the page is gone.
QCoro::Task<void> InAppBrowser::initWebView() {
    const QPointer<InAppBrowser> self(this);
    const bool created = co_await m_controller->create(m_address, contentBoundsInWindow());
    if (!self || created)
        co_return;
    // Without an embedded web view the system browser shows the page.
    const engine::MethodChannel launcher(QStringLiteral("url_launcher"));
    // Named locals stay in the coroutine frame until the launch call has finished.
    const QString method = QStringLiteral("launch");
    const QCborMap arguments{{QStringLiteral("url"), m_address}};
    co_await launcher.invokeMethod(method, arguments);
    if (self)
        close();
}

QRect InAppBrowser::contentBoundsInWindow() const {
    return m_content->boundsInWindow();
}

void InAppBrowser::updateWebViewBounds() {
    // The slot follows its own moves; the page's slide moves it with the page.
    if (m_webViewRequested)
        m_content->syncBounds();
}

void InAppBrowser::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void InAppBrowser::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateWebViewBounds();
}

void InAppBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Applies a pending layout first, so that the bounds passed on next belong to the new size.
    if (QLayout* pageLayout = layout())
        pageLayout->activate();
    updateWebViewBounds();
}

void InAppBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Creation is requested on the first show only. The task runs at once up to its first wait and
    // reads the slot's bounds on the way, which is why the layout has to be settled before it
    // starts.
    if (!m_webViewRequested) {
        m_webViewRequested = true;
        if (QLayout* pageLayout = layout())
            pageLayout->activate();
        fireAndForget(initWebView());
    }
    if (!m_closing)
        m_content->setActive(true);
}

void InAppBrowser::hideEvent(QHideEvent* event) {
    // The slot hides the view with the page (not when the window is only minimised).
    QWidget::hideEvent(event);
}

// Announces the drag without moving anything; the offset changes with the first dragUpdate.
void InAppBrowser::dragStart() {
    m_dragging = true;
    Q_EMIT dragChanged(m_dragOffset, m_dragging);
}

void InAppBrowser::dragUpdate(qreal dy) {
    // The sum is clamped, so overshoot is not remembered: from 390 a step of 30 gives 400, and a
    // step of -10 after that gives 390 at once.
    m_dragOffset = clampDragOffset(m_dragOffset + dy);
    Q_EMIT dragChanged(m_dragOffset, m_dragging);
}

// A dismissed page keeps its offset, so its closing can go on from where the finger left it.
// Otherwise offset and flag are both reset before the one signal that reports them.
void InAppBrowser::dragEnd(qreal velocity) {
    if (shouldDismiss(m_dragOffset, velocity)) {
        close();
        return;
    }
    m_dragOffset = 0;
    m_dragging = false;
    Q_EMIT dragChanged(m_dragOffset, m_dragging);
}

// Pixels per second, positive downwards, taken between the oldest sample within the window and the
// last one. For y 100 at 0 ms and y 160 at 100 ms the result is 600, enough to dismiss the page at
// a small offset.
qreal InAppBrowser::releaseVelocity() const {
    if (m_samples.size() < 2)
        return 0.0;
    const qint64 now = Clock::current().elapsedMs();
    const Sample& last = m_samples.last();
    // A release adds no sample, so the age of the last move tells how long the pointer has rested.
    if (now - last.ms > kRestMs)
        return 0.0;
    const Sample* first = &m_samples.first();
    for (const Sample& sample : m_samples) {
        if (last.ms - sample.ms <= kVelocityWindowMs) {
            first = &sample;
            break;
        }
    }
    // The search can end at the last sample itself, for instance when two samples lie 150 ms
    // apart; the span is then 0 and must not be divided by.
    const qint64 span = last.ms - first->ms;
    if (span <= 0)
        return 0.0;
    return (last.y - first->y) * 1000.0 / qreal(span);
}

// Returning true swallows the event. Presses, and moves within the slop, are passed on, so a
// button still gets its normal click when no drag follows.
bool InAppBrowser::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const qreal y = mouse->globalPosition().y();
    const qint64 now = Clock::current().elapsedMs();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton) {
            m_samples = {{now, y}};
            m_lastDragY = y;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton) || m_samples.isEmpty())
            return QWidget::eventFilter(watched, event);
        m_samples.append({now, y});
        // Drops samples too old to matter, which keeps the list short in a long drag, but leaves
        // two because a velocity needs a pair.
        while (m_samples.size() > 2 && now - m_samples.first().ms > kVelocityWindowMs)
            m_samples.removeFirst();
        if (!m_dragging) {
            // m_lastDragY stays at the press position until the slop is passed, so no movement is
            // lost: pressed at 100, a move to 102 is passed on, and one to 103 starts the drag
            // with a step of 3.
            if (qAbs(y - m_lastDragY) <= kDragSlop)
                return QWidget::eventFilter(watched, event);
            dragStart();
        }
        dragUpdate(y - m_lastDragY);
        m_lastDragY = y;
        return true;
    }
    // Release.
    if (mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    const bool wasDragging = m_dragging;
    if (wasDragging) {
        // The velocity must be read before the samples are cleared.
        const qreal velocity = releaseVelocity();
        m_samples.clear();
        dragEnd(velocity);
        // A drag that began on a button must not press it.
        if (auto* button = qobject_cast<QAbstractButton*>(watched))
            button->setDown(false);
        return true;
    }
    m_samples.clear();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "in_app_browser.moc"

#include "moc_in_app_browser.cpp"
