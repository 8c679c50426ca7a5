// Positional sound, palette fades, the gamepad crosshair and the small
// drawing helpers.
#include "shell/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "gui/window.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/game_palette.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

// Every local player's view is measured and the nearest one becomes the listener; on a tie the
// view earlier in the list stays. With the listener at (100, 100) and the sound at (400, 200), dx
// is 300 and dy 100, so the distance is 400 - 50 = 350 and the strength 150 / 400 = 0.375. The pan
// comes to 128 - 150 = -22 and is clamped to 0.
bool place_sound(int x, int y, float volume, float &loudness, int &pan) {
    bool found = false;
    int64_t best = 0, listener_x = 0;
    for (view *v = player_list; v; v = v->next) {
        if (!v->local_player()) continue;
        const game_object *o = v->camera_focus();
        const int64_t lx = o ? o->x : v->x_center(), ly = o ? o->y : v->y_center();
        const int64_t dx = std::llabs(lx - x), dy = std::llabs(ly - y);
        const int64_t distance = dx + dy - std::min(dx, dy) / 2;
        if (!found || distance < best) {
            found = true;
            best = distance;
            listener_x = lx;
        }
    }
    // Written as !(volume > 0) so that a NaN volume is refused too. On false, loudness and pan
    // keep whatever the caller put in them.
    if (!found || best >= 500 || !(volume > 0)) return false;
    // The distance counts as at least 100, which holds the first factor at 1.0 or below; a volume
    // above 1 adds nothing.
    loudness = static_cast<float>(500 - std::max<int64_t>(best, 100)) / 400.0f * sfx_volume * std::min(volume, 1.0f);
    pan = static_cast<int>(std::clamp<int64_t>(128 + (listener_x - x) / 2, 0, 255));
    return true;
}

void Game::play_sound(int id, float volume, int x, int y, float pitch) {
    if (ScopedSoundMute::is_muted() || !sound_is_initialized()) return;
    float loudness = 0;
    int pan = 128;
    if (!place_sound(x, y, volume, loudness, pan)) return;
    // The effect is looked up only once place_sound has found it audible, so a sound out of range
    // costs no cache access.
    if (sound_effect *e = cache.sfx(id)) e->play(loudness, pitch, pan);
}

void Game::draw_value(image *screen, int x, int y, int w, int h, int value, int max) {
    if (!screen || !wm || w <= 0 || h <= 0) return;
    screen->Bar({x, y}, {x + w - 1, y + h - 1}, static_cast<unsigned char>(wm->dark_color()));
    // No maximum: an empty bar.
    if (max == 0) return;
    // The product is taken in 64 bits because w * value can exceed an int. A width of 50 with
    // value 30 of 100 fills 15 pixels.
    const int64_t filled = static_cast<int64_t>(w) * value / max;
    // The filled part leaves a one-pixel border above and below, so a bar less than 3 high has no
    // row left for it.
    if (filled <= 0 || h < 3) return;
    screen->Bar({x, y + 1}, {x + static_cast<int>(std::min<int64_t>(filled, 32767)) - 1, y + h - 2},
                static_cast<unsigned char>(wm->bright_color()));
}

void remap_area(image *screen, int x1, int y1, int x2, int y2, const uint8_t *table) {
    if (!screen || !table) return;
    int cx1, cy1, cx2, cy2;
    screen->GetClip(cx1, cy1, cx2, cy2);
    x1 = std::max(x1, cx1);
    y1 = std::max(y1, cy1);
    // The clip's far corner lies one past the last pixel, while x2 and y2 are included, hence the
    // - 1 here and the + 1 for AddDirty.
    x2 = std::min(x2, cx2 - 1);
    y2 = std::min(y2, cy2 - 1);
    if (x2 < x1 || y2 < y1) return;
    // The loop writes straight into the rows, so the changed area has to be reported by hand.
    screen->AddDirty({x1, y1}, {x2 + 1, y2 + 1});
    for (int y = y1; y <= y2; y++) {
        unsigned char *row = screen->scan_line(y);
        for (int x = x1; x <= x2; x++) row[x] = table[row[x]];
    }
}

namespace {

// Sets every colour of `pal` to the copy's scaled by factor / 256.
void scale_palette(const palette &from, int factor) {
    // Writes into the shared palette in place. The factor must stay within 0 to 256 for the
    // results to fit a byte: 128 turns 200 into 100, and 256 gives back the exact value.
    for (int i = 0; i < from.pal_size() && i < pal->pal_size(); i++)
        pal->set(i, static_cast<unsigned char>(from.red(i) * factor / 256),
                 static_cast<unsigned char>(from.green(i) * factor / 256),
                 static_cast<unsigned char>(from.blue(i) * factor / 256));
}

void restore_palette(const palette &from) { scale_palette(from, 256); }

void flush() {
    if (wm) wm->flush_screen();
}

}  // namespace

