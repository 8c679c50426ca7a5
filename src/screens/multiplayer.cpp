#include "screens/multiplayer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "bindings/language.h"
#include "bindings/services.h"
#include "gui/scroller.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "screens/modal.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr int kNotifySearchMs = 500;
constexpr int kMaxHosts = 9;
// The check that a chosen host still answers: how long, and how often a
// query goes out meanwhile (each one is a broadcast).
constexpr uint64_t kStillThereMs = 3000;
constexpr uint32_t kStillTherePaceMs = 100;
constexpr int kEscape = 27, kEnter = 13;

enum {
    kOk = 1, kCancel = 2, kServerName = 3, kName = 4, kMaxBox = 5, kMinBox = 6, kKills = 7,
    kHostButton = 9, kSinglePlay = 10, kJoinOnline = 11, kModeBox = 12, kConnectionBox = 13,
    kRoomCode = 14, kStreamerBox = 15, kSearchLabel = 16, kStreamerLabel = 17, kAntField = 18,
    kFoundHost = 400, kDeathmatch = 416, kCoop = 417, kLocal = 418, kOnline = 419, kStreamerNo = 420,
    kStreamerYes = 421, kLevelPicker = 422,
};

const char *text_of(const char *name) { return symbol_str(name); }

NetConfigState *current_config() { return net_services.config ? net_services.config() : nullptr; }
bool net_game_running() { return net_services.net_game_active && net_services.net_game_active(); }

int cell_w() { return wm && wm->font() ? wm->font()->Width() : 8; }
int cell_h() { return wm && wm->font() ? wm->font()->Height() : 8; }

void widget_area(ifield *f, int &x1, int &y1, int &x2, int &y2) { f->area(x1, y1, x2, y2); }
int below(ifield *f) {
    int x1, y1, x2, y2;
    widget_area(f, x1, y1, x2, y2);
    return y2;
}
int width_of(ifield *f) {
    int x1, y1, x2, y2;
    widget_area(f, x1, y1, x2, y2);
    return x2 - x1 + 1;
}
// Moves the widget so that it is centred on x.
ifield *centre_on(ifield *f, int x, int y) {
    f->Move({x - width_of(f) / 2, y});
    return f;
}

image *frame_image(const char *name) {
    const int id = cache.reg("art/frame.spe", name, SPEC_IMAGE, 1);
    return id >= 0 ? cache.img(id) : nullptr;
}

struct Layout {
    int W = 320, H = 200, x0 = 0, y0 = 0, cx = 0, cy = 0;
    image *net_screen = nullptr;
    Layout() {
        net_screen = frame_image("net_screen");
        if (net_screen) {
            W = net_screen->Size().x;
            H = net_screen->Size().y;
        }
        x0 = (xres + 1) / 2 - W / 2;
        y0 = (yres + 1) / 2 - H / 2;
        cx = (xres + 1) / 2;
        cy = (yres + 1) / 2;
    }
    void draw_background() const {
        if (net_screen) main_screen->PutImage(net_screen, {x0, y0});
    }
    // The option forms own the whole picture: what the screen before them
    // drew (and a widget that has left the form) must not show around or
    // through the background.
    void draw_form_background() const {
        main_screen->clear(0);
        main_screen->AddDirty({0, 0}, main_screen->Size());
        draw_background();
    }
    void draw_title() const {
        const char *t = text_of("multiplayer");
        if (wm && wm->font())
            wm->font()->PutString(main_screen, {cx - static_cast<int>(std::strlen(t)) * cell_w() / 2, y0 + 10 - cell_h() / 2},
                                  t, wm->medium_color());
    }
};

// Links a widget at the end of a manager's chain (labels too, which `add`
// does not take).
void append_field(InputManager *im, ifield *f) {
    ifield **link = &im->first;
    while (*link) link = &(*link)->next;
    *link = f;
    f->next = nullptr;
}

bool key_press(const Event &ev, int key) { return ev.type == EVENT_KEY_DOWN && ev.key == key; }

// The screens start with no widget active, and the manager's Tab only steps
// on from an active one: a Tab with nothing active makes the first
// selectable widget of the chain the active one, so that a screen can be
// walked by keyboard from its start.  True when it did.
bool tab_into(InputManager *im, const Event &ev) {
    constexpr int kTab = 9;
    if (!key_press(ev, kTab) || im->active || im->focus) return false;
    for (ifield *f = im->first; f; f = f->next) {
        if (!f->selectable()) continue;
        im->active = f;
        if (f->focus_on_click()) im->focus = f;
        f->draw(1, main_screen);
        return true;
    }
    return false;
}

// The next event of a screen's loop; true when it is a quit (passed on).
bool next_event(Event &ev) {
    take_coalesced(ev, get_menu_event);
    if (quit_requested(ev)) {
        pass_quit_on(ev);
        return true;
    }
    return false;
}

// The host button: does nothing, and looks greyed, while a network game runs.
class start_net_game_button : public button {
public:
    start_net_game_button(int x, int y, int id, const char *label, ifield *next) : button(x, y, id, label, next) {}
    void draw_first(image *screen) override {
        button::draw_first(screen);
        if (net_game_running() && wm && wm->font())
            wm->font()->PutString(screen, m_pos + vx::Vec2<int>{3, 4}, text_of("server"), wm->dark_color());
    }
    void draw(int active, image *screen) override { button::draw(net_game_running() ? 0 : active, screen); }
    void handle_event(Event &ev, image *screen, InputManager *im) override {
        if (!net_game_running()) button::handle_event(ev, screen, im);
    }
    int selectable() override { return net_game_running() ? 0 : 1; }
};

button_box *make_box(int x, int y, int id, const std::vector<std::pair<int, std::string>> &buttons, int pressed,
                     ifield *next) {
    auto *box = new button_box(x, y, id, 1, nullptr, next);
    // Added in descending id order, each to the front: shown ascending.
    std::vector<std::pair<int, std::string>> sorted = buttons;
    std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.first > b.first; });
    for (auto &[bid, label] : sorted) {
        auto *b = new button(0, 0, bid, label.c_str(), nullptr);
        box->add_button(b);
    }
    for (button *b = box->buttons(); b; b = static_cast<button *>(b->next)) b->up = b->m_id == pressed ? 0 : 1;
    box->arrange_left_right();
    return box;
}

button_box *make_streamer_mode_box(int x, int y, bool on, ifield *next) {
    return make_box(x, y, kStreamerBox, {{kStreamerYes, text_of("YES")}, {kStreamerNo, text_of("NO")}},
                    on ? kStreamerYes : kStreamerNo, next);
}

