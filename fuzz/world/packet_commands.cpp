// The packet command reader on arbitrary bytes: a level with three players
// (one of them local, with weapons) and a fourth without an object
// executes the input as packets, with the network, replay and co-op
// switches taken from the first byte.  The views
// that are left then sample their input and move their cameras, so that
// what the commands stored is also used.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/view.h"
// The stand-in game's header names the interpreter's object with the other
// tag.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmismatched-tags"
#include "world/sim_game.h"
#include "small_game.h"
#pragma clang diagnostic pop

using namespace ferox;

namespace {

int hero = 0;
std::string scratch;
uint8_t switches = 0;
bool held[512];

void clear_players() {
    for (view *v = player_list; v;) {
        view *n = v->next;
        delete v;
        v = n;
    }
    player_list = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    scratch = fuzz_world::start_small_game("packet");
    if (scratch.empty()) return 0;
    hero = sim_game::define_type("HERO", "(flags (hurtable T)) (abilities (start_hp 20))"
                                         "(vars a b c d e f)"
                                         "(states \"art/sim.spe\" (stopped \"body\"))");
    current_start_type = static_cast<uint16_t>(hero);
    sim_game::run("(defun chat_input (line) (setq last_line line))");
    total_weapons = 5;

    world_services.coop_game = [] { return (switches & 1) != 0; };
    view_services.net_game_active = [] { return (switches & 2) != 0; };
    view_services.replay_playback = [] { return (switches & 4) != 0; };
    view_services.client_number = [] { return (switches >> 3) & 1; };
    view_services.local_player_number = [] { return (switches >> 4) & 3; };
    view_services.net_reload = [] {};
    view_services.restart_coop_from_checkpoint = [] {};
    view_services.chat_exists = [] { return true; };
    view_services.chat_shown = [] { return (switches & 0x40) != 0; };
    view_services.chat_hide = [] {};
    view_services.chat_put_all = [](const char *) {};
    view_services.chat_draw_user = [](const char *) {};
    view_services.screen_size = [](int32_t &w, int32_t &h, bool &small) {
        w = 320;
        h = 200;
        small = (switches & 0x80) != 0;
        return true;
    };
    view_services.resize_small_render = [](int32_t, int32_t) {};
    view_services.key_held = [](int code) { return held[code]; };
    get_key_bindings();
    std::atexit([] {
        clear_players();
        config_cleanup();
        delete_object_types();
        sim_game::free_art();
        Lisp::Uninit();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    switches = data[0];
    data++;
    size--;
    level *lev = new level(20, 10, "fuzz");
    current_level = lev;
    view **tail = &player_list;
    for (int n = 0; n < 3; n++) {
        game_object *o = create(hero, 40 + 30 * n, 50);
        lev->add_object(o);
        view *v = new view(o, nullptr, n);
        o->controller = v;
        *tail = v;
        tail = &v->next;
    }
    // A player without an object, whose rectangle alone places it.
    *tail = new view(nullptr, nullptr, 3);

    // The input as packets of at most a packet's size, each with room for
    // the end command.
    std::vector<uint8_t> packet;
    for (size_t at = 0; at < size; at += kPacketDataSize) {
        size_t n = size - at < static_cast<size_t>(kPacketDataSize) ? size - at : kPacketDataSize;
        packet.assign(data + at, data + at + n);
        packet.push_back(0);
        process_packet_commands(packet.data(), static_cast<int>(n));
        for (int i = 0; i < 512; i++) held[i] = (packet[i % packet.size()] >> (i % 8)) & 1;
    }

    for (view *v = player_list; v; v = v->next) {
        command_packet out;
        v->get_input(out);
        v->update_scroll(v->interp);
        (void)v->xoff();
        (void)v->yoff();
        (void)v->x_center();
        (void)v->y_center();
        v->add_ammo(v->current_weapon, 1);
        v->next_weapon();
        v->last_weapon();
        v->draw_character_damage();
        (void)make_sync();
    }
    recalc_local_view_space();
    clear_players();
    current_level = nullptr;
    delete lev;
    LSpace::Tmp.Clear();
    return 0;
}
