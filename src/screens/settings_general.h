#pragma once
// The general settings dialog of the title menu: the interface language,
// the two skins of the player figure (lower and upper body) and a preview
// of the figure in them.  A language is applied as soon as the list
// highlights it and the dialog is rebuilt in it; a skin tints the local
// players at once outside network games.  The settings file is written
// when the dialog closes, when anything changed.

namespace ferox {

// Runs the dialog until it is closed (Escape, its close box or a quit).
void show_general_settings();

}  // namespace ferox
