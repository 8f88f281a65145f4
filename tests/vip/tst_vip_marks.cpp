// The membership marks off screen: the geometry of badges and avatar rings, the looks that
// pixels can tell (the glyph of a failing icon, the picture's fallback, the ring's sweep and
// separator), and screenshots of the marks at the sizes their callers use, in both themes.
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/features/vip/widgets/vip_badge_parts.h"
#include "app/shared/views/media_source_policy.h"
#include "tests/support/api_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using VipBadgeIconView = zuvaro::app::detail::VipBadgeIcon;

// The macro specialises a Qt template, so these lines must stay outside any namespace and before
// the test data that uses the types as columns.
Q_DECLARE_METATYPE(zuvaro::app::VipBadge::Form)
Q_DECLARE_METATYPE(zuvaro::app::VipAvatarFrame::Rings)
Q_DECLARE_METATYPE(zuvaro::app::Brightness)

namespace {

// Encodes a flat, opaque square in memory. With one colour everywhere and a lossless format, a
// probe reads the exact colour however the icon is scaled.
QByteArray png(int side, QColor color) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An avatar stand-in: a coloured rounded square with an initial.
class StandInAvatar : public QWidget {
public:
    // Takes no parent: the frame, a layout or the test itself adopts the widget later. The size is
    // fixed so that geometry checks see the side that was asked for.
    StandInAvatar(QColor color, int side, bool transparent = false, bool circle = false)
        : m_color(color), m_transparent(transparent), m_circle(circle) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Painting nothing lets whatever the frame draws behind the avatar reach the probes.
        if (m_transparent) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // The square's corner matches the frame's default radius of 0.22 of the side, as in the
        // header row of the frame geometry data, so avatar and ring share a curve.
        const qreal radius = m_circle ? width() / 2.0 : width() * 0.22;
        p.drawRoundedRect(rect(), radius, radius);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(width() / 2);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, u"Z"_s);
    }

private:
    QColor m_color;
    bool m_transparent;
    bool m_circle;
};

// The pixel at `unit` (0..1 across and down) of `box` in `image`, at its device pixel ratio.
QColor probe(const QImage& image, const QRectF& box, QPointF unit) {
    // A grabbed image is indexed in device pixels while the boxes are in logical ones, so every
    // coordinate is scaled by this ratio.
    const qreal ratio = image.devicePixelRatio();
    // For a box at (3, 3) with side 14, the unit (0.5, 0.5) is the logical point (10, 10), which
    // is pixel (20, 20) at ratio 2. A unit of 1 would land just past the box, so callers stay
    // below it.
    const QPointF at(box.left() + unit.x() * box.width(), box.top() + unit.y() * box.height());
    // The pixel that contains the point.
    return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
}

// An unset variable and one set to nothing both read as empty, and both fall back to the folder
// compiled in.
QString screenshotFolder() {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QStringLiteral(ZUVARO_DEFAULT_SCREENSHOT_DIR);
    }
    return folder;
}

}  // namespace

// Each slot ending in _data fills the table for the slot of the same name. Qt Test runs init and
// cleanup around every row, so no row sees the uploads, the cache or the asset root of another.
class TstVipMarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void badgeGeometry_data();
    void badgeGeometry();
    void profileBadgeGeometry_data();
    void profileBadgeGeometry();
    void frameGeometry_data();
    void frameGeometry();
    void belowLevelOneTheFrameIsTheAvatar_data();
    void belowLevelOneTheFrameIsTheAvatar();

    void failingIconShowsTheGlyph_data();
    void failingIconShowsTheGlyph();
    void loadedIconIsClippedAndKeptAcrossAChange();
    void missingPictureFallsBackToTheGlyph();
    void ringSweepsAndSeparatorFollowsTheTheme_data();
    void ringSweepsAndSeparatorFollowsTheTheme();

    void screenshots_data();
    void screenshots();

private:
    // Uploads the bytes to the test service and returns the full address at which a badge can load
    // them.
    QString seed(const QString& name, const QByteArray& bytes);

    // Declared before the cache, whose folder lies inside this environment's directory. Members
    // are destroyed in reverse, so the cache goes first even without cleanup.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ChatMediaCache> m_cache;
};

