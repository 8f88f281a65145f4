#pragma once

#include "engine/method_channel.h"
#include "tests/support/channel_double.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

// Helpers of the shared view tests: the build's generated assets, gzip and GIF encoders for
// sources made on the spot, and a double that plays a plug-in on a channel.
namespace views_test {

// The folder the build generated the packaged assets into.
QString assetDir();

// gzip container (15-bit window + gzip header), as ".tgs" files are stored.
QByteArray gzip(const QByteArray& data);

// A small GIF of `delaysCs.size()` frames of `size` pixels, frame i filled with colour
// `frameColor(i)`; delays in hundredths of a second. `loop` adds the looping extension.
QByteArray gif(const QList<int>& delaysCs, int size = 8, bool loop = true);
QColor frameColor(int frame);

// A vector animation of `frames` frames at `frameRate` with one red square that moves.
QByteArray lottieJson(int frames = 30, int frameRate = 30, int size = 100);

// "data:<mime>;base64,..."
QString dataUrl(const QByteArray& bytes, const QString& mime);

// The recording plug-in double, shared with the other view tests.
using ChannelDouble = zuvaro::testing::ChannelDouble;

}  // namespace views_test
