// The game datagram: its checksum, the receive checks, the fill rules, and
// single play's packet that comes straight back at the next tick.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bindings/services.h"
#include "shell/packet.h"

using namespace ferox;

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t checksum_of(Bytes b) { return datagram_checksum(b.data(), static_cast<int>(b.size())); }

// A sealed datagram with the given data bytes.
Bytes datagram(const Bytes &data, int tick) {
    Bytes d(kDatagramBuffer, 0);
    set_datagram_length(d.data(), static_cast<int>(data.size()));
    std::memcpy(d.data() + kDatagramHeader, data.data(), data.size());
    seal_datagram(d.data(), tick);
    d.resize(data.size() + kDatagramHeader);
    return d;
}

TEST(Datagram, ChecksumVectors) {
    struct {
        Bytes bytes;
        uint16_t sum;
    } cases[] = {
        {{0x02, 0x00, 0x00, 0x00, 0x03, 0x0B, 0x05}, 0x1532},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, 0x0000},
        {{0x00, 0x00, 0x00, 0x00, 0x07}, 0x0707},
        // The checksum field itself counts as zero whatever it holds.
        {{0x02, 0x00, 0xAA, 0xBB, 0x03, 0x0B, 0x05}, 0x1532},
    };
    for (const auto &c : cases) EXPECT_EQ(checksum_of(c.bytes), c.sum);

    // Stored little-endian: byte 2 holds s2, byte 3 holds s1.
    Bytes d = datagram({0x0B, 0x05}, 3);
    EXPECT_EQ(d[2], 0x32);
    EXPECT_EQ(d[3], 0x15);
    EXPECT_EQ(d[4], 3);
}

TEST(Datagram, ReceiveChecksDropWhatIsNotExactlyOnePacket) {
    const Bytes good = datagram({11, 0x34, 0x12, 6, 0, 'a'}, 9);
    const int size = static_cast<int>(good.size());
    EXPECT_EQ(check_datagram(good.data(), size), datagram_verdict::ok);

    // One byte short or long, with a correct checksum.
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(check_datagram(good.data(), size - 1), datagram_verdict::bad_size);
    EXPECT_EQ(check_datagram(longer.data(), size + 1), datagram_verdict::bad_size);
    EXPECT_EQ(check_datagram(good.data(), 3), datagram_verdict::bad_size);

    // Either checksum byte wrong.
    for (int byte : {2, 3}) {
        Bytes bad = good;
        bad[static_cast<size_t>(byte)] ^= 1;
        EXPECT_EQ(check_datagram(bad.data(), size), datagram_verdict::bad_checksum) << byte;
    }
    // A data byte changed.
    Bytes changed = good;
    changed[6] ^= 0x80;
    EXPECT_EQ(check_datagram(changed.data(), size), datagram_verdict::bad_checksum);

    // 1024 bytes claiming 1019 data bytes match their size but no packet is
    // that long.
    Bytes huge(kDatagramBuffer, 1);
    set_datagram_length(huge.data(), 1019);
    const uint16_t sum = datagram_checksum(huge.data(), kDatagramBuffer);
    huge[2] = static_cast<uint8_t>(sum);
    huge[3] = static_cast<uint8_t>(sum >> 8);
    EXPECT_EQ(check_datagram(huge.data(), kDatagramBuffer), datagram_verdict::bad_size);
}

TEST(Datagram, FillStopsAt1018BytesAndTakesCommandsWhole) {
    uint8_t d[kDatagramBuffer] = {};
    for (int i = 0; i < kMaxPacketData; i++) ASSERT_TRUE(append_byte(d, static_cast<uint8_t>(i)));
    EXPECT_FALSE(append_byte(d, 0xEE));
    EXPECT_EQ(datagram_length(d), kMaxPacketData);

    // A command of three bytes goes in only when all three fit.
    set_datagram_length(d, 1016);
    const uint8_t cmd[3] = {6, 0, 'x'};
    EXPECT_FALSE(append_whole(d, cmd, 3));
    EXPECT_EQ(datagram_length(d), 1016);
    set_datagram_length(d, 1015);
    EXPECT_TRUE(append_whole(d, cmd, 3));
    EXPECT_EQ(datagram_length(d), 1018);
    EXPECT_EQ(d[kDatagramHeader + 1015], 6);
    EXPECT_EQ(d[kDatagramHeader + 1017], 'x');
}

TEST(SinglePlay, ThePacketComesStraightBackAndIsEmptiedForTheNextTick) {
    local_base.reset();
    const uint8_t cmd[3] = {11, 0x21, 0x43};
    ASSERT_TRUE(append_whole(base->packet, cmd, 3));
    send_local_request();
    EXPECT_EQ(base->input_state, INPUT_READY);

    uint8_t out[kDatagramBuffer] = {};
    ASSERT_EQ(get_inputs_from_server(out), 3);
    EXPECT_EQ(std::memcmp(out, cmd, 3), 0);
    EXPECT_EQ(datagram_length(base->packet), 0);
    EXPECT_EQ(datagram_length(base->last_packet), 3);
    EXPECT_EQ(base->last_packet[kDatagramHeader], 11);

    // The plain handler is the same in an object: ready once the input is in.
    local_base.reset();
    game_handler plain;
    plain.add_engine_input();
    EXPECT_EQ(base->input_state, INPUT_READY);
    EXPECT_EQ(plain.add_client(0, nullptr, nullptr), 0);
    local_base.reset();
}

TEST(SinglePlay, ANetworkLayerTakesTheExchangeOver) {
    local_base.reset();
    static int sent = 0;
    net_services.send_local_request = [] { sent++; };
    net_services.get_inputs_from_server = [](uint8_t *out) {
        out[0] = 4;
        return 1;
    };
    send_local_request();
    uint8_t out[kDatagramBuffer] = {};
    EXPECT_EQ(get_inputs_from_server(out), 1);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(base->input_state, INPUT_COLLECTING);
    net_services = NetServices{};
}

}  // namespace
