// The calls the shell makes every tick and at joining: servicing the
// transport and the streams that reach the host, the join handshake of a
// joining machine, handing the local input to the handler and waiting for
// the tick's merged packet.
#include "net/exchange.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "net/gclient.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/lobby.h"
#include "net/net_log.h"
#include "net/protocol.h"
#include "net/remote_files.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "world/level.h"
#include "world/loader.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/innet.cpp";
constexpr uint64_t kMissMs = 250;

void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

int get16(const uint8_t *p) { return p[0] | p[1] << 8; }

bool valid_identity(const std::string &id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!std::strchr("0123456789abcdef", c) || !c) return false;
    return true;
}

void replace_handler(game_handler *next) {
    delete game_face;
    game_face = next;
}

// Streams that connected to the host and have not sent their first byte.
struct incoming {
    net_socket *stream;
    net_address *peer;
};
std::vector<incoming> waiting;

// The first byte of a stream to the host says what the peer wants: the
// file server takes the file requests, the handler the game clients.
// It is never waited for: a stream whose byte is late stays here, and one
// that sends nothing for the stream's time limit is dropped.
void dispatch_incoming() {
    for (size_t i = 0; i < waiting.size();) {
        incoming in = waiting[i];
        const int r = in.stream->ready(1);
        if (r == 0) {
            i++;
            continue;
        }
        waiting.erase(waiting.begin() + static_cast<long>(i));
        uint8_t type = 0;
        if (r < 0 || in.stream->read(&type, 1) != 1) {
            net_log(kModule, "Failed to read client type");
            delete in.stream;
            delete in.peer;
            continue;
        }
        net_log(kModule, "Processing new connection, client type: %d", type);
        if (type == '2') net_log(kModule, "NFS client connected");
        else if (type == '4') net_log(kModule, "CRC waiter client connected");
        else if (type == '5') net_log(kModule, "LSF waiter client connected");
        else net_log(kModule, "Game client connected, type: %d", type);
        if (fman && fman->take_stream(type, in.stream, in.peer)) continue;
        if (game_face && game_face->add_client(type, in.stream, in.peer)) continue;
        net_log(kModule, "Failed to add game client");
        delete in.stream;
        delete in.peer;
    }
}

void accept_incoming() {
    net_log(kModule, "New connection incoming");
    net_address *peer = nullptr;
    net_socket *s = comm_sock->accept(peer);
    if (!s) {
        delete peer;
        return;
    }
    s->read_selectable();
    waiting.push_back({s, peer});
}

}  // namespace

void drop_incoming() {
    for (incoming &in : waiting) {
        delete in.stream;
        delete in.peer;
    }
    waiting.clear();
}

void service_net_request() {
    if (!prot || prot->select(false) <= 0) return;
    if (comm_sock && comm_sock->ready_to_read()) accept_incoming();
    dispatch_incoming();
    if (game_face && !game_face->process_net()) {
        net_log(kModule, "Game face processing failed, creating new handler");
        replace_handler(new game_handler);
    }
    if (fman) fman->process_net();
}

void net_send_local_request() {
    if (!prot) {
        base->input_state = INPUT_READY;
        return;
    }
    if (current_level) base->current_tick = static_cast<int16_t>(current_level->tick_counter & 0xff);
    if (game_face) game_face->add_engine_input();
    else base->input_state = INPUT_READY;
}

int net_get_inputs(uint8_t *out) {
    bool given_up = false;
    if (prot && base->input_state != INPUT_READY) {
        uint64_t start = clock_ms();
        int misses = 0;
        network_wait_window window;
        while (base->input_state != INPUT_READY) {
            if (!prot) {
                net_log(kModule, "Protocol lost while waiting for input");
                base->input_state = INPUT_READY;
                return 0;
            }
            service_net_request();
            if (base->input_state == INPUT_READY) break;
            if (clock_ms() - start > kMissMs) {
                net_log(kModule, "Missed packet, requesting resend");
                if (prot->debug_level > 1) std::fprintf(stderr, "(missed packet)\n");
                if (game_face) game_face->input_missing();
                start = clock_ms();
                if (++misses == kWaitWindowMisses) {
                    net_log(kModule, "Connection appears dead, showing abort dialog");
                    window.open(network_wait_window::wait::input);
                }
                if (misses == kSlackMisses && game_face && typeid(*game_face) == typeid(game_server)) {
                    net_log(kModule, "Nobody was kicked: dropping the clients still waited for");
                    game_face->kill_slackers();
                }
            }
            // A quit ends the wait without the tick's packet (what has come
            // of it is no tick any other machine runs).
            if ((window.is_open() && base->input_state != INPUT_READY && !window.pass()) ||
                application_quit_requested()) {
                base->input_state = INPUT_READY;
                set_datagram_length(base->packet, 0);
                given_up = true;
                break;
            }
            game_clock.delay_ms(1);
        }
        if (window.is_open()) {
            net_log(kModule, "Cleaning up abort dialog");
            window.close();
            // Keys released while the window had the events would stay
            // held.
            if (the_game)
                the_game->forget_held_keys();
            else
                reset_input_sources();
        }
    }
    if (tick_packet_lost) {
        tick_packet_lost = false;
        given_up = true;
    }
    if (given_up) {
        set_datagram_length(base->packet, 0);
        return -1;
    }
    uint8_t *p = base->packet;
    int n = datagram_length(p);
    if (n > kMaxPacketData) n = 0;
    std::memcpy(base->last_packet, p, static_cast<size_t>(n + kDatagramHeader));
    std::memcpy(out, datagram_data(p), static_cast<size_t>(n));
    set_datagram_length(p, 0);
    return n;
}

