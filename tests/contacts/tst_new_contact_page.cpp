// The add-contact screen off screen over a signed-in client of the service double, on the
// virtual clock: the keyword rules, the debounce and its generation guard, the nearby search
// over a handler of the "geolocation" channel, the result rows, and the chat and add actions
// through the real router, contact list and chat list.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/contacts/models/search_result.h"
#include "app/features/contacts/pages/new_contact_page.h"
#include "app/features/contacts/widgets/search_result_tile.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_people_search_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"

#include <QAbstractButton>
#include <QCborArray>
#include <QCborMap>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoroSignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr qint64 kAnn = 52001;
constexpr qint64 kBob = 52002;
constexpr qint64 kCat = 52003;

// The geolocation channel as a test plays it.
struct LocationScript {
    bool enabled = true;
    QString permission = u"granted"_s;
    QString requested = u"granted"_s;
    bool answerPosition = true;
    double latitude = 31.2304;
    double longitude = 121.4737;
    QStringList calls;
};

}  // namespace

class TstNewContactPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init();
    void cleanup();

    void keywordRules_data();
    void keywordRules();
    void debounceSendsOneRequest();
    void lateEarlierAnswerIsIgnored();
    void clearDuringSearch();
    void malformedItemFailsTheSearch_data();
    void malformedItemFailsTheSearch();
    void nearbyModeAndEdits();
    void closedScreenIgnoresLateAnswer();
    void nearbyQuery_data();
    void nearbyQuery();
    void nearbyFailures_data();
    void nearbyFailures();
    void positionThatNeverComes();
    void distanceText_data();
    void distanceText();
    void rowsOfEachKind();
    void addContact_data();
    void addContact();
    void chatWithAPerson();
    void chatCreateWithoutUuid();
    void groupAndChannelOpenTheirChat_data();
    void groupAndChannelOpenTheirChat();
    void panelBackArrowClosesThePanel();
    void initialQuerySearchedAtOnce();
    void screenshots_data();
    void screenshots();

private:
    void seedCatResults();
    std::unique_ptr<NewContactPage> makePage(bool embedded = false,
                                             const std::optional<QString>& query = std::nullopt);
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s);
    QList<testing::RecordedRequest> requests(const QString& path, const QByteArray& method = {}) const;
    void installLocation();
    void type(NewContactPage& page, const QString& text);
    SearchResultTile* tile(NewContactPage& page, const QString& id);
    PlainSnackBar* bar(NewContactPage& page);

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ProviderContainer> m_container;
    LocationScript m_location;
};

void TstNewContactPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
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
    m_env->clock.advance(1s);
    QVERIFY(testing::signInClient(*m_env, *m_container, kAnn, u"ann"_s));
    m_container->read(languageProvider).setLanguage(AppLanguage::en);
    m_container->read(appRouterProvider).go(u"/home"_s);
    m_env->clock.advance(1s);
    m_env->service.clearRequests();
    m_location = LocationScript{};
}

void TstNewContactPage::cleanup() {
    engine::MethodChannel(u"geolocation"_s).setMethodCallHandler({});
    m_container.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

std::unique_ptr<NewContactPage> TstNewContactPage::makePage(bool embedded,
                                                            const std::optional<QString>& query) {
    auto page = std::make_unique<NewContactPage>(*m_container, embedded, query);
    page->resize(420, 720);
    page->show();
    return page;
}

bool TstNewContactPage::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return m_env->advanceUntil(done, limit, 50ms);
}

QList<testing::RecordedRequest> TstNewContactPage::requests(const QString& path,
                                                            const QByteArray& method) const {
    return m_env->service.requestsTo(u"/api/v1"_s + path, method);
}

void TstNewContactPage::installLocation() {
    LocationScript* script = &m_location;
    engine::MethodChannel(u"geolocation"_s)
        .setMethodCallHandler([script](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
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
                    co_await qCoro(&never, &QObject::destroyed);
                }
                co_return engine::MethodResult::success(
                    QCborMap{{u"latitude"_s, script->latitude}, {u"longitude"_s, script->longitude}});
            }
            co_return engine::MethodResult::notImplemented();
        });
}

void TstNewContactPage::type(NewContactPage& page, const QString& text) {
    page.searchField()->setText(text);
}

