// The editor's share of the input pass: panning, the editing states, the
// screenshot keys, the single-key commands and linking with Left Control.

#include <cstdio>
#include <string>

#include "bindings/language.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "editor/prefs.h"
#include "gui/window.h"
#include "media/image.h"
#include "media/keys.h"
#include "media/palette.h"
#include "media/pcx.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/sound.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/game.h"
#include "world/game_palette.h"
#include "world/services.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

namespace {

// Before the game object exists there is nothing to repaint, so the request is dropped.
void redraw() {
    if (the_game) the_game->request_redraw();
}

vx::Vec2<int> world_at(vx::Vec2<int> screen) {
    // Without a running game there is no view to convert through, so the screen position comes
    // back unchanged.
    return the_game ? the_game->MouseToGame(screen) : screen;
}

void show_text(const char *symbol) {
    if (the_game) the_game->show_help(symbol_str(symbol));
}

// The effects the editor plays itself: at half the effect volume, centred.
void play_editor_sound(int32_t id) {
    // A negative id stands for a sound that was not registered, so it must be turned away before
    // the cache is asked for it.
    if (id < 0 || !sound_is_initialized()) return;
    if (sound_effect *e = cache.sfx(id)) e->play(static_cast<float>(settings.audio.sound_volume * 0.5), 1.0f, 128);
}

bool button_event(const Event &ev) { return ev.type == EVENT_MOUSE_BUTTON; }
bool key_pressed(const Event &ev, int key) { return ev.type == EVENT_KEY_DOWN && ev.key == key; }

// The light's marker box: the first marker's size, centred on the light.
vx::Vec2<int> marker_size() {
    // A missing marker image gives a zero size, which light_at reads as "no light can be picked".
    if (!cache_image_ok(light_buttons[0])) return {0, 0};
    return cache.img(light_buttons[0])->Size();
}

light_source *light_at(vx::Vec2<int> w) {
    const vx::Vec2<int> m = marker_size();
    if (m.x <= 0 || m.y <= 0) return nullptr;
    // The box is half-open: a marker 10 wide on a light at x 100 covers 95 to 104. Where markers
    // overlap, the light that comes first in the list wins.
    for (light_source *l = first_light_source; l; l = l->next)
        if (w.x >= l->x - m.x / 2 && w.x < l->x - m.x / 2 + m.x && w.y >= l->y - m.y / 2 &&
            w.y < l->y - m.y / 2 + m.y)
            return l;
    return nullptr;
}

// The ai type a key chooses ('0'..'9', then the shifted digits of a US
// keyboard from ')' 10 to '(' 19); -1 for another key.
int aitype_of_key(int key) {
    if (key >= '0' && key <= '9') return key - '0';
    static const char shifted[] = ")!@#$%^&*(";
    // The index in the string gives the type, so '#' at index 3 chooses 13. The bound of 10 keeps
    // the string's terminator out of the comparison.
    for (int i = 0; i < 10; i++)
        if (key == shifted[i]) return 10 + i;
    return -1;
}

void move_object_to(game_object *o, int x, int y) {
    // The scope object lives until the function returns, so both coordinate writes fall inside it.
    // Moves made from this file go through here for that reason.
    const pose_change_scope reported(o);
    o->x = x;
    o->y = y;
}

// A screenshot of the whole screen with the palette (relative names go to
// the save directory).
void write_screenshot(const char *name) {
    if (!main_screen || !pal) return;
    if (!write_PCX(main_screen, pal, name)) std::fprintf(stderr, "Unable to write %s\n", name);
}

}  // namespace

// Gives code outside this file the same key table that run_key uses, including -1 for keys that
// choose no type.
int aitype_for_key(int key) { return aitype_of_key(key); }

