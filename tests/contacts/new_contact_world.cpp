/*
 * Builds the signed-in client the add-contact tests run against, and offers helpers that drive the
 * page and read its results. startWorld() works from the bottom up: service double and users
 * first, then the container whose client signs in, then the route. stopWorld() takes the container
 * down before the environment it was built on. Requests made during the set-up are cleared, so a
 * test counts its own alone. The geolocation channel has no handler until a test calls
 * installLocation().
 */
#include "tests/contacts/new_contact_world.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/contacts/widgets/search_result_tile.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/router/router.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QCborMap>
#include <QJsonObject>
#include <QLineEdit>

#include <QCoroSignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Stops at the first step that fails and leaves the members as they are then; stopWorld() copes,
// since resetting an empty pointer does nothing.
bool NewContactTestBase::startWorld() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    if (!m_env->start()) {
        return false;
    }
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    const struct {
        qint64 id;
        QString username;
        QString nickname;
    } users[] = {{kAnn, u"ann"_s, u"Ann"_s}, {kBob, u"bob"_s, u"Bob & Co"_s}, {kCat, u"cat"_s, u"Cat"_s}};
    for (const auto& user : users) {
        m_env->service.addUser(QJsonObject{{u"id"_s, user.id},
                                           {u"uuid"_s, QString::number(user.id)},
                                           {u"username"_s, user.username},
                                           {u"nickname"_s, user.nickname},
                                           {u"status"_s, 1}},
                               u"pw"_s);
    }
    m_container = testing::clientContainer(m_env->service, m_env->dir.filePath(u"client.ini"_s));
    if (!m_env->advance(1s))
        return false;
    if (!testing::signInClient(*m_env, *m_container, kAnn, u"ann"_s)) {
        return false;
    }
    m_container->read(languageProvider).setLanguage(AppLanguage::en);
    m_container->read(appRouterProvider).go(u"/home"_s);
    if (!m_env->advance(1s))
        return false;
    m_env->service.clearRequests();
    // The script outlives a test function along with the test object, so answers and recorded
    // calls of the previous test are dropped here.
    m_location = LocationScript{};
    return true;
}

// The geolocation handler goes first because it holds a pointer to m_location. The language is
// process-wide and would otherwise carry over into later tests.
void NewContactTestBase::stopWorld() {
    engine::MethodChannel(u"geolocation"_s).setMethodCallHandler({});
    m_container.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The page is built on m_container by reference, so destroy it before stopWorld().
std::unique_ptr<NewContactPage> NewContactTestBase::makePage(bool embedded,
                                                             const std::optional<QString>& query) {
    auto page = std::make_unique<NewContactPage>(*m_container, embedded, query);
    page->resize(420, 720);
    page->show();
    return page;
}

bool NewContactTestBase::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return m_env->advanceUntil(done, limit, 50ms);
}

// The path is given without its prefix: "/contact/add" looks for "/api/v1/contact/add".
QList<testing::RecordedRequest> NewContactTestBase::requests(const QString& path,
                                                             const QByteArray& method) const {
    return m_env->service.requestsTo(u"/api/v1"_s + path, method);
}

void NewContactTestBase::installLocation() {
    // A pointer, not a copy: answers that a test changes after installing are played from the next
    // call on.
    LocationScript* script = &m_location;
    engine::MethodChannel(u"geolocation"_s)
        .setMethodCallHandler([script](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // Recorded before any answer, so a call that never returns is listed too.
            script->calls.append(call.method);
            if (call.method == u"isLocationServiceEnabled") {
                co_return engine::MethodResult::success(script->enabled);
            }
            if (call.method == u"checkPermission") {
                co_return engine::MethodResult::success(script->permission);
            }
            if (call.method == u"requestPermission") {
                co_return engine::MethodResult::success(script->requested);
            }
            if (call.method == u"getCurrentPosition") {
                if (!script->answerPosition) {
                    // Never answers: the position does not come.
                    QObject never;
                    // The object lives in the suspended coroutine itself, so its destroyed signal
                    // cannot come while the coroutine waits for it.
                    co_await qCoro(&never, &QObject::destroyed);
                }
                co_return engine::MethodResult::success(
                    QCborMap{{u"latitude"_s, script->latitude}, {u"longitude"_s, script->longitude}});
            }
            co_return engine::MethodResult::notImplemented();
        });
}

// setText() emits textChanged but not textEdited, unlike real typing.
void NewContactTestBase::type(NewContactPage& page, const QString& text) {
    page.searchField()->setText(text);
}

// Searches the page's whole widget tree; null when no result with this id is shown.
SearchResultTile* NewContactTestBase::tile(NewContactPage& page, const QString& id) {
    for (SearchResultTile* row : page.findChildren<SearchResultTile*>()) {
        if (row->result().id == id) {
            return row;
        }
    }
    return nullptr;
}

PlainSnackBar* NewContactTestBase::bar(NewContactPage& page) {
    return PlainSnackBar::current(PlainSnackBar::defaultHost(&page));
}
