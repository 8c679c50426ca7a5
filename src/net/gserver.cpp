// The host's packet handler: merging every client's input tick by tick,
// the stream commands of its clients, reloads and the join handshake.
#include "net/gserver.h"

#include <cstdio>
#include <cstring>

#include "net/innet.h"
#include "net/lobby.h"
#include "net/net_log.h"
#include "net/protocol.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "world/loader.h"
#include "world/packet.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/net/gserver.cpp";
constexpr int kIdentityLength = 32;
// Step 3 of the handshake after the name: identity, two tints, a port.
constexpr int kJoinTail = kIdentityLength + 1 + 1 + 2;

// Accepts exactly 32 lowercase hex digits. The separate test for a zero byte is needed because
// strchr also finds the terminator of its search string, so a zero would otherwise count as a
// digit.
bool valid_identity(const char *id, int length) {
    if (length != kIdentityLength) return false;
    for (int i = 0; i < length; i++)
        if (!std::strchr("0123456789abcdef", id[i]) || !id[i]) return false;
    return true;
}

// Stores the low byte first and drops anything above 16 bits: 300 becomes the bytes 44 and 1.
void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Operand bytes after the player byte of a player command.
int player_operands(int command) {
    // The player byte itself is not counted, so CMD_INPUT fills 7 bytes in a packet: the command,
    // the player and these 5.
    switch (command) {
    case CMD_VIEW_RESIZE: return 32;
    case CMD_INPUT: return 5;
    case CMD_WEAPON_CHANGE: return 4;
    default: return 1;
    }
}

}  // namespace

// Walks the block command by command and passes it only if each one is whole, is of a kind a
// client may send and names the sender. An empty block passes. The reason in why is written only
// when the result is false.
bool check_client_input(const uint8_t *data, int length, int client_id, std::string &why) {
    bool sync_seen = false;
    int pos = 0;
    char text[96];
    while (pos < length) {
        const int command = data[pos++];
        switch (command) {
        case CMD_VIEW_RESIZE:
        case CMD_INPUT:
        case CMD_WEAPON_CHANGE:
        case CMD_KEYPRESS:
        case CMD_KEYRELEASE:
        case CMD_EXT_KEYPRESS:
        case CMD_EXT_KEYRELEASE:
        case CMD_CHAT_KEY:
            // At this point pos stands on the player byte, so a CMD_INPUT needs 1 + 5 = 6 bytes
            // more. The test comes before data[pos] is read, which keeps the walk inside the
            // block.
            if (length - pos < 1 + player_operands(command)) {
                std::snprintf(text, sizeof text, "command %d cut short", command);
                why = text;
                return false;
            }
            // The block is merged unchanged into the packet that goes to every joined machine, so
            // a client may give input for its own player only.
            if (data[pos] != client_id) {
                std::snprintf(text, sizeof text, "command %d names player %d", command, data[pos]);
                why = text;
                return false;
            }
            pos += 1 + player_operands(command);
            break;
        case CMD_SYNC:
            if (sync_seen) {
                why = "a second sync value";
                return false;
            }
            if (length - pos < 2) {
                why = "sync value cut short";
                return false;
            }
            sync_seen = true;
            pos += 2;
            break;
        // Commands that the host alone puts in a packet, such as CMD_REMOVE_PLAYER, end here. The
        // walk cannot go on past one, since its operand length is not known to this function.
        default:
            std::snprintf(text, sizeof text, "command %d is not a client's", command);
            why = text;
            return false;
        }
    }
    return true;
}

// Tells a tick whose packet was given up from one that was merged, as both leave the input state
// at INPUT_READY.
bool tick_packet_lost = false;

// Switches the running game to single play after a network failure. With host_lost it also records
// that the host ended and stops the lobby wait; the host's own handler passes false.
void fall_back_to_single_play(bool host_lost) {
    tick_packet_lost = true;
    if (main_net_cfg) {
        main_net_cfg->state = 5;
        if (host_lost) {
            main_net_cfg->host_ended = true;
            main_net_cfg->lobby_wait = false;
        }
    }
    start_running = false;
    std::snprintf(lsf, sizeof lsf, "%s", "ferox.lsp");
    // Declares the input ready although no merge completed, because a wait for this state would
    // otherwise go on for packets that no longer come.
    base->input_state = INPUT_READY;
}

