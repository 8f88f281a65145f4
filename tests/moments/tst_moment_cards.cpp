// The two moment cards off screen on the virtual clock, and what the emoji panel's choices do to
// a text field: the count text, the covers, grids and
// veils by the number of pictures, what a post without text or media leaves, the like burst and
// its timing, a card removed while it plays, the list card's openers on a router of the test's
// own (the profile's query, the detail, the pictures) and a video post; with screenshots.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_masonry.h"
#include "app/shared/utils/panel_text_edit.h"
#include "app/shared/views/animated_emoji_text.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Fills a picture with one colour, encodes it as PNG in memory and returns it as a data address,
// so the address carries the picture's bytes itself. Another colour or size gives another address,
// which lets a test tell by the address which picture a card chose.
QString cardPicture(QColor color, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Walks through six colours and starts again after the sixth, so with 12 pictures entry 6 has the
// same red address as entry 0. A count of 0 gives an empty list, which cardMoment turns into a
// text post.
QStringList cardPictures(int count) {
    static const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    QStringList urls;
    for (int i = 0; i < count; ++i) {
        urls.append(cardPicture(colors.at(i % colors.size())));
    }
    return urls;
}

// Two fields follow from the arguments: an empty media list makes a text post whatever type was
// passed, and empty content leaves out the topics too. Thumbnail and avatar are not set here;
// tests that need them add them.
Moment cardMoment(const QString& content, const QStringList& media,
                  MomentContentType type = MomentContentType::image) {
    Moment moment;
    moment.id = u"m1"_s;
    moment.user_id = u"42"_s;
    moment.user_name = u"Ann Lee"_s;
    moment.content = content;
    moment.content_type = media.isEmpty() ? MomentContentType::text : type;
    moment.media_urls = media;
    moment.topics = content.isEmpty() ? QStringList() : QStringList{u"travel"_s, u"food"_s};
    // Read from the current clock, which init() has replaced by the virtual one, so the post's age
    // does not depend on the machine's time.
    moment.created_at = Clock::current().now();
    // A tie in the k format: likeBurstOnlyForANewLike expects it as 1.3k, so another number here
    // changes that test too.
    moment.like_count = 1250;
    moment.comment_count = 3;
    // countText relies on this zero for a share button without a label.
    moment.share_count = 0;
    return moment;
}

// A router with a home page and the profile route, as the app's table names them.
std::unique_ptr<ProviderContainer> routedContainer() {
    auto container = std::make_unique<ProviderContainer>();
    container->overrideProvider(appRouterProvider, [](ProviderContainer&) {
        const auto pageOf = [](const router::RouterState&) {
            router::Page page;
            // An empty widget is enough, since the tests read names, parameters and locations from
            // the router and do not look at the page.
            page.view = [](const router::RouterState&) -> QWidget* { return new QWidget(); };
            return page;
        };
        router::Route home;
        home.path = u"/"_s;
        home.name = u"home"_s;
        home.page = pageOf;
        router::Route profile;
        profile.path = u"/user/:userId"_s;
        profile.name = u"userProfile"_s;
        profile.page = pageOf;
        router::RouterConfig config;
        // The table has just these two routes, so the names momentDetail and momentImageViewer
        // that the opener tests read cannot come from it.
        config.routes = {home, profile};
        return std::make_unique<router::Router>(config);
    });
    return container;
}

// Clicks the centre unless a point in the widget's own coordinates is given. QPoint(0, 0) counts
// as null and so means the centre too, not the top left corner.
void clickCard(QWidget* widget, QPoint at = {}) {
    const QPoint point = at.isNull() ? widget->rect().center() : at;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
}

}  // namespace

// Time stands still until a test advances m_clock, so a burst or a long press passes in one call.
// Layout, window exposure and picture loading still go through the real event loop and are waited
// for with the QTRY macros. Mixing the two up makes a test hang or look too early.
class TstMomentCards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void countText_data();
    void countText();
    void masonryCover_data();
    void masonryCover();
    void masonryTextWidthsAgreeWithShaping_data();
    void masonryTextWidthsAgreeWithShaping();
    void listCardMedia_data();
    void listCardMedia();
    void emptyPostsLeaveTheAuthor();
    void likeBurstOnlyForANewLike();
    void burstSampledOnTheClock();
    void cardRemovedBeforeTheBurstEnds();
    void longPressReportsThePosition();
    void listCardOpeners();
    void profileQueryWithoutAvatar();
    void videoOnTheListCard();
    void panelChoices_data();
    void panelChoices();
    void pickerChoiceCodes_data();
    void pickerChoiceCodes();
    void screenshots_data();
    void screenshots();

