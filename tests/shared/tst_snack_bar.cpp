/*
 * Checks the app's snack bars on real widgets: how long a bar stays, where it lies, what replaces
 * it and which host a widget's message reaches. A test builds a small page or window, raises a bar
 * from a widget in it, then reads the bar back and compares its geometry, text or pixels. Time
 * comes from a virtual clock installed before every test function and removed after it, so
 * durations are stepped with advance() rather than waited for. Table-driven tests take their rows
 * from the slot of the same name ending in _data. The screenshot test also writes PNG files to
 * disk.
 */
#include "app/core/theme/app_theme.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/clock.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// QTest::addColumn and QFETCH carry values through QMetaType, so both enums are declared to it.
// The macro has to stand at global scope, hence the full names and the place before the anonymous
// namespace.
Q_DECLARE_METATYPE(zuvaro::app::SnackBarType)
Q_DECLARE_METATYPE(zuvaro::app::Brightness)

namespace {

// A page of the app: a root with a snack-bar host and some content inside it; with a theme of its
// own, or under the application's.
struct Page {
    explicit Page(Brightness brightness = Brightness::light, QSize size = QSize(420, 260),
                  bool ownTheme = true) {
        // Without a theme of its own the root keeps the application's look. `brightness` then
        // still matters, since it picks the title's font below.
        if (ownTheme) {
            AppTheme::forBrightness(brightness).applyTo(&root);
        }
        root.setAutoFillBackground(true);
        host = SnackBarHost::install(&root);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(20, 16, 20, 16);
        title = new QLabel(QStringLiteral("Conversation"), &root);
        title->setFont(AppTheme::forBrightness(brightness).textTheme.headlineMedium.font());
        layout->addWidget(title);
        content = new QLabel(QStringLiteral("The messages of the chat are shown here."), &root);
        content->setWordWrap(true);
        layout->addWidget(content);
        layout->addStretch();
        root.resize(size);
        // The root has to be shown, because isVisible() on a bar is true only when its ancestors
        // are visible too.
        root.show();
    }

    // The root is held by value and owns the labels and layout through Qt's parent links. The
    // pointers below are only views into that tree and end with the page.
    QWidget root;
    SnackBarHost* host = nullptr;
    QLabel* title = nullptr;
    QLabel* content = nullptr;
};

// The assembled window in small: the root view's page stack with the one host, a shell in it with
// a rail and the page area beside it, and a second page (pushed over the shell) hidden.
struct ShellWindow {
    // `hiddenFirst`: another page stack with a host of its own, hidden, comes before this one.
    explicit ShellWindow(bool hiddenFirst = false) {
        // QObject keeps children in the order they were added, so building this stack before
        // `pages` puts its host first in the window's child list. A search that took the first
        // host it met would choose the wrong one.
        if (hiddenFirst) {
            hiddenStack = new QWidget(&window);
            hiddenStack->hide();
            SnackBarHost::install(hiddenStack);
        }
        pages = new QWidget(&window);
        host = SnackBarHost::install(pages);
        shell = new QWidget(pages);
        auto* row = new QHBoxLayout(shell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        rail = new QWidget(shell);
        // The fixed width makes the expected numbers exact: in the 800 px window the page area
        // starts at x = 68 and is 732 px wide.
        rail->setFixedWidth(68);
        row->addWidget(rail);
        area = new QWidget(shell);
        SnackBarHost::markPageArea(area);
        row->addWidget(area, 1);
        // The label is in no layout, as only its place in the widget tree matters: it is the
        // context that bars are raised from.
        panel = new QLabel(QStringLiteral("panel"), area);
        pushed = new QWidget(pages);
        pushed->hide();
        window.resize(800, 500);
        layout();
        window.show();
    }
    // The window has no layout manager, so nothing moves the stack when it is resized, and a test
    // calls this itself after window.resize(). `pages` is set first because the shell and the
    // pushed page copy its rectangle; the shell's own row layout then places rail and area.
    void layout() {
        pages->setGeometry(window.rect());
        shell->setGeometry(pages->rect());
        pushed->setGeometry(pages->rect());
    }
    // `widget`'s rectangle in the page stack's coordinates.
    QRect inPages(const QWidget* widget) const {
        // mapTo() needs `pages` to be an ancestor of `widget`. A bar in the stack has its
        // geometry() in these same coordinates, so the two can be compared directly.
        return QRect(widget->mapTo(pages, QPoint(0, 0)), widget->size());
    }

    QWidget window;
    QWidget* hiddenStack = nullptr;
    QWidget* pages = nullptr;
    SnackBarHost* host = nullptr;
    QWidget* shell = nullptr;
    QWidget* rail = nullptr;
    QWidget* area = nullptr;
    QLabel* panel = nullptr;
    QWidget* pushed = nullptr;
};

// The names go into row tags and screenshot file names. With no default case a compiler can warn
// about an enumerator left out, and a value outside the enum gives an empty string.
QString typeName(SnackBarType type) {
    switch (type) {
        case SnackBarType::info:
            return QStringLiteral("info");
        case SnackBarType::success:
            return QStringLiteral("success");
        case SnackBarType::warning:
            return QStringLiteral("warning");
        case SnackBarType::error:
            return QStringLiteral("error");
    }
    return QString();
}

}  // namespace

class SnackBarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so timers and elapsed time don't carry
    // over. The clock is made first because the ScopedClock is built from it.
    void init() {
        m_clock = std::make_unique<VirtualClock>();
        m_scoped = std::make_unique<ScopedClock>(*m_clock);
    }
    void cleanup() {
        // Released in the reverse order, so the scope is gone before the clock it was given. A
        // test's local pages are destroyed when its function returns, thus before this and with
        // the virtual clock still installed.
        m_scoped.reset();
        m_clock.reset();
    }

