#pragma once

#include "plugins/channel_plugin.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

namespace zuvaro::plugins {

// The application's entry in the desktop's system tray, over QSystemTrayIcon and a QMenu.
//
// Channel "tray":
//   initialize                        -> true   (the icon is in the tray; without a system tray,
//                                               as under offscreen, the error "unavailable")
//   setIcon {asset}                   -> true   (asset: an asset key, "assets/logo.ico", or a
//                                               relative path inside the assets folder;
//                                               errors "invalid-argument", "not-found",
//                                               "invalid-image")
//   setToolTip {toolTip}              -> true
//   setContextMenu {items: [{id, key, label, separator, enabled, checkable, checked}]} -> true
//   popUpContextMenu                  -> true   (the desktop shows the menu on a right click
//                                               itself, so no second menu opens)
// The tooltip, the icon and the menu are kept, and answered true, also before initialize; they
// show once the icon exists. Without an icon the tray shows the application's window icon, or
// the style's computer icon, since an entry without one is invisible.
// Events on "tray/events": onTrayIconMouseDown (a left click), onTrayIconRightMouseDown (the
// context click), onTrayMenuItemClick {id}.
class TrayPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    using Availability = std::function<bool()>;

    // `assetsRoot` is where icon assets are resolved; `available` says whether the desktop has
    // a system tray (QSystemTrayIcon::isSystemTrayAvailable without one).
    TrayPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent,
               Availability available = {});
    ~TrayPlugin() override;

    // The icon once initialize succeeded; null before.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* contextMenu() const { return m_menu.get(); }
    const QString& toolTip() const { return m_toolTip; }

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    engine::MethodResult handle(const engine::MethodCall& call);
    engine::MethodResult setContextMenu(const QCborValue& arguments);
    void applyIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QString m_assetsRoot;
    Availability m_available;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    QString m_toolTip;
    QString m_iconFile;
};

void registerTrayPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
