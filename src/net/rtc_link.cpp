/*
 * Wraps GStreamer's webrtcbin element and libsoup's WebSocket client so that the program sees peer
 * connections, data channels and a signalling socket with plain callbacks. Library signals may
 * arrive on foreign threads; their handlers lock a weak pointer to the object, update its state
 * and post the rest to one GLib loop thread, where the user callbacks run. A second thread shuts
 * pipelines down. The first data channel, or a remote offer, starts the exchange of descriptions.
 * A 50 ms tick on the loop thread sends heartbeats over open datagram channels and declares a
 * silent peer failed.
 */
#include "net/rtc_link.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <libsoup/soup.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <nice/agent.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ferox::rtc {

namespace {

// Milliseconds between heartbeats. The tick runs every 50 ms, so the real gap is this value or
// slightly more: at 250 a beat goes out on about every fifth tick.
std::atomic<int> hb_interval{250};
// Milliseconds without any received data before a peer counts as lost. It has to stay well above
// the interval: 4000 against 250 leaves room for some fifteen lost beats in a row.
std::atomic<int> hb_timeout{4000};
std::atomic<bool> loopback_candidates{false};

void warn(const char *what, const char *detail = nullptr) {
    std::fprintf(stderr, "WebRTC: %s%s%s\n", what, detail && *detail ? ": " : "", detail ? detail : "");
}

// Monotonic milliseconds (GLib counts microseconds), so that setting the system clock can neither
// expire a peer nor keep a dead one alive.
std::int64_t now_ms() { return g_get_monotonic_time() / 1000; }

// ---------------------------------------------------------------------------
// The layer's threads: GLib's main loop (every callback and every libsoup
// object live there) and the teardown of media pipelines, which must never
// run on one of the element's own threads.

gboolean heartbeat_tick(gpointer);

// The process-wide state behind all connections and sockets. Three separate mutexes guard the
// posted functions, the pipelines awaiting shutdown and the list of peers, and no method here
// holds two of them at once.
struct runtime {
    GMainContext *ctx = nullptr;
    GMainLoop *loop = nullptr;
    // Filled in by the loop thread before the constructor returns, and not changed afterwards, so
    // on_loop_thread can read it without a lock.
    std::thread::id loop_id;

    std::mutex queue_mutex;
    std::deque<std::function<void()>> queue;
    // True while an idle source is attached that has not yet taken the queue; it keeps a burst of
    // posts down to one source.
    bool scheduled = false;

    std::mutex teardown_mutex;
    std::condition_variable teardown_changed;
    // Each entry carries the reference to its pipeline. An entry stays at the front until its
    // shutdown is finished, so an empty queue means that no shutdown is pending or running.
    std::deque<GstElement *> teardown;

    std::mutex peers_mutex;
    // Weak, so that the heartbeat does not keep a connection alive that its owner has let go; the
    // tick removes the expired entries.
    std::vector<std::weak_ptr<peer_connection>> peers;

    // A failed GStreamer start throws out of the function-local static in get(), which then counts
    // as not initialised, so the next call tries again.
    runtime() {
        GError *err = nullptr;
        if (!gst_init_check(nullptr, nullptr, &err)) {
            std::string why = err ? err->message : "unknown error";
            if (err) g_error_free(err);
            throw std::runtime_error("unable to start the media framework: " + why);
        }
        ctx = g_main_context_new();
        loop = g_main_loop_new(ctx, FALSE);
        GSource *tick = g_timeout_source_new(50);
        g_source_set_callback(tick, &heartbeat_tick, nullptr, nullptr);
        // The context takes its own reference to the source, which is why the local one is dropped
        // right after attaching.
        g_source_attach(tick, ctx);
        g_source_unref(tick);

        std::mutex m;
        std::condition_variable cv;
        bool started = false;
        // Neither thread is ever joined: the layer lives until the process
        // ends.
        std::thread([this, &m, &cv, &started] {
            // Asynchronous GLib work started on this thread, such as libsoup's connect, completes
            // on the thread's default context. Without this line the results would go to the
            // global context, which nothing here runs.
            g_main_context_push_thread_default(ctx);
            {
                std::lock_guard<std::mutex> lock(m);
                loop_id = std::this_thread::get_id();
                started = true;
            }
            cv.notify_all();
            g_main_loop_run(loop);
        }).detach();
        std::thread([this] {
            for (;;) {
                GstElement *pipe = nullptr;
                {
                    std::unique_lock<std::mutex> lock(teardown_mutex);
                    teardown_changed.wait(lock, [this] { return !teardown.empty(); });
                    pipe = teardown.front();
                }
                // Done without the mutex, because stopping a pipeline waits for its threads and
                // tear_down must be able to queue more in the meantime.
                gst_element_set_state(pipe, GST_STATE_NULL);
                gst_object_unref(pipe);
                {
                    std::lock_guard<std::mutex> lock(teardown_mutex);
                    // This thread alone removes entries and the others append at the back, so the
                    // front is still the pipeline just released.
                    teardown.pop_front();
                }
                // Wakes wait_for_teardown, which shares the condition variable with this thread;
                // hence notify_all and a predicate on both sides.
                teardown_changed.notify_all();
            }
        }).detach();
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started; });
    }

    // Takes the whole queue in one swap and runs it unlocked. A function that posts again
    // therefore does not deadlock; because scheduled is already cleared, its post attaches a new
    // source and runs in a later pass.
    static gboolean drain(gpointer) {
        runtime &r = get();
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(r.queue_mutex);
            batch.swap(r.queue);
            r.scheduled = false;
        }
        for (auto &fn : batch) fn();
        return G_SOURCE_REMOVE;
    }

    // Runs the function later on the loop thread, in the order of posting, even when called from
    // that thread. Callers rely on this delay: several post while holding a mutex that the posted
    // function takes itself. Three posts before the next drain give one idle source and one batch
    // of three.
    void post(std::function<void()> fn) {
        bool schedule = false;
        {
            std::lock_guard<std::mutex> lock(queue_mutex);
            queue.push_back(std::move(fn));
            if (!scheduled) schedule = scheduled = true;
        }
        if (schedule) {
            GSource *s = g_idle_source_new();
            g_source_set_callback(s, &runtime::drain, nullptr, nullptr);
            g_source_attach(s, ctx);
            g_source_unref(s);
        }
    }

    // Takes over the caller's reference to the pipeline and returns at once. Null is ignored,
    // which lets close() and the destructor of a connection both call it, whichever comes first.
    void tear_down(GstElement *pipe) {
        if (!pipe) return;
        {
            std::lock_guard<std::mutex> lock(teardown_mutex);
            teardown.push_back(pipe);
        }
        teardown_changed.notify_all();
    }

    static runtime &get() {
        // Made on first use and never destroyed, so that no thread of it
        // outlives its state.
        static runtime *r = new runtime();
        return *r;
    }
};

// The user data of a signal handler or promise: a weak pointer, freed with
// the handler.
template <class T>
struct weak_box {
    // A strong pointer here would close a ring: the object holds the element, the element its
    // handler and the handler the object, and none of them would ever be freed.
    std::weak_ptr<T> p;
    // The two functions differ in signature alone: a signal closure passes itself as a second
    // argument, while sources and promises pass just the data.
    static void free_closure(gpointer data, GClosure *) { delete static_cast<weak_box *>(data); }
    static void free_plain(gpointer data) { delete static_cast<weak_box *>(data); }
};

