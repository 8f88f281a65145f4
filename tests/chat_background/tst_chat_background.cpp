// The conversation background by pixel sampling in the light and the dark theme: its four types
// with their base layer, tinted pattern and veil, the picture of the image type from the service
// double, from the app's own folder and refused elsewhere, and a theme switch.

#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/widgets/chat_background_widget.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "tests/support/api_fixture.h"
#include "tests/support/png_bytes.h"
#include "tests/support/screenshots.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The size of most test drawings. Row 120 is the middle row and (299, 239) the last pixel, so the
// sample points below depend on it.
constexpr QSize kArea(300, 240);

// Lays one colour over another: alpha 0 gives the lower one, 1 the upper one. With 200 under 100
// at 0.3, a channel becomes 200 * 0.7 + 100 * 0.3 = 170.
QColor mix(QColor under, QColor over, qreal alpha) {
    return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                            float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
}

// Each channel may differ by the tolerance on its own, which absorbs the rounding of blended
// layers: 100 and 103 are near, 100 and 104 are not. Alpha is not compared.
bool near(QColor a, QColor b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The most frequent colour of a row: what lies under the pattern's sparse strokes.
QColor rowMode(const QImage& image, int y) {
    // Counts each colour of the row with its alpha forced to opaque, so equal colours share one
    // entry.
    QHash<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb best = 0;
    // Starting below zero lets the first entry win. On a tie the order of the hash decides, so the
    // result is only dependable where one colour clearly leads.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

// Pixels of the middle row that stand apart from its mode: the pattern's strokes.
int patternPixels(const QImage& image) {
    // Samples every fourth row, 60 of them at a height of 240, and compares each with its own
    // mode. A gradient from top to bottom therefore does not count as strokes.
    int count = 0;
    for (int y = 0; y < image.height(); y += 4) {
        const QColor mode = rowMode(image, y);
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixelColor(x, y), mode, 2) ? 0 : 1;
    }
    return count;
}

// A picture of one colour looks the same however it is scaled or cropped, so the tests can predict
// its colour at any sample point.
QByteArray png(QColor color) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    return testing::pngBytes(image);
}

// A picture with something in it: a sky over hills, for the image type's review picture.
QByteArray landscapePng() {
    QImage image(480, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0xFF5B8DEF));
    sky.setColorAt(1, QColor(0xFFF6C28B));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFFFE08A));
    painter.drawEllipse(QPoint(340, 220), 60, 60);
    painter.setBrush(QColor(0xFF4E8B5A));
    // The hills reach past the edges on purpose of the drawing: this one spans x from -200 to 400
    // and y from 560 to 1060, and only its upper right part lies on the 480 by 800 image.
    painter.drawEllipse(QRect(-200, 560, 600, 500));
    painter.setBrush(QColor(0xFF3B6F47));
    painter.drawEllipse(QRect(160, 600, 560, 480));
    // The painter has to let go of the image before it is encoded.
    painter.end();
    return testing::pngBytes(image);
}

// The page colour of the theme, which shows through wherever a picture is not fully opaque.
QColor page(bool dark) {
    return AppColors::backgroundFor(dark ? Brightness::dark : Brightness::light);
}

// The veil belongs to the dark theme only; in light mode the colour comes back unchanged. A veil
// of 0.62 leaves 38 percent of the colour below it.
QColor veiled(QColor color, bool dark, qreal veil) {
    return dark ? mix(color, QColor(ChatBackgroundWidget::kVeilColor), veil) : color;
}

}  // namespace

// Most tests work out the expected colour layer by layer with page, mix and veiled, draw the
// widget into an image and compare it with the mode of a row. Tests that load a picture keep a
// shown widget and wait for it; the others can draw an unshown one.
class TstChatBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init();
    void cleanup();

    void solidWithoutAColour_data();
    void solidWithoutAColour();
    void gradientWithoutAGradient_data();
    void gradientWithoutAGradient();
    void imageWithoutAPathIsTheGradient_data();
    void imageWithoutAPathIsTheGradient();
    void imageFromTheService_data();
    void imageFromTheService();
    void imageInsideTheBackgroundFolder();
    void refusedLocalPathDrawsNoPicture_data();
    void refusedLocalPathDrawsNoPicture();
    void patternIgnoresTheSettingsGradient_data();
    void patternIgnoresTheSettingsGradient();
    void themeSwitchChangesEveryLayerAtOnce();
    void pictures_data();
    void pictures();

