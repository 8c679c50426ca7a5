#include "shell/no_space.h"

#include <cstdio>
#include <cstdlib>

#include "gui/widgets.h"
#include "gui/window.h"
#include "media/font.h"
#include "platform/event.h"
#include "platform/video.h"

namespace {
const char *const no_space_message =
    "\nYou are out of disk space or the game\n"
    "was unable to write to disk for some reason\n"
    "The game cannot continue, please check this out\n"
    "and try again.\n";
constexpr int kQuitMessage = 3302;
}  // namespace

// With a window manager the player reads it in a window and quits from
// there; before one exists the message goes to standard error.  A failed
// write ends the program as a failure (status 1) in every case: a script or
// a caller watching the status must not take it for success.
void handle_no_space() {
    std::fflush(stdout);
    if (wm && wm->event_source()) {
        const int line = wm->font() ? wm->font()->Height() : 10;
        auto *text = new info_field(0, 2 * line, 0, no_space_message, nullptr);
        auto *quit = new button(0, 0, kQuitMessage, "Quit", text);
        Qwindow *w = wm->CreateWindow({0, 0}, {-1, -1}, quit, "ERROR");
        for (;;) {
            wm->flush_screen();
            Event ev;
            wm->get_event(ev);
            if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == kQuitMessage) break;
            // A window closed or a quit asked for ends it as the button does.
            if (ev.type == EVENT_QUIT || application_quit_requested()) break;
        }
        wm->close_window(w);
        close_graphics();
        std::exit(1);
    }
    std::fprintf(stderr, "%s\n", no_space_message);
    std::exit(1);
}