// --- Clients ------------------------------------------------------------------

game_server::player_client::player_client(int id, const char *name, net_socket *stream, net_address *address)
    : id(id), name(name ? name : ""), last_activity(clock_ns()), stream(stream), address(address) {}

// The client owns its stream and address from construction on, so nothing else may delete them
// while it exists.
game_server::player_client::~player_client() {
    net_log(kModule, "Destroying player client");
    delete stream;
    delete address;
}

game_server::game_server() { net_log(kModule, "Initializing game server"); }

game_server::~game_server() {
    net_log(kModule, "Destroying game server");
    quit();
}

void game_server::restart_single_player() { fall_back_to_single_play(false); }

// Only sets a flag, so it may be called while the client list is being walked. The unlinking and
// freeing is left to check_collection_complete.
void game_server::mark(player_client *c) { c->flags |= MARKED; }

// The length in the packet covers the data alone, so the header size is added to get the bytes to
// send.
void game_server::send_to_client(player_client *c, const uint8_t *packet) {
    if (game_sock) game_sock->write(packet, datagram_length(packet) + kDatagramHeader, c->address);
}

// Starts at 1 for the host, which has no entry in the list. Marked clients still count until they
// are removed.
int game_server::total_players() const {
    int n = 1;
    for (player_client *c = clients; c; c = c->next) n++;
    return n;
}

// A record in the join list means that the handshake is done but the player is not spawned yet.
// Such a client must not be given JOINED.
bool game_server::waiting_to_join(const player_client *c) const {
    for (join_record *r = base->join_list; r; r = r->next)
        if (r->client_id == c->id) return true;
    return false;
}

bool game_server::isa_client(int id) const {
    if (id == 0) {
        net_log(kModule, "Client ID 0 is always valid (server)");
        return true;
    }
    for (player_client *c = clients; c; c = c->next) {
        if (c->id == id) {
            net_log(kModule, "Found valid client ID %d", id);
            return true;
        }
    }
    net_log(kModule, "Invalid client ID %d", id);
    return false;
}

std::vector<game_server::client_status> game_server::client_statuses() const {
    std::vector<client_status> out;
    const uint64_t now = clock_ns();
    for (player_client *c = clients; c; c = c->next) {
        if (c->has(MARKED)) continue;
        // The comparison guards the unsigned subtraction, which would wrap to a huge idle time if
        // the activity were later than now. Nanoseconds are cut down to whole milliseconds:
        // 2,500,000 gives 2.
        out.push_back({c->id, c->name, now > c->last_activity ? (now - c->last_activity) / 1000000 : 0});
    }
    return out;
}

// --- The tick's packet ----------------------------------------------------------

void game_server::add_engine_input() {
    // Cleared before the check below, which completes a tick only while nothing has been sent for
    // it. With no joined client owing input, that check seals the packet at once and the host does
    // not wait.
    packet_sent = 0;
    base->input_state = INPUT_COLLECTING;
    // The header carries only the low byte of the tick, so tick 300 travels as 44.
    base->packet[4] = static_cast<uint8_t>(base->current_tick);
    if (game_sock) game_sock->read_selectable();
    check_collection_complete();
}

void game_server::add_client_input(const uint8_t *data, int length, player_client *c) {
    // INPUT_OWED lets one block per client into each tick. A client may send its block again when
    // the answer is late, and merging it twice would apply the same input twice.
    if (!c->has(INPUT_OWED)) {
        net_log(kModule, "Ignored duplicate input from client %d", c->id);
        return;
    }
    std::string why;
    if (!check_client_input(data, length, c->id, why)) {
        // Honest clients never send this; their tick goes on without it.
        net_log(kModule, "Dropped input from client %d: %s", c->id, why.c_str());
    } else if (length > 0 && !append_whole(base->packet, data, length)) {
        net_log(kModule, "Input from client %d left out: the packet is full", c->id);
    }
    // The debt is settled even when the block was refused or did not fit; otherwise this one
    // client would hold up the tick for everybody.
    c->flags &= static_cast<uint8_t>(~INPUT_OWED);
    check_collection_complete();
}

