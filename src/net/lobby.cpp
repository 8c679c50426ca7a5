/*
 * Shows the windows of a network game: the lobby before it starts, the status overlay during play
 * and the window shown while a tick or a reload is waited for. Buttons post messages, and a kick
 * button's id is kKickIdBase plus the player's number, which the event code turns back into a
 * number for kick_client. A window is built anew when its list changes; otherwise only its text
 * fields are rewritten, at most once per kRefreshMs. The overlay and the client's lobby are single
 * windows held in file-level state, while each network_wait_window keeps its own.
 */
#include "net/lobby.h"
#include "shell/test_script.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "bindings/language.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/specs.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "net/exchange.h"
#include "net/gclient.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/net_log.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "screens/modal.h"
#include "shell/clock.h"
#include "shell/packet.h"
#include "world/cache.h"
#include "world/level.h"
#include "world/view.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/net/lobby.cpp";
constexpr uint64_t kRefreshMs = 100;

// The conversions of a format text, one letter each ('d' for the integer
// ones, 's' for a text); false when one is of another kind or carries
// what could read an argument of another type.
bool conversions(const char *text, std::string &out) {
    // "Room %s: %d" gives "sd", in the order the arguments are taken. "%5.2f", "%ld" and "%*d" are
    // refused, because after flags, width and precision the next letter must be one of those
    // listed.
    out.clear();
    for (const char *p = text; *p; p++) {
        if (*p != '%') continue;
        p++;
        // "%%" prints a percent sign and takes no argument, so it adds no letter.
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) p++;
        // Counts the digits of width and precision together: "%12.34d" has 4 and passes,
        // "%123.45d" has 5 and is refused.
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) p++, digits++;
        if (*p == '.') {
            p++;
            while (std::isdigit(static_cast<unsigned char>(*p))) p++, digits++;
        }
        if (digits > 4) return false;  // no width that makes a huge text
        const char c = *p;
        // The test of `c` matters: strchr also finds the terminating zero, so a text ending in a
        // lone "%" would otherwise count as an integer conversion.
        if (c && std::strchr("diuxXoc", c)) out += 'd';
        else if (c == 's') out += 's';
        else return false;
    }
    return true;
}

const char *text_of(const char *name) { return symbol_str(name); }

KTFont *window_font() { return wm ? wm->font() : nullptr; }
// Without a window manager or font the layout falls back to characters of 8 by 8.
int font_w() { return window_font() ? window_font()->Width() : 8; }
int font_h() { return window_font() ? window_font()->Height() : 8; }

// At most 511 characters of a text, as the windows keep them.
std::string cut511(std::string s) {
    if (s.size() > 511) s.resize(511);
    return s;
}

// Does nothing outside a room. In streamer mode the real code is copied all the same, though the
// windows hide it.
void copy_room_code() {
    if (!main_net_cfg || !main_net_cfg->online || !main_net_cfg->room_code[0]) return;
    if (!SDL_SetClipboardText(main_net_cfg->room_code))
        net_log(kModule, "Unable to copy room code: %s", SDL_GetError());
}

// The action buttons of the overlay: the action fires once, on the press.
class tab_action_button : public button {
public:
    tab_action_button(int x, int y, int id, const char *label, ifield *next) : button(x, y, id, label, next) {}

    // Losing the focus also releases the button. Otherwise a release that went elsewhere would
    // leave `pressed` set, and the next press would be ignored.
    void draw(int active, image *screen) override {
        if (!active) pressed = 0;
        button::draw(active, screen);
    }
    void handle_event(Event &ev, image *screen, InputManager *im) override {
        if (ev.type == EVENT_MOUSE_BUTTON && (ev.mouse_buttons & MOUSE_LEFT)) {
            // More events with the left button held come in here again, as when the mouse is
            // dragged; `pressed` keeps them from posting the message a second time.
            if (pressed) return;
            pressed = 1;
            draw_first(screen);
            draw(1, screen);
            post_message();
        } else if (ev.type == EVENT_MOUSE_BUTTON) {
            if (pressed) {
                pressed = 0;
                draw(0, screen);
                draw(1, screen);
            }
        } else {
            button::handle_event(ev, screen, im);
        }
    }
};

