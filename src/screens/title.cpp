// The title sequence: the company logo, the smoke picture with the story
// text rising over it, the title picture.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/window.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "screens/end_screens.h"
#include "screens/modal.h"
#include "screens/presentation.h"
#include "screens/story.h"
#include "shell/effects.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/game_palette.h"
#include "world/loader.h"

namespace ferox {

namespace {

// The smoke scene ends by itself after this long.
constexpr uint64_t kSmokeMs = 48000;
constexpr int kSmokeFrames = 5;
// Paces both the smoke and the text: the five frames repeat every 600 ms, and the text rises one
// pixel per step, at most 400 in the whole scene.
constexpr int kTextStepMs = 120;

// The pictures of "art/smoke.spe".
struct smoke_art {
    // The pictures and the palette are owned here, so a read that fails halfway still frees what
    // was loaded.
    ~smoke_art() {
        delete picture;
        for (image *f : frames) delete f;
        delete title_palette;
    }
    image *picture = nullptr;
    std::vector<image *> frames;
    palette *title_palette = nullptr;
};

// Reads the smoke pictures; false when one is missing.
bool read_smoke_art(bFILE *fp, spec_directory &sd, bool hires, smoke_art &art) {
    const char *suffix = hires ? "_hires" : "";
    auto read = [&](const std::string &name) -> image * {
        spec_entry *e = sd.find(name.c_str(), SPEC_IMAGE);
        return e ? load_image(e, fp) : nullptr;
    };
    art.picture = read(std::string("gray_pict") + suffix);
    if (!art.picture) return false;
    // The names count from 1: "smoke0001.pcx", or "smoke0001.pcx_hires" in the hires set.
    for (int i = 1; i <= kSmokeFrames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "smoke%04d.pcx%s", i, suffix);
        image *f = read(name);
        if (!f) return false;
        art.frames.push_back(f);
    }
    // The palette is optional; without one the scene runs in the current palette.
    if (spec_entry *p = sd.find(SPEC_PALETTE)) {
        art.title_palette = new palette(p, fp);
        art.title_palette->shift(1);
    }
    return true;
}

// The logo of the hires mode when the data has one, else the logo.
image *logo_image() {
    // Only hires mode 2 looks for the larger logo, and it falls back to the ordinary one when the
    // directory or the entry is missing.
    if (settings.video.hires == 2) {
        spec_directory *sd = sd_cache.get_spec_directory("art/title.spe");
        if (sd && sd->find("zel_logo_hires", SPEC_IMAGE))
            return cache.img(cache.reg("art/title.spe", "zel_logo_hires", SPEC_IMAGE, 1));
    }
    return cache.img(zel_logo);
}

void smoke_scene(smoke_art &art, quit_watch &quit) {
    const bool hires = settings.video.hires != 0;
    const int s = hires ? 2 : (settings.video.big_font ? 2 : 1);
    const vx::Vec2<int> smoke_at = hires ? vx::Vec2<int>(60, 75) : vx::Vec2<int>(24, 5);
    const std::string text =
        font_text(settings.gameplay.original_plot ? "original_plot_start" : "plot_start");
    KTFont *font = the_game && the_game->window_font() ? the_game->window_font() : wm->font();

    palette *previous = pal;
    // The global palette points into art from here on, so it has to be put back before art is
    // destroyed.
    if (art.title_palette) {
        pal = art.title_palette;
        pal->load();
    }
    int px = 0, py = 0;
    main_screen->clear();
    put_centred(main_screen, art.picture, px, py);
    main_screen->PutImage(art.frames[0], {px + smoke_at.x, py + smoke_at.y}, 1);
    fade_in(nullptr, 16);

    // Built after the palette switch, since the entries are the closest colours of the palette
    // then in use.
    const grey_ramp ramp(pal);
    EventHandler *events = wm->event_source();
    // Switched back after the loop; every way out of the loop passes that call.
    events->SetIgnoreWheel(true);
    const uint64_t start = now_ms();
    bool done = quit.pending();
    while (!done) {
        const uint64_t t = now_ms() - start;
        if (t >= kSmokeMs) break;
        // Frame and text position follow the clock, not the number of passes, so a slow machine
        // skips steps instead of running longer. At 1300 ms, 1300 / 120 = 10 steps have passed:
        // frame 0, text 10 pixels up.
        const int frame = static_cast<int>(t / kTextStepMs % kSmokeFrames);
        main_screen->PutImage(art.picture, {px, py});
        main_screen->PutImage(art.frames[static_cast<size_t>(frame)], {px + smoke_at.x, py + smoke_at.y}, 1);
        // The box ends at row 199 * s and the text starts at 205 * s, so it begins out of sight
        // below the box.
        text_draw(main_screen, s * 205 - static_cast<int>(t / kTextStepMs), px + 15 * s, py, px + 305 * s,
                  py + 199 * s, text.c_str(), font, ramp.entry, wm->bright_color());
        wm->flush_screen();
        Event ev;
        while (!done && take_event(ev)) done = quit.saw(ev) || is_key_or_button(ev);
        if (done || quit.pending()) break;
        if (frame == 0) play_symbol_sound("SPACE_SND", 0.71f * sfx_volume);
        idle_wait(25);
    }
    events->SetIgnoreWheel(false);
    if (the_game) the_game->clear_keys();
    reset_input_sources();
    // A quit skips the fade, but the palette is still restored.
    if (!quit.pending()) fade_out(16);
    if (art.title_palette) {
        pal = previous;
        if (pal) pal->load();
    }
}

}  // namespace

// Plays the stages in order; a quit seen in one skips those that follow. The music started here is
// left playing on return.
void do_title() {
    if (zel_logo < 0 || !wm || !main_screen) return;
    modal_loop_ran();
    quit_watch quit;

    if (sound_is_initialized()) {
        // The old song is stopped and deleted before the global pointer is overwritten, which
        // would otherwise lose it.
        if (current_song) {
            current_song->stop(0);
            delete current_song;
        }
        current_song = new song("music/intro.mid");
        current_song->play(music_volume);
    }
    play_symbol_sound("LOGO_SND", sfx_volume);
    blank_cursor();

    fade_in(logo_image(), 32);
    hold(400, quit);
    if (!quit.pending()) fade_out(32);

    std::unique_ptr<bFILE> fp(open_file("art/smoke.spe", "rb"));
    // A missing file or picture drops only the smoke scene; the title picture still follows.
    if (!quit.pending() && fp && !fp->open_failure()) {
        spec_directory sd(fp.get());
        smoke_art art;
        if (read_smoke_art(fp.get(), sd, settings.video.hires != 0, art)) smoke_scene(art, quit);
    }
    // The directory and the pictures read through the file are already gone here, as their block
    // has ended.
    fp.reset();

    if (title_screen >= 0 && !quit.pending()) fade_in(cache.img(title_screen), 32);
}

}  // namespace ferox
