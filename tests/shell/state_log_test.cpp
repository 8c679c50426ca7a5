// The world-state log: one line per executed tick, a hash that moves with
// every part of the state it covers, and nothing at all while unset.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "shell/shell_fixture.h"
#include "shell/state_log.h"
#include "world/light.h"
#include "world/objects.h"

using namespace ferox;
using namespace shell_test;

namespace {

// The fixture keeps only the path of the log and leaves FEROX_STATE_LOG unset, so a test that
// wants a log has to set the variable itself. The log is reset on both sides of a test, so that
// none starts with the file or setting of the one before.
class StateLog : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        make_level(20, 20);
        game->set_state(run_state);
        path_ = (root / "state.log").string();
        reset_world_state_log();
    }
    void TearDown() override {
        // The variable goes first, so that nothing running after the reset can still find the path
        // in the environment.
        unsetenv("FEROX_STATE_LOG");
        reset_world_state_log();
        ShellTest::TearDown();
    }
    // Gives an empty list when the file does not exist, since the first getline on an unopened
    // stream already fails.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::string path_;
};

TEST_F(StateLog, WritesTheTickAndTheHashAfterEveryExecutedTick) {
    const int body = define_type("BODY", "(vars a b) (states \"art/sim.spe\" (stopped \"body\"))");
    add(body, 40, 40)->xvel = 2;
    add_player(body, 80, 40);
    setenv("FEROX_STATE_LOG", path_.c_str(), 1);
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 3; i++) {
        game->Step();
        // The hash is taken right after the step, before anything else touches the world, so it
        // has to equal the one logged for that tick.
        hashes.push_back(world_state_hash());
    }
    reset_world_state_log();  // the file is complete once closed
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    const std::regex form("([0-9]+) ([0-9a-f]{16})");
    for (size_t i = 0; i < got.size(); i++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[i], m, form)) << got[i];
        EXPECT_EQ(std::stoul(m[1]), i + 1);
        EXPECT_EQ(std::stoull(m[2], nullptr, 16), hashes[i]);
    }
}

TEST_F(StateLog, UnsetItWritesNothing) {
    add_player(-1, 0, 0);
    for (int i = 0; i < 3; i++) game->Step();
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(StateLog, TheHashCoversEveryPartOfTheState) {
    const int body = define_type("BODY", "(vars a b) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(body, 40, 40);
    game_object *other = add(body, 60, 40);
    view *v = add_player(body, 80, 40);
    game_object *player = v->focus;
    light_source *l = add_light_source(1, 30, 30, 5, 20, 0, 0);
    // The changes pile up from row to row, so each one must alter the state as the rows before
    // left it. By "list order", for example, o->x is 41 and other->x is 60: the swap keeps the
    // same values but moves them between objects.
    const struct Row {
        const char *what;
        std::function<void()> change;
    } rows[] = {
        {"state", [&] { o->state = running; }},
        {"frame", [&] { o->cur_frame = 1; }},
        {"x", [&] { o->x += 1; }},
        {"y", [&] { o->y += 1; }},
        {"x velocity", [&] { o->xvel = 3; }},
        {"y velocity", [&] { o->yvel = -3; }},
        {"object variable", [&] { o->hp = 7; }},
        {"type variable", [&] { o->lvars[1] = 9; }},
        {"list order", [&] { std::swap(o->x, other->x); }},
        {"light", [&] { l->r2 += 1; }},
        {"random position", [&] { rand_on = static_cast<uint16_t>(rand_on + 1); }},
        {"view", [&] { v->kills = 1; }},
        {"view focus", [&] { v->focus = other; }},
        {"type", [&] { o->otype = static_cast<uint16_t>(o->otype + 1); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint64_t before = world_state_hash();
        // Two calls with no change between them must agree, or the inequality below would prove
        // nothing.
        EXPECT_EQ(world_state_hash(), before);
        r.change();
        EXPECT_NE(world_state_hash(), before);
    }
    v->focus = player;
    // Both objects were made with the type BODY and only o was changed, so the neighbour still
    // holds the right value.
    o->otype = other->otype;

    // What drawing keeps in a view (the camera point, the health last
    // drawn) differs between machines: it is not the game's state.
    const uint64_t before = world_state_hash();
    v->last_hp = 77;
    v->last_x += 3;
    v->last_y -= 2;
    EXPECT_EQ(world_state_hash(), before);
    delete_all_lights();
}

}  // namespace
