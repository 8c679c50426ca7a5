#pragma once
// Story scenes: the director with which scripts pan the view and scroll
// text over the play field, and the scrolling text that the title and the
// end screens share with it.

#include <cstdint>
#include <string>

class KTFont;
class image;
class palette;
struct LObject;

namespace ferox {

// Draws text word-wrapped into the box (x1, y1)-(x2, y2), clipped to it,
// its first line at y1 + y.  The text is in the font's codes
// (KTFont::EncodeForFont).  A line is the font height + 2 pixels; the two
// characters backslash and 'n' start a new paragraph (two lines down);
// a run of blanks (tab, line feed, carriage return, space) is one
// character wide; a word that would pass x2 and fits the box's width
// starts the next line.  Each word is drawn one pixel right and down in
// colour 0, then in the ramp entry of its line's distance to the nearer of
// the top and bottom edges (at most 31), so that the text fades in at the
// bottom and out at the top; without a ramp in `colour`.  True when the
// last line lies above y1: the text has scrolled out.
bool text_draw(image *screen, int y, int x1, int y1, int x2, int y2, const char *text, KTFont *font,
               const uint8_t *ramp, int colour);

// The grey ramp of the scrolling texts: entry k is the colour of the
// palette closest to (8k, 8k, 8k).
struct grey_ramp {
    explicit grey_ramp(const palette *p);
    uint8_t entry[32] = {};
};

// The story-scene director (one instance, `scene_director`).
class director {
public:
    director() = default;

    // The text region's margins inside the view.
    void set_text_region(int left, int top, int right, int bottom);
    // Milliseconds between text steps and between pan steps.  The frame
    // speed is kept for the scripts that set it; a wait draws the scene on
    // every pass of its loop whatever it is.
    void set_frame_speed(int ms) { m_frame_delay = ms; }
    void set_scroll_speed(int ms) { m_text_delay = ms; }
    void set_pan_speed(int ms) { m_pan_delay = ms; }
    // The text to scroll (copied), starting just below the view's bottom.
    void scroll_text(const char *text);
    // Pans the first drawing view by (x, y) in `steps` pan steps (one step
    // of the whole distance for 0 or less).
    void pan(int x, int y, int steps);
    // Draws the scene until what it waits for is over: the pan (the
    // script's symbol pan), the text (symbol text), else until Enter.
    // The arrow keys change the text's speed; Enter ends the wait; Escape
    // ends it and every later wait of the scene; a quit ends it and stays
    // visible to the game.
    void wait(LObject *what);
    // The game has left the scene state: the scene is over.
    void stop();

    bool aborted() const { return m_abort; }
    bool has_text() const { return m_has_text; }
    int scroll_position() const { return m_text_y; }
    int text_step() const { return m_text_step; }
    int text_delay() const { return m_text_delay; }
    int pan_delay() const { return m_pan_delay; }
    int frame_delay() const { return m_frame_delay; }
    int pan_steps_left() const { return m_pan_steps; }

private:
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_text_y = 0;
    int m_text_step = -2;
    int m_pan_x = 0, m_pan_y = 0;
    int m_pan_steps = 0;
    int m_text_delay = 60, m_pan_delay = 60, m_frame_delay = 100;
    std::string m_text;  // in the font's codes
    bool m_has_text = false;
    bool m_text_timer = false, m_pan_timer = false;
    uint64_t m_text_at = 0, m_pan_at = 0;
    bool m_abort = false;
};

extern director scene_director;

// Fills the scene built-ins' entries of the shell's table and the
// screens' entry that stops the director.
void install_story_services();

}  // namespace ferox
