/*
 * Turns a grid of numbered buttons into a slot number, and works out the file names of the save
 * games. load_number_icons fills save_buts and has to run first, because both windows return 0
 * while that table is incomplete. load_game reads the thumbnails before it opens its window, then
 * maps button messages, pointer moves and keys to a slot or a preview; get_save_spot opens its
 * window only when slot 15 is in use. The rotating names depend on last_save_game_number alone and
 * do not look at the files on disk.
 */
#include "screens/save_slots.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bindings/language.h"
#include "bindings/symbols.h"
#include "gui/window.h"
#include "media/file.h"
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
#include "shell/game.h"
#include "world/cache.h"

namespace ferox {

int32_t save_buts[kSlotIcons] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

constexpr const char *kIconFile = "art/icons.spe";
constexpr int kChooseSlot = 3000, kSlotFocus = 3100, kSlotMessagesEnd = 3200;
constexpr int kEscape = 27;
constexpr int kThumbW = 160, kThumbH = 100;

int top_border() { return frame_top() + (wm && wm->font() ? wm->font()->Height() : 0); }

// Centred on the screen, or at 0 when it does not fit with room to spare.
int centred(int screen, int borders, int inner) {
    const int d = screen - borders - inner;
    return d < 2 ? 0 : d / 2;
}

// Slot 1's first picture sets the cell size for the whole grid. A zero size means there is no
// picture, and the callers must stop on it, since load_game later divides by these values.
vx::Vec2<int> cell_size() {
    image *im = save_buts[0] >= 0 ? cache.img(save_buts[0]) : nullptr;
    return im ? im->Size() : vx::Vec2<int>(0, 0);
}

// The fifteen slot buttons, slot 1 first; three columns of five.  A slot
// that cannot be chosen is disabled and has no focus message.
ifield *make_slot_buttons(const bool enabled[kSaveSlots], vx::Vec2<int> cell) {
    ifield *chain = nullptr;
    // Runs backwards because each button is given the one built before it as its successor, so the
    // chain returned starts at slot 1. Index 7, slot 8, lands in column 1, row 2 and uses entries
    // 21 to 23 of save_buts.
    for (int i = kSaveSlots - 1; i >= 0; i--) {
        auto *b = new ico_button(cell.x * (i / 5), cell.y * (i % 5), kChooseSlot + i, save_buts[3 * i],
                                 save_buts[3 * i], save_buts[3 * i + 1], save_buts[3 * i + 2], chain,
                                 enabled[i] ? kSlotFocus + i : -1, nullptr);
        b->enabled = enabled[i] ? 1 : 0;
        chain = b;
    }
    return chain;
}

bool slot_file_exists(int slot) {
    std::unique_ptr<bFILE> fp(open_file(save_slot_path(slot).c_str(), "rb"));
    return !fp->open_failure();
}

}  // namespace

bool slot_icons_complete() {
    for (int32_t id : save_buts)
        if (id < 0) return false;
    return true;
}

void load_number_icons() {
    std::fill(std::begin(save_buts), std::end(save_buts), -1);
    spec_directory *sd = sd_cache.get_spec_directory(kIconFile);
    for (int n = 1; n <= kSlotIcons; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "nums%04d.pcx", n);
        // The name is looked up before cache.reg is called, since the cache ends the program on a
        // file it cannot register. Returning here leaves the remaining ids at -1, which makes
        // slot_icons_complete false.
        if (!sd || !sd->find(name, SPEC_IMAGE)) {
            std::printf("File not found in cache: %s. Stopping further loading.\n", name);
            return;
        }
        save_buts[n - 1] = cache.reg(kIconFile, name, SPEC_IMAGE, 1);
    }
}

std::string save_slot_path(int slot) { return get_save_path(slot - 1); }

int show_load_icon() {
    for (int s = 1; s <= kSaveSlots; s++)
        if (slot_file_exists(s)) return 1;
    return 0;
}

image *read_slot_thumbnail(int slot, int max_width, int max_height) {
    std::unique_ptr<bFILE> fp(open_file(save_slot_path(slot).c_str(), "rb"));
    if (fp->open_failure()) return nullptr;
    spec_directory sd(fp.get());
    spec_entry *e = sd.find("thumb nail", SPEC_IMAGE);
    // Two 16-bit numbers, width and height, come first in the entry, so anything under 4 bytes is
    // too short, and e->size - 4 below cannot drop under zero.
    if (!e || e->damaged || e->size < 4) return nullptr;
    // The size is checked before anything is allocated: the file may come
    // from another machine.
    if (fp->seek(static_cast<long>(e->offset), SEEK_SET) < 0) return nullptr;
    const int w = fp->read_uint16(), h = fp->read_uint16();
    if (w <= 0 || h <= 0 || w > max_width || h > max_height) return nullptr;
    // At least one byte per pixel has to follow the sizes: 160 x 100 needs 16000 bytes, an entry
    // of 16004 or more. The product is taken in 64 bits so that it cannot wrap.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > e->size - 4) return nullptr;
    auto *im = new image(fp.get(), e);
    if (im->Size().x != w || im->Size().y != h) {
        delete im;
        return nullptr;
    }
    return im;
}

