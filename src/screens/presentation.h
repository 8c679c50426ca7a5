#pragma once
// What the title, the end screens and the story scenes share, on the front
// end's modal helpers (screens/modal.h): taking the waiting events without
// blocking, noticing a quit (which ends every one of these loops at once
// and is left for the game's own loop to see), holding a picture, the
// blank pointer, sounds and texts named by script symbols.

#include <cstdint>
#include <string>

struct Event;
class image;

namespace ferox {

// Remembers a quit seen by a screen's loops.
class quit_watch {
public:
    // True for a quit (the event is one, or the platform has delivered
    // one).  A quit event taken from the queue is put back, once, so that
    // the loop outside sees it too.
    bool saw(const Event &ev);
    // A quit arrived, here or on the platform.
    bool pending() const;

private:
    bool m_seen = false;
};

// The next waiting event, without waiting; false when none waits.
bool take_event(Event &ev);
// A key press, or a mouse button event with a button held.
bool is_key_or_button(const Event &ev);
uint64_t now_ms();
// Waits ms on the game's clock, ending early for a quit.
void hold(uint64_t ms, quit_watch &quit);

// The pointer becomes a blank 2 x 2 picture; the normal pointer (c_normal,
// hot spot (1, 1)).
void blank_cursor();
void normal_cursor();

// Plays the sound whose cache id a script symbol holds (nothing without
// sound, or when the symbol holds no number).
void play_symbol_sound(const char *symbol, float volume);
// The localised text of a symbol, in the font's codes.
std::string font_text(const char *symbol);

// Draws an image centred on the screen; gives its corner.
void put_centred(image *screen, image *im, int &x, int &y);

}  // namespace ferox
