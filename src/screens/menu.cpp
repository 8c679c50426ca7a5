/*
 * Runs the main menu with its credits, help pages and campaign question. main_menu builds one
 * chain of buttons, places them in two columns and loops: an input manager lets the buttons handle
 * each event, they queue widget messages, and menu_handler acts on those when they come back as
 * later events. Actions show their result through the game's state, which the loop checks after
 * each turn to decide whether to leave. Other screens and network functions are reached through
 * service tables whose entries may be null. The lobby keeps running while the menu waits, and
 * after ten idle seconds a demo may start.
 */
#include "screens/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/language.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "screens/icons.h"
#include "screens/modal.h"
#include "screens/save_slots.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/effects.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "world/cache.h"
#include "world/level.h"
#include "world/loader.h"

namespace ferox {

namespace {

constexpr const char *kIconFile = "art/icons.spe";
constexpr int kEscape = 27, kTab = 9, kF1 = 271;
constexpr uint64_t kDemoIdleMs = 10000;

// Index into `help_screens`; it goes back to 0 each time help is opened.
int page = 0;
// The position in the script list `demos` of the next menu demo.  An index
// rather than the list itself: the collector moves what it keeps.
int next_demo = 0;

// Null when no network service is installed, so callers test it before reading the state.
NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }
bool lobby_active() { return the_game && the_game->multiplayer_menu_active(); }
bool key_press(const Event &ev, int key) { return ev.type == EVENT_KEY_DOWN && ev.key == key; }
bool message(const Event &ev, int id) { return ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == id; }

// Leaves the demo manager alone when nothing is being replayed or recorded, so it can be called
// before any action that changes the game.
void stop_replay() {
    if (demo_man.state != demo_manager::NORMAL) demo_man.set_state(demo_manager::NORMAL);
}

// Each direction has two names in the key settings, and either one matches.
bool key_bound(int key, const char *a, const char *b) {
    return key == get_key_binding(a, 0) || key == get_key_binding(b, 0);
}

// A symbol can exist without a value, so both cases are tested before a script list is read.
bool bound(LSymbol *s) { return s && s->GetValue() != l_undefined; }

// Load is offered to the host of a co-op game while the lobby runs, and
// otherwise when a save game exists.
bool load_enabled() {
    if (lobby_active()) {
        NetConfigState *cfg = net_config();
        return cfg && cfg->coop && client_number() == 0;
    }
    return show_load_icon() != 0;
}

// Centred in the screen, 0 when it does not fit with room to spare.
int centred(int screen, int size) {
    // Less than 2 pixels to spare counts as no room: 320 and 319 give 0, while 320 and 300 give
    // 10.
    const int d = screen - size;
    return d < 2 ? 0 : d / 2;
}

// Asks which campaign to start; false when the player cancelled.
bool ask_campaign() {
    const char *title = symbol_str("ic_start");
    auto *text = new info_field(frame_left(), frame_top() + (wm->font() ? wm->font()->Height() : 0), 0,
                                symbol_str("campaign_prompt"), nullptr);
    int x1, y1, x2, y2;
    text->area(x1, y1, x2, y2);
    const int cw = wm->font() ? wm->font()->Width() : 0;
    // Both labels have five characters, so the pair takes 10 characters plus 22 pixels for frames
    // and gap. With a font 8 wide that is 102, the second button starting 55 pixels after the
    // first. The pair is centred under the prompt, or starts at the frame when the prompt is
    // narrower.
    const int bw = 10 * cw + 22, tw = x2 - x1 + 1;
    const int bx = frame_left() + (std::max(tw, bw) - bw) / 2, by = y2 + 8;
    // Made in reverse, since a button takes its successor when it is built. The chain runs prompt,
    // Ferox, gRiVo.
    auto *grivo = new button(bx + 5 * cw + 15, by, kMenuCampaignGrivo, "gRiVo", nullptr);
    auto *ferox = new button(bx, by, kMenuCampaignFerox, "Ferox", grivo);
    text->next = ferox;

    modal_loop_ran();
    Qwindow *win = wm->CreateWindow({0, 0}, {-1, -1}, text, title);
    // The window is centred after it is made, because its size is read from the window itself.
    wm->move_window(win, centred(xres, win->m_size.x), centred(yres, win->m_size.y));
    wm->grab_focus(win);
    wm->flush_screen();

    // -1 while undecided, 0 for cancelled, 1 for a campaign chosen.
    int answer = -1;
    while (answer < 0) {
        Event ev;
        take_coalesced(ev, get_menu_event);
        if (quit_requested(ev)) {
            // The quit is handed on, so that the loop outside sees it too; here it only counts as
            // a cancel.
            pass_quit_on(ev);
            answer = 0;
        } else if ((ev.type == EVENT_CLOSE_WINDOW && ev.window == win) || key_press(ev, kEscape)) {
            answer = 0;
        } else if (ev.type == EVENT_KEY_DOWN &&
                   (key_bound(ev.key, "up", "up2") || key_bound(ev.key, "down", "down2") ||
                    key_bound(ev.key, "left", "left2") || key_bound(ev.key, "right", "right2"))) {
            // Any direction key is turned into a Tab press for the window's input manager, so all
            // four directions do the same thing.
            Event tab;
            tab.type = EVENT_KEY_DOWN;
            tab.key = kTab;
            tab.mouse_pos = ev.mouse_pos;
            win->inm->handle_event(tab, win);
        } else if (message(ev, kMenuCampaignFerox) || message(ev, kMenuCampaignGrivo)) {
            // The choice is left in `level_file`, which start_game then uses. Both names are ones
            // start_game asks about, so the next start asks again.
            std::snprintf(level_file, sizeof level_file, "%s",
                          ev.message_id == kMenuCampaignFerox ? "levels/level00.spe" : "levels/grivo00.spe");
            answer = 1;
        }
        wm->flush_screen();
    }
    wm->close_window(win);
    wm->flush_screen();
    return answer == 1;
}

void start_game() {
    // The question comes only while `level_file` names the first level of a campaign; any other
    // level starts directly.
    if (std::strcmp(level_file, "levels/level00.spe") == 0 || std::strcmp(level_file, "levels/grivo00.spe") == 0) {
        if (!ask_campaign()) return;
    }
    the_game->start_new_game();
}

void load_saved_game() {
    // In the lobby no slot window opens: the co-op host asks for a restart and the game runs on,
    // and for everyone else nothing happens.
    if (lobby_active()) {
        NetConfigState *cfg = net_config();
        if (cfg && cfg->coop && client_number() == 0) {
            the_game->request_coop_restart();
            the_game->set_state(run_state);
        }
        return;
    }
    const int slot = load_game(0, symbol_str("LOAD"));
    // Keys held while the window was open must not stay pressed.
    the_game->clear_keys();
    reset_input_sources();
    // Slot 0 means that no save was chosen; the running replay and the level are then left as they
    // are.
    if (!slot) return;
    stop_replay();
    const std::string name = save_slot_path(slot);
    the_game->load_level(name.c_str());
    the_game->set_state(run_state);
    // The path loaded last becomes the one for quick load.
    settings.quick_load_path = name;
}

void show_credits(InputManager *im) {
    show_sell(1);
    if (!main_screen) return;
    // The credits leave the screen faded out, so the title picture and the buttons are drawn again
    // before the fade in.
    main_screen->clear(0);
    if (title_screen >= 0) {
        if (image *t = cache.img(title_screen))
            main_screen->PutImage(t, main_screen->Size() / 2 - t->Size() / 2);
    }
    if (im) im->redraw();
    fade_in(nullptr, 8);
    wm->flush_screen();
}

LSymbol *difficulty_symbol(int id) {
    switch (id) {
    case kMenuEasy: return l_easy;
    case kMenuMedium: return l_medium;
    case kMenuHard: return l_hard;
    // The caller passes only the four difficulty ids, so this case stands for extreme.
    default: return l_extreme;
    }
}

// The next menu demo, started; false when there is none to play.
bool play_next_demo() {
    LSymbol *demos = LSymbol::Find("demos");
    if (!bound(demos) || !shell_services.play_replay) return false;
    LObject *list = demos->GetValue();
    if (!list || list->tag != LType::Cons) return false;
    const int length = static_cast<int>(static_cast<LList *>(list)->GetLength());
    // Checked against the present length, as the script may have changed the list. With three
    // demos the index runs 0, 1, 2 and then starts again at 0.
    if (next_demo >= length) next_demo = 0;
    LObject *name = nth(next_demo, list);
    // Moves on before the entry is checked, so an entry that is not a string is passed over next
    // time and does not block those after it.
    next_demo++;
    if (!name || name->tag != LType::String) return false;
    // The name is copied: starting a replay may run scripts.
    const std::string file = static_cast<LString *>(name)->GetString();
    stop_replay();
    return shell_services.play_replay(file.c_str());
}

// The grid the buttons stand on: two columns of equal cells, from which the pointer's target for
// the direction keys is worked out too.
struct Layout {
    int w = 0, h = 0;
    int x[2] = {0, 0};    // left, right column
    int top[2] = {0, 0};  // each column's top
    vx::Vec2<int> centre(int column, int row) const {
        return {x[column] + w / 2, top[column] + row * h + h / 2};
    }
};

}  // namespace

