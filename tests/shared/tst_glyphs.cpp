/*
 * Paints glyphs into a small transparent image and reads the pixels back, to check where the paint
 * lands, in which colour and how much of it there is. paintedGlyph makes the picture and
 * paintedPixels measures it, while the tests look at single pixels for place and colour. The last
 * test compares pixmap cache keys instead, which tell a kept pixmap from a newly painted one.
 */
#include "app/shared/widgets/glyphs.h"
#include "tests/support/test_class_runner.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace zuvaro::app;

namespace {

constexpr int kGlyphCanvas = 48;
// Spans 8 to 40 on the canvas of 48, so paint that strays past an edge still lands in the image
// and is noticed.
const QRectF kGlyphBox(8, 8, 32, 32);

QImage paintedGlyph(AppGlyph glyph, const QColor& color, qreal stroke = kGlyphStroke) {
    QImage image(kGlyphCanvas, kGlyphCanvas, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this the count of painted ones means nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGlyph(painter, kGlyphBox, glyph, color, stroke);
    painter.end();
    return image;
}

int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Faint antialiased edge pixels count as well.
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

class GlyphsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyGlyphDrawsInsideItsBoxInItsColour_data();
    void everyGlyphDrawsInsideItsBoxInItsColour();
    void filledMarksKeepTheirSignWhite();
    void strokeAndBoxChangeTheDrawing();
    void pixmapsAreKeptPerLook();
};

void GlyphsTest::everyGlyphDrawsInsideItsBoxInItsColour_data() {
    QTest::addColumn<int>("glyph");
    // Relies on the enum running from 0 to kLastAppGlyph without gaps.
    for (int glyph = 0; glyph <= int(kLastAppGlyph); ++glyph) {
        QTest::addRow("glyph %d", glyph) << glyph;
    }
}

void GlyphsTest::everyGlyphDrawsInsideItsBoxInItsColour() {
    QFETCH(int, glyph);
    const QImage image = paintedGlyph(AppGlyph(glyph), QColor(255, 0, 0));
    QVERIFY2(paintedPixels(image) > 20, "the glyph draws nothing");
    // Nothing beyond the box but the stroke's round ends and its antialiasing.
    const QRectF allowed = kGlyphBox.adjusted(-2, -2, 2, 2);
    // Pixels are judged by their centres: allowed runs from 6 to 42, so column 6 (6.5) passes and
    // column 5 (5.5) fails.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            QVERIFY2(allowed.contains(QPointF(x + 0.5, y + 0.5)),
                     qPrintable(QStringLiteral("painted at %1,%2").arg(x).arg(y)));
            // Red, or blended with the white of a sign knocked out of a filled mark.
            QVERIFY2(
                qRed(pixel) == 255 && qGreen(pixel) == qBlue(pixel),
                qPrintable(QStringLiteral("colour %1 at %2,%3").arg(QColor(pixel).name()).arg(x).arg(y)));
        }
    }
}

void GlyphsTest::filledMarksKeepTheirSignWhite() {
    for (const AppGlyph glyph : {AppGlyph::checkCircleFilled, AppGlyph::crossCircleFilled}) {
        const QImage image = paintedGlyph(glyph, QColor(255, 0, 0));
        // The disc's rim in the colour, its centre crossed by the white sign.
        QCOMPARE(image.pixel(24, 13), qRgba(255, 0, 0, 255));
        int whitePixels = 0;
        // The 20 by 20 pixels around the centre at 24; blended edges of the sign are not pure
        // white and do not count.
        for (int y = 14; y < 34; ++y) {
            for (int x = 14; x < 34; ++x) {
                whitePixels += image.pixel(x, y) == qRgba(255, 255, 255, 255) ? 1 : 0;
            }
        }
        QVERIFY2(whitePixels > 20, qPrintable(QString::number(whitePixels)));
    }
}

void GlyphsTest::strokeAndBoxChangeTheDrawing() {
    const int fine = paintedPixels(paintedGlyph(AppGlyph::close, Qt::black, 1.0));
    const int bold = paintedPixels(paintedGlyph(AppGlyph::close, Qt::black, 3.0));
    QVERIFY2(bold > fine * 2, qPrintable(QStringLiteral("%1 against %2").arg(bold).arg(fine)));
    // A side of 12 doubles the least width of 1.4 to 2.8; at 48 the default stroke comes back.
    QCOMPARE(glyphStrokeAtLeast(12, 1.4), 1.4 * 2);
    QCOMPARE(glyphStrokeAtLeast(48, 1.4), kGlyphStroke);

    // A box that is not square: the glyph keeps its shape in the square at the box's centre.
    QImage wide(kGlyphCanvas * 2, kGlyphCanvas, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    QPainter painter(&wide);
    // The centred square spans x from 32 to 64: pixel 10 lies in the box but outside the square,
    // pixel 48 where the strokes cross.
    paintGlyph(painter, QRectF(0, 8, 96, 32), AppGlyph::close, Qt::black);
    painter.end();
    QCOMPARE(qAlpha(wide.pixel(10, 24)), 0);
    QVERIFY(qAlpha(wide.pixel(48, 24)) > 0);
}

void GlyphsTest::pixmapsAreKeptPerLook() {
    const QPixmap first = glyphPixmap(AppGlyph::search, Qt::red, 20, 2.0);
    QCOMPARE(first.size(), QSize(40, 40));
    QCOMPARE(first.devicePixelRatio(), 2.0);
    // Equal keys mean the same pixmap data; a change of colour, glyph or last argument alone must
    // give another key.
    QCOMPARE(glyphPixmap(AppGlyph::search, Qt::red, 20, 2.0).cacheKey(), first.cacheKey());
    QVERIFY(glyphPixmap(AppGlyph::search, Qt::blue, 20, 2.0).cacheKey() != first.cacheKey());
    QVERIFY(glyphPixmap(AppGlyph::searchOff, Qt::red, 20, 2.0).cacheKey() != first.cacheKey());
    QVERIFY(glyphPixmap(AppGlyph::search, Qt::red, 20, 2.0, 1.5).cacheKey() != first.cacheKey());
}

ZUVARO_TEST_MAIN(GlyphsTest)
#include "tst_glyphs.moc"