namespace {

// The preview box: the window's dark colour around its background, the
// thumbnail centred inside.
void draw_preview(Qwindow *win, vx::Vec2<int> pos, vx::Vec2<int> size, image *thumb) {
    image *s = win->m_surf;
    s->Bar(pos, pos + size - vx::Vec2<int>(1, 1), static_cast<unsigned char>(wm->dark_color()));
    s->Bar(pos + vx::Vec2<int>(1, 1), pos + size - vx::Vec2<int>(2, 2), static_cast<unsigned char>(win->m_backg));
    if (thumb) {
        const vx::Vec2<int> inner = size - vx::Vec2<int>(2, 2);
        s->PutImage(thumb, pos + vx::Vec2<int>(1, 1) + (inner - thumb->Size()) / 2);
    }
}

// Moves the keyboard pointer one cell for the direction keys; true when
// the key is one of them (the mouse pointer then goes there).
bool move_keyboard_pointer(int key, vx::Vec2<int> &kp, vx::Vec2<int> origin, vx::Vec2<int> cell) {
    auto bound = [key](const char *a, const char *b) {
        return key == get_key_binding(a, 0) || key == get_key_binding(b, 0);
    };
    const vx::Vec2<int> grid(3 * cell.x, 5 * cell.y);
    if (bound("left", "left2")) {
        // kp sits at a cell's centre, so these tests stop it at the grid's edge: with cells 32
        // wide it moves through 16, 48 and 80 from the origin, and 112 is refused because the grid
        // ends at 96. A refused step still counts as a direction key.
        if (kp.x - cell.x > origin.x) kp.x -= cell.x;
    } else if (bound("right", "right2")) {
        if (kp.x + cell.x < origin.x + grid.x) kp.x += cell.x;
    } else if (bound("up", "up2")) {
        if (kp.y - cell.y > origin.y) kp.y -= cell.y;
    } else if (bound("down", "down2")) {
        if (kp.y + cell.y < origin.y + grid.y) kp.y += cell.y;
    } else {
        return false;
    }
    if (wm && wm->event_source()) wm->event_source()->SetMousePos(kp);
    return true;
}

// Waits for the window's next event; false when a quit is requested with
// nothing queued: the game may have taken the quit event already (a script
// asked for a slot in the tick the window was closed), and no input may
// ever come again.
bool wait_for_event() {
    while (!event_pending()) {
        if (application_quit_requested()) return false;
        idle_wait(10);
    }
    return true;
}

bool is_message(const Event &ev, int from, int to) {
    return ev.type == EVENT_WIDGET_MESSAGE && ev.message_id >= from && ev.message_id < to;
}

}  // namespace

// Gives up before the window exists when the pictures are missing or no slot can be offered. After
// that, result stays at -1 until an event decides it, and every way out of the loop passes the
// close_window call at the end.
int load_game(int save_mode, const char *title) {
    if (!wm || !slot_icons_complete()) return 0;
    const vx::Vec2<int> cell = cell_size();
    if (cell.x <= 0 || cell.y <= 0) return 0;
    const vx::Vec2<int> grid(3 * cell.x, 5 * cell.y);
    const int lr = frame_left() + frame_right(), tb = top_border() + frame_bottom();
    // A thumbnail must leave the window on the screen.
    const int max_w = xres - lr - grid.x - 7, max_h = yres - tb - 2;

    std::unique_ptr<image> thumbs[kSaveSlots];
    vx::Vec2<int> largest(kThumbW, kThumbH);
    bool any = false, enabled[kSaveSlots] = {};
    for (int i = 0; i < kSaveSlots; i++) {
        thumbs[i].reset(read_slot_thumbnail(i + 1, max_w, max_h));
        // In save mode a slot without a readable thumbnail gets a placeholder picture, and since
        // only slots with a picture are enabled, this is what makes each of them choosable.
        if (!thumbs[i] && save_mode) {
            thumbs[i] = std::make_unique<image>(vx::Vec2<int>(kThumbW, kThumbH));
            thumbs[i]->clear(0);
            if (console_font) console_font->PutString(thumbs[i].get(), {0, 0}, symbol_str("no_saved"), -1);
        }
        if (thumbs[i]) {
            largest.x = std::max(largest.x, thumbs[i]->Size().x);
            largest.y = std::max(largest.y, thumbs[i]->Size().y);
            enabled[i] = any = true;
        }
    }
    if (!any) return 0;

    modal_loop_ran();
    // The 7 is a gap of 5 plus the preview's frame of 2, matching the 7 taken off max_w: the
    // widest thumbnail accepted makes the window exactly as wide as the screen.
    const vx::Vec2<int> inner(grid.x + largest.x + 7, std::max(grid.y, largest.y + 2));
    Qwindow *win = wm->CreateWindow({centred(xres, lr, inner.x), centred(yres, tb, inner.y)}, inner,
                                    make_slot_buttons(enabled, cell), title);
    const vx::Vec2<int> box_size = largest + vx::Vec2<int>(2, 2);
    // Drawing uses positions on the window's own surface, where the client area begins at m_deco,
    // while origin below adds m_pos as well because pointer positions are relative to the screen.
    const vx::Vec2<int> box_pos(win->m_deco.x + grid.x + 5, win->m_deco.y + (inner.y - box_size.y) / 2);
    draw_preview(win, box_pos, box_size, nullptr);
    int shown = -1;

    const vx::Vec2<int> origin = win->m_pos + win->m_deco;
    vx::Vec2<int> kp = origin + cell / 2;
    int result = -1;
    while (result < 0) {
        if (!wait_for_event()) {
            result = 0;
            break;
        }
        wm->flush_screen();
        Event ev;
        take_coalesced(ev, get_window_event);
        if (quit_requested(ev)) {
            pass_quit_on(ev);
            result = 0;
        } else if (is_message(ev, kChooseSlot, kSlotFocus)) {
            result = ev.message_id - (kChooseSlot - 1);
        } else if (is_message(ev, kSlotFocus, kSlotMessagesEnd) || ev.type == EVENT_POINTER_MOTION) {
            const vx::Vec2<int> p =
                ev.type == EVENT_POINTER_MOTION ? ev.mouse_pos : wm->event_source()->GetMousePos();
            const vx::Vec2<int> r = p - origin;
            int index = -1;
            // The signs are tested first because integer division rounds toward zero and would put
            // -5 in column 0. With 32 x 20 cells the point (40, 50) is column 1, row 2: index 7,
            // slot 8.
            if (r.x >= 0 && r.x < grid.x && r.y >= 0 && r.y < grid.y) index = (r.x / cell.x) * 5 + r.y / cell.y;
            if (index >= 0 && index < kSaveSlots && thumbs[index]) {
                if (shown != index) draw_preview(win, box_pos, box_size, thumbs[index].get());
                shown = index;
            } else if (shown != -1) {
                draw_preview(win, box_pos, box_size, nullptr);
                shown = -1;
            }
        } else if (ev.type == EVENT_CLOSE_WINDOW && ev.window == win) {
            result = 0;
        } else if (ev.type == EVENT_KEY_DOWN) {
            if (ev.key == kEscape)
                result = 0;
            else
                move_keyboard_pointer(ev.key, kp, origin, cell);
        }
    }
    wm->close_window(win);
    return result;
}

