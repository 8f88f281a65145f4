// The media page module (modules/rtc_page.so beside the program): the hidden pages of the media
// sessions, their profile, scheme handler and channel. It links Qt WebEngine and Qt WebChannel.

#include "modules/rtc_page/rtc_page_module.h"
#include "modules/rtc_page/media_scheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <deque>
#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::modules {

namespace {

// The host part of every media page address. The request handler, the permission check and
// mediaOrigin() all compare or build with this one value, so a page loaded under another host
// would be served nothing and refused capture.
const QString kHost = u"rtc"_s;

QString mediaOrigin() {
    return QLatin1String(kMediaScheme) + u"://"_s + kHost;
}

// The page, our scripts and the two libraries' bundles; nothing else is served.
const QStringList kServedFiles = {
    u"media_page.html"_s,       u"view.html"_s,          u"rtc_bridge.js"_s,
    u"agora_adapter.js"_s,      u"livekit_adapter.js"_s, u"AgoraRTC_N-production.js"_s,
    u"livekit-client.umd.js"_s,
};

// Answers the media scheme's requests from a fixed list of names. The whole path after the first
// slash must equal a listed name, so a path with a folder in it, such as "/sub/view.html", fails
// unless it is listed in just that form.
class MediaSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    // The folder comes as a function that is called for each request, so a change of folder takes
    // effect with the next file.
    MediaSchemeHandler(std::function<QString()> directory, QSet<QString> files, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_directory(std::move(directory)), m_files(std::move(files)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        // Drops the leading slash: "/view.html" becomes "view.html", the form the list holds.
        const QString name = url.path().mid(1);
        // A wrong host, an unlisted name and a method other than GET all get the same answer as a
        // file that cannot be opened, so the page cannot tell these cases apart.
        if (url.host() != kHost || !m_files.contains(name) || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QFile file(QDir(m_directory()).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The reply is read after this function has returned, so the bytes go into a buffer owned
        // by the job: it lives as long as the job does, while the QFile closes at the end of this
        // scope.
        auto* buffer = new QBuffer(job);
        buffer->setData(file.readAll());
        // Only two types are told apart: a name that does not end in ".html" goes out as
        // JavaScript, extra files included. A listed file of another kind would need its own case
        // here.
        const QByteArray mime =
            name.endsWith(u".html"_s) ? QByteArrayLiteral("text/html") : QByteArrayLiteral("text/javascript");
        job->reply(mime, buffer);
    }

private:
    std::function<QString()> m_directory;
    QSet<QString> m_files;
};

// Closes the media pages' network to all but the loopback host and the media scheme.
class LoopbackOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        const bool allowed = scheme == QLatin1String(kMediaScheme) || scheme == u"blob"_s ||
                             scheme == u"data"_s || url.host() == u"127.0.0.1"_s;
        if (!allowed)
            info.block(true);
    }
};

bool isMediaOrigin(const QUrl& origin) {
    return origin.scheme() == QLatin1String(kMediaScheme) && origin.host() == kHost;
}

// Answers every feature request, so none stays pending. Microphone and camera are granted only to
// the media origin; screen capture, notifications, location and the rest are denied even there.
void grantOrRefuse(QWebEnginePage* page, const QUrl& origin, QWebEnginePage::Feature feature) {
    const bool capture = feature == QWebEnginePage::MediaAudioCapture ||
                         feature == QWebEnginePage::MediaVideoCapture ||
                         feature == QWebEnginePage::MediaAudioVideoCapture;
    page->setFeaturePermission(origin, feature,
                               capture && isMediaOrigin(origin) ? QWebEnginePage::PermissionGrantedByUser
                                                                : QWebEnginePage::PermissionDeniedByUser);
}

// Applied to the session's own page and to each view page it opens, so both play, capture and stay
// awake under the same rules.
void prepareMediaPage(QWebEnginePage* page) {
    // Nobody clicks in a hidden page, so playback must be able to start without a user gesture.
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Lets window.open work without a click; that call is what leads to createWindow() and so
    // fills the view widgets.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // No media page reads a local file.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // Shown in no window, yet not throttled as a background tab.
    page->setVisible(true);
    page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         grantOrRefuse(page, origin, feature);
                     });
}

