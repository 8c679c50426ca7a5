#pragma once
// A signalling server whose every message the test writes itself: it takes
// WebSocket connections on any path of 127.0.0.1, records each one's path
// and the exact text of every frame it receives, and sends or closes only
// when the test says so.  For the client's reading rules, which a server
// that keeps the protocol never exercises.  Its GLib loop runs on a thread
// of its own.

#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferox::test {

class scripted_signal_server {
public:
    scripted_signal_server() = default;
    scripted_signal_server(const scripted_signal_server &) = delete;
    scripted_signal_server &operator=(const scripted_signal_server &) = delete;
    ~scripted_signal_server() { stop(); }

    // Called on the server's thread for each new connection (its index and
    // path), before any frame of it is read: the place to send a welcome.
    std::function<void(std::size_t, const std::string &)> on_connect;
    // Called on the server's thread for each text frame received (the
    // connection's index and the text), after it is recorded.
    std::function<void(std::size_t, const std::string &)> on_frame;

    bool start() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return started_; });
        return port_ != 0;
    }
    void stop() {
        if (!thread_.joinable()) return;
        if (port_) invoke([this] { g_main_loop_quit(loop_); });
        thread_.join();
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

    std::size_t connections() {
        std::lock_guard<std::mutex> lock(m_);
        return conns_.size();
    }
    std::string path(std::size_t i) {
        std::lock_guard<std::mutex> lock(m_);
        return i < conns_.size() ? conns_[i]->path : std::string();
    }
    std::vector<std::string> received(std::size_t i) {
        std::lock_guard<std::mutex> lock(m_);
        return i < conns_.size() ? conns_[i]->received : std::vector<std::string>();
    }
    // Sends a text frame on connection i; from the server's thread too.
    void send(std::size_t i, const std::string &text) {
        with_conn(i, [text](SoupWebsocketConnection *c) { soup_websocket_connection_send_text(c, text.c_str()); });
    }
    void send_binary(std::size_t i, const std::string &bytes) {
        with_conn(i, [bytes](SoupWebsocketConnection *c) {
            soup_websocket_connection_send_binary(c, bytes.data(), bytes.size());
        });
    }
    void close(std::size_t i) {
        with_conn(i, [](SoupWebsocketConnection *c) {
            soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        });
    }
    // Waits until connection i has received a frame holding `part`.
    bool wait_for(std::size_t i, const std::string &part, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, limit, [&] {
            if (i >= conns_.size()) return false;
            for (auto &r : conns_[i]->received)
                if (r.find(part) != std::string::npos) return true;
            return false;
        });
    }
    bool wait_connections(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, limit, [&] { return conns_.size() >= n; });
    }

private:
    struct conn {
        scripted_signal_server *owner;
        std::size_t index;
        SoupWebsocketConnection *ws;
        std::string path;
        std::vector<std::string> received;
    };

    void invoke(std::function<void()> fn) {
        auto *box = new std::function<void()>(std::move(fn));
        g_main_context_invoke_full(
            ctx_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            box, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    }
    template <class F>
    void with_conn(std::size_t i, F fn) {
        auto run = [this, i, fn] {
            SoupWebsocketConnection *ws = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (i < conns_.size()) ws = conns_[i]->ws;
            }
            if (ws && soup_websocket_connection_get_state(ws) == SOUP_WEBSOCKET_STATE_OPEN) fn(ws);
        };
        if (g_main_context_is_owner(ctx_)) run();
        else invoke(run);
    }

    static void on_message(SoupWebsocketConnection *, gint type, GBytes *message, gpointer data) {
        auto *c = static_cast<conn *>(data);
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        const char *p = static_cast<const char *>(g_bytes_get_data(message, &size));
        const std::string text(p ? p : "", p ? size : 0);
        {
            std::lock_guard<std::mutex> lock(c->owner->m_);
            c->received.push_back(text);
        }
        c->owner->cv_.notify_all();
        if (c->owner->on_frame) c->owner->on_frame(c->index, text);
    }
    static void on_websocket(SoupServer *, SoupServerMessage *, const char *path, SoupWebsocketConnection *ws,
                             gpointer data) {
        auto *self = static_cast<scripted_signal_server *>(data);
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(self->m_);
            index = self->conns_.size();
            self->conns_.push_back(std::make_unique<conn>(
                conn{self, index, SOUP_WEBSOCKET_CONNECTION(g_object_ref(ws)), path ? path : "", {}}));
            g_signal_connect(ws, "message", G_CALLBACK(on_message), self->conns_.back().get());
        }
        self->cv_.notify_all();
        if (self->on_connect) self->on_connect(index, path ? path : "");
    }

    void run() {
        ctx_ = g_main_context_new();
        g_main_context_push_thread_default(ctx_);
        loop_ = g_main_loop_new(ctx_, FALSE);
        SoupServer *server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
        soup_server_add_websocket_handler(server, "/", nullptr, nullptr, &on_websocket, this, nullptr);
        GError *err = nullptr;
        int port = 0;
        if (soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
            GSList *uris = soup_server_get_uris(server);
            if (uris) port = g_uri_get_port(static_cast<GUri *>(uris->data));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        } else if (err) {
            g_error_free(err);
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            port_ = port;
            started_ = true;
        }
        cv_.notify_all();
        if (port) g_main_loop_run(loop_);
        soup_server_disconnect(server);
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto &c : conns_) {
                g_signal_handlers_disconnect_by_data(c->ws, c.get());
                g_object_unref(c->ws);
            }
            conns_.clear();
        }
        g_object_unref(server);
        g_main_loop_unref(loop_);
        // What the closes left queued runs before the context goes.
        while (g_main_context_iteration(ctx_, FALSE)) {
        }
        g_main_context_pop_thread_default(ctx_);
        g_main_context_unref(ctx_);
    }

    std::thread thread_;
    GMainContext *ctx_ = nullptr;
    GMainLoop *loop_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false;
    int port_ = 0;
    std::vector<std::unique_ptr<conn>> conns_;
};

}  // namespace ferox::test
