#pragma once
// Network play's settings and its start and end.  The configuration lives
// across the cycles of the game (hosting, joining and single play switch by
// restarting the cycle); everything else here lives for one cycle, from
// net_init at its start to net_uninit at its end:
//   prot        the chosen transport (null without networking)
//   comm_sock   host: the listening stream socket
//   game_sock   the game datagram socket
//   net_server  client: the host's address
//   game_face   the packet handler (the shell's global)
//   join_array  the join records, indexed by client id
// The shell reaches all of it through net_services (install_net_services).

#include <cstdint>

#include "bindings/services.h"

namespace ferox {

class net_protocol;
class net_socket;
class net_address;

// The host's stream port; its game datagram port is one above, and a
// client's the first free one of the 32 above that.
constexpr int kDefaultNetPort = 20202;
constexpr int kMaxNetPort = 32767;
// Local-network discovery answers on this port.
constexpr int kNotifyPort = 0x9090;
constexpr int kMaxClients = 32;

struct net_configuration : NetConfigState {
    net_configuration();

    uint16_t port = kDefaultNetPort;
    int32_t lobby_players = 1;

    // 3 into 1, 4 into 2, 5 into 0; other states stay.
    int notify_reset();
};

// A player who joined and waits for the next reload to be spawned.
struct join_record {
    int32_t client_id = 0;
    uint8_t tint = 0;
    uint8_t upper_tint = 0;
    char name[100] = {};
    char identity[33] = {};
    join_record *next = nullptr;
};

extern net_configuration *main_net_cfg;
extern net_protocol *prot;
extern net_socket *comm_sock;
extern net_socket *game_sock;
extern net_address *net_server;
extern join_record *join_array;
extern int local_client_number;
// The name under which this machine hosts (at most 49 characters).
extern char game_name[50];

// 1: networking is ready for this cycle; 0: none (single play goes on).
int net_init(int argc, char **argv);
// True when a configuration asks to start as a client.
int net_start();
bool net_game_active();
int net_client_number();
// 1: this machine now hosts (listening on `port`, datagrams on `port` + 1).
int become_server(const char *name);
void wait_min_players();
void disconnect_net_game();
void finish_net_game();
void net_uninit();
// 1 when a transport was shut down.
int kill_net();
void delete_net_config();

// Fills net_services with network play's answers.
void install_net_services();

}  // namespace ferox
