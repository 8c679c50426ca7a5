#include "editor/wiring.h"

#include "bindings/services.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "world/services.h"

namespace ferox {

void install_editor_services() {
    EditorServices &ed = editor_services;
    ed.dev_init = dev_init;
    ed.dev_cleanup = dev_cleanup;
    ed.editing_started = [] { return start_edit; };
    ed.set_editing_started = [](bool on) {
        start_edit = on;
        if (on) editor_used = true;
    };
}

}  // namespace ferox
