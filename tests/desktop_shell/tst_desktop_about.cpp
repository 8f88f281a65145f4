// The about panel over the server settings as the settings holder publishes them: loading, a
// failure, and the name and version rows of a loaded document; a language change re-titles it.
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/features/home/providers/desktop_about_provider.h"
#include "app/features/home/widgets/desktop_about_panel.h"
#include "app/features/home/widgets/desktop_panel_bar.h"
#include "tests/desktop_shell/shell_world.h"
#include "tests/support/fake_routes.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The settings holder with states the test publishes.
class ScriptedSettings : public SystemSettingsNotifier {
public:
    using SystemSettingsNotifier::SystemSettingsNotifier;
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

private:
    ScriptedSettings& settings() {
        return static_cast<ScriptedSettings&>(m_world->container().read(systemSettingsProvider));
    }
    std::unique_ptr<ShellWorld> m_world;
};

void DesktopAboutTest::init() {
    m_world = std::make_unique<ShellWorld>();
    QVERIFY(m_world->start());
    m_world->container().overrideProvider(systemSettingsProvider, [](ProviderContainer& c) {
        return std::make_unique<ScriptedSettings>(c, c.read(systemSettingsServiceProvider));
    });
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
}

void DesktopAboutTest::cleanup() {
    m_world.reset();
}

void DesktopAboutTest::rows_data() {
    QTest::addColumn<QString>("phase");  // "loading", "error" or "result"
    QTest::addColumn<QString>("systemName");
    QTest::addColumn<QString>("systemVersion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    const QString package = u"v"_s + desktopPackageVersion();
    QTest::newRow("loading") << u"loading"_s << QString() << QString() << u"Zuvaro"_s << u"Loading..."_s;
    QTest::newRow("failed") << u"error"_s << QString() << QString() << u"Zuvaro"_s << u"v--"_s;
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
    QCoreApplication::processEvents();

    SystemSettingsState state;
    if (phase == u"error"_s) {
        state.error = u"Failed to load settings"_s;
    } else if (phase == u"result"_s) {
        QJsonObject document = testing::settingsDocument(m_world->env.service);
        document.insert(u"system_name"_s, systemName);
        document.insert(u"system_version"_s, systemVersion);
        QString error;
        state.settings = SystemSettings::fromJson(document, &error);
        QVERIFY2(state.settings, qPrintable(error));
    }
    settings().publish(state);
    QTRY_COMPARE(panel.body()->version(), version);
    QCOMPARE(panel.body()->name(), name);
    QVERIFY(!panel.body()->copyright().isEmpty());
}

void DesktopAboutTest::languageChangeRetitles() {
    DesktopDynamicAboutPanel panel(m_world->container());
    panel.show();
    QCOMPARE(panel.bar()->title(), u"About"_s);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhCN);
    QCOMPARE(panel.bar()->title(), u"关于"_s);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhTW);
    QCOMPARE(panel.bar()->title(), u"關於"_s);
}

QTEST_MAIN(DesktopAboutTest)
#include "tst_desktop_about.moc"
