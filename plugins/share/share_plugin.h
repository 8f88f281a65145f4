#pragma once

#include "plugins/channel_plugin.h"

#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <optional>

namespace zuvaro::plugins {

// The share sheet. The desktop has none, so the text is shown in a small window of its own
// (titled with the subject, the text read-only and selectable, a button that copies it and
// one that closes), near the origin when one is given. The window does not block the app.
// A file is shown in the file manager (org.freedesktop.FileManager1.ShowItems on the session
// bus), else its folder is opened.
//
// Channel "share":
//   shareText {"text", "subject", "origin": {"x", "y", "width", "height"} or null,
//              "copyLabel", "closeLabel"} -> true once the window shows
//   shareFile {"path"} -> bool (whether the file manager or the folder opened)
//   shareFiles {"paths": [path, ...], "mimeType", "text", "copyLabel", "closeLabel"} -> true once
//              the first file is shown as by shareFile and the text window as by shareText
// Errors: "invalid-argument".
class SharePlugin : public ChannelPlugin {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl& url)>;

    // Without an opener, folders open with QDesktopServices::openUrl.
    SharePlugin(engine::PluginRegistrar* registrar, QObject* parent, Opener opener = {});
    ~SharePlugin() override;

    // The window of the last share while it is open.
    QDialog* shareDialog() const { return m_dialog; }

    // Asks the session's file manager to show `path`; whether it answered.
    static bool showInFileManager(const QString& path);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    engine::MethodResult shareText(const engine::MethodCall& call);
    engine::MethodResult shareFile(const engine::MethodCall& call);
    engine::MethodResult shareFiles(const engine::MethodCall& call);
    // The text window of a share; replaces the one open.
    void showTextWindow(const QString& text, const QString& subject, const QString& copyLabel,
                        const QString& closeLabel, const std::optional<QRect>& origin);
    // The file in the file manager, else its folder; whether either opened.
    bool revealFile(const QFileInfo& file);

    QPointer<QDialog> m_dialog;
    Opener m_opener;
};

void registerSharePlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
