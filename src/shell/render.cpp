// Drawing the play field: every drawable view of the game with its
// background, tiles, objects, particles, front tiles, the editor's overlay,
// lighting, the transient message line, the script's hook and the status
// bar.  Drawing interpolates object positions and the camera between the
// last two ticks and leaves the simulation exactly as it found it: the
// positions are put back and the shared random counter is restored, so
// that how often frames are drawn never changes the game.
#include <algorithm>
#include <cstdio>

#include "base/wrap.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/timage.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/automap.h"
#include "shell/clock.h"
#include "shell/effects.h"
#include "shell/game.h"
#include "shell/profiler.h"
#include "shell/render.h"
#include "shell/status_bar.h"
#include "world/cache.h"
#include "world/items.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

// Set by draw_map to the image a view is being drawn into, and null otherwise, when game_screen
// falls back to the main screen.
image *drawing_screen = nullptr;

image *game_screen() { return drawing_screen ? drawing_screen : main_screen; }

namespace {

// Puts the shared random counter back whatever the drawing functions drew.
struct keep_random {
    // The guards nest: update_screen holds one for the frame and draw_map one for each view, so a
    // second view starts from the same counter value as the first.
    uint16_t saved = rand_on;
    ~keep_random() { rand_on = saved; }
};

// Restores an image's clip rectangle on every way out.
struct keep_clip {
    image *im;
    vx::Vec2<int> ul, lr;
    explicit keep_clip(image *i) : im(i) { im->GetClip(ul, lr); }
    ~keep_clip() { im->SetClip(ul, lr); }
};

// Suspends an image's dirty-rectangle recording.
struct no_dirt {
    image_descriptor *d;
    int saved = 0;
    explicit no_dirt(image *im) : d(im ? im->descriptor() : nullptr) {
        if (d) saved = d->keep_dirt, d->keep_dirt = 0;
    }
    // Forgetting d makes a second call do nothing, so recording can be resumed by hand before the
    // destructor runs. A guard made with a null image is idle from the start.
    void resume() {
        if (d) d->keep_dirt = saved, d = nullptr;
    }
    ~no_dirt() { resume(); }
};

// A foreground tile number as drawn: outside the table, or without a
// tile, entry 0.
foretile *fore(int number) {
    // The result is still null when entry 0 has no tile either, so callers test it.
    int32_t id = foretile_id(number);
    if (id < 0) id = foretile_id(0);
    return id >= 0 ? cache.foret(id) : nullptr;
}

backtile *back(int number) {
    int32_t id = backtile_id(number);
    if (id < 0) id = backtile_id(0);
    return id >= 0 ? cache.backt(id) : nullptr;
}

// The division rounds toward zero, not down: -200 / 160 gives -1. The callers clamp the result at
// 0, so the difference does not reach the grid.
int32_t floor_div(int32_t a, int32_t b) { return b > 0 ? static_cast<int32_t>(a / b) : 0; }

bool editing() { return (dev & 1) != 0; }

}  // namespace

// The fraction of a tick gone by since the last one: 20 ms into a 50 ms tick is 0.4, before the
// cap. A tick length that is not positive counts as 1 ms, which keeps the division defined.
float interpolation_fraction(unsigned ms_since_tick) {
    const int tick = settings.gameplay.physics_tick_ms > 0 ? settings.gameplay.physics_tick_ms : 1;
    float f = static_cast<float>(ms_since_tick) / static_cast<float>(tick);
    // A late frame may run ahead of the last tick, but never far: after a
    // stall the world is not drawn hundreds of ticks on.
    return std::min(f, kMaxInterpolation);
}