int pressed_id(InputManager *im, int box_id) {
    auto *box = dynamic_cast<button_box *>(im->get(box_id));
    if (!box) return -1;
    auto *b = static_cast<button *>(box->read());
    return b ? b->m_id : -1;
}

std::string field_text(InputManager *im, int id) {
    auto *f = dynamic_cast<text_field *>(im->get(id));
    return f ? std::string(static_cast<const char *>(f->read())) : std::string();
}

bool parse_whole(const std::string &s, int &value) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (s.size() > 3) return false;
    value = std::atoi(s.c_str());
    return true;
}

bool parse_leading(const std::string &s, int &value) {
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || v < -100000 || v > 100000) return false;
    value = static_cast<int>(v);
    return true;
}

// Writes the level set through a sibling temporary; false on failure.
bool write_levelset(const std::string &text) {
    const char *prefix = get_save_filename_prefix();
    const std::string target = std::string(prefix ? prefix : "") + kLevelSetFile;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    int error = 0;
    // The NUL after the text is written as the game has always written it.
    const ReplaceStep step =
        replace_file_contents(target.c_str(), (target + ".tmp").c_str(), text.c_str(), text.size() + 1, error);
    if (step != ReplaceStep::none) {
        std::remove((target + ".tmp").c_str());
        return false;
    }
    return true;
}

// The full-screen notice over the darkened screen.
void show_notice(const char *text) {
    if (!wm || !main_screen) return;
    Layout L;
    image *keep = main_screen->copy();
    if (L.net_screen) main_screen->PutImage(L.net_screen, {L.cx - L.W / 2, L.cy - L.H / 2});
    if (white_light) {
        const uint8_t *row = white_light + 30 * 256;
        const vx::Vec2<int> size = main_screen->Size();
        for (int y = 0; y < size.y; y++) {
            uint8_t *line = main_screen->scan_line(y);
            for (int x = 0; x < size.x; x++) line[x] = row[line[x]];
        }
        main_screen->AddDirty({0, 0}, size);
    }
    const int len = static_cast<int>(std::strlen(text));
    const int tx = L.cx - len * cell_w() / 2, ty = L.cy - cell_h();
    if (wm->font()) {
        wm->font()->PutString(main_screen, {tx + 1, ty + 1}, text, wm->black());
        wm->font()->PutString(main_screen, {tx, ty}, text, wm->bright_color());
    }
    const char *ok = text_of("ok_button");
    auto *im = new InputManager(main_screen, new button(L.cx - static_cast<int>(std::strlen(ok)) * cell_w() / 2 - 3,
                                                        L.cy + 3 * cell_h(), 9, ok, nullptr));
    im->allow_no_selections();
    im->clear_current();
    for (;;) {
        wm->flush_screen();
        Event ev;
        if (next_event(ev)) break;
        im->handle_event(ev, nullptr);
        if (key_press(ev, kEscape) || key_press(ev, kEnter) || ev.type == EVENT_WIDGET_MESSAGE) break;
    }
    main_screen->PutImage(keep, {0, 0});
    main_screen->AddDirty({0, 0}, main_screen->Size());
    wm->flush_screen();
    delete keep;
    delete im;
}

// --- The option forms' arrangement --------------------------------------------
//
// A form is first put where the game has always put it.  When the picture
// is too small for that (two widgets would overlap, so that a click hits
// the wrong one, or a widget would leave the picture), it is arranged
// again from the widgets' real areas: the tries go from the smallest
// change to larger ones (a tighter vertical step, OK and cancel moved, the
// connection box in two rows, fewer rows in the level list, the right
// column's lower part below long text fields), and the
// first one that fits the background (else the picture) is kept.  The
// chain, and so the Tab order, never changes.

struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
};

Rect area_of(ifield *f) {
    Rect r;
    f->area(r.x1, r.y1, r.x2, r.y2);
    return r;
}

// The widgets of one option form.
struct OptionForm {
    OptionForm(image *ok_face, image *cancel_face) : ok_face(ok_face), cancel_face(cancel_face) {}
    OptionForm(const OptionForm &) = delete;
    OptionForm &operator=(const OptionForm &) = delete;
    ~OptionForm() {
        // Whatever was not handed to an input manager.
        if (!linked) {
            delete ok;
            delete cancel;
            for (ifield *f : chain) delete f;
        }
        if (!streamer_in_chain) {
            delete streamer_label;
            delete streamer_box;
        }
    }

    image *ok_face, *cancel_face;
    bool host = false;
    ifield *ok = nullptr, *cancel = nullptr;
    std::vector<ifield *> chain;  // the form's own widgets, in Tab order after cancel and OK
    // The host form's streamer-mode choice, in the chain only while the
    // connection is online; its place is kept either way.
    ifield *streamer_label = nullptr, *streamer_box = nullptr;
    bool streamer_in_chain = false, linked = false;

    // The host form's parts, by place.
    ifield *connection_label = nullptr, *mode_label = nullptr, *min_label = nullptr, *max_label = nullptr,
           *level_label = nullptr;
    button_box *connection_box = nullptr, *mode_box = nullptr, *min_box = nullptr, *max_box = nullptr;
    ifield *name_field = nullptr, *game_field = nullptr, *last_field = nullptr;
    pick_list *levels = nullptr;

    // Every widget whose place counts, the kept-aside ones included.
    std::vector<ifield *> all() const {
        std::vector<ifield *> v{cancel, ok};
        v.insert(v.end(), chain.begin(), chain.end());
        if (!streamer_in_chain && streamer_label) v.push_back(streamer_label);
        if (!streamer_in_chain && streamer_box) v.push_back(streamer_box);
        return v;
    }
    // Links cancel, OK and the form's widgets into one chain (handed over
    // to the input manager that is made over it).
    ifield *link() {
        cancel->next = ok;
        ifield *last = ok;
        for (ifield *f : chain) {
            last->next = f;
            last = f;
        }
        last->next = nullptr;
        linked = true;
        return cancel;
    }
};

// Moves a widget so that its area's left and top edges are at (x, y).
void put_area_at(ifield *f, int x, int y) {
    const Rect a = area_of(f);
    f->Move({f->m_pos.x + x - a.x1, f->m_pos.y + y - a.y1});
}
void put_area_top(ifield *f, int x, int y) {
    // x is the widget's own position, as columns align them.
    const Rect a = area_of(f);
    f->Move({x, f->m_pos.y + y - a.y1});
}
// How far right of its position a widget's area reaches (its width as
// a column sees it).
int reach(ifield *f) { return area_of(f).x2 - f->m_pos.x + 1; }
int height_of(ifield *f) {
    const Rect a = area_of(f);
    return a.y2 - a.y1 + 1;
}