    void showsForTwoSeconds();
    void floatsAtTheBottomWithMargins();
    void aNewBarReplacesTheShownOne();
    void withoutHostNothingHappens();
    void contextsOutsideThePagesFindTheWindowsHost_data();
    void contextsOutsideThePagesFindTheWindowsHost();
    void barsLieInTheMarkedPageArea_data();
    void barsLieInTheMarkedPageArea();
    void aPlainBarOutlivesTheScreenThatRaisedIt();
    void emptyMessageShowsTheIconOnly();
    void longMessageWraps();
    void kinds_data();
    void kinds();
    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
};

void SnackBarTest::showsForTwoSeconds() {
    Page page;
    AppSnackBar::success(page.content, QStringLiteral("Saved"));
    // A QPointer turns null when the bar is deleted, which lets the later checks ask about it
    // without touching freed memory.
    QPointer<SnackBarView> bar = page.host->currentBar();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->message(), QStringLiteral("Saved"));
    QCOMPARE(bar->type(), SnackBarType::success);
    // The limit is approached from both sides: at 1999 ms the bar must still show, and 1 ms later,
    // at 2000, it must be gone.
    m_clock->advance(1999ms);
    QVERIFY(bar && bar->isVisible());
    m_clock->advance(1ms);
    // The host forgets the bar at once, while the widget may live on, hidden, until the event loop
    // deletes it. So the next check accepts either state, and QTRY_VERIFY runs the loop until the
    // pointer is null.
    QVERIFY(page.host->currentBar() == nullptr);
    QVERIFY(!bar || !bar->isVisible());
    QTRY_VERIFY(!bar);  // deleted once the loop runs
}