void TstVipMarks::initTestCase() {
    // The packaged pictures are read from here. One test points the root elsewhere, which is why
    // cleanup sets it again.
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
}

void TstVipMarks::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // Signs the client in before any test calls seed, which uploads through this client.
    m_env->client().setToken(m_env->signedInToken());
    m_cache = std::make_unique<ChatMediaCache>(m_env->dir.filePath(u"cache/chatMediaCache"_s));
    // The manager gets a bare pointer, while ownership stays with m_cache.
    ChatMediaCacheManager::install(m_cache.get());
    // Qt's pixmap cache is shared by the whole process, so a picture from an earlier row could
    // otherwise stand in for one this row expects to load or to miss.
    QPixmapCache::clear();
    clearVipAssetPictures();
}

void TstVipMarks::cleanup() {
    // Uninstalled before the cache is destroyed, so that the manager is never left holding a
    // dangling pointer.
    ChatMediaCacheManager::install(nullptr);
    m_cache.reset();
    m_env.reset();
    // Restored here rather than at the end of the test that changes it, because a failing check
    // returns from that test early.
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    clearVipAssetPictures();
}

QString TstVipMarks::seed(const QString& name, const QByteArray& bytes) {
    // Runs the event loop until the upload is answered, so callers can stay plain slots. An answer
    // without data passes through as an empty object and ends in an empty path.
    const api::ApiResponse<QJsonValue> answer = QCoro::waitFor(m_env->client().upload(
        u"/upload/image"_s, api::MultipartForm::fromBytes(bytes, name, u"image/png"_s)));
    return api::ApiConfig::getMediaUrl(
        answer.data().value_or(QJsonValue()).toObject().value(u"url"_s).toString());
}

// ---- Geometry ----------------------------------------------------------------------------------

void TstVipMarks::badgeGeometry_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<VipBadge::Form>("form");
    QTest::addColumn<qreal>("width");  // negative: a pill wider than its minimum
    QTest::addColumn<QString>("label");

    // A level below 1 wins over everything else: text and an icon are given, yet the badge has no
    // form and no size. Only the label is still worked out.
    QTest::newRow("level 0 takes no space")
        << qint64(0) << u"VIP"_s << true << 18.0 << true << VipBadge::Form::none << 0.0 << u"VIP"_s;
    QTest::newRow("level -1 takes no space")
        << qint64(-1) << QString() << false << 20.0 << false << VipBadge::Form::none << 0.0 << u"VIP"_s;
    // The picture form has a fixed aspect of 2.95, so a height of 18 gives a width of 53.1.
    QTest::newRow("VIP picture, 18 compact") << qint64(1) << QString() << false << 18.0 << true
                                             << VipBadge::Form::picture << 2.95 * 18 << u"VIP"_s;
    QTest::newRow("SVIP picture, 16 compact") << qint64(2) << u"Gold"_s << false << 16.0 << true
                                              << VipBadge::Form::picture << 2.95 * 16 << u"Gold"_s;
    // Without an icon the test passes two spaces, so this also shows that a blank address counts
    // as none. With no text of its own, level 5 is labelled SVIP, like level 2.
    QTest::newRow("blank icon address is the picture") << qint64(5) << QString() << false << 20.0 << false
                                                       << VipBadge::Form::picture << 2.95 * 20 << u"SVIP"_s;
    // The one-letter text is narrow enough for the minimum width to decide: 34 when compact, 42
    // otherwise.
    QTest::newRow("compact pill minimum 34")
        << qint64(1) << u"i"_s << true << 18.0 << true << VipBadge::Form::pill << 34.0 << u"i"_s;
    QTest::newRow("pill minimum 42") << qint64(1) << u"i"_s << true << 20.0 << false << VipBadge::Form::pill
                                     << 42.0 << u"i"_s;
    // The spaces around the text are trimmed and the one inside it stays. The label outgrows the
    // minimum, so the row asks only for a width above it.
    QTest::newRow("level 3, own spaced text, icon")
        << qint64(3) << u"  Gold member  "_s << true << 20.0 << false << VipBadge::Form::pill << -1.0
        << u"Gold member"_s;
    QTest::newRow("compact SVIP pill grows with its label")
        << qint64(2) << QString() << true << 18.0 << true << VipBadge::Form::pill << -1.0 << u"SVIP"_s;
}