void set_box_at(button_box *box, int x, int y, bool two_rows) {
    box->Move({x, y});
    if (two_rows) box->arrange_up_down();
    else box->arrange_left_right();
}

// True when every widget lies inside the region and no two areas meet.
// With `edge` a shared edge line is let pass (the game's own arrangement
// has the game name's field and the fewest-players label share one).
bool form_fits(const std::vector<ifield *> &widgets, const Rect &region, bool edge) {
    std::vector<Rect> areas;
    for (ifield *f : widgets) {
        const Rect a = area_of(f);
        if (a.x1 < region.x1 || a.y1 < region.y1 || a.x2 > region.x2 || a.y2 > region.y2) return false;
        areas.push_back(a);
    }
    const int slack = edge ? 1 : 0;
    for (size_t i = 0; i < areas.size(); i++)
        for (size_t j = i + 1; j < areas.size(); j++) {
            const Rect &a = areas[i], &b = areas[j];
            if (a.x1 + slack <= b.x2 && b.x1 + slack <= a.x2 && a.y1 + slack <= b.y2 && b.y1 + slack <= a.y2)
                return false;
        }
    return true;
}

// OK and cancel in the game's own row; cancel steps right, clear of OK,
// only when OK reaches its place.
void buttons_in_own_row(OptionForm &form, const Layout &L) {
    const int y = L.y0 + L.H - 20 - cell_h();
    form.ok->Move({L.x0 + 63, y});
    const int ok_right = area_of(form.ok).x2;
    form.cancel->Move({ok_right < L.x0 + 97 ? L.x0 + 97 : ok_right + 3, y});
}

// The game's own places.
void arrange_as_designed(OptionForm &form, const Layout &L) {
    const int ch = cell_h();
    buttons_in_own_row(form, L);
    if (!form.host) return;  // the join forms' widgets stay where they were built
    const int xl = L.x0 + 40, xr = L.x0 + (L.W / 3) * 2 - 9, yt = L.y0 + 30;
    form.connection_label->Move({xr, yt});
    set_box_at(form.connection_box, xr, below(form.connection_label) + 1, false);
    form.streamer_label->Move({xr, below(form.connection_box) + 7});
    form.streamer_box->Move({xr, below(form.streamer_label) + 1});
    form.mode_label->Move({xl, yt});
    form.mode_box->Move({xl, below(form.mode_label) + 1});
    form.name_field->Move({xl, below(form.mode_box) + 7});
    form.game_field->Move({xl, below(form.mode_box) + ch + 14});
    form.min_label->Move({xl, form.game_field->m_pos.y + ch + 5});
    form.min_box->Move({xl, below(form.min_label) + 1});
    form.max_label->Move({xl, below(form.min_box) + 7});
    form.max_box->Move({xl, below(form.max_label) + 1});
    form.last_field->Move({xl, below(form.max_box) + 7});
    if (form.levels) {
        form.level_label->Move({xr, below(form.streamer_box) + 7});
        form.levels->r = 7;
        form.levels->reconfigure();
        form.levels->Move({xr, below(form.streamer_box) + ch + 11});
    }
}

enum class ButtonPlace { own_row, beside_players, bottom_right };

struct HostTry {
    int top;         // the columns' first row
    int blank;       // blank rows between a column's groups
    ButtonPlace buttons;
    int level_rows;  // rows of the level list
    // The right column's widgets go below the left column's wide ones
    // (text fields with a long prompt) instead of beside them, and one too
    // wide for the column moves left as far as it must.
    bool banded;
};

// The host form in two columns, each a stack of the widgets in the game's
// order, at the given step.
void arrange_host(OptionForm &form, const Layout &L, const Rect &region, const HostTry &t) {
    constexpr int kColumnGap = 6;
    if (form.levels) {
        form.levels->r = t.level_rows;
        form.levels->reconfigure();
    }
    ifield *left[] = {form.mode_label, form.mode_box, form.name_field, form.game_field, form.min_label,
                      form.min_box, form.max_label, form.max_box, form.last_field};
    // Blank rows above each: a box sits right under its label, the two
    // text fields one row apart.
    const int left_blank[] = {0, 0, t.blank, 1, t.blank, 0, t.blank, 0, t.blank};
    std::vector<ifield *> right = {form.connection_label, form.connection_box, form.streamer_label,
                                   form.streamer_box};
    std::vector<int> right_blank = {0, 0, t.blank, 0};
    if (form.levels) {
        right.push_back(form.level_label);
        right.push_back(form.levels);
        right_blank.push_back(t.blank);
        right_blank.push_back(1);
    }

    // The columns' widths; the connection box goes in two rows when the
    // two columns are too wide for the region side by side.
    const int region_w = region.x2 - region.x1 + 1;
    int wl = 0;
    for (ifield *f : left) wl = std::max(wl, reach(f));
    auto right_width = [&](bool two_rows) {
        set_box_at(form.connection_box, 0, 0, two_rows);
        int w = 0;
        for (ifield *f : right) w = std::max(w, reach(f));
        return w;
    };
    const bool two_rows = t.banded ? right_width(false) > region_w : wl + kColumnGap + right_width(false) > region_w;
    const int wr = right_width(two_rows);
    // As near the game's own columns as the region allows.
    const int own_xl = L.x0 + 40, own_xr = L.x0 + (L.W / 3) * 2 - 9;
    const int xl = std::max(region.x1, std::min(own_xl, region.x2 + 1 - (wl + kColumnGap + wr)));
    const int xr = std::min(std::max(own_xr, xl + wl + kColumnGap), region.x2 + 1 - wr);

    int y = t.top;
    for (size_t i = 0; i < std::size(left); i++) {
        if (i) y += left_blank[i];
        put_area_top(left[i], xl, y);
        y = area_of(left[i]).y2 + 1;
    }
    y = t.top;
    for (size_t i = 0; i < right.size(); i++) {
        ifield *f = right[i];
        if (i) y += right_blank[i];
        const int x = t.banded ? std::min(xr, region.x2 + 1 - reach(f)) : xr;
        auto put = [&](int at) {
            if (f == form.connection_box) set_box_at(form.connection_box, x, at, two_rows);
            else put_area_top(f, x, at);
        };
        put(y);
        for (bool moved = t.banded; moved;) {
            moved = false;
            const Rect r = area_of(f);
            for (ifield *l : left) {
                const Rect a = area_of(l);
                if (a.x2 + kColumnGap > r.x1 && a.y1 <= r.y2 && r.y1 <= a.y2) {
                    put(a.y2 + 1 + t.blank);
                    moved = true;
                    break;
                }
            }
        }
        y = area_of(f).y2 + 1;
    }

    const Rect ok = area_of(form.ok), cancel = area_of(form.cancel);
    const int ok_w = ok.x2 - ok.x1 + 1, ok_h = ok.y2 - ok.y1 + 1, cancel_w = cancel.x2 - cancel.x1 + 1;
    switch (t.buttons) {
    case ButtonPlace::own_row:
        buttons_in_own_row(form, L);
        break;
    case ButtonPlace::beside_players: {
        // Right of the player counts and their labels, side by side when
        // there is room before the right column, else OK above cancel.
        int x = xl;
        for (ifield *f : std::initializer_list<ifield *>{form.min_label, form.min_box, form.max_label, form.max_box})
            x = std::max(x, area_of(f).x2 + 1 + kColumnGap);
        const int y0 = area_of(form.min_box).y1;
        put_area_at(form.ok, x, y0);
        if (x + ok_w + 2 + cancel_w <= xr - kColumnGap) put_area_at(form.cancel, x + ok_w + 2, y0);
        else put_area_at(form.cancel, x, y0 + ok_h + 2);
        break;
    }
    case ButtonPlace::bottom_right: {
        const int yb = region.y2 - 2 - std::max(ok_h, cancel.y2 - cancel.y1 + 1) + 1;
        put_area_at(form.cancel, region.x2 - 2 - cancel_w + 1, yb);
        put_area_at(form.ok, region.x2 - 2 - cancel_w - 2 - ok_w + 1, yb);
        break;
    }
    }
}

