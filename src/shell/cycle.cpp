// The restart cycle: the whole game is built, run and torn down again
// whenever the player switches between single play, hosting and joining.
#include "shell/cycle.h"

#include <cstdio>
#include <cstring>

#include "bindings/services.h"
#include "bindings/symbols.h"
#include "gui/progress.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/image.h"
#include "platform/event.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/packet.h"
#include "world/cache.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }

bool restart_pending() {
    NetConfigState *cfg = net_config();
    return cfg && cfg->restart_state();
}

const char *text_of(const char *name) {
    const char *t = world_services.symbol_str ? world_services.symbol_str(name) : nullptr;
    return t ? t : name;
}

void show_error(const char *text, const char *second) {
    if (screen_services.show_multiplayer_error)
        screen_services.show_multiplayer_error(text, second);
    else
        std::fprintf(stderr, "%s%s%s\n", text, second ? "\n" : "", second ? second : "");
}

}  // namespace

// Errors of the last cycle, shown once the new one has a screen.
void show_last_cycle_errors() {
    NetConfigState *cfg = net_config();
    if (!cfg) return;
    if (cfg->host_error && cfg->state == 0) {
        const char *text = text_of(cfg->online ? "online_host_error" : "server_host_error");
        cfg->host_error = false;
        cfg->online = false;
        cfg->room_code[0] = 0;
        show_error(text, nullptr);
    }
    if (cfg->join_error) {
        const bool full = cfg->server_full;
        cfg->server_full = false;
        cfg->online = false;
        cfg->join_error = false;
        cfg->room_code[0] = 0;
        show_error(text_of(full ? "max_players" : "online_join_error"), nullptr);
    }
    if (cfg->host_ended) {
        cfg->host_ended = false;
        cfg->online = false;
        cfg->room_code[0] = 0;
        show_error(text_of("host_ended_server"), text_of("connection_lost"));
    }
}

namespace {

void host_from_command_line(int argc, char **argv) {
    if (argc <= 2) return;
    for (int i = 1; i < argc - 1; i++) {
        if (std::strcmp(argv[i], "-server") != 0) continue;
        NetConfigState *cfg = net_config();
        if (cfg && cfg->state == 1 && !net_game()) {
            if (!(net_services.become_server && net_services.become_server(argv[i + 1]))) {
                std::printf("unable to become a server\n");
                cfg->state = 5;
                cfg->host_error = true;
                cfg->skip_title = true;
                cfg->continue_coop_save = false;
                std::strcpy(lsf, "ferox.lsp");
                start_running = false;
            }
        }
        return;
    }
}

bool cycle_stopped() { return (the_game && the_game->done()) || application_quit_requested() || restart_pending(); }

void run_cycle(int argc, char **argv) {
    Lisp::Init();
    if (editor_services.dev_init) {
        editor_services.dev_init(argc, argv);
    } else {
        dev = 0;
        start_running = false;
    }
    read_start_level_option(argc, argv);
    xres = settings.video.framebuffer_width;
    yres = settings.video.framebuffer_height;

    new Game(argc, argv);
    if (editor_services.create) editor_services.create();
    show_last_cycle_errors();
    the_game->get_input();
    host_from_command_line(argc, argv);

    if (!the_game->done() && !application_quit_requested()) {
        if (net_config() && !restart_pending() && net_services.wait_min_players) net_services.wait_min_players();
    }
    if (!cycle_stopped()) {
        // A game is played with players: data without them cannot start.
        if (!player_list || !player_list->focus) fail_start_up("Players have not been created\ncall create_players\n");
        open_game_exchange();
    }

    run_main_loop();

    // Teardown, in this order: later steps free what earlier ones use.
    if (demo_man.recording_automatically()) demo_man.set_state(demo_manager::NORMAL);
    // A recording or playback still running ends here, its temporaries with it.
    demo_man.shut_down();
    if (net_services.net_uninit) net_services.net_uninit();
    if (screen_services.chat_delete) screen_services.chat_delete();
    game_clock.delay_ms(500);
    delete small_render;
    small_render = nullptr;
    if (current_song) {
        current_song->stop(0);
        delete current_song;
        current_song = nullptr;
    }
    cache.empty();
    if (editor_services.free_console_and_menu) editor_services.free_console_and_menu();
    delete stat_man;
    stat_man = nullptr;
    delete the_game;
    compiled_uninit();
    delete_all_lights();
    free_light_tables();
    if (editor_services.dev_cleanup) editor_services.dev_cleanup();
    if (editor_services.destroy) editor_services.destroy();
    const bool restart = !application_quit_requested() && restart_pending();
    if (!restart) {
        LSymbol *end_msg = LSymbol::Find("end_msg");
        LObject *text = end_msg ? end_msg->GetValue() : l_undefined;
        if (text && text != l_undefined && text->tag == LType::String)
            std::printf("%s\n", static_cast<LString *>(text)->GetString());
    }
    Lisp::Uninit();
    set_datagram_length(base->packet, 0);
}

}  // namespace

void open_game_exchange() {
    net_send(1);
    // The loop's first tick sends the next packet before it steps the
    // world.  Without a step in between, both packets would carry the same
    // tick byte, and a late copy of this one (which holds the reload of the
    // players who joined in the lobby) could pass for the next one on a
    // machine waiting for it.  So every machine of a network game steps
    // once here: a joining one from the host's snapshot, and the host
    // before it runs this packet, whose reload then saves the step too.
    const bool client_start = net_services.net_start && net_services.net_start();
    if (cycle_stopped() || !(client_start || net_game())) return;
    the_game->Step();
    the_game->update_screen(0);
}

bool game_net_init(int argc, char **argv) {
    if (!net_services.net_init) return true;  // no network layer: single play
    NetConfigState *cfg = nullptr;
    if (!net_services.net_init(argc, argv)) {
        std::printf("No network driver, or network driver returned failure\n");
        cfg = net_config();
        if (cfg && cfg->state == 1) {
            if (net_services.net_uninit) net_services.net_uninit();
            cfg->state = 5;
            cfg->host_error = true;
            cfg->skip_title = true;
            cfg->continue_coop_save = false;
            std::strcpy(lsf, "ferox.lsp");
            start_running = false;
            return false;
        }
        return true;
    }
    if (net_services.install_remote_files) net_services.install_remote_files();
    cfg = net_config();
    if (cfg && cfg->state == 2) {
        if (!(net_services.set_file_server && net_services.set_file_server(nullptr))) {
            std::printf("Unable to attach to server, returning to the menu\n");
            if (net_services.net_uninit) net_services.net_uninit();
            cfg->state = 5;
            cfg->join_error = true;
            cfg->server_full = false;
            std::strcpy(lsf, "ferox.lsp");
            return false;
        }
    } else if (argc > 2) {
        for (int i = 1; i < argc - 1; i++) {
            if (std::strcmp(argv[i], "-fs") != 0) continue;
            if (!(net_services.set_file_server && net_services.set_file_server(argv[i + 1])))
                std::printf("could not set default file server to %s\n", argv[i + 1]);
        }
    }
    return true;
}

int run_game(CycleBody cycle) {
    if (!cycle) cycle = run_cycle;
    for (;;) {
        if (net_config() && net_services.notify_reset) net_services.notify_reset();
        if (game_net_init(start_argc, start_argv)) cycle(start_argc, start_argv);
        if (application_quit_requested() || !restart_pending()) break;
    }
    if (net_services.delete_config) net_services.delete_config();
    set_filename_prefix(nullptr);
    set_save_filename_prefix(nullptr);
    close_graphics();
    sound_uninit();
    return 0;
}

}  // namespace ferox
