#pragma once
// Fills the editor core's table of tool windows, palettes, menus and
// dialogs (editor_tools in editor/editor.h).

namespace ferox {

void install_editor_tools();

}  // namespace ferox
