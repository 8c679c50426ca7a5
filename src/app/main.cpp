#include "editor/wiring.h"
#include "interpreter/lisp.h"
#include "net/innet.h"
#include "screens/scene_wiring.h"
#include "screens/wiring.h"
#include "shell/entry.h"

// A script error that nothing else takes ends the program here, with its
// message and status 1.
int main(int argc, char **argv) {
    // The layers above the shell answer through the service tables, which
    // are filled before the game starts.
    ferox::install_screen_services();
    ferox::install_scene_services();
    ferox::install_editor_services();
    ferox::install_net_services();
    return lisp_run_or_exit([&] { return ferox_main(argc, argv); });
}
