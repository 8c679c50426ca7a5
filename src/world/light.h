#pragma once
// The level's lights: one global singly linked list of light sources that
// objects link to and carry along.  This header holds the record, the list
// and the operations that objects and the level need (deleting one light,
// deleting them all); the lighting pass itself is built on top of it.

#include <cstdint>

namespace ferox {

struct light_source {
    int32_t type = 0;       // shape 0-10 (9 rectangle, 10 line)
    int32_t color = 0;      // tint index 0-8, 0 white
    int32_t intensity = 63; // 0-63
    int32_t x = 0, xshift = 0, y = 0, yshift = 0;
    int32_t r2 = 1, falloff = 0, r1 = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int64_t line_dx = 0, line_dy = 0, line_len2 = 0, line_len = 0;
    uint8_t linked = 0;     // set once an object links the light
    light_source *next = nullptr;
};

extern light_source *first_light_source;

// Unlinks the light from the list and frees it (the editor is told first).
void delete_light(light_source *l);
// Frees every light of the list.
void delete_all_lights();

}  // namespace ferox
