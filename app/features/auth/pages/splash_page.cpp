/*
 * Shows the start screen and decides when to leave it for the home or login route. Two strands run
 * side by side: settings and the splash image are loaded, while the authentication state is
 * watched until it settles. Both change member state and then call wake, which resumes the waiting
 * coroutines so they test their conditions again. A signed-in user moves on at once; otherwise an
 * active custom splash is held for its duration unless it is skipped. Several waits may run
 * together, and m_navigated lets only the first one navigate. Coroutines must check that the page
 * still exists after each suspension before they touch its members.
 */
#include "app/features/auth/pages/splash_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_redirect.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/auth_navigation.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/brand_logo.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/media_bytes_loader.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <exception>
#include <utility>

using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

constexpr qreal kLogoSize = 120;

// Every status other than these two counts as final, whether or not the user is signed in.
bool isSettled(AuthStatus status) {
    return status != AuthStatus::initial && status != AuthStatus::loading;
}

// Trimmed and resolved the same way each time, because applySettings compares the result with the
// stored address to detect a new image.
QString imageAddressOf(const SystemSettings& settings) {
    return api::ApiConfig::getMediaUrl(settings.splashImageUrl().trimmed());
}

}  // namespace

// A true result also proves that the optional holds a value; computeCountdown and minimumDisplay
// rely on this before they dereference m_applied.
bool SplashPage::customSplashActive(const std::optional<SystemSettings>& settings) {
    return settings && settings->splashEnabled() && !settings->splashImageUrl().trimmed().isEmpty();
}

qint64 SplashPage::splashDurationMs(const SystemSettings& settings) {
    return qBound(kMinDurationMs, settings.splashDurationMs(), kMaxDurationMs);
}

