/*
 * Drives the game pass by pass, calling its work through a LoopSteps table that game_loop_steps
 * fills with functions from here and methods of the_game. In a live tick the received commands run
 * first, then a level they asked for is loaded, then this machine's commands go out, and only then
 * does the world step; playback takes its input from the demo manager instead. req_name and
 * req_end carry requests for a load or the end of the game between these stages, and modal_loops
 * shows when a menu has held up a pass. The remaining functions keep the command line and connect
 * the interpreter to the console.
 */
#include "shell/loop.h"

#include <cstdio>
#include <cstring>

#include "bindings/services.h"
#include "bindings/symbols.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "platform/event.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/packet.h"
#include "world/level.h"
#include "world/loader.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

int start_argc = 0;
// The caller's array is kept, not copied, so it must outlive every get_option call.
char **start_argv = nullptr;
bool external_print = false;

namespace {

NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }

// Without a network configuration no restart can be pending.
bool restart_pending() {
    NetConfigState *cfg = net_config();
    return cfg && cfg->restart_state();
}

// Lengths of the commands a view appends (command byte included).
int view_command_size(uint8_t command, int left) {
    switch (command) {
    case CMD_VIEW_RESIZE: return 34;
    case CMD_WEAPON_CHANGE: return 6;
    case CMD_INPUT: return 7;
    // A command not listed takes all the remaining bytes as one piece, which ends the caller's
    // walk. With 13 bytes holding an input and a weapon change, the steps are 7 and then 6.
    default: return left;
    }
}

// Set when automatic recording can't start, so the attempt and its message aren't repeated every
// tick; run_main_loop clears it on entry.
bool automatic_recording_disabled = false;

}  // namespace

// Symbols are compared by identity. The null test on each level keeps a null value from matching a
// symbol that isn't set up.
int difficulty_byte(int fallback) {
    if (!l_difficulty) return fallback;
    LObject *value = l_difficulty->GetValue();
    LSymbol *const levels[4] = {l_easy, l_medium, l_hard, l_extreme};
    for (int i = 0; i < 4; i++)
        if (levels[i] && value == levels[i]) return i;
    return fallback;
}

// --- The packet exchange ---------------------------------------------------------

void net_send(int force) {
    if (!player_list || !the_game) return;
    // The editor sends nothing unless the caller forces it.
    if ((dev & 1) && !force) return;
    if (demo_man.state == demo_manager::PLAYING) {
        // In playback the commands come from the recording, so the input is marked ready and
        // nothing is built or sent.
        base->input_state = INPUT_READY;
        return;
    }
    uint8_t *packet = base->packet;

    // Every command goes in whole: what does not fit waits for the next
    // tick (queued input stays queued, a view's requests stay pending).
    the_game->flush_pending_input();
    for (view *v = player_list; v; v = v->next) {
        // Other machines send the commands of their own players.
        if (!v->local_player()) continue;
        command_packet scratch;
        v->get_input(scratch);
        for (int i = 0; i < scratch.length;) {
            const int n = view_command_size(scratch.data[i], scratch.length - i);
            append_whole(packet, scratch.data + i, n);
            i += n;
        }
    }

    int views = 0;
    for (view *v = player_list; v; v = v->next) views++;
    // Only the host decides the difficulty: a client's value would undo a
    // change the host asked for in the same merged packet.
    if (client_number() == 0 && (views > 1 || net_game())) {
        // A negative value means no change was asked for; the script's current difficulty goes out
        // then, or 2 if it is none of the four.
        const int requested = the_game->pending_difficulty();
        const uint8_t cmd[2] = {CMD_DIFFICULTY,
                                static_cast<uint8_t>(requested >= 0 ? requested : difficulty_byte(2))};
        // The request is consumed only once its command is in the packet, so one that doesn't fit
        // is tried again next tick.
        if (append_whole(packet, cmd, 2)) the_game->consume_difficulty_change();
    }
    const uint16_t sync = make_sync();
    // Low byte first: a sync value of 0x1234 is sent as 0x34, 0x12.
    const uint8_t sync_cmd[3] = {CMD_SYNC, static_cast<uint8_t>(sync), static_cast<uint8_t>(sync >> 8)};
    append_whole(packet, sync_cmd, 3);
    if (base->join_list) {
        const uint8_t reload = CMD_RELOAD;
        append_whole(packet, &reload, 1);
    }
    // Asking consumes the request, so it is made again if the packet has no room.
    if (client_number() == 0 && the_game->consume_coop_restart_request()) {
        const uint8_t restart[2] = {CMD_COOP_RESTART, 0};
        if (!append_whole(packet, restart, 2)) the_game->request_coop_restart();
    }
    // Must stay last: the packet has to hold all its commands before it is sent.
    send_local_request();
}

