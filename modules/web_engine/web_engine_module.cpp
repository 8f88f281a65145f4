// The web engine module (modules/web_engine.so beside the program): the one part of the
// program that links Qt WebEngine.

#include "modules/web_engine/web_engine_module.h"

#include "modules/rtc_page/media_scheme.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QObject>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zuvaro::modules {

namespace {

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The page of a view: web content only, nothing of the machine. The main frame follows http
// and https; frames may also hold about:blank, data: and blob: content. Every other scheme,
// file: among them, is refused, and so are camera, microphone and screen capture.
class RestrictedPage : public QWebEnginePage {
public:
    explicit RestrictedPage(QObject* parent) : QWebEnginePage(parent) {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    // Answered at once, so that no capture request is left pending.
                    if (isCapture(feature))
                        setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

    static bool isCapture(QWebEnginePage::Feature feature) {
        switch (feature) {
            case QWebEnginePage::MediaAudioCapture:
            case QWebEnginePage::MediaVideoCapture:
            case QWebEnginePage::MediaAudioVideoCapture:
            case QWebEnginePage::DesktopVideoCapture:
            case QWebEnginePage::DesktopAudioVideoCapture:
                return true;
            default:
                return false;
        }
    }

    static bool acceptsNavigation(const QUrl& url, bool isMainFrame) {
        if (isWebScheme(url))
            return true;
        if (isMainFrame)
            return false;
        const QString scheme = url.scheme().toLower();
        return url.toString() == u"about:blank" || scheme == u"data" || scheme == u"blob";
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return acceptsNavigation(url, isMainFrame);
    }
};

}  // namespace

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
        view->setPage(new RestrictedPage(view));
        view->hide();
        if (events.loadError) {
            connect(view->page(), &QWebEnginePage::loadingChanged, view,
                    [report = events.loadError](const QWebEngineLoadingInfo& info) {
                        const bool httpError =
                            info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                            info.errorCode() >= 400;
                        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus || httpError)
                            report(info.errorCode(), info.errorString());
                    });
        }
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

    void setBackgroundColor(QWidget* view, unsigned int argb) override {
        if (auto* page = qobject_cast<QWebEngineView*>(view))
            page->page()->setBackgroundColor(QColor::fromRgba(argb));
    }

    QString runtimeVersion() const override { return QString::fromLatin1(qWebEngineChromiumVersion()); }
};

}  // namespace zuvaro::modules

#include "web_engine_module.moc"
