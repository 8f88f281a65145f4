// The pieces the moments screens share, off screen: the glass menu and its single selection
// click, the share text and the relative time tables, sharing over the "share" channel, and the
// plain snack bar on the virtual clock; with screenshots of the menu, the share dialog and the
// bar in both themes and two languages.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/clock.h"
#include "tests/moments/moment_test_print.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/plugin_host.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QCborMap>
#include <QDialog>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <chrono>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// 2024-03-15T12:00:00Z; the test runs in UTC.
const Timestamp kPiecesNow = *Timestamp::parseIso8601(u"2024-03-15T12:00:00Z");

// Plays the share plug-in: records each call's arguments and answers true, or refuses.
struct ShareChannel {
    // The argument maps in order of arrival. The tests start a share without awaiting it and then
    // wait for this list to grow.
    QList<QCborMap> calls;
    // Looked at when a call is answered, so set it before the share starts.
    bool refuse = false;
    // The handler keeps this object's address, so the object has to stay where it is for as long
    // as the handler is registered.
    ShareChannel() {
        engine::MethodChannel(ShareService::kChannel.toString())
            .setMethodCallHandler([this](engine::MethodCall call) { return answer(this, std::move(call)); });
    }
    // Takes the handler off again, so that no later call reaches a dead object. Calls made
    // afterwards find nobody to answer them, which failedShareTellsOnlyAShownView relies on.
    ~ShareChannel() { engine::MethodChannel(ShareService::kChannel.toString()).setMethodCallHandler({}); }
    // A static coroutine that gets everything as parameters: those are copied into the coroutine's
    // frame, while the captures of a coroutine lambda would stay behind in the lambda object.
    static QCoro::Task<engine::MethodResult> answer(ShareChannel* self, engine::MethodCall call) {
        // Recorded before the refusal is decided, so refused calls count too.
        self->calls.append(call.arguments.toMap());
        if (self->refuse) {
            co_return engine::MethodResult::error(u"unavailable"_s, u"no share sheet"_s);
        }
        co_return engine::MethodResult::success(true);
    }
};

// A striped, colourful background, so that the menu's blur shows in its pictures.
class BusyBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(0xFF, 0x57, 0x22));
        gradient.setColorAt(0.5, QColor(0x3F, 0x51, 0xB5));
        gradient.setColorAt(1, QColor(0x4C, 0xAF, 0x50));
        painter.fillRect(rect(), gradient);
        painter.setPen(QPen(Qt::white, 3));
        // Each line runs down to the right at 45 degrees, so the first ones start left of the
        // widget to fill its lower left corner. At a height of 300 the first goes from (-300, 0)
        // to (0, 300).
        for (int x = -height(); x < width(); x += 18) {
            painter.drawLine(x, 0, x + height(), height());
        }
        QFont font = this->font();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignTop | Qt::AlignLeft,
                         u"Behind the menu: text and stripes"_s);
    }
};

// Sets just the fields these tests read; the rest keep their defaults. The fixed id 77 and the
// name abc turn up again in the expected share texts.
Moment pieceMoment(MomentContentType type, const QString& content, const QStringList& topics) {
    Moment moment;
    moment.id = u"77"_s;
    moment.user_name = u"abc"_s;
    moment.content_type = type;
    moment.content = content;
    moment.topics = topics;
    return moment;
}

}  // namespace

// Qt Test runs init and cleanup around every data row, so each row starts with a fresh clock and
// in English. The _data slots run before the init of their first row, so their tables must not
// count on the clock or the language set there.
class TstMomentPieces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void menuEntries_data();
    void menuEntries();
    void menuBlursWhatLiesBehind();
    void reportRowsAndReasons();
    void shareText_data();
    void shareText();
    void relativeTime_data();
    void relativeTime();
    void shareSendsTextSubjectAndOrigin();
    void failedShareTellsOnlyAShownView();

    void snackBarReplacesTheOneShown();
    void snackBarStaysForItsTime();
    void snackBarForms_data();
    void snackBarForms();
    void snackBarOutlivesThePageThatAskedForIt();

    void screenshots_data();
    void screenshots();

private:
    // The three members build on each other in this order: m_scoped refers to the clock that
    // m_clock owns, so the clock must be made first and go last.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    std::unique_ptr<testing::HapticsRecorder> m_haptics;
};