// The waker is shared with the running coroutines and can outlive the page. Its deleter uses
// deleteLater, since the last reference may be dropped by a coroutine that the waker itself is
// just resuming.
SplashPage::SplashPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_location(currentLocation(container))
    , m_startedAt(Clock::current().elapsedMs())
    , m_entrance(new ClockAnimation(800ms, QEasingCurve::Linear, this))
    , m_spinner(new ClockAnimation(1000ms, QEasingCurve::Linear, this))
    , m_countdownTimer(new ClockTimer(this))
    , m_skip(new QPushButton(this))
    , m_waker(new SplashWaker, [](SplashWaker* waker) { waker->deleteLater(); }) {
    setObjectName(QStringLiteral("SplashPage"));
    m_skip->setObjectName(QStringLiteral("splash_skip_button"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->hide();
    connect(m_skip, &QPushButton::clicked, this, &SplashPage::skip);
    connect(m_entrance, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_spinner, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_countdownTimer->setInterval(250);
    connect(m_countdownTimer, &ClockTimer::timeout, this, &SplashPage::computeCountdown);
    applySkipStyle();

    m_entrance->animateTo(1.0);
    fireAndForget(loadSplashSettings());

    AuthService& auth = container.read(authServiceProvider);
    // The notifier is captured by reference and must live as long as this connection, which ends
    // with the page. The state may settle more than once; later calls are harmless after
    // navigation because of m_navigated.
    connect(&auth, &NotifierBase::stateChanged, this, [this, &auth] {
        if (isSettled(auth.state().status)) {
            settle(auth.state().status);
        }
    });
    // After the first frame: the state as it already is, then the health request 700 ms later.
    ClockTimer::singleShot(0ms, this, [this, &auth] {
        // The status may have settled before the connection was made, in which case no signal
        // would come and the page would stay.
        if (isSettled(auth.state().status)) {
            settle(auth.state().status);
        }
        ClockTimer::singleShot(700ms, this, [this] { sendHealthRequest(); });
    });
}

// Several calls within one turn collapse into one queued completion, so waiters resume once and
// never inside the caller's own stack.
void SplashWaker::wake() {
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the waiters resume, so that a wake requested by one of them schedules
            // a new turn instead of being lost.
            m_scheduled = false;
            // Waits that start while these resume wait for the next wake.
            const std::shared_ptr<Completion> woken = std::exchange(m_next, std::make_shared<Completion>());
            woken->complete();
        },
        Qt::QueuedConnection);
}

SplashPage::~SplashPage() {
    // Waits still running end on the next turn, without touching the screen.
    m_waker->alive = false;
    // The flag has to be cleared before this, because resumed waits read it ahead of any page
    // member. The call is queued before the page lets go of its reference, so the waker is still
    // there to run it.
    m_waker->wake();
}

void SplashPage::wake() {
    m_waker->wake();
}

qint64 SplashPage::nowMs() const {
    return Clock::current().elapsedMs();
}

qreal SplashPage::entranceProgress() const {
    return m_entrance->value();
}

// Used for drawing only: the copy in memory can fill the screen before loading has finished.
// Countdown and waiting go by m_applied alone.
std::optional<SystemSettings> SplashPage::shownSettings() const {
    if (m_applied) {
        return m_applied;
    }
    return m_container.read(systemSettingsServiceProvider).memoryCopy();
}

bool SplashPage::isCustomSplashActive() const {
    return customSplashActive(shownSettings());
}

QString SplashPage::displayName() const {
    const std::optional<SystemSettings> settings = shownSettings();
    return settings ? settings->displayName() : defaultAppDisplayName();
}

QString SplashPage::tagline() const {
    return pickText(QStringLiteral("Secure  ·  Fast  ·  Private"), QStringLiteral("安全  ·  高速  ·  私密"),
                    QStringLiteral("安全  ·  高速  ·  私密"));
}

// True while the image is still loading as well as after a failure, so the logo holds the place
// until there is something to draw.
bool SplashPage::showsLogoInPlaceOfImage() const {
    return m_image.isNull() || m_imageFailed || m_imageAddress.value_or(QString()).isEmpty();
}

// ---- Settings -------------------------------------------------------------------------------

QCoro::Task<void> SplashPage::loadSplashSettings() {
    // The page may be destroyed during either co_await. This guard lives in the coroutine, so it
    // can be tested without touching the page.
    QPointer<SplashPage> self(this);
    SystemSettingsService& service = m_container.read(systemSettingsServiceProvider);
    try {
        const std::optional<SystemSettings> cached = co_await service.getCachedSettings();
        if (!self) {
            co_return;
        }
        if (cached) {
            applySettings(*cached);
        }
        // Runs even when cached settings were applied. If it throws, those stay in force; if it
        // returns the same image address, applySettings does not load the image again.
        const SystemSettings fresh = co_await service.getSettings(true);
        if (!self) {
            co_return;
        }
        applySettings(fresh);
    } catch (...) {
        debugPrint(redactSecrets(QStringLiteral("[Splash] Load splash settings failed: ") +
                                 exceptionText(std::current_exception())));
    }
    if (self) {
        // Set after a failure too. Otherwise minimumDisplay would sit out its whole time limit for
        // settings that will not come.
        m_settingsReady = true;
        wake();
    }
}

void SplashPage::applySettings(const SystemSettings& settings) {
    // Has to be read before m_applied is overwritten, since the switch from inactive to active
    // starts the m_customSince clock.
    const bool wasActive = customSplashActive(m_applied);
    const bool active = customSplashActive(settings);
    const QString address = imageAddressOf(settings);
    m_applied = settings;
    // An unset address differs from any string, so the first active settings always get in here.
    // An unchanged address keeps the image and the running countdown.
    if (active && address != m_imageAddress) {
        m_imageAddress = address;
        m_imageVisibleAt.reset();
        // These two flags say that an image is awaited and not yet reported; waitForImageVisible
        // returns at once unless they stand this way.
        m_imageSignal = true;
        m_imageSignalFired = false;
        m_image = QImage();
        m_imageFailed = false;
        stopCountdown(false);
        loadImage(address);
    }
    if (active && !wasActive) {
        // Only the switch to active sets the time; a new image address on an already active splash
        // keeps the earlier one.
        m_customSince = nowMs();
    }
    // Clearing the address also makes loadImageTask discard a download that is still under way.
    if (!active) {
        m_customSince.reset();
        m_imageVisibleAt.reset();
        m_imageAddress.reset();
        m_imageSignal = false;
        m_imageSignalFired = false;
        m_image = QImage();
        stopCountdown(false);
    }
    m_skip->setVisible(active);
    if (active) {
        m_spinner->repeat(m_spinner->value());
    } else {
        m_spinner->stop();
    }
    applySkipStyle();
    update();
    // The waits depend on the settings just replaced, so they have to test their conditions again.
    wake();
}

// ---- The splash image -----------------------------------------------------------------------

void SplashPage::loadImage(const QString& address) {
    if (address.isEmpty()) {
        return;  // the logo stands in; the image counts as shown after the wait
    }
    fireAndForget(loadImageTask(address));
}

// The address is taken by value because the coroutine continues after the caller's reference may
// be gone.
QCoro::Task<void> SplashPage::loadImageTask(QString address) {
    QPointer<SplashPage> self(this);
    const MediaBytes bytes = co_await loadMediaBytes(address, this);
    // If the address changed from A to B during the download, the late bytes of A are dropped here
    // and cannot replace B.
    if (!self || m_imageAddress != address) {
        co_return;
    }
    QImage image;
    // Failed downloads and bytes that do not decode both end as a null image and are handled alike
    // below.
    if (bytes.ok()) {
        image = QImage::fromData(bytes.bytes);
    }
    m_image = image;
    // A failed image leaves the logo in its place and still counts as shown.
    m_imageFailed = image.isNull();
    markImageVisible(address);
}

void SplashPage::markImageVisible(const QString& address) {
    // The stored address has already been through getMediaUrl, so the comparison holds only if
    // that function leaves its own result unchanged.
    const QString absolute = api::ApiConfig::getMediaUrl(address);
    if (absolute.isEmpty() || absolute != m_imageAddress || m_imageVisibleAt) {
        return;
    }
    // After the current frame, if still wanted.
    ClockTimer::singleShot(0ms, this, [this] {
        // Checked a second time because waitForImageVisible may have set the time in between when
        // its limit ran out.
        if (m_imageVisibleAt) {
            return;
        }
        // Must be set before startCountdown, as computeCountdown does nothing without it.
        m_imageVisibleAt = nowMs();
        update();
        startCountdown();
        if (m_imageSignal && !m_imageSignalFired) {
            m_imageSignalFired = true;
            wake();
        }
    });
}

// ---- Countdown and Skip ---------------------------------------------------------------------

void SplashPage::startCountdown() {
    m_countdownTimer->stop();
    m_countdownTimer->start();
    // Computed at once, so the number appears without waiting for the first 250 ms tick.
    computeCountdown();
}

void SplashPage::computeCountdown() {
    if (m_skipped) {
        stopCountdown(true);
        return;
    }
    if (!customSplashActive(m_applied) || !m_imageVisibleAt) {
        return;
    }
    const qint64 duration = splashDurationMs(*m_applied);
    const qint64 remaining = qBound<qint64>(0, duration - (nowMs() - *m_imageVisibleAt), duration);
    // Rounds up to whole seconds: with a duration of 3000 and 1200 ms gone, 1800 remain and 2799 /
    // 1000 gives 2. The label reaches 0 only when no time is left.
    const int seconds = int((remaining + 999) / 1000);
    // The timer ticks four times a second, but the button is restyled only when the number
    // changes.
    if (m_countdown != seconds) {
        m_countdown = seconds;
        applySkipStyle();
    }
    // This ends only the label updates. Leaving the page is up to minimumDisplay, which measures
    // the time on its own.
    if (remaining == 0) {
        m_countdownTimer->stop();
    }
}

// applySettings passes false because it restyles the button itself once all state has been
// updated.
void SplashPage::stopCountdown(bool repaint) {
    m_countdownTimer->stop();
    m_countdown.reset();
    if (repaint) {
        applySkipStyle();
    }
}

// Before the authentication state settles, this only records the wish; the later settle then finds
// m_skipped set and does not wait. Afterwards the gate is run again, and an older wait that also
// wakes is stopped by m_navigated.
void SplashPage::skip() {
    if (m_skipped) {
        return;
    }
    m_skipped = true;
    stopCountdown(true);
    wake();
    if (m_settled) {
        runNavigationGate();
    }
}

void SplashPage::applySkipStyle() {
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const QColor foreground = dark ? QColor(Qt::white) : QColor(0, 0, 0, 222);
    const QColor background = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
    setStyleSheetIfChanged(
        m_skip, QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; "
                               "border-radius: 16px; padding: 8px 14px; font-size: 13px; font-weight: 600; }")
                    .arg(cssColor(foreground), cssColor(background)));
    const QString label = pickText(QStringLiteral("Skip"), QStringLiteral("跳过"), QStringLiteral("跳過"));
    m_skip->setText(m_countdown
                        ? label + QStringLiteral(" ") + QString::number(*m_countdown) + QStringLiteral("s")
                        : label);
    // The size depends on the text just set, and the position on that size: the right edge stays
    // 16 px from the border.
    m_skip->adjustSize();
    m_skip->move(width() - 16 - m_skip->width(), 12);
}