void TstVipMarks::badgeGeometry() {
    QFETCH(qint64, level);
    QFETCH(QString, text);
    QFETCH(bool, withIcon);
    QFETCH(qreal, height);
    QFETCH(bool, compact);
    QFETCH(VipBadge::Form, form);
    QFETCH(qreal, width);
    QFETCH(QString, label);

    // Nothing is uploaded for this address. Form and size depend on whether an address is given,
    // not on whether it loads.
    const QString icon = withIcon ? api::ApiConfig::getMediaUrl(u"/uploads/image/icon.png"_s) : u"  "_s;
    VipBadge badge(level, text, icon, height, compact);
    QCOMPARE(badge.form(), form);
    QCOMPARE(badge.label(), label);
    // Nothing is drawn in this form, so there is no icon or width rule left to check.
    if (form == VipBadge::Form::none) {
        QCOMPARE(badge.layoutSize(), QSizeF(0, 0));
        QCOMPARE(badge.sizeHint(), QSize(0, 0));
        return;
    }
    QCOMPARE(badge.layoutSize().height(), height);
    if (width >= 0) {
        QCOMPARE(badge.layoutSize().width(), width);
    } else {
        QVERIFY(badge.layoutSize().width() > VipBadge::pillMetrics(compact).minWidth);
    }
    // Widgets have whole-pixel sizes, so the layout size is rounded up: 53.1 becomes 54. The tiny
    // subtraction keeps a width meant to be 59 from becoming 60 when floating-point error leaves
    // it a hair above.
    QCOMPARE(badge.sizeHint(), QSize(qCeil(badge.layoutSize().width() - 1e-9), qCeil(height)));
    if (form == VipBadge::Form::pill) {
        // The icon of side 12 or 14, centred on the height, inside the pill's paddings.
        const QRectF icon = badge.iconRect();
        QCOMPARE(icon.width(), compact ? 12.0 : 14.0);
        QCOMPARE(icon.center().y(), height / 2);
        // The padding rule is tested only where the pill grows with its label (width -1). In the
        // minimum-width rows the second condition already holds.
        QVERIFY(icon.left() >= VipBadge::pillMetrics(compact).horizontalPadding - 1e-9 || width > 0);
        auto* view = badge.findChild<VipBadgeIconView*>();
        QVERIFY(view);
        QCOMPARE(view->size(), QSize(qCeil(icon.width()), qCeil(icon.width())));
    } else {
        // The picture form has no network icon, so no such child may exist.
        QVERIFY(!badge.findChild<VipBadgeIconView*>());
    }
}

void TstVipMarks::profileBadgeGeometry_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<QSizeF>("size");

    // Below level 1 the badge collapses to nothing whatever height it is given.
    QTest::newRow("level 0") << qint64(0) << 22.0 << QSizeF(0, 0);
    QTest::newRow("level -3") << qint64(-3) << 21.0 << QSizeF(0, 0);
    QTest::newRow("settings header, VIP") << qint64(1) << 21.0 << QSizeF(2.95 * 21, 21);
    QTest::newRow("profile header, SVIP") << qint64(2) << 22.0 << QSizeF(2.95 * 22, 22);
}

void TstVipMarks::profileBadgeGeometry() {
    QFETCH(qint64, level);
    QFETCH(qreal, height);
    QFETCH(QSizeF, size);

    VipProfileBadge badge(level, height);
    QCOMPARE(badge.layoutSize(), size);
    // Rounds up as the badge does: 61.95 wide becomes 62, and 64.9 becomes 65. For the empty size,
    // the ceiling of -1e-9 is still 0.
    QCOMPARE(badge.sizeHint(), QSize(qCeil(size.width() - 1e-9), qCeil(size.height())));
}

