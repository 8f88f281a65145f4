/*
 * Draws test pictures in memory, encodes them as PNG, renders widgets to images and probes the
 * result pixel by pixel. A test typically starts its environment first, feeds it generated bytes,
 * then renders a widget and counts or compares colours, optionally saving the image.
 */
#include "tests/avatar/avatar_test_support.h"

#include "tests/support/api_fixture.h"
#include "tests/support/png_bytes.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <QtGlobal>

#include <cstdlib>

namespace avatar_test {

// The result of client() is dropped because the call is made for its effect. The endpoints are
// asked afterwards whether they are initialized, so the order matters.
bool startWithMedia(ApiEnvironment& env) {
    if (!env.start())
        return false;
    env.client();
    return env.endpoints->isInitialized();
}

QByteArray png(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return zuvaro::testing::pngBytes(image);
}

QByteArray portrait() {
    QImage image(QSize(128, 96), QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 96);
    sky.setColorAt(0, QColor(0xFF7EC8E3));
    sky.setColorAt(1, QColor(0xFF2E6F95));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF3B2F2F));
    painter.drawEllipse(QPointF(64, 96), 36, 26);
    painter.setBrush(QColor(0xFFF1C27D));
    painter.drawEllipse(QPointF(64, 44), 20, 24);
    // Painting must be finished before the image is read for encoding.
    painter.end();
    return zuvaro::testing::pngBytes(image);
}

QImage render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before drawing.
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, which would otherwise cover the
    // transparent areas.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

int countPixels(const QImage& image, const std::function<bool(QColor)>& predicate) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (predicate(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

bool saveScreenshot(const QImage& image, const QString& name) {
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(ZUVARO_AVATAR_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return false;
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path))
        return false;
    qInfo("wrote %s", qPrintable(path));
    return true;
}

}  // namespace avatar_test
