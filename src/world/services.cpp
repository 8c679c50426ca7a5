// The world's side of the services that the layers above install, and the
// values they share with the simulation.
#include "world/services.h"

#include "world/game_palette.h"

palette *pal = nullptr;
ColorFilter *color_table = nullptr;

namespace ferox {

WorldServices world_services;

int32_t dev = 0;
bool view_shift_disabled = false;
int32_t sshot_fcount = -1;
int32_t screen_shot_on = 1;
bool profiling = false;
int32_t morph_sel_frame_color = 0;

int32_t S_ROCKET = -1;
int32_t S_TRACK_GUN = -1;
int32_t S_SPRAY_GUN = -1;
uint16_t current_start_type = 0;
uint16_t start_position_type = 65535;
uint8_t *bad_guy_array = nullptr;
int32_t bad_guy_array_size = 0;

}  // namespace ferox
