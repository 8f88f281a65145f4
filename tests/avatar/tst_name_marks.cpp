/*
 * Checks what is drawn beside and in a user's name: the coloured name text, the emoji status and
 * the official badge. Setup fills the app's own custom emoji folder with one picture and puts
 * another outside it, and later rows rely on the first being there and the second being foreign.
 * Pure rules are checked through static functions fed by data rows, while drawing is checked by
 * rendering widgets and sampling pixels. Tests that touch server media start a fresh
 * ApiEnvironment before building widgets. Motion is driven by a clock advanced by hand, so
 * expected phases can be worked out exactly.
 */
#include "app/core/services/api/api_config.h"
#include "app/core/theme/app_theme.h"
#include "app/shared/views/animated_sticker_image.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/avatar/official_badge.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/clock.h"
#include "tests/avatar/avatar_test_support.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using zuvaro::testing::seedFakeMediaFile;

// addColumn and QFETCH pass values through Qt's meta-type system, so these types are declared to
// it. The macro specialises a global template and therefore stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(std::optional<zuvaro::app::NameColor>)
Q_DECLARE_METATYPE(zuvaro::app::EmojiStatusWidget::Kind)

namespace {

// An empty second colour is what marks a plain name colour as opposed to a gradient. fromRgba
// keeps the alpha byte, so the literals need their leading 0xFF to be opaque.
std::optional<NameColor> single(QRgb rgb) {
    return NameColor{QColor::fromRgba(rgb), std::nullopt};
}

std::optional<NameColor> gradient(QRgb from, QRgb to) {
    return NameColor{QColor::fromRgba(from), QColor::fromRgba(to)};
}

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    // Counting starts here, so paints delivered before construction are missed. Qt drops the
    // filter by itself when this object is destroyed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event travel on to the widget. Returning true would swallow the paint and
        // leave the widget undrawn.
        return false;
    }
};

// The average colour of the glyph pixels (alpha above 200) in one column band of an image.
QColor glyphColour(const QImage& image, int fromX, int toX) {
    // The sums are divided by n at the end, so a band with many solid pixels needs more room than
    // one channel's 0 to 255.
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // toX is exclusive and may lie past the right edge, where the width cuts it off. fromX is
        // not clipped and must not be negative.
        for (int x = fromX; x < toX && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased edge pixels are part transparent and would blur the average, so they are
            // left out.
            if (c.alpha() > 200) {
                r += c.red();
                g += c.green();
                b += c.blue();
                ++n;
            }
        }
    }
    // A band without solid pixels gives an invalid QColor, which also avoids dividing by zero.
    // Otherwise the division truncates: red values 255 and 254 average to 254.
    return n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile creates a missing file but not missing folders, so the parent path has to come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY needs a function returning void. By default a failure leaves this helper alone, and
    // the caller carries on with the test already marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Qt Test runs the private slots in order of declaration, calling a slot's _data partner first and
