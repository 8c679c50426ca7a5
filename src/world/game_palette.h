#pragma once
// The game's palette and its colour filter.  The start-up script loads
// both (load_palette, load_color_filter); the tile and tint readers and
// the object drawing use them.  Null until the script has loaded them.

class palette;
class ColorFilter;

extern palette *pal;
extern ColorFilter *color_table;
