// The add-contact screen's searches off screen over a signed-in client of the service double,
// on the virtual clock: the keyword rules, the debounce and its generation guard, the opening
// query, and the nearby search over a handler of the "geolocation" channel.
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
#include "tests/contacts/new_contact_world.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_people_search_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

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

// Edits the search field, presses buttons or calls the page's searches directly, then moves the
// clock and compares the recorded requests with what the page shows. An edit's debounce and the
// Enter key can both start a keyword search, and several tests set them against each other or
// against an answer the service holds back. settleIo finishes traffic without running out the
// debounce, so a test must advance the clock first before it can claim that nothing more is sent.
// The nearby tests fill m_location before installLocation and follow the path from permission to
// position to requests.
class TstNewContactSearch : public NewContactTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(startWorld()); }
    void cleanup() { stopWorld(); }

    void keywordRules_data();
    void keywordRules();
    void debounceSendsOneRequest();
    void enterAndDebounceSearchOnce_data();
    void enterAndDebounceSearchOnce();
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
    void initialQuerySearchedAtOnce();
};

// The field is trimmed first and then loses one leading "@"; what remains is not trimmed again. So
// " @bob " becomes "@bob" and then "bob", "@@bob" keeps its second "@", and "@ bob" keeps the
// space. A lone "@" leaves nothing, and nothing is sent.
void TstNewContactSearch::keywordRules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("sent");  // empty: nothing is sent
    QTest::newRow("at name") << u"@alice"_s << u"alice"_s;
    QTest::newRow("spaces around") << u" @bob "_s << u"bob"_s;
    QTest::newRow("two ats") << u"@@bob"_s << u"@bob"_s;
    QTest::newRow("at then space") << u"@ bob"_s << u" bob"_s;
    QTest::newRow("lone at") << u"@"_s << QString();
}

void TstNewContactSearch::keywordRules() {
    QFETCH(QString, field);
    QFETCH(QString, sent);
    auto page = makePage();
    type(*page, field);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    // One second is longer than the debounce, so this shows that neither Enter nor the pending
    // edit sends an empty keyword, and that the page does not stay in its loading state.
    if (sent.isEmpty()) {
        m_env->clock.advance(1s);
        QVERIFY(m_env->settleIo());
        QVERIFY(requests(u"/user/search-all"_s).isEmpty());
        QVERIFY(!page->isLoading());
        return;
    }
    QVERIFY(settle([&] { return !requests(u"/user/search-all"_s).isEmpty(); }));
    const testing::RecordedRequest request = requests(u"/user/search-all"_s).first();
    // Decoded in full, so that a leading space or "@" is compared as plain text and not in its
    // escaped form.
    QCOMPARE(request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded), sent);
    QCOMPARE(request.query.queryItemValue(u"type"_s), u"all"_s);
}

// The second edit must restart the debounce. "b" is typed at 0 ms and "bo" at 100 ms; at 599 ms
// nothing may have been sent, though 500 ms have passed since "b", and at 600 ms exactly one
// request goes out, for "bo".
void TstNewContactSearch::debounceSendsOneRequest() {
    auto page = makePage();
    type(*page, u"b"_s);
    m_env->clock.advance(100ms);
    type(*page, u"bo"_s);
    m_env->clock.advance(499ms);
    QVERIFY(m_env->settleIo());
    QVERIFY(requests(u"/user/search-all"_s).isEmpty());
    m_env->clock.advance(1ms);
    QVERIFY(settle([&] { return !page->isLoading() && !requests(u"/user/search-all"_s).isEmpty(); }));
    // Leaves time for a second request, from the first edit for instance, before the count is
    // taken.
    m_env->clock.advance(2s);
    QVERIFY(m_env->settleIo());
    const auto sent = requests(u"/user/search-all"_s);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query.queryItemValue(u"keyword"_s), u"bo"_s);
    QCOMPARE(page->body(), NewContactPage::Body::results);
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().id, QString::number(kBob));
}

// The times lie around the 500 ms debounce: 0 and 450 come before it, 550 falls while the
// debounced request is unanswered, and 900 comes after its answer. In all four, edit and Enter
// together may cost one request only.
void TstNewContactSearch::enterAndDebounceSearchOnce_data() {
    QTest::addColumn<int>("enterAfterMs");  // after the last edit
    QTest::addColumn<bool>("holdAnswer");   // the debounced search's answer still on its way
    QTest::newRow("Enter at once") << 0 << false;
    QTest::newRow("Enter just before the debounce") << 450 << false;
    QTest::newRow("Enter while the debounced search runs") << 550 << true;
    QTest::newRow("Enter with the answer showing") << 900 << false;
}

