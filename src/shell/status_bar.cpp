/*
 * Draws the bar and turns the pointer's position over it into weapon requests. load() registers
 * the pictures; until then the ids are -1 and the bar keeps no room for itself. step() works on
 * the attached view: it posts resize and weapon requests in the view's fields, tracks the slot
 * under the pointer and raises need_rf on a change. draw_update() then sets the cursor and calls
 * redraw(). Drawing and hit tests both take their size from picture_size() and scale(), so they
 * agree in the doubled mode too.
 */
#include "shell/status_bar.h"

#include <algorithm>
#include <cstdio>

#include "bindings/symbols.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

status_bar sbar;

namespace {

// Whether the script lets the pointer pick weapons (a value other than nil).
bool mouse_can_switch() {
    // A null symbol pointer, an undefined value and a null value each mean no.
    if (!l_mouse_can_switch) return false;
    LObject *v = l_mouse_can_switch->GetValue();
    return v != l_undefined && v != nullptr;
}

// An id below 0 is a picture not registered; it gives null, which callers must test before
// drawing.
image *picture(int32_t id) { return id >= 0 ? cache.img(id) : nullptr; }

void put(image *screen, int32_t id, int x, int y, int scale) {
    image *im = picture(id);
    if (!im || !screen) return;
    const vx::Vec2<int> s = im->Size();
    scale_put_trans(im, screen, x, y, s.x * scale, s.y * scale);
}

// Bit 0 of dev switches the whole bar off through enabled().
bool editing() { return (dev & 1) != 0; }

}  // namespace

status_bar::status_bar() {
    // These arrays have no initializers in the class, and a zeroed id would pass picture()'s test
    // as a real one, so -1 must be filled in before load() runs.
    std::fill(std::begin(bweapon), std::end(bweapon), -1);
    std::fill(std::begin(dweapon), std::end(dweapon), -1);
    std::fill(std::begin(bnum), std::end(bnum), -1);
}

void status_bar::load() {
    std::string archive = "art/statbar.spe";
    LSymbol *s = LSymbol::Find("sbar_file");
    if (s && s->GetValue() != l_undefined) archive = script_string(s->GetValue());
    char name[32];
    for (int i = 0; i < 8; i++) {
        // File numbers start at 1, slots at 0: slot 0 takes bweap0001.pcx and dweap0001.pcx.
        std::snprintf(name, sizeof name, "bweap%04d.pcx", i + 1);
        bweapon[i] = cache.reg(archive.c_str(), name, SPEC_IMAGE, 0);
        std::snprintf(name, sizeof name, "dweap%04d.pcx", i + 1);
        dweapon[i] = cache.reg(archive.c_str(), name, SPEC_IMAGE, 0);
    }
    // Three sets of ten digits in one array: 0-9 for health, 10-19 for the ammunition of other
    // weapons, 20-29 for that of the current one. The drawing code picks a set by adding 10 or 20
    // to bnum.
    for (int i = 0; i < 30; i++) {
        std::snprintf(name, sizeof name, "bnum%02d", i);
        bnum[i] = cache.reg(archive.c_str(), name, SPEC_IMAGE, 0);
    }
    sbar_pict = cache.reg(archive.c_str(), "sbar", SPEC_IMAGE, 0);
    sbar_select = cache.reg(archive.c_str(), "sbar_select", SPEC_IMAGE, 0);
    sbar_numpad = cache.reg(archive.c_str(), "sbar_numpad", SPEC_IMAGE, 0);
}

int status_bar::scale() const { return small_render ? 2 : 1; }

bool status_bar::enabled() const { return !editing() && total_weapons > 0; }

void status_bar::picture_size(int &w, int &h) const {
    w = h = 0;
    if (image *im = picture(sbar_pict)) {
        w = im->Size().x * scale();
        h = im->Size().y * scale();
    }
}

void status_bar::bar_origin(int &x, int &y) const {
    int w, h;
    picture_size(w, h);
    x = xres / 2 - w / 2;
    y = yres - h;
}

void status_bar::area(int &x1, int &y1, int &x2, int &y2) const {
    if (!has_picture() || !enabled()) {
        // Without a bar the area shrinks to a single point, so the strict comparisons in step()
        // never find a slot in it.
        x1 = x2 = xres;
        y1 = y2 = yres;
        return;
    }
    int w, h;
    picture_size(w, h);
    x1 = xres / 2 - w / 2;
    x2 = xres / 2 + w / 2;
    y1 = yres - h;
    y2 = yres;
}