// The language is set for the whole process and decides every text compared below; tests that need
// another one switch it themselves. The clock starts at kPiecesNow and moves only when a test
// advances it.
void TstMomentPieces::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_clock = std::make_unique<VirtualClock>(kPiecesNow);
    m_scoped = std::make_unique<ScopedClock>(*m_clock);
    m_haptics = std::make_unique<testing::HapticsRecorder>();
}

// Takes down in the reverse order of init, so the scoped clock ends while the virtual clock it
// refers to still exists. The language goes back to simplified Chinese whatever the test left
// behind.
void TstMomentPieces::cleanup() {
    m_haptics.reset();
    m_scoped.reset();
    m_clock.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The codes and labels belong together by position, in the order the menu shows them; red holds
// the codes of the entries that must be marked destructive.
void TstMomentPieces::menuEntries_data() {
    QTest::addColumn<bool>("own");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("red");
    QTest::newRow("own post") << true << QStringList{u"private"_s, u"delete"_s}
                              << QStringList{u"Set Private"_s, u"Delete"_s} << QStringList{u"delete"_s};
    QTest::newRow("another's post") << false << QStringList{u"hide"_s, u"block"_s, u"report"_s}
                                    << QStringList{u"Block This Moment"_s, u"Block This User's Moments"_s,
                                                   u"Report"_s}
                                    << QStringList{u"report"_s};
}

void TstMomentPieces::menuEntries() {
    QFETCH(bool, own);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, red);
    QWidget window;
    window.resize(400, 300);
    QStringList selected;
    // The window owns the menu and deletes it at the end of the test.
    auto* menu = new GlassPopupMenu(
        false, own, [&](const QString& code) { selected.append(code); }, &window);
    menu->move(20, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(menu->codes(), codes);
    // 180 wide, or as wide as the longest label needs: every label is drawn whole.
    QVERIFY(menu->cardRect().width() >= 180);
    // The checks below go by index, so they count on the entries being found in the same order as
    // codes() lists them.
    const QList<GlassMenuEntry*> entries = menu->findChildren<GlassMenuEntry*>();
    QCOMPARE(entries.size(), codes.size());
    int widest = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i)->text(), labels.at(i));
        const QFontMetricsF metrics(GlassMenuEntry::labelFont(entries.at(i)->font()));
        // The width a label needs is its left inset, the text's advance and its right inset. The
        // advance is rounded up, since cutting off a fraction would leave the last glyph short:
        // 100.2 counts as 101.
        const int needed = GlassMenuEntry::kLabelLeft +
                           int(std::ceil(metrics.horizontalAdvance(labels.at(i)))) +
                           GlassMenuEntry::kLabelRight;
        widest = qMax(widest, needed);
        QVERIFY2(entries.at(i)->width() >= needed, qPrintable(labels.at(i)));
        QCOMPARE(entries.at(i)->isDestructive(), red.contains(entries.at(i)->code()));
        // Without clearing, the second entry would see the first click's haptic as well, and the
        // comparison with exactly one selection click would fail.
        m_haptics->platform.clearRecord();
        // Every entry of the same menu is clicked in turn, so a selection must neither close the
        // menu nor delete its entries; the pointers in the list are used again in the next round.
        QTest::mouseClick(entries.at(i), Qt::LeftButton);
        QCOMPARE(selected.last(), codes.at(i));
        QCOMPARE(m_haptics->platform.record(), QList<Haptics::Kind>{Haptics::Kind::selectionClick});
    }
    // Comparing the whole list also catches an entry that reports its code twice, which a look at
    // the last element would miss.
    QCOMPARE(selected, codes);
    // The card is no wider than it has to be: a widest label of 150 gives 180, one of 210 gives
    // 210.
    QCOMPARE(menu->cardRect().width(), qMax(180, widest));
    // Near the right edge the wider card moves left to stay 16 px inside.
    menu->placeCardAt(QPoint(window.width() - 100, 20));
    // cardRect is relative to the menu, hence the added x. In this window the card's last pixel
    // column has to lie left of 385.
    QVERIFY(menu->geometry().x() + menu->cardRect().right() < window.width() - 15);

    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    // Made after the language switch, so its labels are picked in traditional Chinese. Nothing is
    // shown or clicked here, so it needs neither parent nor callback.
    GlassPopupMenu other(true, false, {});
    QCOMPARE(other.findChildren<GlassMenuEntry*>().at(1)->text(), u"封鎖此人的動態"_s);
}

