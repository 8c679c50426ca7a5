// The level's list of light sources: deleting one light or all of them.
// (Making lights and the lighting pass are built on this list.)
#include "world/light.h"

#include "world/services.h"

namespace ferox {

light_source *first_light_source = nullptr;

void delete_light(light_source *l) {
    if (!l) return;
    light_source **link = &first_light_source;
    while (*link && *link != l) link = &(*link)->next;
    // A light that is not in the list is left alone: freeing it could free
    // a light that someone else still owns.
    if (!*link) return;
    if (world_services.notify_deleted_light) world_services.notify_deleted_light(l);
    *link = l->next;
    delete l;
}

void delete_all_lights() {
    while (first_light_source) {
        light_source *l = first_light_source;
        if (world_services.notify_deleted_light) world_services.notify_deleted_light(l);
        first_light_source = l->next;
        delete l;
    }
}

}  // namespace ferox