SearchResultTile* TstNewContactPage::tile(NewContactPage& page, const QString& id) {
    for (SearchResultTile* row : page.findChildren<SearchResultTile*>()) {
        if (row->result().id == id) {
            return row;
        }
    }
    return nullptr;
}

PlainSnackBar* TstNewContactPage::bar(NewContactPage& page) {
    return PlainSnackBar::current(PlainSnackBar::defaultHost(&page));
}

void TstNewContactPage::keywordRules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("sent");  // empty: nothing is sent
    QTest::newRow("at name") << u"@alice"_s << u"alice"_s;
    QTest::newRow("spaces around") << u" @bob "_s << u"bob"_s;
    QTest::newRow("two ats") << u"@@bob"_s << u"@bob"_s;
    QTest::newRow("at then space") << u"@ bob"_s << u" bob"_s;
    QTest::newRow("lone at") << u"@"_s << QString();
}

void TstNewContactPage::keywordRules() {
    QFETCH(QString, field);
    QFETCH(QString, sent);
    auto page = makePage();
    type(*page, field);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    if (sent.isEmpty()) {
        m_env->clock.advance(1s);
        QVERIFY(m_env->settleIo(200));
        QVERIFY(requests(u"/user/search-all"_s).isEmpty());
        QVERIFY(!page->isLoading());
        return;
    }
    QVERIFY(settle([&] { return !requests(u"/user/search-all"_s).isEmpty(); }));
    const testing::RecordedRequest request = requests(u"/user/search-all"_s).first();
    QCOMPARE(request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded), sent);
    QCOMPARE(request.query.queryItemValue(u"type"_s), u"all"_s);
}

void TstNewContactPage::debounceSendsOneRequest() {
    auto page = makePage();
    type(*page, u"b"_s);
    m_env->clock.advance(100ms);
    type(*page, u"bo"_s);
    m_env->clock.advance(499ms);
    QVERIFY(m_env->settleIo(200));
    QVERIFY(requests(u"/user/search-all"_s).isEmpty());
    m_env->clock.advance(1ms);
    QVERIFY(settle([&] { return !page->isLoading() && !requests(u"/user/search-all"_s).isEmpty(); }));
    m_env->clock.advance(2s);
    QVERIFY(m_env->settleIo(200));
    const auto sent = requests(u"/user/search-all"_s);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query.queryItemValue(u"keyword"_s), u"bo"_s);
    QCOMPARE(page->body(), NewContactPage::Body::results);
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().id, QString::number(kBob));
}

void TstNewContactPage::lateEarlierAnswerIsIgnored() {
    auto page = makePage();
    m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    page->search(u"cat"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().name, u"Cat"_s);
    QCOMPARE(m_env->service.releaseHeldAnswers(), 1);
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo(300));
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().name, u"Cat"_s);
}

void TstNewContactPage::clearDuringSearch() {
    auto page = makePage();
    m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    type(*page, u"bob"_s);
    QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    QVERIFY(page->isLoading());
    QVERIFY(page->clearButton()->isVisible());
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    QVERIFY(page->searchField()->text().isEmpty());
    QVERIFY(!page->isLoading());
    QVERIFY(page->results().isEmpty());
    QCOMPARE(page->body(), NewContactPage::Body::introduction);
    QVERIFY(!page->clearButton()->isVisible());
    m_env->service.releaseHeldAnswers();
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo(300));
    QVERIFY(page->results().isEmpty());
    QCOMPARE(page->body(), NewContactPage::Body::introduction);
}

void TstNewContactPage::malformedItemFailsTheSearch_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("numeric id") << QByteArray(R"({"id": 7, "name": "x"})");
    QTest::newRow("textual member_count")
        << QByteArray(R"({"id": "7", "type": "group", "member_count": "3"})");
    QTest::newRow("item not an object") << QByteArray(R"("7")");
}

void TstNewContactPage::malformedItemFailsTheSearch() {
    QFETCH(QByteArray, item);
    auto page = makePage();
    // Twice: Enter searches at once, and the edit's debounce again.
    m_env->service.scriptRaw(
        u"/api/v1/user/search-all"_s, 200,
        R"({"code": 0, "message": "ok", "data": {"list": [{"id": "1", "name": "ok"}, )" + item + "]}}",
        "application/json", 2);
    type(*page, u"x"_s);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QVERIFY(page->isLoading());
    QVERIFY(settle([&] { return !page->isLoading() && requests(u"/user/search-all"_s).size() == 2; }));
    QCOMPARE(page->body(), NewContactPage::Body::error);
    QCOMPARE(page->errorText().value_or(QString()), u"Search failed. Please try again."_s);
    QVERIFY(page->results().isEmpty());
}

