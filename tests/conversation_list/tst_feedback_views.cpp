// The conversation page's feedback and common views on the virtual clock: the top toast's
// timeline and single dismissal, the delete burst's particles and frames, the floating bar, the
// pinned bar with its stack indicator and list tile, and the selection bar's buttons.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_pinned_bar.h"
#include "app/features/chat/pages/selection_action_bar.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/clock.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cmath>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Drives the small widgets of the conversation page through their animations and clicks, and
// checks what they show and report. init puts a virtual clock in force and shows a fresh 800 by
// 600 window; timed tests build a view on that window, move time with m_clock->advance and read
// the view's state between steps, so an animation needs no real waiting. Results come back through
// callbacks that raise a local counter, or through signal spies connected before the click. A slot
// ending in _data fills a table, and Qt Test runs the slot of the same name once per row. cleanup
// takes window and clock down again after each run.
class ConversationFeedbackViewsTest : public QObject {
    Q_OBJECT

private:
    // Declared in the order in which init fills them. Members are destroyed in reverse, so even
    // without cleanup the window would go first and the clock last.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    // Several tests create views with new and delete them on their last line. A failed QCOMPARE or
    // QVERIFY returns from the test before that line, and the view is then left to the window's
    // destruction in cleanup.
    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    // Runs before each test function and before each row of a data-driven one, so a row starts
    // with a new clock and a new window. The clock is scoped before any view is built, since a
    // view may take its start time when it is constructed.
    void init() {
        m_clock = std::make_unique<VirtualClock>();
        m_scoped = std::make_unique<ScopedClock>(*m_clock);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
    }

    // The reverse of init. Views still on the window go while their clock exists, and the
    // ScopedClock, which was built from a reference to *m_clock, goes before the clock it refers
    // to.
    void cleanup() {
        m_window.reset();
        m_scoped.reset();
        m_clock.reset();
    }

    // Walks one toast through its life: 300 ms in, held until 2000 ms, 300 ms out, finished at
    // 2300 ms. The advances add up: 150 + 150 + 1699 + 151 + 150 = 2300. Expected values are exact
    // at the ends of a phase and only bounded in the middle, so the easing curve may change
    // without breaking the test.
    void toastTimeline() {
        int dismissed = 0;
        auto* toast = new TopToastWidget(
            u"Forwarded"_s, false, [&] { ++dismissed; }, m_window.get());
        // QCOMPARE compares doubles with a relative tolerance, which leaves no slack around zero:
        // fade must be exactly 0 before the clock moves.
        QCOMPARE(toast->fade(), 0.0);
        QCOMPARE(toast->slide(), -1.0);
        QVERIFY(toast->isVisible());
        // It spans the window less 16 px each side.
        QCOMPARE(toast->width(), 800 - 32);
        QCOMPARE(toast->x(), 16);
        // Taken while slide is -1, so it is the raised position. At slide 0 the toast must sit
        // kDropDistance lower, which checks the movement without fixing the absolute height.
        const int topAbove = toast->y();

        m_clock->advance(150ms);
        QVERIFY(toast->fade() > 0.0 && toast->fade() < 1.0);
        QVERIFY(toast->slide() > -1.0 && toast->slide() < 0.0);

        m_clock->advance(150ms);  // 300 ms: in place
        QCOMPARE(toast->fade(), 1.0);
        QCOMPARE(toast->slide(), 0.0);
        QCOMPARE(toast->y() - topAbove, TopToastWidget::kDropDistance);

        // One millisecond short of the 2000 ms at which the way out begins, so a hold that ends
        // early shows up here as a fade below 1.
        m_clock->advance(1699ms);  // 1999 ms: still fully shown
        QCOMPARE(toast->fade(), 1.0);
        QCOMPARE(dismissed, 0);

        m_clock->advance(151ms);  // 2150 ms: on its way out
        QVERIFY(toast->fade() < 1.0 && toast->fade() > 0.0);
        QCOMPARE(dismissed, 0);

        m_clock->advance(150ms);  // 2300 ms: gone
        QCOMPARE(dismissed, 1);
        QVERIFY(!toast->isVisible());
        // More than twice the toast's whole life passes after the end; a timer left running would
        // raise the counter to 2.
        m_clock->advance(5000ms);
        QCOMPARE(dismissed, 1);
        delete toast;
    }