// Connects a handler that gets a weak pointer to self as its user data. The returned id goes into
// the owner's handlers list, which the destructor uses to disconnect.
template <class T>
gulong connect(gpointer instance, const char *signal, GCallback fn, const std::shared_ptr<T> &self) {
    auto *box = new weak_box<T>{self};
    return g_signal_connect_data(instance, signal, fn, box, &weak_box<T>::free_closure, GConnectFlags(0));
}

// Null once the object is gone, and each handler then has to give up. While the result is held the
// object stays alive; if the owner lets go meanwhile, the destructor runs on the handler's thread.
template <class T>
std::shared_ptr<T> lock(gpointer data) {
    return static_cast<weak_box<T> *>(data)->p.lock();
}

// The "mid" of each media section by position, or the position as text where the attribute is
// missing: sections with mids "data" and none give "data", "1". Candidates travel with the mid
// while the element counts sections, so these lists translate both ways.
std::vector<std::string> media_ids(const GstSDPMessage *sdp) {
    std::vector<std::string> mids;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); i++) {
        const char *mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid");
        mids.push_back(mid ? mid : std::to_string(i));
    }
    return mids;
}

// The short GLib name of an enum value, or its number as text when this GStreamer does not know
// the value.
std::string enum_nick(GType type, int value) {
    GEnumClass *klass = static_cast<GEnumClass *>(g_type_class_ref(type));
    GEnumValue *v = g_enum_get_value(klass, value);
    std::string nick = v ? v->value_nick : std::to_string(value);
    g_type_class_unref(klass);
    return nick;
}

}  // namespace

// Existing connections follow the new values too, since each tick reads them afresh.
void set_heartbeat(heartbeat_settings s) {
    hb_interval = s.interval_ms;
    hb_timeout = s.timeout_ms;
}

heartbeat_settings heartbeat() { return {hb_interval.load(), hb_timeout.load()}; }

// Read once in peer_connection::create, so connections already made are not affected.
void set_loopback_candidates(bool on) { loopback_candidates = on; }

void post(std::function<void()> fn) { runtime::get().post(std::move(fn)); }

// Waits until the pipelines of all connections have been shut down, not just those queued before
// the call; false when some are left after the timeout.
bool wait_for_teardown(int timeout_ms) {
    runtime &r = runtime::get();
    std::unique_lock<std::mutex> lock(r.teardown_mutex);
    return r.teardown_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [&] { return r.teardown.empty(); });
}

bool on_loop_thread() { return std::this_thread::get_id() == runtime::get().loop_id; }

const char *to_string(connection_state s) {
    switch (s) {
    case connection_state::fresh: return "new";
    case connection_state::connecting: return "connecting";
    case connection_state::connected: return "connected";
    case connection_state::disconnected: return "disconnected";
    case connection_state::failed: return "failed";
    case connection_state::closed: return "closed";
    }
    return "unknown";
}

// ---------------------------------------------------------------------------
// Data channels.

enum { kConnecting, kOpen, kClosing, kClosed };

// The state of one channel, shared between its public methods, the element's signal handlers and
// the functions posted to the loop thread. The deliver functions run on the loop thread; each
// copies its callback under the mutex and calls it after unlocking, so a callback may register or
// clear callbacks itself.
struct data_channel::detail {
    // Both pointers are owned references, given up by the destructor's posted function. The
    // element is held as well because max_message_size asks it for the transport.
    GstWebRTCDataChannel *ch = nullptr;
    GstElement *bin = nullptr;
    std::string label;
    bool datagram = false;
    // Shared with the connection and its other channels: data on any of them counts as a sign of
    // life. Shared ownership lets a channel outlive its connection.
    std::shared_ptr<std::atomic<std::int64_t>> last_seen;
    // Grows in the order of the enum, and comparisons such as "below kClosing" depend on that
    // order.
    std::atomic<int> state{kConnecting};
    std::vector<gulong> handlers;

    // Guards the callbacks, the two done flags and the held messages; the state has its own
    // atomic.
    std::mutex m;
    std::function<void()> cb_open, cb_closed, cb_low;
    std::function<void(std::string)> cb_error;
    std::function<void(message)> cb_message;
    // Set when the callback has been called, not when the event happened, so an event without a
    // listener stays due until one is registered.
    bool open_done = false, closed_done = false;
    // Messages that came before on_message was called; they wait here instead of being lost.
    std::deque<message> held;

    // Can be posted both by the element's signal and by on_open; whichever runs first calls the
    // callback, and open_done turns the second into nothing.
    void deliver_open() {
        std::function<void()> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            if (open_done || !cb_open) return;
            open_done = true;
            cb = cb_open;
        }
        cb();
    }
    void deliver_closed() {
        std::function<void()> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            if (closed_done || !cb_closed) return;
            closed_done = true;
            cb = cb_closed;
        }
        cb();
    }
    // Errors are not kept: one that arrives before on_error is registered is dropped.
    void deliver_error(const std::string &text) {
        std::function<void(std::string)> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            cb = cb_error;
        }
        if (cb) cb(text);
    }
    // Messages keep their order: whatever was held goes first.
    void deliver_messages(message *fresh) {
        // A null argument only flushes. If A and B are held and C arrives just as on_message is
        // called, the flush and C's delivery may run in either order: each appends what it brings
        // and then empties the queue, so the callback still sees A, B, C.
        std::deque<message> batch;
        std::function<void(message)> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            if (fresh) held.push_back(std::move(*fresh));
            if (!cb_message) return;
            batch.swap(held);
            cb = cb_message;
        }
        for (auto &msg : batch) cb(std::move(msg));
    }
    void deliver_low() {
        std::function<void()> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            cb = cb_low;
        }
        if (cb) cb();
    }
};

