#include "app/core/services/desktop/tray_service.h"

#include "app/core/services/settings/system_settings.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"

#include <QCborMap>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

TrayService::TrayService() = default;
TrayService::~TrayService() = default;

QString TrayService::channelName() {
    return u"tray"_s;
}

QString TrayService::toolTip() const {
    const QString name = m_name.isEmpty() ? defaultAppDisplayName() : m_name;
    return m_unreadCount > 0 ? name + u" ("_s + QString::number(m_unreadCount) + u')' : name;
}

QCoro::Task<QString> TrayService::initialize() {
    if (m_initialized || m_initializing)
        co_return QString();
    m_initializing = true;
    if (m_displayName)
        m_name = m_displayName().trimmed();
    const QPointer<TrayService> self(this);
    QCborMap arguments;
    arguments.insert(u"toolTip"_s, toolTip());
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"initialize"_s, arguments);
    if (!self)
        co_return QString();
    m_initializing = false;
    if (!result.isSuccess())
        co_return result.isNotImplemented() ? u"not implemented"_s : result.errorMessage();
    m_initialized = true;
    co_return QString();
}

QCoro::Task<void> TrayService::applyToolTip() {
    QCborMap arguments;
    arguments.insert(u"toolTip"_s, toolTip());
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName()).invokeMethod(u"setToolTip"_s, arguments);
    if (!result.isSuccess())
        zuvaro::debugPrint(u"[Tray] Tooltip update failed: "_s +
                           (result.isNotImplemented() ? u"not implemented"_s : result.errorMessage()));
}

QCoro::Task<void> TrayService::refreshLabels() {
    if (!m_initialized)
        co_return;
    ++m_labelRefreshes;
    if (m_displayName)
        m_name = m_displayName().trimmed();
    co_await applyToolTip();
}

QCoro::Task<void> TrayService::updateUnreadCount(int count) {
    m_unreadCount = count;
    if (!m_initialized)
        co_return;
    co_await applyToolTip();
}

}  // namespace zuvaro::app
