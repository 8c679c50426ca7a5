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

    // How long this machine's input took to come back merged: from sending
    // the input of a tick to taking the host's packet of that tick, in
    // microseconds.  Kept for the log line at the end of the game.
    struct round_trips {
        static constexpr int kBucketUs = 100;
        static constexpr int kBuckets = 4096;  // the last one holds the longer ones
        uint32_t histogram[kBuckets] = {};
        uint64_t count = 0, total_us = 0, max_us = 0;
        void add(uint64_t us);
        // The upper edge of the bucket that holds the q-th fraction (q in
        // per cent) of the samples.
        uint64_t percentile(int q) const;
    };
    const round_trips &input_round_trips() const { return trips; }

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
    uint64_t sent_at = 0;      // when the input of the current tick went out; 0 once its packet came
    round_trips trips;
};

}  // namespace ferox