void TstMomentPieces::menuBlursWhatLiesBehind() {
    BusyBackground window;
    window.resize(400, 300);
    auto* menu = new GlassPopupMenu(true, false, {}, &window);
    menu->move(40, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The copy covers just the card's area, not the whole menu widget.
    const QImage blurred = menu->blurredBackdrop();
    // The image is measured in device pixels: at a ratio of 2, a card 180 wide gives an image 360
    // wide.
    QCOMPARE(blurred.size(), menu->cardRect().size() * blurred.devicePixelRatio());
    // The stripes are gone: neighbouring pixels of the copy differ little.
    const QImage sharp = window.grab(menu->cardRect().translated(menu->pos())).toImage();
    int sharpJumps = 0;
    int blurredJumps = 0;
    // Walks along the middle row and compares each pixel with its left neighbour, hence the start
    // at 1. A difference of more than 40 grey levels counts as a jump.
    for (int x = 1; x < blurred.width(); ++x) {
        const int y = blurred.height() / 2;
        sharpJumps += qAbs(qGray(sharp.pixel(x, y)) - qGray(sharp.pixel(x - 1, y))) > 40;
        blurredJumps += qAbs(qGray(blurred.pixel(x, y)) - qGray(blurred.pixel(x - 1, y))) > 40;
    }
    // The blurred copy may have less than a quarter of the other picture's jumps. One blurred jump
    // needs at least five there, while none at all passes in any case, as 0 is less than 1.
    QVERIFY2(blurredJumps * 4 < qMax(1, sharpJumps), qPrintable(QString::number(blurredJumps)));
}

void TstMomentPieces::reportRowsAndReasons() {
    // With no widget given, the texts follow the current language. The order is compared too, so
    // moving a reason breaks this test.
    QCOMPARE(momentReportReasons(nullptr),
             (QStringList{u"Spam or Ads"_s, u"Explicit or Inappropriate"_s, u"Sensitive Political Content"_s,
                          u"Illegal Content"_s, u"Harassment or Abuse"_s, u"Other"_s}));
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(momentReportReasons(nullptr), (QStringList{u"垃圾广告"_s, u"色情低俗"_s, u"政治敏感"_s,
                                                        u"违法信息"_s, u"人身攻击"_s, u"其他"_s}));
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(momentReportReasons(nullptr).at(3), u"違法資訊"_s);

    QWidget window;
    window.resize(300, 100);
    int taps = 0;
    auto* row = new ReportOption(
        u"Other"_s, [&] { ++taps; }, &window);
    row->setGeometry(0, 0, 300, 52);
    window.show();
    // The click lands near the lower right corner of a 300 x 52 row, so the whole row has to react
    // and not just its label. It is sent straight to the widget, which is why the test doesn't
    // wait for the window to be exposed.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(290, 40));
    QCOMPARE(taps, 1);
}

// The expected text is built line by line: who shared what, the trimmed content, the topics each
// with a # in front, and the id. A part that is empty leaves out its line altogether.
void TstMomentPieces::shareText_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QString>("text");
    const Moment photo = pieceMoment(MomentContentType::image, u"  hello  "_s, {u"cats"_s, u"dogs"_s});
    QTest::newRow("photo, en") << AppLanguage::en << photo
                               << u"abc shared a photo moment\nhello\n#cats #dogs\nMoment ID: 77"_s;
    QTest::newRow("photo, zh_CN") << AppLanguage::zhCN << photo
                                  << u"abc分享了一组图片动态\nhello\n#cats #dogs\n动态ID：77"_s;
    QTest::newRow("photo, zh_TW") << AppLanguage::zhTW << photo
                                  << u"abc分享了一組圖片動態\nhello\n#cats #dogs\n動態ID：77"_s;
    // Three spaces trim down to nothing, so the content counts as missing and leaves no blank line
    // behind.
    const Moment bare = pieceMoment(MomentContentType::text, u"   "_s, {});
    QTest::newRow("no content, no topics: two lines")
        << AppLanguage::en << bare << u"abc shared a moment\nMoment ID: 77"_s;
    QTest::newRow("video, zh_CN") << AppLanguage::zhCN << pieceMoment(MomentContentType::video, u"v"_s, {})
                                  << u"abc分享了一条视频动态\nv\n动态ID：77"_s;
    // Here the content is empty but a topic exists: the topics line follows the first line
    // directly.
    QTest::newRow("video, en") << AppLanguage::en << pieceMoment(MomentContentType::video, u""_s, {u"x"_s})
                               << u"abc shared a video moment\n#x\nMoment ID: 77"_s;
    QTest::newRow("text, zh_TW") << AppLanguage::zhTW << pieceMoment(MomentContentType::text, u"t"_s, {})
                                 << u"abc分享了一則動態\nt\n動態ID：77"_s;
}

