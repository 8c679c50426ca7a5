// ferox_signal_server: the signalling server of online play.
//
// A host connects a WebSocket to <prefix>/v1/rooms/host and is given a new
// room and its six-character code; a guest connects to <prefix>/v1/rooms/
// followed by the code.  The server welcomes each connection (its id, the
// host's id, the code and the STUN servers), tells the host when a guest
// arrives or leaves, and relays "signal" messages: within one room only,
// and from a guest only to its host.  It keeps no state beyond the open
// connections.
//
//   ferox_signal_server [--listen ADDRESS] [--port N] [--stun URL]...
//                       [--tls-cert FILE --tls-key FILE] [--port-file FILE]
//
// Without --tls-cert the server speaks plain ws:// (for a trusted network
// or behind a TLS proxy); the game accepts ws:// only for loopback and
// private addresses.

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// The room-code alphabet of the game's join screen: no 0, 1, I, O, U or V.
constexpr const char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTWXYZ23456789";
constexpr int kCodeLength = 6;
constexpr std::size_t kMaxRooms = 1000;
constexpr std::size_t kMaxGuestsPerRoom = 16;
constexpr std::size_t kMaxConnections = 4096;
constexpr guint64 kMaxMessageBytes = 65536;

struct client;

struct room {
    std::string code;
    client *host = nullptr;
    std::map<std::string, client *> guests;
};

struct client {
    SoupWebsocketConnection *conn = nullptr;
    std::string id;
    room *in = nullptr;
    bool is_host = false;
};

struct server_state {
    std::vector<std::string> stun_urls;
    std::map<std::string, std::unique_ptr<room>> rooms;
    std::set<client *> clients;
    std::mt19937_64 rng{std::random_device{}()};
    unsigned long long next_id = 1;
};

server_state state;

void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void send(client *c, const json &msg) {
    if (!c->conn || soup_websocket_connection_get_state(c->conn) != SOUP_WEBSOCKET_STATE_OPEN) return;
    const std::string text = msg.dump(-1, ' ', false, json::error_handler_t::replace);
    soup_websocket_connection_send_text(c->conn, text.c_str());
}

void refuse(client *c, const std::string &message) {
    send(c, {{"type", "error"}, {"message", message}});
    soup_websocket_connection_close(c->conn, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
}

std::string new_code() {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kCodeAlphabet) - 2);
    for (;;) {
        std::string code;
        for (int i = 0; i < kCodeLength; i++) code += kCodeAlphabet[pick(state.rng)];
        if (!state.rooms.count(code)) return code;
    }
}

// Ids are opaque to the game; they are never the word "host", which the
// game reserves.
std::string new_id() { return "p" + std::to_string(state.next_id++); }

json ice_servers() {
    json urls = json::array();
    for (auto &u : state.stun_urls) urls.push_back(u);
    return json::array({{{"urls", urls}}});
}

json welcome(const client *c) {
    return {{"type", "welcome"},
            {"id", c->id},
            {"hostId", c->in->host->id},
            {"code", c->in->code},
            {"iceServers", ice_servers()}};
}

bool valid_code(const std::string &code) {
    if (code.size() != kCodeLength) return false;
    for (char ch : code)
        if (!std::strchr(kCodeAlphabet, ch) || ch == 0) return false;
    return true;
}

// The part of the request path after the last "/v1/rooms/": "host" or a
// code; empty when the path does not have that form.
std::string room_request(const char *path) {
    const std::string p = path ? path : "";
    const std::string mark = "/v1/rooms/";
    const auto at = p.rfind(mark);
    if (at == std::string::npos) return {};
    std::string rest = p.substr(at + mark.size());
    if (rest.empty() || rest.find('/') != std::string::npos) return {};
    return rest;
}

