#pragma once
// Puts the script bindings into the interpreter's hooks (the game's
// symbols and built-ins, the dispatchers, object variables, the current
// object) and into the world's service table (the constants cached after
// the start-up script, localised texts).  The entry function calls it once,
// before anything starts the interpreter.

namespace ferox {

void install_bindings();

}  // namespace ferox
