/*
 * Shows the modal audio dialog and applies what the player does in it as it happens. build finds
 * the SoundFonts, lays out the rows from the font and picture sizes and hands the window a chain
 * of fields; their messages come back to the loop in show_audio_settings, which changes a volume
 * or calls apply_soundfont. The bars point at sfx_volume and music_volume, so a redraw is enough
 * to show a change. Volumes reach the settings only when the loop ends, whereas apply_soundfont
 * saves at once. AudioDialog keeps the options and labels that the list refers to while the dialog
 * runs.
 */
#include "screens/settings_audio.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "bindings/language.h"
#include "bindings/services.h"
#include "gui/scroller.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "screens/icons.h"
#include "screens/modal.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/game_palette.h"

namespace ferox {

namespace fs = std::filesystem;

namespace {

constexpr int kSfxUp = 3288, kSfxDown = 3289, kMusicUp = 3290, kMusicDown = 3291, kSoundFontMsg = 3292;
constexpr int kEscape = 27;
constexpr int kLevels = 15;

bool soundfont_extension(const fs::path &p) {
    std::string ext = p.extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".sf2" || ext == ".sf3";
}

// Rounds to the nearest of the levels 0 to 15: 0.5 gives 7.5 + 0.5, level 8. step_volume stores
// level / 15, which rounds back to the same level, so repeated steps do not drift.
int volume_level(float volume) {
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * kLevels + 0.5f);
}

// A volume shown as the slide picture's leftmost 2k - 1 columns over a
// dark red background (k the level, 0-15).
class volume_bar : public ifield {
public:
    volume_bar(int x, int y, int w, int h, int slide, float *volume, int background, ifield *next_field)
        : size_(w, h), slide_(slide), volume_(volume), background_(background) {
        m_pos = {x, y};
        next = next_field;
    }
    void area(int &x1, int &y1, int &x2, int &y2) override {
        x1 = m_pos.x;
        y1 = m_pos.y;
        x2 = m_pos.x + size_.x - 1;
        y2 = m_pos.y + size_.y - 1;
    }
    void draw_first(image *screen) override { draw(0, screen); }
    void draw(int, image *screen) override {
        if (!screen || size_.x <= 0 || size_.y <= 0) return;
        screen->Bar(m_pos, m_pos + size_ - vx::Vec2<int>(1, 1), static_cast<unsigned char>(background_));
        const int k = volume_level(*volume_);
        image *slide = slide_ >= 0 ? cache.img(slide_) : nullptr;
        if (k > 0 && slide) {
            // Level 8 shows 15 columns and level 15 shows 29, cut to the picture's width. The
            // background drawn first erases what a higher level left.
            const int columns = std::min(2 * k - 1, size_.x);
            screen->PutPart(slide, m_pos, {0, 0}, {columns, size_.y});
        }
    }
    void handle_event(Event &, image *, InputManager *) override {}
    int selectable() override { return 0; }
    void *read() override { return volume_; }

private:
    vx::Vec2<int> size_;
    int slide_;
    float *volume_;
    int background_;
};

// The SoundFont list: every move of its highlight is reported, so that
// moving through the list applies each SoundFont in turn.
class soundfont_picker : public pick_list {
public:
    soundfont_picker(int x, int y, int rows, char **names, int count, int start, int min_width, ifield *next)
        : pick_list(x, y, kSoundFontMsg, rows, names, count, start, next, nullptr, true), min_width_(min_width) {}
    void set_x(int index, image *screen) override {
        const int before = get_selection();
        spicker::set_x(index, screen);
        if (get_selection() != before) post_widget_message(kSoundFontMsg, this);
    }
    int item_width() override { return std::max(min_width_, pick_list::item_width()); }
    void note_new_current(image *, InputManager *, int) override { post_widget_message(kSoundFontMsg, this); }

private:
    int min_width_;
};

}  // namespace

