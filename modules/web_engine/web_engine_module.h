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
};

// Web views on Qt WebEngine: the module "web_engine" (engine/module_loader.h), loaded by the web
// view plug-in when the first view is asked for (plugins/webview/web_engine_loader.h). Qt
// WebEngine brings Qt Quick, QML and an OpenGL context with it; a start that shows no web page
// loads none of them.
class WebEngineModule {
public:
    virtual ~WebEngineModule() = default;

    // A new view, a child of `parent`, that reports its page's loading to `events` for as
    // long as it lives. It is hidden and empty until shown and given an address.
    virtual QWidget* createView(QWidget* parent, WebPageEvents events) = 0;
    // Both do nothing for a widget that is not a view of this module.
    virtual void load(QWidget* view, const QUrl& url) = 0;
    virtual void reload(QWidget* view) = 0;
};

}  // namespace zuvaro::modules

#define ZUVARO_WEB_ENGINE_MODULE_IID "org.zuvaro.WebEngineModule/1"
Q_DECLARE_INTERFACE(zuvaro::modules::WebEngineModule, ZUVARO_WEB_ENGINE_MODULE_IID)
