/*
 * Checks that a lifecycle object passes through neighbouring states in the order resumed,
 * inactive, hidden, paused, or back, and signals each step. Two tests set the target state
 * directly. The other two drive it from outside, through a real window or through application
 * states reported by the platform once the window is gone. A QSignalSpy records the steps, and
 * statesOf() turns them into a list that can be compared with the expected path.
 */
#include "framework/app_lifecycle.h"
#include "tests/support/test_class_runner.h"

#include <qpa/qwindowsysteminterface.h>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using zuvaro::AppLifecycle;
using State = zuvaro::AppLifecycleState;

namespace {

// Reads the first argument of each recorded signal, so the list keeps the order in which the steps
// were emitted.
QList<State> statesOf(const QSignalSpy& spy) {
    QList<State> states;
    for (const auto& args : spy) {
        states.append(args.at(0).value<State>());
    }
    return states;
}

}  // namespace

namespace QTest {
// Lets a failed QCOMPARE print state names. It has to be declared before the first comparison of
// two states.
template <>
char* toString(const State& state) {
    return QTest::toString(zuvaro::lifecycleStateName(state));
}
}  // namespace QTest

class AppLifecycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void movesOneStepAtATime();
    void aNewerMoveFromASlotWins();
    void followsTheWindow();
    void followsTheApplicationWithoutAWindow();
};

void AppLifecycleTest::movesOneStepAtATime() {
    AppLifecycle lifecycle;
    lifecycle.setStateForTesting(State::resumed);
    QSignalSpy spy(&lifecycle, &AppLifecycle::stateChanged);

    lifecycle.setStateForTesting(State::paused);
    // A jump from resumed to paused must report the two states in between, not just the target.
    QCOMPARE(statesOf(spy), (QList<State>{State::inactive, State::hidden, State::paused}));
    QCOMPARE(lifecycle.state(), State::paused);
    spy.clear();

    lifecycle.setStateForTesting(State::resumed);
    QCOMPARE(statesOf(spy), (QList<State>{State::hidden, State::inactive, State::resumed}));
    spy.clear();

    // Setting the current state again is no move, so nothing is emitted.
    lifecycle.setStateForTesting(State::resumed);
    QCOMPARE(spy.count(), 0);
    lifecycle.setStateForTesting(State::hidden);
    QCOMPARE(statesOf(spy), (QList<State>{State::inactive, State::hidden}));
}

void AppLifecycleTest::aNewerMoveFromASlotWins() {
    AppLifecycle lifecycle;
    lifecycle.setStateForTesting(State::resumed);
    QSignalSpy spy(&lifecycle, &AppLifecycle::stateChanged);
    bool once = true;
    // The spy was connected first, so it records each step before this slot runs. At hidden the
    // slot asks for resumed; the outer move must then give up its last step, and paused is not
    // emitted. The flag stops the slot from reacting twice.
    connect(&lifecycle, &AppLifecycle::stateChanged, this, [&](State state) {
        if (state == State::hidden && once) {
            once = false;
            lifecycle.setStateForTesting(State::resumed);
        }
    });
    lifecycle.setStateForTesting(State::paused);
    QCOMPARE(statesOf(spy), (QList<State>{State::inactive, State::hidden, State::inactive, State::resumed}));
    QCOMPARE(lifecycle.state(), State::resumed);
}

void AppLifecycleTest::followsTheWindow() {
    AppLifecycle lifecycle;
    QWindow window;
    window.resize(200, 100);
    lifecycle.setWindow(&window);
    // A window that has not been shown counts as paused as soon as it is set.
    QCOMPARE(lifecycle.state(), State::paused);
    QSignalSpy spy(&lifecycle, &AppLifecycle::stateChanged);

    window.show();
    window.requestActivate();
    // Showing and activating pass through the window system, so the test has to wait for the
    // state.
    QTRY_COMPARE(lifecycle.state(), State::resumed);
    QCOMPARE(statesOf(spy), (QList<State>{State::hidden, State::inactive, State::resumed}));
    spy.clear();

    window.showMinimized();
    QTRY_COMPARE(lifecycle.state(), State::hidden);
    QCOMPARE(statesOf(spy), (QList<State>{State::inactive, State::hidden}));
    spy.clear();

    // Hidden to the tray.
    window.hide();
    QTRY_COMPARE(lifecycle.state(), State::paused);
    QCOMPARE(statesOf(spy), QList<State>{State::paused});
    spy.clear();

    window.showNormal();
    window.requestActivate();
    QTRY_COMPARE(lifecycle.state(), State::resumed);
    QCOMPARE(statesOf(spy), (QList<State>{State::hidden, State::inactive, State::resumed}));
}

void AppLifecycleTest::followsTheApplicationWithoutAWindow() {
    AppLifecycle lifecycle;
    auto window = std::make_unique<QWindow>();
    lifecycle.setWindow(window.get());
    QCOMPARE(lifecycle.state(), State::paused);
    window.reset();
    // Destroying the window clears the pointer, and application states take over.
    QCOMPARE(lifecycle.window(), nullptr);

    // The platform reports application states; each maps to one lifecycle state.
    auto report = [](Qt::ApplicationState state) {
        QWindowSystemInterface::handleApplicationStateChanged(state, true);
        // Delivers the queued report at once, so the state can be checked without waiting.
        QWindowSystemInterface::flushWindowSystemEvents();
    };
    report(Qt::ApplicationActive);
    QCOMPARE(lifecycle.state(), State::resumed);
    QSignalSpy spy(&lifecycle, &AppLifecycle::stateChanged);
    report(Qt::ApplicationSuspended);
    QCOMPARE(statesOf(spy), (QList<State>{State::inactive, State::hidden, State::paused}));
    spy.clear();
    // Coming from paused, the path runs upwards and stops at inactive.
    report(Qt::ApplicationInactive);
    QCOMPARE(statesOf(spy), (QList<State>{State::hidden, State::inactive}));
    report(Qt::ApplicationHidden);
    QCOMPARE(lifecycle.state(), State::hidden);
}

ZUVARO_TEST_MAIN(AppLifecycleTest)
#include "tst_app_lifecycle.moc"
