// The network reload: every machine takes the host's level again, so that
// players who joined are spawned everywhere at once and a machine that
// diverged is put back in step.  The host spawns the waiting players, saves
// the level with its players as the snapshot, and waits, servicing the
// network, until every client has read and loaded it; a client fetches the
// snapshot from the host and loads it.
#include "net/reload.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "media/file.h"
#include "media/specs.h"
#include "net/exchange.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/lobby.h"
#include "net/net_log.h"
#include "platform/gamepad.h"
#include "platform/event.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/packet.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/innet.cpp";

bool coop_game() { return main_net_cfg && main_net_cfg->coop; }

void forget_held_keys() {
    if (the_game)
        the_game->forget_held_keys();
    else
        reset_input_sources();
}

void note_reload_for_recording() {
    if (demo_man.state == demo_manager::RECORDING) demo_man.reload_snapshot_pending = true;
}

std::string snapshot_path() {
    const char *prefix = get_save_filename_prefix();
    return std::string(prefix ? prefix : "") + kReloadSnapshot;
}

void client_reload() {
    net_log(kModule, "Client-side reload");
    if (the_game)
        the_game->set_level(nullptr);
    else {
        delete current_level;
        current_level = nullptr;
    }
    if (!reload_start()) {
        // Without a level nothing would run again: the connection is gone
        // or useless, so the next cycle plays alone.
        net_log(kModule, "Reload start failed");
        fall_back_to_single_play(true);
        return;
    }
    // The host has the snapshot ready when it answers; it may still take a
    // moment to reach this machine, but not for ever.
    const uint64_t start = clock_ms();
    std::unique_ptr<bFILE> fp;
    {
        network_wait_window window;
        for (;;) {
            fp.reset(open_file(kReloadSnapshot, "rb"));
            if (fp && !fp->open_failure()) break;
            fp.reset();
            if (clock_ms() - start > kResyncWindowMs) window.open(network_wait_window::wait::reload);
            if (!prot || clock_ms() - start > kSnapshotOpenLimitMs || !window.pass() ||
                application_quit_requested()) {
                net_log(kModule, "Unable to open the network start file");
                window.close();
                fall_back_to_single_play(true);
                return;
            }
            service_net_request();
            game_clock.delay_ms(1);
        }
    }
    net_log(kModule, "Loading level from network start file");
    spec_directory sd(fp.get());
    auto *lev = new level(&sd, fp.get(), kReloadSnapshot);
    fp.reset();
    if (lev->load_failed()) {
        // A damaged snapshot gives no game in step with the host.
        net_log(kModule, "The network start file could not be loaded");
        delete lev;
        fall_back_to_single_play(true);
        return;
    }
    current_level = lev;
    base->current_tick = static_cast<int16_t>(current_level->tick_counter & 0xff);
    // The snapshot already holds the packet that asked for the reload: a
    // machine that joined with it must not wait for that packet (the host
    // would send it again, and its reload command with it) but step on from
    // the snapshot as the others do.
    base->input_state = INPUT_READY;
    set_datagram_length(base->packet, 0);
    reload_end();
    note_reload_for_recording();
}

void server_reload() {
    net_log(kModule, "Server-side reload");
    spawn_joined_players();
    net_log(kModule, "Saving level state");
    base->join_list = nullptr;
    if (!current_level->save(kReloadSnapshot, 1)) net_log(kModule, "Unable to save the network start file");
    if (!reload_start()) {
        net_log(kModule, "Reload start failed");
        return;
    }
    base->input_state = INPUT_RELOADING;
    net_log(kModule, "Waiting for clients to reload");

    const uint64_t start = clock_ms();
    network_wait_window window;
    for (;;) {
        service_net_request();
        if (reload_end()) break;
        if (!prot) break;  // networking ended meanwhile: nobody to wait for
        const uint64_t waited = clock_ms() - start;
        if (waited > kResyncWindowMs && !window.is_open()) {
            net_log(kModule, "Creating resync window");
            window.open(network_wait_window::wait::reload);
        }
        // The window's kick buttons drop a client that never finishes; a
        // host nobody sits at (or one without a screen) drops those still
        // loading after the limit, as it does when asked to quit, and play
        // goes on with the others.
        const bool quit = !window.pass();
        if (waited > kResyncLimitMs || quit || application_quit_requested()) {
            if (game_face) game_face->end_reload(1);
            break;
        }
        game_clock.delay_ms(1);
    }
    net_log(kModule, "Reload complete, cleaning up");
    window.close();
    std::error_code ignored;
    std::filesystem::remove(snapshot_path(), ignored);
    forget_held_keys();
    base->input_state = INPUT_COLLECTING;
    note_reload_for_recording();
}

}  // namespace

void spawn_joined_players() {
    if (!current_level) return;
    level *lev = current_level;
    // In co-op the players who already play may have reached a checkpoint:
    // newcomers appear there.
    bool have_spawn = false;
    int32_t spawn_x = 0, spawn_y = 0;
    if (coop_game()) {
        for (view *v = player_list; v; v = v->next) {
            game_object *o = v->focus;
            if (o && o->var_count() > 19 && o->lvars[17] != 0) {
                have_spawn = true;
                spawn_x = o->lvars[18];
                spawn_y = o->lvars[19];
                break;
            }
        }
    }
    for (join_record *r = base->join_list; r; r = r->next) {
        net_log(kModule, "Processing joined player");
        game_object *o = create(current_start_type, 0, 0);
        game_object *reference = nullptr;
        if (have_spawn) {
            reference = lev->find_type(start_position_type, r->client_id);
            o->x = spawn_x;
            o->y = spawn_y;
            if (o->var_count() > 19) {
                o->lvars[17] = 1;
                o->lvars[18] = spawn_x;
                o->lvars[19] = spawn_y;
            }
        } else {
            reference = lev->get_random_start(320, nullptr);
            o->x = reference ? reference->x : 100;
            o->y = reference ? reference->y : 100;
        }
        net_log(kModule, "Creating new view for player %d", r->client_id);
        auto *v = new view(o, nullptr, r->client_id);
        view **tail = &player_list;
        while (*tail) tail = &(*tail)->next;
        *tail = v;
        copy_player_name(v->name, sizeof v->name, r->name);
        std::memcpy(v->identity, r->identity, sizeof v->identity);
        v->identity[sizeof v->identity - 1] = 0;
        set_view_tint(v, r->tint);
        set_view_upper_tint(v, r->upper_tint);
        o->controller = v;
        if (reference)
            lev->add_object_after(o, reference);
        else
            lev->add_object(o);
        if (the_game) the_game->restore_coop_player(v);
        v->cx1 = 5;
        v->cy1 = 5;
        v->cx2 = 314;
        v->cy2 = 194;
    }
}

void net_reload() {
    if (demo_man.state == demo_manager::PLAYING) return;
    net_log(kModule, "Beginning network reload");
    if (!prot) return;
    if (net_server) {
        client_reload();
    } else if (current_level) {
        server_reload();
    }
}

}  // namespace ferox