void relay(client *from, const json &msg) {
    auto to_it = msg.find("to");
    if (to_it == msg.end() || !to_it->is_string()) return;
    const std::string to = to_it->get<std::string>();
    room *r = from->in;
    client *target = nullptr;
    if (r->host && r->host->id == to) {
        target = r->host;
    } else if (from->is_host) {
        auto g = r->guests.find(to);
        if (g != r->guests.end()) target = g->second;
    }
    // Guests speak only to their host, and nobody to a stranger.
    if (!target || target == from) return;
    json out = {{"type", "signal"}, {"from", from->id}};
    for (const char *key : {"signalType", "description", "candidate", "mid"}) {
        auto it = msg.find(key);
        if (it != msg.end()) out[key] = *it;
    }
    send(target, out);
}

void on_message(SoupWebsocketConnection *, gint type, GBytes *bytes, gpointer data) {
    auto *c = static_cast<client *>(data);
    if (type != SOUP_WEBSOCKET_DATA_TEXT || !c->in) return;
    gsize size = 0;
    const char *text = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    json msg = json::parse(text ? text : "", text ? text + size : nullptr, nullptr, false);
    if (!msg.is_object()) {
        log_line("%s: ignoring a message that is not a JSON object", c->id.c_str());
        return;
    }
    auto t = msg.find("type");
    if (t == msg.end() || !t->is_string()) return;
    if (t->get<std::string>() == "signal") relay(c, msg);
}

void leave(client *c) {
    room *r = c->in;
    c->in = nullptr;
    if (!r) return;
    if (c->is_host) {
        log_line("room %s closed by its host", r->code.c_str());
        r->host = nullptr;
        for (auto &[id, g] : r->guests) {
            g->in = nullptr;
            send(g, {{"type", "peer-left"}, {"id", c->id}});
            soup_websocket_connection_close(g->conn, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        }
        state.rooms.erase(r->code);
    } else {
        r->guests.erase(c->id);
        if (r->host) send(r->host, {{"type", "peer-left"}, {"id", c->id}});
    }
}

void on_closed(SoupWebsocketConnection *, gpointer data) {
    auto *c = static_cast<client *>(data);
    leave(c);
    state.clients.erase(c);
    g_signal_handlers_disconnect_by_data(c->conn, c);
    g_object_unref(c->conn);
    delete c;
}

void on_websocket(SoupServer *, SoupServerMessage *, const char *path, SoupWebsocketConnection *conn, gpointer) {
    auto *c = new client;
    c->conn = SOUP_WEBSOCKET_CONNECTION(g_object_ref(conn));
    c->id = new_id();
    state.clients.insert(c);
    soup_websocket_connection_set_max_incoming_payload_size(conn, kMaxMessageBytes);
    // Dead clients are noticed by missing pongs.
    soup_websocket_connection_set_keepalive_interval(conn, 20);
    soup_websocket_connection_set_keepalive_pong_timeout(conn, 60);
    g_signal_connect(conn, "message", G_CALLBACK(on_message), c);
    g_signal_connect(conn, "closed", G_CALLBACK(on_closed), c);

    if (state.clients.size() > kMaxConnections) return refuse(c, "signaling server is full");
    const std::string request = room_request(path);
    if (request.empty()) return refuse(c, "unknown request path");
    if (request == "host") {
        if (state.rooms.size() >= kMaxRooms) return refuse(c, "no room available");
        auto r = std::make_unique<room>();
        r->code = new_code();
        r->host = c;
        c->in = r.get();
        c->is_host = true;
        log_line("room %s opened", r->code.c_str());
        state.rooms[r->code] = std::move(r);
        send(c, welcome(c));
        return;
    }
    auto it = valid_code(request) ? state.rooms.find(request) : state.rooms.end();
    if (it == state.rooms.end()) return refuse(c, "room not found");
    room *r = it->second.get();
    if (r->guests.size() >= kMaxGuestsPerRoom) return refuse(c, "room is full");
    c->in = r;
    r->guests[c->id] = c;
    // The guest's welcome goes out before the host hears of it, so that the
    // host's offer can never overtake it.
    send(c, welcome(c));
    send(r->host, {{"type", "peer-joined"}, {"id", c->id}});
}

gboolean on_signal(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop *>(loop));
    return G_SOURCE_REMOVE;
}

