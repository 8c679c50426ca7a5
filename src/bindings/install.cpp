/*
 * Fills the interpreter's hooks and the world's service table with this layer's functions, so that
 * both can call upward without linking to it.
 */
#include "bindings/install.h"

#include "bindings/behaviours.h"
#include "bindings/builtins.h"
#include "bindings/language.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "world/chars.h"
#include "world/objects.h"
#include "world/services.h"

namespace ferox {

namespace {

// The hook is untyped, so the pointer is fixed as a game_object * here; code that reads it back
// must cast to that same type.
void *running_object() { return static_cast<game_object *>(current_object); }

}  // namespace

void install_bindings() {
    lisp_hooks.clisp_init = clisp_init;
    lisp_hooks.c_caller = c_caller;
    lisp_hooks.l_caller = l_caller;
    lisp_hooks.l_obj_get = l_obj_get;
    lisp_hooks.l_obj_set = l_obj_set;
    lisp_hooks.l_obj_print = l_obj_print;
    lisp_hooks.current_object = running_object;
    world_services.compiled_init = compiled_init;
    world_services.symbol_str = symbol_str;
    world_services.is_ant_enemy = behaviour::is_ant_enemy;
}

}  // namespace ferox
