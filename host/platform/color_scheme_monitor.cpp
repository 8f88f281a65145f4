/*
 * Keeps the last dark or light choice reported by the settings portal on the session bus. The
 * constructor subscribes to changes and then starts an asynchronous read; both routes go through
 * unwrapUInt and darkFromPortalValue into apply, which stores the choice and emits the signal.
 */
#include "host/platform/color_scheme_monitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace zuvaro::host::platform {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one variant more than SettingChanged does.
std::optional<uint> unwrapUInt(QVariant value) {
    // Peels layers until a plain value is left, so a 1 inside two variants and a 1 inside one both
    // come out as 1.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}
}  // namespace

ColorSchemeMonitor::ColorSchemeMonitor(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read leaves no gap in which a change could be missed. The slot is
    // found by this text at run time, so it must match the declaration.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    refresh();
}

void ColorSchemeMonitor::refresh() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << kAppearanceGroup << kColorSchemeKey;
    // As a child of the monitor, the watcher goes with it if no reply ever comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // An error, such as no portal answering, leaves the known choice as it was.
        if (reply.isError())
            return;
        if (const std::optional<uint> value = unwrapUInt(QVariant::fromValue(reply.value())))
            apply(darkFromPortalValue(*value));
    });
}

std::optional<bool> ColorSchemeMonitor::darkFromPortalValue(uint value) {
    switch (value) {
        case 1:
            return true;
        case 2:
            return false;
        default:
            return std::nullopt;
    }
}

void ColorSchemeMonitor::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    // The signal reports other settings too; only the colour scheme counts.
    if (group != kAppearanceGroup || key != kColorSchemeKey)
        return;
    if (const std::optional<uint> number = unwrapUInt(QVariant::fromValue(value)))
        apply(darkFromPortalValue(*number));
}

void ColorSchemeMonitor::apply(std::optional<bool> dark) {
    // Empty never clears a known choice: the portal values 1, 1, 0, 2 emit changed(true) once and
    // then changed(false).
    if (!dark || dark == m_dark)
        return;
    // Stored before the signal, because WindowBase::applyColorScheme reads it back through
    // prefersDark.
    m_dark = dark;
    Q_EMIT changed(*dark);
}

}  // namespace zuvaro::host::platform

#include "moc_color_scheme_monitor.cpp"