// A join form: its widgets keep their order and spacing; OK and cancel go
// below the lowest one, and the whole stack moves up when that runs past
// the region.
void arrange_join(OptionForm &form, const Layout &L, const Rect &region, int top) {
    buttons_in_own_row(form, L);
    int lowest = top;
    for (ifield *f : form.chain) lowest = std::max(lowest, area_of(f).y2 + 1);
    const int buttons_h = std::max(height_of(form.ok), height_of(form.cancel));
    const int overflow = lowest + 2 + buttons_h - 1 - region.y2;
    int up = 0;
    if (overflow > 0) {
        int highest = lowest;
        for (ifield *f : form.chain) highest = std::min(highest, area_of(f).y1);
        up = std::min(overflow, std::max(0, highest - top));
    }
    for (ifield *f : form.chain) f->Move({f->m_pos.x, f->m_pos.y - up});
    const int y = lowest - up + 2;
    put_area_at(form.ok, area_of(form.ok).x1, y);
    put_area_at(form.cancel, area_of(form.cancel).x1, y);
}

void arrange_form(OptionForm &form, const Layout &L) {
    arrange_as_designed(form, L);
    const Rect picture{0, 0, xres - 1, yres - 1};
    if (form_fits(form.all(), picture, true)) return;

    // The join forms' widgets were built where the game puts them: keep
    // those places for the retries.
    std::vector<vx::Vec2<int>> built;
    for (ifield *f : form.chain) built.push_back(f->m_pos);
    auto restore = [&] {
        for (size_t i = 0; i < built.size(); i++) form.chain[i]->Move(built[i]);
    };

    std::vector<Rect> regions;
    const Rect background{L.x0, L.y0, L.x0 + L.W - 1, L.y0 + L.H - 1};
    if (background.x1 >= 0 && background.y1 >= 0 && background.x2 <= picture.x2 && background.y2 <= picture.y2)
        regions.push_back(background);
    regions.push_back(picture);
    const int own_top = L.y0 + 30, tight_top = L.y0 + cell_h() + 4;
    for (const Rect &region : regions) {
        if (!form.host) {
            // The buttons apart, then below the stack, then the stack moved up.
            restore();
            buttons_in_own_row(form, L);
            if (form_fits(form.all(), region, false)) return;
            for (int top : {own_top, tight_top}) {
                restore();
                arrange_join(form, L, region, std::max(region.y1, top));
                if (form_fits(form.all(), region, false)) return;
            }
            continue;
        }
        // The columns always start at the same height here, so that the
        // game-mode buttons stay under the pointer when a click on them
        // builds the form again.
        for (bool banded : {false, true})
            for (int rows = 7; rows >= (form.levels ? 3 : 7); rows--)
                for (int blank : {6, 3, 1})
                    for (ButtonPlace b : {ButtonPlace::own_row, ButtonPlace::beside_players, ButtonPlace::bottom_right}) {
                        arrange_host(form, L, region, {std::max(region.y1, tight_top), blank, b, rows, banded});
                        if (form_fits(form.all(), region, false)) return;
                    }
    }
    // Nothing fits (a picture smaller than any form): the tightest try.
    if (form.host) arrange_host(form, L, picture, {std::max(0, tight_top), 1, ButtonPlace::beside_players, 3, true});
}

// The main screen's widgets: the host button, below it "join online" (or
// "single play" while a network game runs), and the search label at the
// top, which found hosts replace.
struct MainScreen {
    ifield *host = nullptr, *other = nullptr;
    info_field *label = nullptr;
};

Rect region_of(const Layout &L) {
    const Rect picture{0, 0, xres - 1, yres - 1};
    const Rect background{L.x0, L.y0, L.x0 + L.W - 1, L.y0 + L.H - 1};
    const bool on_picture = background.x1 >= 0 && background.y1 >= 0 && background.x2 <= picture.x2 &&
                            background.y2 <= picture.y2;
    return on_picture ? background : picture;
}

MainScreen build_main_screen(const Layout &L, bool in_network, const char *search_text) {
    const int ch = cell_h();
    MainScreen m;
    m.host = new start_net_game_button(L.x0 + 40, L.y0 + L.H - ch - 23, kHostButton, text_of("server"), nullptr);
    m.other = in_network ? new button(L.x0 + 40, L.y0 + L.H - ch - 9, kSinglePlay, text_of("single_play"), nullptr)
                         : new button(L.x0 + 40, L.y0 + L.H - ch - 9, kJoinOnline, text_of("join_online"), nullptr);
    m.label = new info_field(0, L.y0 + 25, kSearchLabel, search_text, nullptr);
    centre_on(m.label, L.cx, L.y0 + 25);
    // The two buttons keep the game's places unless their areas meet (a
    // font taller than those places allow, so that a click on the host
    // button's lower rows would press the other one) or leave the picture.
    // Then the lower one moves down just below the upper one, and both move
    // up as far as that runs past the background.
    if (form_fits({m.host, m.other, m.label}, {0, 0, xres - 1, yres - 1}, false)) return m;
    const Rect region = region_of(L);
    const int down = std::max(0, area_of(m.host).y2 + 1 - area_of(m.other).y1);
    m.other->Move({m.other->m_pos.x, m.other->m_pos.y + down});
    const int up = std::max(0, area_of(m.other).y2 - region.y2);
    for (ifield *f : {m.host, m.other}) f->Move({f->m_pos.x, f->m_pos.y - up});
    return m;
}