int width_of(ifield *f) {
    int x1, y1, x2, y2;
    f->area(x1, y1, x2, y2);
    // The corners that area gives are both inside the field, hence the 1: from 0 to 79 is 80 wide.
    return x2 - x1 + 1;
}
int bottom_of(ifield *f) {
    int x1, y1, x2, y2;
    f->area(x1, y1, x2, y2);
    return y2;
}

// The lobby window of either side: the texts, and on the host its buttons.
Qwindow *build_lobby_window(const std::string &first, bool host) {
    // At most 511 + 2 + 511 = 1024 characters.
    const std::string text = cut511(first) + "\n\n" + cut511(lobby_instructions());
    auto *info = new info_field(0, 0, 0, text.c_str(), nullptr);
    const bool coop = main_net_cfg && main_net_cfg->coop == 1;
    const char *title = text_of(coop ? "coop_lobby_title" : "deathmatch_lobby_title");
    if (!host) {
        Qwindow *w = wm->CreateWindow({0, 0}, {-1, -1}, info, title);
        center_window(w);
        return w;
    }
    const int y = bottom_of(info) + 5;
    auto *start = new button(0, y, kLobbyStartId, text_of("start_game_button"), nullptr);
    info->next = start;
    vx::Vec2<int> size{-1, -1};
    if (main_net_cfg && main_net_cfg->online && main_net_cfg->room_code[0]) {
        const char *copy_label = text_of("copy_room_code");
        auto *copy = new button(0, y, kLobbyCopyCodeId, copy_label, nullptr);
        // The width is the largest of three: both labels in font widths plus 18, the text, and
        // both buttons plus 18. With buttons of 120 and 90 the last is 228, which puts the copy
        // button at 228 - 6 - 90 = 132, 12 pixels right of the start button; a wider text only
        // makes that gap larger.
        const int least = font_w() * static_cast<int>(std::strlen(copy_label) +
                                                     std::strlen(text_of("start_game_button"))) + 18;
        const int w = std::max({least, width_of(info), width_of(start) + width_of(copy) + 18});
        // The button was made at x 0, since its width has to be known before its place at the
        // right edge can be worked out.
        copy->Move({w - 6 - width_of(copy), y});
        start->next = copy;
        size.x = w;
    }
    Qwindow *win = wm->CreateWindow({0, 0}, size, info, title);
    center_window(win);
    return win;
}

// Takes every pending event and gives it to `each`; false when a quit came
// (passed on, so that the loops outside see it too).
template <class F>
bool take_pending_events(F each) {
    while (event_pending()) {
        Event ev;
        take_coalesced(ev, get_window_event);
        // Returns at once on a quit, leaving the events behind it in the queue for the loops
        // outside.
        if (quit_requested(ev)) {
            pass_quit_on(ev);
            return false;
        }
        each(ev);
    }
    return true;
}

Qwindow *client_lobby = nullptr;
// -1 equals no real player count.
int client_lobby_count = -1;

// --- The overlay's state ----------------------------------------------------------

Qwindow *tab_player_status_window = nullptr;
// Each row points to a field of the overlay window, so the rows must be cleared whenever that
// window is closed. They also record the order of the players as it was laid out.
std::vector<player_status_row> tab_player_status_rows;
// The texts as last shown; the update compares them with the present ones to see whether the
// window has to be built again.
std::string tab_level_text, tab_difficulty_text;
uint64_t tab_player_status_refresh = 0;
// Closed by its close box while the game still wants it shown: it stays
// closed until the game stops asking for it.
bool closed_by_user = false;

