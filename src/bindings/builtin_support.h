#pragma once
// What the drawing, resource and game-flow built-ins share: checked
// resource ids, script texts, the drawing target, and the questions about
// the running game that several of them ask (a network client, a network
// game, replay playback).

#include <cstdint>

class image;
struct LObject;

namespace ferox {

struct view;

// True when the id names a registered resource of that archive entry type.
bool cache_item_is(int32_t id, int spec_type);

// The image a cache id names; any other number (an id of another kind, a
// freed or unknown id) breaks the script with a message naming the
// built-in.  Sound ids likewise.
image *arg_image(int32_t id, const char *who);
void check_sound_id(int32_t id, const char *who);
void check_tint_id(int32_t id, const char *who);

// The characters of a string argument; anything else breaks with
// "<who> : expected a string".
const char *arg_text(LObject *value, const char *who);

// Where the drawing built-ins draw: the game's drawing image while a view
// of the game is being drawn, else null (a call from a tick or from no
// game at all draws nothing).  `current_view` is the view being drawn.
image *drawing_screen();

// A file name that a script gives for the game to write or to load as a
// level: true when the file layer lets scripts name it at all (a relative
// name without a drive or ".."); otherwise prints "<who> : file name
// "<name>" refused: <the file layer's reason>" and gives false.
bool script_file_name_ok(const char *name, const char *who);

// This machine runs a network game as a client, or starts as one (its
// start-up script is then the host's).
bool on_network_client();
// Prints "<who> : refused on a network client" and gives true there: the
// host's scripts must not write this machine's files, run editor commands
// or open servers on it.
bool refuse_on_client(const char *who);
// A network game is running; a replay is being played back.
bool network_game();
bool replay_playback();

}  // namespace ferox