int help_page() { return page; }

// Each icon has three numbered pictures: icon 3 uses 10, 11 and 12, that is newi0010.pcx to
// newi0012.pcx. The first is the pressed look, the second serves both disabled looks and the third
// is the released look. The height goes back to the caller, which stacks the buttons with it, and
// is 0 when the picture is missing.
ico_button *load_icon(int icon, int id, int x, int y, int &height, ifield *next, const char *help_key) {
    const std::string format = settings.video.hires ? "%s%04d.pcx_hires" : "%s%04d.pcx";
    int ids[3];
    for (int i = 0; i < 3; i++) {
        char name[64];
        std::snprintf(name, sizeof name, format.c_str(), "newi", icon * 3 + i + 1);
        ids[i] = cache.reg(kIconFile, name, SPEC_IMAGE, 1);
    }
    image *pressed = cache.img(ids[0]);
    height = pressed ? pressed->Size().y : 0;
    return new ico_button(x, y, id, ids[1], ids[1], ids[2], ids[0], next, -1, help_key);
}

// Moves `y` below the two buttons for the next group and hands Load back separately, since
// main_menu switches it on and off later.
ifield *make_context_buttons(int x, int &y, ico_button *&load) {
    int h = 0;
    auto *ret = load_icon(7, kMenuReturn, x, y, h, nullptr, "ic_return");
    y += h;
    load = load_icon(1, kMenuLoad, x, y, h, nullptr, "ic_load");
    y += h;
    ret->next = load;
    return ret;
}