void map_mode_grid(view *v, int &col0, int &row0, int &sx, int &sy) {
    col0 = row0 = 0;
    sx = v->cx1;
    sy = v->cy1;
    // The editor scrolls the map by its own offsets, whole cells at a time, and needs no focus
    // object.
    if (dev & 1) {
        col0 = std::max(0, map_xoff);
        row0 = std::max(0, map_yoff);
        return;
    }
    if (!v->focus || f_wid <= 0 || f_hi <= 0) return;
    // Map cells are 6 by 3 pixels, so vw / 12 and vh / 6 are half the view in cells. With a view
    // 320 wide, tiles 30 wide and the player at x = 1515, col0 is 50 - 26 = 24 and sx moves left
    // by 15 * 6 / 30 = 3 pixels.
    const int32_t vw = wrap_add(wrap_sub(v->cx2, v->cx1), 1), vh = wrap_add(wrap_sub(v->cy2, v->cy1), 1);
    const int32_t px = v->focus->x, py = v->focus->y;
    // The player's tile in the middle, and the player's place inside it.
    col0 = px / f_wid - vw / 12;
    row0 = py / f_hi - vh / 6;
    // A grid held at the level's edge is not shifted, or a strip at the far side would be cut from
    // the first column without the map having scrolled.
    if (col0 > 0)
        sx -= wrap_mod(px, f_wid) * 6 / f_wid;
    else
        col0 = 0;
    if (row0 > 0)
        sy -= wrap_mod(py, f_hi) * 3 / f_hi;
    else
        row0 = 0;
}

// Gathers objects from a quarter of a view beyond each side, so that those partly in sight or
// moved by interpolation are included. A view 320 wide at x = 1000 asks for 920 to 1400. Views
// without a focus are passed over, and the counts add up in total_active, which show_time prints.
void Game::collect_drawables() {
    if (!current_level) return;
    for (view *v = first_view_; v; v = v->next) {
        if (!v->focus) continue;
        const int32_t w = wrap_add(wrap_sub(v->cx2, v->cx1), 1), h = wrap_add(wrap_sub(v->cy2, v->cy1), 1);
        const int32_t x = v->xoff(), y = v->yoff();
        total_active += current_level->add_drawables(wrap_sub(x, w / 4), wrap_sub(y, h / 4),
                                                     wrap_add(x, wrap_add(w, w / 4)), wrap_add(y, wrap_add(h, h / 4)));
    }
}

void Game::UpdateViews(float fraction) {
    for (view *v = first_view_; v; v = v->next) v->update_scroll(fraction);
}

// Draws a full frame without interpolation: objects stand where the last tick left them. The
// screen is cleared and marked dirty as a whole, and flushing it is left to the caller.
void Game::draw(int scene) {
    image *screen = main_screen;
    if (!screen) return;
    screen->AddDirty({0, 0}, screen->Size());
    screen->clear();
    if (scene && window_font_ && wm) {
        const char *text = "ARROW KEYS CHANGE TEXT SPEED";
        const vx::Vec2<int> size = screen->Size();
        // 28 is the number of characters in the text, which centres it in a fixed-width font. The
        // dark copy goes first, one pixel down and right, as a shadow.
        const vx::Vec2<int> at((size.x - 28 * window_font_->Width()) / 2, size.y - window_font_->Height());
        window_font_->PutString(screen, at + 1, text, wm->dark_color());
        window_font_->PutString(screen, at, text, wm->bright_color());
    }
    collect_drawables();
    for (view *v = first_view_; v; v = v->next) draw_map(v, false, 0);
    sbar.redraw(screen);
}

void Game::update_screen(unsigned ms) {
    keep_random random;
    if (state_ == help_state) {
        if (screen_services.draw_help) screen_services.draw_help();
    } else if (current_level) {
        // In the editor the views are redrawn only on request. draw_map clears refresh_, so it is
        // tested once before the loop; testing it for each view would leave the second one
        // undrawn.
        if (!editing() || refresh_) {
            collect_drawables();
            for (view *v = first_view_; v; v = v->next)
                if (v->drawable()) draw_map(v, !editing(), ms);
        }
        if (current_automap) current_automap->draw();
        if (state_ == pause_state && pause_image >= 0 && main_screen) {
            image *p = cache.img(pause_image);
            for (view *v = first_view_; v; v = v->next)
                main_screen->PutImage(p, {(v->cx1 + v->cx2) / 2 - p->Size().x / 2, v->cy1 + 5}, 1);
        }
        if (first_view_ && settings.video.show_fps) show_time();
    }
    if (state_ == run_state && cache.profiling()) cache.prof_poll_end();
    if (wm) wm->flush_screen();

    const uint64_t now = clock_ns();
    if (fps_frames_ == 0) {
        fps_start_ns_ = now;
        fps_frames_ = 1;
    } else {
        fps_frames_++;
        const uint64_t elapsed = now - fps_start_ns_;
        if (elapsed >= 1000000000ull) {
            // Adding half of elapsed rounds to the nearest whole rate: a count of 31 over 1.04 s
            // gives 30, where plain division would give 29.
            fps_rate_ = (fps_frames_ * 1000000000ull + elapsed / 2) / elapsed;
            fps_start_ns_ = now;
            fps_frames_ = 1;
        }
    }
}