// A dynamic_cast of a null or plain handler gives null, so in single play neither this nor
// client_handler finds anything.
game_server *server_handler() { return dynamic_cast<game_server *>(game_face); }
game_client *client_handler() { return dynamic_cast<game_client *>(game_face); }
bool network_handler() { return server_handler() || client_handler(); }

std::string difficulty_text() {
    const LObject *d = l_difficulty ? l_difficulty->GetValue() : nullptr;
    // Symbols are compared by identity. Without the test of `s`, a symbol not set up yet would
    // equal a missing difficulty value, both being null. What matches none of the three is shown
    // as hard.
    auto is = [d](LSymbol *s) { return s && d == static_cast<const LObject *>(s); };
    if (is(l_easy)) return text_of("ic_easy");
    if (is(l_medium)) return text_of("ic_medium");
    if (is(l_extreme)) return text_of("ic_extreme");
    return text_of("ic_hard");
}

void create_tab_player_status_window() {
    game_server *server = server_handler();
    game_client *client = client_handler();
    if (!wm || !(server || client)) return;
    // L is the distance between lines: 15 with a font 8 high. Buttons stand at a line's y and
    // texts 3 lower; the second text's H + 10 is L + 3.
    const int W = font_w(), H = font_h(), L = H + 7;
    const bool coop = main_net_cfg && main_net_cfg->coop == 1;
    tab_level_text = current_level_text();
    tab_difficulty_text = difficulty_text();
    tab_player_status_rows.clear();

    // `link` is the address of the pointer that the next field goes into: `first` to begin with,
    // then the `next` of the field just added. The first field therefore needs no case of its own.
    ifield *first = nullptr, **link = &first;
    auto append = [&link](ifield *f) {
        *link = f;
        link = &f->next;
    };
    std::vector<info_field *> fields;
    auto add_info = [&](int x, int y, const std::string &text) {
        auto *f = new info_field(x, y, 0, text.c_str(), nullptr);
        append(f);
        fields.push_back(f);
        return f;
    };
    add_info(0, 3, tab_level_text);
    add_info(0, H + 10, tab_difficulty_text);
    int y = 2 * L;
    tab_action_button *copy = nullptr;
    if (main_net_cfg && main_net_cfg->online && main_net_cfg->room_code[0]) {
        const std::string line = std::string(text_of("room_code")) + ": " +
                                 (main_net_cfg->streamer_mode ? "******" : main_net_cfg->room_code);
        info_field *f = add_info(0, y + 3, line);
        // This x is provisional. The button is moved to the right edge below, once the width of
        // all the texts is known.
        copy = new tab_action_button(width_of(f) + W, y, kOverlayCopyCodeId, text_of("copy_room_code"), nullptr);
        append(copy);
        y += L;
    }
    add_info(0, y + 3, text_of(coop ? "coop_status_columns" : "player_status_columns"));
    y += L;
    // Players with a client connected to this host. A player without one gets no kick button, and
    // neither does the host's own.
    std::vector<int> kickable;
    if (server)
        for (const auto &s : server->client_statuses()) kickable.push_back(s.id);
    for (view *v : sorted_score_players()) {
        info_field *f = add_info(0, y + 3, tab_player_status_text(*v, server, client));
        // The button's column is one past the end of the row text. In co-op the row is
        // 18+1+10+1+13+1+10 = 54 characters, so the button stands at 55; in deathmatch it is
        // 18+1+5+1+10 = 35, so at 36. A change to the row formats must change these too.
        if (server && !v->local_player() &&
            std::find(kickable.begin(), kickable.end(), v->player_number) != kickable.end())
            append(new tab_action_button(W * (coop ? 55 : 36), y, kKickIdBase + v->player_number,
                                         text_of("kick_player"), nullptr));
        tab_player_status_rows.push_back({v->player_number, f});
        y += L;
    }
    if (copy) {
        int widest = 0;
        for (info_field *f : fields) {
            int x1, y1, x2, y2;
            f->area(x1, y1, x2, y2);
            widest = std::max(widest, x2);
        }
        // Aligns the button's right edge with the widest text: if that ends at 299 and the button
        // is 90 wide, it goes to 210 and covers 210 to 299.
        copy->Move({std::max(0, widest - width_of(copy) + 1), copy->m_pos.y});
    }
    tab_player_status_window = wm->CreateWindow({0, 0}, {-1, -1}, first, text_of("game_status"));
    center_window(tab_player_status_window);
    tab_player_status_refresh = clock_ms();
    wm->flush_screen();
}

}  // namespace