ifield *make_default_buttons(int x, int &y, ifield *list, ico_switch_button *&difficulty) {
    ifield *head = nullptr, *tail = nullptr;
    // Keeps the tail, so buttons are linked in the order they are added.
    auto append = [&](ifield *f) {
        if (tail)
            tail->next = f;
        else
            head = f;
        tail = f;
    };
    int h = 0;
    append(load_icon(12, kMenuGeneral, x, y, h, nullptr, "ic_general"));
    y += h;
    append(load_icon(0, kMenuStart, x, y, h, nullptr, "ic_start"));
    y += h;

    // The four difficulty buttons lie on top of each other, so `y` moves down by one height only.
    int ch = 0;
    ico_button *extreme = load_icon(10, kMenuExtreme, x, y, ch, nullptr, "ic_extreme");
    ico_button *hard = load_icon(9, kMenuHard, x, y, ch, extreme, "ic_hard");
    ico_button *medium = load_icon(8, kMenuMedium, x, y, ch, hard, "ic_medium");
    // The chain runs easy, medium, hard, extreme, the same order as the codes 0 to 3 in
    // change_difficulty, because the switch takes difficulty_byte(3) as a child index. Changing
    // one order means changing the other.
    ico_button *easy = load_icon(3, kMenuEasy, x, y, ch, medium, "ic_easy");
    difficulty = new ico_switch_button(x, y, 0, difficulty_byte(3), easy, nullptr);
    append(difficulty);
    y += ch;

    append(load_icon(4, kMenuGamma, x, y, h, nullptr, "ic_gamma"));
    y += h;
    append(load_icon(5, kMenuVolume, x, y, h, nullptr, "ic_volume"));
    y += h;
    append(load_icon(11, kMenuMultiplayer, x, y, h, nullptr, "ic_multiplayer"));
    y += h;
    append(load_icon(6, kMenuQuit, x, y, h, nullptr, "ic_quit"));
    y += h;

    if (!list) return head;
    // The new buttons go behind the last one of the given list, and the head of that list stays
    // the head of the chain.
    ifield *end = list;
    while (end->next) end = end->next;
    end->next = head;
    return list;
}

