/*
 * Connects the editor to the layers below it by filling editor_services and world_services with
 * functions that forward to the editor, the console and the preferences. The lambdas read
 * dev_cont, dev_console and prop at the time of the call, so the tables can be filled before those
 * objects exist. A request made without them does nothing or gives a fallback answer.
 */
#include "editor/wiring.h"

#include "bindings/services.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "editor/prefs.h"
#include "editor/tools_wiring.h"
#include "gui/window.h"
#include "platform/event.h"
#include "world/services.h"

namespace ferox {

namespace {

// The old editor is deleted before the new one is built. The address from new is not kept here, so
// dev_cont relies on the constructor to set it.
void create_editor() {
    delete dev_cont;
    new dev_controll();
}

void destroy_editor() {
    delete dev_cont;
    dev_cont = nullptr;
}

void free_console_and_menu() {
    delete dev_console;
    dev_console = nullptr;
    if (dev_tools.delete_menu) dev_tools.delete_menu();
}

}  // namespace

void install_editor_services() {
    EditorServices &ed = editor_services;
    ed.dev_init = dev_init;
    ed.dev_cleanup = dev_cleanup;
    ed.get_preference = [](const char *name, int fallback) { return prop ? prop->get(name, fallback) : fallback; };
    ed.set_preference = store_preference;
    ed.create = create_editor;
    ed.load_stuff = [] {
        if (dev_cont) dev_cont->load_stuff();
    };
    ed.destroy = destroy_editor;
    ed.free_console_and_menu = free_console_and_menu;
    ed.editing_started = [] { return start_edit; };
    // Switching editing off clears the first two flags but leaves editor_used set, so it still
    // tells that editing took place.
    ed.set_editing_started = [](bool on) {
        start_edit = on;
        disable_autolight = on;
        if (on) editor_used = true;
    };
    // Without an editor object the lowest bit of dev is flipped directly and the others stay: 2
    // becomes 3, and 3 becomes 2.
    ed.toggle_edit_mode = [] {
        if (dev_cont)
            dev_cont->toggle_edit_mode();
        else
            dev ^= 1;
    };
    ed.handle_event = [](Event &ev) {
        if (dev_cont) dev_cont->handle_event(ev);
    };
    ed.dev_draw = [](view *v) {
        if (dev_cont) dev_cont->dev_draw(v);
    };
    ed.set_state = [](int state) {
        if (dev_cont) dev_cont->set_state(state);
    };
    ed.toggle_toolbar = [] {
        if (dev_cont && dev_tools.toggle_toolbar) dev_tools.toggle_toolbar(*dev_cont);
    };
    ed.confirm_quit = [] { return dev_tools.confirm_quit ? dev_tools.confirm_quit() : true; };
    ed.ok_to_scroll = [] { return dev_cont && dev_cont->ok_to_scroll(); };
    ed.need_arrows = [] { return dev_cont && dev_cont->need_arrows(); };
    ed.console_exists = [] { return dev_console != nullptr; };
    ed.console_show = [] {
        if (dev_console) dev_console->show();
    };
    ed.console_put_string = [](const char *text) {
        if (dev_console && text) dev_console->put_string(text);
    };
    ed.add_palette = [](LObject *args) {
        // The start-up script runs before the editor exists: its palettes
        // are read again from "edit.lsp" on entry.
        if (dev_cont && dev_tools.add_palette) dev_tools.add_palette(*dev_cont, args);
    };
    ed.do_command = [](const char *command) {
        if (!dev_cont) return;
        Event none;
        dev_cont->do_command(command, none);
    };

    // May follow the lambdas above that use dev_tools, since they test its entries when called.
    install_editor_tools();

    world_services.notify_deleted_object = [](game_object *o) {
        if (dev_cont) dev_cont->notify_deleted_object(o);
    };
    world_services.notify_deleted_light = [](light_source *l) {
        if (dev_cont) dev_cont->notify_deleted_light(l);
    };
}

}  // namespace ferox