void SnackBarTest::floatsAtTheBottomWithMargins() {
    Page page;
    AppSnackBar::info(page.title, QStringLiteral("Copied"));
    SnackBarView* bar = page.host->currentBar();
    QVERIFY(bar);
    // The bar's parent is the root that holds the host, not the label it was raised from.
    QCOMPARE(bar->parentWidget(), &page.root);
    QCOMPARE(bar->x(), 16);
    // QRect::right() is left + width - 1, hence the extra 1. On the 420 px page a bar from x = 16
    // with width 388 has right() 403, and 420 - 403 - 1 = 16.
    QCOMPARE(page.root.width() - bar->geometry().right() - 1, 16);
    QCOMPARE(page.root.height() - bar->geometry().bottom() - 1, 16);
    // Drawn over the page's content.
    QVERIFY(page.root.childAt(bar->geometry().center()) == bar ||
            bar->isAncestorOf(page.root.childAt(bar->geometry().center())));
    // No event loop runs between the resize and the checks, so the bar must already be laid out
    // anew when resize() returns: 600 - 32 = 568 px wide.
    page.root.resize(600, 400);
    QCOMPARE(bar->width(), 600 - 32);
    QCOMPARE(page.root.height() - bar->geometry().bottom() - 1, 16);
}

void SnackBarTest::aNewBarReplacesTheShownOne() {
    Page page;
    AppSnackBar::info(page.content, QStringLiteral("first"));
    QPointer<SnackBarView> first = page.host->currentBar();
    // Leaves the first bar 500 ms of its two seconds. A timer of it that kept running would fire
    // during the next advance, well before the second bar's end.
    m_clock->advance(1500ms);
    AppSnackBar::error(page.content, QStringLiteral("second"));
    SnackBarView* second = page.host->currentBar();
    QVERIFY(second != first);
    QVERIFY(!first || !first->isVisible());
    QCOMPARE(second->message(), QStringLiteral("second"));
    // The second bar gets its full time, not what was left of the first one's.
    m_clock->advance(1999ms);
    QCOMPARE(page.host->currentBar(), second);
    QVERIFY(second->isVisible());
    m_clock->advance(1ms);
    QVERIFY(page.host->currentBar() == nullptr);
    // No timer is left once the second bar ends, so the replaced bar's timer is not pending
    // either.
    QCOMPARE(m_clock->pendingTimerCount(), 0);
}

void SnackBarTest::withoutHostNothingHappens() {
    AppSnackBar::warning(nullptr, QStringLiteral("gone"));
    QWidget detached;  // not inside any page
    AppSnackBar::error(&detached, QStringLiteral("nobody sees this"));
    QVERIFY(detached.findChildren<SnackBarView*>().isEmpty());
    // A count of zero shows that neither call started a bar's timer, not merely that no bar can be
    // seen.
    QCOMPARE(m_clock->pendingTimerCount(), 0);

    // A widget taken out of its page no longer reaches the page's host.
    Page page;
    auto* removed = new QLabel(&page.root);
    // The label is now a window with no parent. The host is looked up from where a widget is when
    // the message is raised, not from where it was created. With no owner left, the test deletes
    // the label itself.
    removed->setParent(nullptr);
    AppSnackBar::info(removed, QStringLiteral("late"));
    QVERIFY(page.host->currentBar() == nullptr);
    delete removed;
    // Installing twice gives the same host.
    QCOMPARE(SnackBarHost::install(&page.root), page.host);
}

void SnackBarTest::contextsOutsideThePagesFindTheWindowsHost_data() {
    QTest::addColumn<QString>("context");
    // A sheet or menu that is a child of the window beside the page stack.
    QTest::newRow("sheet on the window") << QStringLiteral("sheet");
    // A dialog that is a window of its own, owned by the main window.
    QTest::newRow("dialog window") << QStringLiteral("dialog");
    // A second, hidden page stack with a host of its own comes first among the window's children.
    QTest::newRow("beside a hidden host") << QStringLiteral("hidden");
}

