#pragma once
// The host's packet handler.  Each tick it merges the host's own commands
// and the input datagram of every joined client into one packet, and once
// nobody owes input it sends the merged packet to every joined client and
// marks it ready, so that every machine executes the same packet.  Over
// each client's stream it answers reload, resend and leave requests, and it
// takes new players in through the join handshake.
//
// Nothing a client sends is waited for: handshakes and stream commands are
// completed across service passes as their bytes arrive, and a client that
// leaves a message unfinished for the stream's time limit is dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/packet.h"

namespace ferox {

// Checks one client's input before it is merged: every player command names
// the client's own id and is complete; one sync value at most; nothing that
// only the host may send (removal, reload, difficulty, co-op restart, the
// end of the packet) and no unknown command.  False with the reason.
bool check_client_input(const uint8_t *data, int length, int client_id, std::string &why);

class game_server : public game_handler {
public:
    enum : uint8_t {
        JOINED = 0x01,
        RELOADING = 0x02,
        INPUT_OWED = 0x04,
        RELOAD_REQUESTED = 0x08,
        MARKED = 0x10,  // to be removed at the next merge
    };

    struct player_client {
        player_client(int id, const char *name, net_socket *stream, net_address *address);
        ~player_client();
        player_client(const player_client &) = delete;
        player_client &operator=(const player_client &) = delete;

        uint8_t flags = INPUT_OWED;
        int id;
        std::string name;
        std::string identity;
        uint64_t last_activity;
        net_socket *stream;    // owned
        net_address *address;  // where it receives game datagrams, owned
        player_client *next = nullptr;
        int pending_command = -1;  // a command whose operand has not come yet

        bool has(uint8_t f) const { return (flags & f) != 0; }
    };

    struct client_status {
        int id;
        std::string name;
        uint64_t ms_since_activity;
    };

    game_server();
    ~game_server() override;

    int process_net() override;
    void add_engine_input() override;
    int input_missing() override;
    int start_reload() override;
    int end_reload(int disconnect) override;
    int add_client(int type, net_socket *stream, net_address *address) override;
    int kill_slackers() override;
    int quit() override;
    void game_start_wait() override;

    bool kick_client(int id);
    std::vector<client_status> client_statuses() const;
    bool isa_client(int id) const;
    int total_players() const;
    void send_lobby_status();
    void send_lobby_start();
    void finish_game();
    player_client *first_client() const { return clients; }
    bool lobby_is_open() const { return lobby_open != 0; }

private:
    // A joining machine whose handshake is still on its way.
    struct joiner {
        net_socket *stream;
        net_address *address;
        int name_length = -1;  // -1 until its length byte came
    };

    void check_collection_complete();
    void check_reload_wait();
    void add_client_input(const uint8_t *data, int length, player_client *c);
    int process_client_command(player_client *c);
    void service_joiners();
    // 1 done (joined or refused), 0 still waiting.
    int advance_joiner(joiner &j);
    void remove_client(player_client *c);
    void send_to_client(player_client *c, const uint8_t *packet);
    void mark(player_client *c);
    void restart_single_player();
    // Handshake done, player not yet spawned by a reload.
    bool waiting_to_join(const player_client *c) const;

    player_client *clients = nullptr;
    std::vector<joiner> joiners;
    int packet_sent = 1;
    int reload_in_progress = 0;
    uint8_t lobby_open = 0;
};

// The fall-back of a machine that lost its network: the next cycle runs in
// single play, and the tick's packet is ready so that no wait blocks.  That
// packet holds only what had come of the tick when the network went, a
// tick no other machine runs: `tick_packet_lost` says so until the tick's
// wait takes it (or the network is shut down or started again).  A client
// whose host ended the game sets it too.
void fall_back_to_single_play(bool host_lost);
extern bool tick_packet_lost;

}  // namespace ferox
