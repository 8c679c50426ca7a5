#pragma once
// Handles: how objects and lights are named to scripts.
//
// Scripts never see an address.  Every game object and every light is
// entered in a table of live things when it is made and taken out when it
// is destroyed; a script is given a handle (the kind, the entry's slot and
// the slot's generation, packed into one 64-bit word) held in an
// interpreter pointer object.  A handle coming back from a script is
// looked up in the table: a slot whose generation has moved on (the thing
// was destroyed) or a word that names no entry at all (forged, or a kind
// that does not match) gives null, never a freed or foreign address.
//
// Freed slots are reused oldest first, so that a stale handle keeps
// failing for as long as possible; a slot's generation counts 24 bits.
// Handles are the same on every machine that makes and destroys the same
// things in the same order, but nothing in the simulation depends on their
// values.

#include <cstdint>
#include <vector>

struct LObject;

namespace ferox {

class game_object;
struct light_source;

enum class handle_kind : uint8_t { none = 0, object = 1, light = 2, font = 3 };

constexpr uint64_t make_handle(handle_kind kind, uint32_t slot, uint32_t generation) {
    return (static_cast<uint64_t>(kind) << 56) | (static_cast<uint64_t>(generation & 0xffffff) << 32) | slot;
}
constexpr handle_kind handle_kind_of(uint64_t h) { return static_cast<handle_kind>(h >> 56); }
constexpr uint32_t handle_slot(uint64_t h) { return static_cast<uint32_t>(h); }
constexpr uint32_t handle_generation(uint64_t h) { return static_cast<uint32_t>(h >> 32) & 0xffffff; }

// The things of one kind that exist now.  Slot 0 is never used.
class live_table {
public:
    uint32_t add(void *thing);
    void remove(uint32_t slot);
    void *find(uint32_t slot, uint32_t generation) const {
        if (slot == 0 || slot >= entries.size()) return nullptr;
        const entry &e = entries[slot];
        return e.generation == generation ? e.thing : nullptr;
    }
    uint32_t generation(uint32_t slot) const { return slot < entries.size() ? entries[slot].generation : 0; }
    // Whether the slot was ever given out (a handle to it that does not
    // find its thing names something that has gone).
    bool issued(uint32_t slot) const { return slot != 0 && slot < entries.size(); }
    size_t live() const { return live_count; }

private:
    struct entry {
        void *thing = nullptr;
        uint32_t generation = 0;  // 24 bits; moves on when the thing goes
    };
    std::vector<entry> entries = std::vector<entry>(1);
    std::vector<uint32_t> free_slots;  // oldest first from free_head
    size_t free_head = 0;
    size_t live_count = 0;
};

live_table &live_objects();
live_table &live_lights();

uint64_t object_handle(const game_object *o);  // 0 for null
uint64_t light_handle(const light_source *l);  // 0 for null
// The live object or light a handle names, or null.
game_object *object_from_handle(uint64_t h);
light_source *light_from_handle(uint64_t h);

// The interpreter value that stands for an object or a light: nil for
// null, else a pointer object holding the handle (made in the current
// space).  Everything that hands an object or a light to a script goes
// through these.
LObject *object_value(const game_object *o);
LObject *light_value(const light_source *l);

}  // namespace ferox
