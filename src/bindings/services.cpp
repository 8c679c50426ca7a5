/*
 * Holds the four service tables, whose entries start empty, and the break for absent features.
 */
#include "bindings/services.h"

#include "interpreter/lisp.h"

namespace ferox {

ShellServices shell_services;
ScreenServices screen_services;
EditorServices editor_services;
NetServices net_services;

void not_available(const char *name) { lbreak("%s: not available yet\n", name); }

}  // namespace ferox
