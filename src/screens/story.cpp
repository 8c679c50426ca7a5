/*
 * Lets scripts scroll word-wrapped text over the play field and pan the view. The script calls
 * only record state in the one director; nothing moves until a wait runs its own loop of drawing,
 * stepping and reading keys. Pan and text have separate timers and can advance in the same wait,
 * and whatever is unfinished when a wait ends goes on in the next one. An abort turns later waits
 * into no-ops until the director is stopped.
 */
#include "screens/story.h"

#include <algorithm>
#include <optional>

#include "bindings/services.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "media/keys.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/video.h"
#include "screens/modal.h"
#include "screens/presentation.h"
#include "shell/game.h"
#include "world/light.h"
#include "world/view.h"

namespace ferox {

director scene_director;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The second character is read only after a backslash, so the test never looks past the
// terminator.
bool paragraph(const char *p) { return p[0] == '\\' && p[1] == 'n'; }

// Restores an image's clip rectangle.
struct saved_clip {
    // The image must not be null and must outlive this object, whose destructor writes the clip
    // back.
    explicit saved_clip(image *im) : screen(im) { im->GetClip(ul, lr); }
    ~saved_clip() { screen->SetClip(ul, lr); }
    image *screen;
    vx::Vec2<int> ul, lr;
};

}  // namespace

// --- Scrolling text ------------------------------------------------------------

bool text_draw(image *screen, int y, int x1, int y1, int x2, int y2, const char *text, KTFont *font,
               const uint8_t *ramp, int colour) {
    // Reporting a missing font or text as scrolled out lets a caller that waits for the text
    // finish.
    if (!font || !text) return true;
    const long cw = font->Width(), lh = font->Height() + 2;
    const long width = static_cast<long>(x2) - x1 + 1;

    // Drawing only inside both the box and the screen's clip.
    bool draw = screen != nullptr;
    // Filled only when the clip is really changed; it then restores the clip on return.
    std::optional<saved_clip> keep;
    if (draw) {
        vx::Vec2<int> ul, lr;
        screen->GetClip(ul, lr);
        const vx::Vec2<int> bul(std::max(ul.x, x1), std::max(ul.y, y1));
        // The box includes x2 and y2 while the clip's lower right corner is exclusive, hence the +
        // 1.
        const vx::Vec2<int> blr(std::min<long>(lr.x, static_cast<long>(x2) + 1), std::min<long>(lr.y, static_cast<long>(y2) + 1));
        // An empty overlap only turns drawing off. The layout below still runs, because the result
        // depends on where the last line falls.
        draw = bul.x < blr.x && bul.y < blr.y;
        if (draw) {
            keep.emplace(screen);
            screen->SetClip(bul, blr);
        }
    }

    long x = x1, line = static_cast<long>(y1) + y;
    const char *p = text;
    while (*p) {
        if (paragraph(p)) {
            line += 2 * lh;
            x = x1;
            p += 2;
            continue;
        }
        if (blank(*p)) {
            while (blank(*p)) p++;
            // The gap vanishes when the next word wraps, as x goes back to x1; after a paragraph
            // mark it indents the first word.
            x += cw;
            continue;
        }
        const char *word = p;
        while (*p && !blank(*p) && !paragraph(p)) p++;
        const long n = p - word, w = n * cw;
        // With a box from 0 to 99 and 8-pixel characters, a four-letter word at x = 72 would end
        // at 103 and wraps. A 13-letter word (104 pixels) fits no line, so it stays where it is
        // and is clipped.
        if (x + w - 1 > x2 && w <= width) {
            line += lh;
            x = x1;
        }
        if (draw && line + lh > y1 && line <= y2) {
            // In a box with rows 0 to 199, a line at 10 gets entry 10, one at 190 gets 9, and one
            // in the middle gets 31. A line partly above the box has a negative distance and gets
            // 0.
            const long d = std::clamp<long>(std::min(line - y1, static_cast<long>(y2) - line), 0, 31);
            const int c = ramp ? ramp[d] : colour;
            for (long i = 0; i < n; i++) {
                const vx::Vec2<int> at(static_cast<int>(x + i * cw), static_cast<int>(line));
                const auto code = static_cast<unsigned char>(word[i]);
                font->PutChar(screen, at + vx::Vec2<int>(1, 1), code, 0);
                font->PutChar(screen, at, code, c);
            }
        }
        x += w;
    }
    // With 10-pixel lines and y1 = 0, a last line at -9 still counts as visible and one at -10 as
    // gone.
    return line + lh <= y1;
}

grey_ramp::grey_ramp(const palette *p) {
    if (!p) return;
    for (int k = 0; k < 32; k++) entry[k] = static_cast<uint8_t>(p->find_closest(8 * k, 8 * k, 8 * k));
}

// --- The director --------------------------------------------------------------

