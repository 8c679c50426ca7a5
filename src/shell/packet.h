#pragma once
// The packet record and the game datagram.  Every machine runs the same
// simulation from the same stream of player commands: the commands of one
// tick travel in one packet, which the local machine collects in the
// record's current packet, hands to the network handler, and later gets
// back (merged with the other machines' commands in a network game) to
// execute.  In single play the plain handler marks the packet ready at once
// and it is executed at the next tick.
//
// A packet is kept in its wire form, the game datagram (little-endian):
//   offset 0  u16  N, the number of data bytes, 0 .. 1018
//   offset 2  u16  checksum over all N + 5 bytes with this field zero
//   offset 4  u8   tick: the low 8 bits of the sender's current tick
//   offset 5  N    packet commands (world/packet.h)

#include <cstdint>

namespace ferox {

class net_socket;
class net_address;
struct join_record;

constexpr int kDatagramHeader = 5;
constexpr int kMaxPacketData = 1018;
// Room of a datagram buffer; a datagram itself is at most 1023 bytes.
constexpr int kDatagramBuffer = 1024;

enum packet_input_state : uint16_t {
    INPUT_COLLECTING = 0,
    INPUT_READY = 1,     // the packet of this tick is complete and may be executed
    INPUT_RELOADING = 2,
};

struct packet_record {
    uint8_t packet[kDatagramBuffer] = {};       // the tick being collected
    uint8_t last_packet[kDatagramBuffer] = {};  // the packet last handed out
    uint16_t input_state = INPUT_COLLECTING;
    int16_t current_tick = 0;                   // 0 .. 255
    join_record *join_list = nullptr;           // players waiting to be spawned

    // Empties the current packet and forgets state and tick (the start of a
    // cycle, and network play's start).
    void reset();
};

extern packet_record local_base;
extern packet_record *base;

// --- The datagram form ------------------------------------------------------

inline int datagram_length(const uint8_t *d) { return d[0] | d[1] << 8; }
inline void set_datagram_length(uint8_t *d, int n) {
    d[0] = static_cast<uint8_t>(n);
    d[1] = static_cast<uint8_t>(n >> 8);
}
inline uint8_t *datagram_data(uint8_t *d) { return d + kDatagramHeader; }
inline const uint8_t *datagram_data(const uint8_t *d) { return d + kDatagramHeader; }

// The checksum of the first `size` bytes with the checksum field counted as
// zero: two running sums modulo 256, s1 of the bytes and s2 of s1; the
// value is s1 * 256 + s2 (stored little-endian: byte 2 holds s2).
uint16_t datagram_checksum(const uint8_t *d, int size);
// Sets the tick byte and the checksum field before the packet is sent.
void seal_datagram(uint8_t *d, int tick);

// Appends one byte while N is at most 1017; false when it did not fit.
bool append_byte(uint8_t *d, uint8_t byte);
// Appends a whole command (or a client's whole input) only when all of it
// fits within 1018 data bytes; false, and nothing appended, otherwise.
bool append_whole(uint8_t *d, const uint8_t *bytes, int count);

// The receive checks, in order: the size read is exactly N + 5 with N at
// most 1018, then the checksum.  (The tick is each receiver's own rule.)
enum class datagram_verdict { ok, bad_size, bad_checksum };
datagram_verdict check_datagram(const uint8_t *d, int size_read);

// --- The network handler ----------------------------------------------------

// The handler of the tick's packets.  This base class is itself the plain
// handler of single play: a packet is ready as soon as the local input is
// in, and nothing goes over a network.  Network play derives the host's
// and the client's handlers from it.
class game_handler {
public:
    game_handler() = default;
    game_handler(const game_handler &) = delete;
    game_handler &operator=(const game_handler &) = delete;

    // 0: the handler failed.
    virtual int process_net() { return 1; }
    // The local commands of this tick are in the current packet.
    virtual void add_engine_input();
    // No packet for a while: ask for it again.
    virtual int input_missing() { return 1; }
    virtual int start_reload() { return 1; }
    // 1: the reload finished.
    virtual int end_reload(int /*disconnect*/) { return 1; }
    // 1: the handler took over an incoming stream (the plain one never does,
    // so the stream is closed).
    virtual int add_client(int /*type*/, net_socket *, net_address *) { return 0; }
    // 0: replace the handler.
    virtual int kill_slackers() { return 1; }
    virtual int quit() { return 1; }
    // The host's lobby.
    virtual void game_start_wait() {}
    virtual ~game_handler() = default;
};

// The handler in use; network play replaces it.  Null while no network
// layer has made one: single play then behaves as with the plain handler.
extern game_handler *game_face;

// --- Single play's half of the exchange ---------------------------------------

// Hands the packet of this tick to the network layer, or, without one,
// marks it ready.
void send_local_request();
// Gives the packet to execute for this tick: its data are copied to `out`
// (room for kDatagramBuffer bytes); the current packet is kept as the last
// packet and emptied.  Returns the number of data bytes.
int get_inputs_from_server(uint8_t *out);

}  // namespace ferox