// The expected values follow from the avatar's side and radius: the outer square adds the ring
// width on both sides, and the separator adds 1.5 on each. A square avatar's radius is capped at
// 0.28 of its side, which turns 30 into 13.44 at 48.
void TstVipMarks::frameGeometry_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<qreal>("size");
    // An empty optional leaves the choice to the frame: the ring width then comes from the level,
    // the radius from the shape and size.
    QTest::addColumn<std::optional<qreal>>("ringWidth");
    QTest::addColumn<std::optional<qreal>>("borderRadius");
    QTest::addColumn<bool>("circle");
    QTest::addColumn<VipAvatarFrame::Rings>("rings");

    using R = VipAvatarFrame::Rings;
    // ringWidth, avatarRadius, outerSide, outerRadius, separatorSide, separatorRadius, circle
    QTest::newRow("chat row square 48, radius 30 clamps to 13.44")
        << qint64(1) << 48.0 << std::optional<qreal>(2) << std::optional<qreal>(30) << false
        << R{2, 0.28 * 48, 52, 2 + 0.28 * 48, 51, 0.28 * 48 + 1.5, false};
    // A circle's radius is half its side. Level 1 brings a ring of 5, so the outer side is 100 + 2
    // × 5 = 110 and its radius 50 + 5 = 55; the separator is 103 wide with radius 51.5.
    QTest::newRow("profile circle 100, VIP ring by level")
        << qint64(1) << 100.0 << std::optional<qreal>() << std::optional<qreal>() << true
        << R{5, 50, 110, 55, 103, 51.5, true};
    // From level 2 the ring is 6 wide, giving 104 + 2 × 6 = 116.
    QTest::newRow("settings circle 104, SVIP ring by level")
        << qint64(2) << 104.0 << std::optional<qreal>() << std::optional<qreal>() << true
        << R{6, 52, 116, 58, 107, 53.5, true};
    QTest::newRow("header square 36, default radius 0.22")
        << qint64(7) << 36.0 << std::optional<qreal>(2) << std::optional<qreal>() << false
        << R{2, 0.22 * 36, 40, 2 + 0.22 * 36, 39, 0.22 * 36 + 1.5, false};
    // The cap here would be 0.28 × 34 = 9.52, so a radius of 4 passes unchanged.
    QTest::newRow("message square 34, small radius kept")
        << qint64(1) << 34.0 << std::optional<qreal>(2) << std::optional<qreal>(4) << false
        << R{2, 4, 38, 6, 37, 5.5, false};
}

void TstVipMarks::frameGeometry() {
    QFETCH(qint64, level);
    QFETCH(qreal, size);
    QFETCH(std::optional<qreal>, ringWidth);
    QFETCH(std::optional<qreal>, borderRadius);
    QFETCH(bool, circle);
    QFETCH(VipAvatarFrame::Rings, rings);

    const VipAvatarFrame::Rings got = VipAvatarFrame::ringsFor(level, size, ringWidth, borderRadius, circle);
    QCOMPARE(got.ringWidth, rings.ringWidth);
    QCOMPARE(got.avatarRadius, rings.avatarRadius);
    QCOMPARE(got.outerSide, rings.outerSide);
    QCOMPARE(got.outerRadius, rings.outerRadius);
    QCOMPARE(got.separatorSide, rings.separatorSide);
    QCOMPARE(got.separatorRadius, rings.separatorRadius);

    // The widget is the outer square with the avatar centred in it.
    auto* avatar = new StandInAvatar(Qt::darkCyan, int(size));
    // The frame adopts the avatar as its child, so it also deletes it; that is why the avatar is
    // created with new and never freed here.
    VipAvatarFrame frame(level, size, avatar, ringWidth, borderRadius, circle);
    QCOMPARE(frame.size(), QSize(int(rings.outerSide), int(rings.outerSide)));
    QCOMPARE(avatar->parentWidget(), &frame);
    // The offset equals the ring width: a 48 avatar with a ring of 2 sits at (2, 2) in a square of
    // 52.
    QCOMPARE(avatar->geometry(), QRect(int(rings.ringWidth), int(rings.ringWidth), int(size), int(size)));
}

void TstVipMarks::belowLevelOneTheFrameIsTheAvatar_data() {
    QTest::addColumn<qint64>("level");
    QTest::newRow("level 0") << qint64(0);
    QTest::newRow("level -1") << qint64(-1);
}

