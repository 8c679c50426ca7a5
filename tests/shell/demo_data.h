#pragma once
// The smallest data set the whole game starts and plays on, written with
// the project's own writers: a start-up script with a START type and a
// player type, a palette with its colour filter, a font, tiles, the
// engine's own pictures (pointers, window frame, status bar), the English
// texts and one level "levels/demo.spe" of 40 x 15 tiles with ground along
// its bottom.  The player is made at (50, 50) and falls onto the ground.

#include <string>

// The start-up script of the data set.
extern const char *const kDemoScript;

// Writes the data set into `dir` (made when missing) with `script` as its
// "ferox.lsp"; false when a file could not be written.
bool write_demo_data(const std::string &dir, const std::string &script = kDemoScript);
