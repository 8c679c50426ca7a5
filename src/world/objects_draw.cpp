// Drawing objects on the framebuffer for the view being drawn: the built-in
// sprite drawing and its variants, the column drawn above an object, the
// editor's area outlines, and morphs.  Nothing in the simulation depends on
// anything here.

#include <cstdint>

#include "base/wrap.h"
#include "media/image.h"
#include "media/morph.h"
#include "media/timage.h"
#include "world/cache.h"
#include "world/calls.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/items.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

// Draws objects, area outlines and morphs onto the image supplied by `world_services.screen`, and
// draws nothing there when that image is missing. World positions become screen positions by
// subtracting `current_vxadd` and `current_vyadd`, so the renderer must set these first. `draw`
// prefers the type's script function and otherwise calls `drawer`, which chooses between a running
// morph, a fade and the plain sprite. A morph advances each time it is drawn, and `drawer` deletes
// it once its frames are used up.
image *screen() { return world_services.screen ? world_services.screen() : nullptr; }

// The top-left corner of the current sprite on the screen; false without
// a sprite.  Directions of 0 or more place it as facing right (while the
// mirrored sprite is used for 0), as the game always has.
bool sprite_position(const game_object *o, TransImage *&pic, vx::Vec2<int> &pos) {
    figure *f = o->current_figure();
    if (!f) return false;
    pic = o->direction > 0 ? f->forward : f->backward;
    if (!pic) return false;
    vx::Vec2<int> size = pic->Size();
    // With x = 100, a centre of 10 and a width of 32, the left column is 90 facing right and 79
    // facing left, before the view offset is taken off. `pic` and `pos` are only filled in when
    // the result is true, so callers must test it before using them.
    int32_t col = o->direction >= 0 ? wrap_sub(o->x, f->center_x)
                                    : wrap_add(wrap_sub(wrap_add(o->x, f->center_x), size.x), 1);
    pos.x = wrap_sub(col, current_vxadd);
    pos.y = wrap_sub(wrap_add(wrap_sub(o->y, size.y), 1), current_vyadd);
    return true;
}

}  // namespace

// The script function replaces the built-in drawing completely. As the previous object is not
// restored, this one is still `current_object` after a scripted draw.
void game_object::draw() {
    if (LObject *fun = type_fun(this, OFUN_DRAW))
        call_type_fun(this, fun, false, true);
    else
        drawer();
}

void game_object::map_draw() {
    if (LObject *fun = type_fun(this, OFUN_MAP_DRAW)) call_type_fun(this, fun, false, true);
}

void game_object::drawer() {
    // A morph takes the place of the sprite and takes precedence over a fade.
    if (morph) {
        morph->draw(this, current_view);
        // Tested after drawing, so the last frame is still shown. A morph that could not be set up
        // has 0 frames from the start; it draws nothing and is removed here, and the sprite
        // returns with the next call.
        if (morph->frames_left <= 0) {
            delete morph;
            morph = nullptr;
        }
        return;
    }
    if (fade_count) {
        draw_trans(fade_count, fade_max);
        return;
    }
    TransImage *pic;
    vx::Vec2<int> pos;
    image *s = screen();
    if (s && sprite_position(this, pic, pos)) pic->PutImage(s, pos);
}

void game_object::draw_trans(int count, int max) {
    TransImage *pic;
    vx::Vec2<int> pos;
    image *s = screen();
    if (s && sprite_position(this, pic, pos)) pic->PutFade(s, pos, count, max, color_table, pal);
}

void game_object::draw_tint(int tint_id) {
    TransImage *pic;
    vx::Vec2<int> pos;
    image *s = screen();
    if (!s || !sprite_position(this, pic, pos)) return;
    // The plain remap has no fade step, so a fading object needs the variant that applies tint and
    // fade together.
    if (fade_count == 0)
        pic->PutRemap(s, pos, cache.ctint(tint_id));
    else
        pic->PutFadeTint(s, pos, fade_count, fade_max, cache.ctint(tint_id), color_table, pal);
}

void game_object::draw_double_tint(int tint_id, int tint_id2) {
    // While the object fades, only the first tint is used.
    if (fade_count) {
        draw_tint(tint_id);
        return;
    }
    TransImage *pic;
    vx::Vec2<int> pos;
    image *s = screen();
    if (s && sprite_position(this, pic, pos))
        pic->PutDoubleRemap(s, pos, cache.ctint(tint_id), cache.ctint(tint_id2));
}

void game_object::draw_predator() {
    TransImage *pic;
    vx::Vec2<int> pos;
    image *s = screen();
    if (s && sprite_position(this, pic, pos)) pic->PutPredator(s, pos);
}

void game_object::draw_above(view *v) {
    image *s = screen();
    TransImage *pic = current_picture();
    if (!s || !pic || !v) return;
    int32_t x1, y1, x2, y2;
    picture_space(x1, y1, x2, y2);
    const int32_t sx = wrap_sub(x1, current_vxadd);
    const int32_t sy = wrap_sub(y1, current_vyadd);
    // The sprite's top row already lies above the view, so there is no room for a column.
    if (sy < v->cy1) return;
    // The line starts at the sprite's top and aims at the first row of the view.
    // `foreground_intersect` may move its end, and the `ey` that remains becomes the top of the
    // column.
    int32_t ex = x, ey = wrap_add(v->cy1, current_vyadd);
    if (current_level) current_level->foreground_intersect(x, y1, ex, ey);
    int32_t top = wrap_sub(ey, current_vyadd);
    if (top < v->cy1) top = v->cy1;
    for (int32_t row = top; row <= sy && row <= v->cy2; row++) pic->PutScanLine(s, {sx, row}, 0);
}