namespace {

// The exchange lets exactly one caller through, whether the element closed the channel or the
// connection went down, so one delivery is posted.
void mark_closed(const std::shared_ptr<data_channel> &self) {
    if (self->inner().state.exchange(kClosed) == kClosed) return;
    post([self] { self->inner().deliver_closed(); });
}

void dc_on_open(GstWebRTCDataChannel *, gpointer data) {
    auto self = lock<data_channel>(data);
    if (!self) return;
    // Moves on from kConnecting alone: a channel that close() has already put into kClosing must
    // not become open again through a late signal.
    int expected = kConnecting;
    self->inner().state.compare_exchange_strong(expected, kOpen);
    if (self->inner().last_seen) self->inner().last_seen->store(now_ms());
    post([self] { self->inner().deliver_open(); });
}

void dc_on_close(GstWebRTCDataChannel *, gpointer data) {
    if (auto self = lock<data_channel>(data)) mark_closed(self);
}

void dc_on_error(GstWebRTCDataChannel *, GError *error, gpointer data) {
    auto self = lock<data_channel>(data);
    if (!self) return;
    std::string text = error ? error->message : "data channel error";
    post([self, text] { self->inner().deliver_error(text); });
}

// The common path of binary and text messages, called on the element's thread. The order of the
// checks matters: the time of arrival is noted before heartbeats are filtered out, since noting it
// is their whole purpose.
void dc_received(const std::shared_ptr<data_channel> &self, message msg) {
    auto &d = self->inner();
    if (d.state.load() == kClosed) return;  // nothing after closed
    if (d.last_seen) d.last_seen->store(now_ms());
    // A binary message of one byte on a datagram channel is taken for a heartbeat and never
    // reaches the user, so such channels cannot carry one-byte binary data. One byte of text, or
    // one byte on a reliable channel, is delivered.
    if (d.datagram && msg.binary && msg.bytes.size() == 1) return;  // heartbeat
    post([self, msg = std::move(msg)]() mutable { self->inner().deliver_messages(&msg); });
}

void dc_on_data(GstWebRTCDataChannel *, GBytes *bytes, gpointer data) {
    auto self = lock<data_channel>(data);
    if (!self) return;
    message msg;
    if (bytes) {
        gsize size = 0;
        auto *p = static_cast<const std::uint8_t *>(g_bytes_get_data(bytes, &size));
        // An empty payload can come with a null pointer; the message is then delivered empty
        // rather than skipped.
        if (p) msg.bytes.assign(p, p + size);
    }
    dc_received(self, std::move(msg));
}

void dc_on_string(GstWebRTCDataChannel *, gchar *text, gpointer data) {
    auto self = lock<data_channel>(data);
    if (!self) return;
    message msg;
    msg.binary = false;
    if (text) msg.bytes.assign(text, text + std::strlen(text));
    dc_received(self, std::move(msg));
}

void dc_on_low(GstWebRTCDataChannel *, gpointer data) {
    auto self = lock<data_channel>(data);
    if (!self) return;
    post([self] { self->inner().deliver_low(); });
}

// The stream ids a connection's channels take, 0 to kStreamIds - 1 (the
// association offers at least this many streams; the count is even, so that
// counting round keeps a side's parity).
constexpr int kStreamIds = 1024;

// Makes the object for a channel of either side. It takes its own references, so the caller keeps
// and must release the one it holds on ch.
std::shared_ptr<data_channel> wrap_channel(GstWebRTCDataChannel *ch, GstElement *bin,
                                           const std::shared_ptr<std::atomic<std::int64_t>> &last_seen) {
    auto d = std::make_unique<data_channel::detail>();
    d->ch = GST_WEBRTC_DATA_CHANNEL(g_object_ref(ch));
    d->bin = GST_ELEMENT(gst_object_ref(bin));
    d->last_seen = last_seen;
    gchar *label = nullptr;
    // Stays -1 for unlimited retransmissions. Just the value 0 marks a datagram channel, and as
    // the setting is part of the channel itself, the receiving side recognises it the same way.
    gint retransmits = -1;
    g_object_get(ch, "label", &label, "max-retransmits", &retransmits, nullptr);
    d->label = label ? label : "";
    g_free(label);
    d->datagram = retransmits == 0;
    // The handlers need a shared pointer to make their weak ones from, so the object has to exist
    // before anything is connected.
    auto self = std::make_shared<data_channel>(std::move(d));
    auto &in = self->inner();
    in.handlers.push_back(connect(ch, "on-open", G_CALLBACK(dc_on_open), self));
    in.handlers.push_back(connect(ch, "on-close", G_CALLBACK(dc_on_close), self));
    in.handlers.push_back(connect(ch, "on-error", G_CALLBACK(dc_on_error), self));
    in.handlers.push_back(connect(ch, "on-message-data", G_CALLBACK(dc_on_data), self));
    in.handlers.push_back(connect(ch, "on-message-string", G_CALLBACK(dc_on_string), self));
    in.handlers.push_back(connect(ch, "on-buffered-amount-low", G_CALLBACK(dc_on_low), self));
    // An incoming channel is usually open already.
    GstWebRTCDataChannelState st = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    // Read after connecting the handlers: an opening before this point shows in the state, a later
    // one comes as a signal, and none falls between. An open state posts nothing here, because no
    // callback can be registered yet; on_open sees the state and makes up for it.
    g_object_get(ch, "ready-state", &st, nullptr);
    if (st == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) {
        in.state = kOpen;
        if (last_seen) last_seen->store(now_ms());
    } else if (st == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED) {
        in.state = kClosed;
    }
    return self;
}

}  // namespace

data_channel::data_channel(std::unique_ptr<detail> d) : d_(std::move(d)) {}

data_channel::~data_channel() {
    // The handlers' weak pointers no longer lock, so nothing more reaches
    // this object; the element work is done on the loop thread, never on
    // one of the element's own threads, where this may be running.
    GstWebRTCDataChannel *ch = d_->ch;
    GstElement *bin = d_->bin;
    std::vector<gulong> handlers = std::move(d_->handlers);
    // A channel that close() or the connection has already closed is not closed a second time.
    const bool close = d_->state.load() < kClosing;
    // Captures plain values, since d_ is gone by the time this runs; the two references move into
    // the function with the pointers.
    post([ch, bin, handlers, close] {
        for (gulong h : handlers) g_signal_handler_disconnect(ch, h);
        if (close) g_signal_emit_by_name(ch, "close");
        g_object_unref(ch);
        gst_object_unref(bin);
    });
}

const std::string &data_channel::label() const { return d_->label; }
bool data_channel::is_open() const { return d_->state.load() == kOpen; }
bool data_channel::is_closed() const { return d_->state.load() == kClosed; }
bool data_channel::is_datagram() const { return d_->datagram; }

// Hands one message to the element without blocking for the peer; true means accepted, not
// arrived. On false the reason goes into *why where the caller gave one. Heartbeats take this path
// as well, as a single zero byte.
bool data_channel::send(const void *data, std::size_t size, std::string *why) {
    if (!is_open()) {
        if (why) *why = "data channel not open";
        return false;
    }
    if (size == 0) {
        // The element cannot send an empty message.
        if (why) *why = "empty message";
        return false;
    }
    if (size > max_message_size()) {
        if (why) *why = "message size exceeds limit";
        return false;
    }
    // Copies the data, so the caller may reuse its buffer as soon as send returns.
    GBytes *bytes = g_bytes_new(data, size);
    GError *err = nullptr;
    const bool ok = gst_webrtc_data_channel_send_data_full(d_->ch, bytes, &err);
    g_bytes_unref(bytes);
    if (!ok) {
        if (why) *why = err ? err->message : "send refused";
    }
    if (err) g_error_free(err);
    return ok;
}

// The same conditions as send, with the length counted in bytes of the encoded text, not in
// characters.
bool data_channel::send_text(const std::string &text, std::string *why) {
    if (!is_open()) {
        if (why) *why = "data channel not open";
        return false;
    }
    if (text.empty() || text.size() > max_message_size()) {
        if (why) *why = text.empty() ? "empty message" : "message size exceeds limit";
        return false;
    }
    GError *err = nullptr;
    const bool ok = gst_webrtc_data_channel_send_string_full(d_->ch, text.c_str(), &err);
    if (!ok && why) *why = err ? err->message : "send refused";
    if (err) g_error_free(err);
    return ok;
}

// The bytes accepted by send and still waiting in the element, asked for afresh on each call.
// Together with on_buffered_amount_low it lets a sender pace itself.
std::size_t data_channel::buffered_amount() const {
    guint64 amount = 0;
    g_object_get(d_->ch, "buffered-amount", &amount, nullptr);
    return static_cast<std::size_t>(amount);
}

// A peer that states 16384 gets 16384, one that states 1000000 gets 262144, and one that states
// nothing gets 65536. The last also holds while there is no transport yet.
std::size_t data_channel::max_message_size() const {
    // The peer's limit from its description; absent or 0 reads as the
    // usual 64 KiB, and nothing above 256 KiB is offered.
    constexpr guint64 kDefault = 65536, kCap = 262144;
    guint64 size = 0;
    GObject *transport = nullptr;
    g_object_get(d_->bin, "sctp-transport", &transport, nullptr);
    if (transport) {
        g_object_get(transport, "max-message-size", &size, nullptr);
        g_object_unref(transport);
    }
    if (size == 0) size = kDefault;
    return static_cast<std::size_t>(std::min(size, kCap));
}