// Unlinks through a pointer to the link, so the head of the list needs no special case, then frees
// the client. A caller that walks the list must have fetched next beforehand.
void game_server::remove_client(player_client *c) {
    for (player_client **p = &clients; *p; p = &(*p)->next) {
        if (*p == c) {
            *p = c->next;
            break;
        }
    }
    // A player who leaves before being spawned must not be spawned later.
    for (join_record **p = &base->join_list; *p; p = &(*p)->next) {
        if ((*p)->client_id == c->id) {
            *p = (*p)->next;
            break;
        }
    }
    delete c;
}

// Decides whether the tick is complete, removes marked clients where that is possible, then seals
// and sends the packet. It can be called at any moment of a tick, and is called after each event
// that might have settled the last debt.
void game_server::check_collection_complete() {
    // Once the packet is out this stays false, so later calls in the same tick can still remove
    // clients that need no removal command but cannot seal or send again.
    bool complete = packet_sent == 0;
    bool any_marked = false;
    for (player_client *c = clients; c; c = c->next) {
        // A marked client is not waited for, even if it still owes input.
        if (c->has(MARKED)) {
            net_log(kModule, "Client %d marked for deletion", c->id);
            any_marked = true;
        } else if (c->has(JOINED) && c->has(INPUT_OWED)) {
            complete = false;
        }
    }
    // A removal travels in the packet being collected, so that every
    // machine removes the player at the same tick: never in one already
    // sent, and never cut in two by a full packet (the client then waits a
    // tick).  A player nobody has spawned yet needs none; during a reload
    // every client has been spawned in the level being sent.
    if (any_marked) {
        net_log(kModule, "Processing client deletions");
        // The successor is saved first because remove_client frees c.
        for (player_client *c = clients, *next; c; c = next) {
            next = c->next;
            if (!c->has(MARKED)) continue;
            if (c->has(JOINED) || c->has(RELOADING) || reload_in_progress) {
                const uint8_t removal[2] = {CMD_REMOVE_PLAYER, static_cast<uint8_t>(c->id)};
                // A client passed over here stays marked and in the list, and the next collection
                // tries it again.
                if (packet_sent || !append_whole(base->packet, removal, 2)) continue;
            }
            net_log(kModule, "Removing client %d", c->id);
            // Read before the removal, after which c no longer exists.
            const bool was_reloading = c->has(RELOADING);
            remove_client(c);
            if (was_reloading) check_reload_wait();
        }
    }
    if (!complete) return;
    // Sealing comes after the removals have been appended, so that the sealed packet includes
    // them.
    seal_datagram(base->packet, base->current_tick);
    for (player_client *c = clients; c; c = c->next) {
        if (!c->has(JOINED) || c->has(MARKED)) continue;
        // Having been sent this tick's packet, the client now owes its input for the next one.
        c->flags |= INPUT_OWED;
        send_to_client(c, base->packet);
    }
    base->input_state = INPUT_READY;
    // Stops selecting on the game socket until add_engine_input opens the next collection.
    if (game_sock) game_sock->read_unselectable();
    packet_sent = 1;
}

