// The portal page off screen over a client of the service double: its body by the settings'
// state, the address rules, and the embedded view's initialisation and loads against a handler
// that plays the web view plug-in on its channel, with the URL launcher's channel recorded.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/portal/pages/custom_portal_page.h"
#include "app/shared/views/web_view_controller.h"
#include "app/shared/views/web_view_slot.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QCborMap>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QCoroSignal>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Lets Qt Test carry the enum through a data column and QFETCH. The macro has to stand outside any
// namespace and name the type in full.
Q_DECLARE_METATYPE(zuvaro::app::CustomPortalPage::Body)

namespace {

// The web view plug-in as a test plays it: every call recorded, the runtime's version chosen,
// and the version or a load held until released.
struct WebViewScript {
    // Text that is not blank stands for an installed runtime; a case sets a blank one to play a
    // computer without it.
    QString version = u"120.0.6099.268"_s;
    // Looked at when the version is asked for, so a case sets it before it shows the content.
    bool holdVersion = false;
    bool refuseLoads = false;
    QList<engine::MethodCall> calls;
    // Set only while a version call is being held. Cases wait for it to become callable, which
    // tells them that the call has arrived.
    std::function<void()> releaseVersion;

    // The calls for the view `id` and those for no view, as "create setVisible ...", without
    // the bounds the view follows.
    QString methodsOf(int id) const {
        // A call without an id, such as runtimeVersion, counts for every view. With
        // runtimeVersion, create for view 3, setBounds for view 3 and loadUrl for view 4, asking
        // for 3 gives "runtimeVersion create".
        QStringList names;
        for (const engine::MethodCall& call : calls) {
            const QCborValue callId = call.arguments.toMap().value(u"id"_s);
            if (call.method != u"setBounds" && (callId.isUndefined() || callId.toInteger() == id)) {
                names.append(call.method);
            }
        }
        return names.join(u' ');
    }
    // The calls of all views together, setBounds included, so it suits counting or a case with a
    // single view.
    QStringList methods() const {
        QStringList names;
        for (const engine::MethodCall& call : calls) {
            names.append(call.method);
        }
        return names;
    }
    // In order and across all views. Refused loads are listed too, as the handler records a call
    // before it answers.
    QStringList loadedUrls() const {
        QStringList urls;
        for (const engine::MethodCall& call : calls) {
            if (call.method == u"loadUrl") {
                urls.append(call.arguments.toMap().value(u"url"_s).toString());
            }
        }
        return urls;
    }
};

// Resumes a waiting handler once.
class Gate : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

// A settings API that fails every read, as a broken service would.
class FailingSettingsApi : public SystemSettingsApi {
public:
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is therefore stored in the task and raised where the task is awaited, as with a
    // failed request; without it the throw would hit the caller directly.
    QCoro::Task<SettingsApiReply> get(const QString&) override {
        throw std::runtime_error("settings unreachable");
        co_return SettingsApiReply{};
    }
    QCoro::Task<SettingsApiReply> post(const QString&) override { co_return SettingsApiReply{}; }
};

// Starts from the default document and replaces three entries, so the other settings keep values
// the client can read.
QJsonObject portalSettings(bool enabled, const QString& url, const QString& title = u"Hub"_s) {
    QJsonObject document = testing::defaultSettingsDocument();
    document.insert(u"custom_portal_enabled"_s, enabled);
    document.insert(u"custom_portal_url"_s, url);
    document.insert(u"custom_portal_title"_s, title);
    return document;
}

}  // namespace