// The stages run in a fixed order and an earlier one can keep the event from the later ones.
// Panning comes first and turns what it uses into EVENT_NONE, so whoever reads the event
// afterwards finds nothing to act on. The menu, the console and step_state instead end the pass by
// returning.
void dev_controll::handle_event(Event &ev) {
    // 1. The link being drawn follows the pointer.
    if (link_object && (dlast.x != last_link_x || dlast.y != last_link_y)) {
        // Remembering the position limits this to one redraw per pointer change. dlast is
        // refreshed further down, in step 7, so the value compared here comes from an earlier
        // event.
        last_link_x = dlast.x;
        last_link_y = dlast.y;
        redraw();
    }
    // 2. Panning with the middle button.
    if (panning) {
        if (ev.mouse_buttons & MOUSE_MIDDLE) {
            if (ev.type == EVENT_POINTER_MOTION && the_game) {
                // Anchor minus pointer makes the view move against the drag: from x 100 to x 90 it
                // pans by 10. The anchor then moves to the pointer, so each motion passes on just
                // its own increment.
                the_game->pan_editor_view(pan_anchor.x - ev.mouse_pos.x, pan_anchor.y - ev.mouse_pos.y);
                pan_anchor = ev.mouse_pos;
            }
        } else {
            // The button's state is tested rather than a release event, so panning ends at the
            // first event that arrives with the middle button up. That event is used up as well.
            panning = false;
            set_pointer(c_normal, {1, 1});
        }
        ev.type = EVENT_NONE;
        return;
    }
    // 3.
    if ((dev & 1) && button_event(ev) && (ev.mouse_buttons & MOUSE_MIDDLE) && !ev.window) {
        // Panning starts only in edit mode and outside any window. From here until the button is
        // up, the block above takes the events before the menu, the console or the editing states
        // see them.
        panning = true;
        pan_anchor = ev.mouse_pos;
        set_pointer(c_target, {4, 4});
        ev.type = EVENT_NONE;
        return;
    }
    // 4. The menu bar.
    if (dev_menu && dev_tools.menu_handle_event && dev_tools.menu_handle_event(ev)) return;
    // 5.
    if (!current_level) return;
    // 6. The user palettes.
    if (dev_tools.palettes_handle_event) dev_tools.palettes_handle_event(*this, ev);
    // 7.
    if (ev.type == EVENT_POINTER_MOTION) dlast = ev.mouse_pos;
    // 8. The console (its close box hides it).
    if (dev_console && ev.type == EVENT_CLOSE_WINDOW && ev.window && ev.window == dev_console->window()) {
        dev_console->hide();
        return;
    }
    // Events the console takes stop here, so letters typed into it do not also run as single-key
    // commands.
    if (dev_console && dev_console->handle_event(ev)) return;
    // 9. Screenshots.
    if (ev.type == EVENT_KEY_DOWN) {
        if (ev.key == JK_F2) {
            write_screenshot("scrnshot.pcx");
        } else if (ev.key == JK_F3) {
            char name[32];
            // The name uses the counter before it advances: 7 writes shot0007.pcx and leaves 8 for
            // the next one. At 9999 the counter stays put, so later shots replace that last file.
            std::snprintf(name, sizeof name, "shot%04d.pcx", static_cast<int>(screen_shot_on));
            if (screen_shot_on < 9999) screen_shot_on++;
            write_screenshot(name);
        } else if (ev.key == JK_F5) {
            // -1 means no sequence is being recorded, and 0 starts one from its first frame.
            if (sshot_fcount == -1) {
                sshot_fcount = 0;
                show_text("seqs_on");
            } else {
                sshot_fcount = -1;
                show_text("seqs_off");
            }
        }
    }
    // 10. The states, then the event by its type.
    if (step_state(ev)) return;
    switch (ev.type) {
    case EVENT_CLOSE_WINDOW:
        if (dev_tools.close_window) dev_tools.close_window(*this, ev);
        break;
    case EVENT_WIDGET_MESSAGE:
        // This one message is answered here even when no message entry is filled in. The other ids
        // are passed on to the tool windows.
        if (ev.message_id == ID_TOGGLE_CONSOLE) {
            if (dev_console) {
                if (dev_console->shown())
                    dev_console->hide();
                else
                    dev_console->show();
            }
        } else if (dev_tools.message) {
            dev_tools.message(*this, ev);
        }
        break;
    case EVENT_KEY_DOWN:
        run_key(ev);
        break;
    case EVENT_KEY_UP:
        if (ev.key == JK_CTRL_L) link_release();
        break;
    default:
        break;
    }
}

