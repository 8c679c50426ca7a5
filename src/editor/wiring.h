#pragma once
// The level editor's answers to the layers below it (the editor table of
// bindings/services.h and the world's notices of deleted objects).

namespace ferox {

void install_editor_services();

}  // namespace ferox