// The cases work on two levels. Some start a whole client over the service double, open the page
// and wait with settle(); the others build CustomPortalContent alone and poll with QTRY. Both end
// at the same handler on the web view channel, whose record in m_web shows what the view was told
// and in which order.
class TstPortalPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void bodyByTheSettings_data();
    void bodyByTheSettings();
    void normalizeUrl_data();
    void normalizeUrl();
    void emptyAddressShowsTheCard();
    void missingRuntimeShowsTheCard();
    void closedWhileTheRuntimeIsRead();
    void becomesReadyInOneInitialisation();
    void addressChanges();
    void followsReplacedSettings();
    void aNewLanguageKeepsTheView();
    void quickInitializeRunsOnce();
    void loadErrorShowsTheCard();
    void openInTheSystemBrowser();
    void lockGateHidesTheView();
    void screenshots_data();
    void screenshots();

private:
    void startClient(const QJsonObject& settings, bool failing = false);
    std::unique_ptr<CustomPortalPage> makePage(bool embedded = true);
    void installWebView();
    // Waits by way of the environment, which the client's requests depend on, so it can be used
    // only between init and cleanup. A limit that runs out gives false, which the cases turn into
    // a failure with QVERIFY.
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return m_env->advanceUntil(done, limit, 50ms);
    }

    std::unique_ptr<ApiEnvironment> m_env;
    // Built over the service inside m_env, so it is declared after it and goes before it.
    std::unique_ptr<ProviderContainer> m_container;
    // The channel handler keeps a pointer to this member. Cases start a new record by assigning a
    // new script to it, which leaves the address as it was.
    WebViewScript m_web;
    QStringList m_launched;
    AppLanguage m_languageChoice = AppLanguage::en;
    // Numbers the settings files, so a second client started in the same case does not read what
    // the first one stored.
    int m_installs = 0;
};

void TstPortalPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_languageChoice = AppLanguage::en;
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // Clears the calls, the holds and the chosen version together, so no case inherits another's
    // script.
    m_web = WebViewScript{};
    m_launched.clear();
    QStringList* launched = &m_launched;
    // The channel object is a temporary. The handler stays registered under the channel's name
    // after it is gone, which is why cleanup can remove it through another temporary.
    engine::MethodChannel(u"url_launcher"_s)
        .setMethodCallHandler([launched](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method == u"launch") {
                launched->append(call.arguments.toMap().value(u"url"_s).toString());
            }
            co_return engine::MethodResult::success(true);
        });
    installWebView();
}