private:
    // The scope is built on the clock, so the clock stands first: members are destroyed from last
    // to first, and the scope ends before its clock even if cleanup() did not run.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    std::unique_ptr<testing::HapticsRecorder> m_haptics;
};

// QtTest calls this before each data row as well, so no row sees timers, haptics counts or a
// language left by the one before. The clock has to exist before the scope that installs it, and
// both before a test builds a post, since cardMoment reads the current clock.
void TstMomentCards::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_clock = std::make_unique<VirtualClock>();
    m_scoped = std::make_unique<ScopedClock>(*m_clock);
    m_haptics = std::make_unique<testing::HapticsRecorder>();
}

void TstMomentCards::cleanup() {
    // The reverse order of init(), so that the clock is not destroyed while it is still the
    // installed one.
    m_haptics.reset();
    m_scoped.reset();
    m_clock.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Rows stand on both sides of the two limits: digits below 1000, thousands with k up to 9999, ten
// thousands with w from 10000. The one decimal is kept even when it is zero, as in 1.0k.
void TstMomentCards::countText_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0"_s;
    QTest::newRow("999 in digits") << qint64(999) << u"999"_s;
    QTest::newRow("1000") << qint64(1000) << u"1.0k"_s;
    QTest::newRow("1234") << qint64(1234) << u"1.2k"_s;
    // 1250 / 1000 is 1.25, which binary floating point holds exactly. Rounding ties to even would
    // give 1.2k, so this row fixes the direction of rounding and not just the number of decimals.
    QTest::newRow("1250, a tie, away from zero") << qint64(1250) << u"1.3k"_s;
    // The unit is chosen from the count before rounding: 9.999 rounds to 10.0 and still carries k,
    // although the next count, 10000, is written 1.0w.
    QTest::newRow("9999 stays in k") << qint64(9999) << u"10.0k"_s;
    QTest::newRow("10000") << qint64(10000) << u"1.0w"_s;
    QTest::newRow("12345") << qint64(12345) << u"1.2w"_s;
    QTest::newRow("12500, a tie") << qint64(12500) << u"1.3w"_s;
}

// Checks the text function itself, then that both cards use it. Zero is where they part:
// formatCount(0) gives 0, while the masonry card answers with an empty string and the list card
// with an empty optional.
void TstMomentCards::countText() {
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(formatCount(count), text);
    // The masonry heart and the list card's labels show no number for 0.
    Moment moment = cardMoment(u"x"_s, {});
    moment.like_count = count;
    moment.comment_count = count;
    WaterfallMomentCard masonry(moment, false, {}, {}, {});
    QCOMPARE(masonry.likeText(), count > 0 ? text : QString());
    ProviderContainer container;
    MomentCard list(container, moment, false, {}, {});
    QCOMPARE(list.likeButton()->label(), count > 0 ? std::optional<QString>(text) : std::nullopt);
    QCOMPARE(list.commentButton()->label(), count > 0 ? std::optional<QString>(text) : std::nullopt);
    // The share count stays 0 from cardMoment in every row, so this button has no label whatever
    // the row's count is.
    QCOMPARE(list.shareButton()->label(), std::nullopt);
}

// Most rows hold text whose width as a whole can differ from the sum of its characters' widths:
// kerned pairs, emoji made of several code points, joined letters, combining marks, a tab and a
// soft hyphen. The short Latin and the Chinese rows are the plain side of the comparison.
void TstMomentCards::masonryTextWidthsAgreeWithShaping_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("short Latin") << u"A short one 12"_s;
    QTest::newRow("long Latin with kerning pairs")
        << u"AVATAR To Wa Ty LT P. Yo, a longer post that runs over the width of a card, number 1999"_s;
    QTest::newRow("Chinese") << u"今天天气很好，我们一起去公园散步吧，顺便拍了很多照片"_s;
    QTest::newRow("Chinese and Latin") << u"周末 trip to 海边 with friends 🙂 2024"_s;
    QTest::newRow("emoji sequences")
        << u"👨‍👩‍👧‍👦👍🏽🇨🇳 family and flags 👨‍👩‍👧‍👦👨‍👩‍👧‍👦"_s;
    QTest::newRow("joined script") << u"مرحبا بكم في المربع، هذا منشور طويل"_s;
    QTest::newRow("combining marks") << u"cafe\u0301 ha\u0308ndler e\u0301e\u0301e\u0301 ka\u3099na"_s;
    QTest::newRow("tab and soft hyphen") << u"tab\tstop and soft\u00ADhyphen in a line"_s;
}