void TstNewContactPage::nearbyModeAndEdits() {
    auto page = makePage();
    QCOMPARE(page->body(), NewContactPage::Body::introduction);
    QTest::mouseClick(page->nearbySegment(), Qt::LeftButton);
    QVERIFY(page->isNearbyMode());
    QCOMPARE(page->body(), NewContactPage::Body::empty);
    QVERIFY(page->chip(u"all"_s)->isVisible());
    QVERIFY(requests(u"/user/nearby"_s).isEmpty());
    // An edit goes back to Search.
    type(*page, u"c"_s);
    QVERIFY(!page->isNearbyMode());
    QVERIFY(page->searchSegment()->isChecked());
    QVERIFY(!page->chip(u"all"_s)->isVisible());
}

void TstNewContactPage::closedScreenIgnoresLateAnswer() {
    auto page = makePage();
    m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    page.reset();
    m_env->service.releaseHeldAnswers();
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo(300));
    // Nothing to look at but that nothing broke: the client still answers.
    auto again = makePage();
    again->search(u"cat"_s);
    QVERIFY(settle([&] { return !again->isLoading(); }));
    QCOMPARE(again->results().size(), 1);
}

void TstNewContactPage::nearbyQuery_data() {
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("radiusSent");
    const QStringList base{u"latitude"_s, u"longitude"_s, u"radius_km"_s};
    QTest::newRow("defaults") << u"all"_s << QString() << 10 << base << u"10"_s;
    QTest::newRow("male") << u"male"_s << QString() << 10 << (base + QStringList{u"gender"_s}) << u"10"_s;
    QTest::newRow("female") << u"female"_s << QString() << 10 << (base + QStringList{u"gender"_s}) << u"10"_s;
    QTest::newRow("photo") << u"all"_s << u"true"_s << 10 << (base + QStringList{u"has_avatar"_s}) << u"10"_s;
    QTest::newRow("no photo") << u"all"_s << u"false"_s << 10 << (base + QStringList{u"has_avatar"_s})
                              << u"10"_s;
    QTest::newRow("37 km") << u"all"_s << QString() << 37 << base << u"37"_s;
}

void TstNewContactPage::nearbyQuery() {
    QFETCH(QString, gender);
    QFETCH(QString, photo);
    QFETCH(int, radius);
    QFETCH(QStringList, keys);
    QFETCH(QString, radiusSent);
    installLocation();
    testing::fakeNearby(m_env->service).positions.insert(kBob, {31.2305, 121.4737, true});
    m_env->service.store().updateUser(kBob, [&] {
        QJsonObject bob = m_env->service.store().user(kBob);
        bob.insert(u"gender"_s, u"male"_s);
        return bob;
    }());
    auto page = makePage();
    QTest::mouseClick(page->nearbySegment(), Qt::LeftButton);
    QTest::mouseClick(page->chip(gender), Qt::LeftButton);
    if (!photo.isEmpty()) {
        QTest::mouseClick(page->chip(photo), Qt::LeftButton);
        QCOMPARE(page->photoFilter(), photo);
    }
    page->radiusSlider()->setValue(radius);
    QCOMPARE(page->radiusSlider()->minimum(), 1);
    QCOMPARE(page->radiusSlider()->maximum(), 200);
    QCOMPARE(page->radiusLabel()->text(), QString::number(radius) + u"km"_s);
    QTest::mouseClick(page->findNearbyButton(), Qt::LeftButton);
    QVERIFY(!page->findNearbyButton()->isEnabled());
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QVERIFY(page->findNearbyButton()->isEnabled());
    const auto puts = requests(u"/user/nearby-location"_s, "PUT");
    const auto gets = requests(u"/user/nearby"_s, "GET");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(gets.size(), 1);
    QStringList order;
    for (const testing::RecordedRequest& request : m_env->service.requests()) {
        if (request.path.startsWith(u"/api/v1/user/nearby"_s)) {
            order.append(request.path);
        }
    }
    QCOMPARE(order, (QStringList{u"/api/v1/user/nearby-location"_s, u"/api/v1/user/nearby"_s}));
    const QJsonObject body = puts.first().jsonObject();
    QCOMPARE(body.value(u"nearby_visible"), QJsonValue(true));
    QCOMPARE(body.value(u"latitude").toDouble(), m_location.latitude);
    QStringList sentKeys;
    for (const auto& item : gets.first().query.queryItems()) {
        sentKeys.append(item.first);
    }
    QCOMPARE(sentKeys, keys);
    QCOMPARE(gets.first().query.queryItemValue(u"radius_km"_s), radiusSent);
    if (gender != u"all") {
        QCOMPARE(gets.first().query.queryItemValue(u"gender"_s), gender);
    }
    if (!photo.isEmpty()) {
        QCOMPARE(gets.first().query.queryItemValue(u"has_avatar"_s), photo);
    }
    // Choosing the selected photo chip again goes back to all.
    if (!photo.isEmpty()) {
        QTest::mouseClick(page->chip(photo), Qt::LeftButton);
        QCOMPARE(page->photoFilter(), u"all"_s);
    }
}

