// The assembled client (the root view, its router and the call screens) on the real media page,
// over the double whose LiveKit address no media server answers: a call answered on the
// incoming-call screen fails in its room, and the screen goes within a second of the failure
// with the failure's text on the screen beneath; a sign-out while a call rings ends the call,
// and its screen goes with it.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/features/call/pages/incoming_call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QToolButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;

class RtcCallRootTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aFailedAnswerClosesTheIncomingScreen();
    void signingOutEndsTheCall();

private:
    // Ann signed in on the assembled client; Bo's call to her rings on its incoming-call screen.
    bool ringOnTheRoot(AppRootWorld& world, app::IncomingCallPage*& page);

    std::unique_ptr<rtc::testing::RtcPageFixture> m_fixture;
};

void RtcCallRootTest::initTestCase() {
    m_fixture = std::make_unique<rtc::testing::RtcPageFixture>();
    QVERIFY(m_fixture->isValid());
}

bool RtcCallRootTest::ringOnTheRoot(AppRootWorld& world, app::IncomingCallPage*& page) {
    if (!world.start())
        return false;
    const qint64 ann = world.addAccount(u"ann"_s, u"secret-1"_s);
    const qint64 bo = world.addAccount(u"bo"_s, u"secret-2"_s);
    const rtc::RtcPageOptions options = m_fixture->realAdapterOptions();
    if (!world.bootstrap([options](ProviderContainer& container) {
            container.overrideProvider(app::rtcFactoryProvider, [options](ProviderContainer&) {
                return rtc::createPageRtcFactory(options);
            });
        }))
        return false;
    if (!world.signIn(u"ann"_s, u"secret-1"_s) || !world.waitRealtimeConnected())
        return false;
    world.root().onFirstFrame();
    testing::placeCall(world.service(), bo, ann, u"voice"_s);
    return world.advanceUntil([&] {
        page = world.root().findChild<app::IncomingCallPage*>();
        return page && world.root().router().topName() == app::ZuvaroApp::kIncomingCallRoute;
    });
}

void RtcCallRootTest::aFailedAnswerClosesTheIncomingScreen() {
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
    AppRootWorld world;
    app::IncomingCallPage* page = nullptr;
    QVERIFY(ringOnTheRoot(world, page));
    app::ZuvaroApp& root = world.root();
    router::Router& router = root.router();
    app::CallService& calls = world.container().read(app::callServiceProvider);
    const QString beneath = router.stack().at(router.stack().size() - 2).state.name;
    QAbstractButton* answer = nullptr;
    for (app::CallActionButton* button : page->findChildren<app::CallActionButton*>()) {
        if (button->button()->objectName() == u"incoming_call_answer_button"_s)
            answer = button->button();
    }
    QVERIFY(answer);
    QTest::mouseClick(answer, Qt::LeftButton);
    QTRY_COMPARE(calls.state().state, app::CallState::connecting);

    // The room's connect fails through the library in a few seconds of real time.
    QVERIFY(QTest::qWaitFor([&] { return calls.state().state == app::CallState::idle; }, 90000));
    QElapsedTimer since;
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT(router.topName() != app::ZuvaroApp::kIncomingCallRoute, 1000);
    QVERIFY2(since.elapsed() < 1000, qPrintable(QString::number(since.elapsed())));
    QVERIFY(world.advanceUntil([&] { return root.findChild<app::IncomingCallPage*>() == nullptr; }));
    // The window stays hidden in this start-up: the bar is looked for on its host as it is.
    const QList<app::PlainSnackBar*> bars =
        app::PlainSnackBar::defaultHost(&root)->findChildren<app::PlainSnackBar*>();
    QCOMPARE(bars.size(), 1);
    QVERIFY(!bars[0]->isHidden());
    QCOMPARE(bars[0]->text(), u"通话失败，请重试"_s);
    QCOMPARE(router.topName(), beneath);
    // The server was told, and the call is over here.
    QTRY_COMPARE(world.service().familyState<testing::CallState>().records.value(1).status, u"ended"_s);
    QCOMPARE(calls.state().callInfo, std::optional<app::CallInfo>());
}

void RtcCallRootTest::signingOutEndsTheCall() {
    AppRootWorld world;
    app::IncomingCallPage* page = nullptr;
    QVERIFY(ringOnTheRoot(world, page));
    app::CallService& calls = world.container().read(app::callServiceProvider);
    QCOMPARE(calls.state().state, app::CallState::incoming);
    world.await(world.container().read(app::authServiceProvider).logout());
    QCOMPARE(calls.state(), app::CallServiceState{});
    QVERIFY(world.advanceUntil([&] { return world.root().findChild<app::IncomingCallPage*>() == nullptr; }));
    QVERIFY(world.root().router().topName() != app::ZuvaroApp::kIncomingCallRoute);
    // Nothing of the call rings on: no time-out runs for it.
    world.env.clock.advance(std::chrono::seconds(31));
    QCoreApplication::processEvents();
    QCOMPARE(calls.state(), app::CallServiceState{});
}

ZUVARO_TEST_MAIN(RtcCallRootTest)

#include "tst_rtc_call_root.moc"