// ---------------------------------------------------------------------------
// Area controllers

void level::draw_areas(view *) {
    image *s = screen();
    if (!s) return;
    const int bright = world_services.interface_color ? world_services.interface_color(0) : 0;
    for (area_controller *a = area_list; a; a = a->next) {
        // Active and inactive areas swap the two colours, so the active one stands out by its
        // outline and the others by their corners.
        int outline = a->active ? morph_sel_frame_color : bright;
        int corners = a->active ? bright : morph_sel_frame_color;
        vx::Vec2<int> p1(wrap_sub(a->x, current_vxadd), wrap_sub(a->y, current_vyadd));
        vx::Vec2<int> p2(wrap_sub(wrap_add(a->x, a->w), current_vxadd),
                         wrap_sub(wrap_add(a->y, a->h), current_vyadd));
        s->Rectangle(p1, p2, static_cast<unsigned char>(outline));
        s->Bar(p1 - 1, p1 + 1, static_cast<unsigned char>(corners));
        s->Bar(p2 - 1, p2 + 1, static_cast<unsigned char>(corners));
    }
}

// ---------------------------------------------------------------------------
// Morphs

namespace {

// The count is tested before `sequences[morph_pose]` is touched, and a non-empty sequence
// guarantees the `frames[0]` that the constructor reads.
bool can_morph_with(CharacterType *t) {
    return t && t->state_count > morph_pose && t->has_sequence(morph_pose) &&
           t->sequences[morph_pose]->count > 0 && t->morph_image >= 0;
}

}  // namespace

morph_char::morph_char(game_object *who, int to_type, void (*stat_fun)(int), int anneal,
                       int frames) {
    CharacterType *from = who->type();
    CharacterType *to = to_type >= 0 && to_type < total_objects ? figures[static_cast<size_t>(to_type)]
                                                                 : nullptr;
    // Leaves `frames_left` at 0 and `player` null, a state in which `draw` does nothing.
    if (!can_morph_with(from) || !can_morph_with(to)) return;
    // An `anneal` of -1 asks for the default passes. `morph_detail` is clamped to the table first:
    // 0 gives 30 passes, 3 gives 3, and 7 is treated as 3.
    if (anneal == -1) {
        static const int passes[4] = {30, 15, 8, 3};
        int d = morph_detail < 0 ? 0 : morph_detail > 3 ? 3 : morph_detail;
        anneal = passes[d];
    }
    frames_left = frames;

    TransImage *h1 = new TransImage(cache.img(from->morph_image));
    TransImage *h2 = new TransImage(cache.img(to->morph_image));
    super_morph *sm = new super_morph(h1, h2, anneal, stat_fun);
    delete h1;
    delete h2;
    if (sm->t == 0) {
        delete sm;
        frames_left = 0;
        return;
    }
    figure *f1 = cache.fig(from->sequences[morph_pose]->frames[0]);
    figure *f2 = cache.fig(to->sequences[morph_pose]->frames[0]);
    // Taken now because `sm` is deleted before the offsets are worked out.
    const int32_t width = sm->w;
    // With fewer than two frames no player is made, and `draw` then only counts down.
    if (frames_left >= 2) {
        image *i1 = f1->forward->ToImage();
        image *i2 = f2->forward->ToImage();
        player = new smorph_player(sm, pal, i1, i2, frames_left, who->direction);
        delete i1;
        delete i2;
    }
    delete sm;

    // A morph of a single frame has no steps: it stays where it starts.
    const int32_t c = frames_left - 1;
    const int32_t a = f1->center_x, b = f2->center_x;
    const int32_t hi1 = f1->height(), hi2 = f2->height();
    if (who->direction > 0) {
        x = wrap_mul(a, 65536);
        dx = c > 0 ? wrap_div(wrap_mul(b - a, 65536), c) : 0;
    } else {
        // Facing the other way, the centre is measured from the opposite edge of the morph, so the
        // sign of the step flips too.
        x = wrap_mul(width - a, 65536);
        dx = c > 0 ? wrap_div(wrap_mul(a - b, 65536), c) : 0;
    }
    y = wrap_mul(hi1 - 1, 65536);
    dy = c > 0 ? wrap_div(wrap_mul(hi2 - hi1, 65536), c) : 0;
}

morph_char::~morph_char() { delete player; }

void morph_char::draw(game_object *who, view *) {
    if (frames_left <= 0) return;
    image *s = screen();
    if (player && s) {
        // The shift drops the 16 fraction bits, leaving whole pixels, while `x` and `y` keep the
        // fraction so that small steps add up.
        int32_t sx = wrap_sub(wrap_sub(who->x, x >> 16), current_vxadd);
        int32_t sy = wrap_sub(wrap_sub(who->y, y >> 16), current_vyadd);
        player->show(s, sx, sy, color_table, pal, 1000);
    }
    // Counted down even without a screen or a player, so the morph still ends.
    frames_left--;
    x = wrap_add(x, dx);
    y = wrap_add(y, dy);
}

}  // namespace ferox
