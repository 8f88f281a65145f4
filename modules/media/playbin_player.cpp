/*
 * Plays one source at a time on a GStreamer playbin while the UI thread goes on. Calls that change
 * playback become closures on the Core's queue, which a pool thread runs in order; there the
 * pipeline is made, loaded, seeked and stopped. Bus messages join that same queue, while decoded
 * pictures go from the streaming threads straight to the UI thread. Each load takes a new number
 * that its results carry, so whatever an older source still delivers is recognised and dropped.
 * Queued closures share ownership of the Core, which therefore outlives the player until its
 * pipeline is torn down.
 */
#include "modules/media/playbin_player.h"

#include "modules/media/gst_support.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <gst/app/gstappsink.h>

#include <atomic>
#include <deque>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::modules {

namespace {

constexpr int kPositionIntervalMs = 100;

// The players' workers: a call may wait on its pipeline (a state change waits for the streaming
// threads), so they have a pool of their own, large enough that one waiting player holds up no
// other. The application's child: it waits for its workers as it ends. UI thread only.
QThreadPool* playerPool() {
    // The application deletes its child pool; the QPointer then turns null, so a later call makes
    // a new pool instead of using a dangling one.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(u"mediaPlayers"_s);
        pool->setMaxThreadCount(8);
    }
    return pool;
}

// Whole milliseconds, rounded down for positive times: 1,999,999 ns gives 1.
qint64 toMs(gint64 nanoseconds) {
    return nanoseconds / gint64(GST_MSECOND);
}

}  // namespace

// What the UI thread and the worker share. The strand (`post`, `drain`) runs the calls one at a
// time on the pool, in order; the pipeline and the members below it are the worker's alone; the
// listener and what follows it are the UI thread's alone.
struct PlaybinPlayer::Core : std::enable_shared_from_this<Core> {
    Core(Kind kind, QThreadPool* pool) : kind(kind), pool(pool) {}
    // Does nothing when the worker has already run the teardown that the player's destructor
    // posts.
    ~Core() { teardown(); }

    const Kind kind;
    QThreadPool* const pool;

    // Any thread.
    void post(std::function<void()> work) {
        // The lock covers the queue and `draining` together. With a drain under way the call only
        // appends: three calls posted during a long state change are all run by the drain already
        // at work, so no two ever run at once.
        const QMutexLocker lock(&queueMutex);
        queue.push_back(std::move(work));
        if (draining)
            return;
        draining = true;
        // The closure's shared pointer keeps the Core alive until the queue is empty, even when
        // the player has gone meanwhile.
        pool->start([core = shared_from_this()] { core->drain(); });
    }

    void drain() {
        while (true) {
            std::function<void()> work;
            {
                const QMutexLocker lock(&queueMutex);
                if (queue.empty()) {
                    // Cleared under the same lock that saw the queue empty. Otherwise a post in
                    // between would still see a drain at work, start none, and leave its call
                    // waiting.
                    draining = false;
                    return;
                }
                work = std::move(queue.front());
                queue.pop_front();
            }
            // Run without the lock: a state change can post bus messages, and their handler calls
            // `post`, which takes this mutex again.
            work();
        }
    }

