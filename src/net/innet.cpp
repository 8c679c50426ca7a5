// Network play's settings, the network options, choosing a transport, and
// starting and ending networking once per cycle.
#include "net/innet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "net/exchange.h"
#include "net/fault.h"
#include "net/gserver.h"
#include "net/lobby.h"
#include "net/net_log.h"
#include "net/protocol.h"
#include "net/remote_files.h"
#include "net/webrtc.h"
#include "platform/settings.h"
#include "shell/game.h"
#include "shell/packet.h"
#include "world/loader.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/innet.cpp";

// snprintf cuts what does not fit and still ends the text with a zero, so `to` holds at most size
// - 1 characters. A null `from` gives an empty text.
void copy_text(char *to, size_t size, const char *from) {
    std::snprintf(to, size, "%s", from ? from : "");
}

// A leading decimal integer, as the options are read; false when the text
// does not start with one.
bool leading_int(const char *text, long &value) {
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    // strtol leaves `end` at `text` when it found no digits. "80x" gives 80 and true, "x80" gives
    // false, so a caller that cares about the rest of the text has to look at it itself.
    return end != text;
}

// The translated text, or `name` itself while the symbol lookup is not installed or knows no such
// symbol, so the result is null only for a null `name`.
const char *language_text(const char *name) {
    const char *t = world_services.symbol_str ? world_services.symbol_str(name) : nullptr;
    return t ? t : name;
}

}  // namespace

net_configuration *main_net_cfg = nullptr;
net_protocol *prot = nullptr;
net_socket *comm_sock = nullptr;
net_socket *game_sock = nullptr;
net_address *net_server = nullptr;
join_record *join_array = nullptr;
int local_client_number = 0;
char game_name[50] = "Ferox Game";

// Runs when net_init finds no configuration, not once per cycle. It also writes the global
// `game_name`, replacing the default above. The size 19 leaves 18 characters of the player's name.
net_configuration::net_configuration() {
    copy_text(name, 19, settings.multiplayer.player_name.c_str());
    streamer_mode = settings.multiplayer.streamer_mode;
    copy_text(game_name, sizeof game_name, settings.multiplayer.server_name.c_str());
}

int net_configuration::notify_reset() {
    if (state == 3) state = 1;
    else if (state == 4) state = 2;
    else if (state == 5) state = 0;
    return 1;
}

