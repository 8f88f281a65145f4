/*
 * Builds a small application around the real auth pages for widget tests: a provider container
 * with selected parts replaced, a router with its view, and a local service behind the REST
 * client. start() writes the preferences file, installs the overrides, lets the session settle and
 * only then shows the window. Tests then act through typeInto() and clickOn() and wait with one of
 * the waiting helpers, which differ in whether they move the virtual clock. Pages and the picker
 * hold plain references into this world, so the destructor takes it down in a fixed order: view,
 * pending work, container.
 */
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_theme.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/auth/avatar_image_picker.h"
#include "app/features/auth/pages/forgot_password_page.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/pages/register_page.h"
#include "app/features/auth/pages/splash_page.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "tests/support/endpoint_override.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Completes at once and stores nothing, so a settings change in a test leaves no trace outside it.
class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

// Answers from the world's fields instead of opening a dialog. They are read at each call, so a
// test can change pickedImage between two picks; an empty value stands for picking nothing.
class ScriptedImagePicker final : public AvatarImagePicker {
public:
    explicit ScriptedImagePicker(ScreensWorld& world) : m_world(world) {}
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
        ++m_world.pickerCalls;
        const std::optional<QString> picked = m_world.pickedImage;
        co_return picked;
    }

private:
    // Not owned. The picker belongs to the container, which the world destroys before its own
    // members go.
    ScreensWorld& m_world;
};

// The text is also the object name, so a test can tell which placeholder is shown. The label has
// no parent, so whoever calls this takes ownership.
QWidget* placeholderPage(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Wraps a plain factory in the two nested callbacks a route needs. The factory is copied into
// both, because they run long after this call has returned, and the router state is ignored.
router::Route route(const QString& path, const QString& name, std::function<QWidget*()> build,
                    router::PageKind kind = router::PageKind::standard) {
    return router::Route{path,
                         name,
                         [build, kind](const router::RouterState&) {
                             router::Page page;
                             page.kind = kind;
                             page.view = [build](const router::RouterState&) { return build(); };
                             return page;
                         },
                         {}};
}

}  // namespace

ScreensWorld::ScreensWorld() = default;

