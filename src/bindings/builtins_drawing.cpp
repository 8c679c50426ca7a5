// Built-ins: drawing, resources, sound, the level maps and the editor.
//
// The drawing built-ins run inside the objects' drawing functions, once per
// object per frame: they read their arguments off the list and allocate
// nothing.  They draw only while the game draws a view (see
// drawing_screen), so a drawing call made from a tick leaves no trace, and
// none of them moves the shared random counter for good.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/wrap.h"
#include "bindings/builtin_support.h"
#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/music.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "world/cache.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/services.h"

namespace ferox::cfun {

namespace {

// Makes the permanent space current for the guard's lifetime: what a
// definition binds outlives the temporary space.
class perm_space_guard {
public:
    // The member initializer runs before the body, so saved holds the caller's space and not the
    // permanent one.
    perm_space_guard() : saved(LSpace::Current) { perm_space(); }
    ~perm_space_guard() { LSpace::Current = saved; }
    perm_space_guard(const perm_space_guard &) = delete;
    perm_space_guard &operator=(const perm_space_guard &) = delete;

private:
    LSpace *saved;
};

// Turns a position in the level into one in the drawn view: with current_vxadd at 100, an x of 130
// lands at 30. The line and laser built-ins go through it; images, bars and strings use the
// script's coordinates as screen positions.
vx::Vec2<int> to_screen(int32_t x, int32_t y) { return {wrap_sub(x, current_vxadd), wrap_sub(y, current_vyadd)}; }

// Scatter lines draw from the shared random table; the simulation's
// position in it must come out of a frame as it went in.
class keep_rand_on {
public:
    keep_rand_on() : saved(::rand_on) {}
    ~keep_rand_on() { ::rand_on = saved; }
    keep_rand_on(const keep_rand_on &) = delete;
    keep_rand_on &operator=(const keep_rand_on &) = delete;

private:
    uint16_t saved;
};

level *need_level(const char *who) {
    if (!current_level) lbreak("%s : there is no level\n", who);
    return current_level;
}

// On a map 10 wide and 5 high, the cell (3, 7) passes when reading and breaks when writing. A
// getter must therefore test the row against the height itself before it touches the map.
void check_cell(const char *map, int32_t x, int32_t y, int width, int height, bool writing) {
    // Both coordinates are measured against the width, as they always
    // were; a setter also keeps the row inside the map.
    if (x < 0 || y < 0 || x >= width || y >= width || (writing && y >= height))
        lbreak("%d %d is out of range of %s map", x, y, map);
}

// Reads the first entry of the given type of an archive named by a script;
// the entry and the open stream, or a break with the built-in's messages.
struct archive_entry {
    // The stream and the directory travel with the entry, because the callers still read through
    // them while they build a palette or a filter. Members are destroyed in reverse order, so the
    // directory goes before the stream it was made from.
    const char *name = nullptr;
    std::unique_ptr<bFILE> fp;
    std::unique_ptr<spec_directory> sd;
    spec_entry *entry = nullptr;
};

archive_entry open_entry(LObject *args, int type, const char *who) {
    archive_entry a;
    a.name = arg_text(lcar(args), who);
    // Found by the rules for files that scripts name: in the game's
    // directories and the main archive only (a network client asks the
    // host), never in the working directory.
    const char *why = nullptr;
    a.fp.reset(open_script_file(a.name, "rb", true, &why));
    if (why) lbreak("%s : file name \"%s\" refused: %s\n", who, a.name, why);
    if (a.fp->open_failure()) lbreak("%s : could not open file %s for reading", who, a.name);
    a.sd = std::make_unique<spec_directory>(a.fp.get());
    // A file that opens but holds no entry of this type does not break here: entry is then null,
    // and each caller tests it to give its own message.
    a.entry = a.sd->find(type);
    return a;
}

int32_t register_item(LObject *args, int type, const char *who) {
    arg_list a(args);
    // Both texts are taken and the file name is checked before cache.reg runs, so a bad argument
    // leaves nothing registered.
    const char *file = arg_text(a.next(), who);
    const char *item = arg_text(a.next(), who);
    check_script_file_name(file);
    return cache.reg(file, item, type, 1);
}

}  // namespace

// --- Drawing the current object --------------------------------------------

int32_t draw(LObject *) {
    game_object *o = current("draw");
    if (drawing_screen()) o->drawer();
    return 1;
}

int32_t draw_above(LObject *) {
    game_object *o = current("draw_above");
    if (drawing_screen()) o->draw_above(current_view);
    return 1;
}

int32_t draw_transparent(LObject *args) {
    game_object *o = current("draw_transparent");
    arg_list a(args);
    // Initializers in one declaration run from left to right, so the numbers come off the list in
    // the script's order. Calling a.number() twice inside the argument list of draw_trans would
    // leave that order to the compiler. The other built-ins here read into locals for the same
    // reason.
    int32_t count = a.number(), max = a.number();
    if (drawing_screen()) o->draw_trans(count, max);
    return 0;
}

int32_t draw_tint(LObject *args) {
    game_object *o = current("draw_tint");
    int32_t tint = lnumber_value(lcar(args));
    // The id is checked whether or not a view is being drawn, so a wrong tint breaks the script in
    // a tick as well, where nothing would have been drawn.
    check_tint_id(tint, "draw_tint");
    if (drawing_screen()) o->draw_tint(tint);
    return 0;
}

int32_t draw_double_tint(LObject *args) {
    game_object *o = current("draw_double_tint");
    arg_list a(args);
    int32_t t1 = a.number(), t2 = a.number();
    check_tint_id(t1, "draw_double_tint");
    check_tint_id(t2, "draw_double_tint");
    if (drawing_screen()) o->draw_double_tint(t1, t2);
    return 0;
}

int32_t draw_predator(LObject *) {
    game_object *o = current("draw_predator");
    if (drawing_screen()) o->draw_predator();
    return 0;
}

// --- Drawing into the screen -------------------------------------------------

int32_t draw_line(LObject *args) {
    arg_list a(args);
    int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number(), c = a.number();
    // The cast keeps the low eight bits of the colour: 258 draws as 2.
    if (image *s = drawing_screen()) s->Line(to_screen(x1, y1), to_screen(x2, y2), static_cast<unsigned char>(c));
    return 1;
}

int32_t scatter_line(LObject *args) {
    arg_list a(args);
    int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number(), c = a.number();
    int32_t scatter = a.number();
    if (image *s = drawing_screen()) {
        // The guard lives until the end of this block, so rand_on is put back only after the line
        // has been drawn.
        keep_rand_on keep;
        ScatterLine(s, to_screen(x1, y1), to_screen(x2, y2), c, scatter);
    }
    return 1;
}

int32_t ascatter_line(LObject *args) {
    arg_list a(args);
    int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number();
    int32_t c1 = a.number(), c2 = a.number(), scatter = a.number();
    if (image *s = drawing_screen()) {
        keep_rand_on keep;
        AScatterLine(s, to_screen(x1, y1), to_screen(x2, y2), c1, c2, scatter);
    }
    return 1;
}

int32_t put_image(LObject *args) {
    arg_list a(args);
    int32_t x = a.number(), y = a.number();
    // arg_image comes before the test for a screen: a bad id breaks the script even when the call
    // would draw nothing.
    image *im = arg_image(a.number(), "put_image");
    if (image *s = drawing_screen()) s->PutImage(im, {x, y}, 1);
    return 0;
}

namespace {

// The shared body of bar, draw_bar and draw_rect; outline chooses the frame instead of the filled
// area. Corners are screen positions, and the colour is cut to eight bits.
void bar_args(LObject *args, bool outline) {
    arg_list a(args);
    int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number(), c = a.number();
    image *s = drawing_screen();
    if (!s) return;
    if (outline)
        s->Rectangle({x1, y1}, {x2, y2}, static_cast<unsigned char>(c));
    else
        s->Bar({x1, y1}, {x2, y2}, static_cast<unsigned char>(c));
}

}  // namespace

int32_t bar(LObject *args) {
    bar_args(args, false);
    return 0;
}

int32_t draw_bar(LObject *args) {
    bar_args(args, false);
    return 0;
}

int32_t draw_rect(LObject *args) {
    bar_args(args, true);
    return 0;
}

int32_t put_string(LObject *args) {
    arg_list a(args);
    KTFont *font = arg_font(a.next(), "put_string");
    int32_t x = a.number(), y = a.number();
    const char *text = arg_text(a.next(), "put_string");
    // The colour is optional; -1 goes to PutString when the script leaves it out.
    int32_t colour = a.more() ? a.number() : -1;
    if (image *s = drawing_screen()) font->PutString(s, {x, y}, text, colour);
    return 0;
}

namespace {

// (x * fixed) with 16 fractional bits, rounded to the nearest integer
// (halves away from zero).
int32_t round_fixed(int64_t v) {
    // The product of two 16.16 numbers has 32 fractional bits, so half a unit is 1 << 31. Negative
    // values are negated, rounded and negated back, because a right shift rounds downwards: -1.5
    // gives -2 here, while adding half and shifting directly would give -1.
    const int64_t half = int64_t{1} << 31;
    return static_cast<int32_t>(v >= 0 ? (v + half) >> 32 : -((-v + half) >> 32));
}

// The square root of v (at most 2^62), rounded down.
uint64_t isqrt(uint64_t v) {
    // Finds the root one binary digit at a time, from the highest down, in a fixed 32 steps. For v
    // = 10 the first bit that fits is 4, leaving v = 6 and r = 4; at bit 1, 6 >= 5 leaves v = 1
    // and r = 3, the result.
    uint64_t r = 0;
    for (uint64_t bit = uint64_t{1} << 62; bit; bit >>= 2) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return r;
}

}  // namespace

int32_t draw_laser(LObject *args) {
    game_object *o = current("draw_laser");
    arg_list a(args);
    int32_t tx = a.number(), ty = a.number(), angle = a.number(), c1 = a.number(), c2 = a.number();
    image *s = drawing_screen();
    // Leaving here also skips the update of the linked lights, which therefore move only while a
    // view is drawn.
    if (!s) return 1;
    const int32_t x0 = o->x, y0 = o->y;
    // The beam's length in 16.16, at most 20; integer arithmetic only, as
    // every machine must draw the same.
    // A target 20 or more away on either axis is past the limit: its
    // distance is not squared, since that square could pass what 64 bits
    // hold.
    const int64_t dx = static_cast<int64_t>(tx) - x0, dy = static_cast<int64_t>(ty) - y0;
    const bool far = dx <= -20 || dx >= 20 || dy <= -20 || dy >= 20;
    const uint64_t d2 = far ? 400 : static_cast<uint64_t>(dx * dx + dy * dy);
    // Shifting d2 up by 32 bits before the root gives a root with 16 fractional bits. A target 3
    // across and 4 down has d2 = 25 and a length of 5 << 16. One 19 away on both axes is not far,
    // but its d2 of 722 is still cut to 20.
    const int64_t len = d2 >= 400 ? int64_t{20} << 16 : static_cast<int64_t>(isqrt(d2 << 32));
    // The target sets only the length of the beam; its direction comes from angle alone, so the
    // beam need not end at (tx, ty).
    const int32_t ex = wrap_sub(x0, round_fixed(len * lisp_cos(angle)));
    const int32_t ey = wrap_add(y0, round_fixed(len * lisp_sin(angle)));
    for (int i = 0; i < o->light_link_count; i++) {
        light_source *l = o->light_links[i];
        if (l->type != 10) continue;
        l->x = x0;
        l->y = y0;
        l->xshift = ex;
        l->yshift = ey;
        // The range is worked out last, once all four fields hold the new beam.
        l->calc_range();
    }
    const vx::Vec2<int> from = to_screen(x0, y0), to = to_screen(ex, ey);
    // Four copies of the line, each moved by one pixel, form the border in c1. The core in c2 must
    // be drawn after them, as the shifted copies overlap it and would paint over much of it.
    const vx::Vec2<int> offsets[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (const vx::Vec2<int> &d : offsets)
        s->Line({from.x + d.x, from.y + d.y}, {to.x + d.x, to.y + d.y}, static_cast<unsigned char>(c1));
    s->Line(from, to, static_cast<unsigned char>(c2));
    return 1;
}

// --- Colours, fonts, images, the pointer ----------------------------------

int32_t dark_color(LObject *) { return wm ? wm->dark_color() : 0; }
int32_t medium_color(LObject *) { return wm ? wm->medium_color() : 0; }
int32_t bright_color(LObject *) { return wm ? wm->bright_color() : 0; }

int32_t find_rgb(LObject *args) {
    arg_list a(args);
    int32_t r = a.number(), g = a.number(), b = a.number();
    // All three channels are tested before the lookup, and the whole argument list is printed so
    // that the message shows which call was wrong.
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
        lprint(args);
        lbreak("color out of range (0..255) in color lookup\n");
    }
    if (!color_table) lbreak("find_rgb : no colour filter has been loaded (load_color_filter)\n");
    return color_table->LookupColour(r, g, b);
}

int32_t image_width(LObject *args) { return arg_image(lnumber_value(lcar(args)), "image_width")->Size().x; }
int32_t image_height(LObject *args) { return arg_image(lnumber_value(lcar(args)), "image_height")->Size().y; }
int32_t font_width(LObject *args) { return arg_font(lcar(args), "font_width")->Width(); }
int32_t font_height(LObject *args) { return arg_font(lcar(args), "font_height")->Height(); }

int32_t set_cursor_shape(LObject *args) {
    arg_list a(args);
    int32_t id = a.number();
    int32_t hx = a.number(), hy = a.number();
    image *im = arg_image(id, "set_cursor_shape");
    // c_target records the id even when there is no window to show the pointer in. The event
    // source is given a copy, so the cached image itself is not handed over.
    c_target = id;
    if (main_screen && wm && wm->event_source()) wm->event_source()->SetMouseShape(im->copy(), {hx, hy});
    return 0;
}

// --- Resource definitions --------------------------------------------------

int32_t def_sound(LObject *args) {
    arg_list a(args);
    LSymbol *sym = nullptr;
    // With one argument the script gives only the file and uses the returned id; with two, the
    // first is the symbol to bind. Arguments arrive evaluated, so the script has to quote that
    // symbol.
    if (lcdr(args)) {
        LObject *first = a.next();
        if (!first || first->tag != LType::Symbol) {
            lprint(first);
            lbreak(" : def_sound expects a symbol to bind the sound to\n");
        }
        sym = static_cast<LSymbol *>(first);
    }
    const char *file = arg_text(a.next(), "def_sound");
    check_script_file_name(file);
    perm_space_guard perm;
    int32_t id = cache.reg(file, nullptr, SPEC_EXTERN_SFX, 1);
    if (sym) sym->SetNumber(id);
    return id;
}

int32_t def_image(LObject *args) { return register_item(args, SPEC_IMAGE, "def_image"); }

int32_t def_tint(LObject *args) {
    const char *file = arg_text(lcar(args), "def_tint");
    check_script_file_name(file);
    // The script names only the file; the entry in it must be called "palette".
    return cache.reg(file, "palette", SPEC_PALETTE, 1);
}

int32_t load_big_font(LObject *args) {
    // Only the cache id is kept here, as in the two font built-ins below; the image is not fetched
    // at this point.
    big_font_pict = register_item(args, SPEC_IMAGE, "load_big_font");
    return 0;
}

int32_t load_small_font(LObject *args) {
    small_font_pict = register_item(args, SPEC_IMAGE, "load_small_font");
    return 0;
}

int32_t load_console_font(LObject *args) {
    console_font_pict = register_item(args, SPEC_IMAGE, "load_console_font");
    return 0;
}

int32_t def_particle(LObject *args) { return defun_pseq(args); }

int32_t add_panim(LObject *args) {
    arg_list a(args);
    int32_t id = a.number(), x = a.number(), y = a.number(), dir = a.number();
    // The id comes straight from the script, so it is held to 0 up to total_pseqs - 1 before it is
    // passed on.
    if (id < 0 || id >= total_pseqs) lbreak("add_panim : %d is not the id of a particle sequence\n", id);
    ferox::add_panim(id, x, y, dir);
    return 0;
}

int32_t load_tiles(LObject *args) {
    // The ferox:: is needed: the bare name would find this built-in itself, which would then call
    // itself without end.
    ferox::load_tiles(args);
    return 0;
}

int32_t load_palette(LObject *args) {
    archive_entry a = open_entry(args, SPEC_PALETTE, "load_palette");
    if (!a.entry) lbreak("File %s has no palette!\n", a.name);
    auto loaded = std::make_unique<palette>(a.entry, a.fp.get());
    if (!pal) {
        // The first load hands the new object over to pal. Later loads copy the colours across,
        // and the temporary palette is freed on return.
        pal = loaded.release();
        return 0;
    }
    // The window manager and the fades hold the game's palette object:
    // new colours go into it instead of replacing it.
    for (int i = 0; i < 256; i++) pal->set(i, loaded->red(i), loaded->green(i), loaded->blue(i));
    return 0;
}

int32_t load_color_filter(LObject *args) {
    archive_entry a = open_entry(args, SPEC_COLOR_TABLE, "load_color_filter");
    if (!a.entry) lbreak("File %s has no color filter!", a.name);
    // The new table is built completely before the old one is deleted, so a constructor that
    // throws leaves color_table as it was.
    auto *filter = new ColorFilter(a.entry, a.fp.get());
    delete color_table;
    color_table = filter;
    return 0;
}

int32_t tint_palette(LObject *args) {
    arg_list a(args);
    int32_t dr = a.number(), dg = a.number(), db = a.number();
    if (!pal) lbreak("tint_palette : no palette has been loaded (load_palette)\n");
    // Only a copy is tinted and loaded. pal keeps its colours, so each call starts from the
    // untinted palette and tints do not add up.
    std::unique_ptr<palette> tinted(pal->copy());
    auto channel = [](int c, int32_t d) {
        // The sum is made in 64 bits because the script's offset can be any 32-bit number. The
        // result is held to 0..255: 250 with 20 added gives 255, and 10 with 30 taken away gives
        // 0.
        int64_t v = static_cast<int64_t>(c) + d;
        return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    for (int i = 0; i < 256; i++)
        tinted->set(i, channel(pal->red(i), dr), channel(pal->green(i), dg), channel(pal->blue(i), db));
    tinted->load();
    return 0;
}

// --- Sound and music -------------------------------------------------------

int32_t play_sound(LObject *args) {
    PtrRef keep(args);
    arg_list a(args);
    int32_t id = a.number();
    // No sound at all: the rest of the list is not looked at.
    if (id < 0) return 0;
    float volume = 1.0f;
    if (a.more()) {
        int32_t v = a.number();
        // Script volumes run from 0 to 127 and are clamped first, so 200 plays at 1.0 and -5 at 0.
        volume = static_cast<float>(v < 0 ? 0 : v > 127 ? 127 : v) / 127.0f;
    }
    // A position sends the sound through the shell's service, which gets x and y. An x without a y
    // is an error. The pitch that may follow is in hundredths: 150 becomes 1.5.
    if (a.more()) {
        int32_t x = a.number();
        if (!a.more()) {
            lprint(args);
            lbreak("expecting y after x in play_sound\n");
        }
        int32_t y = a.number();
        float pitch = a.more() ? static_cast<float>(a.number()) / 100.0f : 1.0f;
        check_sound_id(id, "play_sound");
        if (!shell_services.play_sound) not_available("play_sound");
        shell_services.play_sound(id, volume, x, y, pitch);
        return 0;
    }
    check_sound_id(id, "play_sound");
    // Without a position the effect is played directly; a null from the cache is passed over
    // quietly.
    if (sound_effect *e = cache.sfx(id)) e->play(volume, 1.0f, 128);
    return 0;
}

int32_t play_song(LObject *args) {
    const char *name = arg_text(lcar(args), "play_song");
    // With sound off the call does nothing, so a missing music service breaks the script only when
    // sound is running. The name has already been checked either way.
    if (!world_services.sound_is_initialized || !world_services.sound_is_initialized()) return 0;
    if (!world_services.play_music) not_available("play_song");
    world_services.play_music(name);
    std::printf("Playing %s at gain %.2f\n", name, static_cast<double>(music_volume));
    return 0;
}

int32_t stop_song(LObject *) {
    if (current_song) {
        current_song->stop();
        delete current_song;
        // Clearing the pointer makes a second stop_song do nothing instead of deleting the song
        // twice.
        current_song = nullptr;
    }
    return 0;
}

// --- The level -------------------------------------------------------------

int32_t level_new(LObject *args) {
    arg_list a(args);
    int32_t w = a.number(), h = a.number();
    const char *name = arg_text(a.next(), "level:new");
    // The product is taken in 64 bits: both sides may be 65535, and 65535 * 65535 does not fit in
    // 32 signed bits.
    if (w < 1 || h < 1 || w > 65535 || h > 65535 || static_cast<int64_t>(w) * h > kMaxLevelCells)
        lbreak("level:new : a level of %d x %d tiles cannot be made (1 to 65535 each, at most %lld tiles)\n", w,
               h, static_cast<long long>(kMaxLevelCells));
    if (!shell_services.new_level) not_available("level:new");
    shell_services.new_level(w, h, name);
    return 0;
}

int32_t set_bg_scroll(LObject *args) {
    arg_list a(args);
    int32_t xm = a.number(), xd = a.number(), ym = a.number(), yd = a.number();
    // A zero divisor is reported and replaced by 1 rather than breaking the script. The globals
    // are set after both corrections, so this built-in does not store a zero divisor.
    if (xd == 0) {
        lprint(args);
        std::printf("bg_set_scroll : cannot set xdiv to 0\n");
        xd = 1;
    }
    if (yd == 0) {
        lprint(args);
        std::printf("bg_set_scroll : cannot set ydiv to 0\n");
        yd = 1;
    }
    bg_xmul = xm;
    bg_xdiv = xd;
    bg_ymul = ym;
    bg_ydiv = yd;
    return 0;
}

int32_t foreground_width(LObject *) { return need_level("foreground_width")->fg_width; }
int32_t foreground_height(LObject *) { return need_level("foreground_height")->fg_height; }
int32_t background_width(LObject *) { return need_level("background_width")->bg_width; }
int32_t background_height(LObject *) { return need_level("background_height")->bg_height; }

int32_t fg_tile(LObject *args) {
    arg_list a(args);
    int32_t x = a.number(), y = a.number();
    level *l = need_level("fg_tile");
    check_cell("fg", x, y, l->fg_width, l->fg_height, false);
    // On a map wider than it is high, a row below the bottom passes check_cell; it reads as 0
    // without a call to get_fg. The mask keeps the low 14 bits, so a cell of 0x4005 is reported as
    // 5.
    return y < l->fg_height ? l->get_fg(x, y) & 0x3fff : 0;
}

int32_t bg_tile(LObject *args) {
    arg_list a(args);
    int32_t x = a.number(), y = a.number();
    level *l = need_level("bg_tile");
    check_cell("bg", x, y, l->bg_width, l->bg_height, false);
    // The same rule for rows below the map, but the background value is returned without a mask.
    return y < l->bg_height ? l->get_bg(x, y) : 0;
}

int32_t set_fg_tile(LObject *args) {
    arg_list a(args);
    int32_t x = a.number(), y = a.number(), v = a.number();
    level *l = need_level("set_fg_tile");
    check_cell("fg", x, y, l->fg_width, l->fg_height, true);
    // The value is cut to 16 bits, so 65537 is passed on as 1. fg_tile reports no more than the
    // low 14 of them afterwards.
    l->put_fg(x, y, static_cast<uint16_t>(v));
    return 0;
}

int32_t set_bg_tile(LObject *args) {
    arg_list a(args);
    int32_t x = a.number(), y = a.number(), v = a.number();
    level *l = need_level("set_bg_tile");
    check_cell("bg", x, y, l->bg_width, l->bg_height, true);
    l->put_bg(x, y, static_cast<uint16_t>(v));
    return 0;
}

// --- The editor ------------------------------------------------------------

int32_t edit_mode(LObject *) { return (dev & 1) != 0; }

int32_t add_palette(LObject *args) {
    // The refusal comes before the service test, so a client gets 0 and a printed line even where
    // no editor is installed.
    if (refuse_on_client("add_palette")) return 0;
    if (!editor_services.add_palette) not_available("add_palette");
    editor_services.add_palette(args);
    return 0;
}

int32_t do_command(LObject *args) {
    // The argument is checked first, so a command that is not a string breaks the script on a
    // client too. After that, 0 means refused and 1 means the command was passed on.
    const char *command = arg_text(lcar(args), "do_command");
    if (refuse_on_client("do_command")) return 0;
    if (!editor_services.do_command) not_available("do_command");
    editor_services.do_command(command);
    return 1;
}

}  // namespace ferox::cfun
