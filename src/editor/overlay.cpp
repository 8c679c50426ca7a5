// What the editor draws over the play field of a view: light markers,
// links, the selection and the object names.

#include <cstdint>
#include <cstring>

#include "editor/editor.h"
#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/video.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

vx::Vec2<int> to_screen(vx::Vec2<int> w, view *v) { return the_game->GameToMouse(w, v); }

// The view's play field with a margin: what lies outside cannot show.
bool near_view(vx::Vec2<int> s, view *v, int margin) {
    return s.x >= v->cx1 - margin && s.x <= v->cx2 + margin && s.y >= v->cy1 - margin && s.y <= v->cy2 + margin;
}

// Whether the segment a-b can touch the view's play field: always when an
// end lies inside; never when both ends lie beyond one of its edges;
// otherwise when the field's corners do not all lie on one side of the
// segment's line.  A large level holds far more links than show, and each
// one drawn costs a clipped line.
bool segment_meets_view(vx::Vec2<int> a, vx::Vec2<int> b, view *v) {
    const int64_t x1 = v->cx1, y1 = v->cy1, x2 = v->cx2, y2 = v->cy2;
    auto outcode = [&](vx::Vec2<int> p) {
        return (p.x < x1 ? 1 : 0) | (p.x > x2 ? 2 : 0) | (p.y < y1 ? 4 : 0) | (p.y > y2 ? 8 : 0);
    };
    const int ca = outcode(a), cb = outcode(b);
    if (ca == 0 || cb == 0) return true;
    if (ca & cb) return false;
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    bool above = false, below = false;
    for (const int64_t cx : {x1, x2})
        for (const int64_t cy : {y1, y2}) {
            const int64_t side = dx * (cy - a.y) - dy * (cx - a.x);
            if (side >= 0) above = true;
            if (side <= 0) below = true;
        }
    return above && below;
}

int bright() { return wm ? wm->bright_color() : the_game->bright_color(); }
int medium() { return wm ? wm->medium_color() : the_game->medium_color(); }

}  // namespace

void dev_controll::dev_draw(view *v) {
    if (!(dev & 1) || !v || !the_game || !main_screen) return;
    image *screen = main_screen;
    // Everything stays inside the view.
    vx::Vec2<int> old_ul, old_lr;
    screen->GetClip(old_ul, old_lr);
    screen->SetClip({v->cx1, v->cy1}, {v->cx2 + 1, v->cy2 + 1});
    const int margin = 64;

    // 1. Light markers.
    if (dev & 0x400) {
        for (light_source *l = first_light_source; l; l = l->next) {
            const vx::Vec2<int> s = to_screen({l->x, l->y}, v);
            if (!near_view(s, v, margin)) continue;
            const int id = l->type >= 0 && l->type < 12 ? light_buttons[l->type] : -1;
            if (!cache_image_ok(id)) continue;
            image *m = cache.img(id);
            const vx::Vec2<int> sz = m->Size();
            screen->PutImage(m, s - sz / 2, 1);
            const vx::Vec2<int> a = to_screen({l->x1, l->y1}, v), b = to_screen({l->x2, l->y2}, v);
            screen->Rectangle(a, b, static_cast<unsigned char>(medium()));
        }
    }
    // 2. The link being drawn.
    if (link_object) {
        const vx::Vec2<int> s = to_screen({link_object->x, link_object->y}, v);
        screen->Line(s, dlast, link_color);
    }
    // 3. The selected light.
    if (selected_light && cache_image_ok(light_buttons[0])) {
        const vx::Vec2<int> sz = cache.img(light_buttons[0])->Size();
        const vx::Vec2<int> s = to_screen({selected_light->x, selected_light->y}, v) - sz / 2;
        screen->Rectangle(s, s + sz - vx::Vec2<int>(1, 1), static_cast<unsigned char>(bright()));
    }
    // 4. Names.
    if (show_names && console_font && current_level) {
        const int cw = console_font->Size().x;
        for (game_object *o = current_level->first; o; o = o->next) {
            if (o->otype >= object_names.size()) continue;
            const char *name = object_names[o->otype].c_str();
            const vx::Vec2<int> s = to_screen({o->x, o->y}, v);
            if (!near_view(s, v, margin + cw * static_cast<int>(std::strlen(name)))) continue;
            const int w = cw * static_cast<int>(std::strlen(name));
            console_font->PutString(screen, {s.x - w / 2, s.y + 2}, name);
        }
    }
    // 5. Every link.
    if ((dev & 0x400) && current_level) {
        for (game_object *o = current_level->first; o; o = o->next) {
            if (!o->object_link_count && !o->light_link_count) continue;
            const vx::Vec2<int> from = to_screen({o->x, o->y}, v);
            for (int i = 0; i < o->object_link_count; i++) {
                game_object *t = o->object_links[i];
                const vx::Vec2<int> to = to_screen({t->x, t->y}, v);
                if (segment_meets_view(from, to, v)) screen->Line(from, to, static_cast<unsigned char>(bright()));
            }
            for (int i = 0; i < o->light_link_count; i++) {
                light_source *l = o->light_links[i];
                const vx::Vec2<int> to = to_screen({l->x, l->y}, v);
                if (segment_meets_view(from, to, v))
                    screen->Line(from, to, static_cast<unsigned char>(morph_sel_frame_color));
            }
        }
    }
    // 6. The selected object.
    if (selected_object) {
        int32_t x1, y1, x2, y2;
        selected_object->picture_space(x1, y1, x2, y2);
        screen->Rectangle(to_screen({x1, y1}, v), to_screen({x2, y2}, v), static_cast<unsigned char>(bright()));
        const vx::Vec2<int> from = to_screen({selected_object->x, selected_object->y}, v);
        for (int i = 0; i < selected_object->object_link_count; i++) {
            game_object *t = selected_object->object_links[i];
            const vx::Vec2<int> to = to_screen({t->x, t->y}, v);
            if (segment_meets_view(from, to, v))
                screen->Line(from, to, static_cast<unsigned char>(morph_sel_frame_color));
        }
    }
    screen->SetClip(old_ul, old_lr);
}

}  // namespace ferox
