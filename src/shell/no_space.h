#pragma once

// The file layer's out-of-space handler: a write came up short, so the
// game cannot go on safely.  Tells the player and ends the program with
// status 1; never returns.
[[noreturn]] void handle_no_space();