std::string format_checked(const char *text, const char *expected, const char *fallback, ...) {
    std::string found;
    // A translated text is used only if its conversions are exactly the expected ones in the same
    // order. With "sd" expected, a text that names the count before the code gives "ds" and the
    // fallback is taken, since vsnprintf would read the arguments as the wrong types. The fallback
    // itself is not checked, so it must fit `expected`.
    const char *use = text && conversions(text, found) && found == expected ? text : fallback;
    char buffer[1024];
    va_list ap;
    va_start(ap, fallback);
    // Cuts the result at 1023 characters.
    std::vsnprintf(buffer, sizeof buffer, use, ap);
    va_end(ap);
    return buffer;
}

std::string host_lobby_text(int players) {
    const net_configuration *cfg = main_net_cfg;
    if (cfg && cfg->online && cfg->room_code[0]) {
        // Streamer mode uses a text without the code, so that it never gets on the screen.
        if (cfg->streamer_mode)
            return format_checked(text_of("online_lobby_players_streamer"), "d", "Players: %d", players);
        return format_checked(text_of("online_lobby_players"), "sd", "Room code: %s\nPlayers: %d", cfg->room_code,
                              players);
    }
    return format_checked(text_of("lobby_players"), "d", "Players: %d", players);
}

std::string client_lobby_text() {
    return format_checked(text_of("client_lobby_players"), "d", "Players: %d",
                          main_net_cfg ? static_cast<int>(main_net_cfg->lobby_players) : 1);
}

std::string lobby_instructions() {
    // The co-op text is returned as it is, not as a format, so a percent sign in it is harmless.
    if (main_net_cfg && main_net_cfg->coop == 1) return text_of("coop_lobby_instructions");
    return format_checked(text_of("deathmatch_lobby_instructions"), "d", "First to %d kills wins.",
                          main_net_cfg ? static_cast<int>(main_net_cfg->kills_to_win) : 25);
}

void center_window(Qwindow *w) {
    if (!w || !wm) return;
    const int dx = xres - w->m_size.x, dy = yres - w->m_size.y;
    // A window of 200 on a screen of 640 goes to 220. One larger than the screen goes to 0, so
    // that its top left corner stays in view.
    wm->move_window(w, dx >= 2 ? dx / 2 : 0, dy >= 2 ? dy / 2 : 0);
}