// A found host's button, centred at its row as the game puts it; when that
// would cover one of the two buttons it goes right of them instead, as long
// as it stays on the background (else it keeps its place).
void place_found_host(ifield *b, const Layout &L, int row, const MainScreen &m) {
    centre_on(b, L.cx, L.y0 + row);
    const Rect a = area_of(b), region = region_of(L);
    int right = -1;
    for (ifield *f : {m.host, m.other}) {
        const Rect o = area_of(f);
        if (a.x1 <= o.x2 && o.x1 <= a.x2 && a.y1 <= o.y2 && o.y1 <= a.y2) right = std::max(right, o.x2);
    }
    if (right < 0) return;
    const int x = right + 3;
    if (x + (a.x2 - a.x1) <= region.x2) put_area_at(b, x, a.y1);
}

class MultiplayerUI {
public:
    explicit MultiplayerUI(NetConfigState &cfg)
        : cfg(cfg), ant_text(std::to_string(cfg.ant_multiplier)),
          game_text(net_services.game_name ? net_services.game_name() : "") {}
    int run();
    std::vector<FormArea> form_areas(bool host, bool online, const char *joining);

private:
    void build_form(OptionForm &form, const Layout &L, bool host, bool online, const char *joining);
    int get_options(bool host, bool online, const char *joining = nullptr);
    int confirm_inputs(InputManager *im, bool host, bool online);
    void keep_host_form(InputManager *im);

    NetConfigState &cfg;
    std::string ant_text;
    // The game name as typed so far: the hosted game's name changes only
    // when a form is confirmed, never on a rebuild that is then cancelled.
    std::string game_text;
    std::vector<std::string> levels;
    std::vector<std::string> level_display;
    std::vector<char *> level_items;
};

int MultiplayerUI::run() {
    Layout L;
    const int ch = cell_h();
    main_screen->clear(0);
    L.draw_background();
    L.draw_title();

    NetConfigState *running = current_config();
    const bool in_network = running && (running->state == 1 || running->state == 2);
    const std::string search_text = text_of("searching_local_games");
    const MainScreen screen = build_main_screen(L, in_network, search_text.c_str());
    ifield *host = screen.host, *other = screen.other;
    info_field *label = screen.label;
    host->next = other;
    other->next = label;
    auto *im = new InputManager(main_screen, host);
    im->allow_no_selections();
    im->clear_current();

    struct found {
        std::string description, address;
    };
    std::vector<found> hosts;
    int left = 0, chosen = -1, dots = 0, row = 25;
    bool label_shown = true;
    uint64_t last_dots = clock_ms(), last_search = 0;
    bool searched = false;
    while (!left && !application_quit_requested()) {
        update_multiplayer_menu();
        if (event_pending()) {
            Event ev;
            if (next_event(ev)) break;
            if (!tab_into(im, ev)) im->handle_event(ev, nullptr);
            if (ev.type == EVENT_WIDGET_MESSAGE) {
                const int id = ev.message_id;
                if (id == kHostButton && !net_game_running()) left = id;
                else if (id == kSinglePlay || id == kJoinOnline) left = id;
                else if (id >= kFoundHost && id < kFoundHost + static_cast<int>(hosts.size())) {
                    chosen = id - kFoundHost;
                    left = id;
                }
            } else if (key_press(ev, kEscape)) {
                left = -1;
            }
        } else {
            idle_wait(10);  // nothing to do until the next event or search step
        }
        wm->flush_screen();
        const uint64_t now = clock_ms();
        if (label_shown && now - last_dots >= kNotifySearchMs) {
            last_dots = now;
            dots = (dots + 1) % 4;
            char text[256];
            std::snprintf(text, sizeof text, "%s%.*s", search_text.c_str(), dots, "...");
            label->change_text(text);
            L.draw_background();
            L.draw_title();
            im->redraw();
        }
        if (static_cast<int>(hosts.size()) < kMaxHosts && net_services.find_lan_host &&
            (!searched || now - last_search >= kNotifySearchMs)) {
            searched = true;
            last_search = now;
            char description[256] = {}, address[100] = {};
            if (net_services.find_lan_host(cfg.lan_port, description, address, sizeof address)) {
                if (label_shown) {
                    delete im->unlink(kSearchLabel);
                    // A label is not selectable: unlink finds it only in
                    // the chain itself.
                    for (ifield **link = &im->first; *link; link = &(*link)->next)
                        if (*link == label) {
                            *link = label->next;
                            delete label;
                            break;
                        }
                    label_shown = false;
                }
                hosts.push_back({description, address});
                auto *b = new button(0, 0, kFoundHost + static_cast<int>(hosts.size()) - 1, description, nullptr);
                place_found_host(b, L, row, screen);
                row += ch + 10;
                append_field(im, b);
                main_screen->clear(0);
                L.draw_background();
                L.draw_title();
                im->redraw();
            }
        }
    }
    if (net_services.reset_lan_search) net_services.reset_lan_search();
    delete im;

    int result = 0;
    if (chosen < 0) {
        if (left == kJoinOnline) {
            if (get_options(false, true)) {
                cfg.state = 4;
                result = 1;
            }
        } else if (left == kHostButton) {
            int r;
            while ((r = get_options(true, false)) == -1) {}
            if (r) {
                cfg.state = 3;
                result = 1;
            }
        } else if (left == kSinglePlay) {
            if (net_services.disconnect_net_game) net_services.disconnect_net_game();
            cfg.state = 5;
            cfg.skip_title = true;
            start_running = false;
            std::snprintf(lsf, sizeof lsf, "%s", "ferox.lsp");
            result = 1;
        }
        return result;
    }

    // A host found on the network: the form shows where it is before the
    // player joins, then the host must still answer.
    const found &k = hosts[static_cast<size_t>(chosen)];
    int r;
    do {
        cfg.coop = 0;
        r = get_options(false, false, k.address.c_str());
    } while (r == -1);
    if (r) {
        bool there = false;
        const uint64_t start = clock_ms();
        while (!there && clock_ms() - start < kStillThereMs && !application_quit_requested() && net_services.find_lan_host) {
            char description[256], address[100];
            while (net_services.find_lan_host(cfg.lan_port, description, address, sizeof address))
                if (k.address == address) there = true;
            if (!there) idle_wait(kStillTherePaceMs);
        }
        if (there) {
            std::snprintf(cfg.server_host, sizeof cfg.server_host, "%s", k.address.c_str());
            cfg.state = 4;
            result = 1;
        } else if (!application_quit_requested()) {
            show_notice(text_of("not_there"));
        }
    }
    if (net_services.reset_lan_search) net_services.reset_lan_search();
    return result;
}