void change_difficulty(LSymbol *level) {
    stop_replay();
    // Hard is the fallback, used for a null or unknown level as well.
    const char *name = "hard";
    int code = 2;
    if (level && level == l_easy) {
        name = "easy";
        code = 0;
    } else if (level && level == l_medium) {
        name = "medium";
        code = 1;
    } else if (level && level == l_extreme) {
        name = "extreme";
        code = 3;
    }
    // In a network game the change is only requested and the script's symbol is not touched here;
    // otherwise the symbol is set at once. The setting is saved either way.
    if (net_game()) {
        if (the_game) the_game->request_difficulty_change(static_cast<uint8_t>(code));
    } else if (l_difficulty && level) {
        l_difficulty->SetValue(level);
    }
    settings.gameplay.difficulty = name;
    if (!settings.Save()) std::fprintf(stderr, "Unable to save difficulty setting\n");
}

void menu_handler(Event &ev, InputManager *im) {
    // Raw key and mouse events pass by; only the messages the buttons have queued are acted on.
    // Quit falls through to the default, as main_menu handles it itself.
    if (ev.type != EVENT_WIDGET_MESSAGE || !the_game) return;
    switch (ev.message_id) {
    case kMenuLoad: load_saved_game(); break;
    case kMenuVolume:
        if (screen_services.audio_settings) screen_services.audio_settings();
        break;
    case kMenuReturn: the_game->set_state(run_state); break;
    case kMenuCredits: show_credits(im); break;
    case kMenuMultiplayer:
        if (screen_services.configure_multiplayer) {
            // A replay is stopped only when the setup screen returns true, but the game picture
            // and the buttons are drawn again in both cases.
            if (screen_services.configure_multiplayer()) stop_replay();
            the_game->draw(0);
            if (im) im->redraw();
        }
        break;
    case kMenuEditor:
        if (!net_game()) {
            stop_replay();
            the_game->set_editor_mode(true);
        }
        break;
    case kMenuStart: start_game(); break;
    case kMenuEasy:
    case kMenuMedium:
    case kMenuHard:
    case kMenuExtreme:
        // A client that is not the host cannot change the difficulty; its switch is disabled as
        // well.
        if (!net_game() || client_number() == 0) change_difficulty(difficulty_symbol(ev.message_id));
        break;
    case kMenuGamma:
        if (screen_services.video_settings) screen_services.video_settings();
        break;
    case kMenuGeneral:
        if (screen_services.general_settings) {
            screen_services.general_settings();
            if (im) im->redraw();
        }
        break;
    default: break;
    }
}