// Runs until the start message or a quit, and serves the network between looks at the events, so
// players can join while the lobby is open. A quit ends the loop without sending the start to the
// clients.
void run_host_lobby(game_server &server) {
    if (!wm || !wm->event_source()) {
        // No screen to show a lobby on: the game starts with whoever joined.
        server.send_lobby_status();
        server.send_lobby_start();
        return;
    }
    Qwindow *window = nullptr;
    // No count equals -1, so the first pass builds the window and sends the clients their first
    // status.
    int shown_players = -1;
    bool done = false;
    while (!done && !application_quit_requested()) {
        const int players = server.total_players();
        // The count is part of the window's text, so a change means a new window. The same change
        // is what makes the clients hear of the new count.
        if (players != shown_players) {
            if (window) wm->close_window(window);
            window = build_lobby_window(host_lobby_text(players), true);
            wm->flush_screen();
            server.send_lobby_status();
            shown_players = players;
            net_log(kModule, "Updated player count to %d", players);
        }
        if (const int want = test_script_lobby_start(); want > 0 && players >= want) {
            // Posts the button's own message, so a scripted start takes the same path below as a
            // pressed button.
            wm->event_source()->Push(Event(kLobbyStartId, nullptr));
        }
        if (event_pending()) {
            while (!done && event_pending()) {
                Event ev;
                take_coalesced(ev, get_window_event);
                if (quit_requested(ev)) {
                    pass_quit_on(ev);
                    done = true;
                } else if (ev.type == EVENT_CLOSE_WINDOW && ev.window == window) {
                    // Closing the lobby starts the game, as the button does.
                    ev = Event(kLobbyStartId, nullptr);
                }
                if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == kLobbyStartId) {
                    net_log(kModule, "Game start wait ended by host");
                    service_net_request();
                    game_clock.delay_ms(1);
                    server.send_lobby_start();
                    done = true;
                } else if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == kLobbyCopyCodeId) {
                    copy_room_code();
                }
            }
            wm->flush_screen();
        }
        if (done) break;
        // Joins and leaves are taken in here, which is how `players` changes from one pass to the
        // next. The delay keeps the loop from using the whole processor.
        service_net_request();
        game_clock.delay_ms(1);
    }
    if (window) wm->close_window(window);
    wm->flush_screen();
}

void update_client_lobby_window() {
    if (!wm || !main_net_cfg) return;
    // Meant to be called again and again during the client's wait: the window is built on the
    // first call and then only when the host has sent another count.
    if (!client_lobby || client_lobby_count != main_net_cfg->lobby_players) {
        if (client_lobby) wm->close_window(client_lobby);
        client_lobby = build_lobby_window(client_lobby_text(), false);
        client_lobby_count = main_net_cfg->lobby_players;
        wm->flush_screen();
    }
    // The client has nothing to press; a quit is passed on to the wait.
    take_pending_events([](const Event &) {});
}

void close_client_lobby_window() {
    if (client_lobby && wm) {
        wm->close_window(client_lobby);
        wm->flush_screen();
    }
    // Forgotten even when there is no window manager, so that the next update builds a new window.
    client_lobby = nullptr;
    client_lobby_count = -1;
}

std::string player_status_text(const char *name, uint64_t ms) {
    char buffer[256];
    // The age is held to ten digits, the width of its column, so a very long silence does not push
    // the text out of line. The cast is there because %llu and uint64_t need not be the same type.
    std::snprintf(buffer, sizeof buffer, "%s  %10llu ms", name ? name : "",
                  static_cast<unsigned long long>(std::min<uint64_t>(ms, 9999999999ull)));
    return buffer;
}

// Co-op sorts by damage, then total damage; deathmatch by kills. Equal players go by number, which
// keeps their order the same from one refresh to the next and spares the overlay needless
// rebuilding.
std::vector<view *> sorted_score_players() {
    std::vector<view *> all;
    for (view *v = player_list; v; v = v->next) all.push_back(v);
    const bool coop = main_net_cfg && main_net_cfg->coop == 1;
    std::stable_sort(all.begin(), all.end(), [coop](const view *a, const view *b) {
        if (coop) {
            if (a->damage != b->damage) return a->damage > b->damage;
            if (a->total_damage != b->total_damage) return a->total_damage > b->total_damage;
        } else if (a->kills != b->kills) {
            return a->kills > b->kills;
        }
        return a->player_number < b->player_number;
    });
    return all;
}

std::string current_level_text() {
    const std::string label = text_of("current_level_label");
    const bool deathmatch = main_net_cfg && main_net_cfg->coop != 1;
    if (!current_level) return deathmatch ? "-" : label + " -";
    if (!deathmatch) {
        char buffer[256];
        const char *name = current_level->display_name(buffer, sizeof buffer);
        return label + " " + (name ? name : "-");
    }
    // The base name first, so that a dot in a directory is not taken for
    // the extension.
    std::string name = current_level->name ? current_level->name : "";
    // "levels/v1.2/arena.lvl" first becomes "arena.lvl", then "arena". Both separators are looked
    // for, and a name without a dot stays whole.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return label + " " + name;
}