void TstVipMarks::belowLevelOneTheFrameIsTheAvatar() {
    QFETCH(qint64, level);

    QWidget row;
    auto* avatar = new StandInAvatar(Qt::darkCyan, 48);
    avatar->setParent(&row);
    // An odd position, so that any move or new layout by wrap would show in the geometry below.
    avatar->move(3, 4);
    // Below level 1, wrap hands back the avatar itself and leaves its parent alone, even though
    // the parent passed is null.
    QCOMPARE(VipAvatarFrame::wrap(level, 48, avatar, 2.0, 12.0, false, nullptr), avatar);
    QCOMPARE(avatar->parentWidget(), &row);
    QCOMPARE(avatar->geometry(), QRect(3, 4, 48, 48));

    // A frame whose level drops keeps only the avatar, at the avatar's own size, with no ring.
    auto* framed = new StandInAvatar(Qt::darkCyan, 48, true);
    // The avatar is transparent so that a ring left behind after the level drops could not hide
    // under it.
    VipAvatarFrame frame(2, 48, framed, 2.0, 12.0, false);
    QCOMPARE(frame.size(), QSize(52, 52));
    frame.setLevel(level);
    QCOMPARE(frame.size(), QSize(48, 48));
    QCOMPARE(framed->geometry(), QRect(0, 0, 48, 48));
    // This point is at the top middle, where a ring of 2 would have been painted; it must now be
    // fully transparent.
    QCOMPARE(frame.grab().toImage().pixelColor(24, 1).alpha(), 0);
}

// ---- Looks -------------------------------------------------------------------------------------

void TstVipMarks::failingIconShowsTheGlyph_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<bool>("compact");
    // Given in units of the icon's box, so one point serves both the 12 and the 14 pixel icon.
    QTest::addColumn<QPointF>("inside");  // a point well inside the glyph, in its box
    QTest::addColumn<QRgb>("ink");

    // Glyph and ink depend on the class alone: levels 2 and 4 share the diamond, level 1 has the
    // medal.
    QTest::newRow("SVIP: the diamond") << qint64(2) << false << QPointF(0.46, 0.54) << QRgb(0xFF6A4310);
    QTest::newRow("SVIP compact: the diamond")
        << qint64(4) << true << QPointF(0.46, 0.54) << QRgb(0xFF6A4310);
    QTest::newRow("VIP: the medal") << qint64(1) << false << QPointF(0.46, 0.18) << QRgb(0xFF36536F);
}

void TstVipMarks::failingIconShowsTheGlyph() {
    QFETCH(qint64, level);
    QFETCH(bool, compact);
    QFETCH(QPointF, inside);
    QFETCH(QRgb, ink);

    // No test uploads this name, so the request is bound to fail. The empty text leaves the label
    // to the level.
    VipBadge badge(level, QString(), api::ApiConfig::getMediaUrl(u"/uploads/image/gone.png"_s),
                   compact ? 18 : 20, compact);
    badge.show();
    auto* icon = badge.findChild<VipBadgeIconView*>();
    QVERIFY(icon);
    // Loading is asynchronous; this keeps the event loop running until the failure arrives.
    QTRY_COMPARE(icon->status(), CachedNetworkImage::Status::failed);
    const QImage shot = badge.grab().toImage();
    // In a box of 14 the diamond's point lies 6.44 across and 7.56 down. An exact match works only
    // well inside the shape, since edges are blended with the pill.
    QCOMPARE(probe(shot, badge.iconRect(), inside).rgba(), ink);
    // Outside the glyph's shape the pill shows through.
    QCOMPARE(probe(shot, badge.iconRect(), QPointF(0.04, 0.96)).rgba(),
             QRgb(level >= 2 ? 0xFFFFF3D0 : 0xFFEFF3F8));
}

