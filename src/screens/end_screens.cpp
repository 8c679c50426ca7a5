// The end screens, the story-goes-on screen, the level-complete box and
// the score table.
#include "screens/end_screens.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bindings/language.h"
#include "bindings/services.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "screens/menu.h"
#include "screens/modal.h"
#include "screens/presentation.h"
#include "screens/story.h"
#include "shell/effects.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr const char *kEndArt = "art/fore/endgame.spe";
constexpr const char *kFrameArt = "art/frame.spe";
constexpr uint64_t kScrollStepMs = 180;
// The credits' message to the menu.
constexpr int kShowCredits = 3304;

// A picture of an archive through the cache (registered once per cycle:
// the cache forgets everything at a cycle's end, so no id is kept here).
image *art_picture(const char *file, const char *name) { return cache.img(cache.reg(file, name, SPEC_IMAGE, 1)); }

// The game's window font comes first, then the window manager's. With neither the result is null,
// and show_stats and show_kills then leave out their text.
KTFont *window_font() { return the_game && the_game->window_font() ? the_game->window_font() : wm ? wm->font() : nullptr; }

// The victory music, when the file is there.
void play_victory_music() {
    if (!sound_is_initialized()) return;
    {
        // The probe closes with this block, before the song is opened. When the file is missing
        // the function returns here, and a song already playing goes on.
        std::unique_ptr<bFILE> probe(open_file("music/victory.mid", "rb"));
        if (!probe || probe->open_failure()) return;
    }
    if (current_song) {
        current_song->stop(0);
        delete current_song;
    }
    current_song = new song("music/victory.mid");
    current_song->play(music_volume);
}

// Waits for a key press or a button, or a quit.
void wait_for_key(quit_watch &quit) {
    for (;;) {
        Event ev;
        // The waiting events are looked at before quit.pending is asked and the loop idles.
        while (take_event(ev))
            if (quit.saw(ev) || is_key_or_button(ev)) return;
        if (quit.pending()) return;
        idle_wait(10);
    }
}

// Scrolls from `first` down to `last`, one step every 0.18 s, drawing each
// step with draw(n); a key or button ends it.  After the last step, waits
// for one.
void scroll_steps(int first, int last, quit_watch &quit, const std::function<void(int)> &draw) {
    const uint64_t start = now_ms();
    for (int n = first; n >= last; n--) {
        draw(n);
        wm->flush_screen();
        // The deadline counts from the start and not from the step before, so one slow draw does
        // not delay the later steps: the first ends at 180 ms, the second at 360. From 205 to -115
        // there are 321 steps, about 58 seconds.
        const uint64_t due = start + static_cast<uint64_t>(first - n + 1) * kScrollStepMs;
        while (now_ms() < due) {
            Event ev;
            // Returning here skips the remaining steps and the final wait as well.
            while (take_event(ev))
                if (quit.saw(ev) || is_key_or_button(ev)) return;
            if (quit.pending()) return;
            idle_wait(10);
        }
    }
    wait_for_key(quit);
}

void remove_level() {
    // With a game, the level is given up through set_level; without one it is deleted here, and
    // the pointer is cleared so that it does not dangle.
    if (the_game)
        the_game->set_level(nullptr);
    else {
        delete current_level;
        current_level = nullptr;
    }
}

void back_to_menu() {
    normal_cursor();
    if (the_game) the_game->set_state(menu_state);
}

// The colour the script gives the players of a tint, when it gives one.
int player_colour(int tint, int otherwise) {
    // The caller's colour stands in when the symbol is missing, its value is no array, the tint
    // lies outside it or the entry is not a number. A number is forced into 0 to 255, so 300
    // becomes 255.
    LSymbol *s = LSymbol::Find("player_text_color");
    LObject *v = s ? s->GetValue() : nullptr;
    if (!v || v == l_undefined || v->tag != LType::Array) return otherwise;
    auto *a = static_cast<LArray *>(v);
    if (tint < 0 || static_cast<size_t>(tint) >= a->GetLength()) return otherwise;
    LObject *c = a->GetData()[tint];
    if (!c || c->tag != LType::Number) return otherwise;
    return std::clamp(lnumber_value(c), 0, 255);
}

}  // namespace