private:
    // The grab paints the widget even when it is not on screen. One fixed format makes whole
    // images comparable and leaves no alpha to account for.
    QImage draw(ChatBackgroundWidget& widget) {
        widget.resize(kArea);
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The widget lives only for this one drawing, so this form suits backgrounds that have no
    // picture to wait for.
    QImage draw(const ChatBackground& background, bool dark) {
        ChatBackgroundWidget widget(background, dark);
        return draw(widget);
    }
    // Uploads a one-colour picture and returns its full address. A failed upload is not reported
    // here but turns into an empty path, so it shows up in the checks of the caller.
    QString seed(const QString& name, QColor color) {
        const api::ApiResponse<QJsonValue> answer = QCoro::waitFor(m_env->client().upload(
            u"/upload/image"_s, api::MultipartForm::fromBytes(png(color), name, u"image/png"_s)));
        return api::ApiConfig::getMediaUrl(
            answer.data().value_or(QJsonValue()).toObject().value(u"url"_s).toString());
    }

    // The cache keeps its files in the directory of the environment, so it has to go first;
    // cleanup sees to that.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ChatMediaCache> m_cache;
};

// Runs before each test and each of its data rows, so every drawing starts with a fresh service
// and an empty cache.
void TstChatBackground::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_env->client().setToken(m_env->signedInToken());
    m_cache = std::make_unique<ChatMediaCache>(m_env->dir.filePath(u"cache/chatMediaCache"_s));
    // The manager gets a plain pointer while m_cache stays the owner, which is why cleanup has to
    // withdraw it.
    ChatMediaCacheManager::install(m_cache.get());
    // This cache belongs to the whole process and would otherwise carry pixmaps over from an
    // earlier test.
    QPixmapCache::clear();
}

// The reverse of init: the shared pointer is cleared before the cache it points to is destroyed,
// and the cache goes before the environment that holds its folder.
void TstChatBackground::cleanup() {
    ChatMediaCacheManager::install(nullptr);
    m_cache.reset();
    m_env.reset();
}

void TstChatBackground::solidWithoutAColour_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("light") << false << QColor(0xFFDFE7EB);
    QTest::newRow("dark") << true << QColor(0xFF111820);
}

// The comparison is exact, without near, because a solid background blends nothing.
void TstChatBackground::solidWithoutAColour() {
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    ChatBackground background;
    background.type = ChatBackgroundType::solid;
    const QImage image = draw(background, dark);
    // One plain colour: no pattern, no veil.
    for (const QPoint at : {QPoint(0, 0), QPoint(150, 120), QPoint(299, 239)})
        QCOMPARE(image.pixelColor(at), expected);
    QCOMPARE(patternPixels(image), 0);
    // A colour of its own wins.
    background.color = QColor(0xFF336699);
    // The chosen colour appears unchanged in the dark theme as well, so neither the theme's
    // default nor a veil touches it.
    QCOMPARE(draw(background, dark).pixelColor(150, 120), QColor(0xFF336699));
}

void TstChatBackground::gradientWithoutAGradient_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Samples the built-in gradient: top and bottom rows in the dark theme, and the middle one too in
// the light theme. The row's mode is used because the pattern lies over it.
void TstChatBackground::gradientWithoutAGradient() {
    QFETCH(bool, dark);
    ChatBackground background;
    background.type = ChatBackgroundType::gradient;
    const QImage image = draw(background, dark);
    if (dark) {
        // At a veil of 0.62 a red of 26 keeps about 10 of its own value, and the rest comes from
        // the veil colour.
        QVERIFY(near(rowMode(image, 0), veiled(QColor(0xFF1A1A2E), true, 0.62)));
        QVERIFY(near(rowMode(image, kArea.height() - 1), veiled(QColor(0xFF16213E), true, 0.62)));
    } else {
        QVERIFY(near(rowMode(image, 0), QColor(0xFFE8D5E0)));
        QVERIFY(near(rowMode(image, kArea.height() / 2), QColor(0xFFD4C5E0)));
        QVERIFY(near(rowMode(image, kArea.height() - 1), QColor(0xFFC5D0E8)));
    }
    // The white pattern lies over it, lighter than what is under it, at 0.15 in light mode.
    QVERIFY(patternPixels(image) > 50);
    // Tint and opacity are read from the layers directly, since the edges of thin strokes would
    // not give an exact opacity in the pixels.
    const ChatBackgroundWidget::Layers layers = ChatBackgroundWidget::layersFor(background, dark);
    QCOMPARE(*layers.patternTint, QColor(Qt::white));
    QCOMPARE(layers.patternOpacity, dark ? 0.08 : 0.15);
    // patternPixels counts a difference in either direction. This count takes only pixels clearly
    // lighter than their row, which ties the strokes to the white tint.
    int lighter = 0;
    for (int y = 0; y < image.height(); y += 3) {
        const QColor mode = rowMode(image, y);
        for (int x = 0; x < image.width(); ++x)
            lighter += image.pixelColor(x, y).lightness() > mode.lightness() + 2 ? 1 : 0;
    }
    QVERIFY(lighter > 0);
}