// The masonry decides a card's second line from summed character widths where that is plain;
// across every width it decides as shaping the whole text would.
void TstMomentCards::masonryTextWidthsAgreeWithShaping() {
    QFETCH(QString, text);
    const QFontMetrics metrics = MomentMasonry::textMetrics();
    // One object answers for all widths of the row, so anything it keeps from one call to the next
    // is put to the test as well.
    MomentMasonry::TextWidths widths(metrics);
    const int whole = metrics.horizontalAdvance(text);
    // The walk crosses the border itself: at whole - 1 the text is wider, at exactly whole it
    // fits, because the comparison is strict. The further 200 cover widths with room to spare.
    for (int width = 1; width <= whole + 200; ++width) {
        QVERIFY2(widths.wider(text, width) == (whole > width), qPrintable(QString::number(width)));
    }
}

// The decode height does not simply follow from the aspect: 320 / 1.0 and 320 / 0.8 give 320 and
// 400, but 320 / 0.85 is about 376 and the rows with several pictures expect 360. The two columns
// have to be changed separately.
void TstMomentCards::masonryCover_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("video");
    QTest::addColumn<qreal>("aspect");
    QTest::addColumn<QSize>("decode");
    QTest::addColumn<int>("badge");  // -1: none
    QTest::newRow("one picture, square") << 1 << false << 1.0 << QSize(320, 320) << -1;
    // The badge counts the whole post with the cover included, so two pictures show 2 and not the
    // one that is hidden.
    QTest::newRow("two pictures, badge 2") << 2 << false << 0.85 << QSize(320, 360) << 2;
    QTest::newRow("twelve pictures, badge 12") << 12 << false << 0.85 << QSize(320, 360) << 12;
    QTest::newRow("video") << 1 << true << 0.8 << QSize(320, 400) << -1;
}

void TstMomentCards::masonryCover() {
    QFETCH(int, pictures);
    QFETCH(bool, video);
    QFETCH(qreal, aspect);
    QFETCH(QSize, decode);
    QFETCH(int, badge);
    Moment moment = cardMoment(u"text"_s, cardPictures(pictures),
                               video ? MomentContentType::video : MomentContentType::image);
    if (video) {
        // Dark grey, unlike the red first entry of cardPictures, so the address check further down
        // can tell the thumbnail from the media address.
        moment.video_thumbnail = cardPicture(Qt::darkGray);
    }
    WaterfallMomentCard card(moment, false, {}, {}, {});
    card.resize(180, 400);
    QVERIFY(card.cover());
    QCOMPARE(card.coverAspect(), aspect);
    QCOMPARE(card.cover()->options().decodeSize, decode);
    QCOMPARE(card.cover()->options().fadeInDuration, 150ms);
    QCOMPARE(card.coverBadge(), badge < 0 ? std::nullopt : std::optional<int>(badge));
    QCOMPARE(card.coverShowsPlay(), video);
    QCOMPARE(card.cover()->url(), video ? *moment.video_thumbnail : moment.media_urls.constFirst());

    // A video without a thumbnail shows its first address.
    if (video) {
        // The list card treats such a post differently: videoOnTheListCard expects an empty
        // address there, with no fallback to the media list.
        moment.video_thumbnail.reset();
        WaterfallMomentCard bare(moment, false, {}, {}, {});
        QCOMPARE(bare.cover()->url(), moment.media_urls.constFirst());
    }
}

// Cells stop at nine and the veil counts what is left over: 12 pictures give 9 cells and +3, while
// nine fill the grid exactly. Zero columns mean that a single picture is shown without a grid.
void TstMomentCards::listCardMedia_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("veil");
    QTest::newRow("one picture across the width") << 1 << 1 << 0 << QString();
    QTest::newRow("two in two columns") << 2 << 2 << 2 << QString();
    QTest::newRow("three in three columns") << 3 << 3 << 3 << QString();
    QTest::newRow("nine, no veil") << 9 << 9 << 3 << QString();
    QTest::newRow("twelve: nine cells, +3") << 12 << 9 << 3 << u"+3"_s;
}

