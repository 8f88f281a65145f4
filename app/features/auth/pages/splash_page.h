#pragma once

#include "app/core/services/settings/system_settings.h"
#include "framework/completion.h"
#include "framework/router/location.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QPushButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class ClockAnimation;
enum class AuthStatus;

// Wakes the splash screen's waits, always from the event loop. It outlives the screen while a
// wait holds it, and tells the wait when the screen has gone.
class SplashWaker : public QObject {
    Q_OBJECT

public:
    // What the next wake() completes; a wait keeps it while it waits.
    std::shared_ptr<Completion> nextWake() const { return m_next; }

    // Resumes every waiting coroutine on the next turn of the event loop.
    void wake();

    bool alive = true;

private:
    std::shared_ptr<Completion> m_next = std::make_shared<Completion>();
    bool m_scheduled = false;
};

// The first screen, at "/": it decides where the user goes once the sign-in state is settled.
// A signed-in user goes on at once (to the safe "redirect" target or "/home"); anyone else to
// "/login", after a server-configured splash image has been shown for its duration. 700 ms
// after it appears it sends one request to the service's health path.
class SplashPage : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 kMinDurationMs = 800;
    static constexpr qint64 kMaxDurationMs = 8000;
    static constexpr qint64 kWaitLimitMs = 5000;

    explicit SplashPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~SplashPage() override;

    // The settings the screen uses: the applied ones, else what the service holds in memory.
    std::optional<SystemSettings> shownSettings() const;
    bool isCustomSplashActive() const;
    QString displayName() const;
    QString tagline() const;
    QPushButton* skipButton() const { return m_skip; }
    std::optional<int> countdownSeconds() const { return m_countdown; }
    bool isImageVisible() const { return m_imageVisibleAt.has_value(); }
    // The image failed (or there is none) and the logo stands in its place.
    bool showsLogoInPlaceOfImage() const;
    bool hasNavigated() const { return m_navigated; }
    bool healthRequestSent() const { return m_requestSent; }
    // The entrance animation's progress, 0 to 1.
    qreal entranceProgress() const;

    static bool customSplashActive(const std::optional<SystemSettings>& settings);
    // The settings' duration clamped to 800..8000 ms.
    static qint64 splashDurationMs(const SystemSettings& settings);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> loadSplashSettings();
    void applySettings(const SystemSettings& settings);
    void settle(AuthStatus status);
    void runNavigationGate();
    QCoro::Task<void> waitThenNavigate();
    // Both end with false when the screen has gone meanwhile.
    QCoro::Task<bool> minimumDisplay();
    QCoro::Task<bool> waitForImageVisible();
    // Resumes at the next wake, or after `ms` at the latest; false when the screen has gone.
    QCoro::Task<bool> sleepUntilWake(qint64 ms);
    // Something a wait may be waiting for happened (a timer, Skip, the image, the settings).
    void wake();
    void loadImage(const QString& address);
    QCoro::Task<void> loadImageTask(QString address);
    void markImageVisible(const QString& address);
    void startCountdown();
    void computeCountdown();
    void stopCountdown(bool repaint);
    void skip();
    void navigate();
    void sendHealthRequest();
    void applySkipStyle();
    QRectF imageRect() const;
    qint64 nowMs() const;

    ProviderContainer& m_container;
    router::Location m_location;
    qint64 m_startedAt;
    ClockAnimation* m_entrance;
    ClockAnimation* m_spinner;
    ClockTimer* m_countdownTimer;
    QPushButton* m_skip;
    std::shared_ptr<SplashWaker> m_waker;

    bool m_settingsReady = false;
    bool m_navigated = false;
    bool m_requestSent = false;
    bool m_skipped = false;
    std::optional<AuthStatus> m_settled;
    std::optional<SystemSettings> m_applied;
    std::optional<qint64> m_customSince;
    std::optional<qint64> m_imageVisibleAt;
    std::optional<QString> m_imageAddress;
    // The image-visible signal of the current address: whether one exists and has fired.
    bool m_imageSignal = false;
    bool m_imageSignalFired = false;
    std::optional<int> m_countdown;
    QImage m_image;
    bool m_imageFailed = false;
};

}  // namespace zuvaro::app
