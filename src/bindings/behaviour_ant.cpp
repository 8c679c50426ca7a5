// Built-ins: the ant enemy and the trigger zone.

#include "bindings/builtins.h"

namespace ferox::lfun {

FEROX_LISP_STUB(ant_ai, "ant_ai")
FEROX_LISP_STUB(sensor_ai, "sensor_ai")

}  // namespace ferox::lfun