// Runs one pass: at most one datagram, one stream command per client, the joiners, then the merge
// check. It returns 0 only when the game socket itself has failed; trouble with a single client
// just marks that client.
int game_server::process_net() {
    if (!game_sock || game_sock->error()) {
        net_log(kModule, "Server game socket error detected");
        restart_single_player();
        return 0;
    }
    // A pass that reads nothing logs nothing: the waits run a pass every
    // millisecond, and a line for each would bury the log.
    if ((base->input_state == INPUT_COLLECTING || base->input_state == INPUT_RELOADING) &&
        game_sock->ready_to_read()) {
        uint8_t d[kDatagramBuffer];
        net_address *from = nullptr;
        const int size = game_sock->read(d, sizeof d, &from);
        if (!from) {
            net_log(kModule, "Received data with no sender address");
        } else if (size <= 0) {
            net_log(kModule, "Received empty packet");
        } else if (check_datagram(d, size) == datagram_verdict::bad_size) {
            net_log(kModule, "Received incomplete packet");
        } else if (check_datagram(d, size) == datagram_verdict::bad_checksum) {
            net_log(kModule, "Received packet with invalid checksum");
        } else {
            player_client *c = clients;
            // Both address and port must match, so two players at the same address are told apart
            // by their ports. Clients not yet joined are not matched.
            for (; c; c = c->next)
                if (c->has(JOINED) && c->address->equal(from) && c->address->get_port() == from->get_port()) break;
            if (!c) {
                net_log(kModule, "Received data from unknown client");
                std::fprintf(stderr, "received data from unknown client\n");
                char sender[128] = {}, first[128] = {};
                from->store_string(sender, sizeof sender);
                if (clients) clients->address->store_string(first, sizeof first);
                std::printf("from address %s first addr %s\n", sender, first);
            } else {
                c->last_activity = clock_ns();
                const int tick = d[4];
                if (tick == base->current_tick) {
                    // During a reload the datagram still counts as a sign of life, but its input
                    // is not merged.
                    if (base->input_state != INPUT_RELOADING)
                        add_client_input(datagram_data(d), datagram_length(d), c);
                } else if (tick == base->last_packet[4]) {
                    // A client that still sends the previous tick has not taken that tick's merged
                    // packet, so it gets the kept copy instead of a merge.
                    net_log(kModule, "Received stale data from client %d, resending last packet", c->id);
                    send_to_client(c, base->last_packet);
                } else {
                    net_log(kModule, "Received out of sequence data from client %d (got %d, expected %d)", c->id,
                            tick, base->current_tick);
                }
            }
        }
        // The sender's address belongs to this pass and is freed on every branch, including the
        // one where it is null.
        delete from;
    }
    for (player_client *c = clients; c; c = c->next) {
        if (c->has(MARKED)) continue;
        // A zero result also comes from a client that leaves by command 5 and has already marked
        // itself; marking it again changes nothing.
        if (c->stream->error() || (c->stream->ready_to_read() && !process_client_command(c))) {
            net_log(kModule, "Communication error with client %d, marking for deletion", c->id);
            mark(c);
        }
    }
    // Runs after the loop over the clients, so one added here has its first stream command read in
    // the next pass.
    service_joiners();
    check_collection_complete();
    if (game_sock->error()) {
        net_log(kModule, "Server game socket failed while processing network data");
        restart_single_player();
        return 0;
    }
    return 1;
}

