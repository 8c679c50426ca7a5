#pragma once
// The automap: a window "Map" that shows the part of the level around the
// first view's centre that players have seen, 6 x 3 pixels per tile (each
// seen cell its tile's overview picture, the rest black), with a blinking
// point at the centre.  'a' opens and closes it.  While `current_automap`
// is set the input pass hands it every event and drawing redraws it each
// frame.

#include "media/vec.h"

struct Event;
class Qwindow;

namespace ferox {

class level;

class automap {
public:
    // Opens the window over `lev`, `width` x `height` tiles.
    automap(level *lev, int width, int height);
    ~automap();
    automap(const automap &) = delete;
    automap &operator=(const automap &) = delete;

    // Closes an open window, or opens it and draws the whole map.
    void toggle_window();
    // Redraws the map when the centre has moved to another overview pixel
    // since the last draw, and the centre point every time.  Nothing while
    // the window is closed or the level is no longer the current one.
    void draw();
    // 'a' or 'A' opens or closes the window; its close box closes it;
    // events of other windows are left alone.
    void handle_event(Event &ev);

    Qwindow *window() const { return window_; }

private:
    Qwindow *window_ = nullptr;
    level *lev_;
    int w_, h_;
    vx::Vec2<int> last_map_at_{-1000, -1000};  // where cell (0, 0) was at the last full draw
    int blink_ = 0;
};

// The game's automap, or null (the usual case).
extern automap *current_automap;

}  // namespace ferox