void main_menu() {
    if (!the_game || !wm || !main_screen) return;

    ico_button *load = nullptr;
    ico_switch_button *difficulty = nullptr;
    int y = 0, h = 0;
    ifield *chain = make_context_buttons(0, y, load);
    chain = make_default_buttons(0, y, chain, difficulty);
    // The Editor button goes in front, so the chain is editor, return, load, general, start,
    // difficulty, gamma, volume, multiplayer, quit.
    ico_button *editor = load_icon(2, kMenuEditor, 0, y, h, chain, "ic_editor");
    chain = editor;

    // Every button takes the Editor button's size.
    Layout L;
    {
        // The positions given while building were provisional; the final ones are set from this
        // size below.
        int x1, y1, x2, y2;
        editor->area(x1, y1, x2, y2);
        L.w = x2 - x1 + 1;
        L.h = y2 - y1 + 1;
    }
    const int m = settings.video.hires ? 2 : 1;
    L.x[0] = m;
    L.x[1] = xres - L.w - m;
    // Five rows centred vertically: a screen 200 high and buttons 20 high give a top of 50.
    L.top[0] = L.top[1] = (yres - 5 * L.h) / 2;
    // Column and row of each button, in chain order.
    ifield *buttons[10];
    {
        int i = 0;
        for (ifield *f = chain; f && i < 10; f = f->next) buttons[i++] = f;
    }
    // The names are bound by position in the chain, and the casts below rely on it. A button added
    // or moved in the chain has to be followed here and in `places`.
    ifield *editor_b = buttons[0], *return_b = buttons[1], *load_b = buttons[2], *general_b = buttons[3],
           *start_b = buttons[4], *diff_b = buttons[5], *gamma_b = buttons[6], *volume_b = buttons[7],
           *multi_b = buttons[8], *quit_b = buttons[9];
    const struct {
        ifield *f;
        int column, row;
    } places[10] = {{general_b, 0, 0}, {gamma_b, 0, 1}, {volume_b, 0, 2}, {multi_b, 0, 3}, {editor_b, 0, 4},
                    {return_b, 1, 0},  {diff_b, 1, 1},  {start_b, 1, 2},  {load_b, 1, 3},  {quit_b, 1, 4}};
    // Move is used rather than setting the position, because the difficulty switch must take its
    // children along.
    for (const auto &p : places) p.f->Move({L.x[p.column], L.top[p.column] + p.row * L.h});

    const bool network = net_game();
    static_cast<ico_button *>(multi_b)->enabled =
        net_services.transport_chosen && net_services.transport_chosen() ? 1 : 0;
    editor->enabled = network ? 0 : 1;
    // There is nothing to return to without a level.
    static_cast<ico_button *>(return_b)->enabled = current_level ? 1 : 0;
    difficulty->set_enabled(!network || client_number() == 0);
    static_cast<ico_button *>(start_b)->enabled = lobby_active() ? 0 : 1;

    load->enabled = load_enabled() ? 1 : 0;
    auto *im = new InputManager(main_screen, chain);
    im->allow_no_selections();
    im->clear_current();
    wm->flush_screen();

    // The cell the direction keys move from, starting at Return. Mouse movement does not change
    // it.
    int column = 1, row = 0;
    uint64_t last_activity = clock_ms();
    bool quit = false, chose_quit = false;
    while (!application_quit_requested()) {
        if (update_multiplayer_menu()) {
            // A client follows the host's difficulty. set_selection is true only when the child
            // really changed, so the menu is not redrawn on every update.
            if (net_game() && client_number() != 0 && difficulty->set_selection(difficulty_byte(3))) {
                im->redraw();
                wm->flush_screen();
            }
            if (lobby_active()) {
                // The co-op setting may change while the lobby is open, so Load is worked out
                // again and redrawn only on a difference.
                const int now = load_enabled() ? 1 : 0;
                if (now != load->enabled) {
                    load->enabled = now;
                    im->redraw();
                    wm->flush_screen();
                }
            }
        }

        Event ev;
        // Tells the checks further down whether `ev` was filled in this turn; without an event it
        // is still blank.
        bool took = false;
        if (event_pending()) {
            take_coalesced(ev, get_menu_event);
            took = true;
            if (quit_requested(ev)) {
                quit = true;
                break;
            }
            // The buttons see the event first and queue their messages; menu_handler gets those in
            // a later turn, as events of their own.
            im->handle_event(ev, nullptr);
            // Escape takes the same path as the Return button, and only when there is a level.
            if (key_press(ev, kEscape) && current_level) post_widget_message(kMenuReturn, nullptr);
            menu_handler(ev, im);
            // Taken after the handler, so time spent in a settings or load window does not count
            // as idle.
            last_activity = clock_ms();
            wm->flush_screen();
        } else {
            idle_wait(10);
        }

        if (clock_ms() - last_activity > kDemoIdleMs) {
            // Restarted before the attempt, so when no demo can be played the next try comes ten
            // seconds later and not in the next turn.
            last_activity = clock_ms();
            if (settings.gameplay.menu_demos && !lobby_active() && play_next_demo()) break;
        }

        NetConfigState *cfg = net_config();
        if (cfg && cfg->restart_state()) break;
        // Starting or loading a game sets this state inside menu_handler, and here the menu
        // notices it.
        if (the_game->state() == run_state) break;
        if (took && message(ev, kMenuReturn)) break;
        // Without an editor the Editor button changes nothing, and the menu stays.
        if (took && message(ev, kMenuEditor) && !net_game() && editor_services.toggle_edit_mode) break;
        if (took && message(ev, kMenuQuit)) {
            stop_replay();
            chose_quit = true;
            break;
        }

        if (took && ev.type == EVENT_KEY_DOWN) {
            bool moved = true;
            // Rows stop at 0 and 4 and do not wrap; left and right pick the column directly.
            if (key_bound(ev.key, "up", "up2")) {
                row = std::max(0, row - 1);
            } else if (key_bound(ev.key, "down", "down2")) {
                row = std::min(4, row + 1);
            } else if (key_bound(ev.key, "left", "left2")) {
                column = 0;
            } else if (key_bound(ev.key, "right", "right2")) {
                column = 1;
            } else {
                moved = false;
            }
            // The pointer is put in the middle of the cell. With a top of 50 and cells 20 high,
            // row 2 gives y = 50 + 40 + 10 = 100.
            if (moved && wm->event_source()) wm->event_source()->SetMousePos(L.centre(column, row));
        }
    }

    delete im;
    // Only a quit ends the session; leaving for a game, a demo or the editor does not.
    if (quit || chose_quit || application_quit_requested()) the_game->end_session();
}