std::vector<soundfont_option> available_soundfonts(const fs::path &folder, const std::string &configured) {
    std::vector<soundfont_option> out;
    std::error_code ec;
    // The error_code overloads do not throw: a missing folder gives an end iterator at once, and
    // an error on the way ends the scan with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || !soundfont_extension(it->path())) continue;
        out.push_back({it->path().stem().string(), it->path().filename().string()});
    }
    // The configured name is compared as written with bare file names, so one with a folder part
    // is added separately: extra/Big.sf2 is looked for under the folder and shown as Big. One that
    // is not a regular file is left out.
    const bool listed = std::any_of(out.begin(), out.end(), [&](const soundfont_option &o) { return o.file == configured; });
    if (!configured.empty() && !listed) {
        fs::path p(configured);
        if (!p.is_absolute()) p = folder / p;
        std::error_code type_ec;
        if (fs::is_regular_file(p, type_ec)) out.push_back({p.stem().string(), configured});
    }
    // Byte order puts capitals before small letters, Zebra before alpha. Two files with the same
    // label, such as a.sf2 and a.sf3, keep the order in which they were added.
    std::stable_sort(out.begin(), out.end(), [](const soundfont_option &a, const soundfont_option &b) {
        return std::strcmp(a.label.c_str(), b.label.c_str()) < 0;
    });
    return out;
}

bool apply_soundfont(const std::string &name) {
    if (name == settings.audio.soundfont) return true;
    const std::string previous = settings.audio.soundfont;
    const bool reload_song = current_song && sound_is_initialized();
    // The setting is changed only after the sound layer has taken the SoundFont and the current
    // song, if there is one to reload, has loaded again. A failed save is reported but still gives
    // true, as the SoundFont is in use by then.
    if (sound_set_soundfont(name) && (!reload_song || current_song->reload())) {
        settings.SetSoundFont(name);
        if (!settings.Save()) std::fprintf(stderr, "Unable to save SoundFont setting\n");
        return true;
    }
    std::fprintf(stderr, "Unable to apply SoundFont '%s'\n", name.c_str());
    // The setting still names the previous SoundFont here, so only the sound layer and the song
    // have to be put back.
    if (sound_set_soundfont(previous) && reload_song && !current_song->reload())
        std::fprintf(stderr, "Unable to restore the previous SoundFont\n");
    return false;
}

namespace {

int frame_image(const char *name) {
    spec_directory *sd = sd_cache.get_spec_directory("art/frame.spe");
    // Looking the name up first matters because cache.reg ends the program on a file it cannot
    // register. The -1 makes image_size give 0 x 0, and a bar of that size draws nothing.
    if (!sd || !sd->find(name, SPEC_IMAGE)) return -1;
    return cache.reg("art/frame.spe", name, SPEC_IMAGE, 1);
}

vx::Vec2<int> image_size(int id) {
    image *im = id >= 0 ? cache.img(id) : nullptr;
    return im ? im->Size() : vx::Vec2<int>(0, 0);
}

int text_bytes(const char *s) { return static_cast<int>(std::strlen(s)); }

struct AudioDialog {
    Qwindow *win = nullptr;
    std::vector<soundfont_option> options;
    std::vector<std::string> labels;
    soundfont_picker *list = nullptr;