void TstMomentPieces::shareText() {
    QFETCH(AppLanguage, language);
    QFETCH(Moment, moment);
    QFETCH(QString, text);
    AppLocalizations::setCurrentLanguage(language);
    QCOMPARE(buildMomentShareText(nullptr, moment), text);
    // Ties the two functions together: the first line must open with the name and the wording
    // momentShareContentTypeText returns. Only English puts a space between them; Chinese joins
    // them directly.
    QVERIFY(text.startsWith(moment.user_name + (language == AppLanguage::en ? u" "_s : QString()) +
                            momentShareContentTypeText(nullptr, moment)));
}

// All times are read against 12:00 UTC on 15 March, the instant init gives the clock. 11:55 is
// thus 5 minutes ago, and noon on 9 March is 6 days ago.
void TstMomentPieces::relativeTime_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << AppLanguage::en << QString() << QString();
    // A text that can't be read as a time is returned unchanged, not replaced by an empty one.
    QTest::newRow("unparsable comes back") << AppLanguage::en << u"last week"_s << u"last week"_s;
    QTest::newRow("30 s") << AppLanguage::zhCN << u"2024-03-15T11:59:30Z"_s << u"刚刚"_s;
    // Almost a day ahead of the clock: a negative age reads as just now, with no minus sign or
    // count.
    QTest::newRow("in the future") << AppLanguage::en << u"2024-03-16T11:59:30Z"_s << u"Just now"_s;
    QTest::newRow("5 min") << AppLanguage::zhTW << u"2024-03-15T11:55:00Z"_s << u"5分鐘前"_s;
    QTest::newRow("3 h") << AppLanguage::en << u"2024-03-15T09:00:00Z"_s << u"3h ago"_s;
    QTest::newRow("6 d") << AppLanguage::zhCN << u"2024-03-09T12:00:00Z"_s << u"6天前"_s;
    // Eight days back, the count gives way to the date, as month and day without leading zeros or
    // a year, and the same in all three languages.
    for (const auto& [name, language] :
         {std::pair{"8 d, en", AppLanguage::en}, std::pair{"8 d, zh_CN", AppLanguage::zhCN},
          std::pair{"8 d, zh_TW", AppLanguage::zhTW}}) {
        QTest::newRow(name) << language << u"2024-03-07T12:00:00Z"_s << u"3-7"_s;
    }
}

void TstMomentPieces::relativeTime() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, createdAt);
    QFETCH(QString, text);
    AppLocalizations::setCurrentLanguage(language);
    // The result depends on the virtual clock as well as on the language, so a row's expected text
    // holds only for kPiecesNow.
    QCOMPARE(momentRelativeTime(nullptr, createdAt), text);
}