void TstPortalPage::cleanup() {
    // The switch is static. A case that failed while it was on would otherwise hide the web views
    // of the cases after it.
    WebViewSlot::setWebViewsSuppressed(false);
    m_container.reset();
    // What the case's views still tell the web view plug-in lands in this case's record.
    m_env->settleIo();
    // The handlers hold pointers to members of this test, so they are removed, but only after the
    // last calls have been received.
    engine::MethodChannel(u"webview"_s).setMethodCallHandler({});
    engine::MethodChannel(u"url_launcher"_s).setMethodCallHandler({});
    // Last of the three, because the container used its service and the wait above needed it.
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstPortalPage::installWebView() {
    WebViewScript* script = &m_web;
    engine::MethodChannel(u"webview"_s)
        .setMethodCallHandler([script](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // Recorded before any decision, so held and refused calls are in the list as well.
            script->calls.append(call);
            if (call.method == u"runtimeVersion") {
                if (script->holdVersion) {
                    // The gate lives in the suspended coroutine's frame, so the reference in the
                    // function below stays good for as long as the call is held.
                    Gate gate;
                    script->releaseVersion = [&gate] { Q_EMIT gate.opened(); };
                    co_await qCoro(&gate, &Gate::opened);
                    // Emptied before the gate goes out of scope, so a callable function keeps
                    // meaning that a call is waiting.
                    script->releaseVersion = {};
                }
                // Read after the wait, so the answer is the version set at the time of release.
                co_return engine::MethodResult::success(script->version);
            }
            // Only loading fails; creating the view and the calls around it still succeed, so the
            // failure falls on the first load.
            if (call.method == u"loadUrl" && script->refuseLoads) {
                co_return engine::MethodResult::error(u"unsupported-scheme"_s);
            }
            co_return engine::MethodResult::success(true);
        });
}

void TstPortalPage::startClient(const QJsonObject& settings, bool failing) {
    // The document is in place before the client exists, so its first read already gets these
    // settings.
    testing::setSettingsDocument(m_env->service, settings);
    m_container =
        testing::clientContainer(m_env->service, m_env->dir.filePath(u"client%1.ini"_s.arg(++m_installs)));
    // The override has to come before anything reads the provider, or the real API would already
    // be in use.
    if (failing) {
        m_container->overrideProvider(systemSettingsApiProvider, [](ProviderContainer&) {
            return std::make_unique<FailingSettingsApi>();
        });
    }
    // The language holder reads the stored choice first; the test's language goes over it.
    m_container->read(languageProvider);
    // The stored choice has to be read to the end first. Otherwise it could arrive late and
    // replace the language set on the next line.
    QVERIFY(m_env->settleIo());
    m_container->read(languageProvider).setLanguage(m_languageChoice);
    AppLocalizations::setCurrentLanguage(m_languageChoice);
}

std::unique_ptr<CustomPortalPage> TstPortalPage::makePage(bool embedded) {
    // The page works on the container itself, so it must be gone before m_container is reset.
    auto page = std::make_unique<CustomPortalPage>(*m_container, embedded);
    page->resize(800, 600);
    // Showing matters beyond the looks: the embedded content starts its initialisation when it is
    // first shown.
    page->show();
    return page;
}

void TstPortalPage::bodyByTheSettings_data() {
    QTest::addColumn<QString>("settings");  // "held", "failing", or the portal's state
    QTest::addColumn<CustomPortalPage::Body>("body");
    QTest::addColumn<QString>("title");
    // While the settings are pending or have failed, no portal title is known and the page falls
    // back to "Portal". The rows with settings show "Hub", even where the portal is unavailable.
    QTest::newRow("loading") << u"held"_s << CustomPortalPage::Body::loading << u"Portal"_s;
    QTest::newRow("failed") << u"failing"_s << CustomPortalPage::Body::unavailable << u"Portal"_s;
    QTest::newRow("disabled") << u"disabled"_s << CustomPortalPage::Body::unavailable << u"Hub"_s;
    QTest::newRow("enabled without an address")
        << u"no address"_s << CustomPortalPage::Body::unavailable << u"Hub"_s;
    QTest::newRow("enabled") << u"enabled"_s << CustomPortalPage::Body::content << u"Hub"_s;
}

void TstPortalPage::bodyByTheSettings() {
    QFETCH(QString, settings);
    QFETCH(CustomPortalPage::Body, body);
    QFETCH(QString, title);
    // Scripted before the client starts, so that the first request for the settings is already
    // caught.
    if (settings == u"held") {
        m_env->service.scriptHoldAnswer(u"/api/v1/app/settings"_s);
    }
    // The row "no address" passes two spaces, which only trimming reveals as empty. The row
    // "disabled" keeps hub.test, so there it is the switch alone that makes the portal
    // unavailable.
    startClient(portalSettings(settings != u"disabled", settings == u"no address" ? u"  "_s : u"hub.test"_s),
                settings == u"failing");
    auto page = makePage();
    // The held row never leaves loading, so waiting for another body would only time out. It waits
    // until the service holds the one request instead.
    if (settings == u"held") {
        QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    } else {
        QVERIFY(settle([&] { return page->body() != CustomPortalPage::Body::loading; }));
    }
    QCOMPARE(page->body(), body);
    QCOMPARE(page->title(), title);
    if (body == CustomPortalPage::Body::unavailable) {
        auto* message = page->findChild<QLabel*>(u"PortalUnavailableMessage"_s);
        QVERIFY(message);
        // The same notice for a failed read, a disabled portal and a missing address.
        QCOMPARE(message->text(), AppLocalizations(AppLanguage::en).get(u"portal_disabled_hint"));
        QCOMPARE(page->findChild<QLabel*>(u"PortalUnavailableTitle"_s)->text(), u"Portal unavailable"_s);
    }
    if (body == CustomPortalPage::Body::content) {
        // Content is shown before its view is ready, so the load is checked only after readiness.
        QVERIFY(settle([&] { return page->content()->viewState().ready; }));
        QCOMPARE(m_web.loadedUrls(), QStringList{u"https://hub.test"_s});
    }
    // Lets the waiting request finish before the page and the client are taken down.
    if (settings == u"held") {
        m_env->service.releaseHeldAnswers();
    }
}

void TstPortalPage::normalizeUrl_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("no scheme") << u"example.org"_s << u"https://example.org"_s;
    QTest::newRow("http with spaces") << u" http://x.test "_s << u"http://x.test"_s;
    QTest::newRow("https") << u"https://x.test/a?b=c"_s << u"https://x.test/a?b=c"_s;
    QTest::newRow("scheme in capitals") << u"HTTPS://x.test"_s << u"https://HTTPS://x.test"_s;
    QTest::newRow("empty") << u"   "_s << QString();
}

