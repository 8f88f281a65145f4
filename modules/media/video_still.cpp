/*
 * Decodes a single picture of a video file at a given position, blocking the calling thread until
 * it is done. A silent playbin is paused, which makes it decode its first picture and hold it; for
 * a later position it then seeks and settles a second time. After each step the bus is read until
 * the pipeline has a picture, ends, fails, runs out of time or is cancelled. The pipeline lives
 * only for the one call and is stopped on every way out.
 */
#include "modules/media/video_still.h"

#include "modules/media/gst_support.h"

#include <gst/app/gstappsink.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::modules {

namespace {

using gst::Message;
using gst::ObjectUnref;

// The longest single wait on the bus, and so about how long a cancellation or the deadline can go
// unnoticed.
constexpr GstClockTime kPollInterval = 100 * GST_MSECOND;

enum class Settled { prerolled, ended, failed, cancelled };

// Waits for the pipeline to settle after a state change or a flushing seek: it has a picture,
// it ran out of media, or it failed.
Settled waitToSettle(GstElement* pipeline, std::chrono::steady_clock::time_point deadline,
                     const std::atomic_bool& cancelled, QString* failure) {
    const std::unique_ptr<GstBus, ObjectUnref> bus(gst_element_get_bus(pipeline));
    const auto wanted = GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
    while (!cancelled.load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            *failure = u"no frame in time"_s;
            return Settled::failed;
        }
        // Takes only the wanted kinds; other messages in front of them are discarded. Null means
        // the interval passed without one, and the loop checks the flag and the clock again.
        const Message message(gst_bus_timed_pop_filtered(bus.get(), kPollInterval, wanted));
        if (!message)
            continue;
        switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_ERROR:
                *failure = gst::errorText(message.get());
                return Settled::failed;
            case GST_MESSAGE_EOS:
                return Settled::ended;
            case GST_MESSAGE_ASYNC_DONE:
                // An element inside the pipeline can post this as well; only the pipeline's own
                // says that all of it has settled.
                if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(pipeline))
                    return Settled::prerolled;
                break;
            default:
                break;
        }
    }
    return Settled::cancelled;
}

class StillPipeline {
public:
    explicit StillPipeline(const QString& file) {
        const QByteArray uri = gst::uriOfFile(file);
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        // Never a sound device, even for a file that has nothing but sound.
        GstElement* silence = gst_element_factory_make("fakesink", nullptr);
        // When an element or the address is missing, the elements that were made are released and
        // `m_pipeline` stays null, which isValid() tells the caller.
        if (uri.isEmpty() || !playbin || !sink || !silence) {
            for (GstElement* element : {playbin, sink, silence}) {
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            }
            return;
        }
        GstCaps* caps = gst::rgb32Caps();
        // Without `sync` the picture is delivered as soon as it is decoded, not when the clock
        // reaches it.
        g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 1, nullptr);
        gst_caps_unref(caps);
        // playbin takes the sinks' floating references.
        g_object_set(playbin, "uri", uri.constData(), "video-sink", sink, "audio-sink", silence, "flags",
                     gst::kPlayFlagVideo, nullptr);
        m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
        m_sink = sink;
    }

    // GStreamer requires an element to be in the NULL state before its last reference goes. This
    // body runs before the member releases the pipeline.
    ~StillPipeline() {
        if (m_pipeline)
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    }

    StillPipeline(const StillPipeline&) = delete;
    StillPipeline& operator=(const StillPipeline&) = delete;

    bool isValid() const { return bool(m_pipeline); }
    GstElement* element() const { return m_pipeline.get(); }

    // The media's length, when the pipeline knows it.
    std::optional<gint64> duration() const {
        gint64 length = 0;
        if (!gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, &length) || length <= 0)
            return std::nullopt;
        return length;
    }

    // Meaningful only once the pipeline has settled, as playbin finds the streams while it loads.
    int videoStreams() const {
        gint count = 0;
        g_object_get(m_pipeline.get(), "n-video", &count, nullptr);
        return count;
    }

    std::optional<QImage> prerolledImage() const {
        // A timeout of 0 does not wait: the pipeline has settled by now, so the picture is either
        // there or will not come.
        const gst::Sample sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(m_sink), 0));
        if (!sample)
            return std::nullopt;
        return gst::imageOf(sample.get());
    }

private:
    std::unique_ptr<GstElement, ObjectUnref> m_pipeline;
    GstElement* m_sink = nullptr;  // owned by the pipeline
};

}  // namespace

// Blocks, so it belongs on a worker thread. A cancelled call returns neither a picture nor a
// reason.
VideoStill decodeVideoStill(const QString& file, std::chrono::milliseconds position,
                            const std::atomic_bool& cancelled) {
    if (!gst::ready())
        return {std::nullopt, u"error: GStreamer cannot start"_s};
    StillPipeline pipeline(file);
    if (!pipeline.isValid())
        return {std::nullopt, u"error: GStreamer has no playbin or appsink"_s};

    // One deadline for both waits: time spent on loading is no longer there for the seek.
    const auto deadline = std::chrono::steady_clock::now() + kVideoStillDeadline;
    QString failure;
    const GstStateChangeReturn started = gst_element_set_state(pipeline.element(), GST_STATE_PAUSED);
    if (started == GST_STATE_CHANGE_FAILURE)
        return {std::nullopt, u"invalid media"_s};
    // SUCCESS means the pipeline is paused already, with nothing left to wait for; otherwise the
    // bus tells when it has settled.
    Settled settled = started == GST_STATE_CHANGE_SUCCESS
                          ? Settled::prerolled
                          : waitToSettle(pipeline.element(), deadline, cancelled, &failure);
    if (settled == Settled::cancelled)
        return {};
    if (settled == Settled::failed)
        return {std::nullopt, failure};
    // Asked before `ended` is looked at, so a file with only sound gets this reason even if it has
    // already run to its end.
    if (pipeline.videoStreams() == 0)
        return {std::nullopt, u"no video stream"_s};

    // At position 0 the picture already held is the one wanted, so no seek is made.
    if (settled == Settled::prerolled && position.count() > 0) {
        const gint64 at = gint64(position.count()) * GST_MSECOND;
        // A seek past the end would show the last frame: there is none at that position.
        if (const std::optional<gint64> length = pipeline.duration(); length && at >= *length)
            return {std::nullopt, u"ended without a frame"_s};
        // The flush drops the first picture and makes the pipeline settle anew, hence the second
        // wait. Accurate decodes up to the exact position instead of stopping at a key frame
        // before it.
        if (!gst_element_seek_simple(pipeline.element(), GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at))
            return {std::nullopt, u"error: the video cannot seek"_s};
        settled = waitToSettle(pipeline.element(), deadline, cancelled, &failure);
        if (settled == Settled::cancelled)
            return {};
        if (settled == Settled::failed)
            return {std::nullopt, failure};
    }
    // Reached from either wait: the media ran out while loading or after the seek.
    if (settled == Settled::ended)
        return {std::nullopt, u"ended without a frame"_s};
    std::optional<QImage> image = pipeline.prerolledImage();
    if (!image)
        return {std::nullopt, u"ended without a frame"_s};
    return {std::move(image), QString()};
}

}  // namespace zuvaro::modules
