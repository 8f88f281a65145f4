#pragma once

#include <QtPlugin>

#include <functional>

class QString;
class QUrl;
class QWidget;

namespace zuvaro::modules {

// What a page in a view reports while it loads.
struct WebPageEvents {
    std::function<void()> loadStarted;
    std::function<void(int percent)> loadProgress;
    std::function<void(bool ok)> loadFinished;
    std::function<void(const QString& title)> titleChanged;
    std::function<void(const QUrl& url)> urlChanged;
    // A main-frame load that failed, or whose page answered HTTP 400 or above.
    std::function<void(int code, const QString& description)> loadError;
};

// Web views on Qt WebEngine: the module "web_engine" (engine/module_loader.h), loaded by the web
// view plug-in when the first view is asked for (plugins/webview/web_engine_loader.h). Qt
// WebEngine brings Qt Quick, QML and an OpenGL context with it; a start that shows no web page
// loads none of them.
class WebEngineModule {
public:
    virtual ~WebEngineModule() = default;

    // A new view, a child of `parent`, that reports its page's loading to `events` for as
    // long as it lives. It is hidden and empty until shown and given an address. Its page
    // follows only http and https (frames also about:blank, data: and blob:), reads no local
    // file, has no bridge into the application and is refused camera, microphone and screen.
    virtual QWidget* createView(QWidget* parent, WebPageEvents events) = 0;
    // Both do nothing for a widget that is not a view of this module.
    virtual void load(QWidget* view, const QUrl& url) = 0;
    virtual void reload(QWidget* view) = 0;
    // Fills the view behind its page; `argb` as QColor::rgba() gives it.
    virtual void setBackgroundColor(QWidget* view, unsigned int argb) = 0;
    // The version of the Chromium inside Qt WebEngine.
    virtual QString runtimeVersion() const = 0;
};

}  // namespace zuvaro::modules

#define ZUVARO_WEB_ENGINE_MODULE_IID "org.zuvaro.WebEngineModule/2"
Q_DECLARE_INTERFACE(zuvaro::modules::WebEngineModule, ZUVARO_WEB_ENGINE_MODULE_IID)