// Handles one command, either a new one or one left waiting for its operand. Zero means that the
// client is to be dropped, which covers a wish to leave, an unknown command and a failed stream.
int game_server::process_client_command(player_client *c) {
    int command = c->pending_command;
    // When a command is resumed no byte is read here, because the next one in the stream is its
    // operand and not a new command.
    if (command < 0) {
        uint8_t b = 0;
        if (c->stream->read(&b, 1) != 1) {
            net_log(kModule, "Failed to read command from client %d", c->id);
            return 0;
        }
        command = b;
        c->last_activity = clock_ns();
        net_log(kModule, "Processing command %d from client %d", command, c->id);
    }
    c->pending_command = -1;
    switch (command) {
    case 2:
        // One still waiting to be spawned is answered by the reload that
        // spawns it: the snapshot of this one has no player for it.
        if (reload_in_progress && !waiting_to_join(c)) {
            net_log(kModule, "Client %d requesting reload while reload in progress", c->id);
            // This is the same go-ahead byte that start_reload sends to clients which asked before
            // the reload began.
            const uint8_t ok = 8;
            if (c->stream->write(&ok, 1) != 1) {
                net_log(kModule, "Failed to acknowledge reload to client %d", c->id);
                mark(c);
                return 0;
            }
        } else {
            net_log(kModule, "Client %d waiting for server reload to start", c->id);
            c->flags |= RELOAD_REQUESTED;
        }
        return 1;
    case 3:
        net_log(kModule, "Client %d finished reloading", c->id);
        c->flags &= static_cast<uint8_t>(~RELOADING);
        return 1;
    case 4: {
        // The tick operand may still be on its way: finish next pass.
        const int r = c->stream->ready(1);
        // Zero means the byte has not come yet. Reading now could hold up the whole pass, so the
        // command is kept in pending_command and taken up again later.
        if (r == 0) {
            c->pending_command = 4;
            return 1;
        }
        uint8_t tick = 0;
        if (r < 0 || c->stream->read(&tick, 1) != 1) {
            net_log(kModule, "Failed to read tick for resend request");
            return 0;
        }
        net_log(kModule, "Client %d requested resend of tick %d", c->id, tick);
        // The packet of the current tick, while it is collected or complete
        // but not yet run here, is newer than the last packet, which may
        // still carry the same tick byte (a level loaded in between brings
        // its own tick count): the old one is never the answer for it.
        // During a reload the last packet is the one being run.
        const bool newer_pending =
            base->input_state != INPUT_RELOADING && tick == (base->current_tick & 0xff);
        // Suppose a new level is collecting tick 5 and the last packet of the old level also
        // carried 5: a request for 5 means the new packet, so nothing is sent here and the client
        // gets it when the merge completes.
        if (tick == base->last_packet[4] && !newer_pending) {
            net_log(kModule, "Resending last packet to client %d", c->id);
            send_to_client(c, base->last_packet);
        } else {
            net_log(kModule, "Tick not resent - requested:%d current:%d packet:%d last_packet:%d", tick,
                    base->current_tick, base->packet[4], base->last_packet[4]);
        }
        return 1;
    }
    case 5: {
        net_log(kModule, "Client %d requesting disconnect", c->id);
        // The result of the write is ignored, since the client is dropped either way.
        const uint8_t echo = 5;
        c->stream->write(&echo, 1);
        // Removed by the merge after this pass (removing it here would
        // free it under the caller's loop).
        mark(c);
        return 0;
    }
    default:
        return 0;
    }
}

// Asks each joined client that still owes this tick to send its input again, with byte 9 and the
// tick's low byte. A client that cannot be reached is marked, which ends the wait for it at the
// next merge check.
int game_server::input_missing() {
    for (player_client *c = clients; c; c = c->next) {
        if (!c->has(JOINED) || !c->has(INPUT_OWED) || c->has(MARKED)) continue;
        net_log(kModule, "Requesting tick %d resend from client %d", base->current_tick, c->id);
        const uint8_t ask[2] = {9, static_cast<uint8_t>(base->current_tick)};
        if (c->stream->write(ask, 2) != 2) mark(c);
    }
    return 1;
}

// --- Reloads ----------------------------------------------------------------------

int game_server::start_reload() {
    net_log(kModule, "Starting level reload");
    // Raised first, so that from here on a reload request is acknowledged at once. Requests noted
    // earlier, and those of clients still waiting to be spawned, are answered by the loop below.
    reload_in_progress = 1;
    if (prot) prot->select(false);
    for (player_client *c = clients; c; c = c->next) {
        if (c->has(RELOAD_REQUESTED) && !c->has(MARKED)) {
            net_log(kModule, "Sending reload start OK to waiting client %d", c->id);
            const uint8_t ok = 8;
            if (c->stream->write(&ok, 1) != 1) {
                net_log(kModule, "Failed to send reload OK to client %d", c->id);
                mark(c);
            }
        }
        // Each client gets RELOADING, whether it asked or not, and loses it when its command 3
        // arrives. Until then an unmarked client holds up end_reload.
        c->flags = static_cast<uint8_t>((c->flags & ~RELOAD_REQUESTED) | RELOADING);
    }
    return 1;
}

int game_server::end_reload(int disconnect) {
    // Meant to be called repeatedly: it returns 0 while an unmarked client is still loading. With
    // disconnect set it marks those clients instead and ends the reload in the same call.
    net_log(kModule, "Ending reload (disconnect=%d)", disconnect);
    if (prot) prot->select(false);
    for (player_client *c = clients; c; c = c->next) {
        if (!c->has(RELOADING) || c->has(MARKED)) continue;
        if (disconnect) {
            net_log(kModule, "Disconnecting client %d who hasn't finished reloading", c->id);
            mark(c);
        } else {
            net_log(kModule, "Still waiting for client %d to finish reload", c->id);
            return 0;
        }
    }
    net_log(kModule, "All clients finished reloading, marking as joined");
    // A client whose handshake ended during this reload is still in the
    // join list: the level just sent does not hold its player, so it joins
    // at the next reload, which the join list asks for.
    for (player_client *c = clients; c; c = c->next)
        if (!waiting_to_join(c)) c->flags |= JOINED;
    reload_in_progress = 0;
    return 1;
}