void data_channel::close() {
    // A successful exchange leaves the old value in st, a lost one reloads it. So st is below
    // kClosing afterwards just for the caller that made the change, and "close" is emitted once
    // however many threads call this. The step to kClosed follows with the element's signal.
    int st = d_->state.load();
    while (st < kClosing && !d_->state.compare_exchange_weak(st, kClosing)) {
    }
    if (st < kClosing) g_signal_emit_by_name(d_->ch, "close");
}

// May be called after the channel has opened: the delivery is then posted. Calling deliver_open
// directly would lock the mutex held here a second time and run the callback on the caller's
// thread.
void data_channel::on_open(std::function<void()> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_open = std::move(cb);
    if (d_->state.load() == kOpen && !d_->open_done) {
        auto self = shared_from_this();
        post([self] { self->inner().deliver_open(); });
    }
}

// Late registration works as in on_open, so a channel that closed unnoticed still reports it once.
void data_channel::on_closed(std::function<void()> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_closed = std::move(cb);
    if (d_->state.load() == kClosed && !d_->closed_done) {
        auto self = shared_from_this();
        post([self] { self->inner().deliver_closed(); });
    }
}

void data_channel::on_error(std::function<void(std::string)> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_error = std::move(cb);
}

void data_channel::on_message(std::function<void(message)> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_message = std::move(cb);
    // Flushes what arrived before there was a listener; further messages queue behind it in held.
    if (!d_->held.empty()) {
        auto self = shared_from_this();
        post([self] { self->inner().deliver_messages(nullptr); });
    }
}

void data_channel::on_buffered_amount_low(std::size_t threshold, std::function<void()> cb) {
    {
        std::lock_guard<std::mutex> lock(d_->m);
        // In place before the threshold is set, so a signal raised by the new threshold already
        // finds its callback.
        d_->cb_low = std::move(cb);
    }
    g_object_set(d_->ch, "buffered-amount-low-threshold", static_cast<guint64>(threshold), nullptr);
}

// Leaves the done flags and the held messages alone: a callback registered later is not told again
// of an opening already reported, and it gets the messages that came in between. A callback that
// is already running is not waited for.
void data_channel::reset_callbacks() {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_open = nullptr;
    d_->cb_closed = nullptr;
    d_->cb_low = nullptr;
    d_->cb_error = nullptr;
    d_->cb_message = nullptr;
}

// ---------------------------------------------------------------------------
// Peer connections.

struct peer_connection::detail {
    // Owned until close() or the destructor swaps it out under m and gives it to the teardown
    // thread; null afterwards.
    GstElement *pipe = nullptr;
    // A reference of its own, valid until the destructor, so the element can still be asked or
    // signalled after close() has given the pipeline away.
    GstElement *bin = nullptr;
    std::vector<gulong> handlers;
    std::shared_ptr<std::atomic<std::int64_t>> last_seen = std::make_shared<std::atomic<std::int64_t>>(0);
    std::atomic<int> state{static_cast<int>(connection_state::fresh)};
    // Two kinds of end: closed is set by our own close(), lost by the heartbeat. After lost, the
    // one state still reported is closed; after closed, nothing else is.
    std::atomic<bool> closed{false};
    std::atomic<bool> lost{false};

    // Guards the pipeline pointer, the channel list, the mids, the negotiation flags and the last
    // id. It must not be held while a signal is emitted on the element, because handlers such as
    // pc_ice_candidate lock it.
    std::mutex m;
    // Weak: the user owns the channels, and a connection does not keep a dropped one open.
    std::vector<std::weak_ptr<data_channel>> channels;
    std::vector<std::string> local_mids, remote_mids;
    // Together they decide who makes the offer. One goes out at most, and just from a side that
    // has made a channel and has seen no remote description.
    bool made_channel = false, remote_set = false, offer_started = false;
    // The highest SCTP stream id a channel of this side was given, -1
    // before the first.
    int last_local_id = -1;

    // Loop thread only.
    bool hb_armed = false;
    std::int64_t hb_sent = 0;

    // Guards the callbacks alone, apart from m, so registering one never waits for channel or
    // negotiation work.
    std::mutex cbm;
    std::function<void(std::string, std::string)> cb_description, cb_candidate;
    std::function<void(connection_state)> cb_state;
    std::function<void(std::string)> cb_ice, cb_gathering;
    std::function<void(std::shared_ptr<data_channel>)> cb_channel;

    // Calls the callback behind the given member, if one is set, outside the lock, so that it may
    // replace or clear callbacks itself. An event without a callback is dropped.
    template <class F, class... A>
    void call(F detail::*field, A &&...args) {
        F cb;
        {
            std::lock_guard<std::mutex> lock(cbm);
            cb = this->*field;
        }
        if (cb) cb(std::forward<A>(args)...);
    }

    // Returns strong pointers, so the caller can work on the channels without the lock while they
    // stay alive; expired entries are cleared out on the way.
    std::vector<std::shared_ptr<data_channel>> live_channels() {
        std::vector<std::shared_ptr<data_channel>> out;
        std::lock_guard<std::mutex> lock(m);
        std::erase_if(channels, [](const std::weak_ptr<data_channel> &w) { return w.expired(); });
        for (auto &w : channels)
            if (auto c = w.lock()) out.push_back(c);
        return out;
    }

    void close_channels() {
        for (auto &c : live_channels()) mark_closed(c);
    }
};

