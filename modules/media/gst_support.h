#pragma once

// What the module's GStreamer pipelines share: start-up, ownership helpers, the error text of a
// bus message and the picture of a sample. Inside the media module only.

#include <QImage>
#include <QString>

#include <gst/gst.h>

#include <memory>
#include <optional>

namespace zuvaro::modules::gst {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

using Message = std::unique_ptr<GstMessage, MessageUnref>;
using Sample = std::unique_ptr<GstSample, SampleUnref>;

// playbin's flags: video, audio, and the volume applied by playbin itself.
inline constexpr int kPlayFlagVideo = 0x1;
inline constexpr int kPlayFlagAudio = 0x2;
inline constexpr int kPlayFlagSoftVolume = 0x10;

// GStreamer started once for the process; false when it cannot start.
bool ready();

// "error: " and the text of an error message.
QString errorText(GstMessage* message);

// The caps an appsink asks for so that its samples read as QImage::Format_RGB32.
GstCaps* rgb32Caps();

// The picture of a sample in rgb32Caps(), as an image of its own (the sample's memory goes with
// the pipeline); none when it cannot be read.
std::optional<QImage> imageOf(GstSample* sample);

// The file or address as a URI for playbin; empty when it cannot be one.
QByteArray uriOfFile(const QString& file);

}  // namespace zuvaro::modules::gst