void TstNewContactPage::nearbyFailures_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("permission");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("shown");
    QTest::newRow("service off") << false << u"granted"_s << u"granted"_s
                                 << u"Please enable location services first."_s;
    QTest::newRow("denied") << true << u"denied"_s << u"denied"_s
                            << u"Allow location permission to search nearby people."_s;
    QTest::newRow("denied for ever") << true << u"deniedForever"_s << u"granted"_s
                                     << u"Allow location permission to search nearby people."_s;
}

void TstNewContactPage::nearbyFailures() {
    QFETCH(bool, enabled);
    QFETCH(QString, permission);
    QFETCH(QString, requested);
    QFETCH(QString, shown);
    m_location.enabled = enabled;
    m_location.permission = permission;
    m_location.requested = requested;
    installLocation();
    auto page = makePage();
    page->searchNearby();
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->body(), NewContactPage::Body::error);
    QCOMPARE(page->errorText().value_or(QString()), shown);
    QVERIFY(requests(u"/user/nearby-location"_s).isEmpty());
    QVERIFY(!m_location.calls.contains(u"getCurrentPosition"_s));
    QCOMPARE(m_location.calls.contains(u"requestPermission"_s), permission == u"denied");
}

void TstNewContactPage::positionThatNeverComes() {
    m_location.answerPosition = false;
    installLocation();
    auto page = makePage();
    page->searchNearby();
    QVERIFY(settle([&] { return m_location.calls.contains(u"getCurrentPosition"_s); }, 1s));
    m_env->clock.advance(14900ms);
    QVERIFY(m_env->settleIo(200));
    QVERIFY(page->isLoading());
    m_env->clock.advance(200ms);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->errorText().value_or(QString()), u"Failed to search nearby people. Please try again."_s);
    QVERIFY(requests(u"/user/nearby"_s).isEmpty());
}

void TstNewContactPage::distanceText_data() {
    QTest::addColumn<std::optional<double>>("distance");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << std::optional<double>() << QString();
    QTest::newRow("0.0004") << std::optional<double>(0.0004) << u"1m"_s;
    QTest::newRow("0.25") << std::optional<double>(0.25) << u"250m"_s;
    QTest::newRow("0.9996") << std::optional<double>(0.9996) << u"999m"_s;
    QTest::newRow("1") << std::optional<double>(1.0) << u"1.0km"_s;
    QTest::newRow("12.34") << std::optional<double>(12.34) << u"12.3km"_s;
}

void TstNewContactPage::distanceText() {
    QFETCH(std::optional<double>, distance);
    QFETCH(QString, text);
    QCOMPARE(NewContactPage::formatDistance(distance), text);
}