    // To the UI thread, for the source `tag` only: a report of a source since replaced or
    // stopped, or one that comes after the player went, is dropped.
    void report(quint64 tag, std::function<void(Core&)> deliver) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [core = shared_from_this(), tag, deliver = std::move(deliver)] {
                // Checked at delivery, on the thread that changes both values, so neither needs a
                // lock. A report tagged 1 that is still queued when stop() raises `uiSource` to 2
                // is dropped here.
                if (core->alive && tag == core->uiSource)
                    deliver(*core);
            },
            Qt::QueuedConnection);
    }

    // At most one failure per load, which clears the flag; later ones for the same source are
    // ignored.
    void reportFailure(const QString& failure) {
        if (failedReported)
            return;
        failedReported = true;
        report(source, [failure](Core& core) {
            if (core.listener.failed)
                core.listener.failed(failure);
        });
    }

    void reportPosition(qint64 position) {
        report(source, [position](Core& core) {
            if (core.listener.positionChanged)
                core.listener.positionChanged(position);
        });
    }

    void reportDuration() {
        gint64 length = 0;
        // A length that is not known yet is not reported; a later duration message asks again.
        if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &length) || length <= 0)
            return;
        const qint64 duration = toMs(length);
        report(source, [duration](Core& core) {
            if (core.listener.durationChanged)
                core.listener.durationChanged(duration);
        });
    }

    // Worker: the pipeline, made with the first source.
    bool ensurePipeline() {
        // One pipeline serves all sources of the player, so the sinks and handlers are set up only
        // once.
        if (pipeline)
            return true;
        if (!gst::ready()) {
            reportFailure(u"error: GStreamer cannot start"_s);
            return false;
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make(kind == Kind::video ? "appsink" : "fakesink", nullptr);
        // A video plays without sound, a sound draws no picture.
        GstElement* silence = kind == Kind::video ? gst_element_factory_make("fakesink", nullptr) : nullptr;
        if (!playbin || !sink || (kind == Kind::video && !silence)) {
            for (GstElement* element : {playbin, sink, silence}) {
                // A new element has only a floating reference. Sinking it first makes it an owned
                // one, which the unref then releases.
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            }
            reportFailure(u"error: GStreamer has no playbin"_s);
            return false;
        }
        if (kind == Kind::video) {
            GstCaps* caps = gst::rgb32Caps();
            // With `sync` the pictures come at their time on the clock. One buffer with `drop`
            // keeps the newest picture, so a slow reader does not stall the stream.
            g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 1, "drop", TRUE, nullptr);
            gst_caps_unref(caps);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_preroll = &Core::onPreroll;
            callbacks.new_sample = &Core::onSample;
            // The sink gets a bare pointer to the Core; `teardown` must stop the streaming threads
            // and remove the callbacks before the Core goes.
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
            videoSink = sink;
            // playbin takes the sinks' floating references.
            g_object_set(playbin, "video-sink", sink, "audio-sink", silence, "flags", gst::kPlayFlagVideo,
                         nullptr);
        } else {
            // No audio sink is set, so playbin chooses the output itself. The soft volume flag
            // lets its "volume" property scale the samples.
            g_object_set(playbin, "video-sink", sink, "flags", gst::kPlayFlagAudio | gst::kPlayFlagSoftVolume,
                         nullptr);
        }
        pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
        const std::unique_ptr<GstBus, gst::ObjectUnref> bus(gst_element_get_bus(pipeline));
        // The handler runs at once in whichever thread posts the message, so no GLib main loop is
        // needed to read the bus.
        gst_bus_set_sync_handler(bus.get(), &Core::onBusMessage, this, nullptr);
        return true;
    }

    // Worker: the pipeline's end. Its streaming threads are stopped before the handlers go.
    void teardown() {
        if (!pipeline)
            return;
        // First of all, so that messages and pictures which still come while the pipeline stops
        // are not handed on.
        sourceTag.store(0);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        const std::unique_ptr<GstBus, gst::ObjectUnref> bus(gst_element_get_bus(pipeline));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        if (videoSink) {
            GstAppSinkCallbacks none{};
            gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &none, nullptr, nullptr);
            videoSink = nullptr;
        }
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }

    void setState(GstState state) {
        // Only an immediate failure shows here; an asynchronous one comes later as an error
        // message. Going down to NULL or READY is never reported as invalid media. A NULL `target`
        // turns play, pause and seek into no-ops until the next load.
        if (gst_element_set_state(pipeline, state) == GST_STATE_CHANGE_FAILURE && state >= GST_STATE_PAUSED) {
            // The error message, when there is one, says more; it is reported once.
            reportFailure(u"invalid media"_s);
            target = GST_STATE_NULL;
            gst_element_set_state(pipeline, GST_STATE_NULL);
        }
    }

    void load(quint64 tag, const QByteArray& uri, bool playing) {
        // Set before the pipeline is made, so that a failure to make it is reported under the new
        // tag, not that of the source before.
        source = tag;
        failedReported = false;
        loadedReported = false;
        target = GST_STATE_NULL;
        if (!ensurePipeline())
            return;
        // What the source before still reports from here on carries no tag and is dropped.
        sourceTag.store(0);
        // Stopped before the new address is set, since playbin opens the address it holds when it
        // starts up again. Volume and looping are not reset here and carry over to the new source.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        atEnd = false;
        buffering = 100;
        pendingSeek.reset();
        if (uri.isEmpty()) {
            target = GST_STATE_NULL;
            reportFailure(u"invalid media"_s);
            return;
        }
        // Set before the state change, whose messages and first picture may come from other
        // threads before that call returns.
        sourceTag.store(tag);
        // The volume is given again because it may have been set before there was a pipeline.
        g_object_set(pipeline, "uri", uri.constData(), "volume", volume, nullptr);
        // `target` is written before setState, which resets it to NULL on failure; the other way
        // round would hide that failure.
        target = playing ? GST_STATE_PLAYING : GST_STATE_PAUSED;
        setState(target);
    }

    void play() {
        if (!pipeline || target == GST_STATE_NULL)
            return;
        // A video that ended is paused at its last picture and would end again at once, so it goes
        // back to the start first.
        if (atEnd) {
            atEnd = false;
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
        }
        target = GST_STATE_PLAYING;
        // Under the network's buffering it plays once enough has come.
        if (buffering >= 100)
            setState(GST_STATE_PLAYING);
    }

    void pause() {
        if (!pipeline || target == GST_STATE_NULL)
            return;
        // Also keeps a buffering message that reaches 100 from starting playback again.
        target = GST_STATE_PAUSED;
        setState(GST_STATE_PAUSED);
        // Where it holds, rather than the last position read while it played.
        queryPosition(source);
    }

    // The pipeline is kept for the next load. `source` keeps its tag, so it is the NULL `target`
    // that makes messages already queued be ignored.
    void stop() {
        if (!pipeline)
            return;
        sourceTag.store(0);
        target = GST_STATE_NULL;
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }

    void seek(qint64 position) {
        if (!pipeline || target == GST_STATE_NULL)
            return;
        // Before the source is loaded the pipeline has nothing to seek in. The position waits for
        // the load to finish, and the last one wins: 1000 and then 5000 seeks only to 5000.
        if (!loadedReported) {
            pendingSeek = position;
            return;
        }
        atEnd = false;
        // Flushing drops what is already queued, so the jump takes effect at once; accurate goes
        // to the exact position rather than a nearby key frame. The position asked for is reported
        // without waiting for the seek to finish.
        if (gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    gint64(position) * gint64(GST_MSECOND)))
            reportPosition(position);
    }

    void queryPosition(quint64 tag) {
        // The tag is the one current when the poll was posted; if a load ran in between, the
        // answer would belong to another source. At the end the full length has already been
        // reported.
        if (!pipeline || tag != source || target == GST_STATE_NULL || atEnd)
            return;
        gint64 at = 0;
        if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &at) && at >= 0)
            reportPosition(toMs(at));
    }

    void setVolume(double value) {
        volume = value;
        if (pipeline)
            g_object_set(pipeline, "volume", volume, nullptr);
    }

    // Worker: a message of the source `tag`, in the order the pipeline posted it.
    void onMessage(GstMessage* message, quint64 tag) {
        // The tag rules out messages of a source since replaced; the NULL `target` rules out those
        // queued before a stop or a failure of this one.
        if (!pipeline || tag != source || target == GST_STATE_NULL)
            return;
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
                reportFailure(gst::errorText(message));
                target = GST_STATE_NULL;
                sourceTag.store(0);
                gst_element_set_state(pipeline, GST_STATE_NULL);
                break;
            case GST_MESSAGE_EOS:
                if (looping) {
                    // The flushing seek takes the pipeline out of its end state and it plays on,
                    // so neither `atEnd` nor the listener's `ended` is touched.
                    gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
                    break;
                }
                atEnd = true;
                // The last poll can lie up to an interval or so before the end. For a 5040 ms
                // medium it may have read 4980; this brings the listener to 5040.
                if (gint64 length = 0;
                    gst_element_query_duration(pipeline, GST_FORMAT_TIME, &length) && length > 0)
                    reportPosition(toMs(length));
                report(source, [](Core& core) {
                    if (core.listener.ended)
                        core.listener.ended();
                });
                // A video stays at its last picture; a sound lets the audio output go.
                target = kind == Kind::video ? GST_STATE_PAUSED : GST_STATE_READY;
                gst_element_set_state(pipeline, target);
                break;
            case GST_MESSAGE_ASYNC_DONE:
                // Elements inside the pipeline can post this too, and the pipeline posts it again
                // after each flushing seek; only its first one means loaded.
                if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline) || loadedReported)
                    break;
                // Must be set before the held seek runs, or `seek` would merely hold the position
                // again. The length is reported ahead of `loaded`, so a listener can use it there.
                loadedReported = true;
                reportDuration();
                report(source, [](Core& core) {
                    if (core.listener.loaded)
                        core.listener.loaded();
                });
                if (pendingSeek) {
                    const qint64 position = *pendingSeek;
                    pendingSeek.reset();
                    seek(position);
                }
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                reportDuration();
                break;
            case GST_MESSAGE_BUFFERING: {
                gint percent = 100;
                gst_message_parse_buffering(message, &percent);
                const bool wasBuffering = buffering < 100;
                buffering = percent;
                // Only crossing 100 matters: 100 to 30 pauses, 30 to 70 does nothing, 70 to 100
                // plays again. `target` stays PLAYING throughout, which is how the pause is known
                // to be temporary.
                if (target == GST_STATE_PLAYING && (percent < 100) != wasBuffering)
                    gst_element_set_state(pipeline, percent < 100 ? GST_STATE_PAUSED : GST_STATE_PLAYING);
                if ((percent < 100) != wasBuffering) {
                    report(source, [buffering = percent < 100](Core& core) {
                        if (core.listener.bufferingChanged)
                            core.listener.bufferingChanged(buffering);
                    });
                }
                break;
            }
            default:
                break;
        }
    }

    // A streaming thread or the worker: hands the messages that matter to the strand.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        // Only queues the message. Acting on it here could change the state from a streaming
        // thread, and that change waits for the streaming threads themselves.
        auto* core = static_cast<Core*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_ASYNC_DONE:
            case GST_MESSAGE_DURATION_CHANGED:
            case GST_MESSAGE_BUFFERING: {
                const quint64 tag = core->sourceTag.load();
                if (tag == 0)
                    break;
                // The bus releases its message once it is dropped, so the closure holds a
                // reference of its own. It is a shared pointer because std::function must be
                // copyable.
                std::shared_ptr<GstMessage> held(gst_message_ref(message), gst::MessageUnref());
                core->post(
                    [core = core->shared_from_this(), held, tag] { core->onMessage(held.get(), tag); });
                break;
            }
            default:
                break;
        }
        // Nothing reads this bus, so messages left on it would pile up.
        return GST_BUS_DROP;
    }

    // A streaming thread: the newest picture goes to the UI thread, at most one hand-over waiting.
    void takeFrame(GstSample* sample) {
        const quint64 tag = sourceTag.load();
        if (tag == 0)
            return;
        // Converted here, on the streaming thread, to keep that work off the UI thread.
        std::optional<QImage> image = gst::imageOf(sample);
        if (!image)
            return;
        {
            const QMutexLocker lock(&frameMutex);
            latestFrame = std::move(*image);
            latestFrameTag = tag;
        }
        // True means a hand-over is already waiting and will read the picture just stored. Three
        // pictures decoded while the UI is busy cause one call, which shows the third.
        if (framePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [core = shared_from_this()] {
                // Cleared before the picture is read. If it were cleared after, a picture stored
                // in between would find the flag set, post nothing and stay unseen until the next
                // one.
                core->framePosted.store(false);
                QImage frame;
                quint64 frameTag = 0;
                {
                    const QMutexLocker lock(&core->frameMutex);
                    frame = core->latestFrame;
                    frameTag = core->latestFrameTag;
                }
                if (!core->alive || frameTag != core->uiSource)
                    return;
                core->shownFrame = std::move(frame);
                if (core->listener.frameChanged)
                    core->listener.frameChanged();
            },
            Qt::QueuedConnection);
    }

    // Called for the picture a paused pipeline holds, after loading or a seek; `onSample` gets
    // those that come while it plays.
    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data) {
        const gst::Sample sample(gst_app_sink_pull_preroll(sink));
        if (sample)
            static_cast<Core*>(data)->takeFrame(sample.get());
        return GST_FLOW_OK;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        const gst::Sample sample(gst_app_sink_pull_sample(sink));
        if (sample)
            static_cast<Core*>(data)->takeFrame(sample.get());
        return GST_FLOW_OK;
    }

    // The strand.
    QMutex queueMutex;
    std::deque<std::function<void()>> queue;
    bool draining = false;

    // The source whose messages and pictures count now; 0 while none does. Read by the
    // streaming threads.
    std::atomic<quint64> sourceTag{0};

    // The worker's.
    GstElement* pipeline = nullptr;
    GstElement* videoSink = nullptr;  // owned by the pipeline
    // The tag of the last load the worker ran; it lags behind `uiSource` while a load or stop is
    // queued.
    quint64 source = 0;
    // The state wanted, which differs from the pipeline's own while it buffers; NULL when there is
    // nothing to play.
    GstState target = GST_STATE_NULL;
    bool loadedReported = false;
    bool failedReported = false;
    bool atEnd = false;
    bool looping = false;
    double volume = 1.0;
    int buffering = 100;
    std::optional<qint64> pendingSeek;

    // The streaming threads' hand-over of pictures.
    QMutex frameMutex;
    QImage latestFrame;
    quint64 latestFrameTag = 0;
    std::atomic_bool framePosted{false};

    // The UI thread's.
    Listener listener;
    bool alive = true;
    // Raised by each load and stop. The first load gets 1, which leaves 0 free to mean no source.
    quint64 uiSource = 0;
    QImage shownFrame;
};