namespace {

// Channels are closed before the state is posted, and the queue keeps its order, so the user hears
// of the closed channels first and of the failed or closed connection after them.
void report_state(const std::shared_ptr<peer_connection> &self, connection_state st) {
    auto &d = self->inner();
    if (d.closed.load() && st != connection_state::closed) return;
    if (d.lost.load() && st != connection_state::closed) return;
    d.state = static_cast<int>(st);
    if (st == connection_state::failed || st == connection_state::closed) d.close_channels();
    post([self, st] { self->inner().call(&peer_connection::detail::cb_state, st); });
}

// Ends both create-offer and create-answer. The type serves as the name of the field in the reply
// and as the kind passed to the user. A failure is written to standard error and no description is
// delivered.
void local_description_ready(GstPromise *promise, gpointer data, const char *type) {
    auto self = lock<peer_connection>(data);
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *desc = nullptr;
    if (reply) gst_structure_get(reply, type, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    if (!desc) {
        GError *err = nullptr;
        if (reply) gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
        warn(std::string("unable to create the ").append(type).c_str(), err ? err->message : nullptr);
        if (err) g_error_free(err);
        gst_promise_unref(promise);
        return;
    }
    // The description read from the reply is a copy, so it outlives the promise and has to be
    // freed on each path below.
    gst_promise_unref(promise);
    if (!self || self->inner().closed.load()) {
        gst_webrtc_session_description_free(desc);
        return;
    }
    auto &d = self->inner();
    {
        std::lock_guard<std::mutex> lock(d.m);
        // Stored before the description is applied, because applying it starts the gathering and
        // pc_ice_candidate looks the mids up here.
        d.local_mids = media_ids(desc->sdp);
    }
    g_signal_emit_by_name(d.bin, "set-local-description", desc, nullptr);
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    std::string sdp = text ? text : "";
    g_free(text);
    gst_webrtc_session_description_free(desc);
    std::string kind = type;
    post([self, kind, sdp] { self->inner().call(&peer_connection::detail::cb_description, kind, sdp); });
}

void offer_ready(GstPromise *promise, gpointer data) { local_description_ready(promise, data, "offer"); }
void answer_ready(GstPromise *promise, gpointer data) { local_description_ready(promise, data, "answer"); }

// The box belongs to the promise, which frees it through its destroy function, so the change
// functions must not delete it.
GstPromise *promise_for(const std::shared_ptr<peer_connection> &self, GstPromiseChangeFunc fn) {
    return gst_promise_new_with_change_func(fn, new weak_box<peer_connection>{self},
                                            &weak_box<peer_connection>::free_plain);
}

void remote_offer_applied(GstPromise *promise, gpointer data) {
    const GstStructure *reply = gst_promise_get_reply(promise);
    GError *err = nullptr;
    if (reply) gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
    gst_promise_unref(promise);
    if (err) {
        warn("unable to apply the remote offer", err->message);
        g_error_free(err);
        return;
    }
    auto self = lock<peer_connection>(data);
    if (!self || self->inner().closed.load()) return;
    // An answer can be created once the offer is in place, which is why this waits for the promise
    // instead of following set-remote-description directly.
    g_signal_emit_by_name(self->inner().bin, "create-answer", nullptr, promise_for(self, &answer_ready));
}

void remote_answer_applied(GstPromise *promise, gpointer) {
    const GstStructure *reply = gst_promise_get_reply(promise);
    GError *err = nullptr;
    if (reply) gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
    gst_promise_unref(promise);
    if (err) {
        warn("unable to apply the remote answer", err->message);
        g_error_free(err);
    }
}

// The element also raises this when there is nothing to offer yet, or when this side is to answer;
// the flags filter those cases out. Testing and setting offer_started under one lock keeps this
// and create_data_channel from both making an offer.
void pc_negotiation_needed(GstElement *, gpointer data) {
    auto self = lock<peer_connection>(data);
    if (!self) return;
    auto &d = self->inner();
    {
        std::lock_guard<std::mutex> lock(d.m);
        if (!d.made_channel || d.remote_set || d.offer_started) return;
        d.offer_started = true;
    }
    g_signal_emit_by_name(d.bin, "create-offer", nullptr, promise_for(self, &offer_ready));
}

void pc_ice_candidate(GstElement *, guint mline, gchar *candidate, gpointer data) {
    auto self = lock<peer_connection>(data);
    // An empty candidate marks the end of gathering and is not passed on; the gathering state
    // reports that.
    if (!self || !candidate || !*candidate) return;
    auto &d = self->inner();
    std::string mid;
    {
        std::lock_guard<std::mutex> lock(d.m);
        // With local mids holding just "data", section 0 becomes "data"; a section without an
        // entry goes out as its number.
        mid = mline < d.local_mids.size() ? d.local_mids[mline] : std::to_string(mline);
    }
    std::string text = candidate;
    post([self, text, mid] { self->inner().call(&peer_connection::detail::cb_candidate, text, mid); });
}

void pc_connection_state(GObject *, GParamSpec *, gpointer data) {
    auto self = lock<peer_connection>(data);
    if (!self) return;
    GstWebRTCPeerConnectionState st = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    // A property notification carries no value, so the current one is read back.
    g_object_get(self->inner().bin, "connection-state", &st, nullptr);
    connection_state mapped = connection_state::fresh;
    switch (st) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: mapped = connection_state::fresh; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: mapped = connection_state::connecting; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: mapped = connection_state::connected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: mapped = connection_state::disconnected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: mapped = connection_state::failed; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: mapped = connection_state::closed; break;
    }
    // The element's own "closed" comes from our close(), reported there.
    if (mapped == connection_state::closed) return;
    report_state(self, mapped);
}

void pc_ice_state(GObject *, GParamSpec *, gpointer data) {
    auto self = lock<peer_connection>(data);
    if (!self) return;
    GstWebRTCICEConnectionState st = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(self->inner().bin, "ice-connection-state", &st, nullptr);
    std::string nick = enum_nick(GST_TYPE_WEBRTC_ICE_CONNECTION_STATE, st);
    post([self, nick] { self->inner().call(&peer_connection::detail::cb_ice, nick); });
}

void pc_gathering_state(GObject *, GParamSpec *, gpointer data) {
    auto self = lock<peer_connection>(data);
    if (!self) return;
    GstWebRTCICEGatheringState st = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(self->inner().bin, "ice-gathering-state", &st, nullptr);
    std::string nick = enum_nick(GST_TYPE_WEBRTC_ICE_GATHERING_STATE, st);
    post([self, nick] { self->inner().call(&peer_connection::detail::cb_gathering, nick); });
}

void pc_data_channel(GstElement *, GstWebRTCDataChannel *ch, gpointer data) {
    auto self = lock<peer_connection>(data);
    if (!self || !ch) return;
    auto &d = self->inner();
    auto channel = wrap_channel(ch, d.bin, d.last_seen);
    {
        std::lock_guard<std::mutex> lock(d.m);
        // Listed before the check for closed below. A close() that comes earlier is noticed by
        // that check, a later one finds the channel in the list; when both happen, mark_closed
        // lets one through.
        d.channels.push_back(channel);
    }
    if (d.closed.load() || d.lost.load()) mark_closed(channel);
    // The posted function holds the channel, as the connection's list is weak. If no callback
    // takes it over, the last reference goes with the function and the channel's destructor closes
    // it.
    post([self, channel] { self->inner().call(&peer_connection::detail::cb_channel, channel); });
}

// Runs on whichever thread posts the message. Nothing reads the bus, so each message is dropped
// here instead of piling up, and a handler that answers with drop has to release the message
// itself.
GstBusSyncReply bus_drop(GstBus *, GstMessage *msg, gpointer) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError *err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        warn("media pipeline error", err ? err->message : nullptr);
        if (err) g_error_free(err);
    }
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