    // The file name of the list's current item; empty without one.
    std::string selected() const {
        if (!list) return "";
        const int i = list->get_selection();
        return i >= 0 && static_cast<size_t>(i) < options.size() ? options[static_cast<size_t>(i)].file : "";
    }
    void select(const std::string &file) {
        if (!list) return;
        for (size_t k = 0; k < list->items().size(); k++)
            if (options[static_cast<size_t>(list->items()[k].number)].file == file) {
                // If this moves the highlight, set_x posts a message that leads back to
                // apply_soundfont; callers pass the name already in the settings, so that call
                // returns at once.
                list->set_x(static_cast<int>(k), win->m_surf);
                return;
            }
    }
};

// The position the player left the dialog at, else centred; always on
// the screen.
int place(const char *preference, int room) {
    int at = room / 2;
    if (editor_services.get_preference) at = editor_services.get_preference(preference, at);
    // A window larger than the screen makes room negative, and the outer max then gives 0. With a
    // room of 200 a stored 350 becomes 200.
    return std::max(0, std::min(at, room));
}

void build(AudioDialog &d) {
    KTFont *font = wm->font();
    const int cw = font ? font->Width() : 0, ch = font ? font->Height() : 0;
    const int tb = frame_top() + ch, lb = frame_left();
    d.options = available_soundfonts(fs::path(get_filename_prefix()) / "soundfonts", settings.audio.soundfont);

    const int minus_up = frame_image("d_u"), minus_active = frame_image("d_ua"), minus_down = frame_image("d_da");
    const int plus_up = frame_image("u_u"), plus_active = frame_image("u_ua"), plus_down = frame_image("u_da");
    const int slide = frame_image("volume_slide");
    const vx::Vec2<int> minus_size = image_size(minus_up), plus_size = image_size(plus_up),
                        slide_size = image_size(slide);

    const std::string sfx_text = symbol_str("SFXv"), music_text = symbol_str("MUSICv");
    const int x0 = 6, lw = cw * std::max(text_bytes(sfx_text.c_str()), text_bytes(music_text.c_str()));
    const int xd = x0 + lw + 8, xb = xd + minus_size.x + 4, xu = xb + slide_size.x + 4;
    const int rh = std::max({ch, minus_size.y, plus_size.y, slide_size.y});
    // Client coordinates: the toolkit adds the client origin itself.
    const int y_sfx = 8, y_music = rh + 15;
    const int background = pal ? pal->find_closest(40, 0, 0) : 0;

    const int n = static_cast<int>(d.options.size());
    // Up to five rows are shown, and a sixth SoundFont adds 16 pixels for scrolling. Without any
    // SoundFont one row is kept for the text that says so.
    const int rows = std::clamp(n, 1, 5);
    const int scroll = n > rows ? 16 : 0;
    size_t longest = 0;
    for (const soundfont_option &o : d.options) longest = std::max(longest, o.label.size());
    if (d.options.empty()) longest = std::strlen(symbol_str("soundfont_none"));
    const int width = std::max({xu + plus_size.x + 8, settings.video.big_font ? 240 : 180,
                                cw * static_cast<int>(longest) + scroll + 24});
    const int list_y = 2 * rh + ch + 29;

    // Fields are built from last to first, each taking the next one as an argument. The finished
    // chain runs from the effects row through the music row, the two bars and the heading to the
    // list.
    ifield *tail = nullptr;
    d.list = nullptr;
    d.labels.clear();
    if (d.options.empty()) {
        tail = new info_field(x0, list_y, 0, symbol_str("soundfont_none"), nullptr);
    } else {
        for (const soundfont_option &o : d.options) d.labels.push_back(o.label);
        std::vector<char *> ptrs;
        // Pointers are taken only after the last label is in place, since a growing vector moves
        // its strings. The labels belong to AudioDialog so that they outlast this function along
        // with the list.
        for (std::string &l : d.labels) ptrs.push_back(l.data());
        // The start item: the configured SoundFont, else the default one,
        // else the first (positions in the sorted list equal the options').
        int start = 0;
        for (int i = 0; i < n; i++)
            if (d.options[static_cast<size_t>(i)].file == DEFAULT_SOUNDFONT) start = i;
        for (int i = 0; i < n; i++)
            if (d.options[static_cast<size_t>(i)].file == settings.audio.soundfont) start = i;
        d.list = new soundfont_picker(x0, list_y, rows, ptrs.data(), n, start, width - scroll - 20, nullptr);
        tail = d.list;
    }
    tail = new info_field(x0, 2 * rh + 26, 0, symbol_str("soundfont"), tail);
    tail = new volume_bar(xb, y_music + (rh - slide_size.y) / 2, slide_size.x, slide_size.y, slide, &music_volume,
                          background, tail);
    tail = new volume_bar(xb, y_sfx + (rh - slide_size.y) / 2, slide_size.x, slide_size.y, slide, &sfx_volume,
                          background, tail);
    auto row = [&](int y, const std::string &label, int down_id, int up_id, ifield *next) {
        const int by = y + (rh - minus_size.y) / 2;
        ifield *f = new ico_button(xu, by, up_id, plus_up, plus_up, plus_active, plus_down, next);
        f = new ico_button(xd, by, down_id, minus_up, minus_up, minus_active, minus_down, f);
        return new info_field(x0, y + (rh - ch) / 2, 0, label.c_str(), f);
    };
    tail = row(y_music, music_text, kMusicDown, kMusicUp, tail);
    tail = row(y_sfx, sfx_text, kSfxDown, kSfxUp, tail);

    const int height = list_y + tb + rows * (ch + 1) + 21 - tb;
    const int outer_w = lb + frame_right() + width, outer_h = height + tb + frame_bottom();
    const int x = place("volume_x", xres - outer_w), y = place("volume_y", yres - outer_h);
    d.win = wm->CreateWindow({x, y}, {width, height}, tail, symbol_str("ic_volume"));
}

// One step of a volume, 0-15 levels.
void step_volume(float &volume, int delta) {
    // From 0.5, level 8, one step up gives 9 / 15 = 0.6; at either end the clamp leaves the level
    // where it is.
    volume = static_cast<float>(std::clamp(volume_level(volume) + delta, 0, kLevels)) / kLevels;
}

void play_sample() {
    if (!sound_is_initialized()) return;
    // The cache ends the program on a file it cannot register: a data set
    // without the sample simply plays none.
    std::unique_ptr<bFILE> fp(open_file("sfx/ambtech1.wav", "rb"));
    if (fp->open_failure()) return;
    // The first handle served only to test for the file and is closed before the cache is asked
    // for it.
    fp.reset();
    const int id = cache.reg("sfx/ambtech1.wav", "sfx/ambtech1.wav", 11, 1);
    if (sound_effect *s = cache.sfx(id)) s->play(sfx_volume, 1.0f, 128);
}

}  // namespace

