/*
 * Checks the pull-to-refresh indicator and the placeholder rows shown while a list loads. Mouse
 * and wheel events are sent to a real scroll area, the gesture turns them into phases, and the
 * tests compare the recorded phases, the number of refreshes and the haptic ticks. The skeleton
 * tests compare sizes, grabbed pixels and pending timers instead. Time comes from a virtual clock,
 * so delays and animations can be checked to the millisecond, but nothing that depends on them
 * happens until a test advances it.
 */
#include "app/core/theme/app_theme.h"
#include "app/shared/views/chat_list_skeleton_item.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/shimmer_loading.h"
#include "app/shared/views/skeleton_box.h"
#include "framework/clock.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoroTask>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

// A list in a window, wrapped by the refresh indicator; the refresh takes 500 ms of clock time.
struct RefreshFixture {
    // The default content of 1200 px is taller than the 600 px window and scrolls; a smaller
    // height gives a list that fits.
    explicit RefreshFixture(int contentHeight = 1200) {
        window.resize(300, 600);
        area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(false);
        auto* content = new QWidget;
        content->setFixedSize(280, contentHeight);
        button = new QPushButton(QStringLiteral("row"), content);
        button->setGeometry(0, 0, 280, 60);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        area->setWidget(content);
        // The lambda is not a coroutine itself. It calls a static one that receives the fixture as
        // a parameter, so the coroutine frame holds its own pointer and does not depend on the
        // lambda's captures.
        indicator = new FancyRefreshIndicator(
            area, [this]() -> QCoro::Task<void> { return refresh(this); }, 8);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(indicator);
        // An empty phase is recorded as well, so the list also shows when the gesture has come to
        // rest.
        QObject::connect(indicator->gesture(), &PullToRefresh::phaseChanged,
                         [this](std::optional<RefreshPhase> phase) { phases.append(phase); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // A refresh still running finishes, so that nothing waits on a clock that is gone.
    ~RefreshFixture() { clock.advance(1000ms); }

    // The count goes up before the wait, so `refreshes` tells how many have started, not how many
    // have finished.
    static QCoro::Task<void> refresh(RefreshFixture* self) {
        ++self->refreshes;
        co_await zuvaro::delay(500ms);
    }

    QWidget* viewport() const { return area->viewport(); }

    // Positions are given in viewport coordinates and mapped to the target, so one pull can be
    // described the same way whether it begins on the viewport or on a row. The target must be the
    // viewport or lie inside it.
    void send(QWidget* target, QEvent::Type type, QPoint viewportPos, Qt::MouseButtons buttons) {
        const QPoint local = target->mapFrom(viewport(), viewportPos);
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // A pull from `from` (in the viewport) through each of `ys`, then let go.
    void press(QWidget* target, QPoint at) {
        // Moves and the release go to the widget that was pressed, as Qt does while a button is
        // held, and they keep the x of the press.
        pressTarget = target;
        pressPoint = at;
        send(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    }
    void moveTo(int y) { send(pressTarget, QEvent::MouseMove, QPoint(pressPoint.x(), y), Qt::LeftButton); }
    void release(int y) {
        send(pressTarget, QEvent::MouseButtonRelease, QPoint(pressPoint.x(), y), Qt::NoButton);
    }
    // The pull starts at y = 200 and the values are positions, not distances: 230 is a pull of 30
    // px and 190 lies above the start. The list must not be empty when letting go, as the release
    // uses its last value.
    void pull(std::initializer_list<int> ys, bool letGo = true) {
        press(viewport(), QPoint(150, 200));
        for (int y : ys)
            moveTo(y);
        if (letGo)
            release(*(ys.end() - 1));
    }

    // A travel that is sure to arm: the arm distance rounded up, the slop that passes before a
    // drag counts, and 2 px to spare.
    int arm() const { return qCeil(indicator->gesture()->armDistance()) + PullToRefresh::kDragSlop + 2; }

    // Declared before the window so that the clock outlives the widgets whose timers run on it.
    VirtualClock clock;
    ScopedClock scopedClock{clock};
    QWidget window;
    QScrollArea* area;
    QPushButton* button;
    FancyRefreshIndicator* indicator;
    QList<std::optional<RefreshPhase>> phases;
    QWidget* pressTarget = nullptr;
    QPoint pressPoint;
    int refreshes = 0;
    int clicks = 0;
};

using Phases = QList<std::optional<RefreshPhase>>;

// A grabbed image is in device pixels, so the point is scaled first: at a ratio of 2, (43, 39) is
// read at (86, 78).
QColor pixelAt(QWidget* widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

}  // namespace

class RefreshSkeletonTest : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private Q_SLOTS:
    // The recorder is shared by all tests, so a setting left by an earlier one is cleared here.
    // The tick count is not reset, which is why tests compare it with its value at their start.
    void init() { m_haptics.global.setVibrationSetting({}); }

    // Armed, back below, armed again: one tick, then a full refresh cycle.
    void onePullGivesOneTick() {
        RefreshFixture f;
        const int ticks = m_haptics.global.selectionCount();
        QSignalSpy tickSpy(&m_haptics.global, &GlobalHaptics::tickGiven);
        const int a = f.arm();
        // Pulls 20 px, then far enough to arm, back to 20, and past the arm point again. The
        // phases show drag and armed twice each, but only the first arming may tick. Letting go
        // while armed leads to snap.
        f.pull({200 + 20, 200 + a, 200 + 20, 200 + a + 30});
        QCOMPARE(m_haptics.global.selectionCount(), ticks + 1);
        QCOMPARE(tickSpy.size(), 1);
        QCOMPARE(f.phases, (Phases{RefreshPhase::drag, RefreshPhase::armed, RefreshPhase::drag,
                                   RefreshPhase::armed, RefreshPhase::snap}));
        QVERIFY(f.indicator->isIndicatorShown());
        QVERIFY(f.indicator->indicator()->showsSpinner());
        // The refresh is not called on release; it starts when the snap animation ends.
        QCOMPARE(f.refreshes, 0);
        f.clock.advance(PullToRefresh::kSnapDuration);
        QCOMPARE(f.indicator->phase(), RefreshPhase::refresh);
        QCOMPARE(f.refreshes, 1);
        // One millisecond before the 500 ms are over the phase must still be refresh, and the next
        // one ends it.
        f.clock.advance(499ms);
        QCOMPARE(f.indicator->phase(), RefreshPhase::refresh);
        f.clock.advance(1ms);
        QCOMPARE(f.indicator->phase(), RefreshPhase::done);
        QVERIFY(f.indicator->isIndicatorShown());
        QVERIFY(!f.indicator->indicator()->showsSpinner());  // the arrow again
        // The indicator stays through the hide delay after done, and only then does the phase
        // empty and the fade begin.
        f.clock.advance(FancyRefreshIndicator::kHideDelay);
        QCOMPARE(f.indicator->phase(), std::nullopt);
        QVERIFY(!f.indicator->isIndicatorShown());
        f.clock.advance(200ms);
        QCOMPARE(f.indicator->indicator()->opacity(), 0.0);

        // The next pull ticks again, once.
        f.pull({200 + a});
        QCOMPARE(m_haptics.global.selectionCount(), ticks + 2);
    }

    void earlyReleaseCancelsAtOnce() {
        RefreshFixture f;
        const int ticks = m_haptics.global.selectionCount();
        f.pull({230});
        QCOMPARE(f.phases, (Phases{RefreshPhase::drag, RefreshPhase::canceled}));
        // The indicator reports no phase at once, although the last one signalled by the gesture
        // is still canceled. The empty phase reaches the list only after the clock has moved.
        QCOMPARE(f.indicator->phase(), std::nullopt);
        QVERIFY(!f.indicator->isIndicatorShown());
        f.clock.advance(1000ms);
        QCOMPARE(f.refreshes, 0);
        QCOMPARE(m_haptics.global.selectionCount(), ticks);
        QCOMPARE(f.phases.last(), std::nullopt);
    }

    void pushingBackUpCancelsThePull() {
        RefreshFixture f;
        // From 200 down to 260 and then up to 190, above the starting point. The pull is cancelled
        // by that move, with the button still down, and the later release must not bring it back.
        f.pull({260, 190}, false);
        QCOMPARE(f.phases, (Phases{RefreshPhase::drag, RefreshPhase::canceled}));
        f.release(190);
        f.clock.advance(1000ms);
        QCOMPARE(f.refreshes, 0);
    }

    void showingAndHidingAnimate() {
        RefreshFixture f;
        PullRefreshIndicator* look = f.indicator->indicator();
        QCOMPARE(look->opacity(), 0.0);
        f.pull({240}, false);
        QVERIFY(look->isShown());
        // After 60 ms the fade is part way; after 160 ms in all it is complete and the shift is 0.
        // Hiding runs the other way and ends at the hidden shift, a fraction of the diameter given
        // in pixels.
        f.clock.advance(60ms);
        QVERIFY(look->opacity() > 0.0 && look->opacity() < 1.0);
        QVERIFY(look->shift() > 0.0);
        f.clock.advance(100ms);
        QCOMPARE(look->opacity(), 1.0);
        QCOMPARE(look->shift(), 0.0);
        f.release(240);
        QVERIFY(!look->isShown());
        f.clock.advance(200ms);
        QCOMPARE(look->opacity(), 0.0);
        QCOMPARE(look->shift(), FancyRefreshIndicator::kHiddenShift * PullRefreshIndicator::kDiameter);
    }

    // A pull that starts within 120 ms of done keeps the indicator on screen.
    void newPullCancelsThePendingHide() {
        RefreshFixture f;
        f.pull({200 + f.arm()});
        f.clock.advance(PullToRefresh::kSnapDuration + 500ms);
        QCOMPARE(f.indicator->phase(), RefreshPhase::done);
        f.clock.advance(60ms);
        // The new pull begins 60 ms into the hide delay. The following 500 ms outlast the rest of
        // that delay, so a hide that had not been cancelled would show up as a lost phase.
        f.pull({240}, false);
        QCOMPARE(f.indicator->phase(), RefreshPhase::drag);
        f.clock.advance(500ms);
        QCOMPARE(f.indicator->phase(), RefreshPhase::drag);
        QVERIFY(f.indicator->isIndicatorShown());
    }

    void shortListCanBePulled() {
        // Content of 100 px leaves nothing to scroll, and the zero maximum confirms it. The pull
        // has to work without any scroll range.
        RefreshFixture f(100);
        QCOMPARE(f.area->verticalScrollBar()->maximum(), 0);
        f.pull({200 + f.arm()});
        f.clock.advance(PullToRefresh::kSnapDuration);
        QCOMPARE(f.refreshes, 1);
    }

    void scrolledListDoesNotPull() {
        RefreshFixture f;
        // Away from the top the same movement is ordinary scrolling, so not even a drag phase may
        // be signalled.
        f.area->verticalScrollBar()->setValue(100);
        f.pull({200 + f.arm()});
        QVERIFY(f.phases.isEmpty());
        QCOMPARE(f.refreshes, 0);
    }

    void wheelAtTheTopPulls() {
        RefreshFixture f;
        const auto wheel = [&f](int notches) {
            const QPointF at(150, 200);
            // An angle delta of 120 is one wheel notch, and a positive one scrolls up, which at
            // the top of the list acts as a pull.
            QWheelEvent event(at, f.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(f.viewport(), &event);
        };
        // Rounded up, so this is the smallest number of whole notches that covers the arm
        // distance. A wheel has no release, so a spell without events takes its place and starts
        // the snap.
        const int notches = qCeil(f.indicator->gesture()->armDistance() / PullToRefresh::kPixelsPerNotch);
        for (int i = 0; i < notches; ++i)
            wheel(1);
        QCOMPARE(f.indicator->phase(), RefreshPhase::armed);
        f.clock.advance(PullToRefresh::kWheelIdle);
        QCOMPARE(f.indicator->phase(), RefreshPhase::snap);
        f.clock.advance(PullToRefresh::kSnapDuration);
        QCOMPARE(f.refreshes, 1);
    }

    // A pull that starts on a row does not press it; a plain click still does.
    void pullStartedOnARowDoesNotClickIt() {
        RefreshFixture f;
        f.press(f.button, QPoint(100, 30));
        f.moveTo(30 + f.arm());
        f.release(30 + f.arm());
        QCOMPARE(f.clicks, 0);
        // The row saw the press, so it must also be let go of; otherwise it would stay drawn as
        // pressed after the pull.
        QVERIFY(!f.button->isDown());
        f.clock.advance(PullToRefresh::kSnapDuration);
        QCOMPARE(f.refreshes, 1);
        QTest::mouseClick(f.button, Qt::LeftButton);
        QCOMPARE(f.clicks, 1);
    }

    void clicksOnTheIndicatorReachTheList() {
        RefreshFixture f;
        f.pull({200 + f.arm()});
        f.clock.advance(PullToRefresh::kSnapDuration);
        QCOMPARE(f.indicator->phase(), RefreshPhase::refresh);
        QVERIFY(f.indicator->isIndicatorShown());  // the spinner is on screen
        const QRect place = f.indicator->indicator()->geometry();
        const QPoint centre = f.indicator->mapTo(&f.window, place.center());
        // Makes sure the centre of the indicator really lies over the row, since the click below
        // would prove nothing elsewhere.
        QVERIFY(f.button->rect().contains(f.button->mapFrom(&f.window, centre)));
        // The click goes to the window handle rather than to a widget, so Qt itself picks the
        // receiver. Clicking the button directly would bypass the indicator lying above it.
        QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(f.clicks, 1);
    }

    // The setting has three outcomes: false silences the tick, while an unreadable value still
    // lets it through. init() removes the function again before the next test.
    void vibrationOffGivesNoTick() {
        m_haptics.global.setVibrationSetting([] { return std::optional<bool>(false); });
        RefreshFixture f;
        const int ticks = m_haptics.global.selectionCount();
        f.pull({200 + f.arm()});
        QCOMPARE(m_haptics.global.selectionCount(), ticks);
        // A setting that cannot be read gives the tick.
        m_haptics.global.setVibrationSetting([] { return std::optional<bool>(); });
        GlobalHaptics::selection();
        QCOMPARE(m_haptics.global.selectionCount(), ticks + 1);
    }

    void skeletonBoxShapes() {
        // For a circle the height sets both sides and the width of 100 is ignored.
        SkeletonBox circle(100, 54, true);
        QCOMPARE(circle.size(), QSize(54, 54));
        QCOMPARE(circle.sizeHint(), QSize(54, 54));
        QWidget parent;
        parent.resize(240, 40);
        auto* layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        // Without a width the box takes what the layout gives it, here all 240 px, while its
        // height stays at 14 inside a 40 px parent.
        auto* wide = new SkeletonBox(std::nullopt, 14);
        layout->addWidget(wide);
        parent.show();
        QTRY_COMPARE(wide->width(), 240);
        QCOMPARE(wide->height(), 14);
    }

    void shimmerPaintsOnlyWhereTheChildPaints() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        QWidget window;
        AppTheme::light().applyTo(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* item = new ChatListSkeletonItem;
        layout->addWidget(item);
        layout->addStretch();
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(item->height(), 78);
        ShimmerLoading* shimmer = item->shimmer();
        QVERIFY(shimmer->isAnimating());
        QCOMPARE(shimmer->slide(), -2.0);
        // The avatar circle is 54 px wide and starts at (16, 12), so adding 27 gives its centre.
        // The second point is 6 px past its right edge, where nothing is drawn and the shimmer
        // must stay transparent.
        const QPoint avatar(16 + 27, 12 + 27);
        const QPoint gap(16 + 54 + 6, 12 + 27);
        QCOMPARE(pixelAt(shimmer, avatar), QColor::fromRgba(0xFFE0E0E0));
        QCOMPARE(pixelAt(shimmer, gap).alpha(), 0);

        // Dark theme: recoloured at once.
        AppTheme::dark().applyTo(&window);
        QCOMPARE(pixelAt(shimmer, avatar), QColor::fromRgba(0xFF424242));

        // Mid-sweep the band's highlight shows on the boxes.
        clock.advance(750ms);
        // The slide values fit a sweep from -2 to 2 in 1500 ms: near 0 at 750 ms, about 1.95 at
        // 1480 ms, and about -1.95 at 1520 ms, when the next sweep has begun.
        QVERIFY(qAbs(shimmer->slide()) < 0.1);
        const QImage frame = shimmer->grab().toImage();
        int highlighted = 0;
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, int(frame.height() / 2));
            // The dark base colour has a red value of 0x42, so an opaque pixel above 0x50 must
            // have been lightened by the band. The alpha check leaves out the gaps between boxes.
            if (c.alpha() == 255 && c.red() > 0x50)
                ++highlighted;
        }
        QVERIFY(highlighted > 0);
        clock.advance(730ms);
        QVERIFY(shimmer->slide() > 1.9);  // the band has left on the right
        clock.advance(40ms);
        QVERIFY(shimmer->slide() < -1.9);  // and the next sweep starts on the left
    }

    void removedSkeletonLeavesNoAnimation() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        for (int i = 0; i < 8; ++i)
            layout->addWidget(new ChatListSkeletonItem);
        window->show();
        // Each of the eight rows runs one timer. All of them must be gone as soon as the window is
        // deleted, without the event loop turning, or a timer could fire for a destroyed row.
        QCOMPARE(clock.pendingTimerCount(), 8);
        delete window;
        QCOMPARE(clock.pendingTimerCount(), 0);
    }
};

ZUVARO_TEST_MAIN(RefreshSkeletonTest)
#include "tst_refresh_skeleton.moc"