[[noreturn]] void usage(const char *why) {
    std::fprintf(stderr,
                 "ferox_signal_server: %s\n"
                 "usage: ferox_signal_server [--listen ADDRESS] [--port N] [--stun URL]...\n"
                 "                           [--tls-cert FILE --tls-key FILE] [--port-file FILE]\n",
                 why);
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    std::string listen = "127.0.0.1", cert, key, port_file;
    long port = 8443;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--listen") listen = value();
        else if (arg == "--port") {
            const std::string v = value();
            char *end = nullptr;
            port = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || port < 0 || port > 65535) usage("--port takes 0..65535");
        } else if (arg == "--stun") {
            std::string url = value();
            if (url.rfind("stun:", 0) != 0) usage("--stun takes a stun: URL");
            state.stun_urls.push_back(url);
        } else if (arg == "--tls-cert") cert = value();
        else if (arg == "--tls-key") key = value();
        else if (arg == "--port-file") port_file = value();
        else usage(("unknown option " + arg).c_str());
    }
    if (cert.empty() != key.empty()) usage("--tls-cert and --tls-key go together");
    if (state.stun_urls.empty()) {
        // The game needs at least one; peers on one network need none that
        // answers.
        state.stun_urls.push_back("stun:" + listen + ":3478");
        log_line("no --stun given; announcing %s", state.stun_urls.back().c_str());
    }

    GError *err = nullptr;
    SoupServer *server = nullptr;
    if (!cert.empty()) {
        GTlsCertificate *tls = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &err);
        if (!tls) {
            std::fprintf(stderr, "ferox_signal_server: %s\n", err->message);
            return 1;
        }
        server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", tls, nullptr));
        g_object_unref(tls);
    } else {
        server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
    }
    soup_server_add_websocket_handler(server, "/", nullptr, nullptr, &on_websocket, nullptr, nullptr);

    GInetAddress *inet = g_inet_address_new_from_string(listen.c_str());
    if (!inet) usage("--listen takes a numeric address");
    GSocketAddress *addr = g_inet_socket_address_new(inet, static_cast<guint16>(port));
    g_object_unref(inet);
    const bool ok = soup_server_listen(server, addr, cert.empty() ? SoupServerListenOptions(0) : SOUP_SERVER_LISTEN_HTTPS,
                                       &err);
    g_object_unref(addr);
    if (!ok) {
        std::fprintf(stderr, "ferox_signal_server: cannot listen on %s:%ld: %s\n", listen.c_str(), port,
                     err->message);
        return 1;
    }
    GSList *uris = soup_server_get_uris(server);
    int bound = uris ? g_uri_get_port(static_cast<GUri *>(uris->data)) : static_cast<int>(port);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    const bool v6 = listen.find(':') != std::string::npos;
    std::printf("ferox_signal_server: listening on %s://%s%s%s:%d/\n", cert.empty() ? "ws" : "wss", v6 ? "[" : "",
                listen.c_str(), v6 ? "]" : "", bound);
    std::fflush(stdout);
    if (!port_file.empty()) {
        // Written whole under another name and moved, so that a reader never
        // sees half a number.
        const std::string tmp = port_file + ".tmp";
        FILE *f = std::fopen(tmp.c_str(), "w");
        if (!f || std::fprintf(f, "%d\n", bound) < 0 || std::fclose(f) != 0 ||
            std::rename(tmp.c_str(), port_file.c_str()) != 0) {
            std::fprintf(stderr, "ferox_signal_server: cannot write %s\n", port_file.c_str());
            return 1;
        }
    }

    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, &on_signal, loop);
    g_unix_signal_add(SIGTERM, &on_signal, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    soup_server_disconnect(server);
    g_object_unref(server);
    return 0;
}
