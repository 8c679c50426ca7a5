/*
 * Turns objects and lights into script values and back through two live tables. An entry keeps its
 * slot until removal, which clears the pointer, moves the generation on and queues the slot for
 * reuse. Handles are built from the thing's live_slot and the table's current generation, and
 * lookups check the kind before asking the table.
 */
#include "world/handles.h"

#include "interpreter/lisp.h"
#include "world/light.h"
#include "world/objects.h"

// The 64-bit word is cast into a pointer, and a narrower one would drop the kind and generation in
// its upper half.
static_assert(sizeof(void *) >= sizeof(uint64_t), "handles are held in pointer objects");

namespace ferox {

uint32_t live_table::add(void *thing) {
    uint32_t slot;
    if (free_head < free_slots.size()) {
        slot = free_slots[free_head++];
        // The consumed front is dropped once it is the larger part.
        if (free_head > 64 && free_head * 2 > free_slots.size()) {
            // Erasing moves fewer slots than were handed out since the last time: with 100 queued,
            // it comes at the 65th and moves 35.
            free_slots.erase(free_slots.begin(), free_slots.begin() + static_cast<long>(free_head));
            free_head = 0;
        }
    } else {
        slot = static_cast<uint32_t>(entries.size());
        entries.emplace_back();
    }
    entries[slot].thing = thing;
    live_count++;
    return slot;
}

void live_table::remove(uint32_t slot) {
    // A second removal of the same slot stops here; queued twice, the slot would go to two things
    // at once.
    if (slot == 0 || slot >= entries.size() || !entries[slot].thing) return;
    entry &e = entries[slot];
    e.thing = nullptr;
    e.generation = (e.generation + 1) & 0xffffff;
    free_slots.push_back(slot);
    live_count--;
}

// Made on first use and never destroyed, so that objects and lights that
// outlive static destruction still find their table.
live_table &live_objects() {
    static live_table *table = new live_table;
    return *table;
}

live_table &live_lights() {
    static live_table *table = new live_table;
    return *table;
}

uint64_t object_handle(const game_object *o) {
    if (!o) return 0;
    return make_handle(handle_kind::object, o->live_slot, live_objects().generation(o->live_slot));
}

uint64_t light_handle(const light_source *l) {
    if (!l) return 0;
    return make_handle(handle_kind::light, l->live_slot, live_lights().generation(l->live_slot));
}

game_object *object_from_handle(uint64_t h) {
    if (handle_kind_of(h) != handle_kind::object) return nullptr;
    return static_cast<game_object *>(live_objects().find(handle_slot(h), handle_generation(h)));
}

light_source *light_from_handle(uint64_t h) {
    if (handle_kind_of(h) != handle_kind::light) return nullptr;
    return static_cast<light_source *>(live_lights().find(handle_slot(h), handle_generation(h)));
}

LObject *object_value(const game_object *o) {
    return o ? LPointer::Create(reinterpret_cast<void *>(static_cast<uintptr_t>(object_handle(o)))) : nullptr;
}

LObject *light_value(const light_source *l) {
    return l ? LPointer::Create(reinterpret_cast<void *>(static_cast<uintptr_t>(light_handle(l)))) : nullptr;
}

}  // namespace ferox