void MultiplayerUI::keep_host_form(InputManager *im) {
    copy_player_name(cfg.name, sizeof cfg.name, field_text(im, kName).c_str());
    game_text = field_text(im, kServerName).substr(0, 18);
    cfg.online = pressed_id(im, kConnectionBox) == kOnline;
    if (im->get(kStreamerBox)) cfg.streamer_mode = pressed_id(im, kStreamerBox) == kStreamerYes;
    if (im->get(kAntField)) ant_text = field_text(im, kAntField);
    const int mn = pressed_id(im, kMinBox), mx = pressed_id(im, kMaxBox);
    if (mn > 0) cfg.min_players = static_cast<uint8_t>(mn - 400);
    if (mx > 0) cfg.max_players = static_cast<int8_t>(mx - 407);
}

void MultiplayerUI::build_form(OptionForm &form, const Layout &L, bool host, bool online, const char *joining) {
    const char *name_format = "******************";
    auto add = [&form](ifield *f) {
        form.chain.push_back(f);
        return f;
    };
    auto labelled = [](const char *text) { return new info_field(0, 0, 0, text, nullptr); };
    form.host = host;
    form.ok = form.ok_face ? new button(0, 0, kOk, form.ok_face, nullptr) : new button(0, 0, kOk, "OK", nullptr);
    form.cancel = form.cancel_face ? new button(0, 0, kCancel, form.cancel_face, nullptr)
                                   : new button(0, 0, kCancel, "NO", nullptr);
    if (host) {
        // Built in the game's chain order; their places are set when the
        // form is arranged.
        form.connection_label = add(labelled(text_of("connection_type")));
        form.connection_box = make_box(0, 0, kConnectionBox,
                                       {{kLocal, text_of("local_game")}, {kOnline, text_of("online_game")}},
                                       cfg.online ? kOnline : kLocal, nullptr);
        add(form.connection_box);
        form.streamer_label = new info_field(0, 0, kStreamerLabel, text_of("streamer_mode"), nullptr);
        form.streamer_box = make_streamer_mode_box(0, 0, cfg.streamer_mode, nullptr);
        if (cfg.online) {
            add(form.streamer_label);
            add(form.streamer_box);
            form.streamer_in_chain = true;
        }
        form.mode_label = add(labelled(text_of("game_mode")));
        form.mode_box = make_box(0, 0, kModeBox, {{kDeathmatch, "Deathmatch"}, {kCoop, "Co-op"}},
                                 cfg.coop == 1 ? kCoop : kDeathmatch, nullptr);
        add(form.mode_box);
        form.name_field = add(new text_field(0, 0, kName, text_of("your_name"), name_format, cfg.name, nullptr));
        form.game_field =
            add(new text_field(0, 0, kServerName, text_of("server_name"), name_format, game_text.c_str(), nullptr));
        form.min_label = add(labelled(text_of("min_play")));
        std::vector<std::pair<int, std::string>> mins, maxs;
        for (int i = 1; i <= 8; i++) mins.push_back({400 + i, std::to_string(i)});
        for (int i = 2; i <= 8; i++) maxs.push_back({407 + i, std::to_string(i)});
        form.min_box = make_box(0, 0, kMinBox, mins, 400 + cfg.min_players, nullptr);
        add(form.min_box);
        form.max_label = add(labelled(text_of("max_play")));
        form.max_box = make_box(0, 0, kMaxBox, maxs, 407 + cfg.max_players, nullptr);
        add(form.max_box);
        if (cfg.coop == 1)
            form.last_field = add(new text_field(0, 0, kAntField, text_of("ant_multiplier"), "**", ant_text.c_str(), nullptr));
        else
            form.last_field = add(new text_field(0, 0, kKills, text_of("kills_to_win"), "***", "25", nullptr));

        // The level list.
        const bool coop_save = shell_services.coop_save_available && shell_services.coop_save_available();
        const char *prefix = get_filename_prefix();
        levels = list_net_levels(std::string(prefix ? prefix : "") + (cfg.coop == 1 ? "levels" : "netlevel"),
                                 cfg.coop == 1 && coop_save);
        level_display.clear();
        for (const std::string &n : levels) level_display.push_back(net_level_display(n, text_of("coop_continue")));
        level_items.clear();
        for (std::string &d : level_display) level_items.push_back(d.data());
        if (!levels.empty()) {
            form.level_label = add(labelled(text_of("select_level")));
            form.levels = new pick_list(0, 0, kLevelPicker, 7, level_items.data(), static_cast<int>(level_items.size()),
                                        0, nullptr, window_texture >= 0 ? cache.img(window_texture) : nullptr, true);
            add(form.levels);
        }
    } else if (online) {
        const int mid = L.x0 + L.W / 2;
        add(centre_on(new text_field(0, 0, kName, text_of("your_name"), name_format, cfg.name, nullptr), mid, L.y0 + 65));
        auto *code = new text_field(0, 0, kRoomCode, text_of("room_code"), "******", cfg.room_code, nullptr);
        code->hidden = cfg.streamer_mode ? 1 : 0;
        add(centre_on(code, mid, L.y0 + 95));
        add(centre_on(new info_field(0, 0, 0, text_of("streamer_mode"), nullptr), mid, L.y0 + 117));
        add(centre_on(make_streamer_mode_box(0, 0, cfg.streamer_mode, nullptr), mid, L.y0 + 129));
    } else {
        const int mid = L.x0 + L.W / 2;
        if (joining) {
            // Where the found host really is, whatever its description says.
            const std::string where = std::string(joining);
            add(centre_on(new info_field(0, 0, 0, where.c_str(), nullptr), mid, L.y0 + 50));
        }
        add(centre_on(new text_field(0, 0, kName, text_of("your_name"), name_format, cfg.name, nullptr), mid, L.y0 + 80));
    }
}