void show_end() {
    if (settings.gameplay.original_plot) {
        show_end2();
        return;
    }
    // Without a display the ending is skipped, but the level still goes and the menu still
    // follows.
    if (!wm || !main_screen) {
        remove_level();
        back_to_menu();
        return;
    }
    modal_loop_ran();
    quit_watch quit;
    play_victory_music();
    fade_out(16);
    blank_cursor();
    main_screen->clear();

    image *picture = art_picture(kEndArt, settings.video.hires ? "end.pcx_hires" : "end.pcx");
    const std::string text = font_text("plot_end");
    fade_in(picture, 32);
    const grey_ramp ramp(pal);
    KTFont *font = window_font();
    const int cx = (xres + 1) / 2, cy = (yres + 1) / 2;
    if (!quit.pending())
        scroll_steps(205, -115, quit, [&](int n) {
            // Putting the picture back at each step covers the text of the step before. The text
            // box around the centre is 300 x 200, from cx - 150 to cx + 149.
            int px, py;
            put_centred(main_screen, picture, px, py);
            text_draw(main_screen, n, cx - 150, cy - 100, cx + 149, cy + 99, text.c_str(), font, ramp.entry,
                      wm->bright_color());
        });

    // Runs after a quit too; only the fade and show_sell are left out then.
    remove_level();
    if (!quit.pending()) {
        fade_out(16);
        main_screen->clear();
        show_sell(1);
    }
    back_to_menu();
}

// Unlike show_end, it leaves the level and the game state alone. Its normal end is an event for
// the menu, and a quit returns before that event is pushed.
void share_end() {
    if (!wm || !main_screen) return;
    modal_loop_ran();
    quit_watch quit;
    fade_out(16);
    blank_cursor();
    main_screen->clear();

    image *picture = art_picture(kEndArt, "tbc");
    const std::string heading = symbol_str("to_be_continued");
    const std::string text = font_text(settings.gameplay.original_plot ? "original_plot_middle" : "plot_middle");
    const grey_ramp ramp(pal);
    KTFont *font = window_font();
    KTFont *heading_font = console_font ? console_font : font;
    const int hx = xres / 2 + 35, hy = yres / 2 - (heading_font ? heading_font->Height() : 0) + 98;
    scroll_steps(205, -114, quit, [&](int n) {
        int px, py;
        put_centred(main_screen, picture, px, py);
        if (heading_font) heading_font->PutString(main_screen, {hx, hy}, heading, wm->bright_color());
        // px and py come from put_centred in the same step, so the box follows the picture: 300 x
        // 200 pixels, starting 10 in from its left edge.
        text_draw(main_screen, n, px + 10, py, px + 309, py + 199, text.c_str(), font, ramp.entry, wm->bright_color());
    });
    if (quit.pending()) return;
    fade_out(16);
    show_sell(1);
    if (wm->event_source()) wm->event_source()->Push(Event(kShowCredits, nullptr));
}

