// The call screen of a connected video call in real time: Ann calls Bo, two signed-in clients of
// this process on rooms of the media page with the tests' loopback provider (Chromium's fake
// cameras, signalled through the service double's loopback socket). Both of Ann's pictures show
// moving frames, and the screen is written for review, light and dark, English and simplified
// Chinese. Under offscreen the views' own widgets grab black, so each view shows, for the
// picture, the last frame its page's <video> element drew, beneath the screen's own overlays.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/services/call_service.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QCborArray>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

// Signs two clients in once, then for each data row places a video call between them, opens the
// caller's call page and saves its picture. Each client's container is given a factory that leaves
// the latest room in a member of the test class; through Ann's room the test reaches the media
// page's session and asks it for view statistics and pictures. Waiting goes through one helper
// that turns the event loop and nudges the app's clock. A row ends its own call, so the next one
// starts from idle on both sides. The macro here makes the language enum known to Qt's meta-type
// system, which carries the test-data columns.
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)

namespace {

constexpr qint64 kScreenAnn = 41001;
constexpr qint64 kScreenBo = 41002;

// The page factory's rooms, the last one kept for its page's views.
class LastRoomFactory final : public rtc::RtcFactory {
public:
    // `last` is kept as a pointer to the caller's variable, so that variable must outlive the
    // factory.
    LastRoomFactory(std::unique_ptr<rtc::RtcFactory> inner, std::shared_ptr<rtc::RtcRoom>& last)
        : m_inner(std::move(inner)), m_last(&last) {}
    std::shared_ptr<rtc::RtcEngine> createEngine() override { return m_inner->createEngine(); }
    // The slot shares ownership with the caller: a room stays alive here until the next one
    // replaces it or the slot is reset.
    std::shared_ptr<rtc::RtcRoom> createRoom() override {
        std::shared_ptr<rtc::RtcRoom> room = m_inner->createRoom();
        *m_last = room;
        return room;
    }

private:
    std::unique_ptr<rtc::RtcFactory> m_inner;
    std::shared_ptr<rtc::RtcRoom>* m_last;
};

}  // namespace

class RtcCallScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void connectedVideoScreen_data() { testing::addScreenshotRows(); }
    void connectedVideoScreen();

private:
    // Runs the event loop until `done`, waking on each event rather than polling with pauses (at
    // most `limitMs` of real time); the app's clock moves 1 ms a round, for the work that waits
    // on it.
    template <typename Done>
    bool runUntil(Done done, int limitMs) {
        QElapsedTimer waited;
        waited.start();
        QTimer wake;
        // WaitForMoreEvents blocks while nothing arrives, so without this 50 ms tick a silent loop
        // would never get back to the time limit check.
        wake.start(50);
        // The condition is tested before the time, so one that has just come true still counts
        // when the limit is already past.
        while (!done()) {
            if (waited.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            m_env->clock.advance(1ms);
        }
        return true;
    }
    std::unique_ptr<ProviderContainer> client(qint64 id, const QString& name,
                                              std::shared_ptr<rtc::RtcRoom>& last);
    app::CallService& annCalls() { return m_ann->read(app::callServiceProvider); }
    app::CallService& boCalls() { return m_bo->read(app::callServiceProvider); }
    QJsonArray annViews();
    QImage viewPicture(int viewId);

    // Members are destroyed in reverse order, so the containers go before the room slots their
    // factories point to, and before the environment and the fixture they use.
    std::unique_ptr<rtc::testing::RtcPageFixture> m_fixture;
    std::unique_ptr<ApiEnvironment> m_env;
    std::shared_ptr<rtc::RtcRoom> m_annRoom;
    std::shared_ptr<rtc::RtcRoom> m_boRoom;
    std::unique_ptr<ProviderContainer> m_ann;
    std::unique_ptr<ProviderContainer> m_bo;
};

std::unique_ptr<ProviderContainer> RtcCallScreenTest::client(qint64 id, const QString& name,
                                                             std::shared_ptr<rtc::RtcRoom>& last) {
    auto container = testing::clientContainer(m_env->service, m_env->dir.filePath(name + u".ini"_s));
    // The lambda holds `last` by reference and reads m_fixture when it runs, so both must outlive
    // the container. The override is in place before the sign-in below.
    container->overrideProvider(app::rtcFactoryProvider, [this, &last](ProviderContainer&) {
        return std::make_unique<LastRoomFactory>(rtc::createPageRtcFactory(m_fixture->fakeProviderOptions()),
                                                 last);
    });
    testing::signInClient(*m_env, *container, id, name);
    return container;
}