// The options are written over a configuration that outlives the cycle, in the order they stand,
// so a later one wins over an earlier one. Each return of 0 comes before `prot` is set and before
// the handler and the join records are made; what earlier options changed in the configuration
// stays.
int net_init(int argc, char **argv) {
    net_log(kModule, "Initializing network system");
    local_client_number = 0;
    base = &local_base;
    // Kept when it exists: the state and the error marks of the cycle before decide below which
    // options still count.
    if (!main_net_cfg) {
        net_log(kModule, "Creating new network configuration");
        main_net_cfg = new net_configuration;
    }
    net_configuration &cfg = *main_net_cfg;
    // The settings' signalling server unless "-signal-server" names one.
    std::string signal_url = settings.multiplayer.signal_server;
    bool webrtc_guest = false;
    bool hosting = false, online_host = false;
    int debug_level = 0;

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (!std::strcmp(arg, "-nonet")) {
            net_log(kModule, "Network disabled via -nonet flag");
            std::printf("Net: Disabled (-nonet)\n");
            return 0;
        } else if (!std::strcmp(arg, "-port")) {
            if (!value || !leading_int(value, n) || n < 1 || n > kMaxNetPort) {
                net_log(kModule, "Invalid port specified: %s", value ? value : "missing value");
                std::fprintf(stderr, "Net: Bad value following -port, use 1..%d\n", kMaxNetPort);
                return 0;
            }
            i++;
            net_log(kModule, "Setting network port to %ld", n);
            cfg.port = static_cast<uint16_t>(n);
        } else if (!std::strcmp(arg, "-net")) {
            if (!value) continue;
            // The value is stepped over before the error test, so that an ignored option does not
            // leave its host name to be read as an option of its own.
            i++;
            // After a failed join or a lost host the next cycle plays alone
            // and says why; joining again at once would only restart the
            // cycle over and over while the host is not there.
            if (cfg.join_error || cfg.host_ended) continue;
            net_log(kModule, "Setting server host to %s", value);
            copy_text(cfg.server_host, sizeof cfg.server_host, value);
            // A room code and `online` left from an earlier cycle would make `webrtc_wanted` true
            // below and turn this plain join into room-code play.
            cfg.online = false;
            cfg.room_code[0] = 0;
            cfg.state = 2;
        } else if (!std::strcmp(arg, "-signal-server")) {
            if (!value) continue;
            i++;
            signal_url = value;
        } else if (!std::strcmp(arg, "-online-join")) {
            if (!value) continue;
            i++;
            if (cfg.join_error) continue;
            // The code goes into `server_host` too, because the search for the host further down
            // hands that field to the transport whatever kind of join it is.
            copy_text(cfg.server_host, sizeof cfg.server_host, value);
            copy_text(cfg.room_code, sizeof cfg.room_code, value);
            cfg.state = 2;
            cfg.online = true;
            webrtc_guest = true;
        } else if (!std::strcmp(arg, "-ndb")) {
            if (!value || !leading_int(value, n) || n < 1 || n > 3) {
                net_log(kModule, "Invalid debug level specified");
                std::fprintf(stderr, "Net: Bad value following -ndb, use 1..3\n");
                return 0;
            }
            i++;
            net_log(kModule, "Setting debug level to %ld", n);
            debug_level = static_cast<int>(n);
        } else if (!std::strcmp(arg, "-server")) {
            // become_server leaves `host_error` set when it fails. The option then changes
            // nothing, so the cycle after a failed start does not try to host again because of it.
            if (cfg.host_error) continue;
            net_log(kModule, "Setting state to SERVER");
            cfg.online = false;
            cfg.room_code[0] = 0;
            cfg.state = 1;
            hosting = true;
        } else if (!std::strcmp(arg, "-online")) {
            online_host = true;
        } else if (!std::strcmp(arg, "-min_players")) {
            // `n` is read only after leading_int has filled it. Unlike -port and -ndb, a bad value
            // here is reported and the old minimum stays, while networking goes on.
            const bool good = value && leading_int(value, n) && n >= 1 && n <= 8;
            if (!good) {
                net_log(kModule, "Invalid minimum players value: %ld", value ? n : 0L);
                std::fprintf(stderr, "bad value for min_players use 1..8\n");
            } else {
                net_log(kModule, "Setting minimum players to %ld", n);
                cfg.min_players = static_cast<uint8_t>(n);
            }
            if (value) i++;
        }
    }

    // "-online" makes the host that "-server" starts open a room of
    // room-code play instead of a local game, wherever it stands.
    if (online_host && hosting) {
        net_log(kModule, "Hosting an online room");
        cfg.online = true;
    }

    // Room-code play: a host with `online` on, a guest by "-online-join" or
    // a stored room code.  It runs only on the room-code transport.
    const bool webrtc_wanted = webrtc_guest || (cfg.online && (cfg.state == 1 || cfg.state == 2));
    if (webrtc_wanted && signal_url.rfind("ws://", 0) != 0 && signal_url.rfind("wss://", 0) != 0) {
        std::fprintf(stderr, "Net: Invalid signaling URL; expected ws:// or wss://\n");
        return 0;
    }

    // This has to come before the search below, where the room-code transport is asked whether it
    // is installed. A client whose state and code were stored by an earlier cycle is configured
    // here as well, without the option.
    if (webrtc_guest || (webrtc_wanted && cfg.state == 2)) webrtc.configure_client(signal_url, cfg.room_code);
    else if (webrtc_wanted) webrtc.configure_host(signal_url);

    net_log(kModule, "Searching for usable network protocols");
    // The loop does not stop at a match: each transport is logged, and the last installed one in
    // the list is taken. With room-code play wanted, nothing but `webrtc` can be chosen, and if it
    // is not installed the cycle has no networking.
    net_protocol *chosen = nullptr;
    for (net_protocol *p = net_protocol::transports(); p; p = p->next) {
        const bool installed = p->installed() != 0;
        net_log(kModule, "Protocol %s: %s", p->name(), installed ? "Installed" : "Not installed");
        std::fprintf(stderr, "Protocol %s : %s\n", installed ? "Installed" : "Not_installed", p->name());
        // Room-code play runs only on the room-code transport, which is
        // installed only while configured.
        if (installed && (!webrtc_wanted || p == &webrtc)) chosen = p;
    }
    if (!chosen) {
        net_log(kModule, "No network protocols available");
        std::fprintf(stderr, "Net: No network protocols installed\n");
        return 0;
    }
    net_log(kModule, "Selected protocol: %s", chosen->name());
    prot = apply_test_faults(chosen);
    prot->debug_level = debug_level;

    game_sock = nullptr;
    comm_sock = nullptr;
    if (cfg.state == 1 || cfg.state == 2) {
        net_log(kModule, "Using configured player name: %s", cfg.name);
        set_login(cfg.name);
    }

    if (cfg.state == 2) {
        net_log(kModule, "Initializing as client, looking for server: %s", cfg.server_host);
        std::printf("Attempting to locate server %s, please wait\n", cfg.server_host);
        const char *cursor = cfg.server_host;
        net_server = prot->get_node_address(cursor, kDefaultNetPort, 0);
        if (!net_server) {
            net_log(kModule, "Failed to locate server");
            std::printf("%s\n", language_text("unable_locate"));
            std::fflush(stdout);
            // A join that cannot start is a failure for whoever ran us.
            std::exit(1);
        }
        net_log(kModule, "Server located successfully");
        std::printf("Server located!  Please wait while data loads....\n");
    }

    start_file_manager(argc, argv, prot);

    net_log(kModule, "Creating game handler");
    // The plain handler stands for single play until hosting or joining replaces it;
    // net_game_active tells the two apart by exactly this type.
    delete game_face;
    game_face = new game_handler;
    delete[] join_array;
    join_array = new join_record[kMaxClients];

    net_log(kModule, "Initializing base memory structure");
    base->reset();
    tick_packet_lost = false;
    net_log(kModule, "Network initialization complete");
    return 1;
}

