#pragma once
// The packet handler of a machine that joined a host.  Each tick it sends
// its local packet to the host's datagram port, keeping a copy to send
// again, and takes the host's merged packet of the same tick; over its
// stream it asks for reloads and resends, leaves, and obeys the host's
// one-byte commands.  When the connection fails it falls back to single
// play.

#include <cstdint>

#include "shell/packet.h"

namespace ferox {

class game_client : public game_handler {
public:
    // Takes the stream; keeps its own copy of the host's datagram address.
    game_client(net_socket *stream, const net_address *host);
    ~game_client() override;

    int process_net() override;
    void add_engine_input() override;
    int input_missing() override;
    int start_reload() override;
    int end_reload(int disconnect) override;
    int kill_slackers() override;
    int quit() override;

    uint64_t milliseconds_since_last_packet() const;

private:
    int process_server_command();
    void restart_single_player();
    // Waits, within a bound, for one answer byte; false on failure.
    bool read_answer(uint8_t &byte);
    // Completes a command whose operands are still on their way, within
    // the same bound; false when it fails.
    bool finish_pending_command();

    net_socket *stream;
    net_address *host_address;
    int packet_received = 1;
    uint8_t retained[kDatagramBuffer] = {};
    bool retained_valid = false;
    uint64_t last_message;
    int pending_command = -1;  // a command whose operands have not come yet
};

}  // namespace ferox