void TstMomentCards::listCardMedia() {
    QFETCH(int, pictures);
    QFETCH(int, cells);
    QFETCH(int, columns);
    QFETCH(QString, veil);
    ProviderContainer container;
    MomentCard card(container, cardMoment(u"text"_s, cardPictures(pictures)), false, {}, {});
    // heightForWidth is -1 for a widget whose height does not depend on its width; 800 then gives
    // the layout a height to work with.
    card.resize(400, card.heightForWidth(400) > 0 ? card.heightForWidth(400) : 800);
    card.show();
    QVERIFY(card.media());
    QCOMPARE(card.cells().size(), cells);
    QCOMPARE(card.gridColumns(), columns);
    QCOMPARE(card.veilText(), veil);
    const QSize decode = pictures == 1 ? QSize(440, 440) : QSize(300, 300);
    for (CachedNetworkImage* cell : card.cells()) {
        QCOMPARE(cell->options().decodeSize, decode);
    }
    if (pictures == 1) {
        QCOMPARE(card.media()->height(), 220);
    } else {
        // Square cells 4 pixels apart.
        QTRY_VERIFY(card.cells().first()->width() > 0);
        // The image sits two levels inside its square, so the geometry to measure is the
        // grandparent's.
        const QRect first = card.cells().at(0)->parentWidget()->parentWidget()->geometry();
        const QRect second = card.cells().at(1)->parentWidget()->parentWidget()->geometry();
        QCOMPARE(first.width(), first.height());
        // QRect::right() is left + width - 1, hence the further 1: a cell from 0 to 99 followed by
        // one starting at 104 gives 104 - 99 - 1 = 4.
        QCOMPARE(second.left() - first.right() - 1, 4);
    }
}

// Asks the cards for their parts by pointer: a part the post has nothing for is reported as null,
// so code that uses these accessors has to check them first.
void TstMomentCards::emptyPostsLeaveTheAuthor() {
    ProviderContainer container;
    // Text without media: no cover, no media block.
    WaterfallMomentCard textOnly(cardMoment(u"hello"_s, {}), false, {}, {}, {});
    QVERIFY(!textOnly.cover());
    QVERIFY(textOnly.text());
    MomentCard textList(container, cardMoment(u"hello"_s, {}), false, {}, {});
    QVERIFY(!textList.media());
    QVERIFY(textList.text());
    // Neither text nor media: the masonry card keeps only its author row, the list card its
    // header and actions.
    WaterfallMomentCard bare(cardMoment(QString(), {}), false, {}, {}, {});
    QVERIFY(!bare.cover());
    QVERIFY(!bare.text());
    QVERIFY(bare.likeControl());
    MomentCard bareList(container, cardMoment(QString(), {}), false, {}, {});
    QVERIFY(!bareList.media());
    QVERIFY(!bareList.text());
    // The topics are missing along with the text because cardMoment sets them only together with
    // content.
    QVERIFY(!bareList.topics());
    QVERIFY(bareList.avatar());
    QVERIFY(bareList.likeButton());
    // The text and the gap under it add height only when there is text.
    bare.resize(180, 100);
    textOnly.resize(180, 100);
    // Both cards were resized to the same 180 by 100, so their actual heights say nothing; the
    // hints show what the text adds.
    QVERIFY(textOnly.sizeHint().height() > bare.sizeHint().height());
}

// Two cards share the likes counter, so 1 after the first click and 2 after the second show that
// the callback runs for an unlike as well as for a like. The burst is the part that depends on the
// post's state.
void TstMomentCards::likeBurstOnlyForANewLike() {
    int likes = 0;
    Moment liked = cardMoment(u"x"_s, {});
    liked.is_liked = true;
    WaterfallMomentCard unlike(liked, false, [&likes] { ++likes; }, {}, {});
    unlike.resize(180, 120);
    unlike.show();
    clickCard(unlike.likeControl());
    QCOMPARE(likes, 1);
    QVERIFY(!unlike.likeBurstShown());
    QVERIFY(!unlike.likeBurst()->isVisible());
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::selectionClick), 1);

    WaterfallMomentCard like(cardMoment(u"x"_s, {}), false, [&likes] { ++likes; }, {}, {});
    like.resize(180, 120);
    like.show();
    clickCard(like.likeControl());
    QCOMPARE(likes, 2);
    QVERIFY(like.likeBurstShown());
    QVERIFY(like.likeBurst()->isVisible());
    // The card changes no count itself.
    QCOMPARE(like.likeText(), u"1.3k"_s);
    // One millisecond before the end and then the end itself: the burst is taken down at 800 ms,
    // and the virtual clock lets the test stand on either side of it.
    m_clock->advance(799ms);
    QVERIFY(like.likeBurstShown());
    m_clock->advance(1ms);
    QVERIFY(!like.likeBurstShown());
    QVERIFY(!like.likeBurst()->isVisible());
}

