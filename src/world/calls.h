#pragma once
// Helpers of the calls from objects into their types' script functions:
// the function of a slot and the per-type profiler's timing (which only
// ever measures; nothing in the simulation reads it).  The sound mute
// around an object's think and damage steps is the sound layer's own guard
// (ScopedSoundMute).

#include <chrono>

#include "world/chars.h"
#include "world/objects.h"
#include "world/services.h"

struct LObject;

namespace ferox {

inline LObject *type_fun(const game_object *o, int slot) {
    CharacterType *t = o->type();
    return t ? t->funs[slot] : nullptr;
}

class profile_scope {
public:
    explicit profile_scope(int type, bool wanted = true) : type(type) {
        timed = wanted && profiling && world_services.profile_add_time;
        if (timed) start = std::chrono::steady_clock::now();
    }
    ~profile_scope() {
        if (!timed) return;
        std::chrono::duration<float> took = std::chrono::steady_clock::now() - start;
        world_services.profile_add_time(type, took.count());
    }
    profile_scope(const profile_scope &) = delete;
    profile_scope &operator=(const profile_scope &) = delete;

private:
    int type;
    bool timed = false;
    std::chrono::steady_clock::time_point start;
};

}  // namespace ferox