void TstPortalPage::normalizeUrl() {
    QFETCH(QString, address);
    QFETCH(QString, normalized);
    QCOMPARE(CustomPortalPage::normalizeUrl(address), normalized);
    // With nothing to load the view would never become ready, so the second half does not apply to
    // this row.
    if (normalized.isEmpty()) {
        return;
    }
    // The view loads it so.
    CustomPortalContent content(u"Hub"_s, address, true);
    content.resize(600, 400);
    content.show();
    QTRY_VERIFY(content.viewState().ready);
    QCOMPARE(m_web.loadedUrls(), QStringList{normalized});
}

void TstPortalPage::emptyAddressShowsTheCard() {
    CustomPortalContent content(u"Hub"_s, u"  "_s, false);
    content.resize(600, 400);
    content.show();
    QTRY_VERIFY(content.showsFallback());
    QCOMPARE(content.fallbackMessage(), u"No website URL is configured"_s);
    // A missing address ends the start for good: the content is neither ready nor still loading,
    // and no load was tried.
    QVERIFY(!content.viewState().ready);
    QVERIFY(!content.viewState().loading);
    QVERIFY(m_web.loadedUrls().isEmpty());
}

void TstPortalPage::missingRuntimeShowsTheCard() {
    // A blank answer, not an error, is how the absence of the runtime shows itself.
    m_web.version = u"  "_s;
    CustomPortalContent content(u"Hub"_s, u"hub.test"_s, true);
    content.resize(600, 400);
    content.show();
    QTRY_VERIFY(content.showsFallback());
    QCOMPARE(content.fallbackMessage(), u"The web view could not be started on this computer"_s);
    // The start stops after the question for the version, so no view is created that would have to
    // be disposed of.
    QCOMPARE(m_web.methodsOf(content.webView()->id()), u"runtimeVersion"_s);
    auto* card = content.findChild<QWidget*>(u"PortalFallbackCard"_s);
    QVERIFY(card);
    QVERIFY(card->width() <= 420);
    auto* open = content.findChild<QPushButton*>(u"PortalOpenDirectly"_s);
    QCOMPARE(open->text(), u"Open Directly"_s);
    QCOMPARE(open->height(), 46);
    QTest::mouseClick(open, Qt::LeftButton);
    QTRY_COMPARE(m_launched, QStringList{u"https://hub.test"_s});
}

void TstPortalPage::closedWhileTheRuntimeIsRead() {
    m_web.holdVersion = true;
    auto content = std::make_unique<CustomPortalContent>(u"Hub"_s, u"hub.test"_s, true);
    content->show();
    // From here the initialisation is known to be waiting for the version, the moment at which the
    // content is destroyed.
    QTRY_VERIFY(m_web.releaseVersion);
    QVERIFY(content->viewState().initializing);
    content.reset();
    m_web.releaseVersion();
    // Gives the answered call and anything it might set off a chance to run. Comparing right away
    // would miss a create that comes late.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_web.methods(), QStringList{u"runtimeVersion"_s});
}

