/*
 * Starts GStreamer once and turns what its C interface hands out into Qt values: bus errors into
 * text, samples into images, file names into URIs. rgb32Caps() and imageOf() belong together:
 * imageOf() reads plane 0 as Format_RGB32, so its samples must carry the caps that rgb32Caps()
 * builds. Errors and strings received from GLib are freed here, and callers get copies of their
 * own.
 */
#include "modules/media/gst_support.h"

#include <QFile>

#include <gst/video/video.h>

using namespace Qt::StringLiterals;

namespace zuvaro::modules::gst {

bool ready() {
    static const bool started = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        return ok;
    }();
    return started;
}

QString errorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const QString text = error ? QString::fromUtf8(error->message) : u"unknown"_s;
    if (error)
        g_error_free(error);
    g_free(debug);
    return u"error: "_s + text;
}

GstCaps* rgb32Caps() {
    // QImage::Format_RGB32 is 0xffRRGGBB in the machine's own byte order.
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                               Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRx" : "xRGB", nullptr);
}

std::optional<QImage> imageOf(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return std::nullopt;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    if (!buffer || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return std::nullopt;
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                      GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // The view only borrows the mapped memory, so the deep copy must come before the unmap. The
    // view takes the frame's own stride because rows may be padded beyond width * 4 bytes.
    QImage image = view.copy();
    gst_video_frame_unmap(&frame);
    if (image.isNull())
        return std::nullopt;
    return image;
}

QByteArray uriOfFile(const QString& file) {
    GError* error = nullptr;
    const std::unique_ptr<gchar, GFree> uri(gst_filename_to_uri(QFile::encodeName(file).constData(), &error));
    if (error)
        g_error_free(error);
    return uri ? QByteArray(uri.get()) : QByteArray();
}

}  // namespace zuvaro::modules::gst