// Follows the burst's value along the elastic curve and checks what is derived from it: the scale
// is the value held between 0 and 1.2, the animation is 80 pixels times that scale, and the
// opacity stays at 1 up to a value of 0.8 and then falls.
void TstMomentCards::burstSampledOnTheClock() {
    WaterfallMomentCard card(cardMoment(u"x"_s, {}), false, {}, {}, {});
    card.resize(180, 200);
    card.show();
    card._handleLike();
    MomentLikeBurst* burst = card.likeBurst();
    QCOMPARE(burst->value(), 0.0);
    QCOMPARE(burst->scale(), 0.0);
    QCOMPARE(burst->opacity(), 1.0);
    const QEasingCurve curve(QEasingCurve::OutElastic);
    m_clock->advance(200ms);  // the last frame at 192 ms
    // Frames come every 16 ms, so the last one before 200 is 12 * 16 = 192, a progress of 0.48
    // over the 400 ms. The elastic curve has already overshot there, to about 1.03.
    const qreal mid = curve.valueForProgress(192.0 / 400.0);
    QCOMPARE(burst->value(), mid);
    QCOMPARE(burst->scale(), qBound(0.0, mid, 1.2));
    // With a value near 1.03 the fading half applies: 2 - 1.25 * 1.03 is about 0.71. At 0.8 the
    // formula gives exactly 1, so the two halves meet without a jump.
    QCOMPARE(burst->opacity(), mid <= 0.8 ? 1.0 : qBound(0.0, 2.0 - 1.25 * mid, 1.0));
    QCOMPARE(burst->animation()->width(), qRound(80 * qBound(0.0, mid, 1.2)));
    m_clock->advance(200ms);
    QCOMPARE(burst->value(), 1.0);
    QCOMPARE(burst->scale(), 1.0);
    // The curve has ended at 1, and 2 - 1.25 leaves 0.75: the card's burst does not fade out
    // completely but goes when it is taken down at 800 ms.
    QCOMPARE(burst->opacity(), 0.75);
    QCOMPARE(burst->animation()->width(), 80);
    // The two fades.
    QCOMPARE(MomentLikeBurst::cardOpacity(0.9), 0.875);
    // The detail's fade is steeper, 1 - 5 * (value - 0.8): 0.9 gives 0.5, 1.0 gives 0, and an
    // overshoot to 1.1 would give -0.5 and is held at 0.
    QCOMPARE(MomentLikeBurst::detailOpacity(0.9), 0.5);
    QCOMPARE(MomentLikeBurst::detailOpacity(1.1), 0.0);
    // The scale is held at 1.2, so an overshooting value cannot make the card's animation larger
    // than 80 * 1.2 = 96 pixels.
    QCOMPARE(MomentLikeBurst::scaleFor(1.3), 1.2);
    QCOMPARE(MomentLikeBurst::scaleFor(-0.1), 0.0);
}

// The card is made with new so that it can go in the middle of the burst, at 300 of its 800 ms.
void TstMomentCards::cardRemovedBeforeTheBurstEnds() {
    auto* card = new WaterfallMomentCard(cardMoment(u"x"_s, {}), false, {}, {}, {});
    card->show();
    card->_handleLike();
    m_clock->advance(300ms);
    delete card;
    // The clear-up at 800 ms does not touch the card that went.
    m_clock->advance(600ms);
    // 300 + 600 ms is past the time of the clear-up. No timer may be left waiting, neither that
    // one nor the animation's.
    QCOMPARE(m_clock->pendingTimerCount(), 0);
}

void TstMomentCards::longPressReportsThePosition() {
    int taps = 0;
    QPoint reported;
    QWidget* reportedCard = nullptr;
    WaterfallMomentCard card(
        cardMoment(u"hello"_s, {}), false, {}, [&taps] { ++taps; },
        [&](const QPoint& global, QWidget* widget) {
            reported = global;
            reportedCard = widget;
        });
    card.resize(180, 120);
    card.show();
    QTest::mousePress(&card, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    m_clock->advance(WaterfallMomentCard::kLongPress);
    // The point is where the press began, in global coordinates, so the receiver can place
    // something there without knowing the card's own position.
    QCOMPARE(reported, card.mapToGlobal(QPoint(40, 20)));
    QCOMPARE(reportedCard, &card);
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), 1);
    QTest::mouseRelease(&card, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    // The release that ends a long press must not open the post as well.
    QCOMPARE(taps, 0);
    // A short press is a tap.
    clickCard(&card, QPoint(40, 20));
    QCOMPARE(taps, 1);
}