// The object the page's bridge talks to over the channel.
class PageChannelObject final : public QObject {
    Q_OBJECT

public:
    explicit PageChannelObject(std::function<void(const QString&)> receive, QObject* parent)
        : QObject(parent), m_receive(std::move(receive)) {}

    // Sends by emitting the signal that the page's script listens to. Nothing is queued here, so a
    // message sent before the script has connected to the signal is not delivered later.
    void deliver(const QString& message) { Q_EMIT command(message); }

public Q_SLOTS:
    // Has to stay a public slot: the web channel exposes it to the page's script as a method of
    // "rtcHost".
    void post(const QString& message) {
        if (m_receive)
            m_receive(message);
    }

Q_SIGNALS:
    void command(const QString& message);

private:
    std::function<void(const QString&)> m_receive;
};

class MediaPageImpl;

// The pages still open: closed before the application object goes, ahead of their profile.
QSet<MediaPageImpl*>& openPages() {
    // Built on first use, so the set exists whenever the first page registers itself.
    static QSet<MediaPageImpl*> pages;
    return pages;
}

void closeOpenPages();

// Passes console lines and window.open calls to the session that owns it. The raw owner pointer
// holds because the owner keeps this page in a unique_ptr and so outlives it.
class SessionWebPage final : public QWebEnginePage {
public:
    SessionWebPage(QWebEngineProfile* profile, MediaPageImpl* owner)
        : QWebEnginePage(profile), m_owner(owner) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    MediaPageImpl* m_owner;
};

// One session: a hidden page, its channel and the view widgets waiting for the windows it opens.
// The constructor connects everything before it loads the address, and the destructor undoes it in
// a fixed order.
class MediaPageImpl final : public MediaPage {
public:
    MediaPageImpl(QWebEngineProfile* profile, const QString& query, MediaPageEvents events)
        : m_events(std::move(events)) {
        openPages().insert(this);
        m_page = std::make_unique<SessionWebPage>(profile, this);
        prepareMediaPage(m_page.get());
        m_channel = new QWebChannel(m_page.get());
        m_object = new PageChannelObject(
            [this](const QString& message) {
                if (m_events.message)
                    m_events.message(message);
            },
            m_page.get());
        // Registered before the page loads, so the script finds "rtcHost" as soon as its channel
        // is up.
        m_channel->registerObject(u"rtcHost"_s, m_object);
        m_page->setWebChannel(m_channel);

        // The channel's client script is injected at document creation into the page's own world,
        // so that the page's scripts can already use QWebChannel when they run. If the resource
        // cannot be opened, the page loads without it.
        QFile channelScript(u":/qtwebchannel/qwebchannel.js"_s);
        if (channelScript.open(QIODevice::ReadOnly)) {
            QWebEngineScript script;
            script.setName(u"qwebchannel"_s);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setRunsOnSubFrames(false);
            script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
            m_page->scripts().insert(script);
        }

        // The page is the context object of both connections, so they end with it and cannot call
        // into a session that is gone.
        QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, m_page.get(), [this](bool ok) {
            if (m_events.loadFinished)
                m_events.loadFinished(ok);
        });
        QObject::connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, m_page.get(),
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                             if (m_events.rendererEnded)
                                 m_events.rendererEnded(static_cast<int>(status), exitCode);
                         });

        QUrl url(mediaOrigin() + u"/media_page.html"_s);
        url.setQuery(query);
        m_page->load(url);
    }

    ~MediaPageImpl() override {
        openPages().remove(this);
        // Emptied before anything is torn down, so console lines or signals during the teardown
        // reach no receiver.
        m_events = {};
        // The view widgets with their pages first: they belong to this session's renderer. The
        // views that held them show black.
        for (const QPointer<QWebEngineView>& view : m_views)
            delete view.data();
    }

    void post(const QString& message) override { m_object->deliver(message); }

    // The widget is noted twice: in m_views for deletion with the session and in m_waitingViews
    // until a window.open claims it. Both hold QPointers because the parent may delete the widget
    // first.
    QWidget* createViewWidget(QWidget* parent) override {
        auto* view = new QWebEngineView(parent);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        m_views.push_back(view);
        m_waitingViews.push_back(view);
        return view;
    }

    qint64 rendererPid() const override { return m_page->renderProcessPid(); }

    // Pairs a window.open with the longest waiting widget. With A and B asked for and A deleted
    // since, the null entry is dropped and B gets the page. With nothing waiting it returns null,
    // and the window is not opened.
    QWebEnginePage* openViewPage() {
        while (!m_waitingViews.empty() && !m_waitingViews.front())
            m_waitingViews.pop_front();
        if (m_waitingViews.empty())
            return nullptr;
        QPointer<QWebEngineView> view = m_waitingViews.front();
        m_waitingViews.pop_front();
        // Shares the session's profile, and with it the scheme handler and the network rule. The
        // view is the parent, so the page goes with its widget.
        auto* page = new QWebEnginePage(m_page->profile(), view);
        prepareMediaPage(page);
        view->setPage(page);
        return page;
    }

    void console(int level, const QString& text, int line, const QString& source) {
        if (m_events.console)
            m_events.console(level, text, line, source);
    }