// Runs for every event that gets this far, before the dispatch by type, so selected_object is up
// to date when run_key or link_release reads it. It returns true only where a key or click has
// done its work; motions and plain selection return false and go on to the dispatch.
bool dev_controll::step_state(Event &ev) {
    const vx::Vec2<int> w = world_at(ev.mouse_pos);
    switch (state) {
    case DEV_CREATE:
        // The press that made the object may still be held. Waiting for every button to be up
        // keeps that same press from dropping the object at once.
        if (!ev.mouse_buttons) state = DEV_MOVING;
        break;
    case DEV_MOVING:
        // The object can be forgotten while it is being moved, so a null pointer ends the move
        // instead of being followed.
        if (!edit_object) {
            state = DEV_SELECT;
            break;
        }
        if (ev.type == EVENT_POINTER_MOTION) {
            move_object_to(edit_object, snap_x(w.x), snap_y(w.y));
            redraw();
        } else if (key_pressed(ev, 'd')) {
            // Drops the object: try_move is asked for a fall of up to 100, and the object is then
            // lowered by whatever is left in yv.
            int32_t xv = 0, yv = 100;
            edit_object->try_move(edit_object->x, edit_object->y, xv, yv, 1);
            move_object_to(edit_object, edit_object->x, edit_object->y + yv);
            state = DEV_SELECT;
            edit_object = selected_object = nullptr;
            redraw();
            // The key has to end here, because run_key takes 'd' as the delete command.
            return true;
        } else if (button_event(ev) && (ev.mouse_buttons & MOUSE_LEFT) && !ev.window) {
            // The click that puts the object down is still held, so the state waits for the
            // release. Going straight to DEV_SELECT would let the same press select or paint.
            state = DEV_MOUSE_RELEASE;
            edit_object = selected_object = nullptr;
            redraw();
            return true;
        }
        break;
    case DEV_SELECT: {
        if (!(dev & 1)) break;
        game_object *old_object = selected_object;
        light_source *old_light = selected_light;
        // The selection is worked out again for each event from what lies under the pointer. Over
        // a window it stays null, so keys pressed there act on no object, while selected_light
        // keeps its value for the light window.
        selected_object = nullptr;
        if (ev.window) {
            if (old_object || old_light) redraw();
            // The light-edit window's own fields and buttons take its clicks:
            // opening it again under them would throw away what was typed.
            if (button_event(ev) && ev.mouse_buttons && selected_light && ev.window != ledit &&
                dev_tools.open_light_edit)
                dev_tools.open_light_edit(*this, selected_light);
            break;
        }
        // While this bit is set nothing under the pointer is picked, neither object nor light, so
        // clicks go through to the tile painting below.
        if (dev & 0x200) {
            selected_light = nullptr;
        } else {
            // Objects are looked for only while bit 8 is set. An object hides a light at the same
            // place, so at most one of the two is selected.
            if (dev & 8) selected_object = current_level->find_object(w.x, w.y);
            selected_light = selected_object ? nullptr : light_at(w);
        }
        if (selected_object != old_object || selected_light != old_light) redraw();
        if (edit_mode == ID_AREA_SELECT) {
            if (dev_tools.area_handle_input) dev_tools.area_handle_input(*this, ev);
        } else if (edit_mode == ID_PICK_MODE) {
            if (dev_tools.pick_handle_input) dev_tools.pick_handle_input(*this, ev);
        }
        // The test is on held buttons, not on a press event, so motions with a button down pass
        // too and a drag paints a stroke of tiles.
        if (!ev.mouse_buttons) break;
        if (selected_object) {
            // While one object is being edited, a click on a different one first adds it to the
            // edited object's links. The comparison keeps an object from being linked to itself.
            if (edit_object && edit_object != selected_object) edit_object->add_object(selected_object);
            if (dev_tools.open_object_edit) dev_tools.open_object_edit(*this, selected_object);
        } else if (selected_light) {
            if (dev_tools.open_light_edit) dev_tools.open_light_edit(*this, selected_light);
        } else if (edit_mode == ID_PIXEL_MODE && w.x >= 0 && w.y >= 0 && the_game) {
            // One paint per event, and only on a layer that is shown: a
            // hidden foreground is not painted blind (raise_all keeps its
            // raised bit, which the game's own tile writer would drop).
            if ((dev & 2) && (ev.mouse_buttons & MOUSE_LEFT)) {
                const vx::Vec2<int> t = the_game->GetFgTile(ev.mouse_pos);
                level *lev = current_level;
                if (t.x >= 0 && t.y >= 0 && t.x < lev->fg_width && t.y < lev->fg_height) {
                    // The low 14 bits hold the tile number and 0x4000 is the raised bit: tile 5 is
                    // written as 0x4005 with raise_all on and as 5 without it.
                    const uint16_t tile = static_cast<uint16_t>((cur_fg & 0x3fff) | (raise_all ? 0x4000 : 0));
                    if (lev->get_fg(t.x, t.y) != tile) {
                        lev->put_fg(t.x, t.y, tile);
                        redraw();
                    }
                }
            }
            if ((dev & 4) && (ev.mouse_buttons & MOUSE_RIGHT)) {
                const vx::Vec2<int> t = the_game->GetBgTile(ev.mouse_pos);
                level *lev = current_level;
                if (t.x >= 0 && t.y >= 0 && t.x < lev->bg_width && t.y < lev->bg_height &&
                    lev->get_bg(t.x, t.y) != (cur_bg & 0x3fff)) {
                    lev->put_bg(t.x, t.y, static_cast<uint16_t>(cur_bg & 0x3fff));
                    redraw();
                }
            }
        }
        break;
    }
    case DEV_MOUSE_RELEASE:
        if (!ev.mouse_buttons) state = DEV_SELECT;
        break;
    case DEV_MOVE_LIGHT: {
        light_source *l = edit_light;
        // The light may have left the level during the move, so the pointer is checked at each
        // event.
        if (!l) {
            state = DEV_MOUSE_RELEASE;
            break;
        }
        if (ev.type == EVENT_POINTER_MOTION) {
            l->x = snap_x(w.x);
            l->y = snap_y(w.y);
            // calc_range follows each change of position, radius or shift, both here and after the
            // keys below. A new way to change the light needs the same call.
            l->calc_range();
            redraw();
        } else if (ev.type == EVENT_KEY_DOWN) {
            // Lights of type 9 use the keys differently: plus and minus change r1 within 0 to 64
            // instead of r2, and the arrows work in the opposite sense, with shifts stopping at 1
            // rather than 0.
            const bool rect = l->type == 9;
            bool used = true;
            switch (ev.key) {
            case '+':
                if (rect) {
                    if (l->r1 < 64) l->r1++;
                } else {
                    l->r2++;
                }
                break;
            case '-':
                if (rect) {
                    if (l->r1 > 0) l->r1--;
                } else if (l->r2 - 1 > l->r1 + 1) {
                    // Keeps r2 at least 2 above r1: with r1 at 10, an r2 of 13 can shrink to 12,
                    // but there 11 > 11 fails and it stays.
                    l->r2--;
                }
                break;
            case JK_UP:
                if (rect) l->yshift++;
                else if (l->yshift > 0) l->yshift--;
                break;
            case JK_DOWN:
                if (!rect) l->yshift++;
                else if (l->yshift > 1) l->yshift--;
                break;
            case JK_LEFT:
                if (!rect) l->xshift++;
                else if (l->xshift > 1) l->xshift--;
                break;
            case JK_RIGHT:
                if (rect) l->xshift++;
                else if (l->xshift > 0) l->xshift--;
                break;
            default:
                // Keys with no meaning for the light fall through to run_key, so the ordinary
                // commands still work during the move.
                used = false;
                break;
            }
            if (used) {
                l->calc_range();
                redraw();
                return true;
            }
        } else if (button_event(ev) && (ev.mouse_buttons & MOUSE_LEFT) && !ev.window) {
            state = DEV_MOUSE_RELEASE;
            return true;
        }
        break;
    }
    case DEV_DRAG_AREA_TOP:
    case DEV_DRAG_AREA_BOTTOM: {
        // The area is looked up again at each event because replacing the level takes its areas
        // away during a drag.
        area_controller *a = live_area();
        if (!a) {
            state = DEV_SELECT;
            break;
        }
        if (state == DEV_DRAG_AREA_TOP) {
            if (w.x < a->x + a->w && w.y < a->y + a->h && (w.x != a->x || w.y != a->y)) {
                a->x = w.x;
                a->y = w.y;
                redraw();
            }
        } else if (w.x > a->x && w.y > a->y) {
            // The size is measured from the fixed corner: an area at x 40 with the pointer at 100
            // gets a width of 60. The test above keeps both sizes at 1 or more.
            a->w = w.x - a->x;
            a->h = w.y - a->y;
            redraw();
        }
        // Only a button event with every button up ends the drag.
        if (button_event(ev) && !ev.mouse_buttons) {
            a->active = 0;
            state = DEV_SELECT;
            redraw();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// Keys act on the object or light that step_state has just found under the pointer. The caller
// must also have made sure of current_level, which 'n' uses without a check.
void dev_controll::run_key(Event &ev) {
    if (ev.type != EVENT_KEY_DOWN) return;
    const int key = ev.key;
    // Keys over a window: the tile windows' own keys; other keys count only
    // over the foreground window, the palette menu or a user palette.
    if (ev.window) {
        // A tile window gets the first chance at its key. One it does not use goes on to the test
        // below, which the foreground window passes and the background window does not.
        if ((ev.window == forew || ev.window == backw) && dev_tools.tile_window_key &&
            dev_tools.tile_window_key(*this, ev))
            return;
        const bool passes = ev.window == forew || ev.window == pmenu_win ||
                            (dev_tools.is_palette_window && dev_tools.is_palette_window(*this, ev.window));
        if (!passes) return;
    }
    game_object *sel = selected_object;
    // Digits and their shifted signs are taken before the switch, so a case for one of them there
    // would never be reached.
    if (aitype_of_key(key) >= 0) {
        command("set_aitype", ev);
        // The game's own use of '9' (a debugging switch) stays out of the
        // editor.
        if (key == '9' && (dev & 1)) ev.type = EVENT_NONE;
        return;
    }
    switch (key) {
    case ' ':
        if (!(dev & 1)) break;
        if (sel) {
            // The window is closed before edit_object is set, so the move gets the picked object
            // whatever closing does to that pointer.
            if (dev_tools.close_object_edit) dev_tools.close_object_edit(*this);
            edit_object = sel;
            command("move", ev);
        } else if (selected_light) {
            if (dev_tools.close_light_edit) dev_tools.close_light_edit(*this);
            edit_light = selected_light;
            command("move_light", ev);
        }
        break;
    case '.':
        // The type indexes object_names, so both -1 (nothing created yet) and a number past the
        // end of the table must be refused.
        if (last_created_type >= 0 && last_created_type < static_cast<int>(object_names.size())) {
            const std::string line = "create " + object_names[static_cast<size_t>(last_created_type)];
            command(line.c_str(), ev);
            // With no button held, the next event that reaches step_state turns this into
            // DEV_MOVING and the new object follows the pointer.
            state = DEV_CREATE;
            // Switches on edit mode together with bit 8, without which step_state would not find
            // objects under the pointer.
            dev |= 0x9;
        }
        break;
    case '<': command("to_back", ev); break;
    case '>': command("to_front", ev); break;
    case 'A':
        if (sel) {
            if (wm && wm->event_source()) wm->event_source()->Push(Event(3204, nullptr));
            if (dev_tools.open_ai_window) dev_tools.open_ai_window(*this, sel);
        }
        break;
    case 'C':
        // Objects that have a controller are not copied.
        if (sel && !sel->controller) {
            copy_object = sel;
            if (wm && wm->event_source()) wm->event_source()->Push(Event(3213, nullptr));
        }
        break;
    case 'K':
    case 'k':
        if (sel && sel->object_link_count > 0) {
            // 'K' removes the last link and 'k' the first: with three links these are index 2 and
            // index 0. The count test above rules out an index of -1.
            sel->remove_object(sel->get_object(key == 'K' ? sel->object_link_count - 1 : 0));
            redraw();
        }
        break;
    case 'L': if (dev_tools.toggle_layers) dev_tools.toggle_layers(*this); break;
    case '[': command("fg_add -1", ev); break;
    case ']': command("fg_add 1", ev); break;
    case '`': command("fg_select", ev); break;
    case 'a': if (dev_tools.toggle_toolbar) dev_tools.toggle_toolbar(*this); break;
    case 'b': if (dev_tools.toggle_bg_window) dev_tools.toggle_bg_window(*this); break;
    case 'c': command("center", ev); break;
    case 'd':
        command("delete", ev);
        redraw();
        break;
    case 'f': if (dev_tools.toggle_fg_window) dev_tools.toggle_fg_window(*this); break;
    case 'i':
        fg_reversed = !fg_reversed;
        if (prop) prop->set("fg_reversed", fg_reversed ? 1.0 : 0.0);
        // Toggling twice closes the open window and opens it again, so that it is built with the
        // new order. A closed window is left closed.
        if (forew && dev_tools.toggle_fg_window) {
            dev_tools.toggle_fg_window(*this);
            dev_tools.toggle_fg_window(*this);
        }
        break;
    case 'l': if (dev_tools.toggle_light_types) dev_tools.toggle_light_types(*this); break;
    case 'n': current_level->next_focus(); break;
    case 'o': if (dev_tools.toggle_objects) dev_tools.toggle_objects(*this); break;
    case 'p': if (dev_tools.toggle_palette_menu) dev_tools.toggle_palette_menu(*this); break;
    case 'r':
        command("toggle_fg_raise", ev);
        redraw();
        break;
    case 't':
        if ((!ev.window || ev.window == forew) && dev_tools.fg_fill && the_game) {
            const vx::Vec2<int> t = the_game->GetFgTile(ev.mouse_pos);
            dev_tools.fg_fill(*this, t.x, t.y);
        }
        break;
    case 'w': {
        const vx::Vec2<int> p = world_at(dlast);
        const char *text = symbol_str("mouse_at");
        char line[200];
        // The language text serves as the format string, so it must ask for exactly two ints.
        // Otherwise snprintf would read arguments of the wrong type or number, and the text is
        // shown as it stands.
        if (format_fits(text, "dd"))
            std::snprintf(line, sizeof line, text, p.x, p.y);
        else
            std::snprintf(line, sizeof line, "%s", text);
        if (the_game) the_game->show_help(line);
        redraw();
        break;
    }
    case 'x':
        if (sel) {
            const pose_change_scope reported(sel);
            // Zero counts as facing left here, so the result is always 1 or -1.
            sel->direction = sel->direction <= 0 ? 1 : -1;
            redraw();
        }
        break;
    case JK_CTRL_L:
        // Once a link is being drawn, further key-down events from holding Control do not change
        // where it starts.
        if (!edit_object && !link_object && sel) {
            link_object = sel;
            // Starting from the current pointer position means step 1 of handle_event redraws only
            // after the pointer has moved.
            last_link_x = dlast.x;
            last_link_y = dlast.y;
        }
        break;
    default:
        break;
    }
}

void dev_controll::link_release() {
    // The object under the pointer at release becomes the target. Letting go over a window, over
    // empty ground or over the starting object adds no link.
    if (!edit_object && link_object && selected_object && link_object != selected_object) {
        link_object->add_object(selected_object);
        if (S_LINK_SND >= 0) play_editor_sound(S_LINK_SND);
        redraw();
    }
    // Cleared whether or not a link was made, so the next press of Control can start a new one.
    link_object = nullptr;
}

}  // namespace ferox