void TstMomentPieces::shareSendsTextSubjectAndOrigin() {
    ShareChannel channel;
    QWidget window;
    window.resize(300, 200);
    auto* button = new QWidget(&window);
    // The origin sent must match this box: its size as it stands, its position turned into screen
    // coordinates.
    button->setGeometry(30, 40, 60, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Moment moment = pieceMoment(MomentContentType::image, u"hi"_s, {});
    shareMoment(button, moment);
    // shareMoment isn't awaited, so the test lets the event loop run until the call arrives.
    QTRY_COMPARE(channel.calls.size(), 1);
    const QCborMap call = channel.calls.first();
    QCOMPARE(call.value(u"text"_s).toString(), buildMomentShareText(button, moment));
    QCOMPARE(call.value(u"subject"_s).toString(), u"Share Moment"_s);
    QCOMPARE(call.value(u"copyLabel"_s).toString(), u"Copy"_s);
    QCOMPARE(call.value(u"closeLabel"_s).toString(), u"Close"_s);
    const QCborMap origin = call.value(u"origin"_s).toMap();
    // The button sits at (30, 40) in the window, but the share sheet is placed on the screen, so
    // the expected corner is the global one.
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    QCOMPARE(origin.value(u"x"_s).toInteger(), topLeft.x());
    QCOMPARE(origin.value(u"y"_s).toInteger(), topLeft.y());
    QCOMPARE(origin.value(u"width"_s).toInteger(), 60);
    QCOMPARE(origin.value(u"height"_s).toInteger(), 20);
    // A share that succeeds shows no bar.
    QVERIFY(!PlainSnackBar::current(&window));

    // Without a box: no origin. In simplified Chinese, the subject and labels follow.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    shareMoment(nullptr, moment);
    QTRY_COMPARE(channel.calls.size(), 2);
    // isNull holds for an explicit null only; a key left out would read as undefined. The app must
    // therefore send the origin key even when it has no box.
    QVERIFY(channel.calls.at(1).value(u"origin"_s).isNull());
    QCOMPARE(channel.calls.at(1).value(u"subject"_s).toString(), u"分享动态"_s);
    QCOMPARE(channel.calls.at(1).value(u"copyLabel"_s).toString(), u"复制"_s);
    QCOMPARE(channel.calls.at(1).value(u"closeLabel"_s).toString(), u"关闭"_s);

    // The service itself: an answer other than true, and no plug-in, are failures.
    QVERIFY(QCoro::waitFor(ShareService::shareText(u"t"_s, u"s"_s, std::nullopt)).ok());
}

void TstMomentPieces::failedShareTellsOnlyAShownView() {
    const Moment moment = pieceMoment(MomentContentType::text, u"hi"_s, {});
    {
        // Lives only in this block: at its end the handler is removed, and the last check of the
        // test then runs with no plug-in.
        ShareChannel channel;
        channel.refuse = true;
        QWidget window;
        window.resize(300, 200);
        auto* view = new QWidget(&window);
        view->setGeometry(0, 0, 50, 50);
        window.show();
        shareMoment(view, moment);
        // The bar belongs to the view's window, and it comes up only after the refusal has
        // travelled back.
        QTRY_VERIFY(PlainSnackBar::current(&window));
        QCOMPARE(PlainSnackBar::current(&window)->text(), u"Unable to share. Please try again later."_s);

        // A view hidden by the time the answer comes tells nothing.
        PlainSnackBar::current(&window)->deleteLater();
        // deleteLater works through the event loop. The first bar has to be really gone, or the
        // check at the end of this block would find it and fail.
        QTRY_VERIFY(!PlainSnackBar::current(&window));
        shareMoment(view, moment);
        // Hidden after the share has started but before its answer is handled. The call itself
        // must still go out, so the channel counts two.
        view->hide();
        QTRY_COMPARE(channel.calls.size(), 2);
        // A recorded call doesn't mean that its answer has been handled. These rounds give the
        // refusal time to come back; without them the next check could pass simply by being too
        // early.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
        QVERIFY(!PlainSnackBar::current(&window));
    }
    // No plug-in at all is a failure too.
    const ShareResult none = QCoro::waitFor(ShareService::shareText(u"t"_s, u"s"_s, std::nullopt));
    QVERIFY(!none.ok());
}

void TstMomentPieces::snackBarReplacesTheOneShown() {
    QWidget window;
    window.resize(400, 300);
    window.show();
    // QPointer turns null once the bar is deleted, so the test can tell a hidden bar from one that
    // is gone.
    QPointer<PlainSnackBar> first = PlainSnackBar::show(&window, u"one"_s);
    QVERIFY(first && first->isVisible());
    QPointer<PlainSnackBar> second = PlainSnackBar::show(&window, u"<b>two</b>"_s);
    QCOMPARE(PlainSnackBar::current(&window), second.data());
    // Right after the change the old bar may be hidden or already deleted, but it must not be seen
    // next to the new one. The next line waits for its deletion, so that the later count finds a
    // single bar.
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(!first);
    QCOMPARE(second->text(), u"<b>two</b>"_s);  // plain text, shown as it stands
    QCOMPARE(window.findChildren<PlainSnackBar*>().size(), 1);
    QCOMPARE(second->mark(), PlainSnackBar::Mark::none);

    // A bar with a mark, then taken away without a new one.
    PlainSnackBar::Options marked;
    marked.mark = PlainSnackBar::Mark::spinner;
    QPointer<PlainSnackBar> third = PlainSnackBar::show(&window, u"saving"_s, marked);
    QCOMPARE(third->mark(), PlainSnackBar::Mark::spinner);
    PlainSnackBar::hideCurrent(&window);
    // The window has no current bar at once, even though the widget itself is deleted a little
    // later.
    QVERIFY(!PlainSnackBar::current(&window));
    QTRY_VERIFY(!third);
    PlainSnackBar::hideCurrent(&window);  // nothing shown: nothing happens
}

void TstMomentPieces::snackBarStaysForItsTime() {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QPointer<PlainSnackBar> bar = PlainSnackBar::show(&window, u"saved"_s);
    QCOMPARE(bar->duration(), 4000ms);
    // One millisecond short of the full time the bar must still stand; the next single millisecond
    // ends it. Advancing the virtual clock takes the place of a real wait of four seconds.
    m_clock->advance(3999ms);
    QVERIFY(bar && bar->isVisible());
    m_clock->advance(1ms);
    QVERIFY(!bar || !bar->isVisible());
    QTRY_VERIFY(!bar);

    PlainSnackBar::Options quick;
    quick.duration = 1500ms;
    bar = PlainSnackBar::show(&window, u"quick"_s, quick);
    // Shorter than the default time, so a bar that ignored its own duration would still be there.
    m_clock->advance(1500ms);
    QTRY_VERIFY(!bar);
}

// Bars are 48 high here. A floating one keeps 16 px from the sides and the bottom: 400 - 32 = 368
// wide, top at 300 - 16 - 48 = 236. A fixed one fills the width, with its top at 300 - 48 = 252.
void TstMomentPieces::snackBarForms_data() {
    // The enum travels as its int value; snackBarForms casts it back.
    QTest::addColumn<int>("behavior");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QRect>("geometry");  // in a 400 x 300 host
    QTest::newRow("floating, default grey")
        << int(PlainSnackBar::Behavior::floating) << QColor(0x32, 0x32, 0x32) << QRect(16, 236, 368, 48);
    QTest::newRow("bottom, failure red")
        << int(PlainSnackBar::Behavior::fixed) << QColor(0xE5, 0x39, 0x35) << QRect(0, 252, 400, 48);
    QTest::newRow("floating, success green") << int(PlainSnackBar::Behavior::floating)
                                             << PlainSnackBar::successBackground() << QRect(16, 236, 368, 48);
    QTest::newRow("floating, review orange") << int(PlainSnackBar::Behavior::floating)
                                             << PlainSnackBar::reviewBackground() << QRect(16, 236, 368, 48);
}

void TstMomentPieces::snackBarForms() {
    QFETCH(int, behavior);
    QFETCH(QColor, background);
    QFETCH(QRect, geometry);
    QWidget window;
    window.resize(400, 300);
    window.show();
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior(behavior);
    options.background = background;
    PlainSnackBar* bar = PlainSnackBar::show(&window, u"x"_s, options);
    QCOMPARE(bar->geometry(), geometry);
    QCOMPARE(bar->background(), background);
    const QImage picture = bar->grab().toImage();
    // Taken in the middle column close to the top edge, above the text, so it shows the bare
    // background. rgb() leaves the alpha value out of the comparison.
    QCOMPARE(picture.pixelColor(picture.width() / 2, 2).rgb(), background.rgb());
    // It follows the host's size.
    window.resize(500, 400);
    // The host is now 500 wide: floating keeps its margins, 500 - 32 = 468, and fixed takes all of
    // it. This is checked straight after the resize, without waiting.
    QCOMPARE(bar->width(), options.behavior == PlainSnackBar::Behavior::floating ? 468 : 500);
    QCOMPARE(PlainSnackBar::failureBackground(), QColor(0xE5, 0x39, 0x35));
}

void TstMomentPieces::snackBarOutlivesThePageThatAskedForIt() {
    QWidget window;
    window.resize(400, 300);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 400, 300);
    window.show();
    QPointer<PlainSnackBar> bar = PlainSnackBar::show(page, u"Posted successfully"_s);
    // Asked for by the page, yet owned by the window, so deleting the page doesn't take the bar
    // along.
    QCOMPARE(bar->parentWidget(), &window);
    delete page;
    QVERIFY(bar && bar->isVisible());
    // The time still runs out as usual once the page is gone.
    m_clock->advance(4000ms);
    QTRY_VERIFY(!bar);
}