void show_sell(int abortable) {
    if (!wm || !main_screen) return;
    // The hires credits come from the cache (which a cycle's end empties),
    // so no picture outlives its cycle.
    int hires_id = -1;
    if (settings.video.hires) {
        // Looked up in the file's directory first, so a data set without the hires picture falls
        // back to the script's pages.
        spec_directory *sd = sd_cache.get_spec_directory("art/fore/endgame.spe");
        if (sd && sd->find("credit_hires", SPEC_IMAGE))
            hires_id = cache.reg("art/fore/endgame.spe", "credit_hires", SPEC_IMAGE, 1);
    }

    LSymbol *screens = LSymbol::FindOrCreate("sell_screens");
    if (!bound(screens)) {
        // The default list is compiled in the permanent space, since the symbol holds on to it
        // after this call. The current space is put back right afterwards.
        LSpace *previous = LSpace::Current;
        LSpace::Current = &LSpace::Perm;
        const char *text = "((\"art/fore/endgame.spe\" . \"credit\"))";
        LObject *pages = LObject::Compile(text);
        screens->SetValue(pages);
        LSpace::Current = previous;
    }

    modal_loop_ran();
    // A small cleared picture takes the place of the pointer while the pages are shown.
    auto *blank = new image({2, 2});
    blank->clear(0);
    wm->event_source()->SetMouseShape(blank, {0, 0});

    bool quit = false;
    for (int i = 0; !quit && !application_quit_requested(); i++) {
        // Read again each page: the waits below may run lobby steps, which
        // may collect and move the list.
        LObject *list = screens->GetValue();
        if (!list || list->tag != LType::Cons || i >= static_cast<int>(static_cast<LList *>(list)->GetLength()))
            break;
        // With a hires picture every page shows it, and the list then decides only how many pages
        // there are.
        int id = hires_id;
        if (id < 0) id = cache.reg_object("art/help.spe", nth(i, list), SPEC_IMAGE, 1);
        fade_in(cache.img(id), 16);
        wm->flush_screen();
        Event ev;
        // Mouse clicks do not turn the page; only a key or a quit ends the wait.
        do {
            get_menu_event(ev);
        } while (ev.type != EVENT_KEY_DOWN && !quit_requested(ev));
        if (quit_requested(ev)) {
            pass_quit_on(ev);
            quit = true;
            break;
        }
        fade_out(16);
        // Tested after the fade out, so an abandoned page leaves the screen dark like the others.
        if (abortable && ev.key == kEscape) break;
    }

    if (c_normal >= 0) {
        // The pointer gets a copy, not the cache's own picture.
        if (image *cursor = cache.img(c_normal)) wm->event_source()->SetMouseShape(cursor->copy(), {1, 1});
    }
}

void help_handle_event(Event &ev) {
    // Keys that belong to a window are left to that window.
    if (ev.window || !the_game || ev.type != EVENT_KEY_DOWN) return;
    if (the_game->state() == help_state) {
        // The last page is shown before the pages close.
        if (ev.key == kEscape || page >= total_help_screens - 1) {
            the_game->set_state(run_state);
            the_game->draw(0);
        } else {
            // With three pages, keys on pages 0 and 1 turn to the next and a key on page 2 closes
            // the help.
            page++;
        }
        return;
    }
    if (ev.key != kF1 || total_help_screens <= 0) return;
    NetConfigState *cfg = net_config();
    // F1 does nothing while the network state is 1 or 2.
    if (cfg && (cfg->state == 1 || cfg->state == 2)) return;
    the_game->set_state(help_state);
    page = 0;
}

void draw_help() {
    // The page is checked against both the count and the list itself, as the two are kept
    // separately.
    if (!main_screen || page < 0 || page >= total_help_screens || page >= static_cast<int>(help_screens.size()))
        return;
    const int32_t id = help_screens[static_cast<size_t>(page)];
    image *im = id >= 0 ? cache.img(id) : nullptr;
    if (!im) return;
    const int w = im->Size().x, h = im->Size().y;
    const int x = xres / 2 - w / 2, y = yres / 2 - h / 2;
    main_screen->PutImage(im, {x, y});
    // Four black bars cover what the picture leaves free. A 300 by 180 picture on a 320 by 200
    // screen starts at (10, 10), so the left and top bars end at 9, the right one starts at 310
    // and the bottom one at 190.
    main_screen->Bar({0, 0}, {x - 1, yres}, 0);
    main_screen->Bar({0, 0}, {xres, y - 1}, 0);
    main_screen->Bar({x + w, y}, {xres, yres}, 0);
    main_screen->Bar({x, y + h}, {x + w, yres}, 0);
}

}  // namespace ferox