std::string tab_player_status_text(const view &v, const game_server *server, const game_client *client) {
    // The dash stays for those this machine has no connection to: a client hears from the host
    // alone and can give an age for number 0 only.
    char latency[32] = "-";
    if (v.local_player()) {
        std::snprintf(latency, sizeof latency, "%7d ms", 0);
    } else if (server) {
        for (const auto &s : server->client_statuses())
            if (s.id == v.player_number)
                std::snprintf(latency, sizeof latency, "%7llu ms",
                              static_cast<unsigned long long>(std::min<uint64_t>(s.ms_since_activity, 9999999)));
    } else if (client && v.player_number == 0) {
        // Seven digits and " ms" make the ten characters that the row's last column has, which is
        // why the age is held to 9999999.
        std::snprintf(latency, sizeof latency, "%7llu ms",
                      static_cast<unsigned long long>(std::min<uint64_t>(client->milliseconds_since_last_packet(), 9999999)));
    }
    char row[256];
    if (main_net_cfg && main_net_cfg->coop == 1)
        std::snprintf(row, sizeof row, "%-18s %10ld %13ld %10s", v.name, static_cast<long>(v.damage),
                      static_cast<long>(v.total_damage), latency);
    else
        std::snprintf(row, sizeof row, "%-18s %5ld %10s", v.name, static_cast<long>(v.kills), latency);
    return row;
}

// Leaves `closed_by_user` alone, as that mark must outlast the closing. The rest is cleared even
// without a window manager, so no row keeps pointing into a window that is gone.
void close_player_status_overlay() {
    if (tab_player_status_window && wm) {
        wm->close_window(tab_player_status_window);
        wm->flush_screen();
    }
    tab_player_status_window = nullptr;
    tab_player_status_rows.clear();
    tab_level_text.clear();
    tab_difficulty_text.clear();
    tab_player_status_refresh = 0;
}

Qwindow *player_status_overlay_window() { return tab_player_status_window; }

// Called over and over with whether the game wants the overlay. A new window is already up to
// date, so the call that creates it ends there; later calls refresh it at most every 100 ms.
void update_net_player_status(bool shown) {
    if (!shown) closed_by_user = false;
    if (!shown || closed_by_user || !network_handler()) {
        close_player_status_overlay();
        return;
    }
    if (!tab_player_status_window) {
        create_tab_player_status_window();
        return;
    }
    const uint64_t now = clock_ms();
    if (now - tab_player_status_refresh < kRefreshMs) return;
    tab_player_status_refresh = now;
    const std::vector<view *> players = sorted_score_players();
    // Level, difficulty and the set and order of players are fixed when the window is built, so a
    // change in one of them needs a new window. Scores and latencies are rewritten in place.
    bool rebuild = current_level_text() != tab_level_text || difficulty_text() != tab_difficulty_text ||
                   players.size() != tab_player_status_rows.size();
    for (size_t i = 0; !rebuild && i < players.size(); i++)
        rebuild = players[i]->player_number != tab_player_status_rows[i].player_number;
    if (rebuild) {
        close_player_status_overlay();
        create_tab_player_status_window();
        return;
    }
    for (size_t i = 0; i < players.size(); i++)
        tab_player_status_rows[i].field->change_text(
            tab_player_status_text(*players[i], server_handler(), client_handler()).c_str());
    tab_player_status_window->redraw();
    wm->flush_screen();
}