// Only writes the state of the wait to the log. The reload itself is ended by end_reload.
void game_server::check_reload_wait() {
    net_log(kModule, "Checking reload wait status");
    for (player_client *c = clients; c; c = c->next) {
        if (c->has(RELOADING)) {
            net_log(kModule, "Still waiting for client %d to reload", c->id);
            return;
        }
    }
    net_log(kModule, "All clients finished reloading");
}

// --- Leaving ------------------------------------------------------------------------

bool game_server::kick_client(int id) {
    net_log(kModule, "Host is kicking client %d", id);
    for (player_client *c = clients; c; c = c->next) {
        if (c->id != id || c->has(MARKED)) continue;
        mark(c);
        if (base->input_state == INPUT_RELOADING) {
            // check_reload_wait looks at RELOADING alone and not at MARKED, so the flag is cleared
            // to keep a kicked client from being reported as still loading.
            c->flags &= static_cast<uint8_t>(~RELOADING);
            check_reload_wait();
        } else {
            // The kicked client may have been the last one owing input, in which case the tick can
            // be completed right away.
            check_collection_complete();
        }
        return true;
    }
    return false;
}

int game_server::kill_slackers() {
    net_log(kModule, "Checking for non-responsive clients");
    // Only joined clients can owe a tick: one still joining owes input from
    // the moment it is added and would be dropped before it ever played.
    for (player_client *c = clients; c; c = c->next) {
        if (c->has(INPUT_OWED) && c->has(JOINED) && !c->has(MARKED)) {
            net_log(kModule, "Marking non-responsive client %d for deletion", c->id);
            mark(c);
        }
    }
    // The clients just marked no longer count as owing, so if this tick's packet has not gone out
    // it is sealed and sent within this call.
    check_collection_complete();
    return 1;
}

// Each client is taken off the list before it is freed. Both lists are empty afterwards, so the
// later call from the destructor finds nothing left to do.
int game_server::quit() {
    net_log(kModule, "Shutting down game server");
    while (clients) {
        player_client *c = clients;
        clients = c->next;
        net_log(kModule, "Deleting client %d", c->id);
        delete c;
    }
    // A joiner's stream and address are held by its entry here until it becomes a client, so they
    // must be freed separately.
    for (joiner &j : joiners) {
        delete j.stream;
        delete j.address;
    }
    joiners.clear();
    return 1;
}

// Tells the clients with byte 12 that the game has ended, then keeps serving their streams until
// each has left or failed.
void game_server::finish_game() {
    const uint8_t ended = 12;
    for (player_client *c = clients; c; c = c->next)
        if (!c->has(MARKED) && c->stream->write(&ended, 1) != 1) mark(c);
    // In this state process_net takes no more datagrams, so no further input is merged while the
    // clients leave.
    base->input_state = INPUT_READY;
    const uint64_t start = clock_ms();
    // Two seconds at most, so that a client which never answers cannot keep the host from ending.
    while (clock_ms() - start < 2000) {
        if (prot) prot->select(false);
        bool anyone = false;
        for (player_client *c = clients; c; c = c->next) {
            if (c->has(MARKED)) continue;
            // A client that says goodbye is marked here and no longer counts, so the wait ends
            // early once all have gone.
            if (c->stream->error() || (c->stream->ready_to_read() && !process_client_command(c))) mark(c);
            else anyone = true;
        }
        if (!anyone) break;
        game_clock.delay_ms(1);
    }
}

void game_server::send_lobby_status() {
    if (!clients) return;
    // Three bytes: the command, the players including the host, and the seats. A host with two
    // clients and eight seats sends 10, 3, 8.
    const uint8_t status[3] = {10, static_cast<uint8_t>(total_players()),
                               static_cast<uint8_t>(main_net_cfg ? main_net_cfg->max_players : 8)};
    for (player_client *c = clients; c; c = c->next)
        if (!c->has(MARKED) && c->stream->write(status, 3) != 3) mark(c);
}