// ---- Navigation -----------------------------------------------------------------------------

void SplashPage::settle(AuthStatus status) {
    m_settled = status;
    wake();
    runNavigationGate();
}

void SplashPage::runNavigationGate() {
    if (m_navigated) {
        return;
    }
    if (m_settled == AuthStatus::authenticated) {
        // A signed-in user never waits for the splash duration.
        navigate();
        return;
    }
    if (m_settled) {
        // Each settled status that is not a sign-in starts another wait. That is allowed, since
        // navigate acts only once.
        fireAndForget(waitThenNavigate());
    }
}

QCoro::Task<void> SplashPage::waitThenNavigate() {
    // An own reference keeps the alive flag readable after the page has been destroyed.
    const std::shared_ptr<SplashWaker> waker = m_waker;
    const bool alive = co_await minimumDisplay();
    // The order matters: m_navigated belongs to the page and may be read only once both checks
    // before it have passed.
    if (!alive || !waker->alive || m_navigated) {
        co_return;
    }
    navigate();
}

// Resumes on any wake, not just when the time is up, so callers loop and test their own
// conditions. The result is false when the page is gone.
QCoro::Task<bool> SplashPage::sleepUntilWake(qint64 ms) {
    const std::shared_ptr<SplashWaker> waker = m_waker;
    // A plain pointer is enough for the timer callback, which is tied to the page, and the page
    // shares ownership of the waker.
    SplashWaker* target = waker.get();
    ClockTimer::singleShot(std::chrono::milliseconds(qMax<qint64>(0, ms)), this,
                           [target] { target->wake(); });
    // Holding the completion here keeps it alive during the wait, even after wake has put a new
    // one in its place.
    const std::shared_ptr<Completion> woken = waker->nextWake();
    Completion::Awaiter awaiter = woken->wait();
    co_await awaiter;
    co_return waker->alive;
}