void TstPortalPage::becomesReadyInOneInitialisation() {
    CustomPortalContent content(u"Hub"_s, u"hub.test"_s, true);
    content.resize(600, 400);
    content.show();
    QTRY_VERIFY(content.viewState().ready);
    // The order is the point: the runtime is checked before a view is created, and the background
    // is set before the page loads. Polled because the last setVisible may follow readiness.
    QTRY_COMPARE(m_web.methodsOf(content.webView()->id()),
                 u"runtimeVersion create setVisible setBackgroundColor loadUrl setVisible"_s);
    for (const engine::MethodCall& call : std::as_const(m_web.calls)) {
        if (call.method == u"create") {
            QVERIFY(!call.arguments.toMap().contains(u"url"_s));  // a blank view
        }
        if (call.method == u"setBackgroundColor") {
            // The cast matches the type toInteger() returns, as QCOMPARE does not compare
            // different types. The value does not fit a signed 32-bit integer, so it must travel
            // as a wider one.
            QCOMPARE(call.arguments.toMap().value(u"color"_s).toInteger(), qint64(0xFFFFFFFF));
        }
    }
    QVERIFY(content.webViewShown());
    // The loading bar follows the view's loading events.
    WebViewController* view = content.webView();
    // The event is handed straight to the controller, without the channel, so its effect can be
    // checked at once.
    view->handleEvent(u"onLoadStarted"_s, {});
    QVERIFY(content.viewState().loading);
    QVERIFY(content.findChild<QWidget*>(u"PortalLoadingBar"_s)->isVisible());
    view->handleEvent(u"onLoadFinished"_s, {{u"ok"_s, true}});
    QVERIFY(!content.viewState().loading);
    QVERIFY(!content.findChild<QWidget*>(u"PortalLoadingBar"_s)->isVisible());
    auto* open = content.findChild<QToolButton*>(u"PortalOpenInBrowser"_s);
    QCOMPARE(open->toolTip(), u"Open in system browser"_s);
    QVERIFY(open->width() >= 42 && open->height() >= 42);
    // QRect::right() is the last column inside, hence the extra 1. At a width of 600 a margin of
    // 12 gives 587, and at a height of 400 the bottom edge is 387.
    QCOMPARE(open->geometry().right(), content.width() - 12 - 1);
    QCOMPARE(open->geometry().bottom(), content.height() - 12 - 1);
    // The view's place keeps clear of the loading strip and the button's row.
    auto* slot = content.findChild<QWidget*>(u"PortalWebSlot"_s);
    QCOMPARE(slot->geometry().top(), 2);
    QVERIFY(slot->geometry().bottom() < open->geometry().top());
}

void TstPortalPage::addressChanges() {
    // While ready: the same view loads the new address.
    CustomPortalContent ready(u"Hub"_s, u"hub.test"_s, true);
    ready.show();
    QTRY_VERIFY(ready.viewState().ready);
    // The expression works out to "hub.test", the address already loaded, so the count of loads
    // stays at 1.
    ready.setPortal(u"Hub"_s, u" https://hub.test "_s.trimmed().replace(u"https://"_s, QString()));
    QCOMPARE(ready.viewState().loads, 1);  // the same address normalised: nothing
    ready.setPortal(u"Hub"_s, u"next.test"_s);
    QTRY_COMPARE(m_web.loadedUrls().size(), 2);
    // The two counters tell a reload from a restart: a second load within the first
    // initialisation.
    QCOMPARE(ready.viewState().loads, 2);
    QCOMPARE(ready.viewState().initializeRuns, 1);
    QCOMPARE(m_web.methods().count(u"create"_s), 1);
    QCOMPARE(m_web.loadedUrls().join(u' '), u"https://hub.test https://next.test"_s);

    // Before readiness: the initialisation starts again (at once when none runs).
    m_web = WebViewScript{};
    // The content built above is still alive, but it has loaded its address, so the new record
    // shows only the loads of the one below.
    m_web.holdVersion = true;
    CustomPortalContent starting(u"Hub"_s, u"one.test"_s, true);
    starting.show();
    QTRY_VERIFY(m_web.releaseVersion);
    starting.setPortal(u"Hub"_s, u"two.test"_s);  // one still runs: returns at once
    QCOMPARE(starting.viewState().initializeRuns, 1);
    // Lifted before the release, because the initialisation that starts over asks for the version
    // again and would otherwise be held a second time.
    m_web.holdVersion = false;
    m_web.releaseVersion();
    QTRY_VERIFY(starting.viewState().ready);
    // The first address was overtaken while the version was pending, so it must not be loaded even
    // briefly.
    QCOMPARE(m_web.loadedUrls(), QStringList{u"https://two.test"_s});
}