void TstNewContactPage::rowsOfEachKind() {
    m_env->service.addChat(QJsonObject{{u"id"_s, 61},
                                       {u"uuid"_s, u"g/61?x"_s},
                                       {u"type"_s, 2},
                                       {u"name"_s, u"Cats empty"_s},
                                       {u"member_count"_s, 0}});
    m_env->service.addChat(QJsonObject{{u"id"_s, 62},
                                       {u"uuid"_s, u"g62"_s},
                                       {u"type"_s, 2},
                                       {u"name"_s, u"Cats twelve"_s},
                                       {u"member_count"_s, 12},
                                       {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kAnn}}}}});
    m_env->service.addChat(QJsonObject{{u"id"_s, 63},
                                       {u"uuid"_s, u"c63"_s},
                                       {u"type"_s, 3},
                                       {u"name"_s, u"Cats news"_s},
                                       {u"member_count"_s, 5}});
    QJsonObject cat = m_env->service.store().user(kCat);
    cat.insert(u"bio"_s, u"Likes fish"_s);
    cat.insert(u"emoji_avatar"_s, u"😺"_s);
    cat.insert(u"vip"_s, QJsonObject{{u"level"_s, 2}, {u"is_active"_s, true}});
    m_env->service.store().updateUser(kCat, cat);
    testing::addFakeContact(m_env->service, kAnn, QJsonObject{{u"id"_s, QString::number(kCat)}});
    auto page = makePage();
    page->search(u"cat"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 4);
    SearchResultTile* person = tile(*page, QString::number(kCat));
    QVERIFY(person);
    QCOMPARE(person->detailLines(), (QStringList{u"@cat"_s, u"Likes fish"_s}));
    QVERIFY(person->chatButton());
    QVERIFY(!person->addButton());
    QVERIFY(person->contactMark());
    QVERIFY(person->vipBadge());
    QVERIFY(person->emojiStatus());
    SearchResultTile* empty = tile(*page, u"g/61?x"_s);
    QVERIFY(empty);
    QVERIFY(empty->detailLines().isEmpty());
    QCOMPARE(empty->joinButton()->text(), u"Join"_s);
    SearchResultTile* twelve = tile(*page, u"g62"_s);
    QCOMPARE(twelve->detailLines(), QStringList{u"12 members"_s});
    QVERIFY(twelve->chevron());
    QVERIFY(!twelve->joinButton());
    SearchResultTile* channel = tile(*page, u"c63"_s);
    QCOMPARE(channel->detailLines(), QStringList{u"5 subscribers"_s});
    QCOMPARE(channel->joinButton()->text(), u"Subscribe"_s);
}

void TstNewContactPage::addContact_data() {
    QTest::addColumn<QString>("refusal");  // empty: the add succeeds
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("added") << QString() << u"Added Bob & Co to contacts"_s << true << true;
    QTest::newRow("already (double)")
        << u"double"_s << u"Bob & Co is already in your contacts"_s << true << true;
    QTest::newRow("already (chinese)")
        << u"已是联系人"_s << u"Bob & Co is already in your contacts"_s << true << true;
    QTest::newRow("other refusal") << u"User blocked you"_s << u"User blocked you"_s << false << false;
}

void TstNewContactPage::addContact() {
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    QFETCH(bool, green);
    QFETCH(bool, reloads);
    if (refusal == u"double") {
        testing::addFakeContact(m_env->service, kAnn, QJsonObject{{u"id"_s, QString::number(kBob)}});
    } else if (!refusal.isEmpty()) {
        m_env->service.scriptCode(u"/api/v1/contact/add"_s, 403, refusal);
    }
    auto page = makePage();
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->clock.advance(1s);
    m_env->service.clearRequests();
    SearchResultTile* row = tile(*page, QString::number(kBob));
    QVERIFY(row);
    if (refusal == u"double") {
        // Seeded after the search, so that the row still offers the add.
        QVERIFY(row->addButton() || row->contactMark());
    }
    page->addContact(row->result());
    QVERIFY(settle([&] { return bar(*page) != nullptr; }));
    QCOMPARE(bar(*page)->text(), shown);
    QCOMPARE(bar(*page)->background(),
             green ? PlainSnackBar::successBackground() : PlainSnackBar::failureBackground());
    QCOMPARE(bar(*page)->duration(), 4000ms);
    const auto add = requests(u"/contact/add"_s, "POST");
    QCOMPARE(add.size(), 1);
    QCOMPARE(add.first().jsonObject().value(u"user_id"), QJsonValue(QString::number(kBob)));
    if (reloads) {
        QVERIFY(settle([&] { return requests(u"/contact/list"_s).size() == 1; }, 5s));
    } else {
        m_env->clock.advance(1s);
        QVERIFY(m_env->settleIo(200));
        QVERIFY(requests(u"/contact/list"_s).isEmpty());
    }
}