void game_server::send_lobby_start() {
    const uint8_t start = 11;
    for (player_client *c = clients; c; c = c->next)
        if (!c->has(MARKED) && c->stream->write(&start, 1) != 1) mark(c);
}

void game_server::game_start_wait() {
    net_log(kModule, "Opening multiplayer lobby");
    // advance_joiner passes this flag on in its reply, which tells a newcomer whether the lobby is
    // still open.
    lobby_open = 1;
    run_host_lobby(*this);
    lobby_open = 0;
    net_log(kModule, "Game start wait complete");
}

// --- Joining -------------------------------------------------------------------------

int game_server::add_client(int type, net_socket *stream, net_address *address) {
    // On success the stream and address pass to the joiner list. On a result of 0 neither has been
    // freed here, so they remain the caller's.
    net_log(kModule, "Adding new client connection type %d", type);
    if (type != '6') {
        net_log(kModule, "Rejecting unknown client type %d", type);
        return 0;
    }
    const int max_players = main_net_cfg ? main_net_cfg->max_players : 8;
    // Unfinished handshakes hold a seat too: with four seats, the host, two clients and one joiner
    // make 4, and the next machine is refused.
    const int players = total_players() + static_cast<int>(joiners.size());
    if (players >= max_players) {
        net_log(kModule, "Rejecting client - server full (%d/%d players)", players, max_players);
        const uint8_t full = 7;
        stream->write(&full, 1);
        return 0;
    }
    const uint8_t ok = 6;
    if (stream->write(&ok, 1) != 1) {
        net_log(kModule, "Failed to send registration confirmation");
        return 0;
    }
    // The rest of the handshake comes over the next service passes.
    stream->read_selectable();
    joiners.push_back({stream, address});
    return 1;
}

