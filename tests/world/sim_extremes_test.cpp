// Lock-step arithmetic: objects and segments with extreme values (positions
// and speeds near the ends of 32 bits, any fraction bytes, states and frames
// out of range) must never reach undefined behaviour (the sanitizer build
// stops at the first one) and must give the same results every time.
#include <climits>

#include "interpreter/lisp.h"
#include "media/lockstep_random.h"
#include "world/collide.h"
#include "world/sim_support.h"

using namespace ferox;
using namespace sim_test;

namespace {

// A small deterministic generator (splitmix64).
struct Rng {
    uint64_t s;
    // All the arithmetic is on unsigned 64-bit values, where overflow wraps by definition, so one
    // seed gives the same sequence on each run.
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // The two ends of the range come up in a sixth of the calls each. Small values, -1000 to 999
    // and -20 to 19, take another sixth each, so that objects also meet at close quarters; the
    // last third is any 32-bit pattern.
    int32_t any() {
        switch (next() % 6) {
        case 0: return INT32_MIN;
        case 1: return INT32_MAX;
        case 2: return static_cast<int32_t>(next() % 2000) - 1000;
        case 3: return static_cast<int32_t>(next() % 40) - 20;
        default: return static_cast<int32_t>(static_cast<uint32_t>(next()));
        }
    }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

class Extremes : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        walker = define_type("WALKER", "(flags (hurtable T) (pushable T)) (abilities (push_xrange 4))"
                                       "(range 100000 100000)"
                                       "(states \"art/sim.spe\" (stopped \"body\") (running \"step\")"
                                       " (run_jump \"body\") (run_jump_fall \"body\") (flinch_up \"step\"))");
        blocker = define_type("BLOCKER", "(flags (can_block T) (stoppable T) (hurt_all T)) (range 100000 100000)"
                                         "(states \"art/sim.spe\" (stopped \"hit\"))");
    }
    uint64_t run_round(uint64_t seed) {
        Rng r{seed};
        // The game's own random table has a position apart from Rng. Both must start from the same
        // place, or two rounds with one seed would drift apart.
        rand_on = 0;
        make_level(48, 20, {"", "", "", "", "", "", "", "", "", "", "", "", "", "",
                            "################################################"});
        for (int i = 0; i < 60; i++) {
            // Every third object, starting with the first, is a blocker: 20 blockers and 40
            // walkers.
            game_object *o = add(i % 3 ? walker : blocker, r.any(), r.any());
            if (i % 2) {  // half of them at sane places with wild speeds
                // The map is 768 x 320 pixels, so these objects start inside it, where they can
                // meet tiles and each other.
                o->x = static_cast<int32_t>(r.next() % 700);
                o->y = static_cast<int32_t>(r.next() % 300);
            }
            o->xvel = r.any();
            o->yvel = r.any();
            o->xacel = r.any();
            o->yacel = r.any();
            o->fx = r.byte();
            o->fy = r.byte();
            o->fxvel = r.byte();
            o->fyvel = r.byte();
            o->fxacel = r.byte();
            o->fyacel = r.byte();
            o->gravity_on = r.byte() & 1;
            o->flags = r.byte();
            // Any signed byte may turn up here, not just -1, 0 and 1, so code that multiplies by
            // the direction gets large factors too.
            o->direction = static_cast<int8_t>(r.byte());
            o->frame_dir = static_cast<int8_t>(r.byte());
            o->hp = static_cast<uint16_t>(r.next());
            // About one object in four gets a wild state, and one in four a wild frame. The rest
            // keep valid ones, so the ordinary paths run as well.
            if (r.next() % 4 == 0) o->state = r.any();
            if (r.next() % 4 == 0) o->cur_frame = static_cast<int16_t>(r.next());
        }
        for (int t = 0; t < 8; t++) {
            step();
            // The link to the next object is read after the call, so a method added to this switch
            // must leave o itself in existence.
            for (game_object *o = lev->first_active; o; o = o->next_active) {
                switch (r.next() % 6) {
                case 0: {
                    int blocked;
                    o->bmove(blocked, o->get_object(0));
                    break;
                }
                case 1: {
                    LObject *result = o->float_tick();
                    (void)result;
                    break;
                }
                case 2: o->mover(static_cast<int>(r.next() % 3) - 1, -1, 0); break;
                case 3: o->next_picture(); break;
                case 4: {
                    int32_t xv = r.any(), yv = r.any();
                    o->try_move(r.any(), r.any(), xv, yv, 3);
                    break;
                }
                // The remainder runs from 0 to 5, so this branch stands for 5 alone and each of
                // the six actions is equally likely.
                default: o->do_damage(r.any(), lev->first, r.any(), r.any(), r.any(), r.any()); break;
                }
            }
            lev->hurt_radius(r.any(), r.any(), r.any(), r.any(), nullptr, nullptr, r.any());
            lev->push_characters(lev->first, r.any(), r.any());
            lev->platform_push(lev->first, r.any(), r.any());
            lev->crush(lev->first, r.any(), r.any());
            lev->wall_push();
            // Interpolating overwrites the objects' positions. The restore must follow before the
            // next tick, or the simulation would go on from the in-between places.
            lev->interpolate_object_positions(0.5f);
            lev->restore_object_positions();
        }
        // These calls take wild coordinates directly, without an object in between. Their results
        // are dropped, so the loop tests that the arithmetic stays defined, not what it returns.
        for (int i = 0; i < 200; i++) {
            int32_t x2 = r.any(), y2 = r.any();
            setback_intersect(r.any(), r.any(), x2, y2, r.any(), r.any(), r.any(), r.any(),
                              static_cast<int32_t>(r.next() % 3) - 1);
            int32_t fx = r.any(), fy = r.any();
            lev->foreground_intersect(r.any(), r.any(), fx, fy);
            int32_t vy = r.any();
            lev->vforeground_intersect(r.any(), r.any(), vy);
            LSpace::Tmp.Clear();
        }
        return world_hash(lev);
    }
    int walker = 0, blocker = 0;
};

}  // namespace

TEST_F(Extremes, WildValuesStayDefinedAndRepeat) {
    // Each round twice: once as it is and once with the blocking filters
    // off, which must not change anything either.
    for (uint64_t seed = 1; seed <= 20; seed++) {
        // Both rounds start from the same seed and table position, so a difference in the hashes
        // comes from the filter or from a value that was not set.
        uint64_t a = run_round(seed);
        rect_filter_enabled = false;
        uint64_t b = run_round(seed);
        // The switch is global: it has to be on again before the next seed's first round, and for
        // the tests that run later.
        rect_filter_enabled = true;
        EXPECT_EQ(a, b) << "seed " << seed;
    }
}