void RtcCallScreenTest::initTestCase() {
    m_fixture = std::make_unique<rtc::testing::RtcPageFixture>();
    QVERIFY(m_fixture->isValid());
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // The handler is registered under the channel's name and outlasts this temporary object, which
    // is why cleanupTestCase clears it through another one. The lambda captures nothing, so its
    // coroutine depends on no closure that could be gone.
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    for (const auto& [id, name] : {std::pair{kScreenAnn, u"ann"_s}, std::pair{kScreenBo, u"bo"_s}}) {
        m_env->service.addUser(QJsonObject{{u"id"_s, id},
                                           {u"uuid"_s, QString::number(id)},
                                           {u"username"_s, name},
                                           {u"nickname"_s, QString(u"Nick "_s + name)},
                                           {u"status"_s, 1},
                                           {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                               u"pw"_s);
    }
    // Both rooms of a call share one token, which names the loopback room.
    const QString signalUrl = m_env->service.rtcLoopbackUrl().toString();
    // The provider and the address are set twice, in the call configuration and in the media keys,
    // where the address has another key: livekit_server_url in one, server_url in the other. A
    // change to one must be made in both.
    QJsonObject config = testing::callConfigDefaults(m_env->service);
    config.insert(u"rtc_provider"_s, u"livekit"_s);
    config.insert(u"livekit_server_url"_s, signalUrl);
    // A reference into the service's own state, so the assignments below change what the service
    // holds; they are made before either client exists.
    testing::CallState& calls = m_env->service.familyState<testing::CallState>();
    calls.config = config;
    calls.mediaKeys.insert(u"rtc_provider"_s, u"livekit"_s);
    calls.mediaKeys.insert(u"server_url"_s, signalUrl);
    calls.mediaKeys.insert(u"token"_s, u"call-screen-room"_s);
    m_ann = client(kScreenAnn, u"ann"_s, m_annRoom);
    m_bo = client(kScreenBo, u"bo"_s, m_boRoom);
    QVERIFY(m_ann && m_bo);
    // Both controllers listen from the start; past the REST client's throttle of repeated reads.
    annCalls();
    boCalls();
    m_env->clock.advance(1s);
}

// The containers go first because their factories write to the room slots; only then are the last
// references held here dropped.
void RtcCallScreenTest::cleanupTestCase() {
    m_ann.reset();
    m_bo.reset();
    m_annRoom.reset();
    m_boRoom.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
}

// Gives an empty array while there is no room, no page session or no answer, so callers can poll
// it from the start of a call.
QJsonArray RtcCallScreenTest::annViews() {
    rtc::RtcPageSession* session = m_annRoom ? rtc::pageSessionOf(*m_annRoom) : nullptr;
    if (!session)
        return {};
    const rtc::testing::Outcome<QJsonValue> stats = rtc::testing::runCall(*session, u"bridge.viewStats"_s);
    return stats.value ? stats.value->toArray() : QJsonArray();
}

// Needs a live room with a page session, which it doesn't check; the test calls it only after
// annViews has reported views. The picture comes as text like "data:image/png;base64,XXXX": what
// follows the first comma is decoded, and a text without a comma gives a null image.
QImage RtcCallScreenTest::viewPicture(int viewId) {
    const rtc::testing::Outcome<QJsonValue> picture =
        rtc::testing::runCall(*rtc::pageSessionOf(*m_annRoom), u"bridge.viewPicture"_s, QJsonArray{viewId});
    const QString address = picture.value ? picture.value->toString() : QString();
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return {};
    return QImage::fromData(QByteArray::fromBase64(address.mid(comma + 1).toLatin1()), "PNG");
}

void RtcCallScreenTest::connectedVideoScreen() {
    QFETCH(app::AppLanguage, language);
    QFETCH(bool, dark);
    app::AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);

    // The task runs only as the event loop turns, so its end and Bo's ringing are waited for
    // together; they may come in either order.
    const auto placed = startTask(
        annCalls().startCall(std::nullopt, u"bo"_s, QString::number(kScreenBo), app::CallType::video));
    QVERIFY(runUntil([&] { return placed->done() && boCalls().state().state == app::CallState::incoming; },
                     15000));
    QVERIFY(*placed->value);
    // Not waited for here: the connection is judged from Ann's side, and the task's own end is
    // checked before hanging up.
    const auto answered = startTask(boCalls().acceptCall());
    QVERIFY(runUntil(
        [&] {
            return annCalls().state().state == app::CallState::connected &&
                   annCalls().state().isRemoteVideoEnabled;
        },
        20000));

    {
        // The block destroys the page before the call is ended, so the screen is gone by the time
        // the state returns to idle.
        app::CallPage page(*m_ann);
        page.resize(1000, 700);
        page.show();

        // The screen's two views (the peer's camera and the own one, mirrored), each with the
        // page's <video> of the newest view of its kind decoding moving frames.
        QList<rtc::RtcVideoView*> views;
        QVERIFY(runUntil(
            [&] {
                // Looked up afresh each round, since the page may add views late; the list from
                // the last round is the one painted below.
                views = page.findChildren<rtc::RtcVideoView*>();
                return std::any_of(views.begin(), views.end(), [](auto* v) { return v->isMirrored(); }) &&
                       std::any_of(views.begin(), views.end(), [](auto* v) { return !v->isMirrored(); });
            },
            15000));
        // Among attached views of the wanted kind the highest viewId wins: with 3 and 5 the result
        // is 5. Without a match the object is empty, and its framesDecoded reads as 0, so the
        // waits below simply go on.
        const auto newest = [this](bool mirrored) {
            QJsonObject found;
            for (const QJsonValue& value : annViews()) {
                const QJsonObject view = value.toObject();
                if (view.value(u"mirrored"_s).toBool() == mirrored && view.value(u"attached"_s).toBool() &&
                    view.value(u"viewId"_s).toInt() >= found.value(u"viewId"_s).toInt())
                    found = view;
            }
            return found;
        };
        for (const bool mirrored : {false, true}) {
            QVERIFY(
                runUntil([&] { return newest(mirrored).value(u"framesDecoded"_s).toInteger() > 3; }, 20000));
            // A second reading shows that frames keep coming: from a count of 4 the view must
            // reach at least 8, which a picture that stopped after its first frames would not.
            const qint64 decoded = newest(mirrored).value(u"framesDecoded"_s).toInteger();
            QVERIFY(runUntil(
                [&] { return newest(mirrored).value(u"framesDecoded"_s).toInteger() > decoded + 3; }, 10000));
        }

        // Each view shows its frame, fitted inside without cropping on black, beneath whatever
        // the screen lays over it.
        for (rtc::RtcVideoView* view : views) {
            // Widget and page view are paired by the mirrored flag alone.
            const int viewId = newest(view->isMirrored()).value(u"viewId"_s).toInt();
            const QImage frame = viewPicture(viewId);
            QVERIFY2(!frame.isNull(), qPrintable(view->trackLabel()));
            QImage still(view->size(), QImage::Format_RGB32);
            still.fill(Qt::black);
            // For example, a 640x480 frame in a 1000x700 view becomes 933x700 and is drawn 33
            // pixels from the left, leaving black bars at the sides.
            const QSize fitted = frame.size().scaled(view->size(), Qt::KeepAspectRatio);
            QPainter painter(&still);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                QRect(QPoint((still.width() - fitted.width()) / 2, (still.height() - fitted.height()) / 2),
                      fitted),
                frame);
            // Painting must be finished before the image is turned into a pixmap.
            painter.end();
            if (view->content())
                view->content()->hide();
            // The view is the label's parent and deletes it along with the page.
            auto* shown = new QLabel(view);
            shown->setObjectName(u"call_screen_test_frame"_s);
            shown->setGeometry(view->rect());
            shown->setPixmap(QPixmap::fromImage(still));
            // Puts the label under the view's other children, so overlays among them stay visible.
            // A child added to a view already on screen stays hidden until show().
            shown->lower();
            shown->show();
        }
        // Lets pending layout and paint events run before the page is captured.
        QCoreApplication::processEvents();
        const QString folder = testing::screenshotFolder(u"call"_s);
        // The row's tag ends the file name, so rows don't overwrite each other's pictures.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!testing::saveScreenshot(page, folder, u"connected_video_loopback_"_s + row).isEmpty());
    }

    QVERIFY(runUntil([&] { return answered->done(); }, 10000));
    // This checks only that a task was started; the hang-up itself is judged by both sides
    // reaching idle.
    QVERIFY(startTask(annCalls().endCall()));
    QVERIFY(runUntil(
        [&] {
            return annCalls().state().state == app::CallState::idle &&
                   boCalls().state().state == app::CallState::idle;
        },
        15000));
    // Moves the app's clock without real waiting, and the loop then runs what has come due, so
    // that it doesn't spill into the next row.
    m_env->clock.advance(3s);
    QCoreApplication::processEvents();
}

ZUVARO_TEST_MAIN(RtcCallScreenTest)

#include "tst_rtc_call_screen.moc"
