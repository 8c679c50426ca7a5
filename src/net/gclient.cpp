// The packet handler of a machine that joined a host.
#include "net/gclient.h"

#include <cstdio>
#include <cstring>

#include "net/gserver.h"
#include "net/innet.h"
#include "net/net_log.h"
#include "net/protocol.h"
#include "shell/clock.h"
#include "shell/game.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/net/gclient.cpp";
// How long a one-byte answer of the host (reload start, leaving) is waited
// for while the transport is serviced.
constexpr uint64_t kAnswerWaitMs = 30000;

}  // namespace

// Takes ownership of the stream but copies the host address, so the caller keeps its own. The last
// message time starts at now, so that silence is counted from the creation of the client and not
// from zero.
game_client::game_client(net_socket *stream, const net_address *host)
    : stream(stream), host_address(host ? host->copy() : nullptr), last_message(clock_ns()) {
    net_log(kModule, "Creating new game client");
    if (stream) stream->read_selectable();
}

// Times past the histogram's range share the last bucket, so nothing is lost from the count.
void game_client::round_trips::add(uint64_t us) {
    count++;
    total_us += us;
    if (us > max_us) max_us = us;
    const uint64_t b = us / kBucketUs;
    histogram[b < kBuckets ? b : kBuckets - 1]++;
}

// Finds the bucket that holds the wanted rank, rounded up: with 3 samples and q = 50, (150 + 99) /
// 100 gives rank 2. The answer is the upper edge of that bucket, except for the last one, which
// has no edge and gives the maximum. The test for seen > 0 keeps a rank of 0 from stopping at an
// empty first bucket.
uint64_t game_client::round_trips::percentile(int q) const {
    const uint64_t want = (count * static_cast<uint64_t>(q) + 99) / 100;
    uint64_t seen = 0;
    for (int b = 0; b < kBuckets; b++) {
        seen += histogram[b];
        if (seen >= want && seen > 0) return b == kBuckets - 1 ? max_us : static_cast<uint64_t>(b + 1) * kBucketUs;
    }
    return max_us;
}

game_client::~game_client() {
    // Without a sample there is nothing to report, and the mean would divide by zero.
    if (trips.count)
        net_log(kModule,
                "Input round trips: %llu ticks, median %llu us, mean %llu us, 95th percentile %llu us, max %llu us",
                static_cast<unsigned long long>(trips.count), static_cast<unsigned long long>(trips.percentile(50)),
                static_cast<unsigned long long>(trips.total_us / trips.count),
                static_cast<unsigned long long>(trips.percentile(95)), static_cast<unsigned long long>(trips.max_us));
    net_log(kModule, "Destroying game client");
    delete stream;
    delete host_address;
}

uint64_t game_client::milliseconds_since_last_packet() const {
    const uint64_t now = clock_ns();
    // The times are unsigned, so a difference below zero would wrap to a huge silence.
    return now > last_message ? (now - last_message) / 1000000 : 0;
}

void game_client::restart_single_player() {
    fall_back_to_single_play(true);
    packet_received = 1;
}

// Sends this machine's input for the current tick and starts the wait for the host's answer. A
// failed send is only logged, since input_missing() can send the retained copy again. During a
// reload nothing is sent and the retained packet stays as it was.
void game_client::add_engine_input() {
    if (base->input_state == INPUT_RELOADING) {
        net_log(kModule, "Skipping input collection - reload in progress");
        return;
    }
    base->input_state = INPUT_COLLECTING;
    packet_received = 0;
    seal_datagram(base->packet, base->current_tick);
    // Copied after sealing, so that a resend carries the same tick and checksum, and kept apart
    // because process_net() overwrites base->packet with the host's datagram.
    std::memcpy(retained, base->packet, sizeof retained);
    retained_valid = true;
    const int size = datagram_length(base->packet) + kDatagramHeader;
    sent_at = clock_ns();
    if (!game_sock || game_sock->write(base->packet, size, host_address) != size)
        net_log(kModule, "Failed to send input packet");
}

