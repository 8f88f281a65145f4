#pragma once

#include "app/features/settings/pages/device_info.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;

// One other session in the list: its icon, name and line, a close button, and a right-to-left
// swipe that uncovers a red band. A swipe past the threshold asks to end the session and stays
// open until the page answers: the row leaves with the list once the service ended it, and
// slides back otherwise.
class DeviceSessionRow : public QWidget {
    Q_OBJECT

public:
    DeviceSessionRow(const DeviceInfo& device, const QString& name, const QString& detail, bool dark,
                     QWidget* parent = nullptr);

    const DeviceInfo& device() const { return m_device; }
    QAbstractButton* closeButton() const { return m_close; }
    // How far the row is pushed left, in pixels (0 at rest).
    int swipeOffset() const { return m_offset; }
    // The share of the width past which a released swipe asks.
    static constexpr qreal kDismissShare = 0.4;
    // Lets the row slide back to rest.
    void slideBack();

Q_SIGNALS:
    void tapped();
    void swipedAway();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOffset(int offset);

    DeviceInfo m_device;
    QWidget* m_content;
    QAbstractButton* m_close;
    int m_offset = 0;
    std::optional<int> m_pressX;
    bool m_dragging = false;
    bool m_waiting = false;  // swiped away, the confirmation or the request still running
};

// The sign-out confirmation: a card over the blurred, darkened layer of `context` (the pages,
// beneath the lock gate) that grows from the centre; a click outside closes it.
class LogoutConfirmOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kOpenDuration{250};
    static constexpr qreal kWidthShare = 0.78;

    explicit LogoutConfirmOverlay(QWidget* context);
    ~LogoutConfirmOverlay() override;

    QWidget* card() const { return m_card; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* logoutButton() const { return m_logout; }
    qreal openProgress() const;
    // Closes without signing out.
    void dismiss();

Q_SIGNALS:
    void logoutChosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    QImage m_backdrop;
    QWidget* m_card;
    QAbstractButton* m_cancel;
    QAbstractButton* m_logout;
    ClockAnimation* m_grow;
    qreal m_scale = 0;
};

// The sessions signed in to the account: this device, the others (each can be ended, or all at
// once), linking a desktop by its QR code, and signing out. A page of its own (`inDesktopPanel`
// false: the back arrow and the title) or the body alone inside the desktop side panel.
class DevicesPage : public QWidget {
    Q_OBJECT

public:
    DevicesPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~DevicesPage() override;

    bool desktopPanel() const { return m_desktopPanel; }

    // Until the first load ends, whichever way.
    bool isLoading() const;
    // A first load failed and nothing was loaded since: the error with Retry shows.
    bool showsError() const;
    QString errorText() const;
    bool isLoggingOut() const;
    const QList<DeviceInfo>& devices() const;
    // None until a load succeeded.
    std::optional<DeviceInfo> currentDevice() const;
    QList<DeviceInfo> others() const;
    QString versionText() const;

    // The pull to refresh's action: GET "/user/devices", de-duplicated, this device picked.
    // A failure keeps the list (the first one shows the error, a later one the red bar).
    QCoro::Task<void> loadDevices();
    void retry();
    // The confirmation, then DELETE "/user/devices/{deviceId}" (as the row's tap does).
    void terminateDevice(const DeviceInfo& device);
    void terminateAllOtherDevices();
    void showLogoutConfirm();
    void performLogout();
    // Pushes "/scan" without waiting.
    void showQrScanner();

Q_SIGNALS:
    void devicesLoaded(bool succeeded);
    void deviceInfoLoaded();
    // After a confirmation was answered and, when yes, the request answered.
    void terminateFinished(bool ended);
    void terminateAllFinished(bool ended);
    void logoutFailed();

private:
    struct Ui;
    QCoro::Task<void> _loadDeviceInfo();
    QCoro::Task<bool> _terminateDevice(DeviceInfo device);
    QCoro::Task<void> _terminateAllOtherDevices();
    QCoro::Task<void> _performLogout();
    void rebuild();
    QWidget* buildList();
    void showFailureBar(bool floating);

    ProviderContainer& m_container;
    bool m_desktopPanel;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