void TstPortalPage::followsReplacedSettings() {
    startClient(portalSettings(true, u"hub.test"_s));
    auto page = makePage();
    // The page has no content until the settings arrive, so the pointer is tested before the
    // state.
    QVERIFY(settle([&] { return page->content() && page->content()->viewState().ready; }));
    CustomPortalContent* content = page->content();
    // The service's settings change: a forced read, then the provider rebuilt as a refresh does.
    testing::setSettingsDocument(m_env->service, portalSettings(true, u"next.test"_s, u"Next hub"_s));
    auto refresh = [](SystemSettingsService& service) -> QCoro::Task<bool> {
        co_await service.getSettings(true);
        co_return true;
    };
    QVERIFY(m_env->advance(1s));  // past the REST client's throttle of a repeated read
    // Started without blocking, so settle() can keep the environment going while the read is under
    // way.
    auto read = startTask(refresh(m_container->read(systemSettingsServiceProvider)));
    QVERIFY(settle([&] { return read->done(); }));
    // The forced read renews what the service knows; the page hears of it only when the provider
    // is built again.
    m_container->invalidate(systemSettingsProvider);
    QVERIFY(settle([&] { return m_web.loadedUrls().size() == 2; }));
    QCOMPARE(page->content(), content);  // the same view
    QCOMPARE(page->title(), u"Next hub"_s);
    QCOMPARE(m_web.loadedUrls().join(u' '), u"https://hub.test https://next.test"_s);
    QCOMPARE(m_web.methods().count(u"create"_s), 1);

    // Turned off: the notice replaces the view.
    testing::setSettingsDocument(m_env->service, portalSettings(false, u"next.test"_s));
    // The second read needs its own pause, as the throttle counts from the one before.
    QVERIFY(m_env->advance(1s));
    auto again = startTask(refresh(m_container->read(systemSettingsServiceProvider)));
    QVERIFY(settle([&] { return again->done(); }));
    m_container->invalidate(systemSettingsProvider);
    QVERIFY(settle([&] { return page->body() == CustomPortalPage::Body::unavailable; }));
    // The view must also be released in the plug-in, not just covered by the notice.
    QTRY_VERIFY(m_web.methods().contains(u"dispose"_s));
}

