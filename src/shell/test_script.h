#pragma once
// The one seam of the multi-process tests: a scripted player.  With the
// environment variable FEROX_TEST_SCRIPT naming a file, each line
//
//   <tick> press <key>     a game key goes down, as if typed
//   <tick> release <key>   ... and up again
//   <tick> quit            the program is asked to end, as when its window closes
//   <tick> end             the game is ended and play goes back to the menu, as
//                          when a level's script ends the game (in network play
//                          the host tells its clients, a client leaves cleanly)
//   <tick> desync          the random position changes once, so that this
//                          machine leaves step with the others
//   <n> start              in the host's lobby, where no tick runs, the
//                          start button is pressed once n players are in
//
// acts once, at the first tick of the game at or after <tick> (the level's
// tick counter).  Keys go through the window manager's event queue, so
// they take the way of real input into the packets.  Lines that are empty
// or start with '#' are passed over; a malformed line ends the process
// with status 2, so that a test never plays another script than it meant.
// Without the variable nothing is read and each call is one test.
#include <cstdint>
#include <string>
#include <vector>

namespace ferox {

struct test_script_step {
    uint32_t tick = 0;
    enum kind_t { press, release, quit, end, desync, start } kind = press;
    int key = 0;
};

// Reads a script's text; false with the line that is wrong.
bool parse_test_script(const std::string &text, std::vector<test_script_step> &out, std::string &why);

// Runs the steps that are due (the game calls it at every tick).
void run_test_script();
// The player count at which the script presses the host lobby's start
// button, or 0 when it does not.
int test_script_lobby_start();
// Forgets the script and reads FEROX_TEST_SCRIPT again at the next call.
void reset_test_script();

}  // namespace ferox
