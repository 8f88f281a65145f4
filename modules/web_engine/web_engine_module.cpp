// The web engine module (modules/web_engine.so beside the program): the one part of the
// program that links Qt WebEngine.

#include "modules/web_engine/web_engine_module.h"

#include "modules/rtc_page/media_scheme.h"

#include <QObject>
#include <QQuickWindow>
#include <QWebEngineView>

namespace zuvaro::modules {

class WebEnginePlugin : public QObject, public WebEngineModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZUVARO_WEB_ENGINE_MODULE_IID)
    Q_INTERFACES(zuvaro::modules::WebEngineModule)

public:
    WebEnginePlugin() {
        // The media pages' scheme exists before the first web-engine object of the process.
        registerMediaScheme();
        // Qt WebEngine draws through Qt Quick on OpenGL; no Quick window exists yet to have
        // chosen another interface.
        if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }

    QWidget* createView(QWidget* parent, WebPageEvents events) override {
        auto* view = new QWebEngineView(parent);
        view->hide();
        if (events.loadStarted)
            connect(view, &QWebEngineView::loadStarted, view, events.loadStarted);
        if (events.loadProgress)
            connect(view, &QWebEngineView::loadProgress, view, events.loadProgress);
        if (events.loadFinished)
            connect(view, &QWebEngineView::loadFinished, view, events.loadFinished);
        if (events.titleChanged)
            connect(view, &QWebEngineView::titleChanged, view, events.titleChanged);
        if (events.urlChanged)
            connect(view, &QWebEngineView::urlChanged, view, events.urlChanged);
        return view;
    }

    void load(QWidget* view, const QUrl& url) override {
        if (auto* page = qobject_cast<QWebEngineView*>(view))
            page->load(url);
    }

    void reload(QWidget* view) override {
        if (auto* page = qobject_cast<QWebEngineView*>(view))
            page->reload();
    }
};

}  // namespace zuvaro::modules

#include "web_engine_module.moc"