// Whether the machine has an interface other than loopback that is up and
// has an address: without one, ICE would find no candidate at all.
bool has_outside_interface() {
    ifaddrs *list = nullptr;
    // When the interfaces cannot be listed, one is assumed to exist, so the loopback candidates
    // are not switched on by a mere query failure.
    if (getifaddrs(&list) != 0) return true;
    bool found = false;
    for (ifaddrs *i = list; i && !found; i = i->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read below.
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        found = i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

// No port mapping on the local router (its discovery would multicast on the
// LAN), and loopback candidates where asked for.
void configure_agent(GstElement *bin, bool loopback) {
    GObject *ice = nullptr;
    g_object_get(bin, "ice-agent", &ice, nullptr);
    if (!ice) return;
    NiceAgent *agent = nullptr;
    // Asked for by name first, since reading a property that the object's class lacks makes GLib
    // print a warning.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        g_object_set(agent, "upnp", FALSE, nullptr);
        if (loopback) {
            NiceAddress addr;
            nice_address_init(&addr);
            if (nice_address_set_from_string(&addr, "127.0.0.1")) nice_agent_add_local_address(agent, &addr);
        }
        g_object_unref(agent);
    }
    g_object_unref(ice);
}

// Called every 50 ms on the loop thread.
gboolean heartbeat_tick(gpointer) {
    runtime &r = runtime::get();
    std::vector<std::shared_ptr<peer_connection>> peers;
    {
        std::lock_guard<std::mutex> lock(r.peers_mutex);
        std::erase_if(r.peers, [](const std::weak_ptr<peer_connection> &w) { return w.expired(); });
        for (auto &w : r.peers)
            if (auto p = w.lock()) peers.push_back(p);
    }
    const std::int64_t now = now_ms();
    for (auto &p : peers) {
        auto &d = p->inner();
        if (d.closed.load() || d.lost.load()) continue;
        std::vector<std::shared_ptr<data_channel>> open;
        for (auto &c : d.live_channels())
            if (c->is_datagram() && c->is_open()) open.push_back(c);
        // Without an open datagram channel there are no beats and no limit: a connection still
        // being set up, or one with reliable channels alone, is not timed out here.
        if (open.empty()) {
            d.hb_armed = false;
            continue;
        }
        if (!d.hb_armed) {
            d.hb_armed = true;
            // The limit counts from the arming, not from the last data of an earlier period.
            // Setting hb_sent to 0 makes the first beat go out in this same tick.
            d.last_seen->store(now);
            d.hb_sent = 0;
        }
        if (now - d.hb_sent >= hb_interval.load()) {
            const std::uint8_t beat = 0;
            for (auto &c : open) c->send(&beat, 1);
            d.hb_sent = now;
        }
        // With the default of 4000 a peer last heard at 10000 is kept at 14000 and given up at the
        // first tick after it.
        if (now - d.last_seen->load() > hb_timeout.load()) {
            warn("peer lost: nothing received within the heartbeat limit");
            // The flag has to be set after the report, because report_state swallows a failure
            // once lost is true. From then on the element's own state changes are ignored.
            report_state(p, connection_state::failed);
            d.lost = true;
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Builds the element, connects the handlers and starts the pipeline. Throws when the element is
// missing or does not start. No description is made here; that begins with create_data_channel or
// set_remote_description.
std::shared_ptr<peer_connection> peer_connection::create(const configuration &config) {
    runtime &r = runtime::get();
    GstElement *bin = gst_element_factory_make("webrtcbin", nullptr);
    if (!bin) throw std::runtime_error("the WebRTC element is not installed");
    GstElement *pipe = gst_pipeline_new(nullptr);
    // One reference for the pipeline, which takes over the new element's initial one, and one for
    // detail::bin, released in the destructor.
    gst_object_ref(bin);
    gst_bin_add(GST_BIN(pipe), bin);
    g_object_set(bin, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (!config.ice_servers.empty()) {
        // Just the first server of the list is used.
        const ice_server &s = config.ice_servers.front();
        const bool v6 = s.host.find(':') != std::string::npos;
        // A literal IPv6 host contains colons and needs brackets, or its last group could not be
        // told from the port.
        std::string url = "stun://" + (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
        g_object_set(bin, "stun-server", url.c_str(), nullptr);
    }
    // Done before the pipeline starts, while no gathering can have begun.
    configure_agent(bin, loopback_candidates.load() || !has_outside_interface());
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipe));
    gst_bus_set_sync_handler(bus, &bus_drop, nullptr, nullptr);
    gst_object_unref(bus);

    auto d = std::make_unique<detail>();
    d->pipe = pipe;
    d->bin = bin;
    auto self = std::make_shared<peer_connection>(std::move(d));
    auto &in = self->inner();
    in.handlers.push_back(connect(bin, "on-negotiation-needed", G_CALLBACK(pc_negotiation_needed), self));
    in.handlers.push_back(connect(bin, "on-ice-candidate", G_CALLBACK(pc_ice_candidate), self));
    in.handlers.push_back(connect(bin, "notify::connection-state", G_CALLBACK(pc_connection_state), self));
    in.handlers.push_back(connect(bin, "notify::ice-connection-state", G_CALLBACK(pc_ice_state), self));
    in.handlers.push_back(connect(bin, "notify::ice-gathering-state", G_CALLBACK(pc_gathering_state), self));
    in.handlers.push_back(connect(bin, "on-data-channel", G_CALLBACK(pc_data_channel), self));
    {
        std::lock_guard<std::mutex> lock(r.peers_mutex);
        r.peers.push_back(self);
    }
    if (gst_element_set_state(pipe, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Hands the pipeline to the teardown thread. The exception then releases the object, and
        // its destructor finds no pipeline left.
        self->close();
        throw std::runtime_error("unable to start the WebRTC element");
    }
    return self;
}

peer_connection::peer_connection(std::unique_ptr<detail> d) : d_(std::move(d)) {}

peer_connection::~peer_connection() {
    // Disconnected while bin is surely valid. The last reference may go on one of the element's
    // own threads, so the pipeline is not stopped here but passed on.
    for (gulong h : d_->handlers) g_signal_handler_disconnect(d_->bin, h);
    GstElement *pipe = nullptr;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        std::swap(pipe, d_->pipe);
    }
    runtime::get().tear_down(pipe);
    // The pipeline still holds the element through its own reference until the teardown thread
    // releases it.
    gst_object_unref(d_->bin);
}

// Works before and after the connection is up; the channel usually opens later and says so through
// on_open. Throws when the connection is closed or the element refuses the channel.
std::shared_ptr<data_channel> peer_connection::create_data_channel(const std::string &label, bool datagram) {
    if (d_->closed.load()) throw std::runtime_error("peer connection is closed");
    {
        std::lock_guard<std::mutex> lock(d_->m);
        // Set before the element is asked, because making the channel can raise
        // "on-negotiation-needed", whose handler ignores it without this flag.
        d_->made_channel = true;
    }
    // Datagram channels are ordered: an unordered channel without
    // retransmissions was seen to stall the whole association after a
    // single lost packet.
    GstStructure *opts = datagram
        ? gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, "max-retransmits", G_TYPE_INT, 0, nullptr)
        : gst_structure_new_empty("options");
    // A stream id is never given twice on one connection.  The element
    // would hand out the id of a channel this side has seen closed while
    // the peer is still closing its end of it, and the peer then takes the
    // new channel's opening for the old channel's: the new channel never
    // arrives there.  Ids keep the parity the element chose for this side.
    int last_id = -1;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        last_id = d_->last_local_id;
    }
    // After the last id the ids start again from the lowest, by then long
    // closed; one still in use is passed over.
    GstWebRTCDataChannel *ch = nullptr;
    for (int step = 1; last_id >= 0 && !ch && step <= 8; step++) {
        // Steps of two keep the parity: after 5 the tries are 7, 9 and so on up to 21. At the end
        // the count wraps within its side: 1022 leads to 0 and 1023 to 1.
        const int id = (last_id + 2 * step) % kStreamIds;
        gst_structure_set(opts, "id", G_TYPE_INT, id, nullptr);
        g_signal_emit_by_name(d_->bin, "create-data-channel", label.c_str(), opts, &ch);
    }
    // Without the field the element chooses for itself. This also serves as the last resort when
    // all eight ids were refused.
    gst_structure_remove_field(opts, "id");
    // Before the association is up the element picks the id later.
    if (!ch) g_signal_emit_by_name(d_->bin, "create-data-channel", label.c_str(), opts, &ch);
    gst_structure_free(opts);
    if (!ch) throw std::runtime_error("unable to create data channel " + label);
    gint given = -1;
    g_object_get(ch, "id", &given, nullptr);
    // While the association is down the id reads -1 and last_local_id stays as it was, so the next
    // channel is left to the element as well.
    if (given >= 0) {
        std::lock_guard<std::mutex> lock(d_->m);
        d_->last_local_id = given;
    }
    auto channel = wrap_channel(ch, d_->bin, d_->last_seen);
    // The reference the element returned; wrap_channel has taken its own.
    g_object_unref(ch);
    bool offer = false;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        d_->channels.push_back(channel);
        // The first channel before any remote description makes the offer.
        if (!d_->remote_set && !d_->offer_started) offer = d_->offer_started = true;
    }
    // Emitted after unlocking, since the handlers that the offer sets off take the same mutex.
    if (offer) g_signal_emit_by_name(d_->bin, "create-offer", nullptr, promise_for(shared_from_this(), &offer_ready));
    return channel;
}

// Throws std::invalid_argument for an unknown type, for text that does not parse and for a
// description without media sections, each before any state has changed. Errors found later by the
// element arrive through the promise and are just logged. An offer leads on to an answer by
// itself.
void peer_connection::set_remote_description(const std::string &type, const std::string &sdp) {
    GstWebRTCSDPType kind;
    if (type == "offer") kind = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (type == "answer") kind = GST_WEBRTC_SDP_TYPE_ANSWER;
    else throw std::invalid_argument("unknown description type " + type);
    GstSDPMessage *msg = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg ||
        gst_sdp_message_medias_len(msg) == 0) {
        if (msg) gst_sdp_message_free(msg);
        throw std::invalid_argument("invalid session description");
    }
    {
        std::lock_guard<std::mutex> lock(d_->m);
        // Set before the description is handed over, so that a negotiation request raised by it
        // does not make an offer of our own.
        d_->remote_set = true;
        d_->remote_mids = media_ids(msg);
    }
    // Takes over msg, which is freed together with the description below.
    GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(kind, msg);
    auto self = shared_from_this();
    GstPromise *promise = promise_for(self, kind == GST_WEBRTC_SDP_TYPE_OFFER ? &remote_offer_applied
                                                                              : &remote_answer_applied);
    g_signal_emit_by_name(d_->bin, "set-remote-description", desc, promise);
    gst_webrtc_session_description_free(desc);
}