void TstNewContactPage::chatWithAPerson() {
    QJsonObject bob = m_env->service.store().user(kBob);
    bob.insert(u"avatar"_s, u"https://cdn.example.com/b b.png"_s);
    m_env->service.store().updateUser(kBob, bob);
    auto page = makePage(true);
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->clock.advance(1s);
    m_env->service.clearRequests();
    QTest::mouseClick(tile(*page, QString::number(kBob))->chatButton(), Qt::LeftButton);
    router::Router& router = m_container->read(appRouterProvider);
    QVERIFY(settle([&] { return router.stack().size() >= 2; }));
    const auto create = requests(u"/chat/create"_s, "POST");
    QCOMPARE(create.size(), 1);
    QCOMPARE(create.first().jsonObject().value(u"type"), QJsonValue(1));
    QCOMPARE(create.first().jsonObject().value(u"member_ids"), QJsonValue(QJsonArray{QString::number(kBob)}));
    QCOMPARE(router.stack().first().state.location(), u"/home"_s);
    const QString location = router.location();
    QVERIFY2(location.startsWith(u"/chat/"_s), qPrintable(location));
    QVERIFY2(location.endsWith(
                 u"?name=Bob%20%26%20Co&type=private&avatar=https%3A%2F%2Fcdn.example.com%2Fb%20b.png"_s),
             qPrintable(location));
    // The chat list is refreshed.
    QVERIFY(settle([&] { return !requests(u"/chat/list"_s).isEmpty(); }, 5s));
}

void TstNewContactPage::chatCreateWithoutUuid() {
    auto page = makePage();
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->service.scriptRaw(u"/api/v1/chat/create"_s, 200,
                             R"({"code": 0, "message": "Chat pending", "data": {"id": 5}})",
                             "application/json");
    const int before = int(m_container->read(appRouterProvider).stack().size());
    page->startChat(tile(*page, QString::number(kBob))->result());
    QVERIFY(settle([&] { return bar(*page) != nullptr; }));
    QCOMPARE(bar(*page)->text(), u"Chat pending"_s);
    QCOMPARE(bar(*page)->background(), PlainSnackBar::failureBackground());
    QCOMPARE(int(m_container->read(appRouterProvider).stack().size()), before);
}

void TstNewContactPage::groupAndChannelOpenTheirChat_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QString>("word");
    QTest::newRow("group") << 2 << false << u"group"_s;
    QTest::newRow("channel") << 3 << false << u"channel"_s;
    QTest::newRow("group from the panel") << 2 << true << u"group"_s;
    QTest::newRow("channel from the panel") << 3 << true << u"channel"_s;
}

void TstNewContactPage::groupAndChannelOpenTheirChat() {
    QFETCH(int, type);
    QFETCH(bool, embedded);
    QFETCH(QString, word);
    m_env->service.addChat(
        QJsonObject{{u"id"_s, 71}, {u"uuid"_s, u"a/b?c"_s}, {u"type"_s, type}, {u"name"_s, u"Zed club"_s}});
    auto page = makePage(embedded);
    page->search(u"zed"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    SearchResultTile* row = tile(*page, u"a/b?c"_s);
    QVERIFY(row);
    QTest::mouseClick(row->joinButton(), Qt::LeftButton);
    router::Router& router = m_container->read(appRouterProvider);
    QCOMPARE(router.location(), u"/chat/a%2Fb%3Fc?name=Zed%20club&type="_s + word);
    QCOMPARE(router.stack().size(), 2);
    QCOMPARE(router.stack().last().state.pathParameter(u"chatId"_s), u"a/b?c"_s);
    QVERIFY(requests(u"/chat/create"_s).isEmpty());
}

void TstNewContactPage::panelBackArrowClosesThePanel() {
    DesktopProfileCell& panel = m_container->read(desktopProfileProvider);
    panel.set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
    auto page = makePage(true);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QCOMPARE(panel.value(), noDesktopPanel());
}

void TstNewContactPage::initialQuerySearchedAtOnce() {
    auto page = makePage(false, u"  @bob "_s);
    QCOMPARE(page->searchField()->text(), u"@bob"_s);
    QVERIFY(settle([&] { return !requests(u"/user/search-all"_s).isEmpty(); }, 1s));
    QCOMPARE(requests(u"/user/search-all"_s).first().query.queryItemValue(u"keyword"_s), u"bob"_s);
    QTRY_VERIFY(page->searchField()->hasFocus());
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 1);
    // The opening search is the only one: no debounce follows it.
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo(200));
    QCOMPARE(requests(u"/user/search-all"_s).size(), 1);
}