    void toastFitsItsText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << u"Forwarded to Weekend hikers"_s;
        QTest::newRow("Chinese and Latin") << u"已转发到 Weekend hikers"_s;
        QTest::newRow("a count") << u"Forwarded 3 messages to Ten of us"_s;
    }

    // Guards the width calculation of the pill. elidedText returns its input unchanged when it
    // fits in room pixels, so comparing the result with text fails as soon as the pill is too
    // narrow for it. The font is rebuilt here with 15 px and medium weight and has to match what
    // the toast draws with, or the measurement says nothing about the screen.
    void toastFitsItsText() {
        QFETCH(QString, text);
        auto* toast = new TopToastWidget(text, false, {}, m_window.get());
        QFont font = toast->font();
        font.setPixelSize(15);
        font.setWeight(QFont::Medium);
        // What the pill leaves for the text: less its padding (18 each side), the check (22)
        // and the gap after it (10). The whole text fits, with no ellipsis.
        const int room = toast->pillRect().width() - 2 * 18 - 22 - 10;
        QCOMPARE(QFontMetrics(font).elidedText(text, Qt::ElideRight, room), text);
        delete toast;
    }

    // At 1000 ms the toast is in its hold phase, with the dismissal still to come at 2300 ms.
    // Deleting it there must cancel the callback: the later 5000 ms run far past that moment and
    // the counter has to stay 0.
    void toastRemovedEarlyNeverDismisses() {
        int dismissed = 0;
        QPointer<TopToastWidget> toast = new TopToastWidget(
            u"Forwarded"_s, true, [&] { ++dismissed; }, m_window.get());
        m_clock->advance(1000ms);
        delete toast.data();  // the page went first
        m_clock->advance(5000ms);
        QCOMPARE(dismissed, 0);
    }

    // Each toast keeps its own timeline. The second starts at 1000 ms, so at 2300 ms it is 1300 ms
    // old and still held while the first ends; another 1000 ms bring it to 2300 ms of its own. The
    // list records order as well as number, so a swapped or doubled dismissal fails too.
    void overlappingToastsDismissEachOnce() {
        QStringList dismissed;
        new TopToastWidget(
            u"first"_s, false, [&] { dismissed.append(u"first"_s); }, m_window.get());
        m_clock->advance(1000ms);
        new TopToastWidget(
            u"second"_s, false, [&] { dismissed.append(u"second"_s); }, m_window.get());
        m_clock->advance(1300ms);  // 2300 ms after the first
        QCOMPARE(dismissed, QStringList{u"first"_s});
        m_clock->advance(1000ms);
        QCOMPARE(dismissed, (QStringList{u"first"_s, u"second"_s}));
    }

    // A fixed seed makes the burst repeatable. The test runs a second generator from the same seed
    // and recomputes each particle from the raw draws, which ties the widget to the number, kind
    // and order of its draws: one draw more or less shifts all values after it.
    void burstParticlesFromEightDraws() {
        int completed = 0;
        const QPointF position(400, 300);
        auto* burst = new MessageDeleteAnimation(
            position, [&] { ++completed; }, m_window.get(), 1234u);
        QCOMPARE(burst->particles().size(), qsizetype(MessageDeleteAnimation::kParticleCount));
        QCOMPARE(burst->geometry(), m_window->rect());
        // Replay the same generator: eight draws per particle, in their order.
        QRandomGenerator replay(1234u);
        for (const Particle& particle : burst->particles()) {
            // The order of these draws is part of the check. Declarators in one declaration are
            // initialised left to right, so a, b and c are the first three numbers; passing the
            // calls directly as function arguments would leave their order open.
            const double a = replay.generateDouble(), b = replay.generateDouble(),
                         c = replay.generateDouble();
            const double e = replay.generateDouble(), g = replay.generateDouble();
            const int k = int(replay.bounded(4));
            const double h = replay.generateDouble(), l = replay.generateDouble();
            // Draws lie in [0, 1), so speed runs from 150 up to but not including 350. With b =
            // 0.5 it is 250.
            const double speed = 150 + 200 * b;
            // The start is spread around the given point, up to 40 px sideways and 20 px up or
            // down; a draw of 0.5 means no offset.
            QCOMPARE(particle.x, position.x() + (e - 0.5) * 80);
            QCOMPARE(particle.y, position.y() + (g - 0.5) * 40);
            QCOMPARE(particle.vx, std::cos(2 * M_PI * a) * speed);
            // y grows downwards, so the 100 taken off gives each shard an upward push on top of
            // its random direction.
            QCOMPARE(particle.vy, std::sin(2 * M_PI * a) * speed - 100);
            QCOMPARE(particle.size, 4 + 8 * c);
            QCOMPARE(particle.color, Particle::palette().at(k));
            QCOMPARE(particle.rotation, 2 * M_PI * h);
            QCOMPARE(particle.rotationSpeed, (l - 0.5) * 10);
        }
        QCOMPARE(Particle::palette(),
                 (QList<QColor>{QColor::fromRgba(0xFFBDBDBD), QColor::fromRgba(0xFF9E9E9E),
                                QColor::fromRgba(0xFF757575), QColor::fromRgba(0xFF90A4AE)}));

        // The burst lasts 600 ms. Halfway the check is a range, while at 600 ms progress must be
        // exactly 1 and the callback must have run once; the 2000 ms after that show that it does
        // not repeat.
        m_clock->advance(300ms);
        QVERIFY(burst->progress() > 0.4 && burst->progress() < 0.6);
        QCOMPARE(completed, 0);
        m_clock->advance(300ms);
        QCOMPARE(burst->progress(), 1.0);
        QCOMPARE(completed, 1);
        m_clock->advance(2000ms);
        QCOMPARE(completed, 1);
        delete burst;
    }

    // Deletes the burst at 200 of its 600 ms. The counter is read long after the regular end, so a
    // completion that outlives the widget would be seen.
    void burstRemovedEarlyNeverCompletes() {
        int completed = 0;
        QPointer<MessageDeleteAnimation> burst = new MessageDeleteAnimation(
            QPointF(10, 10), [&] { ++completed; }, m_window.get());
        m_clock->advance(200ms);
        delete burst.data();
        m_clock->advance(1000ms);
        QCOMPARE(completed, 0);
    }

    void shardsAtTheEnd() {
        // Draws chosen for easy numbers, by the formulas of the burst test: a quarter turn at
        // speed 250 gives vx near 0 and vy = 250 - 100 = 150, the size is 4 + 8 * 0.5 = 8, and the
        // 0.5 draws for position and spin cancel to zero.
        Particle particle = Particle::fromDraws(QPointF(100, 100), 0.25, 0.5, 0.5, 0.5, 0.5, 2, 0.0, 0.5);
        QCOMPARE(particle.size, 8.0);
        QCOMPARE(ParticlePainter::sideAt(particle, 1.0), 4.0);  // half its start size
        QCOMPARE(ParticlePainter::opacityAt(1.0), 0.0);         // fully transparent
        QCOMPARE(ParticlePainter::opacityAt(0.0), 1.0);
        // Straight flight plus a downward pull: at the end, 0.6 s of flight.
        const QPointF end = ParticlePainter::centreAt(particle, 1.0);
        // The pull acts on y alone and grows with the square of the time: 400 * 0.6 * 0.6 = 144 px
        // at the end, next to 150 * 0.6 = 90 px of straight flight. Rounding is allowed for with a
        // fixed tolerance, as vx is almost zero.
        QVERIFY(qAbs(end.x() - (100 + particle.vx * 0.6)) < 1e-9);
        QVERIFY(qAbs(end.y() - (100 + particle.vy * 0.6 + 400 * 0.36)) < 1e-9);

        // Nothing is drawn at progress 1.
        const QList<Particle> particles{particle};
        QImage image(200, 300, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so the scan below means something only after this
        // fill.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter painter(&image);
            ParticlePainter(&particles, 1.0).paint(painter);
        }
        bool anyPixel = false;
        for (int y = 0; y < image.height() && !anyPixel; ++y)
            for (int x = 0; x < image.width() && !anyPixel; ++x)
                anyPixel = qAlpha(image.pixel(x, y)) != 0;
        QVERIFY(!anyPixel);

        // Only a new progress asks for a repaint.
        QVERIFY(!ParticlePainter(&particles, 0.5).shouldRepaint(ParticlePainter(&particles, 0.5)));
        QVERIFY(ParticlePainter(&particles, 0.6).shouldRepaint(ParticlePainter(&particles, 0.5)));
    }

    void floatingSnackBar_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("duration");
        QTest::newRow("plain, 2 s") << false << 2000;
        QTest::newRow("failure, red, 1 s") << true << 1000;
    }

    void floatingSnackBar() {
        QFETCH(bool, error);
        QFETCH(int, duration);
        PlainSnackBar::Options options;
        options.background = error ? PlainSnackBar::failureBackground() : PlainSnackBar::defaultBackground();
        options.duration = std::chrono::milliseconds(duration);
        options.host = m_window.get();
        QPointer<FloatingSnackBar> bar = FloatingSnackBar::show(m_window.get(), u"Copied"_s, options);
        QVERIFY(bar->isVisible());
        // Compares two truth values, so the plain row also proves that the default background is
        // not this red.
        QCOMPARE(bar->background() == QColor(0xE5, 0x39, 0x35), error);
        // QRect::bottom() is top + height - 1, hence the extra 1 beside the margin.
        QCOMPARE(bar->geometry().bottom(), m_window->height() - FloatingSnackBar::kMargin - 1);
        // Stops one millisecond before the end and then steps over it: 1999 and 2000 ms in the
        // first row, 999 and 1000 ms in the second.
        m_clock->advance(std::chrono::milliseconds(duration - 1));
        QVERIFY(bar && bar->isVisible());
        m_clock->advance(1ms);
        QVERIFY(!bar || !bar->isVisible());
        // Hiding and deleting may come apart. QTRY_VERIFY keeps the event loop running until the
        // QPointer turns null, so a deferred delete gets its chance.
        QTRY_VERIFY(!bar);
    }

    void stackIndicator_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("active");
        // The rows cover the limits: at least one bar, even for no entries, four bars for seven
        // entries, and an index of -1 that falls back to the first bar.
        QTest::newRow("no entries draw one bar") << 0 << 0 << 1 << 0;
        QTest::newRow("seven entries, the sixth: four bars, the fourth active") << 7 << 5 << 4 << 3;
        QTest::newRow("three entries, the second") << 3 << 1 << 3 << 1;
        QTest::newRow("index below zero") << 2 << -1 << 2 << 0;
        QTest::newRow("four entries, the last") << 4 << 3 << 4 << 3;
    }

    void stackIndicator() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, bars);
        QFETCH(int, active);
        AnnouncementStackIndicator indicator(count, index);
        QCOMPARE(indicator.barCount(), bars);
        QCOMPARE(indicator.activeBar(), active);
        QCOMPARE(indicator.size(), QSize(12, 48));
        // The bars share the 48 px height equally and each gives up 1.5 px at top and bottom. Four
        // bars have slots of 12 px, so they are 9 px high and start at 1.5, 13.5, 25.5 and 37.5; a
        // single bar is 45 px high.
        const qreal slot = 48.0 / bars;
        for (int bar = 0; bar < bars; ++bar) {
            const QRectF rect = indicator.barRect(bar);
            QCOMPARE(rect.width(), bar == active ? 4.0 : 3.0);
            QCOMPARE(rect.top(), slot * bar + 1.5);
            QCOMPARE(rect.height(), slot - 3);
        }
    }

    void sheetTileAndButtons() {
        // One counter serves the three clickable views in turn, so its expected value rises 1, 2,
        // 3 and a click reported twice would upset the next check.
        int taps = 0;
        AnnouncementSheetTile tile(QString(u"A long pinned announcement "_s).repeated(12), true, false,
                                   [&] { ++taps; });
        const QStringList lines = tile.linesForWidth(300);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        AnnouncementSheetTile shortTile(u"Short"_s, false, false, [] {});
        QCOMPARE(shortTile.linesForWidth(300), QStringList{u"Short"_s});
        // The tile has no layout to size it; it needs its real size first so that the click at
        // (150, 10) falls inside it.
        tile.resize(300, tile.heightForWidth(300));
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(150, 10));
        QCOMPARE(taps, 1);

        AnnouncementIconButton icon(QIcon(), true, [&] { ++taps; });
        QCOMPARE(icon.size(), QSize(34, 34));
        QTest::mouseClick(&icon, Qt::LeftButton);
        QCOMPARE(taps, 2);

        auto* down = new ScrollToBottomButton([&] { ++taps; }, m_window.get());
        down->show();
        QCOMPARE(down->scale(), 0.0);
        // The button grows from scale 0 and is clicked once it has reached full size at 200 ms.
        m_clock->advance(200ms);
        QCOMPARE(down->scale(), 1.0);
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(taps, 3);
    }

    // The selection bar enables its buttons as it was told and reports each one's click.
    void selectionBarButtons_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("canForward");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("nothing selected") << 0 << false << false;
        QTest::newRow("one forwardable") << 1 << true << true;
        QTest::newRow("a burn message among them") << 2 << false << true;
    }
    void selectionBarButtons() {
        QFETCH(int, count);
        QFETCH(bool, canForward);
        QFETCH(bool, canDelete);
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        auto* bar = new SelectionActionBar(m_window.get());
        bar->setGeometry(0, 520, 800, 64);
        bar->show();
        // The spies record from their construction on, so they are connected before the first
        // click.
        QSignalSpy cancelled(bar, &SelectionActionBar::cancelled);
        QSignalSpy forwards(bar, &SelectionActionBar::forwardRequested);
        QSignalSpy deletes(bar, &SelectionActionBar::deleteRequested);
        bar->setSelection(count, canForward, canDelete);
        auto* forward = bar->findChild<QToolButton*>(u"chat_selection_forward"_s);
        auto* remove = bar->findChild<QToolButton*>(u"chat_selection_delete"_s);
        auto* cancel = bar->findChild<QToolButton*>(u"chat_selection_cancel"_s);
        QVERIFY(forward && remove && cancel);
        // The singular form belongs to a count of exactly 1; the rows with 0 and 2 both expect the
        // plural.
        QCOMPARE(bar->findChild<QLabel*>(u"chat_selection_count"_s)->text(),
                 QString::number(count) + (count == 1 ? u" message selected"_s : u" messages selected"_s));
        QCOMPARE(forward->isEnabled(), canForward);
        QCOMPARE(remove->isEnabled(), canDelete);
        // All three buttons are clicked in each row, whatever their state, so a row shows both
        // that enabled buttons report and that disabled ones stay silent. Cancel has to work even
        // with nothing selected.
        QTest::mouseClick(forward, Qt::LeftButton);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(forwards.size(), canForward ? 1 : 0);  // a disabled button reports nothing
        QCOMPARE(deletes.size(), canDelete ? 1 : 0);
        QCOMPARE(cancelled.size(), 1);
        delete bar;
    }

    // The pinned bar: a tap on the card, its close button and, from two entries on, its list
    // button each report once; the text is elided to the bar and kept whole in the tooltip.
    void pinnedBarReports() {
        installAccessibleInterfaces();
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        auto* bar = new ChatPinnedBar(m_window.get());
        bar->setGeometry(0, 0, 320, ChatPinnedBar::kHeight);
        bar->show();
        QSignalSpy taps(bar, &ChatPinnedBar::tapped);
        QSignalSpy closes(bar, &ChatPinnedBar::closeRequested);
        QSignalSpy lists(bar, &ChatPinnedBar::listRequested);
        const QString text = QString(200, u'w');
        // The arguments are the number of entries, the zero-based index of the one shown, and its
        // text. With a single entry there is nothing to list, so the list button stays hidden.
        bar->setEntry(1, 0, text);
        QWidget* list = bar->findChild<QWidget*>(u"chat_pinned_list"_s);
        QVERIFY(list && !list->isVisibleTo(bar));
        auto* shown = bar->findChild<QLabel*>(u"chat_pinned_text"_s);
        QCOMPARE(shown->toolTip(), text);
        // Two hundred wide letters cannot fit in a bar of 320 px, so the label must hold a
        // shortened text while the tooltip keeps the full one.
        QVERIFY(shown->text().size() < text.size());
        QCOMPARE(bar->findChild<QLabel*>(u"chat_pinned_title"_s)->text(), u"Pinned Message"_s);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(160, 10));
        QCOMPARE(taps.size(), 1);
        QCOMPARE(closes.size(), 0);
        QWidget* close = bar->findChild<QWidget*>(u"chat_pinned_close"_s);
        // Qt passes a mouse event that a child ignores on to its parent. The click goes to the
        // button, and the unchanged tap count shows that it did not reach the bar as well.
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        QCOMPARE(closes.size(), 1);
        QCOMPARE(taps.size(), 1);  // the button's tap is not also a tap on the entry
        bar->setEntry(3, 1, u"short"_s);
        QVERIFY(list->isVisibleTo(bar));
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
        QCOMPARE(lists.size(), 1);
        QCOMPARE(taps.size(), 1);

        // A reader hears the whole entry and where it stands, and its press is a tap on it.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(element->role(), QAccessible::Button);
        QCOMPARE(element->text(QAccessible::Name), u"Pinned Message"_s);
        QCOMPARE(element->text(QAccessible::Description), u"short, 2 of 3"_s);
        // The position is read out only when there are several entries: index 1 of 3 became "2 of
        // 3", and a lone entry is described by its text alone. The same element is asked again, so
        // it has to answer from the bar's present entry.
        bar->setEntry(1, 0, text);
        QCOMPARE(element->text(QAccessible::Description), text);
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps.size(), 2);
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        // The current language is shared by the whole process. The Chinese name is stored and
        // English restored before the comparison, because a failing QCOMPARE returns at once and
        // would leave later tests running in Chinese.
        const QString chinese = element->text(QAccessible::Name);
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        QCOMPARE(chinese, u"置顶消息"_s);
        delete bar;
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
ZUVARO_TEST_MAIN(ConversationFeedbackViewsTest)
#include "tst_feedback_views.moc"
