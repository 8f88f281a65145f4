/*
 * Shows an icon with a tooltip and a menu in the system tray and reports clicks on them as events.
 * Each setter stores its value in a member and, if the icon exists, applies it at once; initialize
 * creates the icon and applies whatever has been stored by then. The setters may therefore come
 * before or after initialize, in any order. Clicks go the other way, from Qt signals through
 * sendEvent to the application.
 */
#include "plugins/tray/tray_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/method_arguments.h"

#include <QAction>
#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

// The availability test is only stored here. It runs on each initialize that finds no icon yet, so
// a tray that appears later is picked up by another call.
TrayPlugin::TrayPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent,
                       Availability available)
    : ChannelPlugin(registrar, parent)
    , m_assetsRoot(std::move(assetsRoot))
    , m_available(available ? std::move(available) : Availability(&QSystemTrayIcon::isSystemTrayAvailable)) {}

// The icon points to the menu without owning it, so it is detached and destroyed first. Left to
// the members' own order, m_menu, declared later, would be destroyed before m_tray.
TrayPlugin::~TrayPlugin() {
    if (m_tray)
        m_tray->setContextMenu(nullptr);
    m_tray.reset();
    m_menu.reset();
}

QCoro::Task<MethodResult> TrayPlugin::handleMethodCall(MethodCall call) {
    co_return handle(call);
}

MethodResult TrayPlugin::handle(const MethodCall& call) {
    if (call.method == u"initialize") {
        // A repeated initialize keeps the existing icon and does not add a second one.
        if (m_tray)
            return MethodResult::success(true);
        if (!m_available())
            return MethodResult::error(u"unavailable"_s, u"This desktop has no system tray"_s);
        m_tray = std::make_unique<QSystemTrayIcon>();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, &TrayPlugin::onActivated);
        // Needs m_tray to be set, and comes before show() so that the entry appears with its icon.
        applyIcon();
        m_tray->setToolTip(m_toolTip);
        if (m_menu)
            m_tray->setContextMenu(m_menu.get());
        m_tray->show();
        return MethodResult::success(true);
    }
    if (call.method == u"setIcon") {
        const std::optional<QString> asset = stringArgument(call.arguments, u"asset"_s);
        // The application names its assets by their key, "assets/…", as its views do.
        const QString relative =
            asset && asset->startsWith(u"assets/") ? asset->mid(7) : asset.value_or(QString());
        // With the prefix of seven characters cut off, "assets/logo.ico" is looked up as
        // "logo.ico", while "icons/logo.ico" is looked up unchanged.
        const QString file = AudioPlayerPlugin::resolveAsset(m_assetsRoot, relative);
        if (file.isEmpty())
            return invalidArgument(u"A relative \"asset\" inside the assets folder is required"_s);
        if (!QFileInfo(file).isFile())
            return MethodResult::error(u"not-found"_s, u"No such asset: "_s + *asset);
        QImageReader reader(file);
        if (!reader.canRead())
            return MethodResult::error(u"invalid-image"_s, u"Not an image: "_s + *asset);
        // Stored only after every check has passed, so a refused asset leaves the previous icon in
        // place.
        m_iconFile = file;
        applyIcon();
        return MethodResult::success(true);
    }
    if (call.method == u"setToolTip") {
        const std::optional<QString> toolTip = stringArgument(call.arguments, u"toolTip"_s);
        if (!toolTip)
            return invalidArgument(u"A text \"toolTip\" is required"_s);
        m_toolTip = *toolTip;
        if (m_tray)
            m_tray->setToolTip(m_toolTip);
        return MethodResult::success(true);
    }
    if (call.method == u"setContextMenu")
        return setContextMenu(call.arguments);
    if (call.method == u"popUpContextMenu")
        return MethodResult::success(true);
    return MethodResult::notImplemented();
}

// Builds the whole new menu before touching the current one. A bad item returns early, the
// half-built menu is dropped, and the old menu stays in use.
MethodResult TrayPlugin::setContextMenu(const QCborValue& arguments) {
    const QCborValue items = arguments.isMap() ? arguments.toMap().value(u"items"_s) : QCborValue();
    if (!items.isArray())
        return invalidArgument(u"A list \"items\" is required"_s);
    auto menu = std::make_unique<QMenu>();
    for (const QCborValue& value : items.toArray()) {
        const QCborMap item = value.toMap();
        const QCborValue id = item.value(u"id"_s);
        // Checked before the separator flag, so separators need an id too. An entry that is not a
        // map converts to an empty one and is refused here as well.
        if (!id.isInteger())
            return invalidArgument(u"Every item needs an integer \"id\""_s);
        if (item.value(u"separator"_s).toBool(false)) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.value(u"label"_s).toString());
        action->setObjectName(item.value(u"key"_s).toString());
        action->setEnabled(item.value(u"enabled"_s).toBool(true));
        action->setCheckable(item.value(u"checkable"_s).toBool(false));
        action->setChecked(item.value(u"checked"_s).toBool(false));
        // The id is copied into the lambda, so an item with id 7 sends {id: 7}. The action belongs
        // to the menu, and replacing the menu ends this connection.
        connect(action, &QAction::triggered, this, [this, itemId = id.toInteger()] {
            QCborMap event;
            event.insert(u"id"_s, itemId);
            sendEvent(u"onTrayMenuItemClick"_s, event);
        });
    }
    // The icon is switched to the new menu first, because the assignment to m_menu destroys the
    // old one.
    if (m_tray)
        m_tray->setContextMenu(menu.get());
    m_menu = std::move(menu);
    return MethodResult::success(true);
}

// Does nothing before initialize; the stored file is then picked up when the icon is created.
void TrayPlugin::applyIcon() {
    if (!m_tray)
        return;
    QIcon icon;
    if (!m_iconFile.isEmpty())
        icon = QIcon(m_iconFile);
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull() && QApplication::style())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    m_tray->setIcon(icon);
}

// Other reasons, such as a double or middle click, send no event.
void TrayPlugin::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
        sendEvent(u"onTrayIconMouseDown"_s, QCborMap());
    else if (reason == QSystemTrayIcon::Context)
        sendEvent(u"onTrayIconRightMouseDown"_s, QCborMap());
}

void registerTrayPlugin(engine::PluginRegistrar* registrar) {
    engine::Engine* engine = registrar->engine();
    // The assets folder is worked out once, at registration, from the directory of the executable.
    new TrayPlugin(registrar, engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()),
                   engine);
}

}  // namespace zuvaro::plugins

#include "moc_tray_plugin.cpp"