// The button sits beside the page stack, not in it, so going up its parents meets no host. The
// lookup has to reach the window and find the visible stack's host from there.
void SnackBarTest::contextsOutsideThePagesFindTheWindowsHost() {
    QFETCH(QString, context);
    ShellWindow shell(context == QStringLiteral("hidden"));
    // Confirms that the hidden stack really has another host; otherwise this row could pass
    // without proving anything.
    if (shell.hiddenStack)
        QVERIFY(SnackBarHost::of(shell.hiddenStack) != shell.host);
    QWidget* outside = nullptr;
    if (context == QStringLiteral("dialog")) {
        // Qt::Dialog makes this a window of its own that still has the main window as its parent.
        // window() on the button would therefore stop at the dialog.
        outside = new QWidget(&shell.window, Qt::Dialog);
    } else {
        outside = new QWidget(&shell.window);
    }
    auto* button = new QLabel(QStringLiteral("Create"), outside);
    outside->show();
    outside->raise();
    QCOMPARE(SnackBarHost::of(button), shell.host);
    AppSnackBar::error(button, QStringLiteral("refused"));
    QVERIFY(shell.host->currentBar());
    QCOMPARE(shell.host->currentBar()->message(), QStringLiteral("refused"));
    // For plain bars the lookup gives the widget that takes the bar, hence the page stack and not
    // the host object.
    QCOMPARE(PlainSnackBar::defaultHost(button), shell.pages);
    // A widget in the pages still finds its own host first.
    QCOMPARE(SnackBarHost::of(shell.panel), shell.host);
}

// `margin` is the gap expected at the left, right and bottom; the fixed bar lies flush with the
// area.
void SnackBarTest::barsLieInTheMarkedPageArea_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("margin");
    QTest::newRow("app bar") << QStringLiteral("app") << 16;
    QTest::newRow("plain floating") << QStringLiteral("floating") << 16;
    QTest::newRow("plain fixed") << QStringLiteral("fixed") << 0;
}

void SnackBarTest::barsLieInTheMarkedPageArea() {
    QFETCH(QString, kind);
    QFETCH(int, margin);
    ShellWindow shell;
    QWidget* bar = nullptr;
    if (kind == QStringLiteral("app")) {
        AppSnackBar::info(shell.panel, QStringLiteral("Copied"));
        bar = shell.host->currentBar();
    } else {
        PlainSnackBar::Options options;
        options.behavior = kind == QStringLiteral("fixed") ? PlainSnackBar::Behavior::fixed
                                                           : PlainSnackBar::Behavior::floating;
        bar = PlainSnackBar::show(shell.panel, QStringLiteral("Copied"), options);
        QCOMPARE(bar->parentWidget(), shell.pages);
    }
    QVERIFY(bar);
    // Both sides use inclusive edges, so no 1 is subtracted. In the first layout the area spans x
    // 68 to 799, and with a margin of 16 the bar spans 84 to 783. A QCOMPARE that fails in here
    // leaves only the lambda; the failure is recorded and the test goes on.
    const auto verifyIn = [&](const QRect& area) {
        const QRect shown = bar->geometry();
        QCOMPARE(shown.left(), area.left() + margin);
        QCOMPARE(shown.right(), area.right() - margin);
        QCOMPARE(shown.bottom(), area.bottom() - margin);
    };
    // Beside the rail, never over it.
    verifyIn(shell.inPages(shell.area));
    QVERIFY(!bar->geometry().intersects(shell.inPages(shell.rail)));
    QCOMPARE(shell.host->area(), shell.inPages(shell.area));

    // The window grows: the bar follows the area.
    shell.window.resize(1000, 600);
    shell.layout();
    verifyIn(shell.inPages(shell.area));
    // 1000 - 68 - 32 = 900 px for the floating bars, 932 for the fixed one.
    QCOMPARE(bar->width(), 1000 - 68 - 2 * margin);

    // A page pushed over the shell hides it: the bar lies over the whole stack, above that page.
    shell.pushed->show();
    // raise() puts the pushed page above its siblings, the bar among them, so the bar has to come
    // to the front again. Hiding the shell also hides the marked area, which leaves the whole
    // stack as the place for the bar.
    shell.pushed->raise();
    shell.shell->hide();
    verifyIn(shell.pages->rect());
    // childAt() returns the deepest widget at a point, which may be a child of the bar, so an
    // ancestor match counts as well.
    QCOMPARE(shell.pages->childAt(bar->geometry().center()) == bar ||
                 bar->isAncestorOf(shell.pages->childAt(bar->geometry().center())),
             true);
    // Back to the shell: beside the rail again.
    shell.pushed->hide();
    // Nothing is resized here: showing the shell has to be enough to move the bar back.
    shell.shell->show();
    verifyIn(shell.inPages(shell.area));
}