PlaybinPlayer::PlaybinPlayer(Kind kind, Listener listener)
    : m_core(std::make_shared<Core>(kind, playerPool())) {
    std::function<void()> ended = std::move(listener.ended);
    // The timer stops before the caller's function runs, because that function may call play() and
    // start it again. `failed` is wrapped the same way.
    listener.ended = [this, ended] {
        m_positionTimer.stop();
        if (ended)
            ended();
    };
    std::function<void(const QString&)> failed = std::move(listener.failed);
    listener.failed = [this, failed](const QString& failure) {
        m_positionTimer.stop();
        if (failed)
            failed(failure);
    };
    m_core->listener = std::move(listener);
    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &PlaybinPlayer::pollPosition);
}

PlaybinPlayer::~PlaybinPlayer() {
    // Reports already on the event loop find `alive` false and are dropped. Clearing the listener
    // also lets go of what its functions captured, this player among it. The teardown runs after
    // the calls posted earlier.
    m_core->alive = false;
    m_core->listener = {};
    m_core->post([core = m_core] { core->teardown(); });
}

void PlaybinPlayer::load(const QUrl& source, bool playing) {
    // Raised at once, not when the worker gets to the load, so reports of the source before stop
    // counting from here on.
    const quint64 tag = ++m_core->uiSource;
    m_core->shownFrame = QImage();
    const QByteArray uri = source.isLocalFile() ? gst::uriOfFile(source.toLocalFile()) : source.toEncoded();
    m_core->post([core = m_core, tag, uri, playing] { core->load(tag, uri, playing); });
    m_hasSource = true;
    follow(playing);
}