void TstChatBackground::imageWithoutAPathIsTheGradient_data() {
    gradientWithoutAGradient_data();
}

// An image background without a path must match the gradient type pixel for pixel. Both carry the
// same preset, and the path is tried first as absent and then as present but empty.
void TstChatBackground::imageWithoutAPathIsTheGradient() {
    QFETCH(bool, dark);
    ChatBackground image;
    image.type = ChatBackgroundType::image;
    image.gradient = chatGradientPreset(5);
    ChatBackground gradient = image;
    gradient.type = ChatBackgroundType::gradient;
    QCOMPARE(draw(image, dark), draw(gradient, dark));
    image.imagePath = QString();
    QCOMPARE(draw(image, dark), draw(gradient, dark));
}

void TstChatBackground::imageFromTheService_data() {
    gradientWithoutAGradient_data();
}

// The picture arrives after the widget is built, so the widget is shown and kept until it has
// loaded, and only then drawn.
void TstChatBackground::imageFromTheService() {
    QFETCH(bool, dark);
    const QString url = seed(u"wall.png"_s, QColor(0xFF3478F6));
    // Catches a failed upload here instead of as a picture that never appears.
    QVERIFY(url.startsWith(u"http"_s));
    ChatBackgroundWidget widget(ChatBackground::image(url), dark);
    widget.resize(kArea);
    widget.show();
    // The view exists as soon as the source is accepted, before its picture has loaded.
    QVERIFY(widget.pictureView());
    QTRY_VERIFY(widget.hasPicture());
    const QImage image = draw(widget);
    // The picture lies over the page colour at 0.8 in light mode and 0.3 in dark mode, and then
    // comes the veil. In dark mode its share is 0.3 * 0.42, about 13 percent of the final colour.
    const QColor picture = veiled(mix(page(dark), QColor(0xFF3478F6), dark ? 0.3 : 0.8), dark, 0.58);
    QVERIFY2(near(rowMode(image, 120), picture),
             qPrintable(rowMode(image, 120).name() + u" "_s + picture.name()));
    // The pattern: black strokes in light mode (darker), white ones in dark mode (lighter).
    QVERIFY(patternPixels(image) > 50);
    const ChatBackgroundWidget::Layers layers = ChatBackgroundWidget::layersFor(widget.background(), dark);
    QCOMPARE(*layers.patternTint, dark ? QColor(Qt::white) : QColor(Qt::black));
    QCOMPARE(layers.patternOpacity, 0.1);
}

// A local file is accepted when it lies in the app's own background folder, and is then drawn like
// one from the service.
void TstChatBackground::imageInsideTheBackgroundFolder() {
    const QString folder = MediaSourcePolicy::chatBackgroundFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/picked.png"_s;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0xFF00AA55));
    QVERIFY(picture.save(file));
    ChatBackgroundWidget widget(ChatBackground::image(file), false);
    widget.resize(kArea);
    widget.show();
    QTRY_VERIFY(widget.hasPicture());
    // Light mode: 80 percent picture over the page colour, without a veil.
    QVERIFY(near(rowMode(draw(widget), 120), mix(page(false), QColor(0xFF00AA55), 0.8)));
    QFile::remove(file);
}

void TstChatBackground::refusedLocalPathDrawsNoPicture_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("a file elsewhere") << QStringLiteral(ZUVARO_TEST_ASSET_DIR "/../../../CMakeCache.txt");
    // This path begins with the permitted folder, so comparing the beginnings of the two texts
    // would let it through; the dots have to be resolved first.
    QTest::newRow("out of the folder by dots")
        << QString(MediaSourcePolicy::chatBackgroundFolder() + u"/../x.png"_s);
    // Reading this device never comes to an end, so it has to be refused before it is opened.
    QTest::newRow("a device") << u"/dev/zero"_s;
}