void TstVipMarks::loadedIconIsClippedAndKeptAcrossAChange() {
    // Two plain colours that no part of the badge uses, so the centre pixel tells which picture is
    // shown.
    const QString red = seed(u"badge_red.png"_s, png(40, Qt::red));
    const QString blue = seed(u"badge_blue.png"_s, png(40, Qt::blue));
    VipBadge badge(2, u"SVIP"_s, red, 20, false);
    badge.show();
    auto* icon = badge.findChild<VipBadgeIconView*>();
    QVERIFY(icon);
    QTRY_COMPARE(icon->status(), CachedNetworkImage::Status::loaded);
    // It fades in on the app's clock.
    QCOMPARE(icon->imageOpacity(), 0.0);
    m_env->clock.advance(std::chrono::milliseconds(600));
    QCOMPARE(icon->imageOpacity(), 1.0);
    QImage shot = badge.grab().toImage();
    QCOMPARE(probe(shot, badge.iconRect(), {0.5, 0.5}).rgba(), QColor(Qt::red).rgba());
    // Clipped to its circle: the corner of its square is the pill.
    QCOMPARE(probe(shot, badge.iconRect(), {0.03, 0.03}).rgba(), QRgb(0xFFFFF3D0));

    // A new address keeps the old picture until the new one is there.
    m_env->service.scriptDelay(u"/media/uploads/image/badge_blue.png"_s, 150);
    badge.setIconUrl(blue);
    // The view is reused rather than replaced, which also keeps the icon pointer valid for the
    // wait below.
    QCOMPARE(badge.findChild<VipBadgeIconView*>(), icon);
    QCOMPARE(probe(badge.grab().toImage(), badge.iconRect(), {0.5, 0.5}).rgba(), QColor(Qt::red).rgba());
    // This wait means something only because the new address takes the status out of loaded; if it
    // did not, the wait would pass at once and the blue probe would fail.
    QTRY_COMPARE(icon->status(), CachedNetworkImage::Status::loaded);
    m_env->clock.advance(std::chrono::milliseconds(600));
    QCOMPARE(probe(badge.grab().toImage(), badge.iconRect(), {0.5, 0.5}).rgba(), QColor(Qt::blue).rgba());
}

void TstVipMarks::missingPictureFallsBackToTheGlyph() {
    // With the packaged pictures: the picture fills the box's height.
    VipProfileBadge packaged(1, 22);
    QImage shot = packaged.grab().toImage();
    QVERIFY(probe(shot, QRectF(QPointF(0, 0), packaged.layoutSize()), {0.5, 0.5}).alpha() > 0);
    // Tells the picture from the glyph: in a box 64.9 wide this point is at 6.49, while the
    // centred glyph would only start near 24.5.
    QVERIFY(probe(shot, QRectF(QPointF(0, 0), packaged.layoutSize()), {0.1, 0.5}).alpha() > 0);

    // Without them: the glyph at 0.72 × the height, centred, in the class's ink.
    QTemporaryDir empty;
    // An empty folder in place of the asset root makes each picture lookup miss.
    MediaSourcePolicy::setAssetRoot(empty.path());
    // Needed after the change of root: the badge above has already used the packaged pictures, and
    // a kept copy would hide the fallback.
    clearVipAssetPictures();
    VipBadge badge(1, QString(), QString(), 20, false);
    shot = badge.grab().toImage();
    const qreal side = 0.72 * 20;
    // The badge keeps its picture size of 59 by 20, so the glyph of side 14.4 starts at 22.3
    // across and 2.8 down.
    const QRectF glyph(badge.layoutSize().width() / 2 - side / 2, 10 - side / 2, side, side);
    QCOMPARE(probe(shot, glyph, {0.46, 0.18}).rgba(), QRgb(0xFF36536F));
    // The point at 2.95 across is far left of the glyph, so the fallback must paint nothing there,
    // not even a background.
    QCOMPARE(probe(shot, QRectF(QPointF(0, 0), badge.layoutSize()), {0.05, 0.5}).alpha(), 0);
    VipProfileBadge profile(2, 22);
    shot = profile.grab().toImage();
    // The same rule written with half sides: 0.72 × 11 = 7.92 on either side of the centre (32.45,
    // 11).
    const QRectF diamond(profile.layoutSize().width() / 2 - 0.72 * 11, 11 - 0.72 * 11, 0.72 * 22, 0.72 * 22);
    QCOMPARE(probe(shot, diamond, {0.46, 0.54}).rgba(), QRgb(0xFF6A4310));
}

void TstVipMarks::ringSweepsAndSeparatorFollowsTheTheme_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<qint64>("level");
    // Each theme is paired with a different class, so two rows cover both backgrounds and both
    // sets of ring colours.
    QTest::newRow("light, SVIP gold") << Brightness::light << qint64(2);
    QTest::newRow("dark, VIP silver") << Brightness::dark << qint64(1);
}