// An entry goes once its handshake has ended, whether it became a client or was refused. The index
// then stays put, because the following entry has moved into its place.
void game_server::service_joiners() {
    for (size_t i = 0; i < joiners.size();) {
        if (advance_joiner(joiners[i])) {
            joiners.erase(joiners.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
}

// Carries the handshake as far as the bytes already received allow. It returns 0 to be called
// again and 1 when the entry is finished, by which time the stream and address are either freed or
// owned by a new client.
int game_server::advance_joiner(joiner &j) {
    auto refuse = [&](const char *why) {
        if (why) net_log(kModule, "%s", why);
        delete j.stream;
        delete j.address;
        return 1;
    };
    // A negative length means the length byte has not been read. It is kept in the entry, so a
    // later pass does not take the first byte of the name for it.
    if (j.name_length < 0) {
        const int r = j.stream->ready(1);
        if (r == 0) return 0;
        uint8_t L = 0;
        if (r < 0 || j.stream->read(&L, 1) != 1) return refuse("Failed to exchange connection data");
        j.name_length = L;
    }
    // Nothing is taken until the whole remainder is there: a name length of 6 waits for 6 + 36 =
    // 42 bytes.
    const int rest = j.name_length + kJoinTail;
    const int r = j.stream->ready(rest);
    if (r == 0) return 0;
    // The length came from a single byte and cannot exceed 255, so the largest remainder just
    // fits.
    uint8_t step3[255 + kJoinTail];
    if (r < 0 || j.stream->read(step3, rest) != rest) return refuse("Failed to exchange connection data");

    const int host_port = main_net_cfg ? main_net_cfg->port + 1 : kDefaultNetPort + 1;
    uint8_t step4[8];
    put16(step4, host_port);
    put16(step4 + 2, main_net_cfg ? main_net_cfg->kills_to_win : 25);
    step4[4] = static_cast<uint8_t>(main_net_cfg && main_net_cfg->coop ? 1 : 0);
    step4[5] = lobby_open;
    // One is added for the newcomer, who is not in the client list yet.
    step4[6] = static_cast<uint8_t>(total_players() + 1);
    step4[7] = static_cast<uint8_t>(main_net_cfg ? main_net_cfg->max_players : 8);
    if (j.stream->write(step4, 8) != 8) return refuse("Failed to exchange connection data");

    // The name is what came before its zero, within the length sent.
    char name[256] = {};
    std::memcpy(name, step3, static_cast<size_t>(j.name_length));
    // The last byte sent is forced to zero, so a name without its terminator loses its final
    // character. A length of 6 for "Alice" puts the zero at index 5; a length of 0 gives an empty
    // name.
    name[j.name_length > 0 ? j.name_length - 1 : 0] = 0;
    // The name is shown in windows and written to the log: no control
    // characters from a peer reach either.
    for (char *p = name; *p; p++)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) *p = '?';
    // Points into the received bytes and has no terminator, so its length has to go along wherever
    // it is used.
    const char *identity = reinterpret_cast<const char *>(step3 + j.name_length);
    const uint8_t tint = step3[j.name_length + kIdentityLength];
    const uint8_t upper_tint = step3[j.name_length + kIdentityLength + 1];
    // The port arrives low byte first: 0x39, 0x30 gives 0x3039, which is 12345.
    const int port = step3[j.name_length + kIdentityLength + 2] | step3[j.name_length + kIdentityLength + 3] << 8;

    // Identities are claims, used only to tell players apart.
    if (!valid_identity(identity, kIdentityLength)) return refuse(nullptr);
    std::string id_text(identity, kIdentityLength);
    // An identity may be in use only once, so it is compared with the host's own, those of the
    // connected clients and those of the players in the world. A match is refused without a log
    // line.
    if (id_text == settings.multiplayer.player_id) return refuse(nullptr);
    for (player_client *c = clients; c; c = c->next)
        if (c->identity == id_text) return refuse(nullptr);
    for (view *v = player_list; v; v = v->next)
        if (id_text == v->identity) return refuse(nullptr);

    net_log(kModule, "Client connection data - Name: %s, Port: %d", name, port);
    // Takes the lowest free number from 1 up, 0 being the host: with 1 and 3 in use the newcomer
    // gets 2. If none is free the loop ends at kMaxClients.
    int id = 1;
    for (; id < kMaxClients; id++) {
        bool used = false;
        for (player_client *c = clients; c; c = c->next) used |= c->id == id;
        for (join_record *r = base->join_list; r; r = r->next) used |= r->client_id == id;
        if (!used) break;
    }
    if (id >= kMaxClients) return refuse("No available client IDs");
    // From here the address names the client's datagram port, which send_to_client writes to and
    // process_net compares senders with.
    if (!j.address || !j.address->set_port(port)) return refuse("Failed to exchange connection data");
    uint8_t id_bytes[2];
    put16(id_bytes, id);
    // The last step that can fail comes before any list is changed, so a refusal has nothing to
    // undo beyond the joiner itself.
    if (j.stream->write(id_bytes, 2) != 2) return refuse("Failed to send client ID");
    net_log(kModule, "Assigned client ID %d", id);

    if (join_array) {
        // The record lives in the array slot of its id and is only linked into the join list,
        // which is why remove_client unlinks it without freeing it. Resetting it clears what an
        // earlier holder of the id left behind.
        join_record &rec = join_array[id];
        rec = join_record{};
        rec.client_id = id;
        // Tints from the peer are limited to 10, so 14 is stored as 10.
        rec.tint = tint > 10 ? 10 : tint;
        rec.upper_tint = upper_tint > 10 ? 10 : upper_tint;
        copy_player_name(rec.name, sizeof rec.name, name);
        std::memcpy(rec.identity, identity, kIdentityLength);
        rec.next = base->join_list;
        base->join_list = &rec;
    }
    // Ownership of the stream and address moves to the client, and the joiner entry is then erased
    // without freeing them.
    auto *c = new player_client(id, name, j.stream, j.address);
    c->identity = id_text;
    // The client can now send stream commands but takes no part in the merge: end_reload gives it
    // JOINED once its record has left the join list.
    c->next = clients;
    clients = c;
    play_player_join_sound();
    net_log(kModule, "Client %d successfully added", id);
    return 1;
}

}  // namespace ferox
