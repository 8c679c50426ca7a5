/*
 * Builds one tick's packet in wire form and turns it over at the tick's end. Commands are appended
 * behind a five-byte header, each append moving the length field on, until get_inputs_from_server
 * copies the data out and empties the buffer. The whole exchange works on the record base points
 * to, unless hooks in net_services take it over. Appending leaves the tick and checksum bytes
 * alone, so a datagram is sealed after its last append and checked before its data are used.
 */
#include "shell/packet.h"

#include <cstring>

#include "bindings/services.h"

namespace ferox {

packet_record local_base;
packet_record *base = &local_base;
game_handler *game_face = nullptr;

void packet_record::reset() {
    set_datagram_length(packet, 0);
    input_state = INPUT_COLLECTING;
    current_tick = 0;
    join_list = nullptr;
}

uint16_t datagram_checksum(const uint8_t *d, int size) {
    unsigned s1 = 0, s2 = 0;
    for (int i = 0; i < size; i++) {
        // The field cannot cover itself, so its two bytes count as zero and a sealed datagram can
        // be summed in place. The bytes 1, 0, x, x, 7, 9 give s1 = 17 and s2 = 29, hence 17 * 256
        // + 29 = 4381.
        const unsigned byte = i == 2 || i == 3 ? 0 : d[i];
        s1 = (s1 + byte) & 0xff;
        s2 = (s2 + s1) & 0xff;
    }
    return static_cast<uint16_t>(s1 << 8 | s2);
}

void seal_datagram(uint8_t *d, int tick) {
    // The tick goes in first because the checksum covers byte 4.
    d[4] = static_cast<uint8_t>(tick);
    const uint16_t sum = datagram_checksum(d, datagram_length(d) + kDatagramHeader);
    d[2] = static_cast<uint8_t>(sum);
    d[3] = static_cast<uint8_t>(sum >> 8);
}

bool append_byte(uint8_t *d, uint8_t byte) {
    const int n = datagram_length(d);
    if (n > kMaxPacketData - 1) return false;
    d[kDatagramHeader + n] = byte;
    set_datagram_length(d, n + 1);
    return true;
}

bool append_whole(uint8_t *d, const uint8_t *bytes, int count) {
    const int n = datagram_length(d);
    // A negative count would pass the room test and shrink the packet, so it is refused by itself.
    if (count < 0 || n + count > kMaxPacketData) return false;
    if (count > 0) std::memcpy(d + kDatagramHeader + n, bytes, static_cast<size_t>(count));
    set_datagram_length(d, n + count);
    return true;
}

datagram_verdict check_datagram(const uint8_t *d, int size_read) {
    // The length field may be read only when a whole header has arrived.
    if (size_read < kDatagramHeader) return datagram_verdict::bad_size;
    const int n = datagram_length(d);
    // A 1024-byte datagram could claim 1019 data bytes and still match its
    // size: no packet holds more than 1018.
    if (n > kMaxPacketData || size_read != n + kDatagramHeader) return datagram_verdict::bad_size;
    const uint16_t stored = static_cast<uint16_t>(d[2] | d[3] << 8);
    if (datagram_checksum(d, size_read) != stored) return datagram_verdict::bad_checksum;
    return datagram_verdict::ok;
}

void game_handler::add_engine_input() { base->input_state = INPUT_READY; }

void send_local_request() {
    if (net_services.send_local_request) {
        net_services.send_local_request();
        return;
    }
    base->input_state = INPUT_READY;
}

int get_inputs_from_server(uint8_t *out) {
    if (net_services.get_inputs_from_server) return net_services.get_inputs_from_server(out);
    uint8_t *p = base->packet;
    int n = datagram_length(p);
    if (n > kMaxPacketData) n = 0;  // never written so; the record is ours
    // The copy takes the header too, so it must come before the length is set to zero. input_state
    // is left as it was.
    std::memcpy(base->last_packet, p, static_cast<size_t>(n + kDatagramHeader));
    std::memcpy(out, datagram_data(p), static_cast<size_t>(n));
    set_datagram_length(p, 0);
    return n;
}

}  // namespace ferox