void Game::show_time() {
    if (!first_view_ || !console_font || !main_screen || !wm) return;
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(fps_rate_));
    console_font->PutString(main_screen, {first_view_->cx1, first_view_->cy1}, text, wm->bright_color());
    std::snprintf(text, sizeof text, "%d", static_cast<int>(total_active));
    console_font->PutString(main_screen, {first_view_->cx1, first_view_->cy1 + 10}, text, wm->bright_color());
}

void Game::draw_transient_message(view *v, image *screen) {
    if (!(dev & 0x10) || !message_visible_ || !window_font_) return;
    const uint64_t e = clock_ms() - message_shown_ms_;
    const uint64_t d = message_duration_;
    if (e < d + 1000) {
        // The colour stays at 2 for the message's duration, then climbs by up to 29 steps over the
        // next second: 500 ms into the fade it is 2 + 14 = 16. After that second the message is
        // switched off.
        const int colour = e <= d ? 2 : 2 + static_cast<int>(std::min<uint64_t>(e - d, 1000) * 29 / 1000);
        const int top = v->cy1, bottom = v->cy1 + window_font_->Height() + 10;
        if (white_light) remap_area(screen, v->cx1, top, v->cx2, bottom, white_light + 40 * 256);
        screen->Line({v->cx1, top}, {v->cx2, top}, static_cast<unsigned char>(colour));
        screen->Line({v->cx1, bottom}, {v->cx2, bottom}, static_cast<unsigned char>(colour));
        window_font_->PutString(screen, {v->cx1 + 5, v->cy1 + 5}, message_, colour);
    } else {
        message_visible_ = false;
    }
}

