#pragma once

#include <QList>
#include <QObject>

namespace zuvaro::app {

// The platform's haptic feedback: a selection click and light, medium and heavy impacts, given
// without any in-app setting (GlobalHaptics adds the vibration switch on top). A Linux desktop
// has no vibration motor, so each request is only recorded and announced; tests read the record.
class Haptics : public QObject {
    Q_OBJECT

public:
    enum class Kind { selectionClick, lightImpact, mediumImpact, heavyImpact };
    Q_ENUM(Kind)

    // The process-wide instance.
    static Haptics& instance();

    static void selectionClick();
    static void lightImpact();
    static void mediumImpact();
    static void heavyImpact();
    static void give(Kind kind);

    // Every request since the start or the last clearRecord(), oldest first.
    const QList<Kind>& record() const { return m_record; }
    int count(Kind kind) const;
    void clearRecord() { m_record.clear(); }

Q_SIGNALS:
    void given(zuvaro::app::Haptics::Kind kind);

private:
    Haptics() = default;

    QList<Kind> m_record;
};

}  // namespace zuvaro::app