std::string get_savegame_name() {
    // The second modulo brings negative numbers into range: 7 gives save0008.spe and stores 8, 15
    // wraps to save0001.spe, and -1 gives save0015.spe.
    const int turn = ((last_save_game_number % kSaveSlots) + kSaveSlots) % kSaveSlots;
    char name[32];
    std::snprintf(name, sizeof name, "save%04d.spe", turn + 1);
    // Kept within one round of the slots, so that it never overflows.
    last_save_game_number = turn + 1;
    return name;
}

std::string last_savegame_name() {
    const int turn = ((last_save_game_number % kSaveSlots) + kSaveSlots - 1) % kSaveSlots;
    return save_slot_path(turn + 1);
}

int get_save_spot() {
    int free_slot = 0;
    // Walks down until a file opens, so free_slot ends one above the highest used slot. With 1, 2
    // and 5 in use the answer is 6 and the gaps at 3 and 4 are passed over; with none in use it is
    // 1.
    for (int n = kSaveSlots; n >= 1; n--) {
        if (FILE *f = prefix_fopen(save_slot_path(n).c_str(), "rb")) {
            std::fclose(f);
            break;
        }
        free_slot = n;
    }
    if (free_slot) return free_slot;

    if (!wm || !slot_icons_complete()) return 0;
    const vx::Vec2<int> cell = cell_size();
    if (cell.x <= 0 || cell.y <= 0) return 0;
    const vx::Vec2<int> grid(3 * cell.x, 5 * cell.y);
    const int lr = frame_left() + frame_right(), tb = top_border() + frame_bottom();
    bool all[kSaveSlots];
    std::fill(std::begin(all), std::end(all), true);
    modal_loop_ran();
    Qwindow *win = wm->CreateWindow({centred(xres, lr, grid.x), centred(yres, tb, grid.y)}, grid,
                                    make_slot_buttons(all, cell), symbol_str("SAVE"));
    int result = -1;
    while (result < 0) {
        if (!wait_for_event()) {
            result = 0;
            break;
        }
        wm->flush_screen();
        Event ev;
        get_window_event(ev);
        if (quit_requested(ev)) {
            pass_quit_on(ev);
            result = 0;
        } else if (is_message(ev, kChooseSlot, kSlotFocus)) {
            result = ev.message_id - (kChooseSlot - 1);
        } else if ((ev.type == EVENT_CLOSE_WINDOW && ev.window == win) ||
                   (ev.type == EVENT_KEY_DOWN && ev.key == kEscape)) {
            result = 0;
        }
    }
    wm->close_window(win);
    // The loop above took the key events while the window was open, so the game's record of held
    // keys may be out of date and is cleared before play goes on.
    if (the_game) the_game->clear_keys();
    reset_input_sources();
    return result;
}

}  // namespace ferox