void show_stats(int next) {
    if (!current_level || !wm || !main_screen) return;
    modal_loop_ran();
    quit_watch quit;
    fade_out(8);
    if (wm->event_source()) wm->event_source()->SetMousePos({0, 0});
    main_screen->clear();
    // Which picture is presentation only: not the shared random table.
    image *picture = SDL_rand(2) ? art_picture(kFrameArt, "end_level_screen") : art_picture(kEndArt, "tbc");
    int px, py;
    put_centred(main_screen, picture, px, py);
    fade_in(nullptr, 16);

    std::string lines[2];
    char name[256];
    lines[0] = symbol_str("lev_complete") + std::string(": ") + current_level->display_name(name, sizeof name);
    int count = 1;
    // A negative next means there is no next level to announce, and the box then has one line.
    if (next >= 0) lines[count++] = symbol_str("lev_next") + std::string(": ") + std::to_string(next);
    KTFont *font = window_font();
    if (font) {
        const int fw = font->Width(), fh = font->Height();
        size_t longest = 0, length[2] = {0, 0};
        for (int i = 0; i < count; i++) {
            // Counted in font codes, because a UTF-8 letter can take more bytes than the glyphs it
            // is drawn with, and the box would come out too wide.
            length[i] = KTFont::EncodeForFont(lines[i]).size();
            longest = std::max(longest, length[i]);
        }
        const int w = static_cast<int>(longest) * fw + 20;
        const int x = (xres - w) / 2;
        // Aims at nine tenths of the height, while the first term keeps the border on the screen,
        // with bottom at most yres - 1. For 200 rows and two lines of 8, min(173, 172) = 172 and
        // bottom is 198.
        const int y = std::min(yres - count * fh - 11, yres * 9 / 10 - count * fh / 2);
        const int bottom = y + count * fh + 10;
        main_screen->Bar({x, y}, {x + w - 1, bottom}, static_cast<unsigned char>(wm->bright_color()));
        main_screen->Bar({x + 1, y + 1}, {x + w - 2, bottom - 1}, static_cast<unsigned char>(wm->medium_color()));
        for (int i = 0; i < count; i++) {
            const int lx = x + (w - static_cast<int>(length[i]) * fw) / 2, ly = y + 5 + i * fh;
            // The shadow goes first, one pixel down and right, so that the bright text lies on top
            // of it.
            font->PutString(main_screen, {lx + 1, ly + 1}, lines[i], wm->dark_color());
            font->PutString(main_screen, {lx, ly}, lines[i], wm->bright_color());
        }
    }
    wm->flush_screen();
    hold(1000, quit);
}

void show_kills() {
    if (!wm || !main_screen) return;
    modal_loop_ran();
    quit_watch quit;
    fade_out(8);
    if (wm->event_source()) wm->event_source()->SetMousePos({0, 0});
    main_screen->clear();
    image *picture = art_picture(kFrameArt, "end_level_screen");
    main_screen->PutImage(picture, {0, 0});

    KTFont *font = window_font();
    if (font) {
        int players = 0;
        // Counted ahead of the drawing, since the table is centred by its height, the players plus
        // two rows for header and bar. Four players at 8 pixels on 200 rows start at 100 - 24 =
        // 76.
        for (view *v = player_list; v; v = v->next) players++;
        const int fh = font->Height();
        const int x = picture->Size().x + 11;
        int y = yres / 2 - (players + 2) * fh / 2;
        const std::string header = symbol_str("score_header");
        font->PutString(main_screen, {x, y}, header, wm->bright_color());
        const int bar_w = static_cast<int>(KTFont::EncodeForFont(header).size()) * font->Width();
        // The bar is three pixels high around the middle of the row below the header: y + 11 to y
        // + 13 for a font 8 high.
        const int bar_y = y + fh + fh / 2 - 1;
        // An empty header gives no width, and the right edge would fall left of the left one.
        if (bar_w > 0)
            main_screen->WidgetBar({x, bar_y}, {x + bar_w - 1, bar_y + 2}, static_cast<unsigned char>(wm->bright_color()),
                                   static_cast<unsigned char>(wm->medium_color()),
                                   static_cast<unsigned char>(wm->dark_color()));
        y += 2 * fh;
        for (view *v = player_list; v; v = v->next, y += fh) {
            // The name is cut at 18 characters.
            char line[80];
            // Shorter names are padded to 18 so that the columns line up. The first number is
            // kills, the second kills + tkills.
            std::snprintf(line, sizeof line, "%-*.*s %3ld  %3ld", 18, 18, v->name, static_cast<long>(v->kills),
                          static_cast<long>(v->kills) + static_cast<long>(v->tkills));
            font->PutString(main_screen, {x, y}, line, player_colour(v->tint, wm->bright_color()));
        }
    }
    wm->flush_screen();
    hold(4000, quit);
}

void install_end_screen_services() {
    // Code that holds only the tables can start these screens; share_end gets no entry here.
    screen_services.do_title = do_title;
    screen_services.show_end = show_end;
    screen_services.show_stats = show_stats;
    shell_services.show_kills = show_kills;
}

}  // namespace ferox