void SnackBarTest::aPlainBarOutlivesTheScreenThatRaisedIt() {
    ShellWindow shell;
    auto* screen = new QLabel(QStringLiteral("detail"), shell.area);
    screen->show();
    QPointer<PlainSnackBar> bar = PlainSnackBar::show(screen, QStringLiteral("Moment deleted"));
    QVERIFY(bar);
    // The bar must not be a child of the screen or depend on it later, since it has nearly all its
    // time still to run.
    delete screen;
    m_clock->advance(PlainSnackBar::kDefaultDuration - 1ms);
    QVERIFY(bar && bar->isVisible());
    // Asked through another widget of the same stack, which shows that the current bar is kept per
    // host and not per raising widget.
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(shell.panel)), bar.data());
    m_clock->advance(1ms);
    QVERIFY(!bar || !bar->isVisible());
}

void SnackBarTest::emptyMessageShowsTheIconOnly() {
    Page page;
    AppSnackBar::info(page.content, QString());
    SnackBarView* bar = page.host->currentBar();
    QVERIFY(bar);
    QVERIFY(!bar->label()->isVisible());
    // The hidden label adds nothing to the height: it is the icon plus 14 px above and 14 below.
    QCOMPARE(bar->height(), SnackBarView::kIconSize + 2 * 14);
    QCOMPARE(bar->iconRect().size(), QSize(20, 20));
}

void SnackBarTest::longMessageWraps() {
    Page page(Brightness::light, QSize(320, 400));
    AppSnackBar::info(page.content, QStringLiteral("short"));
    // Read before the next message, because that one replaces this bar. The height serves as the
    // measure for the long text: if one line gave 48, the long bar would have to exceed 72.
    const int oneLine = page.host->currentBar()->height();
    const QString longText = QStringLiteral(
        "The file could not be saved because the disk is full. Free some space and try again, or pick "
        "another folder.\nA second paragraph follows.");
    AppSnackBar::warning(page.content, longText);
    SnackBarView* bar = page.host->currentBar();
    QVERIFY(bar->height() > 3 * oneLine / 2);
    QVERIFY(bar->geometry().bottom() < page.root.height());
    // The icon stays at the start of the row; the text takes the rest of the width.
    QCOMPARE(bar->iconRect().left(), 16);
    const QRect text = bar->label()->geometry();
    // Padding 16, icon 20 and gap 12 put the text at x = 48. The bar is 320 - 32 = 288 px wide, so
    // the text ends at 271 and has 224 px for its lines.
    QCOMPARE(text.left(), 16 + 20 + 12);
    QCOMPARE(text.right(), bar->width() - 16 - 1);
    QVERIFY(text.height() > 3 * page.content->fontMetrics().height());
    // Markup in a message is shown as text, not interpreted.
    AppSnackBar::info(page.content, QStringLiteral("<b>bold</b> & more"));
    QVERIFY(page.host->currentBar()->label()->text().contains(QStringLiteral("&lt;b&gt;")));
}

void SnackBarTest::kinds_data() {
    QTest::addColumn<SnackBarType>("type");
    QTest::addColumn<QRgb>("background");
    // The colours are 0xAARRGGBB. The alpha byte has to be FF, since rgba() compares all four
    // channels.
    QTest::newRow("info") << SnackBarType::info << QRgb(0xFF2196F3);
    QTest::newRow("success") << SnackBarType::success << QRgb(0xFF4CAF50);
    QTest::newRow("warning") << SnackBarType::warning << QRgb(0xFFFFA726);
    QTest::newRow("error") << SnackBarType::error << QRgb(0xFFE53935);
}