// Openers that push a page are popped again before the next click, so the name on top belongs to
// the click just made.
void TstMomentCards::listCardOpeners() {
    const std::unique_ptr<ProviderContainer> container = routedContainer();
    router::Router& router = container->read(appRouterProvider);
    Moment moment = cardMoment(u"hello"_s, cardPictures(3));
    // Left as they are, the slash would split the path and the question mark would start the
    // query. Encoded as a%2Fb%3Fc the id stays one segment and comes back whole as the path
    // parameter.
    moment.user_id = u"a/b?c"_s;
    moment.user_avatar = u"https://example.com/a b.png"_s;
    int more = 0;
    int likes = 0;
    MomentCard card(
        *container, moment, false, [&likes] { ++likes; }, [&more] { ++more; });
    card.resize(400, 700);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));

    clickCard(card.avatar()->parentWidget());
    QCOMPARE(router.topName(), u"userProfile"_s);
    QCOMPARE(router.stack().last().state.pathParameter(u"userId"_s), u"a/b?c"_s);
    // Name and avatar travel in the query: a space becomes %20 and not a plus sign, and the colon
    // and slashes of the avatar's address are encoded as well.
    QCOMPARE(router.location(),
             u"/user/a%2Fb%3Fc?name=Ann%20Lee&avatar=https%3A%2F%2Fexample.com%2Fa%20b.png"_s);
    router.pop();
    clickCard(card.nameButton());
    QCOMPARE(router.topName(), u"userProfile"_s);
    router.pop();

    clickCard(card.cells().at(2)->parentWidget());
    QCOMPARE(router.topName(), u"momentImageViewer"_s);
    router.pop();
    clickCard(card.commentButton());
    QCOMPARE(router.topName(), u"momentDetail"_s);
    router.pop();
    clickCard(&card, QPoint(380, card.height() - 4));
    QCOMPARE(router.topName(), u"momentDetail"_s);
    router.pop();
    // Like and more go to the callbacks and push nothing, which the check for home after both
    // clicks confirms.
    clickCard(card.likeButton());
    QCOMPARE(likes, 1);
    clickCard(card.moreButton());
    QCOMPARE(more, 1);
    QCOMPARE(router.topName(), u"home"_s);
    QVERIFY(m_haptics->platform.count(Haptics::Kind::lightImpact) >= 2);
}

// A missing avatar and an empty one have to lead to the same address. An empty value passed on as
// it is would end up as a bare avatar parameter in the query.
void TstMomentCards::profileQueryWithoutAvatar() {
    const std::unique_ptr<ProviderContainer> container = routedContainer();
    router::Router& router = container->read(appRouterProvider);
    Moment moment = cardMoment(u"hi"_s, {});
    for (const std::optional<QString>& avatar : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        moment.user_avatar = avatar;
        MomentCard card(*container, moment, false, {}, {});
        card._openUserProfile();
        QCOMPARE(router.location(), u"/user/42?name=Ann%20Lee"_s);
        router.pop();
    }
}

void TstMomentCards::videoOnTheListCard() {
    const std::unique_ptr<ProviderContainer> container = routedContainer();
    router::Router& router = container->read(appRouterProvider);
    Moment moment = cardMoment(u"clip"_s, {u"https://example.com/v.mp4"_s}, MomentContentType::video);
    moment.video_thumbnail = cardPicture(Qt::darkGray);
    MomentCard card(*container, moment, false, {}, {});
    card.resize(400, 500);
    card.show();
    QVERIFY(card.showsVideo());
    QCOMPARE(card.cells().size(), 1);
    QCOMPARE(card.cells().first()->url(), *moment.video_thumbnail);
    // The grab below needs the decoded thumbnail in place, and loading finishes through the event
    // loop.
    QTRY_COMPARE(card.cells().first()->status(), CachedNetworkImage::Status::loaded);
    // The play symbol is drawn over the cover: its centre is dark, not the thumbnail's grey.
    const QImage picture = card.media()->grab().toImage();
    // Qt::darkGray has a lightness of 128. The bare thumbnail would give just that at the centre
    // and fail; a darker pixel or a pure white one passes.
    QVERIFY(picture.pixelColor(picture.rect().center()).lightness() < QColor(Qt::darkGray).lightness() ||
            picture.pixelColor(picture.rect().center()) == Qt::white);
    clickCard(card.media());
    QCOMPARE(router.topName(), u"momentDetail"_s);

    // Without a thumbnail: a dark box, never the video's address as a picture.
    moment.video_thumbnail.reset();
    MomentCard bare(*container, moment, false, {}, {});
    QCOMPARE(bare.cells().first()->url(), QString());
}