bool net_receive() {
    // Nothing to execute in the editor or without a level, yet the result is true so that the tick
    // goes on.
    if ((dev & 1) || !current_level) return true;
    uint8_t data[kDatagramBuffer];
    int size;
    if (demo_man.state == demo_manager::PLAYING) {
        size = demo_man.get_packet(data);
        // Empties the outgoing packet, which playback doesn't use.
        set_datagram_length(base->packet, 0);
    } else {
        size = get_inputs_from_server(data);
        if (size < 0) return false;
    }
    // A size out of range from the recording or the network counts as an empty packet; the tick
    // still runs, with no commands.
    if (size < 0 || size > kMaxPacketData) size = 0;
    // Recording is prepared before the commands change the world, and the packet is saved after
    // they have run.
    demo_man.prepare_recording();
    process_packet_commands(data, size);
    if (demo_man.state == demo_manager::RECORDING) demo_man.save_packet(data, size);
    return true;
}

void load_pending_level() {
    if (req_name.empty() || !the_game) return;
    // A request made while the level loads is kept for the next tick.
    const std::string name = req_name;
    req_name.clear();
    the_game->load_level(name.c_str());
    // Redraws at once so the new level shows; the argument is 1 only in the scene state.
    the_game->draw(the_game->state() == scene_state ? 1 : 0);
}

bool end_of_game() {
    // Read before finish_net_game, which may change the answer that the end of this function
    // depends on.
    const bool network = net_game();
    if (network && net_services.finish_net_game) net_services.finish_net_game();
    the_game->set_level(nullptr);
    if (screen_services.show_end) {
        // Counts the end screens as a modal loop, so the main loop doesn't take their time for
        // game time.
        modal_loop_ran();
        screen_services.show_end();
    }
    the_game->set_state(menu_state);
    req_end = 0;
    // A local game carries on in the menu within the same loop.
    if (!network) return false;
    if (NetConfigState *cfg = net_config()) {
        cfg->state = 5;
        cfg->continue_coop_save = false;
        cfg->lobby_wait = false;
        cfg->skip_title = true;
    }
    // With a count of 1, get_option finds no arguments in the next cycle.
    start_argc = 1;
    start_running = false;
    // `lsf` needs room for 10 bytes, the terminating zero included.
    std::strcpy(lsf, "ferox.lsp");
    return true;
}

void music_check() {
    // Cheap to call every pass: while current_song is set, nothing is loaded or started.
    if (!sound_is_initialized() || current_song) return;
    current_song = new song("music/intro.mid");
    current_song->play(music_volume);
}

// --- The loop ------------------------------------------------------------------

LoopSteps game_loop_steps() {
    LoopSteps s;
    s.music_check = music_check;
    s.end_of_game = end_of_game;
    // The lambdas capture nothing, which lets them become plain function pointers, and they look
    // up the_game at each call.
    s.get_input = [] { the_game->get_input(); };
    s.net_receive = net_receive;
    s.net_send = net_send;
    s.service_net_request = [] {
        if (net_services.service_net_request) net_services.service_net_request();
    };
    s.load_pending_level = load_pending_level;
    s.step = [] { the_game->Step(); };
    s.update_screen = [](unsigned ms) { the_game->update_screen(ms); };
    s.done = [] { return the_game->done(); };
    s.load_pending = [] { return !req_name.empty(); };
    return s;
}

void run_main_loop() { run_main_loop(game_loop_steps()); }

