/*
 * Plays a file of timed test actions into the running game. The first call that needs the steps
 * loads them and sorts them by tick; run_test_script() then moves through them once as the level's
 * tick counter advances, and act() carries each one out. The lobby searches the same list for a
 * start count without moving the position.
 */
#include "shell/test_script.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gui/window.h"
#include "media/lockstep_random.h"
#include "platform/event.h"
#include "shell/game.h"
#include "world/level.h"
#include "world/services.h"

namespace ferox {

namespace {

bool loaded = false;
std::vector<test_script_step> steps;
size_t next_step = 0;

void load() {
    // Set before the variable is looked at, so that an unset one is not looked up again at each
    // tick.
    loaded = true;
    steps.clear();
    next_step = 0;
    const char *name = std::getenv("FEROX_TEST_SCRIPT");
    if (!name || !*name) return;
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (!in || !parse_test_script(text.str(), steps, why)) {
        std::fprintf(stderr, "FEROX_TEST_SCRIPT %s: %s\n", name, in ? why.c_str() : "cannot be read");
        std::exit(2);
    }
    // Stable, so steps of the same tick run in the order of their lines, such as a press and a
    // release both at tick 50.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const test_script_step &a, const test_script_step &b) { return a.tick < b.tick; });
}

void act(const test_script_step &s) {
    switch (s.kind) {
    case test_script_step::press:
    case test_script_step::release:
        // Without a window manager or event source the key step is dropped, not kept for later.
        if (wm && wm->event_source()) {
            Event e;
            e.type = s.kind == test_script_step::press ? EVENT_KEY_DOWN : EVENT_KEY_UP;
            e.key = s.key;
            wm->event_source()->Push(e);
        }
        break;
    case test_script_step::quit: {
        // Goes into SDL's own queue, not the window manager's, so that it arrives like a real
        // request to close.
        SDL_Event e{};
        e.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&e);
        break;
    }
    case test_script_step::end:
        Game::request_end();
        break;
    case test_script_step::desync:
        // Flips the lowest bit, so a second desync with no change in between would undo the first.
        rand_on = static_cast<uint16_t>(rand_on ^ 1);
        break;
    case test_script_step::start:
        // Read by the lobby, which runs no ticks.
        break;
    }
}

}  // namespace

// Stops at the first malformed line; out then still holds the steps before it.
bool parse_test_script(const std::string &text, std::vector<test_script_step> &out, std::string &why) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    out.clear();
    while (std::getline(lines, line)) {
        number++;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        test_script_step s;
        char *end = nullptr;
        const unsigned long tick = std::strtoul(first.c_str(), &end, 10);
        std::string action, rest;
        // strtoul accepts "-1" and wraps it to a huge number, so a leading minus is refused by
        // hand. The test of *end refuses forms such as "12x".
        bool ok = *end == 0 && first[0] != '-' && tick <= 0xffffffffu && (words >> action);
        if (ok && (action == "press" || action == "release")) {
            s.kind = action == "press" ? test_script_step::press : test_script_step::release;
            ok = static_cast<bool>(words >> s.key) && s.key >= 0 && s.key < 512;
        } else if (ok && action == "quit") {
            s.kind = test_script_step::quit;
        } else if (ok && action == "end") {
            s.kind = test_script_step::end;
        } else if (ok && action == "desync") {
            s.kind = test_script_step::desync;
        } else if (ok && action == "start") {
            s.kind = test_script_step::start;
            // Here the first number is a count of players, not a tick, yet it is stored in the
            // same field.
            ok = tick >= 1 && tick <= 8;
        } else {
            ok = false;
        }
        // A word left over after a complete step also makes the line malformed.
        if (!ok || (words >> rest)) {
            why = "line " + std::to_string(number) + " is not \"<tick> press|release <key>\", \"<tick> quit\", "
                  "\"<tick> end\", \"<tick> desync\" or \"<players> start\": " + line;
            return false;
        }
        s.tick = static_cast<uint32_t>(tick);
        out.push_back(s);
    }
    return true;
}

void run_test_script() {
    if (!loaded) load();
    // Without a level no step is used up; they wait until one is running.
    if (next_step >= steps.size() || !current_level) return;
    // Steps at 10, 10 and 12 with the counter at 11: both tens run in this call, the third waits.
    // The position never moves back, so a counter that restarts with a new level repeats nothing.
    const uint32_t now = current_level->tick_counter;
    while (next_step < steps.size() && steps[next_step].tick <= now) act(steps[next_step++]);
}

int test_script_lobby_start() {
    // The list is sorted by the first number, so of several start lines the one with the lowest
    // count wins.
    if (!loaded) load();
    for (const test_script_step &s : steps)
        if (s.kind == test_script_step::start) return static_cast<int>(s.tick);
    return 0;
}

void reset_test_script() {
    loaded = false;
    steps.clear();
    next_step = 0;
}

}  // namespace ferox