void TstChatBackground::refusedLocalPathDrawsNoPicture() {
    QFETCH(QString, path);
    // A real picture at the refused place would be drawn if the rule failed.
    ChatBackgroundWidget widget(ChatBackground::image(path), false);
    widget.resize(kArea);
    widget.show();
    // Checks the decision and not just the drawing, as a path with no picture behind it would look
    // the same on screen.
    QVERIFY(ChatBackgroundWidget::pictureSource(widget.background()).isEmpty());
    QVERIFY(!widget.pictureView());
    // The page colour shows beneath the pattern.
    QVERIFY(near(rowMode(draw(widget), 120), page(false)));
}

void TstChatBackground::patternIgnoresTheSettingsGradient_data() {
    gradientWithoutAGradient_data();
}

void TstChatBackground::patternIgnoresTheSettingsGradient() {
    QFETCH(bool, dark);
    ChatBackground background;
    background.type = ChatBackgroundType::pattern;
    background.gradient = chatGradientPreset(7);
    const QImage image = draw(background, dark);
    const QColor top = dark ? QColor(0xFF1A1A2E) : QColor(0xFFE8D5E0);
    QVERIFY(near(rowMode(image, 0), veiled(top, dark, 0.5)));
    QVERIFY(patternPixels(image) > 50);
}

void TstChatBackground::themeSwitchChangesEveryLayerAtOnce() {
    const QString url = seed(u"theme.png"_s, QColor(0xFF3478F6));
    ChatBackgroundWidget widget(ChatBackground::image(url), false);
    widget.resize(kArea);
    widget.show();
    QTRY_VERIFY(widget.hasPicture());
    const QImage light = draw(widget);
    // Only the brightness changes. The wait after it allows for a picture that has to be set up
    // again.
    widget.setBackground(widget.background(), true);
    QTRY_VERIFY(widget.hasPicture());
    const QImage dark = draw(widget);
    QVERIFY(light != dark);
    // Page colour, picture opacity and veil all enter this one value, so a layer left in its light
    // state would shift it.
    QVERIFY(near(rowMode(dark, 120), veiled(mix(page(true), QColor(0xFF3478F6), 0.3), true, 0.58)));
    // The same setting and brightness again asks for no new drawing.
    QCoreApplication::processEvents();
    // Read after the pending events have run, so that a repaint still owed from the switch is not
    // charged to the repeated call.
    const int paints = widget.paintCount();
    widget.setBackground(widget.background(), true);
    QCoreApplication::processEvents();
    QCOMPARE(widget.paintCount(), paints);
}

void TstChatBackground::pictures_data() {
    // The background carries no text: the two looks only.
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Saves one picture of each background type for viewing. It checks that the image has loaded and
// the file was written, not what the colours are.
void TstChatBackground::pictures() {
    QFETCH(bool, dark);
    // A named object, so the appearance holds until the function returns and covers all the
    // widgets below.
    const testing::ClientAppearance look(dark);
    const QString folder = testing::screenshotFolder(u"chat_background"_s);
    // Uploads directly because seed only makes pictures of a single colour.
    const api::ApiResponse<QJsonValue> answer = QCoro::waitFor(m_env->client().upload(
        u"/upload/image"_s, api::MultipartForm::fromBytes(landscapePng(), u"hills.png"_s, u"image/png"_s)));
    const QString url =
        api::ApiConfig::getMediaUrl(answer.data().value_or(QJsonValue()).toObject().value(u"url"_s).toString());
    ChatBackground solid;
    solid.type = ChatBackgroundType::solid;
    ChatBackground gradient;
    gradient.type = ChatBackgroundType::gradient;
    ChatBackground pattern;
    pattern.type = ChatBackgroundType::pattern;
    const QList<std::pair<QString, ChatBackground>> types{{u"solid"_s, solid},
                                                          {u"gradient"_s, gradient},
                                                          {u"image"_s, ChatBackground::image(url)},
                                                          {u"pattern"_s, pattern}};
    for (const auto& [name, background] : types) {
        ChatBackgroundWidget widget(background, dark);
        widget.resize(420, 760);
        widget.show();
        // Only the image type loads something; waiting on the others would run into the timeout.
        if (background.type == ChatBackgroundType::image)
            QTRY_VERIFY(widget.hasPicture());
        const QString tag = dark ? u"dark"_s : u"light"_s;
        QVERIFY(!testing::saveScreenshot(widget, folder, u"background_"_s + name + u'_' + tag).isEmpty());
    }
}

// The class is declared in a source file, so its generated meta-object code has to be included
// below it.
QTEST_MAIN(TstChatBackground)
#include "tst_chat_background.moc"
