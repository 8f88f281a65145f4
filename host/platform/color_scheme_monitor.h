#pragma once

#include <QObject>

#include <optional>

class QDBusVariant;

namespace zuvaro::host::platform {

// Follows the desktop's colour-scheme preference through the freedesktop settings
// portal ("org.freedesktop.appearance" / "color-scheme": 1 dark, 2 light, 0 none).
// Without a portal, or without a preference, nothing is known and nothing changes.
class ColorSchemeMonitor : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemeMonitor(QObject* parent = nullptr);

    // True for dark, false for light, empty while unknown.
    std::optional<bool> prefersDark() const { return m_dark; }

    // Reads the preference again (the first read starts in the constructor).
    void refresh();

    // Maps the portal's value onto dark or light; 0 and unknown values say nothing.
    static std::optional<bool> darkFromPortalValue(uint value);

Q_SIGNALS:
    void changed(bool dark);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(std::optional<bool> dark);

    std::optional<bool> m_dark;
};

}  // namespace zuvaro::host::platform
