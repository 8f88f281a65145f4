#pragma once

#include "plugins/channel_plugin.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

class QWidget;

namespace zuvaro::plugins {

// Embedded web views on Qt WebEngine, for the in-app browser and the portal page. Each view
// is a child of the host window placed where the application says (window coordinates), above
// the application's own view. Only http and https addresses are opened. Qt WebEngine comes
// from its own module, loaded by the first create (web_engine_loader.h).
//
// Channel "webview" (ids are chosen by the application, whole numbers from 1):
//   runtimeVersion                         -> the Chromium version of Qt WebEngine ("" without it)
//   create {id, [url], x, y, width, height} -> true (no or an empty url: a blank view)
//   loadUrl {id, url}                      -> true once the view has taken the address
//   setBackgroundColor {id, color}         -> true (color 0xAARRGGBB)
//   setBounds {id, x, y, width, height}    -> true
//   setVisible {id, visible}               -> true
//   reload {id}                            -> true
//   dispose {id}                           -> true
// Errors: "invalid-argument", "unsupported-scheme", "unknown-view", "duplicate-view",
// "unavailable" (the web engine module could not be loaded).
// Events on "webview/events", each with "id": onLoadStarted, onProgress {progress 0..1},
// onLoadFinished {ok}, onTitleChanged {title}, onUrlChanged {url}, onLoadError {code, description}
// (a main-frame load failed or its page answered HTTP 400 or above). A page follows only http
// and https and is refused camera, microphone and screen capture (web_engine_module.h).
class WebViewPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    WebViewPlugin(engine::PluginRegistrar* registrar, QObject* parent);
    ~WebViewPlugin() override;

    static bool isAllowedAddress(const QUrl& url);

    // The view of an id, for tests.
    QWidget* view(int id) const;
    int viewCount() const { return int(m_views.size()); }

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    engine::MethodResult create(const QCborValue& arguments);
    QWidget* hostWidget() const;
    QHash<int, QPointer<QWidget>> m_views;
};

void registerWebViewPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