void TstVipMarks::ringSweepsAndSeparatorFollowsTheTheme() {
    QFETCH(Brightness, brightness);
    QFETCH(qint64, level);

    QWidget page;
    AppTheme::forBrightness(brightness).applyTo(&page);
    page.resize(160, 160);
    // With no ring width or radius given, the level decides the ring. The avatar paints nothing,
    // so the middle of the shot is the separator.
    auto* frame = new VipAvatarFrame(level, 100, new StandInAvatar(Qt::black, 100, true), std::nullopt,
                                     std::nullopt, true, &page);
    frame->move(20, 20);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage shot = frame->grab().toImage();
    const VipAvatarFrame::Rings rings = frame->rings();
    const qreal c = rings.outerSide / 2;
    // Takes logical points of the frame, like rings(), and converts them to the shot's device
    // pixels.
    auto at = [&](qreal x, qreal y) {
        return shot.pixelColor(int(x * shot.devicePixelRatio()), int(y * shot.devicePixelRatio()));
    };

    // The avatar lets the separator show: the page background of the theme, inside a white border.
    QCOMPARE(at(c, c).rgba(), AppColors::backgroundFor(brightness).rgba());
    // The gap between the outer edge and the separator: (116 - 107) / 2 = 4.5 for SVIP and (110 -
    // 103) / 2 = 3.5 for VIP. One pixel further in lies on the white border.
    const qreal inset = (rings.outerSide - rings.separatorSide) / 2;
    QVERIFY(at(c, inset + 1).lightness() > 240);
    // The ring sweeps clockwise from 3 o'clock: its first colour just below that point, its last
    // just above; the lighter third stop lies at 12 o'clock, the darker second one at 6.
    const QRgb first = level >= 2 ? 0xFFFFE7A8 : 0xFFDDE4EE;
    const QRgb last = level >= 2 ? 0xFFD4A245 : 0xFF9AAABD;
    // The sweep starts and ends at the same point, so its first and last colours meet there.
    // Stepping 1.5 to either side avoids the blended seam, and 1.5 in from the edge stays within
    // the ring.
    const QColor below = at(rings.outerSide - 1.5, c + 1.5);
    const QColor above = at(rings.outerSide - 1.5, c - 1.5);
    // The gradient has already moved a little at this point, hence a tolerance of 24 over red and
    // blue together. The two end colours differ by 142 for gold and 116 for silver, so they cannot
    // be mistaken for each other.
    QVERIFY2(qAbs(below.red() - qRed(first)) + qAbs(below.blue() - qBlue(first)) < 24,
             qPrintable(below.name()));
    QVERIFY2(qAbs(above.red() - qRed(last)) + qAbs(above.blue() - qBlue(last)) < 24,
             qPrintable(above.name()));
    QVERIFY(at(c, 1.5).lightness() > at(c, rings.outerSide - 1.5).lightness());
}

// ---- Screenshots -------------------------------------------------------------------------------

void TstVipMarks::screenshots_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

