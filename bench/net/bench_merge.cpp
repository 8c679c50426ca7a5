// The host's work for one tick of an 8-player game: its own commands in,
// then the input datagram of each of 7 joined clients read, checked and
// merged, one service pass each, and the merged packet sent to all of
// them.  On the in-memory transport, so that what is measured is the
// host's handler and not the system's sockets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mem_transport.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/protocol.h"
#include "platform/settings.h"
#include "shell/packet.h"
#include "world/packet.h"

namespace {

using namespace ferox;
using ferox::test::mem_address;
using ferox::test::mem_network;
using ferox::test::mem_protocol;

// The host listens for streams here and for datagrams on the next port. The clients all use kPort
// + 2, which doesn't clash because each is a machine with its own address.
constexpr int kPort = 20202;

// Works in a full-size zeroed buffer, seals it once the data is in, then trims it. datagram_length
// leaves out the header, so that is added back.
std::vector<uint8_t> datagram(int tick, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> d(kDatagramBuffer, 0);
    append_whole(d.data(), data.data(), static_cast<int>(data.size()));
    seal_datagram(d.data(), tick);
    d.resize(static_cast<size_t>(datagram_length(d.data()) + kDatagramHeader));
    return d;
}

// A walking player's tick: its input command and the sync value.
std::vector<uint8_t> walking(int id) {
    // Ten bytes: seven for the input command, three for the sync. The sync bytes are the same for
    // every player.
    return {CMD_INPUT, static_cast<uint8_t>(id), 1, 0, 0, 0, 0, CMD_SYNC, 0x34, 0x12};
}

void BM_HostMergesATickOf8Players(benchmark::State &state) {
    settings.multiplayer.player_id = "00000000000000000000000000000001";
    mem_network net;
    auto host = std::make_unique<mem_protocol>(net, "10.0.0.1", "host");
    // prot only borrows the host, which therefore has to live until kill_net has run.
    prot = host.get();
    main_net_cfg = new net_configuration;
    join_array = new join_record[kMaxClients];
    base = &local_base;
    base->reset();
    game_sock = host->create_listen_socket(kPort + 1, net_socket::SOCKET_DATAGRAM);
    std::unique_ptr<net_socket> listener(host->create_listen_socket(kPort, net_socket::SOCKET_STREAM));
    auto *server = new game_server;
    game_face = server;

    struct peer {
        // Declared first so that it is destroyed last, after the sockets it created.
        std::unique_ptr<mem_protocol> machine;
        std::unique_ptr<net_socket> stream, datagrams;
        int id;
    };
    std::vector<peer> peers;
    // Seven clients and the host make the 8 players checked below.
    for (int i = 0; i < 7; i++) {
        peer p;
        p.machine = std::make_unique<mem_protocol>(net, "10.0.0." + std::to_string(10 + i), "peer");
        p.datagrams.reset(p.machine->create_listen_socket(kPort + 2, net_socket::SOCKET_DATAGRAM));
        mem_address to("10.0.0.1", kPort);
        p.stream.reset(p.machine->connect_to_server(&to, net_socket::SOCKET_STREAM));
        net_address *from = nullptr;
        net_socket *accepted = listener->accept(from);
        std::string name = "p" + std::to_string(i);
        std::string identity(32, 'a');
        identity[31] = static_cast<char>('0' + i);
        // The join message by hand: name length with its closing zero, name, 32-character
        // identity, two zero bytes, and the datagram port, low byte first. For "p0" the length
        // byte is 3 and the whole message 40 bytes.
        std::vector<uint8_t> s3 = {static_cast<uint8_t>(name.size() + 1)};
        s3.insert(s3.end(), name.begin(), name.end());
        s3.push_back(0);
        s3.insert(s3.end(), identity.begin(), identity.end());
        s3.insert(s3.end(), {0, 0, static_cast<uint8_t>(kPort + 2), static_cast<uint8_t>((kPort + 2) >> 8)});
        // Sent before the server gets the connection, so the single process_net below finds it
        // waiting; everything runs in one thread.
        p.stream->write(s3.data(), static_cast<int>(s3.size()));
        server->add_client('6', accepted, from);
        server->process_net();
        uint8_t answer[11] = {};
        p.stream->read(answer, 11);
        // The host's answer carries the client's number, which walking() must put into its input
        // command.
        p.id = answer[9];
        peers.push_back(std::move(p));
    }
    base->join_list = nullptr;
    server->start_reload();
    // The clients' one-byte replies must arrive between start_reload and end_reload, which reports
    // whether the reload is complete.
    for (peer &p : peers) p.stream->write("\x03", 1);
    server->process_net();
    if (server->end_reload(0) != 1 || server->total_players() != 8) {
        state.SkipWithError("the clients did not join");
        return;
    }

    int tick = 0;
    uint8_t buf[kDatagramBuffer];
    const std::vector<uint8_t> host_commands = walking(0);
    mem_address to_host("10.0.0.1", kPort + 1);
    for (auto _ : state) {
        state.PauseTiming();
        // The clients' datagrams are on their way before the host's tick.
        for (peer &p : peers) {
            // Sealed with the same tick that base->current_tick gets below.
            const std::vector<uint8_t> d = datagram(tick, walking(p.id));
            p.datagrams->write(d.data(), static_cast<int>(d.size()), &to_host);
        }
        state.ResumeTiming();
        // append_whole adds to what the packet holds, so the last tick's merged data has to go
        // first.
        set_datagram_length(base->packet, 0);
        append_whole(base->packet, host_commands.data(), static_cast<int>(host_commands.size()));
        base->current_tick = static_cast<int16_t>(tick);
        // The host's own input goes in first. The loop after it ends only at INPUT_READY, and no
        // one sends while it runs, so all seven datagrams must already be queued.
        server->add_engine_input();
        while (base->input_state != INPUT_READY) server->process_net();
        state.PauseTiming();
        // Empties the clients' queues of merged packets, untimed, so that they don't grow with the
        // iterations.
        for (peer &p : peers)
            while (p.datagrams->ready_to_read()) p.datagrams->read(buf, sizeof buf);
        // Keeps the finished packet as the previous one before the next tick overwrites it.
        std::memcpy(base->last_packet, base->packet, kDatagramBuffer);
        // The tick stays within one byte: 255 is followed by 0.
        tick = (tick + 1) & 0xff;
        state.ResumeTiming();
    }
    state.counters["merged_bytes"] = datagram_length(base->packet);
    // The clients close first, then the game's network state, then the listener and the host that
    // made it. net was declared before them all and outlives them.
    peers.clear();
    kill_net();
    delete_net_config();
    listener.reset();
    host.reset();
    base->reset();
}
BENCHMARK(BM_HostMergesATickOf8Players);

}  // namespace