// ---- The emoji panel's choices on a text field -------------------------------------------------

void TstMomentCards::panelChoices_data() {
    // Positions are UTF-16 units, the way a text field counts them: a thumbs up with a skin tone
    // takes 4, a flag 4, a plain emoji 2. The caret column is read only where the row expects a
    // change.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("extent");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");
    const QString thumbs = u"👍🏽"_s;
    // The text is 1 + 4 units long, so 5 is its end. One delete takes the emoji together with its
    // skin tone and leaves the caret at 1.
    QTest::newRow("delete a modified emoji at the end")
        << u"a"_s + thumbs << 5 << 5 << u"BACKSPACE"_s << true << u"a"_s << 1;
    QTest::newRow("delete with the caret at 0")
        << u"abc"_s << 0 << 0 << u"BACKSPACE"_s << false << u"abc"_s << 0;
    QTest::newRow("delete in an empty text")
        << QString() << 0 << 0 << u"BACKSPACE"_s << false << QString() << 0;
    // Position 5 lies between the flag and y. Both halves of the flag have to go, since taking one
    // would leave a stray regional letter.
    QTest::newRow("delete a flag mid-text") << u"x🇨🇳y"_s << 5 << 5 << u"BACKSPACE"_s << true << u"xy"_s << 1;
    QTest::newRow("delete without a valid selection")
        << u"abc"_s << -1 << -1 << u"BACKSPACE"_s << false << u"abc"_s << 0;
    QTest::newRow("insert at the caret") << u"ac"_s << 1 << 1 << u"😍"_s << true << u"a😍c"_s << 3;
    // Base 3 and extent 1 are a selection made from right to left over bc. The X goes in at the
    // smaller end, 1, and the caret lands behind it at 2.
    QTest::newRow("replace a selection") << u"abcd"_s << 3 << 1 << u"X"_s << true << u"aXd"_s << 2;
    // The code is 25 characters long and is put after ab, so the caret ends at 27.
    QTest::newRow("append without a valid selection") << u"ab"_s << -1 << -1 << u"__builtin_sticker__:s.png"_s
                                                      << true << u"ab__builtin_sticker__:s.png"_s << 27;
}

void TstMomentCards::panelChoices() {
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(int, extent);
    QFETCH(QString, code);
    QFETCH(bool, changes);
    QFETCH(QString, after);
    QFETCH(int, caret);
    const std::optional<PanelTextEdit> edit = applyPanelChoice(text, base, extent, code);
    // A delete with nothing to take gives no edit at all, which a caller can tell from an edit and
    // leave the field untouched.
    QCOMPARE(edit.has_value(), changes);
    if (edit) {
        QCOMPARE(edit->text, after);
        QCOMPARE(edit->caret, caret);
    }
}

void TstMomentCards::pickerChoiceCodes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("inserted");
    QTest::addColumn<QString>("code");
    QTest::newRow("emoji") << int(PickerChoice::Kind::emoji) << u"😍"_s << true << u"😍"_s;
    // The delete key has no character of its own; it becomes the word BACKSPACE, which
    // applyPanelChoice takes as a delete and not as text to insert.
    QTest::newRow("delete key") << int(PickerChoice::Kind::deleteKey) << QString() << true << u"BACKSPACE"_s;
    QTest::newRow("built-in sticker")
        << int(PickerChoice::Kind::builtInSticker) << u"assets/stickers/a/1.png"_s << true
        << u"__builtin_sticker__:assets/stickers/a/1.png"_s;
    QTest::newRow("custom emoji by address")
        << int(PickerChoice::Kind::customEmojiUrl) << u"https://x.test/e.png"_s << true
        << u"__custom_emoji_url__:https://x.test/e.png"_s;
    // The moments inputs skip this form themselves.
    QTest::newRow("custom emoji by a local file")
        << int(PickerChoice::Kind::customEmojiFile) << u"/home/ann/emoji/e.png"_s << true
        << u"__custom_emoji__:/home/ann/emoji/e.png"_s;
    // The expected code comes from the service's own encoder with p1 and s1, the same ids the test
    // body puts into the choice.
    QTest::newRow("remote sticker") << int(PickerChoice::Kind::remoteSticker) << u"/uploads/s/1.gif"_s << true
                                    << EmojiStoreService::encodeRemoteStickerSend(u"p1"_s, u"s1"_s,
                                                                                  u"/uploads/s/1.gif"_s);
}

