#pragma once
// The game shell's answers to the layers below it: the world's services
// (the help line, the screen, the game's views, the status bar, the
// keys held, the pointer), the level files' (the small font, the views of
// a loaded game) and the platform's keys that act everywhere.

namespace ferox {

void install_shell_services();

}  // namespace ferox
