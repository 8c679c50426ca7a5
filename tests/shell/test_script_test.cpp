// The scripted player of the multi-process tests: what a script may say,
// and its steps acting once each at their tick through the game's own
// input path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "media/lockstep_random.h"
#include "shell/test_script.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

TEST(TestScriptText, WhatAScriptMaySay) {
    // The steps keep the order of the text, not of their ticks: 400 quit stays ahead of 90 desync.
    // Comments and empty lines yield no step, and leading blanks are allowed.
    std::vector<test_script_step> steps;
    std::string why;
    ASSERT_TRUE(
        parse_test_script("# a comment\n\n20 press 100\n  30 release 100\n400 quit\n90 desync\n300 end\n", steps, why))
        << why;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].tick, 20u);
    EXPECT_EQ(steps[0].kind, test_script_step::press);
    EXPECT_EQ(steps[0].key, 100);
    EXPECT_EQ(steps[1].kind, test_script_step::release);
    EXPECT_EQ(steps[2].kind, test_script_step::quit);
    EXPECT_EQ(steps[3].kind, test_script_step::desync);
    EXPECT_EQ(steps[4].kind, test_script_step::end);

    // The host lobby's start: a player count, not a tick.
    ASSERT_TRUE(parse_test_script("2 start\n", steps, why)) << why;
    // One step, not six: each parse replaces what the vector held before.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, test_script_step::start);
    EXPECT_EQ(steps[0].tick, 2u);

    // Covers a missing or surplus word, a key or player count out of range, text run together with
    // the tick and a tick too large to store. Every refusal has to name the line.
    for (const char *bad : {"20 press", "20 press 512", "20 press -1", "x quit", "-3 quit", "20 jump",
                            "20 quit now", "20press 4", "99999999999 quit", "0 start", "9 start",
                            "2 start now", "20 end 1"}) {
        EXPECT_FALSE(parse_test_script(bad, steps, why)) << bad;
        EXPECT_NE(why.find("line 1"), std::string::npos) << bad;
    }
}

class TestScript : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        lev = make_level(20, 20);
        // Only the path is set up here. Each test writes the script before the first call that
        // reads it.
        path = std::string(get_save_filename_prefix()) + "script.txt";
        setenv("FEROX_TEST_SCRIPT", path.c_str(), 1);
        reset_test_script();
    }
    void TearDown() override {
        unsetenv("FEROX_TEST_SCRIPT");
        reset_test_script();
        ShellTest::TearDown();
    }
    // The key events waiting in the window manager's queue, as "d100 u100".
    static std::string queued_keys() {
        // Empties the queue while reading it, so a second call reports only what came in between.
        // Events other than keys are dropped.
        std::string s;
        Event e;
        while (wm->event_source()->QueueSize() > 0) {
            wm->event_source()->Get(e);
            if (e.type != EVENT_KEY_DOWN && e.type != EVENT_KEY_UP) continue;
            if (!s.empty()) s += ' ';
            s += (e.type == EVENT_KEY_DOWN ? "d" : "u") + std::to_string(e.key);
        }
        return s;
    }
    std::string path;
};

TEST_F(TestScript, EachStepActsOnceAtItsTick) {
    // The lines are deliberately out of order, since it is the tick that decides when a step acts
    // and not its place in the file.
    std::ofstream(path) << "12 release 100\n10 press 100\n11 desync\n13 end\n";
    req_end = 0;
    lev->set_tick_counter(9);
    run_test_script();
    EXPECT_EQ(queued_keys(), "");
    lev->set_tick_counter(10);
    // A known value, so the desync step shows as exactly one more, 41, and must not show yet at
    // tick 10.
    rand_on = 40;
    run_test_script();
    EXPECT_EQ(queued_keys(), "d100");
    EXPECT_EQ(rand_on, 40);
    // A tick passed over (a machine joining late) runs what was due.
    lev->set_tick_counter(14);
    // Ticks 11, 12 and 13 were skipped, so this one call runs the desync, the release and the end
    // together.
    run_test_script();
    EXPECT_EQ(rand_on, 41);
    EXPECT_EQ(queued_keys(), "u100");
    EXPECT_EQ(req_end, 1) << "the game is asked to end";
    req_end = 0;
    run_test_script();
    EXPECT_EQ(rand_on, 41) << "once only";
    EXPECT_EQ(req_end, 0) << "once only";
    EXPECT_EQ(queued_keys(), "");
}

TEST_F(TestScript, WithoutTheVariableNothingHappens) {
    unsetenv("FEROX_TEST_SCRIPT");
    reset_test_script();
    // The file exists and holds a step due at tick 0, so only the unset variable can keep it from
    // acting.
    std::ofstream(path) << "0 press 100\n3 start\n";
    run_test_script();
    EXPECT_EQ(queued_keys(), "");
    EXPECT_EQ(test_script_lobby_start(), 0);
}

TEST_F(TestScript, TheLobbyStartIsReadWithoutATickAndSendsNoKey) {
    std::ofstream(path) << "3 start\n400 quit\n";
    // Gives the player count, 3, before any tick has run the script.
    EXPECT_EQ(test_script_lobby_start(), 3);
    lev->set_tick_counter(10);
    // Tick 10 lies past the 3 of the start line, which must not be taken for a step due at tick 3;
    // the quit is not due until 400.
    run_test_script();
    EXPECT_EQ(queued_keys(), "");
}

}  // namespace
}  // namespace shell_test