int status_bar::camera_view_height(int height, int top) const {
    if (!has_picture() || !enabled()) return height;
    int w, h;
    picture_size(w, h);
    // With yres 480, a bar 60 high and top 10, a height of 460 is cut to 410. The result is at
    // least 1 even when the bar leaves no room.
    return std::max(1, std::min(height, yres - h - top));
}

// True even when no pictures are loaded, unlike overlays_view().
bool status_bar::is_visible() const { return enabled(); }

bool status_bar::overlays_view() const { return enabled() && has_picture(); }

void status_bar::pointer(int &x, int &y) const {
    x = last_demo_mpos.x;
    y = last_demo_mpos.y;
    if (small_render && v) {
        // The view is drawn at twice its size from its own corner, so distances from that corner
        // double: with cx1 10, x 60 becomes 10 + 2 * 50 = 110.
        x = 2 * x - v->cx1;
        y = 2 * y - v->cy1;
    }
}

bool status_bar::mouse_in_area() const {
    if (!v || !enabled() || v->spectating()) return false;
    int x1, y1, x2, y2, x, y;
    area(x1, y1, x2, y2);
    pointer(x, y);
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

void status_bar::draw_num(image *screen, int x, int y, int value, const int32_t *digits) {
    if (value >= 1000) {
        std::printf("bad number for statbar\n");
        return;
    }
    if (value < 0 || !screen) return;
    image *first = picture(digits[0]);
    if (!first) return;
    // The first digit's size serves for all three, so the columns stay even whatever the other
    // pictures measure.
    const int w = first->Size().x * scale(), h = first->Size().y * scale();
    // 57 becomes 0, 5, 7.
    const int shown[3] = {value / 100, value / 10 % 10, value % 10};
    for (int i = 0; i < 3; i++)
        if (image *d = picture(digits[shown[i]])) scale_put(d, screen, x + i * w, y, w, h);
}

void status_bar::draw_health(image *screen, int hp) {
    if (!enabled()) return;
    int bx, by;
    bar_origin(bx, by);
    // Health below 0 is shown as 000, because draw_num() draws nothing for a negative value. The
    // offsets must match those in redraw().
    draw_num(screen, bx + 17 * scale(), by + 11 * scale(), hp < 0 ? 0 : hp, bnum);
}

void status_bar::draw_ammo(image *screen, int slot, int ammo, bool current) {
    // Only the first 8 slots are shown; a weapon given up reports -1.
    if (!enabled() || slot < 0 || slot >= 8 || ammo < 0) return;
    const int s = scale();
    int bx, by;
    bar_origin(bx, by);
    // Slot 2 at scale 1 starts 40 + 68 = 108 pixels from the bar's left edge, at scale 2 216.
    // redraw() uses the same layout.
    const int icon_x = bx + (40 + 34 * slot) * s;
    draw_num(screen, icon_x + 12 * s, by + 25 * s, ammo, current ? bnum + 20 : bnum + 10);
}

void status_bar::redraw(image *screen) {
    // Cleared before the checks, so a request is used up even when nothing can be drawn.
    need_rf = false;
    if (!enabled() || !v || !screen || !the_game || !playing_state(the_game->state())) return;
    const int s = scale();
    int bx, by;
    bar_origin(bx, by);
    game_object *focus = v->camera_focus();
    // When the followed object has a controller, its weapons are shown rather than those of the
    // attached view, so that they belong with the health drawn below.
    const view *weapons = focus && focus->controller ? focus->controller : v;

    put(screen, sbar_pict, bx, by, s);
    draw_num(screen, bx + 17 * s, by + 11 * s, focus && focus->hp > 0 ? focus->hp : 0, bnum);
    const int slots = std::min(total_weapons, 8);
    for (int i = 0; i < slots; i++) {
        // -1 marks a weapon the player does not have. Its slot stays empty and the later icons
        // keep their places.
        if (!weapons->ammo || weapons->ammo[i] == -1) continue;
        const bool current = i == weapons->current_weapon;
        const int icon_x = bx + (40 + 34 * i) * s;
        put(screen, current ? bweapon[i] : dweapon[i], icon_x, by, s);
        put(screen, sbar_numpad, icon_x - 2 * s, by + 21 * s, s);
        draw_num(screen, icon_x + 12 * s, by + 25 * s, weapons->weapon_total(i), current ? bnum + 20 : bnum + 10);
        if (!v->spectating() && i == icon_in_selection) put(screen, sbar_select, icon_x + 4 * s, by, s);
    }
}

void status_bar::step() {
    if (!v || !enabled()) return;
    // Done before the script's switch is tested, so a spectator loses an old selection even when
    // the pointer may not pick weapons.
    if (v->spectating()) icon_in_selection = -1;
    if (!mouse_can_switch()) return;
    const int s = scale();
    int x1, y1, x2, y2;
    area(x1, y1, x2, y2);

    // Room for the bar below the view.
    const int32_t bottom = small_render ? v->cy1 + 2 * (v->cy2 - v->cy1) + 2 : v->cy2;
    if (has_picture() && bottom >= y1) {
        // Only the bottom edge is meant to change; the other edges, the pan and the shift are
        // copied so that the request is complete.
        v->req_cx1 = v->cx1;
        v->req_cy1 = v->cy1;
        v->req_cx2 = v->cx2;
        v->req_cy2 = small_render ? v->cy1 + (y1 - v->cy1 - 2) / 2 : y1 - 2;
        v->req_pan_x = v->pan_x;
        v->req_pan_y = v->pan_y;
        v->req_shift_right = v->shift_right;
        v->req_shift_down = v->shift_down;
        v->resize_pending = 1;
    }

    int px, py;
    pointer(px, py);
    if (px > x1 && px < x2 && py > y1 && py < y2) {
        const int along = px - x1 - 47 * s;
        // Slots are 33 pixels wide before scaling: at scale 1, a pointer 120 pixels into the bar
        // gives 73 / 33 = slot 2. Past 263 the slot is held at 7, as 264 / 33 would give 8, beyond
        // the icon arrays.
        int slot = along < 0 ? 0 : along > 263 * s ? 7 : along / (33 * s);
        // There may be fewer than 8 weapons; enabled() has made sure of at least one, so the slot
        // cannot become negative.
        slot = std::min(slot, total_weapons - 1);
        // Over a slot whose weapon is missing, the former selection stays.
        if (v->ammo && v->ammo[slot] != -1 && slot != icon_in_selection) {
            icon_in_selection = slot;
            need_rf = true;
        }
    } else if (icon_in_selection != -1) {
        icon_in_selection = -1;
        need_rf = true;
    }

    // The weapon is only asked for here; current_weapon is left alone, and the request is repeated
    // each tick while the button state lasts and the weapon differs.
    if (last_demo_mbut == 2 && icon_in_selection != -1 && icon_in_selection != v->current_weapon) {
        v->requested_weapon = icon_in_selection;
        v->weapon_change_pending = 1;
    }
    // Catches weapon changes from any source, not just from the bar.
    if (v->current_weapon != currently_selected_weapon) {
        currently_selected_weapon = v->current_weapon;
        need_rf = true;
    }
}

void status_bar::draw_update() {
    if (!v || !enabled()) return;
    EventHandler *eh = wm ? wm->event_source() : nullptr;
    if (mouse_can_switch() && mouse_in_area()) {
        // The two pictures alternate every four ticks: 0 to 3 show c_mouse1, 4 to 7 c_mouse2.
        const int32_t id = current_level && (current_level->tick_counter & 4) ? c_mouse2 : c_mouse1;
        // The system cursor is rebuilt on every change: only when it changes.
        if (id != shown_cursor_ && eh) {
            if (image *im = picture(id)) eh->SetMouseShape(im->copy(), {4, 4});
            shown_cursor_ = id;
        }
        // Remembers that the game's cursor has to be put back once the pointer leaves the bar.
        changed_cursor = true;
    } else if (changed_cursor) {
        const bool edit = editing();
        if (eh)
            if (image *im = picture(edit ? c_normal : c_target))
                eh->SetMouseShape(im->copy(), edit ? vx::Vec2<int>(1, 1) : vx::Vec2<int>(8, 8));
        changed_cursor = false;
        // Forgets the bar's picture, so that the next entry sets it again even if the id is the
        // same.
        shown_cursor_ = -1;
    }
    // With the bar picture loaded it is drawn every frame; need_rf decides only when that picture
    // is absent.
    if (has_picture() || need_rf) redraw(main_screen);
}

}  // namespace ferox