void PlaybinPlayer::play() {
    m_core->post([core = m_core] { core->play(); });
    follow(true);
}

void PlaybinPlayer::pause() {
    m_core->post([core = m_core] { core->pause(); });
    follow(false);
}

void PlaybinPlayer::stop() {
    // Nothing the stopped source reports arrives any more.
    ++m_core->uiSource;
    // A play() after this starts no position timer until another source is loaded.
    m_hasSource = false;
    m_core->post([core = m_core] { core->stop(); });
    follow(false);
}

void PlaybinPlayer::seek(qint64 positionMs) {
    m_core->post([core = m_core, positionMs] { core->seek(positionMs); });
}

void PlaybinPlayer::setVolume(double volume) {
    m_core->post([core = m_core, volume] { core->setVolume(volume); });
}

void PlaybinPlayer::setLooping(bool looping) {
    m_core->post([core = m_core, looping] { core->looping = looping; });
}

// Emptied by load() but not by stop(), after which the last picture can still be read.
QImage PlaybinPlayer::frame() const {
    return m_core->shownFrame;
}

void PlaybinPlayer::pollPosition() {
    m_core->post([core = m_core, tag = m_core->uiSource] { core->queryPosition(tag); });
}

// Without a source there is no position to ask for, so the timer stays off even when play() is
// called.
void PlaybinPlayer::follow(bool playing) {
    if (playing && m_hasSource)
        m_positionTimer.start();
    else
        m_positionTimer.stop();
}

}  // namespace zuvaro::modules