void TstMomentPieces::screenshots_data() {
    // Supplies the language and dark columns that screenshots fetches.
    testing::addScreenshotRows();
}

void TstMomentPieces::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    // The row's name ends every file name, so the pictures of one row don't overwrite those of
    // another.
    const QString row = QString::fromLatin1(QTest::currentDataTag());

    BusyBackground window;
    window.resize(520, 240);
    auto* own = new GlassPopupMenu(dark, true, {}, &window);
    own->move(16, 40);
    auto* other = new GlassPopupMenu(dark, false, {}, &window);
    other->move(230, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Each menu takes its copy of the background once the window is exposed and both menus are in
    // place, so the blur shows the stripes behind its own card.
    own->captureBackdrop();
    other->captureBackdrop();
    QVERIFY(!testing::saveScreenshot(window, folder, u"glass_menu_"_s + row).isEmpty());

    // The share window the host shows, with the texts the app sends it.
    {
        plugins::test::PluginHost plugins;
        Moment moment = pieceMoment(MomentContentType::image,
                                    pickText(u"A day at the sea"_s, u"海边的一天"_s, u"海邊的一天"_s),
                                    {u"travel"_s, u"summer"_s});
        const QCborMap arguments{{u"text"_s, buildMomentShareText(nullptr, moment)},
                                 {u"subject"_s, pickText(u"Share Moment"_s, u"分享动态"_s, u"分享動態"_s)},
                                 {u"origin"_s, QCborValue(nullptr)},
                                 {u"copyLabel"_s, pickText(u"Copy"_s, u"复制"_s, u"複製"_s)},
                                 {u"closeLabel"_s, pickText(u"Close"_s, u"关闭"_s, u"關閉"_s)}};
        // Goes straight to the plug-in host, past ShareService, with the same keys the app sends.
        QVERIFY(plugins.call(u"share"_s, u"shareText"_s, arguments).isSuccess());
        QDialog* dialog = nullptr;
        // The call answers only with success, so the dialog is looked up among the top level
        // widgets by its object name; hidden ones are passed over.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"share_dialog"_s && widget->isVisible()) {
                dialog = qobject_cast<QDialog*>(widget);
            }
        }
        QVERIFY(dialog);
        QVERIFY(!testing::saveScreenshot(*dialog, folder, u"share_dialog_"_s + row).isEmpty());
    }

    QWidget host;
    host.resize(420, 300);
    host.setAutoFillBackground(true);
    host.show();
    // The position in this list counts: it goes into the file name, and the entry at index 1, the
    // failed post, is the one shown as a fixed bar.
    const QList<std::pair<QString, QColor>> bars = {
        {pickText(u"Unable to share. Please try again later."_s, u"分享失败，请稍后重试"_s,
                  u"分享失敗，請稍後重試"_s),
         PlainSnackBar::defaultBackground()},
        {pickText(u"Post failed, please try again"_s, u"发布失败，请重试"_s, u"發布失敗，請重試"_s),
         PlainSnackBar::failureBackground()},
        {pickText(u"Posted successfully"_s, u"发布成功"_s, u"發布成功"_s),
         PlainSnackBar::successBackground()},
        {pickText(u"Post submitted for review"_s, u"动态已提交审核"_s, u"動態已提交審核"_s),
         PlainSnackBar::reviewBackground()},
    };
    for (qsizetype i = 0; i < bars.size(); ++i) {
        PlainSnackBar::Options options;
        options.background = bars.at(i).second;
        options.behavior = i == 1 ? PlainSnackBar::Behavior::fixed : PlainSnackBar::Behavior::floating;
        // Replaces the bar of the round before, so each picture holds a single bar.
        PlainSnackBar::show(&host, bars.at(i).first, options);
        QVERIFY(!testing::saveScreenshot(host, folder, u"snack_bar_"_s + QString::number(i) + u'_' + row)
                     .isEmpty());
    }
}

ZUVARO_TEST_MAIN(TstMomentPieces)
#include "tst_moment_pieces.moc"