void SnackBarTest::kinds() {
    QFETCH(SnackBarType, type);
    QFETCH(QRgb, background);
    QCOMPARE(AppSnackBar::backgroundFor(type).rgba(), background);
    Page page;
    void (*const shortcuts[])(QWidget*, const QString&) = {&AppSnackBar::info, &AppSnackBar::success,
                                                           &AppSnackBar::warning, &AppSnackBar::error};
    // The enum value is the index, so the array must list the functions in the enumerators' order.
    // The type check below catches a mismatch.
    shortcuts[int(type)](page.content, QStringLiteral("x"));
    SnackBarView* bar = page.host->currentBar();
    QCOMPARE(bar->type(), type);
    const QImage image = bar->grab().toImage();
    // Inside the bar, clear of the icon, the text and the rounded corners.
    QCOMPARE(image.pixelColor(QPoint(bar->width() - 10, bar->height() / 2)).rgba(), background);
    // The icon is white.
    bool whiteInIcon = false;
    const QRect icon = bar->iconRect();
    // One pure white pixel is enough and ends both loops; pixels at the edge of the shape may be
    // blended with the background.
    for (int x = icon.left(); x <= icon.right() && !whiteInIcon; ++x) {
        for (int y = icon.top(); y <= icon.bottom() && !whiteInIcon; ++y) {
            whiteInIcon = image.pixelColor(x, y).rgba() == 0xFFFFFFFF;
        }
    }
    QVERIFY(whiteInIcon);
    // The corners are rounded: the very corner is not the bar's colour.
    QVERIFY(image.pixelColor(0, 0).rgba() != background);
}

void SnackBarTest::screenshots_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<SnackBarType>("type");
    QTest::addColumn<QString>("message");
    const std::pair<SnackBarType, QString> kinds[] = {
        {SnackBarType::info, QStringLiteral("Link copied")},
        {SnackBarType::success, QStringLiteral("File saved to Downloads")},
        {SnackBarType::warning, QStringLiteral("Messages older than 48 hours cannot be edited")},
        {SnackBarType::error, QStringLiteral("Forward failed")},
    };
    // Two brightnesses times four kinds make eight rows, tagged for example dark_info, and the
    // screenshot file names are built from the same parts.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        for (const auto& [type, message] : kinds) {
            const QString name =
                (brightness == Brightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_")) +
                typeName(type);
            QTest::newRow(qPrintable(name)) << brightness << type << message;
        }
    }
}

void SnackBarTest::screenshots() {
    QFETCH(Brightness, brightness);
    QFETCH(SnackBarType, type);
    QFETCH(QString, message);
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QDir::current().filePath(QStringLiteral("screenshots"));
    }
    QVERIFY(QDir().mkpath(folder));
    // The page gets no theme of its own, so the colours checked below have to come from the
    // application. Being declared first, `appearance` also outlives the page.
    const testing::ClientAppearance appearance(brightness == Brightness::dark);
    Page page(brightness, QSize(420, 260), false);
    QVERIFY(QTest::qWaitForWindowExposed(&page.root));
    // The virtual clock is not advanced after this, so the bar can't time out however long
    // rendering takes.
    AppSnackBar::show(page.content, message, type);
    const QImage image = page.root.grab().toImage();
    const QString name =
        QStringLiteral("snack_bar_%1_%2.png")
            .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 typeName(type));
    const QString path = QDir(folder).filePath(name);
    QVERIFY2(image.save(path), qPrintable(path));
    // The page shows its theme's background, the bar its kind's colour.
    const qreal ratio = image.devicePixelRatio();
    QCOMPARE(image.pixelColor(QPointF(4, 4).toPoint() * ratio).rgba(),
             AppTheme::forBrightness(brightness).scaffoldBackground.rgba());
    const QRect bar = page.host->currentBar()->geometry();
    QCOMPARE(image.pixelColor(QPoint(bar.right() - 8, bar.center().y()) * ratio).rgba(),
             AppSnackBar::backgroundFor(type).rgba());
    qInfo("wrote %s", qPrintable(path));
}

// The class with Q_OBJECT is declared in this .cpp file, so its moc output is included after it.
ZUVARO_TEST_MAIN(SnackBarTest)
#include "tst_snack_bar.moc"