void TstNewContactSearch::enterAndDebounceSearchOnce() {
    QFETCH(int, enterAfterMs);
    QFETCH(bool, holdAnswer);
    auto page = makePage();
    // The hold must be in place before the debounce runs out at 500 ms, or the answer would
    // already be showing when Enter is pressed at 550 ms.
    if (holdAnswer) {
        m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    }
    type(*page, u"bob"_s);
    m_env->clock.advance(std::chrono::milliseconds(enterAfterMs));
    QVERIFY(m_env->settleIo());
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    if (holdAnswer) {
        QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
        // Enter was pressed while this answer was still held, so the results checked below have to
        // come from the debounced search itself.
        QCOMPARE(m_env->service.releaseHeldAnswers(), 1);
    }
    QVERIFY(settle([&] { return !page->isLoading() && !requests(u"/user/search-all"_s).isEmpty(); }));
    m_env->clock.advance(2s);
    QVERIFY(m_env->settleIo());
    // Enter again on the keyword whose answer shows.
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    m_env->clock.advance(2s);
    QVERIFY(m_env->settleIo());
    // One request for the debounce and both presses of Enter together: a keyword that is being
    // searched or already shows its answer is not sent again.
    QCOMPARE(requests(u"/user/search-all"_s).size(), 1);
    QCOMPARE(page->body(), NewContactPage::Body::results);
    QVERIFY(!page->errorText());
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().id, QString::number(kBob));
}

// Two searches overlap and the older one answers last. The page must keep the results of the newer
// search, whatever order the answers arrive in.
void TstNewContactSearch::lateEarlierAnswerIsIgnored() {
    auto page = makePage();
    // The hold catches one answer, the one for "bob"; the search for "cat" that follows is
    // answered normally and overtakes it.
    m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    page->search(u"cat"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().name, u"Cat"_s);
    // The returned count proves that Bob's answer really was let go at this point, without which
    // the checks below would pass for nothing.
    QCOMPARE(m_env->service.releaseHeldAnswers(), 1);
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo());
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().name, u"Cat"_s);
}

// Clearing the field has to do more than empty it: it also gives up the running search, so that
// its answer cannot bring results back to an empty field.
void TstNewContactSearch::clearDuringSearch() {
    auto page = makePage();
    m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    type(*page, u"bob"_s);
    QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    QVERIFY(page->isLoading());
    QVERIFY(page->clearButton()->isVisible());
    // Everything up to the release is checked without settling, because the button resets text,
    // loading state, results and body during the click and then hides itself.
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    QVERIFY(page->searchField()->text().isEmpty());
    QVERIFY(!page->isLoading());
    QVERIFY(page->results().isEmpty());
    QCOMPARE(page->body(), NewContactPage::Body::introduction);
    QVERIFY(!page->clearButton()->isVisible());
    // Bob's answer arrives only now, after the clear, and must leave the introduction in place.
    m_env->service.releaseHeldAnswers();
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo());
    QVERIFY(page->results().isEmpty());
    QCOMPARE(page->body(), NewContactPage::Body::introduction);
}

// Each item breaks the expected shape in one way: an id that is a number and not a string, a
// member count that is a string and not a number, and a string where an object belongs.
void TstNewContactSearch::malformedItemFailsTheSearch_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("numeric id") << QByteArray(R"({"id": 7, "name": "x"})");
    QTest::newRow("textual member_count")
        << QByteArray(R"({"id": "7", "type": "group", "member_count": "3"})");
    QTest::newRow("item not an object") << QByteArray(R"("7")");
}

// A valid item stands before the broken one in the scripted list, so the test also shows that one
// bad item fails the whole search and no partial results are kept.
void TstNewContactSearch::malformedItemFailsTheSearch() {
    QFETCH(QByteArray, item);
    auto page = makePage();
    // Once: Enter searches at once and ends the edit's debounce.
    m_env->service.scriptRaw(
        u"/api/v1/user/search-all"_s, 200,
        R"({"code": 0, "message": "ok", "data": {"list": [{"id": "1", "name": "ok"}, )" + item + "]}}",
        "application/json", 1);
    type(*page, u"x"_s);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    // Loading begins within the key press itself, before any answer can be processed.
    QVERIFY(page->isLoading());
    QVERIFY(settle([&] { return !page->isLoading() && requests(u"/user/search-all"_s).size() == 1; }));
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo());
    // Still one request after another second: the page does not retry by itself, and the debounce
    // of the edit sends nothing more.
    QCOMPARE(requests(u"/user/search-all"_s).size(), 1);
    QCOMPARE(page->body(), NewContactPage::Body::error);
    QCOMPARE(page->errorText().value_or(QString()), u"Search failed. Please try again."_s);
    QVERIFY(page->results().isEmpty());
}

// Changing the mode is only a change of view: it shows the filter chips and an empty body but
// sends no request until a search is asked for. Typing switches back and hides the chips again.
void TstNewContactSearch::nearbyModeAndEdits() {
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

// The page is destroyed while its request is still unanswered, so whatever handles the answer must
// not touch the page any more.
void TstNewContactSearch::closedScreenIgnoresLateAnswer() {
    auto page = makePage();
    m_env->service.scriptHoldAnswer(u"/api/v1/user/search-all"_s);
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return m_env->service.heldAnswerCount() == 1; }));
    // Destroys the page here, with the answer still held; the release on the next line then finds
    // no screen.
    page.reset();
    m_env->service.releaseHeldAnswers();
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo());
    // Nothing to look at but that nothing broke: the client still answers.
    auto again = makePage();
    again->search(u"cat"_s);
    QVERIFY(settle([&] { return !again->isLoading(); }));
    QCOMPARE(again->results().size(), 1);
}