// True means the event was the overlay's and has been dealt with. Without an open overlay nothing
// is taken, not even a message with a kick button's id.
bool handle_net_player_status_event(const Event &ev, bool /*shown*/) {
    if (!tab_player_status_window) return false;
    if (ev.type == EVENT_CLOSE_WINDOW && ev.window == tab_player_status_window) {
        closed_by_user = true;
        close_player_status_overlay();
        return true;
    }
    if (ev.type == EVENT_WIDGET_MESSAGE) {
        if (ev.message_id == kOverlayCopyCodeId) {
            copy_room_code();
            return true;
        }
        // Kicks are the host's; on a client such a message is not the
        // overlay's.
        const int n = ev.message_id - kKickIdBase;
        game_server *server = server_handler();
        if (server && n >= 0 && n <= 31) {
            // After a kick the window is built again at once, without waiting for the next
            // refresh. The message counts as handled even when nobody was kicked.
            if (server->kick_client(n)) {
                close_player_status_overlay();
                create_tab_player_status_window();
            }
            return true;
        }
        return false;
    }
    // Mouse events on the overlay are reported as handled even when they hit no button.
    return (ev.type == EVENT_POINTER_MOTION || ev.type == EVENT_MOUSE_BUTTON) &&
           ev.window == tab_player_status_window;
}

// --- The waits' windows -------------------------------------------------------

Qwindow *create_player_status_window(game_server &server, std::vector<player_status_row> &rows, const char *text,
                                     const char *title) {
    // Cleared before the test of `wm`, so that the caller holds no rows of an earlier window when
    // null is returned.
    rows.clear();
    if (!wm) return nullptr;
    const int W = font_w(), L = font_h() + 7;
    auto *first = new info_field(0, 0, 0, text ? text : "", nullptr);
    ifield *last = first;
    auto append = [&last](ifield *f) {
        last->next = f;
        last = f;
    };
    append(new info_field(0, L, 0, text_of("last_packet_age"), nullptr));
    // The host's own line always shows an age of 0, since this window is made on the host.
    append(new info_field(0, 2 * L + 3, 0, player_status_text(text_of("host_player"), 0).c_str(), nullptr));
    int y = 3 * L;
    for (const game_server::client_status &s : server.client_statuses()) {
        auto *line = new info_field(0, y + 3, 0, player_status_text(s.name.c_str(), s.ms_since_activity).c_str(),
                                    nullptr);
        append(line);
        // The status text is the name plus 15 characters, so column 34 leaves room for a name of
        // 18. The id is kept in the row, which is how a refresh finds the client again.
        append(new button(34 * W, y, kKickIdBase + s.id, text_of("kick_player"), nullptr));
        rows.push_back({s.id, line});
        y += L;
    }
    Qwindow *w = wm->CreateWindow({0, 0}, {-1, -1}, first, title);
    center_window(w);
    return w;
}

// False asks the caller to build the window again. With as many clients as rows and a client found
// for each row, the two lists hold the same players, whatever their order.
bool refresh_player_status_window(Qwindow *window, game_server &server, std::vector<player_status_row> &rows) {
    const std::vector<game_server::client_status> now = server.client_statuses();
    if (!window || !wm || now.size() != rows.size()) return false;
    // Points into `now`, which therefore must not change before the texts are written. All rows
    // are matched before the first one is altered, so a false leaves the window as it was.
    std::vector<const game_server::client_status *> match;
    for (const player_status_row &row : rows) {
        const auto it = std::find_if(now.begin(), now.end(),
                                     [&row](const game_server::client_status &s) { return s.id == row.player_number; });
        if (it == now.end()) return false;
        match.push_back(&*it);
    }
    for (size_t i = 0; i < rows.size(); i++)
        rows[i].field->change_text(player_status_text(match[i]->name.c_str(), match[i]->ms_since_activity).c_str());
    window->redraw();
    wm->flush_screen();
    return true;
}

void network_wait_window::open(wait k) {
    // A second call while the window is open changes nothing, not even the kind; close has to come
    // first.
    if (window) return;
    kind = k;
    build();
}

