/*
 * Provides a GStreamer source for the zuvaro-held scheme that blocks its pipeline on the way from
 * READY to PAUSED until the test releases it or a time limit passes, and then refuses to open. The
 * element and the test meet in one HoldState behind a mutex. Call install() before each use: it
 * registers the element once and clears the flags, after which entered() reports the block and
 * release() ends it.
 */
#include "tests/message_voice/held_media_source.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct HoldState {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool ranOut = false;
    std::thread::id thread;
};

// Built on first use and shared by the pipeline's thread and the test's.
HoldState& hold() {
    static HoldState state;
    return state;
}

}  // namespace

extern "C" {

struct ZuvaroHeldSource {
    // Has to stay the first member, because GObject casts between the instance and its parent.
    GstElement parent;
    gchar* uri;
};

struct ZuvaroHeldSourceClass {
    GstElementClass parent_class;
};

static void zuvaro_held_source_uri_init(gpointer iface, gpointer data);

G_DEFINE_TYPE_WITH_CODE(ZuvaroHeldSource, zuvaro_held_source, GST_TYPE_ELEMENT,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, zuvaro_held_source_uri_init))

static GstStateChangeReturn zuvaro_held_source_change_state(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        HoldState& state = hold();
        std::unique_lock lock(state.mutex);
        state.entered = true;
        state.thread = std::this_thread::get_id();
        state.changed.notify_all();
        // Waiting gives up the mutex, so release() can get in. A release that came earlier ends
        // the wait at once; the result is false only when the limit passes without one.
        if (!state.changed.wait_for(lock, HeldMediaSource::kHoldLimit, [&] { return state.released; }))
            state.ranOut = true;
        // Unlocked before the error is posted, since a synchronous bus handler runs on this thread
        // and could call back into the locked state.
        lock.unlock();
        GST_ELEMENT_ERROR(element, RESOURCE, OPEN_READ, ("the held medium is refused"), (nullptr));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(zuvaro_held_source_parent_class)->change_state(element, transition);
}

static void zuvaro_held_source_finalize(GObject* object) {
    g_free(reinterpret_cast<ZuvaroHeldSource*>(object)->uri);
    // The parent frees the instance itself, so it comes last.
    G_OBJECT_CLASS(zuvaro_held_source_parent_class)->finalize(object);
}

static void zuvaro_held_source_class_init(ZuvaroHeldSourceClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = zuvaro_held_source_finalize;
    GST_ELEMENT_CLASS(klass)->change_state = zuvaro_held_source_change_state;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Held test source", "Source",
                                          "Holds its pipeline's start", "Zuvaro tests");
}

static void zuvaro_held_source_init(ZuvaroHeldSource* source) {
    source->uri = nullptr;
}

static GstURIType zuvaro_held_source_uri_type(GType) {
    return GST_URI_SRC;
}

static const gchar* const* zuvaro_held_source_protocols(GType) {
    static const gchar* const protocols[] = {"zuvaro-held", nullptr};
    return protocols;
}

static gchar* zuvaro_held_source_get_uri(GstURIHandler* handler) {
    // The caller owns the copy; with no address set, g_strdup returns null.
    return g_strdup(reinterpret_cast<ZuvaroHeldSource*>(handler)->uri);
}

static gboolean zuvaro_held_source_set_uri(GstURIHandler* handler, const gchar* uri, GError**) {
    auto* source = reinterpret_cast<ZuvaroHeldSource*>(handler);
    g_free(source->uri);
    source->uri = g_strdup(uri);
    return TRUE;
}

static void zuvaro_held_source_uri_init(gpointer iface, gpointer) {
    auto* uri = static_cast<GstURIHandlerInterface*>(iface);
    uri->get_type = zuvaro_held_source_uri_type;
    uri->get_protocols = zuvaro_held_source_protocols;
    uri->get_uri = zuvaro_held_source_get_uri;
    uri->set_uri = zuvaro_held_source_set_uri;
}

}  // extern "C"

bool HeldMediaSource::install(QString* error) {
    // Runs once per process, and a failure is remembered as well.
    static const bool registered = [] {
        return gst_init_check(nullptr, nullptr, nullptr) &&
               gst_element_register(nullptr, "zuvaroheldsrc", GST_RANK_PRIMARY + 100,
                                    zuvaro_held_source_get_type());
    }();
    if (!registered) {
        *error = QStringLiteral("GStreamer cannot start here, or the held source cannot be registered");
        return false;
    }
    HoldState& state = hold();
    const std::lock_guard lock(state.mutex);
    state.entered = false;
    // A release left from an earlier test would let the next hold pass immediately.
    state.released = false;
    state.ranOut = false;
    state.thread = {};
    return true;
}

bool HeldMediaSource::entered() {
    const std::lock_guard lock(hold().mutex);
    return hold().entered;
}

bool HeldMediaSource::enteredOnThisThread() {
    const std::lock_guard lock(hold().mutex);
    return hold().entered && hold().thread == std::this_thread::get_id();
}

bool HeldMediaSource::ranOut() {
    const std::lock_guard lock(hold().mutex);
    return hold().ranOut;
}

void HeldMediaSource::release() {
    HoldState& state = hold();
    const std::lock_guard lock(state.mutex);
    // Stays set until the next install(), so it also works before the source has entered.
    state.released = true;
    state.changed.notify_all();
}