std::vector<FormArea> MultiplayerUI::form_areas(bool host, bool online, const char *joining) {
    Layout L;
    image *ok_image = frame_image("dev_ok");
    image *cancel_image = frame_image("cancel");
    OptionForm form(ok_image, cancel_image);
    build_form(form, L, host, online, joining);
    arrange_form(form, L);
    std::vector<FormArea> out;
    for (ifield *f : form.all()) {
        const Rect a = area_of(f);
        out.push_back({f->m_id, a.x1, a.y1, a.x2, a.y2});
    }
    return out;
}

int MultiplayerUI::get_options(bool host, bool online, const char *joining) {
    Layout L;
    L.draw_form_background();
    image *ok_image = frame_image("dev_ok");
    image *cancel_image = frame_image("cancel");
    std::unique_ptr<image> ok_copy(ok_image ? ok_image->copy() : nullptr);
    std::unique_ptr<image> cancel_copy(cancel_image ? cancel_image->copy() : nullptr);
    OptionForm form(ok_copy.get(), cancel_copy.get());
    build_form(form, L, host, online, joining);
    arrange_form(form, L);
    ifield *streamer_label = form.streamer_label, *streamer_box = form.streamer_box;
    ifield *first = form.link();
    // From here on the loop below owns the kept-aside widgets.
    form.streamer_label = form.streamer_box = nullptr;
    auto *im = new InputManager(main_screen, first);
    im->allow_no_selections();
    im->clear_current();
    im->redraw();

    int result = 0;
    for (;;) {
        wm->flush_screen();
        Event ev;
        if (next_event(ev)) break;
        if (!tab_into(im, ev)) im->handle_event(ev, nullptr);
        if (key_press(ev, kEscape)) break;
        if (ev.type != EVENT_WIDGET_MESSAGE) continue;
        const int id = ev.message_id;
        if (id == kOk) {
            result = confirm_inputs(im, host, online);
            if (result) break;
            L.draw_form_background();
            im->redraw();
        } else if (id == kCancel) {
            break;
        } else if (id == kRoomCode) {
            if (auto *f = dynamic_cast<text_field *>(im->get(kRoomCode))) {
                std::string t = f->text();
                while (!t.empty() && t.back() == ' ') t.pop_back();
                if (t.size() > 6) t.resize(6);
                for (char &c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                f->change_data(t.c_str(), static_cast<int>(t.size()), 1, main_screen);
            }
        } else if (host && (id == kDeathmatch || id == kCoop)) {
            keep_host_form(im);
            cfg.coop = id == kCoop ? 1 : 0;
            result = -1;
            break;
        } else if (host && (id == kLocal || id == kOnline)) {
            const bool now_online = id == kOnline;
            if (now_online == cfg.online) continue;
            if (now_online) {
                append_field(im, streamer_label);
                append_field(im, streamer_box);
            } else {
                cfg.streamer_mode = pressed_id(im, kStreamerBox) == kStreamerYes;
                for (ifield **link = &im->first; *link;) {
                    if (*link == streamer_label || *link == streamer_box) {
                        ifield *f = *link;
                        *link = f->next;
                        f->next = nullptr;
                    } else {
                        link = &(*link)->next;
                    }
                }
                if (im->active == streamer_box || im->active == streamer_label) im->active = nullptr;
            }
            cfg.online = now_online;
            L.draw_form_background();
            im->redraw();
        } else if (id == kStreamerNo || id == kStreamerYes) {
            if (auto *f = dynamic_cast<text_field *>(im->get(kRoomCode))) {
                f->hidden = id == kStreamerYes ? 1 : 0;
                f->draw_first(main_screen);
            }
        }
    }
    // Widgets kept aside are not in the chain the manager deletes.
    bool label_in = false, box_in = false;
    for (ifield *f = im->first; f; f = f->next) {
        label_in |= f == streamer_label;
        box_in |= f == streamer_box;
    }
    delete im;
    if (!label_in) delete streamer_label;
    if (!box_in) delete streamer_box;
    return result;
}

int MultiplayerUI::confirm_inputs(InputManager *im, bool host, bool online) {
    MultiplayerForm form;
    form.host = host;
    form.name = field_text(im, kName);
    form.has_streamer_box = im->get(kStreamerBox) != nullptr;
    form.streamer_mode = pressed_id(im, kStreamerBox) == kStreamerYes;
    if (host) {
        form.online = pressed_id(im, kConnectionBox) == kOnline;
        form.coop = im->get(kModeBox) ? pressed_id(im, kModeBox) == kCoop : cfg.coop == 1;
        form.ant_multiplier = field_text(im, kAntField);
        form.kills = field_text(im, kKills);
        form.game_name = field_text(im, kServerName);
        form.min_players = pressed_id(im, kMinBox) - 400;
        form.max_players = pressed_id(im, kMaxBox) - 407;
        if (auto *p = dynamic_cast<pick_list *>(im->get(kLevelPicker))) form.level = p->get_selection();
    } else {
        form.online = online;
        form.room_code = field_text(im, kRoomCode);
    }
    const bool coop_save = shell_services.coop_save_available && shell_services.coop_save_available();
    MultiplayerChoice choice;
    NetConfigState out = cfg;
    const char *error = confirm_form(form, levels, coop_save, out, choice);
    if (!error && host && !choice.levelset.empty() && !write_levelset(choice.levelset)) {
        show_notice("The level choice could not be saved");
        return 0;
    }
    if (!error) {
        // The settings: name, streamer mode, game name, a valid identity.
        Settings saved = settings;
        settings.multiplayer.player_name = out.name;
        settings.multiplayer.streamer_mode = out.streamer_mode;
        if (host) settings.multiplayer.server_name = choice.game_name;
        if (!is_valid_player_id(settings.multiplayer.player_id)) settings.multiplayer.player_id = generate_player_id();
        if (!settings.Save()) {
            settings = saved;
            error = "player_identity_failed";
        }
    }
    if (error) {
        show_notice(text_of(error));
        return 0;
    }
    cfg = out;
    if (host) {
        if (net_services.set_game_name) net_services.set_game_name(choice.game_name.c_str());
        if (choice.set_lsf) std::snprintf(lsf, sizeof lsf, "%s", "addon/deathmat/dat/deathmat.lsp");
    }
    return 1;
}

}  // namespace

