#pragma once

#include "app/core/theme/brightness.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QCoroFwd>

#include <QString>

namespace zuvaro::engine {
class BinaryMessenger;
}

namespace zuvaro::app {

// The desktop's light or dark preference, as the host reports it on the "system_appearance"
// channel ("getColorScheme") and its events channel ("onColorSchemeChanged"). Light until the
// host has answered, and whenever the scheme is unknown. The theme's system mode follows it.
class SystemColorScheme : public Notifier<Brightness> {
public:
    static QString channelName();
    static QString eventsChannelName();
    // "dark" is dark; "light", "unknown" and anything else are light.
    static Brightness brightnessFromName(const QString& name);

    // Starts listening for changes and asks for the current scheme. One instance listens at a
    // time: the events channel has one handler.
    explicit SystemColorScheme(engine::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~SystemColorScheme() override;

private:
    QCoro::Task<void> readCurrent();
    void apply(Brightness brightness);

    engine::BinaryMessenger* m_messenger;
    // A change the host sent is newer than the answer to the first question.
    bool m_changeReceived = false;
};

extern const Provider<SystemColorScheme> systemColorSchemeProvider;

}  // namespace zuvaro::app