// Does not close a window that is still open, so pass closes the old one before it calls this.
void network_wait_window::build() {
    rows.clear();
    host_line = nullptr;
    rebuild = false;
    if (!wm) return;
    const bool input = kind == wait::input;
    const char *text = text_of(input ? "waiting" : "resync");
    const char *title = text_of(input ? "Error" : "hold!");
    if (game_server *server = server_handler()) {
        // The host gets the list with kick buttons for both kinds of wait. A client gets the age
        // of the host's last packet while waiting for input, and for a reload the text alone.
        window = create_player_status_window(*server, rows, text, title);
    } else if (game_client *client = input ? client_handler() : nullptr) {
        const int L = font_h() + 7;
        auto *first = new info_field(0, 0, 0, text, nullptr);
        auto *age = new info_field(0, L, 0, text_of("last_packet_age"), nullptr);
        first->next = age;
        host_line = new info_field(
            0, 2 * L + 3, 0,
            player_status_text(text_of("host_player"), client->milliseconds_since_last_packet()).c_str(), nullptr);
        age->next = host_line;
        window = wm->CreateWindow({0, 0}, {-1, -1}, first, title);
        center_window(window);
    } else {
        // Nobody to list: the text alone, at the left edge halfway down.
        window = wm->CreateWindow({0, yres / 2}, {-1, -1}, new info_field(0, 0, 0, text, nullptr), title);
    }
    refreshed = clock_ms();
    wm->flush_screen();
}

// One step of the wait, to be called until the wait is over. False means that a quit came; without
// a window the result is true and events are left in the queue.
bool network_wait_window::pass() {
    if (!window) return true;
    game_server *server = server_handler();
    const uint64_t now = clock_ms();
    // The ages change every millisecond; redrawing them more often than
    // the overlay does would only keep the screen busy.
    if (rebuild || now - refreshed >= kRefreshMs) {
        refreshed = now;
        // Taken after a kick or when the clients no longer match the rows, for instance because
        // one left by itself.
        if (server && (rebuild || !refresh_player_status_window(window, *server, rows))) {
            wm->close_window(window);
            window = nullptr;
            // `host_line` is set only in a client's window, so other windows without a list keep
            // their text unchanged.
            build();
        } else if (game_client *client = host_line ? client_handler() : nullptr) {
            host_line->change_text(
                player_status_text(text_of("host_player"), client->milliseconds_since_last_packet()).c_str());
            window->redraw();
            wm->flush_screen();
        }
    }
    // The wait goes on until it ends by itself or a player is kicked; a
    // close box or Escape on this window changes nothing.
    return take_pending_events([this, server](const Event &ev) {
        if (server && ev.type == EVENT_WIDGET_MESSAGE) {
            const int n = ev.message_id - kKickIdBase;
            // Only a mark is set here. The window is replaced in the next pass, not while its own
            // events are still being taken.
            if (n >= 0 && n < 32 && server->kick_client(n)) rebuild = true;
        }
    });
}

// Can be called without an open window. It clears what open and build set up, so the same object
// can serve the next wait, of either kind.
void network_wait_window::close() {
    if (window && wm) {
        wm->close_window(window);
        wm->flush_screen();
    }
    window = nullptr;
    rows.clear();
    host_line = nullptr;
    rebuild = false;
}

void play_player_join_sound() {
    constexpr const char *kJoinSound = "sfx/endlvl02.wav";
    // The cache ends the program on a sound file it cannot open while sound
    // works: a data set without this one only goes without the sound.
    std::unique_ptr<bFILE> fp(open_resource_file(kJoinSound));
    if (!fp || fp->open_failure()) {
        net_log(kModule, "Join sound %s not found", kJoinSound);
        return;
    }
    // The file was opened only to see that it is there; it is closed before the cache is given the
    // name.
    fp.reset();
    const int id = cache.reg(kJoinSound, "player_join", SPEC_EXTERN_SFX, 1);
    if (sound_effect *e = cache.sfx(id)) e->play(static_cast<float>(settings.audio.sound_volume * 0.3), 1.0f, 128);
}

}  // namespace ferox