// A language chosen while the site shows changes the page's texts only: the same web view, never
// loaded again, so what the user opened in it stays; a card shown takes the new language too.
void TstPortalPage::aNewLanguageKeepsTheView() {
    // The portal has no title here, so the page uses its own translated one. A title from the
    // settings, such as "Hub", would not show the change of language.
    startClient(portalSettings(true, u"hub.test"_s, QString()));
    auto page = makePage();
    QVERIFY(settle([&] { return page->content() && page->content()->viewState().ready; }));
    // Becomes null if the content is deleted, so a new object that happened to get the same
    // address could not be taken for the old one.
    const QPointer<CustomPortalContent> content = page->content();
    const int viewId = content->webView()->id();
    QCOMPARE(page->title(), u"Website"_s);
    m_container->read(languageProvider).setLanguage(AppLanguage::zhTW);
    QCOMPARE(page->content(), content.data());
    QCOMPARE(content->webView()->id(), viewId);
    QCOMPARE(page->title(), u"網站"_s);
    QCOMPARE(content->findChild<QToolButton*>(u"PortalOpenInBrowser"_s)->toolTip(), u"在系統瀏覽器開啟"_s);
    // Lets calls still under way reach the record; otherwise a create or dispose set off by the
    // change could go uncounted.
    QCoreApplication::processEvents();
    QCOMPARE(m_web.methods().count(u"create"_s), 1);
    QCOMPARE(m_web.methods().count(u"dispose"_s), 0);
    QCOMPARE(m_web.loadedUrls(), QStringList{u"https://hub.test"_s});
    QVERIFY(content->viewState().ready);
    QVERIFY(content->webViewShown());

    // The card after a load error: its texts in the new language, the view kept behind it.
    content->webView()->handleEvent(u"onLoadError"_s, {{u"code"_s, 500}, {u"description"_s, u"down"_s}});
    QVERIFY(content->showsFallback());
    m_container->read(languageProvider).setLanguage(AppLanguage::zhCN);
    QCOMPARE(page->content(), content.data());
    QCOMPARE(content->fallbackMessage(), u"页面加载失败，可直接打开网站"_s);
    QCOMPARE(content->findChild<QPushButton*>(u"PortalOpenDirectly"_s)->text(), u"直接打开"_s);
    QCOMPARE(content->findChild<QLabel*>(u"PortalFallbackTitle"_s)->text(), u"网站"_s);
    // Still one create and no dispose after an error and two changes of language.
    QCOMPARE(m_web.methods().count(u"create"_s), 1);
    QCOMPARE(m_web.methods().count(u"dispose"_s), 0);
}

void TstPortalPage::quickInitializeRunsOnce() {
    m_web.holdVersion = true;
    CustomPortalContent content(u"Hub"_s, u"hub.test"_s, true);
    content.show();  // the first showing initialises
    QTRY_VERIFY(m_web.releaseVersion);
    // With the showing that makes three starts while the first is still waiting. The later ones
    // must return without a run of their own.
    content.initialize();
    content.initialize();
    QCOMPARE(content.viewState().initializeRuns, 1);
    m_web.holdVersion = false;
    m_web.releaseVersion();
    QTRY_VERIFY(content.viewState().ready);
    // The counter could be right while the work was done twice, so the calls to the plug-in are
    // counted too.
    QCOMPARE(m_web.methods().count(u"runtimeVersion"_s), 1);
    QCOMPARE(m_web.methods().count(u"create"_s), 1);
}

void TstPortalPage::loadErrorShowsTheCard() {
    CustomPortalContent content(u""_s, u"hub.test"_s, true);
    content.show();
    QTRY_VERIFY(content.viewState().ready);
    content.webView()->handleEvent(u"onLoadError"_s, {{u"code"_s, 404}, {u"description"_s, u"Not Found"_s}});
    QVERIFY(content.showsFallback());
    QCOMPARE(content.fallbackMessage(), u"Page failed to load. Open the website directly instead."_s);
    // The web view is hidden as well, so that it does not cover the card.
    QVERIFY(!content.webViewShown());
    // Without a portal title the card uses a text of its own.
    QCOMPARE(content.findChild<QLabel*>(u"PortalFallbackTitle"_s)->text(), u"Open Website"_s);
    // A new address clears the card and loads again in the same view.
    content.setPortal(QString(), u"other.test"_s);
    QTRY_VERIFY(!content.showsFallback());
    QCOMPARE(m_web.methods().count(u"create"_s), 1);

    // A refused first load is the same failure.
    m_web = WebViewScript{};
    // Here the failure is the answer to loadUrl itself, with no onLoadError event; both ways must
    // end in the same card.
    m_web.refuseLoads = true;
    CustomPortalContent refused(u"Hub"_s, u"hub.test"_s, true);
    refused.show();
    QTRY_VERIFY(refused.showsFallback());
    QCOMPARE(refused.fallbackMessage(), u"Page failed to load. Open the website directly instead."_s);
}

