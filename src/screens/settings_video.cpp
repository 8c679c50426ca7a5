/*
 * Shows the gamma live while its slider moves: each move writes the global setting and reloads the
 * palette, so the setting is already changed while the dialog is still open. The event loop then
 * ends with an accept flag. Refusing puts back the gamma saved on entry; accepting stores the
 * slider's gamma, switches the display mode and saves. Two functions convert between slider
 * positions and gammas, and both clamp what they are given.
 */
#include "screens/settings_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/services.h"
#include "gui/scroller.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "screens/modal.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/loader.h"

namespace ferox {

namespace {

constexpr int kModeMsg = 3384, kDefaultMsg = 3385, kOkMsg = 3386, kGammaMsg = 3382;
constexpr int kEscape = 27;
// Steps of 0.05 from 0.5 to 2.0 make 30 intervals and so 31 positions; position 10 is 0.5 + 10 *
// 0.05 = 1.0.
constexpr int kPositions = 31, kDefaultPosition = 10;

// The text of a language symbol; the dialog shows a placeholder rather
// than loading anything for a text the scripts did not define.
const char *text(const char *name) {
    LSymbol *s = LSymbol::Find(name);
    LObject *v = s ? s->GetValue() : nullptr;
    // Null and the undefined marker are ruled out before the tag is read, and the tag is checked
    // before the cast to a string.
    if (!v || v == l_undefined || v->tag != LType::String) return "Language symbol missing!";
    return static_cast<LString *>(v)->Text();
}

// Widths in the dialog are this count times the font's width, so one byte stands for one character
// cell.
int bytes(const char *s) { return static_cast<int>(std::strlen(s)); }

class gamma_slider : public scroller {
public:
    gamma_slider(int x, int y, int inner_w, int inner_h, int start, palette *pal, vx::Vec2<int> value_pos,
                 ifield *next)
        : scroller(x, y, kGammaMsg, inner_w, inner_h, 0, kPositions, next), pal_(pal),
          darker_(text("gamma_darker")), brighter_(text("gamma_brighter")), value_pos_(value_pos) {
        // Set directly rather than through scroll_event, so building the slider neither draws nor
        // touches the gamma.
        sx = start;
    }