// Handles at most one datagram and one stream command per call. It returns 0 after falling back to
// single play, which follows a socket error or a failed command; a bad, stale or foreign datagram
// is dropped and does not end the session.
int game_client::process_net() {
    if (!stream || !game_sock || stream->error() || game_sock->error()) {
        net_log(kModule, "Client socket error detected");
        restart_single_player();
        return 0;
    }
    if (game_sock->ready_to_read()) {
        uint8_t d[kDatagramBuffer];
        net_address *from = nullptr;
        const int size = game_sock->read(d, sizeof d, &from);
        // The datagram socket can receive from other machines or programs, so both address and
        // port must be the host's.
        const bool from_host = from && host_address && host_address->equal(from) &&
                               host_address->get_port() == from->get_port();
        delete from;
        if (from_host && size > 0) {
            const datagram_verdict v = check_datagram(d, size);
            if (v == datagram_verdict::bad_size) {
                net_log(kModule, "Incomplete packet received");
                std::fprintf(stderr, "incomplete packet, read %d, should be %d\n", size,
                             datagram_length(d) + kDatagramHeader);
            } else if (v == datagram_verdict::bad_checksum) {
                net_log(kModule, "Packet checksum verification failed");
                std::fprintf(stderr, "received packet with bad checksum\n");
            } else {
                // Set before the tick is compared: a stale datagram still shows that the host is
                // alive.
                last_message = clock_ns();
                // The datagram carries the tick in one byte, so the comparison is modulo 256: a
                // tick of 260 would match a byte of 4.
                if (d[4] == static_cast<uint8_t>(base->current_tick)) {
                    // Only the datagram's own bytes: the rest of the buffer
                    // is whatever the receive left there.
                    std::memcpy(base->packet, d, static_cast<size_t>(size));
                    packet_received = 1;
                    base->input_state = INPUT_READY;
                    // Clearing sent_at makes a second copy of the same answer add no sample. A
                    // resend does not restart the time, so a round trip with a loss is measured
                    // from the first send.
                    if (sent_at) {
                        const uint64_t now = clock_ns();
                        trips.add(now > sent_at ? (now - sent_at) / 1000 : 0);
                        sent_at = 0;
                    }
                } else {
                    net_log(kModule, "Received stale packet - got tick %d, expected %d", d[4], base->current_tick);
                }
            }
        }
    }
    // A command that waits for its operands is taken up again even when the stream shows nothing
    // new.
    if (pending_command >= 0 || stream->ready_to_read()) {
        if (pending_command < 0) net_log(kModule, "Server command available");
        if (!process_server_command()) {
            net_log(kModule, "Server command processing failed - reverting to single player");
            restart_single_player();
            return 0;
        }
    }
    return 1;
}

// Carries out one command from the stream and returns 0 when the connection is no longer usable.
// If pending_command is set, its command byte has already been read and only the operands are
// still to come.
int game_client::process_server_command() {
    int command = pending_command;
    if (command < 0) {
        net_log(kModule, "Processing server command");
        uint8_t b = 0;
        if (stream->read(&b, 1) != 1) {
            net_log(kModule, "Failed to read command byte from server");
            return 0;
        }
        command = b;
        last_message = clock_ns();
        net_log(kModule, "Received command %d from server", command);
    }
    // Cleared before the command runs, so that it stays set only if the operands are found missing
    // again below.
    pending_command = -1;
    // The operands of 9 and 10 may still be on their way: finish later.
    const int operands = command == 9 ? 1 : command == 10 ? 2 : 0;
    if (operands) {
        // Asks for all operands together, so that none is consumed until the command can be
        // completed.
        const int r = stream->ready(operands);
        if (r == 0) {
            pending_command = command;
            return 1;
        }
        if (r < 0) return 0;
    }
    switch (command) {
    case 8:
        net_log(kModule, "Server confirmed reload start, moving on.");
        return 1;
    case 9: {
        net_log(kModule, "Server requested packet resend");
        uint8_t tick = 0;
        if (stream->read(&tick, 1) != 1) {
            net_log(kModule, "Failed to read tick number for resend request");
            return 0;
        }
        // Only the latest input is retained. A request for another tick is logged and still counts
        // as success, so it does not end the session.
        if (retained_valid && retained[4] == tick) {
            net_log(kModule, "Resending retained input packet %d to server", tick);
            const int size = datagram_length(retained) + kDatagramHeader;
            if (!game_sock || game_sock->write(retained, size, host_address) != size) return 0;
        } else {
            net_log(kModule, "Cannot resend tick %d; retained input is tick %d", tick,
                    retained_valid ? retained[4] : -1);
        }
        return 1;
    }
    case 10: {
        uint8_t status[2];
        if (stream->read(status, 2) != 2) return 0;
        if (main_net_cfg) {
            main_net_cfg->lobby_players = status[0];
            main_net_cfg->max_players = static_cast<int8_t>(status[1]);
        }
        net_log(kModule, "Lobby status updated to %d/%d players", status[0], status[1]);
        return 1;
    }
    case 11:
        if (main_net_cfg) main_net_cfg->lobby_wait = false;
        net_log(kModule, "Host started the game");
        return 1;
    case 12:
        Game::request_end();
        // An empty packet marked ready ends the wait for an answer that the host will no longer
        // send.
        set_datagram_length(base->packet, 0);
        base->input_state = INPUT_READY;
        // The host runs no more ticks: the one waited for is not run here
        // either (nor kept by a recording as if it had been).
        tick_packet_lost = true;
        return 1;
    // The number of operands of an unknown command is unknown too, so the start of the next
    // command could not be found in the stream.
    default:
        net_log(kModule, "Unknown command from server: %d", command);
        return 0;
    }
}