int net_start() {
    const int starting = main_net_cfg && main_net_cfg->state == 2;
    net_log(kModule, "Checking if game is starting from network: %d", starting);
    return starting;
}

bool net_game_active() {
    // The plain handler is exactly a game_handler; hosts and clients derive
    // from it.
    return game_face && typeid(*game_face) != typeid(game_handler);
}

int net_client_number() { return local_client_number; }

// Needs a transport, so net_init must have returned 1. The stream socket is opened first, then
// discovery is answered, then the datagram socket is opened one port higher (20202 and 20203 by
// default), and the handler is replaced last, so a failure leaves the former handler in place.
int become_server(const char *name) {
    net_log(kModule, "Attempting to become server: %s", name ? name : "");
    if (!main_net_cfg) return 0;
    net_configuration &cfg = *main_net_cfg;
    // Set before the first thing that can fail and cleared on the last lines, so that each early
    // return leaves the error behind for the next cycle.
    cfg.host_error = true;
    if (!prot) return 0;

    // The old listener goes before the new one is made, since both may want the same port.
    delete comm_sock;
    net_log(kModule, "Creating communication socket on port %d", cfg.port);
    comm_sock = prot->create_listen_socket(cfg.port, net_socket::SOCKET_STREAM);
    if (!comm_sock) {
        net_log(kModule, "Failed to create communication socket");
        return 0;
    }
    comm_sock->read_selectable();
    // The lobby and the overlay show the code from the configuration, so it is copied there once
    // the listening socket exists.
    if (cfg.online && webrtc.requested()) copy_text(cfg.room_code, sizeof cfg.room_code, webrtc.room_code().c_str());
    net_log(kModule, "Starting server notification on port 0x9090");
    prot->start_notify(kNotifyPort, name ? name : "", name ? static_cast<int>(std::strlen(name)) : 0);

    delete game_sock;
    net_log(kModule, "Creating game socket on port %d", cfg.port + 1);
    game_sock = prot->create_listen_socket(cfg.port + 1, net_socket::SOCKET_DATAGRAM);
    if (!game_sock) {
        net_log(kModule, "Failed to create game socket");
        // A host that failed to start answers discovery no longer.
        prot->end_notify();
        delete comm_sock;
        // find_lan_host takes a non-null `comm_sock` to mean that this machine hosts, so it must
        // not stay set after a failed start.
        comm_sock = nullptr;
        return 0;
    }
    game_sock->read_selectable();
    net_log(kModule, "Creating game server handler");
    delete game_face;
    game_face = new game_server;
    // The host plays as number 0; the client's side of the overlay relies on this when it looks
    // for the host's row.
    local_client_number = 0;
    cfg.host_error = false;
    return 1;
}

void wait_min_players() {
    net_log(kModule, "Waiting for minimum players");
    if (game_face) game_face->game_start_wait();
}

// Lets the handler say goodbye but keeps it, the sockets and the transport; finish_net_game is the
// one that also tears them down.
void disconnect_net_game() {
    if (game_face) game_face->quit();
}

// The handler must end the game while its sockets still exist, so net_uninit comes last. Only a
// host has finish_game; any other handler just quits.
void finish_net_game() {
    if (auto *server = dynamic_cast<game_server *>(game_face)) server->finish_game();
    else if (game_face) game_face->quit();
    net_uninit();
}

void net_uninit() {
    net_log(kModule, "Uninitializing network");
    close_player_status_overlay();
    kill_net();
}

// Each part is tested, deleted and set to null, so a second call finds nothing left to delete and
// returns 0. The handler goes first because it works with the sockets and the transport that
// follow.
int kill_net() {
    if (game_face || join_array || game_sock || comm_sock || net_server || prot)
        net_log(kModule, "Shutting down network");
    if (game_face) {
        net_log(kModule, "Deleting game handler");
        delete game_face;
        game_face = nullptr;
    }
    drop_incoming();
    // Emptied before the join records are freed, so that the list cannot go on pointing into them.
    base->join_list = nullptr;
    tick_packet_lost = false;
    if (join_array) {
        net_log(kModule, "Freeing join array");
        delete[] join_array;
        join_array = nullptr;
    }
    if (game_sock) {
        net_log(kModule, "Closing game socket");
        delete game_sock;
        game_sock = nullptr;
    }
    if (comm_sock) {
        net_log(kModule, "Closing communication socket");
        delete comm_sock;
        comm_sock = nullptr;
    }
    end_file_manager();
    if (net_server) {
        net_log(kModule, "Cleaning up server address");
        delete net_server;
        net_server = nullptr;
    }
    if (!prot) return 0;
    net_log(kModule, "Cleaning up protocol");
    prot->cleanup();
    // The transport is not deleted: it belongs to the list that net_init walks again in the next
    // cycle.
    prot = nullptr;
    return 1;
}

// The next net_init then starts from the settings again, with no state, error or room code carried
// over.
void delete_net_config() {
    delete main_net_cfg;
    main_net_cfg = nullptr;
}

}  // namespace ferox