void TstNewContactPage::seedCatResults() {
    QJsonObject cat = m_env->service.store().user(kCat);
    cat.insert(u"bio"_s, u"Naps in the sun, answers at night"_s);
    cat.insert(u"nickname_color"_s, u"bg:0,name:3"_s);
    cat.insert(u"vip"_s, QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}, {u"badge"_s, u"VIP"_s}});
    m_env->service.store().updateUser(kCat, cat);
    m_env->service.addChat(QJsonObject{{u"id"_s, 81},
                                       {u"uuid"_s, u"g81"_s},
                                       {u"type"_s, 2},
                                       {u"name"_s, u"Cat lovers"_s},
                                       {u"member_count"_s, 12},
                                       {u"bio"_s, u"Pictures of cats, daily"_s}});
    m_env->service.addChat(QJsonObject{{u"id"_s, 82},
                                       {u"uuid"_s, u"c82"_s},
                                       {u"type"_s, 3},
                                       {u"name"_s, u"Cat news"_s},
                                       {u"member_count"_s, 2048},
                                       {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kAnn}}}}});
}

void TstNewContactPage::screenshots_data() {
    testing::addScreenshotRows();
}

void TstNewContactPage::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString folder = testing::screenshotFolder(u"contacts"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    m_container->read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);
    seedCatResults();
    const qint64 chat = m_env->service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"name"_s, u"Bob & Co"_s},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kAnn}}, QJsonObject{{u"user_id"_s, kBob}}}}});
    m_env->service.addMessage(chat,
                              QJsonObject{{u"sender_id"_s, kBob},
                                          {u"type"_s, 1},
                                          {u"content"_s, QJsonObject{{u"text"_s, u"Found anyone yet?"_s}}}});
    const QString chatId = QString::number(chat);

    // The panel beside a conversation in the shell.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shell = new HomeDesktopPage(*m_container, &window);
    layout->addWidget(shell);
    window.resize(1200, 800);
    window.show();
    m_container->read(selectedChatIdProvider).set(chatId);
    m_container->read(selectedChatInfoProvider)
        .set(makeSelectedChatInfo(chatId, u"Bob & Co"_s, std::nullopt, ChatType::private_));
    m_container->read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
    NewContactPage* panel = nullptr;
    QVERIFY(settle([&] { return (panel = window.findChild<NewContactPage*>()) != nullptr; }, 2s));
    QVERIFY(panel->embedded());
    panel->searchField()->setText(u"cat"_s);
    QVERIFY(settle([&] { return panel->results().size() == 3; }));
    m_env->clock.advance(1s);
    QVERIFY(settle([&] { return window.findChildren<SearchResultTile*>().size() == 3; }, 2s));
    QVERIFY(!testing::saveScreenshot(window, folder, u"add_contact_panel_"_s + tag).isEmpty());

    // Nearby mode with its chips and the slider.
    m_location.latitude = 31.2304;
    installLocation();
    testing::fakeNearby(m_env->service).positions.insert(kCat, {31.2330, 121.4737, true});
    testing::fakeNearby(m_env->service).positions.insert(kBob, {31.3304, 121.4737, true});
    auto page = makePage();
    QTest::mouseClick(page->nearbySegment(), Qt::LeftButton);
    QTest::mouseClick(page->chip(u"true"_s), Qt::LeftButton);
    page->radiusSlider()->setValue(25);
    QTest::mouseClick(page->findNearbyButton(), Qt::LeftButton);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 0);  // nobody has a photo
    QTest::mouseClick(page->chip(u"true"_s), Qt::LeftButton);
    QTest::mouseClick(page->findNearbyButton(), Qt::LeftButton);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 2);
    QCOMPARE(page->results().first().id, QString::number(kCat));
    QVERIFY(!testing::saveScreenshot(*page, folder, u"add_contact_nearby_"_s + tag).isEmpty());
    m_container->read(desktopProfileProvider).set(noDesktopPanel());
}

QTEST_MAIN(TstNewContactPage)
#include "tst_new_contact_page.moc"