void run_main_loop(const LoopSteps &steps) {
    automatic_recording_disabled = false;
    if (steps.done()) return;
    uint64_t last_tick = clock_ms();
    // A limit of zero or less becomes 1, which avoids dividing by zero. At 60 frames a second,
    // frame_ns is 16,666,666.
    const int fps = settings.gameplay.max_fps > 0 ? settings.gameplay.max_fps : 1;
    const uint64_t frame_ns = 1000000000ull / static_cast<uint64_t>(fps);
    uint64_t next_frame_ns = clock_ns() + frame_ns;

    do {
        if (application_quit_requested() || restart_pending()) break;
        steps.music_check();
        // When end_of_game returns false, the pass continues with the menu now showing.
        if (req_end && steps.end_of_game()) break;
        if (demo_man.recording_automatically() && !current_level) demo_man.set_state(demo_manager::NORMAL);

        // A change in this counter across a call reveals that a menu or screen ran inside it.
        uint32_t modal = modal_loops;
        steps.get_input();
        if (steps.done()) break;
        // A menu or screen ran inside the pass: the world did not run on
        // meanwhile, so the frame must not extrapolate over that time.
        if (modal != modal_loops) last_tick = clock_ms();

        bool tick_ended_game = false;
        // The casts keep the interval within 0 to 65535 ms. With a 65 ms tick and last_tick at
        // 1000, the tick is due at 1065, not at 1064.
        if (clock_ms() - last_tick >= static_cast<uint64_t>(static_cast<uint16_t>(settings.gameplay.physics_tick_ms))) {
            if (demo_man.state == demo_manager::PLAYING) {
                demo_man.do_inputs();
                steps.load_pending_level();
            } else {
                // Starting the recording is the last operand, so it is attempted only when every
                // other condition holds.
                if (settings.gameplay.record_replays && !automatic_recording_disabled &&
                    demo_man.state == demo_manager::NORMAL && current_level && the_game &&
                    the_game->state() == run_state && !(dev & 1) && !demo_man.start_automatic_recording()) {
                    std::fprintf(stderr, "Unable to start automatic replay recording; disabled for this session\n");
                    automatic_recording_disabled = true;
                }
                // The received commands may themselves set req_end, so it is checked before
                // anything is loaded or sent.
                if (!steps.net_receive() || req_end) {
                    tick_ended_game = true;
                } else {
                    steps.load_pending_level();
                    steps.net_send(0);
                }
            }
            if (!tick_ended_game) {
                steps.service_net_request();
                if (req_end) tick_ended_game = true;
            }
            if (!tick_ended_game) {
                // Taken before the step, so the time the step needs counts towards the next tick;
                // a modal loop inside it restarts the count.
                last_tick = clock_ms();
                modal = modal_loops;
                steps.step();
                if (modal != modal_loops) last_tick = clock_ms();
            }
        }
        // Skips drawing and sleeping, but still evaluates done() at the loop's end. The next pass
        // then handles req_end, or tries the tick again, since last_tick hasn't moved.
        if (tick_ended_game) continue;

        // No frame is drawn while a load waits, as the level on hand is about to be replaced.
        if (!steps.load_pending()) steps.update_screen(static_cast<uint32_t>(clock_ms() - last_tick));
        uint64_t now = clock_ns();
        if (now < next_frame_ns) {
            game_clock.delay_precise_ns(next_frame_ns - now);
            now = next_frame_ns;
        }
        // A late pass sets its next deadline from the present, so lost frames aren't made up in a
        // burst. With 16 ms frames, a pass due at 16 but finished at 40 is followed by a deadline
        // of 56.
        next_frame_ns = now + frame_ns;
    } while (!steps.done());
}

// --- The command line and the interpreter's console ------------------------------

void save_command_line(int argc, char **argv) {
    start_argc = argc;
    start_argv = argv;
    external_print = false;
    for (int i = 0; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "-cprint") == 0) external_print = true;
}

int get_option(const char *name) {
    if (start_argc <= 1 || !start_argv || !name) return 0;
    // Starts at 1 to pass over the program name, which also leaves 0 free to mean "not found".
    for (int i = 1; i < start_argc; i++)
        if (start_argv[i] && std::strcmp(start_argv[i], name) == 0) return i;
    return 0;
}

void game_printer(const char *text) {
    if (!external_print && editor_services.console_exists && editor_services.console_exists() &&
        editor_services.console_put_string)
        editor_services.console_put_string(text);
    else
        std::fprintf(stderr, "%s", text);
}

// Reads one line into `buffer`, whose `size` includes the terminating zero. The console path also
// needs the window manager, because it flushes the screen after each event.
void game_getter(char *buffer, int size) {
    if (size <= 0 || !buffer) return;
    buffer[0] = 0;
    const bool console = !external_print && editor_services.console_exists && editor_services.console_exists() &&
                         editor_services.console_put_string && wm;
    if (!console) {
        if (!std::fgets(buffer, size, stdin)) {
            buffer[0] = 0;
            return;
        }
        // Only the line's end goes: a line without one (the end of the
        // input, or one cut at the buffer's size) keeps every character.
        const size_t n = std::strlen(buffer);
        if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = 0;
        return;
    }
    if (editor_services.console_show) editor_services.console_show();
    int length = 0;
    for (;;) {
        Event ev;
        get_event(ev);
        if (ev.type == EVENT_TEXT) {
            for (unsigned char c : ev.text) {
                // Accepts printable ASCII and keeps one byte for the zero, so a size of 4 takes
                // three characters. Reading the bytes as unsigned keeps values above 127 from
                // turning negative.
                if (c < 32 || c > 126 || length >= size - 1) continue;
                buffer[length++] = static_cast<char>(c);
                buffer[length] = 0;
                const char echo[2] = {static_cast<char>(c), 0};
                editor_services.console_put_string(echo);
            }
        } else if (ev.type == EVENT_KEY_DOWN && ev.key == 8) {
            // Backspace on an empty line removes nothing from the buffer, though it is still
            // echoed.
            if (length > 0) buffer[--length] = 0;
            const char echo[2] = {8, 0};
            editor_services.console_put_string(echo);
        } else if (ev.type == EVENT_KEY_DOWN && ev.key == 13) {
            std::printf("\n");
            wm->flush_screen();
            return;
        }
        wm->flush_screen();
        // On a quit the caller gets whatever was typed so far, already terminated.
        if (ev.type == EVENT_QUIT || application_quit_requested()) return;
    }
}

}  // namespace ferox