    void scroll_event(int position, image *screen) override {
        // Must come before the palette load at the end, which brings the new gamma to the display.
        // The load also happens when there is no screen to draw on; only the drawing is skipped
        // then.
        settings.video.gamma = position_gamma(position);
        if (screen && wm) {
            KTFont *font = wm->font();
            const int x = m_pos.x, y = m_pos.y;
            screen->Bar({x, y}, {x + l - 1, y + h - 1}, static_cast<unsigned char>(wm->black()));
            if (font) {
                const int cw = font->Width(), ch = font->Height();
                font->PutString(screen, {x + 2, y + 2}, darker_, wm->bright_color());
                font->PutString(screen, {x + l - cw * bytes(brighter_) - 2, y + 2}, brighter_, wm->bright_color());
                char value[16];
                std::snprintf(value, sizeof value, "%.2f", settings.video.gamma);
                // Any gamma in 0.5 to 2.0 prints as four characters, "0.50" to "2.00", so each bar
                // covers the previous value completely.
                screen->Bar(value_pos_, value_pos_ + vx::Vec2<int>(cw * bytes(value) - 1, ch - 1),
                            static_cast<unsigned char>(wm->medium_color()));
                font->PutString(screen, value_pos_, value, wm->bright_color());
            }
        }
        if (pal_) pal_->load();
    }

private:
    palette *pal_;
    // The labels are held as pointers, not copies, so the texts must outlive the slider.
    const char *darker_;
    const char *brighter_;
    vx::Vec2<int> value_pos_;
};

class video_mode_picker : public pick_list {
public:
    video_mode_picker(int x, int y, char **names, int start, int min_width, ifield *next)
        : pick_list(x, y, kModeMsg, 2, names, 2, start, next, nullptr, false), min_width_(min_width) {}
    // Widens the rows to at least the given width, so that short mode names still fill the dialog;
    // longer names keep the width the list works out.
    int item_width() override { return std::max(min_width_, pick_list::item_width()); }

private:
    int min_width_;
};

}  // namespace

int gamma_position(double gamma) {
    const double g = std::clamp(gamma, 0.5, 2.0);
    // Rounded to thousandths first, so that a stored 1.275 (a little under
    // in binary) still counts as halfway between two steps.
    const long thousandths = std::lround((g - 0.5) * 1000.0);
    // Adding half a step before the integer division rounds to the nearest position: 1.275 gives
    // 775, then 800 / 50 = 16 (gamma 1.30), while 1.27 gives 770, then 795 / 50 = 15 (gamma 1.25).
    return static_cast<int>(std::clamp((thousandths + 25) / 50, 0L, static_cast<long>(kPositions - 1)));
}

// A position survives the way there and back: 15 gives 1.25, which gamma_position turns into (750
// + 25) / 50 = 15.
double position_gamma(int position) { return 0.5 + 0.05 * std::clamp(position, 0, kPositions - 1); }

void show_video_settings(palette *pal) {
    if (!wm) return;
    modal_loop_ran();
    KTFont *font = wm->font();
    const int cw = font ? font->Width() : 0, ch = font ? font->Height() : 0;
    // The exact stored value is kept for a refusal; going through the slider position would turn
    // 1.27 into 1.25.
    const double entry_gamma = settings.video.gamma;

    const char *windowed = text("video_windowed"), *fullscreen = text("video_fullscreen");
    const char *default_text = text("gamma_default");
    const int width = std::max(cw * std::max(bytes(windowed), bytes(fullscreen)) + 32,
                               settings.video.big_font ? 260 : 210);
    const int lb = frame_left(), tb = frame_top() + ch;

    // Each widget takes the one made before it as its next, so the chain is built from its tail:
    // the slider comes last and is the head given to the window.
    auto *gamma_heading = new info_field(2, 11, 0, text("gamma_msg"), nullptr);
    auto *mode_heading = new info_field(2, 2 * ch + 44, 0, text("video_mode_msg"), gamma_heading);
    // A negative id means there is no button picture. The button then shows the word OK, and its
    // size is estimated from two characters and a margin.
    image *ok_face = ok_button >= 0 ? cache.img(ok_button) : nullptr;
    const vx::Vec2<int> ok_size = ok_face ? ok_face->Size() : vx::Vec2<int>(2 * cw + 6, ch + 6);
    const int ok_x = (width - ok_size.x - 7) / 2, ok_y = 5 * ch + 63;
    ifield *ok = ok_face ? new button(ok_x, ok_y, kOkMsg, ok_face, mode_heading)
                         : new button(ok_x, ok_y, kOkMsg, "OK", mode_heading);
    auto *reset = new button(width - cw * bytes(default_text) - 18, 7, kDefaultMsg, default_text, ok);
    // The list wants writable character pointers, hence the copies. Both assignments must precede
    // data(), since assigning later could move a string's buffer and leave name_ptrs dangling.
    static std::string names[2];
    names[0] = windowed;
    names[1] = fullscreen;
    char *name_ptrs[2] = {names[0].data(), names[1].data()};
    auto *modes = new video_mode_picker(6, 3 * ch + 49, name_ptrs, settings.video.fullscreen ? 1 : 0,
                                        width - 22, reset);
    // Leaves room for the four characters of the value, ending 8 pixels left of the default button
    // (offset 26 against 18).
    const vx::Vec2<int> value_pos(lb + width - cw * bytes(default_text) - 26 - 4 * cw, tb + 11);
    auto *slider = new gamma_slider(6, ch + 18, width - 18, ch + 4, gamma_position(entry_gamma), pal, value_pos,
                                    modes);

    const int height = ok_size.y + 5 * ch + 81 - tb;
    Qwindow *win = wm->CreateWindow({(xres - (lb + frame_right() + width)) / 2,
                                     (yres - (height + tb + frame_bottom())) / 2},
                                    {width, height}, slider, text("ic_gamma"));
    wm->flush_screen();

    bool accept = false;
    for (bool done = false; !done;) {
        Event ev;
        take_coalesced(ev, get_menu_event);
        if (quit_requested(ev)) {
            // The quit is handed on for the loops outside the dialog, and it counts as acceptance,
            // so the choices made so far are saved.
            pass_quit_on(ev);
            accept = true;
            break;
        }
        if ((ev.type == EVENT_CLOSE_WINDOW && ev.window == win) || (ev.type == EVENT_KEY_DOWN && ev.key == kEscape)) {
            done = true;
        } else if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == kDefaultMsg) {
            // Only the slider moves; the dialog stays open, and Escape still brings back the gamma
            // from entry.
            slider->set_x(kDefaultPosition, win->m_surf);
        } else if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == kOkMsg) {
            accept = done = true;
        }
        wm->flush_screen();
    }
    // Both choices are read before the window closes; the widgets are not used after that.
    const int position = slider->sx;
    const bool want_fullscreen = modes->get_selection() != 0;
    wm->close_window(win);

    if (!accept) {
        settings.video.gamma = entry_gamma;
        if (pal) pal->load();
    } else {
        // Accepting snaps the gamma to a step even if the slider was not moved: a stored 1.27
        // becomes 1.25.
        settings.video.gamma = position_gamma(position);
        // The mode is recorded only if the switch worked. After a failure the old mode stays in
        // the settings, and the gamma is saved all the same.
        if (video_set_fullscreen(want_fullscreen)) settings.SetFullscreen(want_fullscreen);
        else std::fprintf(stderr, "Failed to apply fullscreen mode\n");
        if (!settings.Save()) std::fprintf(stderr, "Failed to save video settings\n");
    }
    wm->flush_screen();
}

}  // namespace ferox
