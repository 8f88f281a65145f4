#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace zuvaro::app {

// The tray icon through the "tray" plug-in: its tooltip carries the display name and the
// unread count. One per container (trayServiceProvider). UI thread only.
class TrayService : public QObject {
    Q_OBJECT

public:
    using DisplayNameReader = std::function<QString()>;

    TrayService();
    ~TrayService() override;

    static QString channelName();

    // Where refreshLabels reads the display name; the product name without one.
    void setDisplayNameReader(DisplayNameReader reader) { m_displayName = std::move(reader); }

    // Once: the icon and tooltip. The plug-in's error text, or empty.
    QCoro::Task<QString> initialize();
    bool isInitialized() const { return m_initialized; }

    // When initialised: the tooltip again in the current language with the current name.
    QCoro::Task<void> refreshLabels();
    // Keeps the count and rebuilds the tooltip.
    QCoro::Task<void> updateUnreadCount(int count);

    int unreadCount() const { return m_unreadCount; }
    QString toolTip() const;
    int labelRefreshes() const { return m_labelRefreshes; }

private:
    QCoro::Task<void> applyToolTip();

    bool m_initialized = false;
    bool m_initializing = false;
    int m_unreadCount = 0;
    int m_labelRefreshes = 0;
    QString m_name;
    DisplayNameReader m_displayName;
};

}  // namespace zuvaro::app
