#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/theme/brightness.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuvaro::router {
class Router;
class RouterView;
}  // namespace zuvaro::router

namespace zuvaro::app {
class AuthService;
}

// The sign-in screens in a window of their own, over the service double: a virtual clock, the
// app's container with its REST client, settings and sign-in session on the double, a router
// with the sign-in routes and a home page, and an image picker that answers what a test sets.
class ScreensWorld {
public:
    ScreensWorld();
    ~ScreensWorld();

    // Starts the double, builds the container, the router at `location` and the window.
    bool start(const QString& location = QStringLiteral("/login"));

    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::router::Router& router();
    zuvaro::router::RouterView& view() { return *m_view; }
    zuvaro::app::AuthService& auth();
    zuvaro::testing::FakeService& service() { return env.service; }

    // The top page, as the given type (null when it is another).
    template <typename Page>
    Page* page() {
        return qobject_cast<Page*>(currentPage());
    }
    QWidget* currentPage() const;
    QString location() const;

    // A user of the double: "uuid", "username", "nickname" and `extra`.
    qint64 addAccount(const QString& username, const QString& password, const QJsonObject& extra = {});

    void setLanguage(zuvaro::app::AppLanguage language);
    void setBrightness(zuvaro::app::Brightness brightness);

    // Moves the virtual clock in steps, letting real sockets answer between them, until `done`
    // holds or `limit` has passed.
    bool advanceUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds step = std::chrono::milliseconds(50));
    // Fires the timers due now (advance by 0) and lets real I/O run, until `done` holds.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Lets real I/O and posted events run without moving the clock, until `done` holds.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
    // Plays pending animations to their end.
    void settle(std::chrono::milliseconds span = std::chrono::milliseconds(1200));

    // Preference values written before the container is built.
    QHash<QString, QString> initialPreferences;
    // What the image picker answers next; none: the user gave up.
    std::optional<QString> pickedImage;
    int pickerCalls = 0;

    // A small PNG in the test's folder.
    QString writeTestImage(const QString& name, const QColor& color);
    // The window as a picture, saved under ZUVARO_SCREENSHOT_DIR (default <build>/screenshots).
    QString saveScreenshot(const QString& name);

    ApiEnvironment env;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    std::unique_ptr<zuvaro::router::RouterView> m_view;
    QString m_preferencesFile;
};

// Types `text` into `field` key by key, as a user does.
void typeInto(QWidget* field, const QString& text);
// A left click in the middle of `widget`.
void clickOn(QWidget* widget);
