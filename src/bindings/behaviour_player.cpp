// Built-ins: the player body and gun top, the ladder, carrier, spray-gun shot and spawner.

#include "bindings/builtins.h"

namespace ferox::lfun {

FEROX_LISP_STUB(top_ai, "top_ai")
FEROX_LISP_STUB(laser_ufun, "laser_ufun")
FEROX_LISP_STUB(top_ufun, "top_ufun")
FEROX_LISP_STUB(plaser_ufun, "plaser_ufun")
FEROX_LISP_STUB(player_rocket_ufun, "player_rocket_ufun")
FEROX_LISP_STUB(lsaber_ufun, "lsaber_ufun")
FEROX_LISP_STUB(cop_mover, "cop_mover")
FEROX_LISP_STUB(latter_ai, "latter_ai")
FEROX_LISP_STUB(top_draw, "top_draw")
FEROX_LISP_STUB(bottom_draw, "bottom_draw")
FEROX_LISP_STUB(mover_ai, "mover_ai")
FEROX_LISP_STUB(sgun_ai, "sgun_ai")
FEROX_LISP_STUB(respawn_ai, "respawn_ai")
FEROX_LISP_STUB(score_draw, "score_draw")

}  // namespace ferox::lfun