bool net_input_ready() { return !prot || base->input_state == INPUT_READY; }

void request_net_input_resend() {
    if (prot && game_face) game_face->input_missing();
}

int reload_start() {
    net_log(kModule, "Starting reload process");
    return prot && game_face ? game_face->start_reload() : 0;
}

int reload_end() {
    net_log(kModule, "Ending reload process");
    return prot && game_face ? game_face->end_reload(0) : 0;
}

int request_server_entry() {
    net_log(kModule, "Requesting server entry");
    if (!prot || !main_net_cfg) return 0;
    net_configuration &cfg = *main_net_cfg;
    cfg.lobby_wait = false;
    if (!net_server) {
        net_log(kModule, "No server address available");
        return 0;
    }
    if (game_sock) {
        net_log(kModule, "Cleaning up existing game socket");
        delete game_sock;
        game_sock = nullptr;
    }
    std::printf("Joining game in progress, hang on....\n");
    int port = cfg.port + 2;
    for (; port <= cfg.port + 33 && port <= 65535; port++) {
        net_log(kModule, "Creating game socket on port %d", port);
        game_sock = prot->create_listen_socket(port, net_socket::SOCKET_DATAGRAM);
        if (game_sock) break;
    }
    if (!game_sock) {
        net_log(kModule, "Failed to create game socket");
        return 0;
    }
    game_sock->read_selectable();
    net_log(kModule, "Connecting to server");
    net_socket *s = prot->connect_to_server(net_server, net_socket::SOCKET_STREAM);
    if (!s) {
        net_log(kModule, "Failed to connect to server");
        std::fprintf(stderr, "unable to connect to server\n");
        return 0;
    }
    auto fail = [&](const char *why) {
        net_log(kModule, "%s", why);
        delete s;
        return 0;
    };
    net_log(kModule, "Sending client type");
    const uint8_t type = '6';
    uint8_t reply = 0;
    if (s->write(&type, 1) != 1 || s->read(&reply, 1) != 1) return fail("Failed to exchange registration data");
    if (reply == 7) {
        cfg.server_full = true;
        return fail("Server full - max players reached");
    }
    if (reply != 6) {
        const char *t = world_services.symbol_str ? world_services.symbol_str("server_not_reg") : nullptr;
        std::fprintf(stderr, "%s\n", t ? t : "server_not_reg");
        return fail("Server not registered");
    }
    net_log(kModule, "Server registered successfully");
    const char *login = get_login();
    const std::string name = login && *login ? login : "unknown";
    net_log(kModule, "Sending client info - username: %s", name.c_str());
    const std::string &identity = settings.multiplayer.player_id;
    if (!valid_identity(identity)) return fail("Failed to exchange client information");

    uint8_t step3[256 + 36];
    const int L = static_cast<int>(name.size()) + 1;
    step3[0] = static_cast<uint8_t>(L);
    std::memcpy(step3 + 1, name.c_str(), static_cast<size_t>(L));
    std::memcpy(step3 + 1 + L, identity.data(), 32);
    const auto tint = [](int t) { return static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t); };
    step3[1 + L + 32] = tint(settings.general.player_lower_skin);
    step3[1 + L + 33] = tint(settings.general.player_upper_skin);
    put16(step3 + 1 + L + 34, port);
    const int size3 = 1 + L + 36;
    uint8_t step4[8 + 2];
    if (s->write(step3, size3) != size3 || s->read(step4, sizeof step4) != static_cast<int>(sizeof step4))
        return fail("Failed to exchange client information");
    const int id = get16(step4 + 8);
    if (id == 0) return fail("Failed to exchange client information");

    net_log(kModule, "Client registration complete - assigned number: %d", id);
    cfg.kills_to_win = static_cast<uint16_t>(get16(step4 + 2));
    cfg.coop = step4[4] == 1;
    cfg.lobby_wait = step4[5] != 0;
    cfg.lobby_players = step4[6];
    cfg.max_players = static_cast<int8_t>(step4[7]);
    net_address *host = net_server->copy();
    host->set_port(get16(step4));
    net_log(kModule, "Creating game client handler");
    replace_handler(new game_client(s, host));
    delete host;
    local_client_number = id;
    return id;
}

void wait_for_server_lobby() {
    // Without the lobby window the client only services the network until
    // the host starts the game (or this machine is asked to quit).
    while (main_net_cfg && main_net_cfg->lobby_wait && !main_net_cfg->restart_state() &&
           !application_quit_requested()) {
        update_client_lobby_window();
        service_net_request();
        game_clock.delay_ms(1);
    }
    close_client_lobby_window();
}

void net_kill_slackers() {
    net_log(kModule, "Killing slack clients");
    if (!prot || !game_face) return;
    if (!game_face->kill_slackers()) {
        net_log(kModule, "Recreating game handler after slack cleanup");
        replace_handler(new game_handler);
    }
}

}  // namespace ferox
