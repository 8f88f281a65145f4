#pragma once
// What the settings screens' picture tests share: a fresh shell world in the row's look with
// "ann" signed in, a window in the row's language, and a picture of a widget named after the row.
// The test's target defines ZUVARO_TEST_ASSET_DIR.

#include "app/core/i18n/language_notifier.h"
#include "app/shared/views/media_source_policy.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/screenshots.h"

#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace zuvaro::testing {

class SettingsScreenshotCase : public QObject {
protected:
    void setUpPictures() {
        app::MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
        m_folder = screenshotFolder(QStringLiteral("settings"));
    }

    // The world with `settings`, in the row's look, and "ann" signed in; `prepare` runs on her
    // new account before she signs in. Her user ID, 0 when the world did not start or she could
    // not sign in.
    qint64 signInAnn(const QJsonObject& settings = {}, const std::function<void(qint64)>& prepare = {}) {
        QFETCH(bool, dark);
        m_look = std::make_unique<ClientAppearance>(dark);
        m_world = std::make_unique<::ShellWorld>();
        if (!m_world->start(settings))
            return 0;
        const qint64 id = m_world->addAccount(QStringLiteral("ann"));
        if (prepare)
            prepare(id);
        return m_world->signIn(QStringLiteral("ann")) ? id : 0;
    }

    // The client in `language` and a shown window to put the pages in.
    bool openWindow(app::AppLanguage language) {
        m_world->container().read(app::languageProvider).setLanguage(language);
        m_window = std::make_unique<QWidget>();
        m_window->resize(480, 900);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    void save(QWidget& widget, const QString& name) {
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!saveScreenshot(widget, m_folder, name + u'_' + row).isEmpty());
    }

    void resetWorld() {
        m_window.reset();
        m_world.reset();
        m_look.reset();
    }

    std::unique_ptr<ClientAppearance> m_look;
    std::unique_ptr<::ShellWorld> m_world;
    std::unique_ptr<QWidget> m_window;
    QString m_folder;
};

}  // namespace zuvaro::testing