// then the slot once for each row.
class NameMarksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Test mode moves the standard paths to separate test locations, so it is switched on
        // before a folder is asked for, created or deleted.
        QStandardPaths::setTestModeEnabled(true);
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_AVATAR_TEST_ASSET_DIR));
        // Leftovers from an earlier run must go, because several rows count on "gone.png" being
        // absent from this folder.
        QDir(MediaSourcePolicy::customEmojiFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(MediaSourcePolicy::customEmojiFolder()));
        writeFile(MediaSourcePolicy::customEmojiFolder() + QStringLiteral("/mine.png"),
                  avatar_test::png(QSize(16, 16), Qt::red));
        QVERIFY(m_outside.isValid());
        // This is a real, decodable PNG, so a refusal to show it comes from where it lies and not
        // from its content.
        writeFile(m_outside.filePath(QStringLiteral("secret.png")), avatar_test::png(QSize(16, 16), Qt::red));
    }

    void cleanupTestCase() { QDir(MediaSourcePolicy::customEmojiFolder()).removeRecursively(); }

    // The "nickname_color" value: only a "name:" item counts, read as an index and clamped.
    void nameColourOfSetting_data() {
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<std::optional<NameColor>>("expected");
        // The typed parameters turn string literals and nullopt into the exact column types.
        // Streaming a plain QString into an optional column would not match the declared type.
        const auto row = [](const char* name, std::optional<QString> setting,
                            std::optional<NameColor> expected) {
            QTest::newRow(name) << setting << expected;
        };
        // These rows pin the borders of the colour table: index 7 is the last single colour, 8 the
        // first gradient and 15 the last entry.
        row("bg and single colour", QStringLiteral("bg:3,name:5"), single(0xFF50B6C5));
        row("gradient", QStringLiteral("name:12"), gradient(0xFF50B6C5, 0xFF5B9EE1));
        row("first entry", QStringLiteral("name:0"), single(0xFF3390EC));
        row("last single", QStringLiteral("name:7"), single(0xFF7D8B99));
        row("first gradient", QStringLiteral("name:8"), gradient(0xFF5B9EE1, 0xFF54C7A6));
        row("last entry", QStringLiteral("name:15"), gradient(0xFFE05656, 0xFF9B7CE0));
        // Readable numbers are pulled to the nearest end: 99 becomes 15, and -4 in the next row
        // becomes 0.
        row("above range clamps", QStringLiteral("name:99"), gradient(0xFFE05656, 0xFF9B7CE0));
        row("negative clamps", QStringLiteral("name:-4"), single(0xFF3390EC));
        row("unreadable is entry 0", QStringLiteral("name:x"), single(0xFF3390EC));
        row("empty index is entry 0", QStringLiteral("name:"), single(0xFF3390EC));
        // A number too large to read counts as unreadable and gives entry 0. It is not clamped to
        // 15 as 99 is.
        row("huge number is entry 0", QStringLiteral("name:99999999999999999999999"), single(0xFF3390EC));
        row("first name item wins", QStringLiteral("name:2,name:3"), single(0xFFF5A623));
        row("bg alone", QStringLiteral("bg:3"), std::nullopt);
        // This optional holds a null string, unlike the next row, where the setting itself is
        // missing. Both must end without a colour.
        row("empty", QString(), std::nullopt);
        row("absent", std::nullopt, std::nullopt);
        // Items are matched exactly after the comma, so the leading space in " name:5" stops it
        // from being recognised.
        row("space before name item", QStringLiteral("bg:3, name:5"), std::nullopt);
        row("upper case key", QStringLiteral("Name:5"), std::nullopt);
    }

    void nameColourOfSetting() {
        QFETCH(std::optional<QString>, setting);
        QFETCH(std::optional<NameColor>, expected);
        QCOMPARE(ColoredNameWidget::nameColorFor(setting), expected);
    }

    // What the glyphs show: the default colour after the theme, one colour, or a gradient that
    // runs left to right across the text.
    void drawsNameInItsColour_data() {
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        // With no setting, the expected colour comes from the theme alone: black on light, white
        // on dark. The optional type is spelled out so that it matches the column.
        QTest::newRow("default on light")
            << std::optional<QString>() << Brightness::light << QColor(Qt::black) << QColor(Qt::black);
        QTest::newRow("default on dark")
            << std::optional<QString>() << Brightness::dark << QColor(Qt::white) << QColor(Qt::white);
        QTest::newRow("single") << std::optional<QString>(QStringLiteral("bg:3,name:5")) << Brightness::light
                                << QColor(0xFF50B6C5) << QColor(0xFF50B6C5);
        QTest::newRow("gradient") << std::optional<QString>(QStringLiteral("name:10")) << Brightness::dark
                                  << QColor(0xFFF5A623) << QColor(0xFFE05656);
    }

    void drawsNameInItsColour() {
        QFETCH(std::optional<QString>, setting);
        QFETCH(Brightness, brightness);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        QWidget page;
        AppTheme::forBrightness(brightness).applyTo(&page);
        // Wide, heavy letters at size 40 give both end bands plenty of solid pixels to average.
        // The nullopt after the weight passes no default colour of its own, which leaves that
        // choice to the theme.
        auto* name = new ColoredNameWidget(QStringLiteral("MMMMMMMMMMMM"), setting, 40, QFont::Black,
                                           std::nullopt, 1, Qt::ElideRight, &page);
        // No layout manages this child, so it is sized by hand. At its size hint the text fits,
        // and the bands below line up with the glyphs.
        name->resize(name->sizeHint());
        const QImage image = avatar_test::render(name);
        const int width = name->sizeHint().width();
        // The bands are the outer eighths: at a width of 400, columns 0 to 49 and 350 to 399.
        // Averaging over a band pulls a gradient slightly towards its middle, hence the wide
        // tolerance. In the gradient row green runs from 166 to 86, so the two ends still differ
        // by more than 40.
        QVERIFY(avatar_test::near(glyphColour(image, 0, width / 8), left, 40));
        QVERIFY(avatar_test::near(glyphColour(image, width * 7 / 8, width), right, 40));
    }

    void overflowEndsInEllipsis() {
        ColoredNameWidget name(QStringLiteral("A rather long display name that does not fit"), std::nullopt,
                               14);
        // The hint is one line high, with fractional font heights rounded up so that no part of a
        // glyph is cut off.
        QCOMPARE(name.sizeHint().height(), int(std::ceil(QFontMetricsF(name.nameFont()).height())));
        // 80 pixels is far less than this text needs at size 14, which forces the shortened form.
        name.resize(80, name.sizeHint().height());
        const QImage narrow = avatar_test::render(&name);
        QVERIFY(avatar_test::countPixels(narrow, [](QColor c) { return c.alpha() > 0; }) > 0);
        // Without a parent, a setting or a given default, the name falls back to black. A default
        // passed to the constructor is returned unchanged, as the red one shows.
        QCOMPARE(name.effectiveDefaultColor(), QColor(Qt::black));
        ColoredNameWidget given(QStringLiteral("x"), std::nullopt, 14, std::nullopt, QColor(Qt::red));
        QCOMPARE(given.effectiveDefaultColor(), QColor(Qt::red));
    }

    // The emoji status path rules.
    void resolvesImagePath_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("path");
        // The media address is not known yet, because data rows are built before the test starts
        // its ApiEnvironment. MEDIA is a placeholder that the test body replaces.
        const QString media = QStringLiteral("MEDIA");
        const auto row = [](const char* name, const QString& value, std::optional<QString> path) {
            QTest::newRow(name) << value << path;
        };
        row("empty", QString(), std::nullopt);
        row("blank", QStringLiteral("   "), std::nullopt);
        row("plain emoji", QStringLiteral("\U0001F600"), std::nullopt);
        // The prefix is cut off and the rest kept as it is, including the space inside the file
        // name.
        row("custom emoji on this machine", QStringLiteral("__custom_emoji__:/data/emoji/a b.png"),
            QStringLiteral("/data/emoji/a b.png"));
        row("custom emoji on the server", QStringLiteral("__custom_emoji_url__:/uploads/emoji/a.png"),
            media + QStringLiteral("/uploads/emoji/a.png"));
        // For upload paths backslashes become slashes, and one slash is put between the media base
        // and the path.
        row("upload path with backslashes", QStringLiteral("uploads\\stickers\\cat.gif"),
            media + QStringLiteral("/uploads/stickers/cat.gif"));
        // Blanks around the value are trimmed before the address is recognised.
        row("web address unchanged", QStringLiteral(" https://cdn.example.com/s.tgs "),
            QStringLiteral("https://cdn.example.com/s.tgs"));
        row("sticker asset unchanged", QStringLiteral("assets/stickers/pack/1.json"),
            QStringLiteral("assets/stickers/pack/1.json"));
        // The picture ending is matched without regard to case, yet the path comes back with its
        // own spelling.
        row("local picture path", QStringLiteral("/home/u/a.PNG"), QStringLiteral("/home/u/a.PNG"));
        // Backslashes survive here, unlike in upload paths.
        row("windows path", QStringLiteral("C:\\pics\\a.webp"), QStringLiteral("C:\\pics\\a.webp"));
        // A bare name needs a slash as well as a picture ending to count as a path. The next row
        // shows the reverse: a slash without a picture ending is not enough either.
        row("png without a slash", QStringLiteral("smile.png"), std::nullopt);
        row("folder without a picture", QStringLiteral("/home/u/"), std::nullopt);
    }

    void resolvesImagePath() {
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, path);
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        // Rows that expect no path hold nullopt and have nothing to replace.
        if (path)
            path->replace(QStringLiteral("MEDIA"), api::ApiConfig::mediaBaseUrl());
        QCOMPARE(EmojiStatusWidget::resolveImagePath(value), path);
    }

    // What is shown for a value: nothing, the animation, a picture where the media gate allows
    // it, else the text itself.
    void showsStatusByKind_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<EmojiStatusWidget::Kind>("kind");
        using K = EmojiStatusWidget::Kind;
        // Taking the first entry of the built-in list keeps the row valid when the list changes,
        // as long as it is not empty.
        const QString animated = EmojiAnimations::emojis().first().emoji;
        const QString mine = MediaSourcePolicy::customEmojiFolder() + QStringLiteral("/mine.png");
        QTest::newRow("empty") << QString() << K::none;
        QTest::newRow("built-in animated emoji") << animated << K::animatedEmoji;
        QTest::newRow("plain emoji") << QStringLiteral("\U0001F9FF") << K::text;
        QTest::newRow("png without a slash") << QStringLiteral("smile.png") << K::text;
        QTest::newRow("own custom emoji") << QStringLiteral("__custom_emoji__:") + mine << K::image;
        QTest::newRow("server gif sticker")
            << QStringLiteral("uploads\\stickers\\cat.gif") << K::animatedImage;
        QTest::newRow("server picture")
            << QStringLiteral("__custom_emoji_url__:/uploads/emoji/a.png") << K::image;
        // Paths that point outside the app's folders are foreign: shown as text, never read.
        QTest::newRow("file outside")
            << QStringLiteral("__custom_emoji__:") + m_outside.filePath(QStringLiteral("secret.png"))
            << K::text;
        // The string begins with the app's own folder, so a bare prefix comparison would accept
        // it. Surplus ".." steps stay at the root, so 24 of them lead out of a folder up to 24
        // levels deep and on to the outside picture.
        QTest::newRow("dot dot out of the folder")
            << QStringLiteral("__custom_emoji__:") + MediaSourcePolicy::customEmojiFolder() +
                   QStringLiteral("/..").repeated(24) + m_outside.filePath(QStringLiteral("secret.png"))
            << K::text;
        QTest::newRow("file scheme") << QStringLiteral("__custom_emoji__:file:///etc/hostname.png")
                                     << K::text;
        QTest::newRow("device path") << QStringLiteral("/dev/zero.png") << K::text;
        QTest::newRow("relative path") << QStringLiteral("pics/a.png") << K::text;
        // The kind follows from the path alone, so a missing file is still an image here. The
        // failed load shows up later as the fallback.
        QTest::newRow("missing file in own folder")
            << QStringLiteral("__custom_emoji__:") + MediaSourcePolicy::customEmojiFolder() +
                   QStringLiteral("/gone.png")
            << K::image;
    }

    void showsStatusByKind() {
        QFETCH(QString, value);
        QFETCH(EmojiStatusWidget::Kind, kind);
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        EmojiStatusWidget status(value, 20);
        QCOMPARE(status.kind(), kind);
        switch (kind) {
            case EmojiStatusWidget::Kind::none:
                // An empty status takes up no room, so a name without one gets no gap beside it.
                QCOMPARE(status.sizeHint(), QSize(0, 0));
                break;
            case EmojiStatusWidget::Kind::text: {
                // Text has no content widget, and its height follows the font and not the 20 pixel
                // box.
                QVERIFY(status.content() == nullptr);
                QFont font = status.font();
                font.setPixelSize(17);  // 0.85 x 20
                QCOMPARE(status.sizeHint().height(), QFontMetrics(font).height());
                break;
            }
            // Animated emoji, pictures and animated pictures fill the whole box and hold a content
            // widget.
            default:
                QCOMPARE(status.size(), QSize(20, 20));
                QVERIFY(status.content() != nullptr);
                break;
        }
    }

    void pictureStatusLoadsAndFailureShowsFallback() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        // The server picture is seeded before the widgets exist, so the first request can already
        // find it. The other two names are deliberately not provided.
        seedFakeMediaFile(env.service, QStringLiteral("emoji"), QStringLiteral("ok.png"),
                          avatar_test::png(QSize(20, 20), Qt::green));
        QWidget page;
        auto* shown =
            new EmojiStatusWidget(QStringLiteral("__custom_emoji_url__:/uploads/emoji/ok.png"), 24, &page);
        auto* broken =
            new EmojiStatusWidget(QStringLiteral("__custom_emoji_url__:/uploads/emoji/gone.png"), 24, &page);
        auto* gone =
            new EmojiStatusWidget(QStringLiteral("__custom_emoji__:") +
                                      MediaSourcePolicy::customEmojiFolder() + QStringLiteral("/gone.png"),
                                  24, &page);
        // Without a layout the three children would lie on top of each other at the origin. With
        // 24 pixel boxes they now start at 0, 30 and 60 and fit into the 90 pixel page.
        broken->move(30, 0);
        gone->move(60, 0);
        page.resize(90, 24);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Loading finishes through the event loop, so these checks keep processing events until
        // the state arrives or the wait times out.
        QTRY_VERIFY(broken->showsFallback());
        QTRY_VERIFY(gone->showsFallback());
        auto* image = shown->content()->findChild<CachedNetworkImage*>();
        QVERIFY(image);
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
        // Time on this clock moves when the test advances it. This has to follow the loaded state,
        // or the sampled pixel could still be part transparent.
        env.clock.advance(600ms);  // the picture's fade-in
        // (12, 12) is the middle of the 24 pixel box, well away from the rounded corners.
        QVERIFY(avatar_test::near(avatar_test::render(shown).pixelColor(12, 12), Qt::green, 8));
        QVERIFY(!shown->showsFallback());
        // Rounded corners: the picture does not reach the box's corner.
        QCOMPARE(avatar_test::render(shown).pixelColor(0, 0).alpha(), 0);
    }

    // The badge's drawing: a twelve-cornered rosette, sparkles at most 0.12 r and drawn only
    // above half a pixel.
    void badgeGeometry() {
        const QPainterPath star = OfficialBadge::starPath(QSizeF(16, 16));
        QCOMPARE(star.elementCount(), 13);  // 12 corners and the closing line
        // In a 16 pixel box the centre is (8, 8). The path starts at the top on the outer radius
        // 8, and its next corner lies at radius 6, three quarters of that.
        QCOMPARE(QPointF(star.elementAt(0)), QPointF(8, 0));
        QVERIFY(qAbs(QLineF(QPointF(8, 8), star.elementAt(1)).length() - 6.0) < 1e-9);
        QCOMPARE(star.boundingRect().top(), 0.0);

        qreal largest = 0;
        int skipped = 0;
        // Sampling 3000 phases from 0 up to but not including 1 covers one cycle finely enough to
        // meet both the largest sparkle and the moments when one is left out.
        for (int step = 0; step < 3000; ++step) {
            const qreal t = step / 3000.0;
            const QList<OfficialBadge::Sparkle> sparkles = OfficialBadge::sparkles(QSizeF(16, 16), t);
            // At most three sparkles are returned, so anything short of three was left out for
            // being too small.
            skipped += 3 - int(sparkles.size());
            for (const OfficialBadge::Sparkle& sparkle : sparkles) {
                QVERIFY(sparkle.radius > 0.5);
                largest = std::max(largest, sparkle.radius);
                // Sparkles sit on a fixed circle: 0.7 of the radius 8 is 5.6 from the centre.
                QVERIFY(qAbs(QLineF(QPointF(8, 8), sparkle.centre).length() - 5.6) < 1e-9);
            }
        }
        // The upper limit is 0.12 x 8 = 0.96. The next check makes sure that the peak is really
        // reached and not just respected.
        QVERIFY(largest <= 0.96 + 1e-9);
        QVERIFY(largest > 0.95);
        QVERIFY(skipped > 0);
    }

    // The badge repaints on the clock's ticks while shown, starts at t = 0 and loops every 3 s.
    void badgeRepaintsOnTicks() {
        VirtualClock clock;
        // The clock is put in place before the badge is built. Destruction runs in reverse, so the
        // badge goes before the clock it uses.
        ScopedClock scoped(clock);
        OfficialBadge badge(22);
        QCOMPARE(badge.size(), QSize(22, 22));
        QVERIFY(!badge.isAnimating());
        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        QVERIFY(badge.isAnimating());
        QCOMPARE(badge.t(), 0.0);
        PaintCounter paints(&badge);
        // Paints still pending from showing the window are flushed first, so the baseline does not
        // take them for tick repaints.
        QCoreApplication::processEvents();
        const int before = paints.count;
        clock.advance(1500ms);
        // 1500 ms of a 3000 ms loop is 0.5. The tolerance of 0.02 allows 60 ms for the spacing of
        // ticks.
        QVERIFY(qAbs(badge.t() - 0.5) < 0.02);
        // A repaint request is delivered later by the event loop, so the count is polled.
        QTRY_VERIFY(paints.count > before);
        // Onwards it only grows, and starts again at 0 once per 3 s (never in reverse).
        int restarts = 0;
        qreal previous = badge.t();
        // 17 steps of 100 ms take the total from 1500 to 3200 ms. The loop end at 3000 is crossed
        // once, and the remaining 200 ms give 200 / 3000 = 0.0667.
        for (int step = 0; step < 17; ++step) {
            clock.advance(100ms);
            if (badge.t() < previous)
                ++restarts;
            previous = badge.t();
        }
        QCOMPARE(restarts, 1);
        QVERIFY(qAbs(badge.t() - 0.0667) < 0.02);
        badge.hide();
        QVERIFY(!badge.isAnimating());
        badge.show();
        // Showing the badge again starts a new cycle. It does not resume at the 0.0667 reached
        // before hiding.
        QCOMPARE(badge.t(), 0.0);
    }

    // The sheen turns with t: the rosette's colour at a fixed spot changes over the cycle.
    void badgeSheenTurns() {
        QImage at0(64, 64, QImage::Format_ARGB32);
        QImage atHalf(64, 64, QImage::Format_ARGB32);
        // The list holds pointers because its elements are copies. Painting through them reaches
        // the two images above.
        for (auto [image, t] : {std::pair{&at0, 0.0}, std::pair{&atHalf, 0.4}}) {
            // A new QImage has uninitialised pixels, so the corner check below needs this fill.
            image->fill(Qt::transparent);
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            OfficialBadge::paintBadge(painter, QSizeF(64, 64), t);
        }
        QCOMPARE(at0.pixelColor(0, 0).alpha(), 0);
        // (10, 32) lies 22 pixels left of the centre (32, 32). The inner corner radius is 24 at
        // this size, so the spot is inside the rosette.
        QVERIFY(avatar_test::near(at0.pixelColor(10, 32), QColor(0xFF69BFF8),
                                  24));  // left: the light middle stop
        QVERIFY(!avatar_test::near(at0.pixelColor(10, 32), atHalf.pixelColor(10, 32), 8));
    }

    void screenshots_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }

    void screenshots() {
        QFETCH(Brightness, brightness);
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        // The appearance is set before the widgets are built and stays in scope until the picture
        // has been taken.
        const testing::ClientAppearance appearance(brightness == Brightness::dark);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(6);
        // The position in this list also picks the mark in the loop below, so a new setting needs
        // a matching branch there. The empty string stands for an absent setting.
        const QStringList settings{QString(),
                                   QStringLiteral("bg:3,name:5"),
                                   QStringLiteral("name:3"),
                                   QStringLiteral("name:8"),
                                   QStringLiteral("name:10"),
                                   QStringLiteral("name:15")};
        int row = 0;
        for (const QString& setting : settings) {
            grid->addWidget(
                new ColoredNameWidget(QStringLiteral("Zhang Wei 张伟"),
                                      setting.isEmpty() ? std::nullopt : std::optional<QString>(setting), 16,
                                      QFont::DemiBold),
                row, 0);
            // Rows 0 and 5 show the badge in two sizes. Rows 1 to 4 show an animated emoji, a
            // plain emoji, an own picture and a server picture that fails to load.
            QWidget* mark = nullptr;
            if (row == 0)
                mark = new OfficialBadge(16);
            else if (row == 1)
                mark = new EmojiStatusWidget(EmojiAnimations::emojis().first().emoji, 20);
            else if (row == 2)
                mark = new EmojiStatusWidget(QStringLiteral("\U0001F525"), 20);
            else if (row == 3)
                mark = new EmojiStatusWidget(QStringLiteral("__custom_emoji__:") +
                                                 MediaSourcePolicy::customEmojiFolder() +
                                                 QStringLiteral("/mine.png"),
                                             20);
            else if (row == 4)
                mark =
                    new EmojiStatusWidget(QStringLiteral("__custom_emoji_url__:/uploads/emoji/gone.png"), 20);
            else
                mark = new OfficialBadge(22);
            grid->addWidget(mark, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
            grid->addWidget(new QLabel(setting.isEmpty() ? QStringLiteral("(none)") : setting), row, 2);
            ++row;
        }
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Row 4 holds the last status widget, since row 5 is a badge. A status added after it
        // would make this pick the wrong one.
        const auto* broken = page.findChildren<EmojiStatusWidget*>().last();
        // The grab waits for the failed load, so the picture shows the fallback and not a loading
        // state.
        QTRY_VERIFY(broken->showsFallback());
        QVERIFY(avatar_test::saveScreenshot(
            page.grab().toImage(),
            QStringLiteral("name_marks_%1.png")
                .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

private:
    // Created with the test object and deleted along with its files when that object is destroyed,
    // so the path is valid in data functions too.
    QTemporaryDir m_outside;
};

// Because the Q_OBJECT class is defined in a .cpp file, its generated .moc has to be included
// after the class.
ZUVARO_TEST_MAIN(NameMarksTest)
#include "tst_name_marks.moc"