// Covers a loss in either direction: the own input goes out again as a datagram, in case the host
// never got it, and the stream then carries a request for the host's packet of this tick.
int game_client::input_missing() {
    net_log(kModule, "Handling missing input");
    if (prot && prot->debug_level >= 2) std::fprintf(stderr, "(resending %d)\n", base->current_tick);
    // The retained packet is sent only if it belongs to the current tick; otherwise only the
    // request goes out.
    if (!packet_received && retained_valid && retained[4] == static_cast<uint8_t>(base->current_tick)) {
        const int size = datagram_length(retained) + kDatagramHeader;
        if (!game_sock || game_sock->write(retained, size, host_address) != size) {
            net_log(kModule, "Failed to resend input packet");
            return 0;
        }
    }
    const uint8_t ask[2] = {4, static_cast<uint8_t>(base->current_tick)};
    if (stream->write(ask, 2) != 2) {
        net_log(kModule, "Failed to send resend request");
        return 0;
    }
    net_log(kModule, "Sent resend request for tick %d", base->current_tick);
    return 1;
}

bool game_client::read_answer(uint8_t &byte) {
    // The host answers when it gets to it (a reload starts at its next
    // tick): keep servicing the transport meanwhile, within a bound.
    const uint64_t start = clock_ms();
    while (!stream->error() && !stream->ready_to_read()) {
        if (clock_ms() - start > kAnswerWaitMs) return false;
        if (prot) prot->select(false);
        game_clock.delay_ms(1);
    }
    // The loop also ends on a stream error; the read then fails, and the caller gets false as it
    // does after a timeout.
    return stream->read(&byte, 1) == 1;
}

// Returns true at once when no command is pending. Otherwise it tries first and waits afterwards,
// because process_server_command() sets pending_command again as long as operands are missing.
bool game_client::finish_pending_command() {
    const uint64_t start = clock_ms();
    while (pending_command >= 0) {
        if (!process_server_command()) return false;
        if (pending_command < 0) break;
        if (clock_ms() - start > kAnswerWaitMs) return false;
        if (prot) prot->select(false);
        game_clock.delay_ms(1);
    }
    return true;
}

// Returns 1 only after the host's 8. If the stream holds 9, 17, 8, the 9 becomes the pending
// command, 17 is consumed as its tick, and the next pass reads the 8.
int game_client::start_reload() {
    net_log(kModule, "Starting reload process");
    const uint8_t ask = 2;
    if (stream->write(&ask, 1) != 1) {
        net_log(kModule, "Failed to send reload start request");
        return 0;
    }
    // The stream may still hold what the host sent before it saw the
    // request (a resend request, lobby news): those are obeyed as always,
    // so that neither they nor their operands are taken for the answer 8.
    // A host that ends the game meanwhile answers nothing.
    uint8_t answer = 0;
    for (;;) {
        // A command left half read by process_net() must be finished first, or its operands would
        // be read as the answer.
        if (!finish_pending_command() || !read_answer(answer)) {
            net_log(kModule, "Failed to receive reload acknowledgement");
            return 0;
        }
        if (answer == 8) break;
        // Stored as if process_server_command() had read the byte itself, so it goes straight to
        // the operands.
        pending_command = answer;
        last_message = clock_ns();
        net_log(kModule, "Received command %d from server", answer);
        // The command 12 still runs for its effects, but the reload then fails at once and does
        // not wait out the time limit.
        const bool ended = answer == 12;
        if (!finish_pending_command() || ended) {
            net_log(kModule, "Failed to receive reload acknowledgement");
            return 0;
        }
    }
    last_message = clock_ns();
    net_log(kModule, "Reload process initiated successfully");
    return 1;
}

// The host is only told and no answer is awaited, unlike in start_reload().
int game_client::end_reload(int) {
    net_log(kModule, "Sending end reload notification");
    const uint8_t done = 3;
    if (stream->write(&done, 1) != 1) {
        net_log(kModule, "Failed to send reload end notification");
        return 0;
    }
    return 1;
}

// Sends the leave command and services the transport until a byte comes back; 0 means the write
// failed, the stream broke or the time limit passed.
int game_client::quit() {
    net_log(kModule, "Initiating clean disconnect from server");
    const uint8_t leave = 5;
    if (stream->write(&leave, 1) != 1) {
        net_log(kModule, "Failed to send unjoin command");
        return 0;
    }
    uint8_t echo = 0;
    if (!read_answer(echo)) {
        net_log(kModule, "Failed to receive unjoin acknowledgement");
        return 0;
    }
    net_log(kModule, "Clean disconnect completed");
    return 1;
}

int game_client::kill_slackers() {
    // The caller replaces this handler: shutting the network down from in
    // here would delete the handler while it runs.
    net_log(kModule, "Killing inactive clients");
    // Only a wait for input is released; a reload in progress keeps its state.
    if (base->input_state == INPUT_COLLECTING) {
        net_log(kModule, "Changing input state to processing");
        base->input_state = INPUT_READY;
    }
    return 0;
}

}  // namespace ferox