void TstPortalPage::openInTheSystemBrowser() {
    m_web.holdVersion = true;
    // The address keeps its http scheme and loses its spaces on the way to the launcher.
    CustomPortalContent content(u"Hub"_s, u" http://hub.test/x "_s, true);
    content.resize(600, 400);
    content.show();
    QTRY_VERIFY(m_web.releaseVersion);
    // While still loading.
    QTest::mouseClick(content.findChild<QToolButton*>(u"PortalOpenInBrowser"_s), Qt::LeftButton);
    QTRY_COMPARE(m_launched, QStringList{u"http://hub.test/x"_s});
    // Lets the held version call end within the case.
    m_web.releaseVersion();
}

void TstPortalPage::lockGateHidesTheView() {
    CustomPortalContent content(u"Hub"_s, u"hub.test"_s, true);
    content.show();
    QTRY_VERIFY(content.viewState().ready);
    QVERIFY(content.webViewShown());
    // Finds the latest setVisible by walking the record backwards, and gives false when there is
    // none. The index is signed because the loop ends at -1, which an unsigned one could not
    // reach.
    const auto lastVisible = [&] {
        for (qsizetype i = m_web.calls.size() - 1; i >= 0; --i) {
            if (m_web.calls.at(i).method == u"setVisible") {
                return m_web.calls.at(i).arguments.toMap().value(u"visible"_s).toBool();
            }
        }
        return false;
    };
    // The plug-in must first have been told to show the view, or the later false could simply mean
    // that no call was ever made.
    QTRY_VERIFY(lastVisible());
    WebViewSlot::setWebViewsSuppressed(true);
    // The content's own state changes at once, while the plug-in hears of it through the channel,
    // so only the next check polls.
    QVERIFY(!content.webViewShown());
    QTRY_VERIFY(!lastVisible());
    WebViewSlot::setWebViewsSuppressed(false);
    QVERIFY(content.webViewShown());
    QTRY_VERIFY(lastVisible());
}

void TstPortalPage::screenshots_data() {
    // The shared rows have to supply the columns language and dark, which the case fetches by
    // name.
    testing::addScreenshotRows();
}

void TstPortalPage::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString folder = testing::screenshotFolder(u"portal"_s);
    // The row's name ends each file name, so the pictures of different rows do not overwrite one
    // another.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Set before the client starts, because startClient applies this choice over the stored one.
    m_languageChoice = language;
    AppLocalizations::setCurrentLanguage(language);
    // Kept in a named local so that it lasts until both pictures are taken.
    const testing::ClientAppearance appearance(dark);

    startClient(portalSettings(false, QString()));
    {
        // The inner block destroys the first page before the container it was built on is reset.
        auto page = makePage();
        QVERIFY(settle([&] { return page->body() == CustomPortalPage::Body::unavailable; }));
        QVERIFY(!testing::saveScreenshot(*page, folder, u"portal_unavailable_"_s + tag).isEmpty());
    }
    m_container.reset();
    m_web.version = QString();
    startClient(portalSettings(true, u"hub.test"_s, u"Zuvaro Hub"_s));
    auto page = makePage(false);
    // Waits for the card itself, since the page may exist before its content has settled on it.
    QVERIFY(settle([&] { return page->content() && page->content()->showsFallback(); }));
    QVERIFY(!testing::saveScreenshot(*page, folder, u"portal_fallback_"_s + tag).isEmpty());
}

ZUVARO_TEST_MAIN(TstPortalPage)
#include "tst_portal_page.moc"