// The reverse of pc_ice_candidate: the mid becomes the section's index in the remote description.
// A mid that is not found, as when no remote description is set yet, stands for section 0.
void peer_connection::add_remote_candidate(const std::string &candidate, const std::string &mid) {
    guint index = 0;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        for (std::size_t i = 0; i < d_->remote_mids.size(); i++)
            if (d_->remote_mids[i] == mid) index = static_cast<guint>(i);
    }
    g_signal_emit_by_name(d_->bin, "add-ice-candidate", index, candidate.c_str());
}

connection_state peer_connection::state() const { return static_cast<connection_state>(d_->state.load()); }

void peer_connection::close() {
    // The first call wins and the rest return. Because the flag is up before the state is
    // reported, a late state change from the element can no longer follow the closing.
    if (d_->closed.exchange(true)) return;
    report_state(shared_from_this(), connection_state::closed);
    GstElement *pipe = nullptr;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        // Swapped under the mutex, so that the pipeline is given to the teardown thread once, by
        // this or by the destructor.
        std::swap(pipe, d_->pipe);
    }
    runtime::get().tear_down(pipe);
}

// This and the setters below just store the callback; events delivered earlier are not repeated.
// They belong right after create(), before the call that starts the negotiation.
void peer_connection::on_local_description(std::function<void(std::string, std::string)> cb) {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_description = std::move(cb);
}
void peer_connection::on_local_candidate(std::function<void(std::string, std::string)> cb) {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_candidate = std::move(cb);
}
void peer_connection::on_state_change(std::function<void(connection_state)> cb) {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_state = std::move(cb);
}
void peer_connection::on_ice_state_change(std::function<void(std::string)> cb) {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_ice = std::move(cb);
}
void peer_connection::on_gathering_state_change(std::function<void(std::string)> cb) {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_gathering = std::move(cb);
}
void peer_connection::on_data_channel(std::function<void(std::shared_ptr<data_channel>)> cb) {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_channel = std::move(cb);
}
void peer_connection::reset_callbacks() {
    std::lock_guard<std::mutex> lock(d_->cbm);
    d_->cb_description = nullptr;
    d_->cb_candidate = nullptr;
    d_->cb_state = nullptr;
    d_->cb_ice = nullptr;
    d_->cb_gathering = nullptr;
    d_->cb_channel = nullptr;
}

// ---------------------------------------------------------------------------
// The signalling WebSocket.  Every libsoup object is made and used on the
// loop thread.

struct web_socket::detail {
    // Also the mark that open() has been used: it is set once and a second open() finds it. This
    // and the other library pointers belong to the loop thread.
    SoupSession *session = nullptr;
    SoupWebsocketConnection *conn = nullptr;
    // Made for the connection attempt and kept afterwards; cancelling it ends the attempt in
    // ws_connected with an error.
    GCancellable *cancel = nullptr;
    GSource *timer = nullptr;
    std::vector<gulong> handlers;
    bool timed_out = false, closing = false;  // loop thread
    int ping_interval_s = 20;
    // Atomic because is_open and send read it on the caller's thread, unlike the two flags above.
    std::atomic<bool> open{false};

    std::mutex m;
    std::function<void()> cb_open, cb_closed;
    std::function<void(std::string)> cb_error;
    std::function<void(message)> cb_message;
    // closed_pending says that the socket has ended, closed_done that the user was told. The
    // difference is what on_closed makes up for.
    bool closed_done = false, closed_pending = false;
    std::deque<message> held;

    void deliver_open() {
        std::function<void()> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            cb = cb_open;
        }
        if (cb) cb();
    }
    void deliver_error(const std::string &text) {
        std::function<void(std::string)> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            cb = cb_error;
        }
        if (cb) cb(text);
    }
    // Reached from the "closed" signal, from a failed attempt and from close() on an unopened
    // socket; the user is told once in all.
    void deliver_closed() {
        open = false;
        std::function<void()> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            closed_pending = true;
            if (closed_done || !cb_closed) return;
            closed_done = true;
            cb = cb_closed;
        }
        cb();
    }
    // Works like the data channel's version: messages wait in held for a callback and go out in
    // the order of arrival, with null for a mere flush.
    void deliver_messages(message *fresh) {
        std::deque<message> batch;
        std::function<void(message)> cb;
        {
            std::lock_guard<std::mutex> lock(m);
            if (fresh) held.push_back(std::move(*fresh));
            if (!cb_message) return;
            batch.swap(held);
            cb = cb_message;
        }
        for (auto &msg : batch) cb(std::move(msg));
    }
    // Needed after the timer has fired too: the loop drops a fired source, but the reference kept
    // here remains until this call or the destructor.
    void stop_timer() {
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
            timer = nullptr;
        }
    }
};