private:
    // Declared ahead of m_page so that it is destroyed after it; the page may still call console()
    // while it closes.
    MediaPageEvents m_events;
    std::unique_ptr<SessionWebPage> m_page;
    QWebChannel* m_channel = nullptr;
    PageChannelObject* m_object = nullptr;
    std::vector<QPointer<QWebEngineView>> m_views;
    std::deque<QPointer<QWebEngineView>> m_waitingViews;
};

void closeOpenPages() {
    // Moves the set out first: each destructor removes its page from openPages(), which must not
    // be the set this loop walks.
    const QSet<MediaPageImpl*> pages = std::exchange(openPages(), {});
    for (MediaPageImpl* page : pages)
        delete page;
}

void SessionWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                              int line, const QString& source) {
    m_owner->console(static_cast<int>(level), message, line, source);
}

QWebEnginePage* SessionWebPage::createWindow(WebWindowType) {
    return m_owner->openViewPage();
}

}  // namespace

class RtcPagePlugin : public QObject, public RtcPageModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZUVARO_RTC_PAGE_MODULE_IID)
    Q_INTERFACES(zuvaro::modules::RtcPageModule)

public:
    // Runs as the module loads, because both the scheme and the graphics interface must be chosen
    // before the first web-engine object or Quick window exists.
    RtcPagePlugin() {
        registerMediaScheme();
        // Qt WebEngine draws through Qt Quick: on OpenGL, or in software where the environment
        // asks for Qt Quick's software backend (a platform without OpenGL).
        if (qEnvironmentVariable("QT_QUICK_BACKEND") == u"software"_s)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        else if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }

    void setUp(MediaPageSetup setup, const QStringList& extraFiles) override {
        if (m_profile)
            return;
        // Off the record: nothing of the media pages is stored; apart from the web views' profile.
        m_profile = new QWebEngineProfile(QCoreApplication::instance());
        // Post routines run while the application object is being destroyed but before its
        // children are deleted; the profile is one of those children, and a page must not outlive
        // its profile.
        qAddPostRoutine(closeOpenPages);
        QSet<QString> files(kServedFiles.cbegin(), kServedFiles.cend());
        for (const QString& name : extraFiles)
            files.insert(name);
        m_profile->installUrlSchemeHandler(
            kMediaScheme, new MediaSchemeHandler(std::move(setup.assetDirectory), files, m_profile));
        if (setup.loopbackOnly)
            m_profile->setUrlRequestInterceptor(new LoopbackOnlyInterceptor(m_profile));
    }

    // The caller owns the returned page. Pages it has not deleted by the application's end are
    // deleted by closeOpenPages(), after which its pointers to them no longer hold.
    MediaPage* createPage(const QString& query, MediaPageEvents events) override {
        if (!m_profile)
            setUp({}, {});
        return new MediaPageImpl(m_profile, query, std::move(events));
    }

    QString chromiumVersion() const override { return QString::fromLatin1(qWebEngineChromiumVersion()); }

private:
    // Turns null when the application object deletes the profile.
    QPointer<QWebEngineProfile> m_profile;
};

}  // namespace zuvaro::modules

#include "rtc_page_module.moc"
