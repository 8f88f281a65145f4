#pragma once

#include "framework/state/provider.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

namespace zuvaro::app {

// Keeps the screen from sleeping while someone holds it (a call, each open meeting), through
// the desktop's org.freedesktop.ScreenSaver service on the session bus: one Inhibit while any
// holder holds, its UnInhibit when the last one lets go. Without the service it writes one
// line and does nothing. UI thread only; the bus calls do not block it.
class KeepAwake : public QObject {
    Q_OBJECT

public:
    static const QString kServiceName;  // "org.freedesktop.ScreenSaver"

    explicit KeepAwake(QObject* parent = nullptr);
    // Lets the screen sleep again when it is held, or once an Inhibit still under way is answered.
    ~KeepAwake() override;

    // Idempotent per holder.
    void hold(const QString& holder, const QString& reason);
    void release(const QString& holder);

    bool isHeld(const QString& holder) const { return m_holders.contains(holder); }
    // Whether the desktop holds an inhibition of ours now.
    bool isInhibiting() const { return m_cookie.has_value(); }

private:
    void sync();
    void inhibit(const QString& reason);
    void unInhibit();
    void reportUnavailable(const QString& error);

    QSet<QString> m_holders;
    std::optional<uint> m_cookie;
    bool m_requestPending = false;
    // The Inhibit under way, if any.
    QPointer<QDBusPendingCallWatcher> m_pending;
    bool m_unavailable = false;
    QString m_lastReason;
};

extern const Provider<KeepAwake> keepAwakeProvider;

}  // namespace zuvaro::app
