// The about panel over the server settings as the settings holder publishes them: loading, a
// failure, and the name and version rows of a loaded document; a language change re-titles it.
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/home/providers/desktop_about_provider.h"
#include "app/features/home/widgets/desktop_about_panel.h"
#include "app/features/home/widgets/desktop_panel_bar.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The settings holder with states the test publishes.
class ScriptedSettings : public SystemSettingsNotifier {
public:
    using SystemSettingsNotifier::SystemSettingsNotifier;
    // Hands the state straight to the holder, so a case can put the panel in a given phase without
    // a request being answered.
    void publish(SystemSettingsState state) { setState(std::move(state)); }
};

}  // namespace

class DesktopAboutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void languageChangeRetitles();
    void overTheService_data();
    void overTheService();

private:
    // The cast holds only because init() replaces the provider in m_world with a ScriptedSettings.
    // It doesn't fit the world that overTheService() makes for itself, where the real holder is in
    // place.
    ScriptedSettings& settings() {
        return static_cast<ScriptedSettings&>(m_world->container().read(systemSettingsProvider));
    }
    std::unique_ptr<ShellWorld> m_world;
};

void DesktopAboutTest::init() {
    m_world = std::make_unique<ShellWorld>();
    QVERIFY(m_world->start());
    // Replaced before a panel is built, so the panel's first read of the provider already gets the
    // scripted holder.
    m_world->container().overrideProvider(systemSettingsProvider, [](ProviderContainer& c) {
        return std::make_unique<ScriptedSettings>(c, c.read(systemSettingsServiceProvider));
    });
    // The expected texts, such as "Loading..." and "About", are the English ones.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
}

// The panels are locals of the cases, so they are gone before the container they were built on.
void DesktopAboutTest::cleanup() {
    m_world.reset();
}

void DesktopAboutTest::rows_data() {
    QTest::addColumn<QString>("phase");  // "loading", "error" or "result"
    QTest::addColumn<QString>("systemName");
    QTest::addColumn<QString>("systemVersion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    // Taken from the same function as the panel's fallback, so the rows hold for whatever version
    // the package has.
    const QString package = u"v"_s + desktopPackageVersion();
    QTest::newRow("loading") << u"loading"_s << QString() << QString() << u"Zuvaro"_s << u"Loading..."_s;
    QTest::newRow("failed") << u"error"_s << QString() << QString() << u"Zuvaro"_s << u"v--"_s;
    // Two spaces trim to nothing, which counts as no version, so the package's own is shown.
    QTest::newRow("blank version: the package's")
        << u"result"_s << u"Acme Chat"_s << u"  "_s << u"Acme Chat"_s << package;
    QTest::newRow("version trimmed") << u"result"_s << u"Acme Chat"_s << u" 2.1.0 "_s << u"Acme Chat"_s
                                     << u"v2.1.0"_s;
    QTest::newRow("blank name") << u"result"_s << u""_s << u"3.0"_s << u"Zuvaro"_s << u"v3.0"_s;
}

void DesktopAboutTest::rows() {
    QFETCH(QString, phase);
    QFETCH(QString, systemName);
    QFETCH(QString, systemVersion);
    QFETCH(QString, name);
    QFETCH(QString, version);
    DesktopDynamicAboutPanel panel(m_world->container());
    panel.resize(360, 600);
    panel.show();
    // Lets work queued by showing the panel run before the case publishes its state.
    QCoreApplication::processEvents();

    // Left as it is, with neither an error nor settings, this is the loading state.
    SystemSettingsState state;
    if (phase == u"error"_s) {
        state.error = u"Failed to load settings"_s;
    } else if (phase == u"result"_s) {
        // Starts from the service double's complete document and replaces just the two fields
        // under test, so the parser finds the others in place.
        QJsonObject document = testing::settingsDocument(m_world->env.service);
        document.insert(u"system_name"_s, systemName);
        document.insert(u"system_version"_s, systemVersion);
        QString error;
        state.settings = SystemSettings::fromJson(document, &error);
        // The parser returns nothing for a document it can't read, and its reason then goes into
        // the failure message.
        QVERIFY2(state.settings, qPrintable(error));
    }
    settings().publish(state);
    // The version is polled for because the panel may follow the state later. Once it fits, the
    // name is compared at once. In the loading row both may already fit before the publish.
    QTRY_COMPARE(panel.body()->version(), version);
    QCOMPARE(panel.body()->name(), name);
    QVERIFY(!panel.body()->copyright().isEmpty());
}

void DesktopAboutTest::languageChangeRetitles() {
    DesktopDynamicAboutPanel panel(m_world->container());
    panel.show();
    QCOMPARE(panel.bar()->title(), u"About"_s);
    // The title is compared without waiting, so the bar must have its new text by the time
    // setLanguage returns.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhCN);
    QCOMPARE(panel.bar()->title(), u"关于"_s);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhTW);
    QCOMPARE(panel.bar()->title(), u"關於"_s);
}

// The real settings holder with nothing cached: the panel shows what the double's GET
// "/app/settings" answers; when the server fails, the service hands out the built-in settings,
// so the panel shows those rows rather than an error.
void DesktopAboutTest::overTheService_data() {
    QTest::addColumn<int>("httpStatus");  // 0: the double answers
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::newRow("served") << 0 << u"Acme Chat"_s << u"v2.1.0"_s;
    // The built-in settings name no version, so the package's stands.
    QTest::newRow("server error") << 500 << u"Zuvaro"_s << QString(u"v"_s + desktopPackageVersion());
}

void DesktopAboutTest::overTheService() {
    QFETCH(int, httpStatus);
    QFETCH(QString, name);
    QFETCH(QString, version);
    // A world of its own, without the override from init(), so that the real settings holder runs.
    // The one in m_world stays idle here.
    ShellWorld world;
    QVERIFY(
        world.start(QJsonObject{{u"system_name"_s, u"Acme Chat"_s}, {u"system_version"_s, u" 2.1.0 "_s}}));
    // Both the cached document and its time are removed, so the panel can't be filled from the
    // preferences and has to wait for the service.
    world.env.preferences->remove(QString::fromUtf16(kSystemSettingsCacheKey));
    world.env.preferences->remove(QString::fromUtf16(kSystemSettingsCacheTimeKey));
    if (httpStatus != 0) {
        testing::Script failure;
        failure.method = "GET";
        failure.path = u"/api/v1/app/settings"_s;
        failure.reply = testing::FakeReply::failure(httpStatus, u"unavailable"_s, httpStatus);
        // The failure answers matching requests for as long as the world lives, so a repeated
        // request can't slip through to the good document.
        failure.times = testing::Script::kPersistent;
        world.env.service.addScript(failure);
    }
    world.container().read(languageProvider).setLanguage(AppLanguage::en);

    DesktopDynamicAboutPanel panel(world.container());
    panel.resize(360, 600);
    panel.show();
    // The real load has to go through the service and its fallback first, so it gets ten seconds
    // instead of the usual five.
    QTRY_COMPARE_WITH_TIMEOUT(panel.body()->version(), version, 10000);
    QCOMPARE(panel.body()->name(), name);
    const QList<testing::RecordedRequest> requests = world.env.service.requests();
    // Shows that the settings were really asked for. In the failing row the built-in values alone
    // wouldn't tell a failed request from one that was never sent.
    QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const testing::RecordedRequest& request) {
        return request.method == "GET" && request.path == u"/api/v1/app/settings"_s;
    }));
}

ZUVARO_TEST_MAIN(DesktopAboutTest)
#include "tst_desktop_about.moc"
