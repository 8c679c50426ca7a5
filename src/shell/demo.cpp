#include "shell/demo.h"

#include "gui/window.h"
#include "platform/event.h"

namespace ferox {

demo_manager demo_man;
vx::Vec2<int> last_demo_mpos{0, 0};
int32_t last_demo_mbut = 0;

bool event_waiting() { return wm && wm->event_source() && wm->event_source()->IsPending(); }

void get_event(Event &ev) {
    wm->get_event(ev);
    last_demo_mpos = ev.mouse_pos;
    last_demo_mbut = ev.mouse_buttons;
}

}  // namespace ferox