void TstMomentCards::pickerChoiceCodes() {
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(bool, inserted);
    QFETCH(QString, code);
    PickerChoice choice{PickerChoice::Kind(kind), value, false, u"p1"_s, u"s1"_s, {}};
    const std::optional<QString> text = pickerChoiceCode(choice);
    QCOMPARE(text.has_value(), inserted);
    if (text) {
        QCOMPARE(*text, code);
    }
}

void TstMomentCards::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentCards::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const std::unique_ptr<ProviderContainer> container = routedContainer();
    const QString text = language == AppLanguage::en
                             ? u"A day by the sea 😍 with friends and a long walk home"_s
                             : u"和朋友在海边的一天 😍 走了很远的路回家"_s;
    struct Kind {
        QString name;
        QStringList media;
        MomentContentType type;
    };
    const QList<Kind> kinds{
        {u"text"_s, {}, MomentContentType::text},
        {u"one_image"_s, {cardPicture(QColor(0x4F, 0x86, 0xC6), QSize(320, 240))}, MomentContentType::image},
        {u"twelve_images"_s, cardPictures(12), MomentContentType::image},
        {u"video"_s, {u"https://example.com/v.mp4"_s}, MomentContentType::video}};
    QWidget sheet;
    sheet.setObjectName(u"cards_sheet"_s);
    sheet.setAutoFillBackground(true);
    // Four cards of 180 with 16 between and around them: the last starts at 16 + 3 * 196 = 604 and
    // ends at 784, leaving 16 of the 800.
    sheet.resize(4 * 196 + 16, 430);
    QWidget listSheet;
    listSheet.setAutoFillBackground(true);
    // The same sum for list cards of 360: the last ends at 1504 of 1520. Their height is cut at
    // 728 further down, which leaves 16 of the 760 below them.
    listSheet.resize(4 * 376 + 16, 760);
    for (int i = 0; i < kinds.size(); ++i) {
        Moment moment = cardMoment(text, kinds.at(i).media, kinds.at(i).type);
        moment.is_liked = i % 2 == 1;
        if (kinds.at(i).type == MomentContentType::video) {
            moment.video_thumbnail = cardPicture(QColor(0x55, 0x55, 0x55), QSize(200, 250));
        }
        // The sheet is the parent: it deletes the card, and allLoaded finds the card's images
        // through it.
        auto* masonry = new WaterfallMomentCard(moment, dark, {}, {}, {}, &sheet);
        masonry->setGeometry(16 + i * 196, 16, 180,
                             qMin(400, masonry->heightForWidth(180) > 0 ? masonry->heightForWidth(180)
                                                                        : masonry->sizeHint().height()));
        auto* list = new MomentCard(*container, moment, dark, {}, {}, &listSheet);
        list->setGeometry(16 + i * 376, 16, 360, qMin(728, list->heightForWidth(360)));
    }
    sheet.show();
    listSheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(QTest::qWaitForWindowExposed(&listSheet));
    const auto allLoaded = [&] {
        for (QWidget* host : {&sheet, &listSheet}) {
            for (const CachedNetworkImage* image : host->findChildren<CachedNetworkImage*>()) {
                // An image without an address has nothing to wait for, and any status other than
                // loading counts as finished.
                if (!image->url().isEmpty() && image->status() == CachedNetworkImage::Status::loading) {
                    return false;
                }
            }
        }
        return true;
    };
    QTRY_VERIFY(allLoaded());
    // Loading went by the event loop, but the fades wait for the virtual clock and would be caught
    // at their start without this step.
    m_clock->advance(400ms);  // past the fades
    QVERIFY(!testing::saveScreenshot(sheet, folder, u"waterfall_cards_"_s + row).isEmpty());
    QVERIFY(!testing::saveScreenshot(listSheet, folder, u"list_cards_"_s + row).isEmpty());
}

ZUVARO_TEST_MAIN(TstMomentCards)
#include "tst_moment_cards.moc"
