#pragma once

#include "plugins/channel_plugin.h"

#include <QDialog>
#include <QPointer>

namespace zuvaro::plugins {

// The share sheet. The desktop has none, so the text is shown in a small window of its own
// (titled with the subject, the text read-only and selectable, a button that copies it and
// one that closes), near the origin when one is given. The window does not block the app.
//
// Channel "share":
//   shareText {"text", "subject", "origin": {"x", "y", "width", "height"} or null,
//              "copyLabel", "closeLabel"} -> true once the window shows
class SharePlugin : public ChannelPlugin {
    Q_OBJECT

public:
    SharePlugin(engine::PluginRegistrar* registrar, QObject* parent);
    ~SharePlugin() override;

    // The window of the last share while it is open.
    QDialog* shareDialog() const { return m_dialog; }

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    QPointer<QDialog> m_dialog;
};

void registerSharePlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
