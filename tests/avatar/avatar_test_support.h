#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class ApiEnvironment;
class QWidget;

// Helpers of the avatar and name-mark tests: pictures made on the spot, widgets rendered to
// images with their transparency, pixel probes and the screenshot folder.
namespace avatar_test {

// Starts the double and lets the endpoint bootstrap run, so that media addresses point at the
// double's media host (where uploaded files are served).
bool startWithMedia(ApiEnvironment& env);

// The path at which the double serves the uploaded avatar `name`.
inline QString mediaRequestPath(const QString& name) {
    return QStringLiteral("/media/uploads/avatar/") + name;
}

// PNG bytes of a picture of `size` in one colour.
QByteArray png(QSize size, QColor color);
// PNG bytes of a small made-up portrait (a face on a gradient), for screenshots.
QByteArray portrait();

// The widget and its children drawn on a transparent image of its size (device ratio 1).
QImage render(QWidget* widget);

bool near(QColor actual, QColor expected, int tolerance);
int countPixels(const QImage& image, const std::function<bool(QColor)>& predicate);

// Saves into ZUVARO_SCREENSHOT_DIR, else the build's screenshots folder; false on failure.
bool saveScreenshot(const QImage& image, const QString& name);

}  // namespace avatar_test
