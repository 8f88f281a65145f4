#pragma once

#include <QString>

// A two-second test video (VP8 in WebM, 640 x 360, 30 frames a second) made with GStreamer's
// test source into `folder`. Its path, or an empty text with the reason in `error` when the
// tools or plug-ins are missing.
QString makeTestVideo(const QString& folder, QString* error);