void fade_in(image *im, int steps) {
    if (!pal) return;
    modal_loop_ran();
    std::unique_ptr<palette> full(pal->copy());
    if (im && main_screen) {
        main_screen->clear();
        main_screen->PutImage(im, main_screen->Size() / 2 - im->Size() / 2);
    }
    const uint64_t start = clock_ms();
    // Progress follows the clock and not a count of passes, so slow drawing skips steps and does
    // not stretch the fade. A quit request leaves the loop early, and the full colours are still
    // restored below.
    while (steps > 0 && !application_quit_requested()) {
        const uint64_t elapsed = clock_ms() - start;
        if (elapsed >= static_cast<uint64_t>(steps) * 25) break;
        // With 16 steps the factor starts at 16, is 48 after 60 ms, and reaches 256 in the last
        // step.
        scale_palette(*full, static_cast<int>((elapsed / 25 + 1) * 256 / static_cast<uint64_t>(steps)));
        pal->load();
        flush();
        game_clock.delay_ms(25);
    }
    restore_palette(*full);
    pal->load();
}

void fade_out(int steps) {
    if (!pal) return;
    modal_loop_ran();
    std::unique_ptr<palette> full(pal->copy());
    const uint64_t start = clock_ms();
    while (steps > 0 && !application_quit_requested()) {
        const uint64_t elapsed = clock_ms() - start;
        if (elapsed >= static_cast<uint64_t>(steps) * 25) break;
        // With 8 steps the factor starts at 256, is 128 after 100 ms, and is still 32 in the last
        // step; the clear below makes the screen fully black.
        scale_palette(*full, static_cast<int>((static_cast<uint64_t>(steps) - elapsed / 25) * 256 /
                                              static_cast<uint64_t>(steps)));
        pal->load();
        flush();
        game_clock.delay_ms(25);
    }
    // The screen is cleared and shown before the colours come back, otherwise the old picture
    // would flash up at full brightness.
    if (main_screen) {
        main_screen->clear();
        flush();
    }
    restore_palette(*full);
    pal->load();
}

void controller_aim(view *v) {
    static uint64_t last_ns = 0;
    static float ax = 0, ay = 0;
    const uint64_t now = clock_ns();
    const double elapsed = last_ns ? static_cast<double>(now - last_ns) / 1e9 : 0.0;
    // Noted before the early returns, so time spent in chat or with the stick at rest does not
    // pile up into one large step.
    last_ns = now;
    const auto &pad = settings.input.gamepad;
    if (!pad.enabled || !v || !v->focus || v->spectating()) return;
    if (view_services.chat_shown && view_services.chat_shown()) return;
    const float sx = settings.right_stick_x, sy = pad.aim_invert_y ? -settings.right_stick_y : settings.right_stick_y;
    const float m = std::sqrt(sx * sx + sy * sy);
    const float dead = static_cast<float>(pad.aim_dead_zone);
    // Also leaves on a NaN length, and the second test keeps the divisions below from a zero
    // length should the dead zone be negative.
    if (!(m > dead) || m <= 0) return;
    const float ux = sx / m, uy = sy / m;
    if (ax == 0 && ay == 0) {
        ax = 10 * ux;
        ay = 10 * uy;
    } else {
        // A dead zone that leaves no travel gives full speed at once.
        const float range = 32767.0f - dead;
        // Strength grows from 0 at the edge of the dead zone to 1 at full travel: with a dead zone
        // of 7767 the range is 25000, and a stick length of 20267 gives 0.5.
        const float strength = range > 0 ? (std::min(m, 32767.0f) - dead) / range : 1.0f;
        // Elapsed time is scaled so that 1/60 s counts as one unit; the cap of 0.1 s limits a
        // stall to six units.
        const float k = strength * static_cast<float>(pad.aim_sensitivity) *
                        static_cast<float>(std::min(elapsed, 0.1)) * 60.0f;
        ax += ux * k;
        ay += uy * k;
    }
    const float theta = std::atan2(ay, ax);
    const double px = static_cast<double>(v->focus->x) - v->xoff() + pad.crosshair_distance * std::cos(theta) +
                      pad.aim_correction_x;
    const double py = static_cast<double>(v->focus->y) - v->yoff() + pad.crosshair_distance * std::sin(theta) - 13.0;
    // The handler keeps the pointer on the screen; the conversion must not
    // overflow on the way.
    auto to_int = [](double d) { return static_cast<int>(std::clamp(d, -1e6, 1e6)); };
    if (wm && wm->event_source()) wm->event_source()->SetMousePos({to_int(px), to_int(py)});
    // The aim vector is kept between calls and cut back to length 10. The stick's push therefore
    // turns it by a similar amount however long the player has been aiming.
    ax = 10 * std::cos(theta);
    ay = 10 * std::sin(theta);
}

}  // namespace ferox