// Draws one view from back to front: background, plain tiles, objects, particles, front tiles,
// outlines, the editor's overlay, then light over all of it. The bits of dev switch the layers.
// The guards declared on the way restore clip, random counter, view rectangle and dirty recording,
// so an early return needs no clean-up of its own. After the light, the message, the script hook,
// the profiler and the status bar go straight to the main screen.
void Game::draw_map(view *v, bool interpolate, unsigned ms) {
    image *screen = main_screen;
    if (!screen || !v) return;
    keep_random random;
    keep_clip clip(screen);
    // The drawing built-ins draw only while a view is being drawn: the view
    // is forgotten on every way out, so that a script run during a tick
    // finds none.
    struct forget_view {
        ~forget_view() { current_view = nullptr; }
    } forget;

    // Without a level, or in the menu, the title picture is centred on the whole screen and
    // flushed here. In a scene it is clipped to the view.
    if (!current_level || state_ == menu_state) {
        if (title_screen >= 0) {
            if (state_ == scene_state) screen->SetClip(v->cx1, v->cy1, v->cx2 + 1, v->cy2 + 1);
            image *t = cache.img(title_screen);
            screen->PutImage(t, screen->Size() / 2 - t->Size() / 2);
        }
        if (wm) wm->flush_screen();
        return;
    }

    refresh_ = 0;
    // The half-size image reaches the screen through the lighting pass, so doubling hangs on the
    // same bit 0x40 that switches the light.
    const bool doubled = small_render && (dev & 0x40);
    const int32_t vw = wrap_add(wrap_sub(v->cx2, v->cx1), 1), vh = wrap_add(wrap_sub(v->cy2, v->cy1), 1);
    if (doubled)
        screen->AddDirty({v->cx1, v->cy1}, {v->cx1 + 2 * vw, v->cy1 + 2 * vh});
    else
        screen->AddDirty({v->cx1, v->cy1}, {v->cx2 + 1, v->cy2 + 1});

    // A one-time fill: -1 means none is wanted, and it is set back after a single frame. The
    // layers, the hook and the status bar are skipped for that frame.
    if (v->draw_solid != -1) {
        screen->Bar({v->cx1, v->cy1}, {v->cx2, v->cy2}, static_cast<unsigned char>(v->draw_solid));
        v->draw_solid = -1;
        return;
    }

    // The doubled mode draws the view at half size and doubles it while it
    // lights it.
    const int32_t saved_rect[4] = {v->cx1, v->cy1, v->cx2, v->cy2};
    image *target = screen;
    if (doubled) {
        target = small_render;
        v->cx1 = 0;
        v->cy1 = 0;
        v->cx2 = vw - 1;
        v->cy2 = vh - 1;
    }
    drawing_screen = target;
    // Puts back the real screen and the view's own rectangle: after the
    // lighting, or on the way out of an early return.
    struct target_scope {
        view *v;
        const int32_t *rect;
        bool doubled;
        bool active = true;
        void end() {
            // end() is called by hand once the light is done and again by the destructor; the flag
            // keeps the second call from touching the view or drawing_screen.
            if (!active) return;
            active = false;
            drawing_screen = nullptr;
            if (doubled) v->cx1 = rect[0], v->cy1 = rect[1], v->cx2 = rect[2], v->cy2 = rect[3];
        }
        ~target_scope() { end(); }
    } restore{v, saved_rect, doubled};
    // When the view is not doubled, this guard and clip both hold the main screen. They unwind in
    // reverse order, so the outer one has the last word.
    keep_clip target_clip(target);
    // The view's whole rectangle was marked dirty above, so the single drawing calls need not
    // record theirs.
    no_dirt quiet(doubled ? nullptr : screen);

    // Interpolation needs bit 8 because the positions are put back in the bit 8 branch below,
    // right after the objects are drawn. Both must keep the same condition, or the next tick would
    // start from in-between positions.
    const bool interpolated = (dev & 8) && interpolate;
    if (interpolated) {
        const float f = interpolation_fraction(ms);
        current_level->interpolate_object_positions(f);
        if (!editing()) UpdateViews(f);
        controller_aim(v);
    }

    // Read after UpdateViews, so that every layer uses the interpolated camera.
    const int32_t xoff = v->xoff(), yoff = v->yoff();
    current_view = v;
    // World position minus this offset is the place on the target: with xoff = 1000 and cx1 = 20
    // it is 980, and an object at 1000 lands on column 20.
    current_vxadd = wrap_sub(xoff, v->cx1);
    current_vyadd = wrap_sub(yoff, v->cy1);
    // The far corner of a clip is exclusive while cx2 and cy2 are the last pixels inside, hence
    // the + 1.
    target->SetClip(v->cx1, v->cy1, v->cx2 + 1, v->cy2 + 1);
    level *lev = current_level;
    const bool map_mode = (dev & 0x200) != 0;

    // Background.
    if ((dev & 4) && !map_mode && b_wid > 0 && b_hi > 0 && bg_xdiv && bg_ydiv) {
        // The background scrolls at its own ratio. With xoff = 1000, a ratio of 1 to 2 and tiles
        // 160 wide, bx is 500, so drawing starts at column 3, 20 pixels left of the view.
        const int32_t bx = wrap_div(wrap_mul(xoff, bg_xmul), bg_xdiv);
        const int32_t by = wrap_div(wrap_mul(yoff, bg_ymul), bg_ydiv);
        const int32_t col0 = std::max(0, floor_div(bx, b_wid)), row0 = std::max(0, floor_div(by, b_hi));
        const int32_t sx = v->cx1 - (bx - col0 * b_wid), sy = v->cy1 - (by - row0 * b_hi);
        const int32_t col_end = std::min<int32_t>(lev->bg_width - 1, col0 + (v->cx2 - sx) / b_wid);
        const int32_t row_end = std::min<int32_t>(lev->bg_height - 1, row0 + (v->cy2 - sy) / b_hi);
        const int wide = small_render ? 160 : 320;
        // The number of columns that cover the standard width, rounded up: (160 + 319) / 160 = 2.
        // In a wider view an empty cell beyond that width borrows from the first columns, so col0
        // + 3 shows the tile of col0 + 1.
        const int32_t repeat = (b_wid + (small_render ? 159 : 319)) / b_wid;
        for (int32_t r = row0; r <= row_end; r++)
            for (int32_t c = col0; c <= col_end; c++) {
                const int32_t x = sx + (c - col0) * b_wid, y = sy + (r - row0) * b_hi;
                int number = lev->get_bg(c, r) & 0x3fff;
                if (number == 0 && vw > wide && x > v->cx1 + wide && repeat > 0) {
                    const int32_t from = col0 + (c - col0) % repeat;
                    if (from < lev->bg_width) number = lev->get_bg(from, r) & 0x3fff;
                }
                if (backtile *t = back(number))
                    if (t->image) target->PutImage(t->image, {x, y});
            }
    }

    // The foreground grid.
    int32_t col0 = 0, row0 = 0, sx = v->cx1, sy = v->cy1, cell_w = f_wid, cell_h = f_hi;
    if (map_mode) {
        cell_w = 6;
        cell_h = 3;
        map_mode_grid(v, col0, row0, sx, sy);
    } else if (f_wid > 0 && f_hi > 0) {
        // The first column is the one the left edge falls in, and sx moves left by the part
        // already scrolled past: xoff = 100 with tiles 30 wide gives column 3 and a shift of 10.
        col0 = std::max(0, xoff / f_wid);
        row0 = std::max(0, yoff / f_hi);
        sx = v->cx1 - wrap_mod(xoff, f_wid);
        sy = v->cy1 - wrap_mod(yoff, f_hi);
    }
    // Ends of -1 leave the loops below with nothing to do when the cell size is not positive.
    int32_t col_end = -1, row_end = -1;
    if (cell_w > 0 && cell_h > 0) {
        col_end = std::min<int32_t>(lev->fg_width - 1, col0 + (v->cx2 - sx) / cell_w);
        row_end = std::min<int32_t>(lev->fg_height - 1, row0 + (v->cy2 - sy) / cell_h);
    }
    auto cell_x = [&](int32_t c) { return sx + (c - col0) * cell_w; };
    auto cell_y = [&](int32_t r) { return sy + (r - row0) * cell_h; };

    bool any_front = false;
    if (dev & 2) {
        if (map_mode) {
            target->clear(static_cast<short>(editing() ? bright_color() : (wm ? wm->black() : 0)));
            for (int32_t r = row0; r <= row_end; r++)
                for (int32_t c = col0; c <= col_end; c++)
                    if (foretile *t = fore(lev->get_fg(c, r) & 0x3fff))
                        if (t->overview) target->PutImage(t->overview, {cell_x(c), cell_y(r)});
            if (editing()) lev->draw_areas(v);
        } else {
            for (int32_t r = row0; r <= row_end; r++)
                for (int32_t c = col0; c <= col_end; c++) {
                    const uint16_t cell = lev->get_fg(c, r);
                    // Bit 0x4000 marks a tile that belongs in front of the objects: 0x4005 is
                    // front tile 5. It is left for the later pass, and any_front spares that
                    // second scan when the view has none.
                    if (cell & 0x4000) {
                        any_front = true;
                        continue;
                    }
                    if ((cell & 0x3fff) == 0) continue;
                    if (foretile *t = fore(cell & 0x3fff))
                        if (t->sprite) t->sprite->PutImage(target, {cell_x(c), cell_y(r)});
                    // Outside the editor a drawn cell gets bit 0x8000. Tile lookups mask with
                    // 0x3fff, so the mark does not change which tile is shown.
                    if (!editing()) lev->put_fg(c, r, static_cast<uint16_t>(cell | 0x8000));
                }
        }
    }

    if (dev & 8) {
        lev->draw_objects(v);
        if (interpolated) lev->restore_object_positions();
    }

    if (!map_mode) {
        draw_panims(target, wrap_neg(current_vxadd), wrap_neg(current_vyadd));

        if ((dev & 2) && any_front) {
            const unsigned char bright = static_cast<unsigned char>(bright_color());
            for (int32_t r = row0; r <= row_end; r++)
                for (int32_t c = col0; c <= col_end; c++) {
                    const uint16_t cell = lev->get_fg(c, r);
                    if (!(cell & 0x4000) || (cell & 0x3fff) == 0) continue;
                    const vx::Vec2<int> at(cell_x(c), cell_y(r));
                    if (foretile *t = fore(cell & 0x3fff); t && t->sprite) {
                        if (dev & 4)
                            t->sprite->PutImage(target, at);
                        else
                            t->sprite->PutFilled(target, at, 0);
                    }
                    // The editor crosses front tiles out with two diagonals to tell them from the
                    // plain ones, and leaves their cells unmarked.
                    if (editing()) {
                        target->Line(at, at + vx::Vec2<int>(f_wid - 1, f_hi - 1), bright);
                        target->Line(at + vx::Vec2<int>(f_wid - 1, 0), at + vx::Vec2<int>(0, f_hi - 1), bright);
                    } else {
                        lev->put_fg(c, r, static_cast<uint16_t>(cell | 0x8000));
                    }
                }
        }

        if (dev & 0x80) {
            const unsigned char bright = static_cast<unsigned char>(bright_color());
            for (int32_t r = row0; r <= row_end; r++)
                for (int32_t c = col0; c <= col_end; c++) {
                    const int number = lev->get_fg(c, r) & 0x3fff;
                    if (number == 0) continue;
                    foretile *t = fore(number);
                    // Points are pairs of bytes, x then y, relative to the tile. The index wraps,
                    // so the last point joins the first: with four points, 3 connects to 0. Fewer
                    // than two make no line.
                    if (!t || !t->outline || t->outline->count < 2) continue;
                    const uint8_t *p = t->outline->points;
                    const vx::Vec2<int> at(cell_x(c), cell_y(r));
                    const int n = t->outline->count;
                    for (int i = 0; i < n; i++) {
                        const int j = (i + 1) % n;
                        target->Line(at + vx::Vec2<int>(p[2 * i], p[2 * i + 1]),
                                     at + vx::Vec2<int>(p[2 * j], p[2 * j + 1]), bright);
                    }
                }
        }

        if (editor_services.dev_draw) editor_services.dev_draw(v);

        // Comes after all the layers of the level so that the light falls on them alike. The
        // doubled form is given the saved corner because the view's own rectangle now starts at 0,
        // 0.
        if ((dev & 0x40) && white_light) {
            if (doubled)
                double_light_screen(small_render, xoff, yoff, white_light, static_cast<uint16_t>(v->ambient), screen,
                                    saved_rect[0], saved_rect[1]);
            else
                light_screen(target, xoff, yoff, white_light, static_cast<uint16_t>(v->ambient));
        }
    }
    quiet.resume();
    // Must precede the message, which is placed by the view's rectangle and drawn on the real
    // screen.
    restore.end();

    draw_transient_message(v, screen);

    // The hook runs while current_view is still set, and game_screen gives the main screen again,
    // so its drawing lands on top of the lit view. Clearing the temporary space before and after
    // keeps one frame's objects from piling up into the next.
    if (LSymbol *hook = l_post_render; hook && hook->GetFunction() != l_undefined && hook->GetFunction()) {
        LSpace::Tmp.Clear();
        no_dirt hook_quiet(screen);
        hook->EvalFunction(nullptr);
        hook_quiet.resume();
        LSpace::Tmp.Clear();
    }

    // The hook may have changed the clip, and the view's own would cut off the status bar. The
    // guard acts only on return, too late for the drawing below.
    screen->SetClip(clip.ul, clip.lr);
    if (playing_state(state_)) v->draw_character_damage();
    if (profiling) profile_update();
    sbar.draw_update();
}

}  // namespace ferox
