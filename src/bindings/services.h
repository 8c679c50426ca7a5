#pragma once
// What the script bindings, and every layer built on top of them, ask of
// the layers above: the game shell, the front-end screens, the level editor
// and network play.  Those modules cannot be linked from below, so each
// answers through one table of function pointers that it fills in when it
// starts (the executable's start-up wires them; tests install fakes and put
// the tables back).
//
// What the game world itself needs from above is in the world's own table
// (world/services.h); code up here uses that one for those answers instead
// of declaring them again.
//
// An empty entry means the answering module is not there.  Callers then
// behave as in single play with the feature absent; a script built-in whose
// feature is missing breaks through `not_available`.

namespace ferox {

// The game shell: the running game, its states, the replay manager, the
// status bar, story scenes.
struct ShellServices {
};

// The front-end screens: menus, save slots, consoles and chat.
struct ScreenServices {
};

// The level editor.
struct EditorServices {
};

// Network play.
struct NetServices {
};

extern ShellServices shell_services;
extern ScreenServices screen_services;
extern EditorServices editor_services;
extern NetServices net_services;

// Breaks the running script with "<name>: not available yet": the built-in
// exists, but the module that does its work is not part of this build.
[[noreturn]] void not_available(const char *name);

}  // namespace ferox
