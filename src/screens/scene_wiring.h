#pragma once
// The answers of the consoles, the chat, the story scenes and the
// presentation screens to the layers below: their entries of the service
// tables.  The executable's start-up calls it once, before the game starts.

namespace ferox {

void install_scene_services();

}  // namespace ferox