void show_audio_settings() {
    if (!wm) return;
    modal_loop_ran();
    AudioDialog d;
    build(d);
    if (d.win->inm) d.win->inm->clear_current();
    wm->grab_focus(d.win);
    wm->flush_screen();
    // A SoundFont is applied on close only when the player moved the list
    // to one not tried yet (a move whose report the close overtook): a
    // configured one that is missing for now is never replaced by the one
    // the list happens to show, and one that failed is not tried again.
    std::string last_tried = d.selected();
    for (;;) {
        Event ev;
        take_coalesced(ev, get_menu_event);
        if (quit_requested(ev)) {
            pass_quit_on(ev);
            break;
        }
        if ((ev.type == EVENT_CLOSE_WINDOW && ev.window == d.win) || (ev.type == EVENT_KEY_DOWN && ev.key == kEscape))
            break;
        if (ev.type == EVENT_WIDGET_MESSAGE) {
            switch (ev.message_id) {
            case kSfxUp:
            case kSfxDown:
                // The sample lets the player hear the new level; it has to come after this step,
                // as play_sample reads sfx_volume. Music needs none, because the current song's
                // gain is set directly.
                step_volume(sfx_volume, ev.message_id == kSfxUp ? 1 : -1);
                d.win->redraw();
                play_sample();
                break;
            case kMusicUp:
            case kMusicDown:
                step_volume(music_volume, ev.message_id == kMusicUp ? 1 : -1);
                d.win->redraw();
                if (current_song) current_song->set_gain(music_volume);
                break;
            case kSoundFontMsg: {
                const std::string chosen = d.selected();
                // Noted before the attempt, so that a SoundFont that fails is not tried again on
                // closing. After a failure select moves the highlight back to the configured one,
                // if it is listed.
                last_tried = chosen;
                if (!apply_soundfont(chosen)) d.select(settings.audio.soundfont);
                break;
            }
            default:
                break;
            }
        }
        wm->flush_screen();
    }
    // Runs on every way out of the loop, a quit included. The dialog has changed only the live
    // volumes until now, so this is where they enter the settings.
    settings.audio.sound_volume = sfx_volume;
    settings.audio.music_volume = music_volume;
    const std::string chosen = d.selected();
    if (chosen != last_tried && !apply_soundfont(chosen)) d.select(settings.audio.soundfont);
    // The service is optional. The position is read from the window, so this has to come before
    // close_window; place asks for the same two names when the dialog is next built.
    if (editor_services.set_preference) {
        editor_services.set_preference("volume_x", d.win->m_pos.x);
        editor_services.set_preference("volume_y", d.win->m_pos.y);
    }
    if (!settings.Save()) std::fprintf(stderr, "Unable to save audio settings\n");
    wm->release_focus();
    wm->close_window(d.win);
    wm->flush_screen();
}

}  // namespace ferox