void director::set_text_region(int left, int top, int right, int bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

// A null text becomes an empty one, which still has to rise out of the region. A new text replaces
// a running one but keeps the speed set by scripts or arrow keys.
void director::scroll_text(const char *text) {
    m_text = KTFont::EncodeForFont(text ? text : "");
    m_has_text = true;
    m_text_timer = false;
    view *v = the_game ? the_game->first_view() : nullptr;
    // The height of the view, 200 for rows 0 to 199. The wait adds it to the region's top edge.
    m_text_y = v ? v->cy2 - v->cy1 + 1 : 0;
}

void director::pan(int x, int y, int steps) {
    if (steps <= 0) steps = 1;
    // The move per step is a whole number, rounded toward zero: 100 in 8 steps moves 12 at a time.
    m_pan_x = x / steps;
    m_pan_y = y / steps;
    m_pan_steps = steps;
    m_pan_timer = false;
}

// Clears the abort, so the next scene's waits run again. Margins, delays and the text step carry
// over.
void director::stop() {
    m_abort = false;
    m_has_text = false;
    m_text.clear();
    m_pan_steps = 0;
    m_text_timer = m_pan_timer = false;
}

void director::wait(LObject *what) {
    quit_watch quit;
    if (m_abort || quit.pending() || !the_game || !wm) return;
    const LSymbol *pan_symbol = LSymbol::Find("pan"), *text_symbol = LSymbol::Find("text");
    // The null check keeps a null argument from matching a symbol that was not found. Anything but
    // the two symbols waits for Enter, Escape or a quit.
    const bool for_pan = what && what == pan_symbol, for_text = what && what == text_symbol;
    modal_loop_ran();

    for (;;) {
        view *v = the_game->first_view();
        if (!v || !main_screen) return;
        the_game->draw_map(v, false, 0);
        const uint64_t now = now_ms();

        if (m_pan_steps > 0) {
            // The first pass only starts the clock, so the first step comes one full delay later.
            // Negative delays count as 0, as the cast to unsigned would make them huge.
            if (!m_pan_timer) {
                m_pan_timer = true;
                m_pan_at = now;
            } else if (now - m_pan_at >= static_cast<uint64_t>(std::max(m_pan_delay, 0))) {
                the_game->pan(m_pan_x, m_pan_y);
                m_pan_steps--;
                m_pan_at = now;
            }
        }
        if (m_pan_steps <= 0) {
            m_pan_timer = false;
            if (for_pan) return;
        }

        if (m_has_text) {
            // text_draw reads 32 entries from here; without the table the text gets the plain
            // bright colour.
            const uint8_t *ramp = white_light ? white_light + 32 * 256 : nullptr;
            KTFont *font = the_game->window_font() ? the_game->window_font() : wm->font();
            if (text_draw(main_screen, m_text_y, v->cx1 + m_left, v->cy1 + m_top, v->cx2 - m_right, v->cy2 - m_bottom,
                          m_text.c_str(), font, ramp, wm->bright_color())) {
                m_has_text = false;
                m_text.clear();
            }
            if (!m_text_timer) {
                m_text_timer = true;
                m_text_at = now;
            } else if (now - m_text_at >= static_cast<uint64_t>(std::max(m_text_delay, 0))) {
                // The step is negative for upward movement: the initial -2 every 60 ms is about 33
                // pixels a second.
                m_text_y += m_text_step;
                m_text_at = now;
            }
        }
        if (!m_has_text) {
            m_text_timer = false;
            if (for_text) return;
        }

        wm->flush_screen();
        Event ev;
        while (take_event(ev)) {
            if (quit.saw(ev)) {
                m_abort = true;
                return;
            }
            if (ev.type != EVENT_KEY_DOWN) continue;
            switch (ev.key) {
            case JK_UP:
            case JK_LEFT:
                // Speeding up shortens the delay first, 60, 40, 20, 0, and only then enlarges the
                // step to -3, -4 and so on. Slowing down goes back the same way: the step returns
                // to -2 before the delay grows, up to 200.
                if (m_text_delay < 20)
                    m_text_step--;
                else
                    m_text_delay -= 20;
                break;
            case JK_DOWN:
            case JK_RIGHT:
                if (m_text_step < -2)
                    m_text_step++;
                else
                    m_text_delay = std::min(m_text_delay + 20, 200);
                break;
            case 13:
                // Only this wait ends; an unfinished pan or text stays for the next one.
                return;
            case 27:
                m_abort = true;
                return;
            default:
                break;
            }
        }
        if (quit.pending()) {
            m_abort = true;
            return;
        }
        idle_wait(5);
    }
}

// --- Services --------------------------------------------------------------------

void install_story_services() {
    ShellServices &s = shell_services;
    // The four numbers are margins from the view's edges, not corners of a box.
    s.scene_text_region = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        scene_director.set_text_region(x1, y1, x2, y2);
    };
    s.scene_frame_speed = [](int32_t ms) { scene_director.set_frame_speed(ms); };
    s.scene_scroll_speed = [](int32_t ms) { scene_director.set_scroll_speed(ms); };
    s.scene_pan_speed = [](int32_t ms) { scene_director.set_pan_speed(ms); };
    s.scene_scroll_text = [](const char *text) { scene_director.scroll_text(text); };
    s.scene_pan = [](int32_t x, int32_t y, int32_t steps) { scene_director.pan(x, y, steps); };
    s.scene_wait = [](LObject *what) { scene_director.wait(what); };
    screen_services.scene_stop = [] { scene_director.stop(); };
}

}  // namespace ferox