namespace {

void ws_on_message(SoupWebsocketConnection *, gint type, GBytes *bytes, gpointer data) {
    auto self = lock<web_socket>(data);
    if (!self) return;
    message msg;
    msg.binary = type == SOUP_WEBSOCKET_DATA_BINARY;
    if (bytes) {
        gsize size = 0;
        auto *p = static_cast<const std::uint8_t *>(g_bytes_get_data(bytes, &size));
        if (p) msg.bytes.assign(p, p + size);
    }
    // Delivered directly, without posting, because libsoup's signals already arrive on the loop
    // thread.
    self->inner().deliver_messages(&msg);
}

void ws_on_error(SoupWebsocketConnection *, GError *error, gpointer data) {
    auto self = lock<web_socket>(data);
    if (!self) return;
    self->inner().deliver_error(error ? error->message : "WebSocket error");
}

void ws_on_closed(SoupWebsocketConnection *, gpointer data) {
    if (auto self = lock<web_socket>(data)) self->inner().deliver_closed();
}

// Reports nothing itself. It cancels the attempt, and ws_connected then sees timed_out and gives
// the timeout as the reason instead of the cancellation.
gboolean ws_timeout(gpointer data) {
    auto self = lock<web_socket>(data);
    if (self) {
        auto &d = self->inner();
        d.timed_out = true;
        if (d.cancel) g_cancellable_cancel(d.cancel);
    }
    return G_SOURCE_REMOVE;
}

void ws_connected(GObject *source, GAsyncResult *result, gpointer data) {
    GError *err = nullptr;
    SoupWebsocketConnection *conn = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &err);
    auto self = lock<web_socket>(data);
    // An asynchronous call has no destroy function for its data, so the box is freed here, on the
    // one path each attempt ends in.
    delete static_cast<weak_box<web_socket> *>(data);
    if (!self) {
        if (conn) g_object_unref(conn);
        if (err) g_error_free(err);
        return;
    }
    auto &d = self->inner();
    d.stop_timer();
    if (!conn) {
        std::string why = d.timed_out ? "connection timed out" : err ? err->message : "connection failed";
        if (err) g_error_free(err);
        // An attempt cancelled by close() is what the user asked for and not an error; the closing
        // is reported in both cases.
        if (!d.closing) d.deliver_error(why);
        d.deliver_closed();
        return;
    }
    d.conn = conn;
    soup_websocket_connection_set_keepalive_interval(conn, static_cast<guint>(d.ping_interval_s));
    // Incoming messages are limited to 1 MiB (1048576 bytes).
    soup_websocket_connection_set_max_incoming_payload_size(conn, 1 << 20);
    d.handlers.push_back(connect(conn, "message", G_CALLBACK(ws_on_message), self));
    d.handlers.push_back(connect(conn, "error", G_CALLBACK(ws_on_error), self));
    d.handlers.push_back(connect(conn, "closed", G_CALLBACK(ws_on_closed), self));
    // close() came while the connection was being made and the cancellation was too late. The
    // handlers are already connected, so the closing is still reported, while on_open is never
    // called.
    if (d.closing) {
        soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        return;
    }
    d.open = true;
    d.deliver_open();
}

}  // namespace

std::shared_ptr<web_socket> web_socket::create() {
    // Starts the threads now, so that a failing media framework throws here and not in a later
    // call.
    runtime::get();
    return std::make_shared<web_socket>(std::make_unique<detail>());
}

web_socket::web_socket(std::unique_ptr<detail> d) : d_(std::move(d)) {}

web_socket::~web_socket() {
    SoupSession *session = d_->session;
    SoupWebsocketConnection *conn = d_->conn;
    GCancellable *cancel = d_->cancel;
    GSource *timer = d_->timer;
    std::vector<gulong> handlers = std::move(d_->handlers);
    // Everything is released on the loop thread, in an order that stops the sources of events
    // first. An attempt still running ends in ws_connected, which finds the weak pointer expired
    // and drops the result.
    post([session, conn, cancel, timer, handlers] {
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        if (cancel) {
            g_cancellable_cancel(cancel);
            g_object_unref(cancel);
        }
        if (conn) {
            for (gulong h : handlers) g_signal_handler_disconnect(conn, h);
            if (soup_websocket_connection_get_state(conn) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            g_object_unref(conn);
        }
        if (session) g_object_unref(session);
    });
}

// The URL is checked on the caller's thread, where it can throw; all that follows is reported
// through the callbacks. The attempt holds just a weak pointer, so the caller has to keep the
// socket alive.
void web_socket::open(const std::string &url, int timeout_ms, int ping_interval_s) {
    if (url.rfind("ws://", 0) != 0 && url.rfind("wss://", 0) != 0)
        throw std::invalid_argument("unsupported URL scheme (ws:// or wss:// only)");
    GError *err = nullptr;
    if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, &err)) {
        std::string why = err ? err->message : "invalid URL";
        if (err) g_error_free(err);
        throw std::invalid_argument(why);
    }
    auto self = shared_from_this();
    post([self, url, timeout_ms, ping_interval_s] {
        auto &d = self->inner();
        // One attempt per object: a second open(), or one after close(), does nothing.
        if (d.session || d.closing) return;
        d.ping_interval_s = ping_interval_s;
        d.session = soup_session_new();
        SoupMessage *msg = soup_message_new("GET", url.c_str());
        if (!msg) {
            d.deliver_error("invalid URL");
            d.deliver_closed();
            return;
        }
        d.cancel = g_cancellable_new();
        d.timer = g_timeout_source_new(static_cast<guint>(timeout_ms));
        g_source_set_callback(d.timer, &ws_timeout, new weak_box<web_socket>{self}, &weak_box<web_socket>::free_plain);
        g_source_attach(d.timer, runtime::get().ctx);
        soup_session_websocket_connect_async(d.session, msg, nullptr, nullptr, G_PRIORITY_DEFAULT, d.cancel,
                                             &ws_connected, new weak_box<web_socket>{self});
        g_object_unref(msg);
    });
}

bool web_socket::is_open() const { return d_->open.load(); }

// True means queued for the loop thread, not sent: the connection is tested again there, and text
// for one that has begun closing in between is dropped.
bool web_socket::send(const std::string &text) {
    if (!d_->open.load()) return false;
    auto self = shared_from_this();
    post([self, text] {
        auto &d = self->inner();
        if (d.conn && soup_websocket_connection_get_state(d.conn) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_send_text(d.conn, text.c_str());
    });
    return true;
}

void web_socket::close() {
    auto self = shared_from_this();
    post([self] {
        auto &d = self->inner();
        if (d.closing) return;
        d.closing = true;
        if (d.conn) {
            // The end then comes with libsoup's "closed" signal, after the closing handshake.
            if (soup_websocket_connection_get_state(d.conn) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(d.conn, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        } else if (d.cancel) {
            // ws_connected finishes the job and reports the closing. After an attempt that has
            // already failed this has no effect.
            g_cancellable_cancel(d.cancel);
        } else {
            // Never opened, so no library event will follow and the closing is reported from here.
            d.deliver_closed();
        }
    });
}

// Unlike the data channel's, this callback has to be set before the connection is made: an opening
// that found no listener is not reported later.
void web_socket::on_open(std::function<void()> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_open = std::move(cb);
}
void web_socket::on_error(std::function<void(std::string)> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_error = std::move(cb);
}
void web_socket::on_closed(std::function<void()> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_closed = std::move(cb);
    // The socket ended before there was a listener, so the report is made now, posted because m is
    // held here.
    if (d_->closed_pending && !d_->closed_done) {
        auto self = shared_from_this();
        post([self] { self->inner().deliver_closed(); });
    }
}
void web_socket::on_message(std::function<void(message)> cb) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_message = std::move(cb);
    if (!d_->held.empty()) {
        auto self = shared_from_this();
        post([self] { self->inner().deliver_messages(nullptr); });
    }
}
// Held messages and the closing flags stay: what a cleared callback has already been told is not
// repeated to a new one, while an unreported closing still is.
void web_socket::reset_callbacks() {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->cb_open = nullptr;
    d_->cb_closed = nullptr;
    d_->cb_error = nullptr;
    d_->cb_message = nullptr;
}

}  // namespace ferox::rtc
