#pragma once
// The stand-in game of the simulation tests and benchmarks: the C functions
// that object scripts call (what the game's script bindings offer), the
// art archive "art/sim.spe" with frames and tiles, and object types defined
// from script text.  Nothing here depends on the test framework.

#include <cstdint>
#include <string>

struct LObject;

namespace sim_game {

// Sizes of the art in the archive.
constexpr int kTile = 16;   // foreground tiles are 16 x 16
constexpr int kBodyW = 10;  // object frames are 10 x 20
constexpr int kBodyH = 20;

// Frames in "art/sim.spe" (entry names):
//   "body"     10 x 20, centre 5, outline the whole frame, no attack line
//   "body2"    like body (a second frame of the same size)
//   "hit"      like body with an attack line across it, damage 3
//   "step"     like body, advance 4
//   "tall"     10 x 30, centre 5, outline the whole frame
//   "shot"     4 x 4, centre 2, outline the whole frame
// Images: "mimg" 10 x 20 and "mimg2" 10 x 30, both of colour 7 (morphs).
// Tiles: "0" empty, "1" solid square, "2" one-way floor (blocks from above),
// "3" a block whose top is 3 pixels lower than the tile's.
//
// Writes the archive under the data directory; false when it cannot.
bool write_art(const std::string &data_dir);

// Installs the interpreter hooks of the stand-in game (call before
// Lisp::Init).  Its start-up binds the state names and max_hp/max_power
// and registers the C functions:
//   (walk cx cy)  (phys)  (rnd n)  (set_xvel v)  (fire type speed)
//   (bullet_step)  (hurt_radius r damage push)  (morph_to type)  (hp)
//   (state)  (next_pic)  (set_state s)  (player_dx)  (kill_random)
//   (links)  (x)  (float_step)  (set_aistate n)  (push_chars dx)
//   (delete_me)  (muted: 1 while this thread's sounds are silenced)
void install_hooks();

// Makes the palette and colour filter, registers the four tiles of the
// archive in the tile table and takes the tile size.
void setup_art();
void free_art();

// Defines an object type from the sections' text, as def_char would; the
// name symbol gets the type number.  Returns the number.
int define_type(const char *name, const char *sections);

// Evaluates script text in the permanent space (as the start-up script's
// definitions are); the value of the last expression.
LObject *run(const char *text);

// C functions called so far.
extern int c_calls;

}  // namespace sim_game
