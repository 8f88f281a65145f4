#pragma once

#include <QSize>
#include <QString>

// A test video (VP8 in WebM, 30 frames a second; by default two seconds of 640 x 360) made with
// GStreamer's test source into `folder`, showing its `pattern` (still colour bars by default;
// "ball" moves). Its path, or an empty text with the reason in `error` when the tools or
// plug-ins are missing. A smaller one is quicker to make and to decode.
QString makeTestVideo(const QString& folder, QString* error, QSize size = QSize(640, 360), int frames = 60,
                      const QString& pattern = QStringLiteral("smpte"));

// Half a second of a tone in WebM (Vorbis), without pictures, made the same way.
QString makeTestSound(const QString& folder, QString* error);