ScreensWorld::~ScreensWorld() {
    // The pages refer to the container, so they have to go while it still exists.
    m_view.reset();
    // Work handed on without waiting (the secure store being written) runs on posted events.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // There is no container if start() failed early. The exists() check avoids creating the
    // endpoint manager just to take it down; one that exists gets up to 5 s to end its start-up,
    // and after that the teardown goes on with a warning.
    if (m_container && m_container->exists(endpointManagerProvider)) {
        api::EndpointManager& endpoints = m_container->read(endpointManagerProvider);
        if (!QTest::qWaitFor([&endpoints] { return endpoints.isInitialized(); }, 5000)) {
            qWarning("The endpoint bootstrap did not end");
        }
    }
    m_container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns false at the first step that fails. Preferences to start with have to be set before this
// call, because they are written to the file here and read from it when the session starts.
bool ScreensWorld::start(const QString& location) {
    if (!env.dir.isValid() || !env.service.start()) {
        return false;
    }
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    m_preferencesFile = env.dir.filePath(u"app.ini"_s);
    {
        // The block closes this writer before the provider opens the same file. The language comes
        // first, so an entry in initialPreferences with the same key replaces it.
        Preferences file(m_preferencesFile);
        file.setString(LanguageNotifier::preferenceKey(),
                       appLanguageCode(AppLocalizations::currentLanguage()));
        for (auto it = initialPreferences.cbegin(); it != initialPreferences.cend(); ++it) {
            file.setString(it.key(), it.value());
        }
    }
    m_container = std::make_unique<ProviderContainer>();
    ProviderContainer& c = *m_container;
    // A local copy for the lambda, which runs only when the provider is first read. All overrides
    // have to be in place before that first read.
    const QString file = m_preferencesFile;
    c.overrideProvider(preferencesProvider,
                       [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    const api::EndpointSettings settings = settingsFor(env.service);
    zuvaro::testing::overrideEndpoints(c, settings);
    c.overrideProvider(systemSettingsApiProvider, [](ProviderContainer& container) {
        return std::make_unique<ApiClientSettingsApi>(container.read(apiClientProvider));
    });
    c.overrideProvider(keepAliveModeStoreProvider,
                       [](ProviderContainer&) { return std::make_unique<NoKeepAliveStore>(); });
    c.overrideProvider(avatarImagePickerProvider,
                       [this](ProviderContainer&) { return std::make_unique<ScriptedImagePicker>(*this); });
    ProviderContainer* owner = m_container.get();
    c.overrideProvider(appRouterProvider, [owner, location](ProviderContainer&) {
        router::RouterConfig config;
        config.initialLocation = location;
        // The auth pages are real, while home and chat are placeholders: tests can see that
        // navigation got there without building those screens.
        config.routes = {
            route(
                u"/"_s, u"splash"_s, [owner] { return new SplashPage(*owner); }, router::PageKind::fade),
            route(
                u"/login"_s, u"login"_s, [owner] { return new LoginPage(*owner); }, router::PageKind::fade),
            route(u"/forgot-password"_s, u"forgotPassword"_s,
                  [owner] { return new ForgotPasswordPage(*owner); }),
            route(u"/register"_s, u"register"_s, [owner] { return new RegisterPage(*owner); }),
            route(u"/home"_s, u"chats"_s, [] { return placeholderPage(u"home"_s); }),
            route(u"/chat/:chatId"_s, u"chatDetail"_s, [] { return placeholderPage(u"chat"_s); }),
        };
        return std::make_unique<router::Router>(config);
    });
    // The session starts (and restores nothing) before any screen looks at it.
    c.read(authServiceProvider);
    // Waiting for the end of the initial state keeps the first page from being built on an
    // undecided session.
    if (!waitFor([this] { return auth().state().status != AuthStatus::initial; })) {
        return false;
    }
    m_view = std::make_unique<router::RouterView>(c.read(appRouterProvider));
    // Without animations a page change is complete at once, so checks and screenshots do not catch
    // two pages halfway.
    m_view->setAnimationsEnabled(false);
    m_view->resize(1280, 800);
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get());
}

router::Router& ScreensWorld::router() {
    return m_container->read(appRouterProvider);
}

AuthService& ScreensWorld::auth() {
    return m_container->read(authServiceProvider);
}

// Gives null before start() has made the view. The accessors that read the container need a
// successful start().
QWidget* ScreensWorld::currentPage() const {
    return m_view ? m_view->currentPage() : nullptr;
}

QString ScreensWorld::location() const {
    return m_container->read(appRouterProvider).location();
}

// For "bob" the defaults are the uuid "uuid-bob" and the nickname "Nick bob". The entries of extra
// are inserted afterwards, so they replace defaults with the same key or add new ones.
qint64 ScreensWorld::addAccount(const QString& username, const QString& password, const QJsonObject& extra) {
    QJsonObject user{
        {u"uuid"_s, QString(u"uuid-"_s + username)},         {u"username"_s, username},
        {u"nickname"_s, QString(u"Nick "_s + username)},     {u"status"_s, 1},
        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s},
    };
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        user.insert(it.key(), it.value());
    }
    return env.service.addUser(user, password);
}

void ScreensWorld::setLanguage(AppLanguage language) {
    m_container->read(languageProvider).setLanguage(language);
}

// The theme applies to the whole application and outlives this world. Pending events are handled
// so that the widgets have taken it on before the caller looks.
void ScreensWorld::setBrightness(Brightness brightness) {
    AppTheme::forBrightness(brightness).applyToApplication();
    QCoreApplication::processEvents();
}

bool ScreensWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}

// Polls in real time while the virtual time stands still: advancing by zero on each poll gives the
// clock a turn without bringing later timers any closer.
bool ScreensWorld::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(
        [this, &done] {
            env.clock.advance(std::chrono::milliseconds(0));
            return done();
        },
        timeoutMs);
}

// Leaves the virtual clock alone, so a condition that depends on one of its timers runs into the
// timeout; advanceUntil() is for those.
bool ScreensWorld::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Moves the clock in steps of 50 ms and handles events after each, so a timer can start another
// that also falls within the span. Spans are rounded up: 120 ms takes three steps, 150 ms in all;
// zero takes none.
void ScreensWorld::settle(std::chrono::milliseconds span) {
    for (std::chrono::milliseconds passed{0}; passed < span; passed += std::chrono::milliseconds(50)) {
        if (!env.advance(std::chrono::milliseconds(50)))
            return;
        QCoreApplication::processEvents();
    }
}

QString ScreensWorld::writeTestImage(const QString& name, const QColor& color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = env.dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// The folder comes from the environment variable if it is set, otherwise it is "screenshots"
// beside the program's own folder, and it is created when missing. Needs the view that start()
// makes; a picture of the same name is replaced.
QString ScreensWorld::saveScreenshot(const QString& name) {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots"_s);
    }
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + u".png"_s);
    m_view->grab().toImage().save(path, "PNG");
    return path;
}

// Keys are sent to the given widget itself, so it has to be the one that takes the input, not a
// frame around it. Text already in the field is not cleared first.
void typeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

// The centre is worked out at the time of the click, so the widget needs its final layout by then.
void clickOn(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}
