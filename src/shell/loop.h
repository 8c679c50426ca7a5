#pragma once
// The main loop: passes that take the waiting events, run at most one
// simulation tick when `physics_tick_ms` has passed since the last one (no
// catching up), draw the frame interpolated between the last two ticks,
// and sleep to `max_fps`.  Around each tick the two halves of the packet
// exchange: `net_receive` executes the packet of the last tick, `net_send`
// builds this tick's.
#include <cstdint>

namespace ferox {

// The steps of a pass, each replaceable so that the loop's schedule can be
// checked alone.  The defaults are the game's own.
struct LoopSteps {
    void (*music_check)();
    // The end of the game (req_end): true when the loop must end.
    bool (*end_of_game)();
    void (*get_input)();
    // False when the tick has no packet to execute: the pass ends there.
    bool (*net_receive)();
    void (*net_send)(int force);
    void (*service_net_request)();
    void (*load_pending_level)();
    void (*step)();
    void (*update_screen)(unsigned ms_since_tick);
    bool (*done)();
    // Drawing's state rule: a load is pending.
    bool (*load_pending)();
};
LoopSteps game_loop_steps();

// Runs passes until the game is done, a quit is requested or the network
// asks for a restart.
void run_main_loop(const LoopSteps &steps);
void run_main_loop();

// The two halves of the tick's packet exchange.  net_receive is false when
// the wait for the tick's merged packet ended without it (a quit, or the
// network gone): the tick must not run, since no other machine runs it so.
void net_send(int force);
bool net_receive();
// Loads the level a request named (req_name), then redraws.
void load_pending_level();
// The end of the game: the level goes, the end screens show and the menu
// returns; a network game ends the cycle (true).
bool end_of_game();

// Starts the title music when sound works and nothing plays.
void music_check();

// The command line as the entry function received it; get_option gives the
// position (1 or more) of the first argument after the program name that
// equals `name`, or 0.
extern int start_argc;
extern char **start_argv;
extern bool external_print;  // "-cprint": the interpreter prints on standard error
void save_command_line(int argc, char **argv);
int get_option(const char *name);

// The interpreter's output and line input through the editor console (or
// standard error and standard input without it, or with "-cprint").
void game_printer(const char *text);
void game_getter(char *buffer, int size);

// The script's difficulty as a byte: 0 easy, 1 medium, 2 hard, 3 extreme,
// and `fallback` for any other value (the packet takes 2, replays and the
// menu 3).
int difficulty_byte(int fallback);

}  // namespace ferox