// Returns true when the page may be left and false only when it was destroyed during a wait.
QCoro::Task<bool> SplashPage::minimumDisplay() {
    if (m_skipped) {
        co_return true;
    }
    // Without any settings it is not yet known whether a custom splash applies, so loading gets up
    // to kWaitLimitMs to answer.
    if (!m_applied) {
        const qint64 deadline = nowMs() + kWaitLimitMs;
        while (!m_settingsReady && nowMs() < deadline && m_settled != AuthStatus::authenticated) {
            if (!co_await sleepUntilWake(deadline - nowMs())) {
                co_return false;
            }
        }
    }
    if (m_settled == AuthStatus::authenticated || !customSplashActive(m_applied)) {
        co_return true;  // the logo-only splash has no minimum time
    }
    if (!co_await waitForImageVisible()) {
        co_return false;
    }
    if (m_skipped || m_settled == AuthStatus::authenticated || !customSplashActive(m_applied)) {
        co_return true;
    }
    // Time counts from when the image was shown; failing that, from when the custom splash became
    // active, and last from the creation of the page.
    const qint64 start = m_imageVisibleAt ? *m_imageVisibleAt : m_customSince ? *m_customSince : m_startedAt;
    while (!m_skipped && m_settled != AuthStatus::authenticated && customSplashActive(m_applied)) {
        // Worked out anew each round, because fresh settings may change the duration during the
        // wait. With a duration of 4000 and 1500 ms gone, the next sleep is 2500 ms.
        const qint64 remaining = splashDurationMs(*m_applied) - (nowMs() - start);
        if (remaining <= 0) {
            break;
        }
        if (!co_await sleepUntilWake(remaining)) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> SplashPage::waitForImageVisible() {
    // Nothing to wait for: the image is already shown, none is expected, or it has been reported.
    if (m_imageVisibleAt || !m_imageSignal || m_imageSignalFired) {
        co_return true;
    }
    const qint64 deadline = nowMs() + kWaitLimitMs;
    while (!m_imageVisibleAt && !m_imageSignalFired && !m_skipped && customSplashActive(m_applied) &&
           m_settled != AuthStatus::authenticated && nowMs() < deadline) {
        if (!co_await sleepUntilWake(deadline - nowMs())) {
            co_return false;
        }
    }
    // The loop also ends for a skip, a sign-in or a splash switched off, so the deadline is tested
    // again before the image is counted as shown.
    if (!m_imageVisibleAt && customSplashActive(m_applied) && nowMs() >= deadline) {
        // Never reported within the wait: it counts as shown from now on.
        m_imageVisibleAt = nowMs();
        update();
        startCountdown();
    }
    co_return true;
}

void SplashPage::navigate() {
    if (m_navigated) {
        return;
    }
    // Set before the deferred step, so that a second wait ending in the same turn cannot navigate
    // again.
    m_navigated = true;
    ClockTimer::singleShot(0ms, this, [this] {
        const std::optional<QString> target =
            safeInAppRedirect(m_location.queryParameter(QStringLiteral("redirect")));
        router::Router& router = authRouter(m_container);
        // The status is read in the deferred step, so a sign-in that arrives in between still
        // leads to the signed-in route. Without an accepted redirect target the fixed routes are
        // used; with one, the login route carries it along.
        if (m_settled == AuthStatus::authenticated) {
            router.go(target.value_or(QStringLiteral("/home")));
        } else {
            router.go(target ? loginLocationWithRedirect(*target) : QStringLiteral("/login"));
        }
    });
}

void SplashPage::sendHealthRequest() {
    // Sent at most once per page, and its reply is not used here, so navigation does not depend on
    // it.
    if (m_requestSent) {
        return;
    }
    m_requestSent = true;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        fireAndForget(client.get(QStringLiteral("/ping")));
    } catch (...) {
        debugPrint(redactSecrets(QStringLiteral("[Splash] Permission request error: ") +
                                 exceptionText(std::current_exception())));
    }
}

// ---- Drawing --------------------------------------------------------------------------------

QRectF SplashPage::imageRect() const {
    // Only the size matters here; paintEvent works out the position. A page of 400 by 800 gives
    // 288 by 384, while a width of 1000 is capped at 360.
    const qreal w = qBound(180.0, width() * 0.72, 360.0);
    const qreal h = qBound(260.0, height() * 0.48, 560.0);
    return {0, 0, w, h};
}

void SplashPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button is in no layout, so it is placed by hand with the same offsets as in
    // applySkipStyle; change both together.
    m_skip->move(width() - 16 - m_skip->width(), 12);
}

void SplashPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    // Filled before the opacity is set, so the background is solid from the first frame and only
    // the content fades in.
    p.fillRect(rect(), dark ? Qt::black : Qt::white);

    const qreal t = m_entrance->value();
    const qreal fade = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    // OutBack overshoots its end value, so the content grows from 0.8 to slightly above full size
    // and then settles at 1.
    const qreal scale = 0.8 + 0.2 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
    p.setOpacity(fade);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);

    const QImage logo = brandLogoImage();
    const auto drawLogo = [&p, &logo](const QPointF& middle) {
        const QRectF box(middle.x() - kLogoSize / 2, middle.y() - kLogoSize / 2, kLogoSize, kLogoSize);
        // A missing logo draws nothing, but its space stays reserved in the layout below.
        if (!logo.isNull()) {
            p.drawImage(box, logo);
        }
    };

    if (!isCustomSplashActive()) {
        drawLogo(centre);
        return;
    }

    QFont nameFont = font();
    nameFont.setPixelSize(28);
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QFont taglineFont = font();
    taglineFont.setPixelSize(14);
    taglineFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const qreal taglineHeight = QFontMetricsF(taglineFont).height();
    const bool logoInstead = showsLogoInPlaceOfImage();
    const QRectF imageBox = logoInstead ? QRectF(0, 0, kLogoSize, kLogoSize) : imageRect();
    // Height of the whole stack, used to centre it: image, 24 gap, name, 8 gap, tagline, 60 gap
    // and the 24 px spinner. The steps added to y below must add up to the same parts.
    const qreal total = imageBox.height() + 24 + nameHeight + 8 + taglineHeight + 60 + 24;
    qreal y = centre.y() - total / 2;

    if (logoInstead) {
        drawLogo(QPointF(centre.x(), y + kLogoSize / 2));
    } else {
        const QRectF box(centre.x() - imageBox.width() / 2, y, imageBox.width(), imageBox.height());
        QPainterPath clip;
        clip.addRoundedRect(box, 24, 24);
        p.save();
        p.setClipPath(clip);
        // Cover: fill the box, cropping what does not fit.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, m_image);
        // Ends the rounded clip, which would otherwise hide the texts and the spinner.
        p.restore();
    }
    y += imageBox.height() + 24;

    p.setFont(nameFont);
    p.setPen(dark ? QColor(Qt::white) : QColor(0, 0, 0, 222));
    p.drawText(QRectF(0, y, width(), nameHeight), Qt::AlignCenter, displayName());
    y += nameHeight + 8;
    p.setFont(taglineFont);
    p.setPen(dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 115));
    p.drawText(QRectF(0, y, width(), taglineHeight), Qt::AlignCenter, tagline());
    y += taglineHeight + 60;

    const QRectF spinner(centre.x() - 12, y, 24, 24);
    p.setPen(QPen(AppColors::primaryWithOpacity(this, 0.6), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. At
    // value 0 the arc starts at the top; at 0.25 the start is -1440 + 1440 = 0, a quarter turn
    // clockwise. The span of -270 degrees leaves a quarter of the ring open.
    const int start = int(-m_spinner->value() * 360 * 16);
    p.drawArc(spinner.adjusted(1, 1, -1, -1), start + 90 * 16, -270 * 16);
}

}  // namespace zuvaro::app

#include "moc_splash_page.cpp"