void TstVipMarks::screenshots() {
    QFETCH(Brightness, brightness);

    const QString icon = seed(u"gold_icon.png"_s, png(48, QColor(0xD4, 0xA2, 0x45)));
    const QString failing = api::ApiConfig::getMediaUrl(u"/uploads/image/none.png"_s);
    // Declared before the sheet, so it outlives every widget built under it.
    const testing::ClientAppearance appearance(brightness == Brightness::dark);
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(22);
    auto caption = [&](const QString& text, int row, int column) {
        auto* label = new QLabel(text, &sheet);
        grid->addWidget(label, row, column, Qt::AlignLeft | Qt::AlignVCenter);
    };
    // The levels also serve as indexes into the avatar colours further down, so a new level needs
    // a colour too.
    const QList<qint64> levels{0, 1, 2};
    caption(u"level 0 / 1 / 2"_s, 0, 0);
    int row = 1;
    // Badges at their callers' sizes: picture form, pill with an icon, pill with a failing icon.
    const struct {
        const char* name;
        qreal height;
        bool compact;
    } badges[] = {{"badge 16 compact", 16, true}, {"badge 18 compact", 18, true}, {"badge 20", 20, false}};
    for (const auto& b : badges) {
        caption(QString::fromLatin1(b.name), row, 0);
        int column = 1;
        for (const qint64 level : levels) {
            // Three addresses for each of three levels fill columns 1 to 9. Badges of level 0 are
            // added as well, though they have no size, to keep the later ones in their columns.
            for (const QString& url : {QString(), icon, failing}) {
                grid->addWidget(new VipBadge(level, QString(), url, b.height, b.compact, &sheet), row,
                                column++, Qt::AlignCenter);
            }
        }
        ++row;
    }
    for (const qreal height : {21.0, 22.0}) {
        caption(u"profile badge %1"_s.arg(height), row, 0);
        int column = 1;
        for (const qint64 level : levels) {
            grid->addWidget(new VipProfileBadge(level, height, &sheet), row, column, Qt::AlignCenter);
            // One profile badge per level, placed in the first column of that level's group of
            // three: 1, 4 and 7.
            column += 3;
        }
        ++row;
    }
    // Frames: the chat row, header and message squares with ring 2, the profile circles by level.
    const struct {
        qreal size;
        bool circle;
        // Radius comes before ring here, while wrap takes the ring first; both have the same type,
        // so a swap would compile unnoticed.
        std::optional<qreal> radius;
        std::optional<qreal> ring;
    } frames[] = {{34, false, std::nullopt, 2.0},
                  {36, false, std::nullopt, 2.0},
                  {48, false, 12.0, 2.0},
                  {100, true, std::nullopt, std::nullopt},
                  {104, true, std::nullopt, std::nullopt}};
    const QList<QColor> colors{QColor(0xE1, 0x70, 0x76), QColor(0x65, 0xAA, 0xDD), QColor(0x7B, 0xC8, 0x62)};
    for (const auto& f : frames) {
        caption(u"frame %1%2"_s.arg(f.size).arg(f.circle ? u" circle"_s : u""_s), row, 0);
        int column = 1;
        for (const qint64 level : levels) {
            auto* avatar = new StandInAvatar(colors[int(level)], int(f.size), false, f.circle);
            // At level 0 this is the bare avatar, at the other levels a frame around it; the grid
            // treats both alike.
            QWidget* framed = VipAvatarFrame::wrap(level, f.size, avatar, f.ring, f.radius, f.circle, &sheet);
            // Spans the three columns that the badges of the same level use, so each frame is
            // centred under its group.
            grid->addWidget(framed, row, column, 1, 3, Qt::AlignCenter);
            column += 3;
        }
        ++row;
    }
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The icons arrive and fade in.
    const QList<VipBadgeIconView*> icons = sheet.findChildren<VipBadgeIconView*>();
    // Waits for every icon to settle, not to load, since the failing address never reaches loaded.
    QTRY_VERIFY(std::all_of(icons.cbegin(), icons.cend(), [](const VipBadgeIconView* view) {
        return view->status() != CachedNetworkImage::Status::loading;
    }));
    // Must come after the wait: the fade runs on the test clock, and without this step the loaded
    // icons would be grabbed while still invisible.
    m_env->clock.advance(std::chrono::milliseconds(600));

    const QString folder = screenshotFolder();
    QVERIFY(QDir().mkpath(folder));
    // One file per theme, such as vip_marks_dark.png; a later run overwrites it. The suffix also
    // selects the image format.
    const QString path = QDir(folder).filePath(
        u"vip_marks_%1.png"_s.arg(brightness == Brightness::dark ? u"dark"_s : u"light"_s));
    const QImage image = sheet.grab().toImage();
    QVERIFY2(image.save(path), qPrintable(path));
    qInfo("wrote %s", qPrintable(path));
    // The point (4, 4) lies within the margin of 24, where nothing but the sheet is painted, so
    // this checks that the theme reached the screenshot.
    QCOMPARE(image.pixelColor(4, 4).rgba(), AppTheme::forBrightness(brightness).scaffoldBackground.rgba());
}

// The moc include that follows is needed because the class with Q_OBJECT is defined in a source
// file rather than a header.
ZUVARO_TEST_MAIN(TstVipMarks)
#include "tst_vip_marks.moc"
