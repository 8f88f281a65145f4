// The portal page over the real web view plug-in and Qt WebEngine, off screen: the client's
// "webview" channel is carried to a plug-in host as the program's one messenger would, and the
// portal is a small page the service double serves.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/features/portal/pages/custom_portal_page.h"
#include "app/shared/views/web_view_controller.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/plugin_host.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr int kLoadTimeoutMs = 30000;

// A title, an image and a link to a local file that the page follows by itself.
const char kPortalPage[] =
    "<html><head><title>Zuvaro Hub</title></head><body>"
    "<h1>Hub</h1><img src=\"hub.png\" width=\"32\" height=\"32\">"
    "<a id=\"local\" href=\"file:///etc/hostname\">local file</a>"
    "<script>window.addEventListener('load', function () {"
    " document.getElementById('local').click();"
    " setTimeout(function () { document.title = 'Zuvaro Hub, still here'; }, 400); });"
    "</script></body></html>";

}  // namespace

class TstPortalWebEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void loadsTheServedPortal();
    void failedLoadsShowTheCard_data();
    void failedLoadsShowTheCard();

private:
    std::unique_ptr<CustomPortalPage> openPortal(const QString& url);

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<plugins::test::PluginHost> m_host;
    std::unique_ptr<ProviderContainer> m_container;
};

void TstPortalWebEngine::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    QByteArray png;
    {
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(QColor(0x33, 0x99, 0xFF));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
    }
    testing::seedFakeMediaFile(m_env->service, u"portal"_s, u"index.html"_s, QByteArray(kPortalPage),
                               "text/html");
    testing::seedFakeMediaFile(m_env->service, u"portal"_s, u"hub.png"_s, png, "image/png");
    m_host = std::make_unique<plugins::test::PluginHost>();
    m_host->window.resize(900, 700);
    m_host->window.show();
    // The page stands in for the application's own view here.
    m_host->window.findChild<engine::EngineView*>()->hide();
    // The client's calls go to the host, and the host's events come back to the client.
    engine::BinaryMessenger* host = &m_host->messenger;
    engine::MethodChannel(u"webview"_s)
        .setMethodCallHandler([host](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            co_return co_await engine::MethodChannel(u"webview"_s, host)
                .invokeMethod(call.method, call.arguments);
        });
    engine::MethodChannel(u"webview/events"_s, host)
        .setMethodCallHandler([](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            co_return co_await engine::MethodChannel(u"webview/events"_s)
                .invokeMethod(call.method, call.arguments);
        });
}

void TstPortalWebEngine::cleanup() {
    m_container.reset();
    engine::MethodChannel(u"webview"_s).setMethodCallHandler({});
    m_host.reset();
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

std::unique_ptr<CustomPortalPage> TstPortalWebEngine::openPortal(const QString& url) {
    QJsonObject settings = testing::defaultSettingsDocument();
    settings.insert(u"custom_portal_enabled"_s, true);
    settings.insert(u"custom_portal_url"_s, url);
    settings.insert(u"custom_portal_title"_s, u"Hub"_s);
    testing::setSettingsDocument(m_env->service, settings);
    m_container = testing::clientContainer(m_env->service, m_env->dir.filePath(u"client.ini"_s));
    // The language holder reads the stored choice first; English goes over it.
    m_container->read(languageProvider);
    m_env->settleIo();
    m_container->read(languageProvider).setLanguage(AppLanguage::en);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // In the host's window, as the shell shows it: the plug-in's view goes over its slot.
    auto page = std::make_unique<CustomPortalPage>(*m_container, true, &m_host->window);
    page->setGeometry(0, 0, 900, 700);
    page->show();
    return page;
}

void TstPortalWebEngine::loadsTheServedPortal() {
    const QString url = m_env->service.baseUrl().toString() + u"/media/uploads/portal/index.html"_s;
    auto page = openPortal(url);
    QVERIFY(m_env->advanceUntil([&] { return page->content() != nullptr; }, std::chrono::seconds(5),
                                std::chrono::milliseconds(50)));
    CustomPortalContent* content = page->content();
    QTRY_VERIFY(content->webView());
    QSignalSpy titles(content->webView(), &WebViewController::titleChanged);
    QSignalSpy addresses(content->webView(), &WebViewController::urlChanged);
    QTRY_VERIFY_WITH_TIMEOUT(content->viewState().ready, kLoadTimeoutMs);
    QVERIFY(!content->showsFallback());
    QTRY_VERIFY_WITH_TIMEOUT(!content->viewState().loading, kLoadTimeoutMs);
    QVERIFY(content->webViewShown());
    // The page's link to a local file goes nowhere: the page is still the portal.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QList<QVariant>& title : std::as_const(titles)) {
                if (title.first().toString() == u"Zuvaro Hub, still here") {
                    return true;
                }
            }
            return false;
        }(),
        kLoadTimeoutMs);
    for (const QList<QVariant>& address : std::as_const(addresses)) {
        QVERIFY2(!address.first().toString().startsWith(u"file:"_s), qPrintable(address.first().toString()));
    }
    QVERIFY(!content->showsFallback());
    QVERIFY(!m_env->service.requestsTo(u"/media/uploads/portal/hub.png"_s).isEmpty());
    // The view sits over the page's slot in the window.
    auto* slot = page->findChild<QWidget*>(u"PortalWebSlot"_s);
    QVERIFY(slot);
    QWidget* view = nullptr;
    for (QWidget* child : m_host->window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->inherits("QWebEngineView")) {
            view = child;
        }
    }
    QVERIFY(view);
    QTRY_COMPARE(view->geometry(), QRect(slot->mapTo(&m_host->window, QPoint(0, 0)), slot->size()));
    QVERIFY(view->isVisible());
    // The open-in-browser button stays clear of the view, which is drawn above every widget.
    auto* open = page->findChild<QWidget*>(u"PortalOpenInBrowser"_s);
    QVERIFY(!QRect(open->mapTo(&m_host->window, QPoint(0, 0)), open->size()).intersects(view->geometry()));
    // Once the page has painted its picture.
    const auto painted = [&] {
        const QImage shot = m_host->window.grab().toImage();
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                if (shot.pixelColor(x, y) == QColor(0x33, 0x99, 0xFF)) {
                    return true;
                }
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(painted(), kLoadTimeoutMs);
    QVERIFY(!testing::saveScreenshot(m_host->window, testing::screenshotFolder(u"portal"_s),
                                     u"portal_loaded_en_light"_s)
                 .isEmpty());
}

void TstPortalWebEngine::failedLoadsShowTheCard_data() {
    QTest::addColumn<QString>("path");  // after the double's address; empty: a closed port
    QTest::newRow("404 path") << u"/media/uploads/portal/missing.html"_s;
    QTest::newRow("closed port") << QString();
}

void TstPortalWebEngine::failedLoadsShowTheCard() {
    QFETCH(QString, path);
    const QString url =
        path.isEmpty() ? u"http://127.0.0.1:9/"_s : m_env->service.baseUrl().toString() + path;
    auto page = openPortal(url);
    QVERIFY(m_env->advanceUntil([&] { return page->content() != nullptr; }, std::chrono::seconds(5),
                                std::chrono::milliseconds(50)));
    QTRY_VERIFY_WITH_TIMEOUT(page->content()->showsFallback(), kLoadTimeoutMs);
    QCOMPARE(page->content()->fallbackMessage(),
             u"Page failed to load. Open the website directly instead."_s);
    QVERIFY(!page->content()->webViewShown());
}

ZUVARO_TEST_MAIN(TstPortalWebEngine)
#include "tst_portal_web_engine.moc"