bool valid_room_code(const std::string &code) {
    if (code.size() != 6) return false;
    for (char c : code) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool letter = u >= 'A' && u <= 'Z' && !std::strchr("IOUV", u);
        const bool digit = u >= '2' && u <= '9';
        if (!letter && !digit) return false;
    }
    return true;
}

const char *confirm_form(const MultiplayerForm &form, const std::vector<std::string> &levels, bool coop_save_available,
                         NetConfigState &cfg, MultiplayerChoice &choice) {
    NetConfigState out = cfg;
    MultiplayerChoice made;
    if (form.has_streamer_box) out.streamer_mode = form.streamer_mode;
    auto name_ok = [](const std::string &s) { return !s.empty() && s.find('"') == std::string::npos; };
    if (form.host) {
        out.online = form.online;
        out.room_code[0] = 0;
        out.coop = form.coop ? 1 : 0;
        int n = 0;
        if (out.coop) {
            if (!parse_whole(form.ant_multiplier, n) || n < 1 || n > 99) return "ant_multiplier_error";
            out.ant_multiplier = n;
        } else {
            if (!parse_leading(form.kills, n) || n < 1 || n > 99) return "kill_error";
            out.kills_to_win = static_cast<uint16_t>(n);
        }
        if (!name_ok(form.name)) return "name_error";
        copy_player_name(out.name, sizeof out.name, form.name.c_str());
        if (form.min_players < 1 || form.min_players > 8 || form.max_players < 2 || form.max_players > 8 ||
            form.max_players < form.min_players)
            return "max_error";
        out.min_players = static_cast<uint8_t>(form.min_players);
        out.max_players = static_cast<int8_t>(form.max_players);
        if (!name_ok(form.game_name)) return "game_error";
        made.game_name = form.game_name.substr(0, 18);
        made.set_lsf = true;
        out.continue_coop_save = false;
        if (form.level >= 0 && form.level < static_cast<int>(levels.size())) {
            const std::string &file = levels[static_cast<size_t>(form.level)];
            if (out.coop && file.empty()) {
                if (!coop_save_available) return "coop_load_failed";
                out.continue_coop_save = true;
            }
            made.levelset = levelset_script(out.coop != 0, file.empty() ? "level00.spe" : file);
        }
    } else {
        if (!name_ok(form.name)) return "name_error";
        copy_player_name(out.name, sizeof out.name, form.name.c_str());
        if (!form.online) {
            out.room_code[0] = 0;
            out.online = false;
        } else {
            if (!valid_room_code(form.room_code)) return "room_code_error";
            std::string code = form.room_code;
            for (char &c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::snprintf(out.room_code, sizeof out.room_code, "%s", code.c_str());
            std::snprintf(out.server_host, sizeof out.server_host, "%s", code.c_str());
            out.online = true;
            out.join_error = false;
            out.server_full = false;
        }
    }
    cfg = out;
    choice = made;
    return nullptr;
}

std::vector<std::string> list_net_levels(const std::string &directory, bool coop_save) {
    std::vector<std::string> out;
    int count = 0;
    char **names = SDL_GlobDirectory(directory.c_str(), "*.spe", 0, &count);
    for (int i = 0; names && i < count; i++) {
        const std::string name = names[i];
        bool plain = !name.empty();
        for (unsigned char c : name)
            if (c < 32 || c == 127) plain = false;
        SDL_PathInfo info;
        if (plain && SDL_GetPathInfo((directory + "/" + name).c_str(), &info) && info.type == SDL_PATHTYPE_FILE)
            out.push_back(name);
    }
    SDL_free(names);
    std::sort(out.begin(), out.end());
    if (coop_save) out.insert(out.begin(), std::string());
    return out;
}

std::string net_level_display(const std::string &name, const char *continue_text) {
    std::string d = name.empty() ? std::string(continue_text ? continue_text : "")
                                 : (name.size() >= 4 ? name.substr(0, name.size() - 4) : name);
    d.resize(12, ' ');
    return d;
}

std::string levelset_script(bool coop, const std::string &file) {
    std::string escaped;
    for (char c : file) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return std::string("(setq net_levels '(\"") + (coop ? "levels" : "netlevel") + "/" + escaped + "\"))\n";
}

std::vector<FormArea> option_form_areas(NetConfigState &cfg, bool host, bool online, const char *joining) {
    MultiplayerUI ui(cfg);
    return ui.form_areas(host, online, joining);
}

std::vector<FormArea> main_screen_areas(bool in_network, const std::vector<std::string> &found) {
    Layout L;
    const MainScreen m = build_main_screen(L, in_network, text_of("searching_local_games"));
    std::vector<FormArea> out;
    auto add = [&out](ifield *f) {
        const Rect a = area_of(f);
        out.push_back({f->m_id, a.x1, a.y1, a.x2, a.y2});
    };
    add(m.host);
    add(m.other);
    if (found.empty()) add(m.label);
    int row = 25;
    for (size_t i = 0; i < found.size(); i++) {
        button b(0, 0, kFoundHost + static_cast<int>(i), found[i].c_str(), nullptr);
        place_found_host(&b, L, row, m);
        row += cell_h() + 10;
        add(&b);
    }
    delete m.host;
    delete m.other;
    delete m.label;
    return out;
}

bool configure_multiplayer() {
    if (!net_services.new_config || !wm || !main_screen) return false;
    NetConfigState *cfg = net_services.new_config();
    if (!cfg) return false;
    MultiplayerUI ui(*cfg);
    const bool restart = ui.run() != 0;
    if (restart && net_services.adopt_config) {
        net_services.adopt_config(cfg);
    } else if (net_services.discard_config) {
        net_services.discard_config(cfg);
    }
    return restart;
}

void show_multiplayer_error(const char *text, const char *title) {
    if (!wm) return;
    auto *label = new info_field(0, 0, 0, text ? text : "", nullptr);
    label->next = new button(0, 30, 8, text_of("ok_button"), nullptr);
    Qwindow *w = wm->CreateWindow({0, 0}, {-1, -1}, label, title ? title : text_of("input_error"));
    const int dx = xres - w->m_size.x, dy = yres - w->m_size.y;
    wm->move_window(w, dx >= 2 ? dx / 2 : 0, dy >= 2 ? dy / 2 : 0);
    for (;;) {
        wm->flush_screen();
        Event ev;
        if (next_event(ev)) break;
        if (ev.type == EVENT_CLOSE_WINDOW && ev.window == w) break;
        if (key_press(ev, kEscape)) break;
        if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == 8) break;
    }
    wm->close_window(w);
    wm->flush_screen();
}

}  // namespace ferox
