#pragma once
// The front-end screens' answers to the layers below them: the screens'
// entries of the service tables (the title menu, the help pages, the save
// slots) and the world's call for the slot number pictures.  The
// executable's start-up calls it once, before the game starts.

namespace ferox {

void install_screen_services();

}  // namespace ferox
