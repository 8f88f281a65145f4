#pragma once

#include <QList>
#include <QObject>

namespace zuvaro::app {

// The platform's haptic feedback: a selection click and light, medium and heavy impacts, given
// without any in-app setting (GlobalHaptics adds the vibration switch on top). A Linux desktop
// has no vibration motor, so each request is only recorded and announced; tests read the record.
// The record is an object of the runtime (AppRuntime builds and installs one; a test installs
// its own): the static requests go to the installed one and do nothing while none is.
class Haptics : public QObject {
    Q_OBJECT

public:
    enum class Kind { selectionClick, lightImpact, mediumImpact, heavyImpact };
    Q_ENUM(Kind)

    explicit Haptics(QObject* parent = nullptr);
    ~Haptics() override;

    // The installed record, or null.
    static Haptics* current();
    // Makes `haptics` the one the requests go to (the caller keeps it); nullptr: none. A record
    // that is destroyed stops being the installed one.
    static void install(Haptics* haptics);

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
    QList<Kind> m_record;
};

}  // namespace zuvaro::app
