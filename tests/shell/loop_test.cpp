// The main loop's schedule, on a fake clock with recording steps: one tick
// per pass at most and no catching up, the order of the tick's steps, the
// end of the game, a pending load, the interpolation time handed to
// drawing and the pacing to max_fps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "shell/loop.h"

using namespace ferox;

namespace {

// The fake clock: time moves only when the loop sleeps or a step spends it.
uint64_t now_ns = 0;
std::vector<uint64_t> delays;

void spend_ms(uint64_t ms) { now_ns += ms * 1000000ull; }

// What the steps did, one letter each: I input, R receive, L load, S send,
// N service, T tick (Step), D draw (with its milliseconds), E end of game.
std::string trace;
std::vector<unsigned> draw_ms;
// get_input counts the passes down; the pass whose input finds the game
// done ends right there (its "I" closes every trace).
int passes_left = 0;
// Per pass: milliseconds spent in get_input.
std::vector<uint64_t> input_cost;
// Hooks the test sets.
bool end_in_receive = false;
bool receive_gives_up = false;
bool load_requested_in_tick = false;
bool end_ends_loop = false;

LoopSteps recorder() {
    LoopSteps s;
    s.music_check = [] {};
    s.end_of_game = [] {
        trace += 'E';
        req_end = 0;
        return end_ends_loop;
    };
    s.get_input = [] {
        trace += 'I';
        if (!input_cost.empty()) {
            spend_ms(input_cost.front());
            input_cost.erase(input_cost.begin());
        }
        passes_left--;
    };
    s.net_receive = [] {
        trace += 'R';
        if (end_in_receive) {
            end_in_receive = false;
            req_end = 1;
        }
        if (receive_gives_up) {
            receive_gives_up = false;
            return false;
        }
        return true;
    };
    s.net_send = [](int) { trace += 'S'; };
    s.service_net_request = [] { trace += 'N'; };
    s.load_pending_level = [] {
        if (!req_name.empty()) {
            trace += 'L';
            req_name.clear();
        }
    };
    s.step = [] {
        trace += 'T';
        if (load_requested_in_tick) {
            load_requested_in_tick = false;
            req_name = "levels/next.spe";
        }
    };
    s.update_screen = [](unsigned ms) {
        trace += 'D';
        draw_ms.push_back(ms);
    };
    s.done = [] { return passes_left <= 0; };
    s.load_pending = [] { return !req_name.empty(); };
    return s;
}

class Loop : public testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        settings.gameplay.physics_tick_ms = 65;
        settings.gameplay.max_fps = 100;  // 10 ms frames
        settings.gameplay.record_replays = false;
        now_ns = 1000000000ull;
        delays.clear();
        trace.clear();
        draw_ms.clear();
        input_cost.clear();
        end_in_receive = receive_gives_up = load_requested_in_tick = end_ends_loop = false;
        req_end = 0;
        req_name.clear();
        Clock c;
        c.ticks = []() -> uint64_t { return now_ns / 1000000ull; };
        c.ticks_ns = []() -> uint64_t { return now_ns; };
        c.delay_precise_ns = [](uint64_t ns) {
            delays.push_back(ns);
            now_ns += ns;
        };
        c.delay_ms = [](uint32_t ms) { spend_ms(ms); };
        game_clock = c;
    }
    void TearDown() override {
        game_clock = sdl_clock();
        settings = saved_;
        req_end = 0;
        req_name.clear();
    }
    static void run(int passes) {
        passes_left = passes;
        run_main_loop(recorder());
    }
    Settings saved_;
};

TEST_F(Loop, OneTickPerPassWhenItsTimeHasComeAndNoCatchingUp) {
    // 10 ms frames, 65 ms ticks: the first tick comes with the 8th pass
    // (70 ms after the start), the next 7 passes later.
    run(16);
    EXPECT_EQ(trace, "ID" "ID" "ID" "ID" "ID" "ID" "ID" "IRSNTD"
                     "ID" "ID" "ID" "ID" "ID" "ID" "IRSNTD" "I");
    // Drawing is told the time since the tick, taken just before Step.
    EXPECT_EQ(draw_ms[7], 0u);
    EXPECT_EQ(draw_ms[8], 10u);
    EXPECT_EQ(draw_ms[13], 60u);

    // A pass that runs 500 ms late still runs one tick, and the next
    // deadline moves to the end of that pass: no burst of frames follows.
    trace.clear();
    delays.clear();
    input_cost = {500, 0, 0};
    run(4);
    EXPECT_EQ(trace, "IRSNTD" "ID" "ID" "I");
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0], 10000000ull);
    EXPECT_EQ(delays[1], 10000000ull);
}

TEST_F(Loop, AGameEndedInsideTheReceiveSkipsTheRestOfThePass) {
    input_cost = {70};
    end_in_receive = true;
    run(2);
    // Pass 1: receive, then nothing: no load, send, service, tick, drawing
    // or sleep.  Pass 2 begins with the end of the game.
    EXPECT_EQ(trace, "IR" "EI");
    EXPECT_TRUE(delays.empty());

    // A network game's end ends the loop at once.
    trace.clear();
    req_end = 1;
    end_ends_loop = true;
    run(5);
    EXPECT_EQ(trace, "E");
}

TEST_F(Loop, AReceiveWithoutThePacketRunsNoTick) {
    // A quit ended the wait for the merged packet: the pass ends without
    // the tick (which no other machine would run so); the next pass runs
    // its tick again when one is due.
    input_cost = {70, 70};
    receive_gives_up = true;
    run(3);
    EXPECT_EQ(trace, "IR" "IRSNTD" "I");
}

TEST_F(Loop, APendingLoadSuppressesDrawingUntilItIsLoaded) {
    input_cost = {70, 0, 70};
    load_requested_in_tick = true;
    run(4);
    // The tick asks for a level: that pass draws nothing; the next tick
    // loads it before it sends, and drawing resumes.
    EXPECT_EQ(trace, "IRSNT" "I" "IRLSNTD" "I");
    EXPECT_TRUE(req_name.empty());
}

TEST_F(Loop, PacingSleepsTheRestOfEachFrame) {
    input_cost = {3, 7, 12};
    run(4);
    // The third pass ran 12 ms: no sleep for it.
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0], 7000000ull);
    EXPECT_EQ(delays[1], 3000000ull);
}

TEST_F(Loop, ADoneGameRunsNoPass) {
    run(0);
    EXPECT_EQ(trace, "");
}

}  // namespace