// "keys" lists the query parameters in the order they are sent. A filter that is left at all adds
// no key, and a chosen one adds its own key after the three that are present in every row. An
// empty "photo" means that no photo chip is pressed.
void TstNewContactSearch::nearbyQuery_data() {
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

// Runs the nearby search through its controls: mode, chips, slider, button. The page first reports
// its own position with a PUT and then asks for people with a GET, and both requests are compared
// with the choices made.
void TstNewContactSearch::nearbyQuery() {
    QFETCH(QString, gender);
    QFETCH(QString, photo);
    QFETCH(int, radius);
    QFETCH(QStringList, keys);
    QFETCH(QString, radiusSent);
    installLocation();
    testing::fakeNearby(m_env->service).positions.insert(kBob, {31.2305, 121.4737, true});
    // The lambda reads Bob's stored object and adds the gender, so that the update does not lose
    // his other fields.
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
    // The slider takes values from 1 to 200; QSlider would clamp a radius outside that range, and
    // the label and the request would then show the clamped number.
    QCOMPARE(page->radiusSlider()->minimum(), 1);
    QCOMPARE(page->radiusSlider()->maximum(), 200);
    QCOMPARE(page->radiusLabel()->text(), QString::number(radius) + u"km"_s);
    QTest::mouseClick(page->findNearbyButton(), Qt::LeftButton);
    // The button is disabled within the click, which keeps a second press from starting another
    // search, and is enabled again when loading ends.
    QVERIFY(!page->findNearbyButton()->isEnabled());
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QVERIFY(page->findNearbyButton()->isEnabled());
    const auto puts = requests(u"/user/nearby-location"_s, "PUT");
    const auto gets = requests(u"/user/nearby"_s, "GET");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(gets.size(), 1);
    // The two counts above do not tell which request came first, so the paths are collected from
    // the log in the order of arrival. The shared prefix matches both.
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
    // Compared as a list, so a missing key, an extra key such as an unwanted "gender", or a
    // changed order fails.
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

// "permission" is the state found at the start and "requested" what asking would yield. The last
// row would be granted if asked, yet it must fail with the same message as a plain denial, because
// after "deniedForever" the page does not ask.
void TstNewContactSearch::nearbyFailures_data() {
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

// Each failure has to stop the search before a position is read and before anything is sent to the
// service, and end in the error body with its own message.
void TstNewContactSearch::nearbyFailures() {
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
    // Permission is requested in the "denied" row alone. With the service off the search ends
    // before that, and "deniedForever" is taken as final.
    QCOMPARE(m_location.calls.contains(u"requestPermission"_s), permission == u"denied");
}

// The location handler never answers, so only the page's own time limit can end the search. It is
// still loading after 14.9 s and has given up after 15.1 s, which puts the limit between the two.
void TstNewContactSearch::positionThatNeverComes() {
    m_location.answerPosition = false;
    installLocation();
    auto page = makePage();
    page->searchNearby();
    // The clock may move only once the position has been asked for; before that, the wait being
    // measured has not begun.
    QVERIFY(settle([&] { return m_location.calls.contains(u"getCurrentPosition"_s); }, 1s));
    m_env->clock.advance(14900ms);
    QVERIFY(m_env->settleIo());
    QVERIFY(page->isLoading());
    m_env->clock.advance(200ms);
    // QTRY_VERIFY keeps the event loop running in real time and leaves the virtual clock where it
    // is, so the failure has to come from the 15.1 s already advanced.
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->errorText().value_or(QString()), u"Failed to search nearby people. Please try again."_s);
    // Without a position there is nothing to search around, so no request for nearby people may go
    // out.
    QVERIFY(requests(u"/user/nearby"_s).isEmpty());
}

// An opening query is trimmed for the field, which shows "@bob", while the request carries "bob"
// under the same rule as typed text.
void TstNewContactSearch::initialQuerySearchedAtOnce() {
    auto page = makePage(false, u"  @bob "_s);
    QCOMPARE(page->searchField()->text(), u"@bob"_s);
    QVERIFY(settle([&] { return !requests(u"/user/search-all"_s).isEmpty(); }, 1s));
    QCOMPARE(requests(u"/user/search-all"_s).first().query.queryItemValue(u"keyword"_s), u"bob"_s);
    // Focus is given through the event loop after the page is shown, so it is polled for and not
    // read once.
    QTRY_VERIFY(page->searchField()->hasFocus());
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 1);
    // The opening search is the only one: no debounce follows it.
    m_env->clock.advance(1s);
    QVERIFY(m_env->settleIo());
    QCOMPARE(requests(u"/user/search-all"_s).size(), 1);
}

// Generates the test program's entry point; the moc output has to follow the class, since its
// Q_OBJECT is declared in this source file.
ZUVARO_TEST_MAIN(TstNewContactSearch)
#include "tst_new_contact_page.moc"
