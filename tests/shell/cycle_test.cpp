// The restart cycle with a stand-in network layer: which state each cycle
// runs in, the failed starts that fall back to single play, the errors the
// next cycle reports; and the saved command line and the interpreter's
// line input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/services.h"
#include "shell/cycle.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "world/loader.h"

using namespace ferox;

namespace {

NetConfigState cfg;
std::vector<int> states_run;   // the state of each cycle that ran
std::vector<int> next_states;  // what each cycle asks for at its end
std::vector<std::string> shown;

void fake_cycle(int, char **) {
    states_run.push_back(cfg.state);
    if (!next_states.empty()) {
        cfg.state = next_states.front();
        next_states.erase(next_states.begin());
    }
}

class Cycle : public testing::Test {
protected:
    void SetUp() override {
        cfg = NetConfigState{};
        states_run.clear();
        next_states.clear();
        shown.clear();
        net_services.config = [] { return &cfg; };
        net_services.notify_reset = [] {
            if (cfg.state >= 3 && cfg.state <= 5) cfg.state = cfg.state == 3 ? 1 : cfg.state == 4 ? 2 : 0;
        };
        screen_services.show_multiplayer_error = [](const char *text, const char *second) {
            shown.push_back(std::string(text) + (second ? std::string("|") + second : ""));
        };
        static char prog[] = "ferox";
        static char *argv[] = {prog, nullptr};
        save_command_line(1, argv);
    }
    void TearDown() override {
        net_services = NetServices{};
        screen_services = ScreenServices{};
        std::strcpy(lsf, "ferox.lsp");
        start_running = false;
    }
};

TEST_F(Cycle, EachCycleRunsInTheStateTheLastOneAskedFor) {
    // 3, 4 and 5 ask for a restart as host, client and single play; any
    // other state at the end of a cycle ends the process.
    next_states = {3, 4, 5, 2};
    EXPECT_EQ(run_game(fake_cycle), 0);
    EXPECT_EQ(states_run, std::vector<int>({0, 1, 2, 0}));

    for (int end : {0, 1, 2}) {
        states_run.clear();
        cfg.state = 0;
        next_states = {end};
        run_game(fake_cycle);
        EXPECT_EQ(states_run.size(), 1u) << end;
    }

    // Without a network configuration there is one cycle.
    net_services.config = nullptr;
    states_run.clear();
    run_game(fake_cycle);
    EXPECT_EQ(states_run.size(), 1u);
}

TEST_F(Cycle, AFailedStartFallsBackToSinglePlay) {
    static bool network_works;
    static bool server_reachable;
    net_services.net_init = [](int, char **) { return network_works; };
    net_services.net_uninit = [] {};
    net_services.set_file_server = [](const char *) { return server_reachable; };

    // A host without a network: that cycle does not run; the next one is
    // single play, with the error to report.
    network_works = false;
    cfg.state = 1;
    std::strcpy(lsf, "addon/x/x.lsp");
    run_game(fake_cycle);
    EXPECT_EQ(states_run, std::vector<int>({0}));
    EXPECT_TRUE(cfg.host_error);
    EXPECT_TRUE(cfg.skip_title);
    EXPECT_STREQ(lsf, "ferox.lsp");

    // Single play without a network goes on.
    states_run.clear();
    cfg = NetConfigState{};
    run_game(fake_cycle);
    EXPECT_EQ(states_run, std::vector<int>({0}));
    EXPECT_FALSE(cfg.host_error);

    // A client that cannot reach the host's files.
    states_run.clear();
    network_works = true;
    server_reachable = false;
    cfg.state = 2;
    cfg.server_full = true;
    run_game(fake_cycle);
    EXPECT_EQ(states_run, std::vector<int>({0}));
    EXPECT_TRUE(cfg.join_error);
    EXPECT_FALSE(cfg.server_full);
}

TEST_F(Cycle, TheNextCycleReportsWhatWentWrong) {
    const struct {
        const char *what;
        NetConfigState before;
        std::vector<std::string> shown;
    } rows[] = {
        {"host failed", [] { NetConfigState c; c.host_error = true; return c; }(), {"server_host_error"}},
        {"online host failed", [] { NetConfigState c; c.host_error = c.online = true; return c; }(),
         {"online_host_error"}},
        {"host failed, still hosting", [] { NetConfigState c; c.host_error = true; c.state = 1; return c; }(), {}},
        {"join failed", [] { NetConfigState c; c.join_error = true; return c; }(), {"online_join_error"}},
        {"server full", [] { NetConfigState c; c.join_error = c.server_full = true; return c; }(), {"max_players"}},
        {"host went away", [] { NetConfigState c; c.host_ended = true; return c; }(),
         {"host_ended_server|connection_lost"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        cfg = r.before;
        std::strcpy(cfg.room_code, "ABCDEF");
        shown.clear();
        show_last_cycle_errors();
        EXPECT_EQ(shown, r.shown);
        if (r.shown.empty()) continue;
        EXPECT_FALSE(cfg.join_error || cfg.server_full || cfg.host_ended || cfg.online);
        EXPECT_STREQ(cfg.room_code, "");
    }
}

TEST(CommandLine, GetOptionFindsExactArgumentsAfterTheProgramName) {
    static char a0[] = "-f", a1[] = "-F", a2[] = "x", a3[] = "-f";
    static char *argv[] = {a0, a1, a2, a3, nullptr};
    save_command_line(1, argv);
    EXPECT_EQ(get_option("-f"), 0) << "nothing after the program name";
    save_command_line(4, argv);
    EXPECT_EQ(get_option("-f"), 3) << "the program name does not count";
    EXPECT_EQ(get_option("-F"), 1);
    EXPECT_EQ(get_option("x"), 2);
    EXPECT_EQ(get_option("-"), 0);
    EXPECT_EQ(get_option("-ff"), 0);
    EXPECT_FALSE(external_print);
    static char c[] = "-cprint";
    static char *with_cprint[] = {c, nullptr};
    save_command_line(1, with_cprint);
    EXPECT_TRUE(external_print) << "the program name counts for -cprint";
    save_command_line(0, nullptr);
}

TEST(CommandLine, TheStartLevelOption) {
    const std::string saved = level_file;
    static char p[] = "ferox", f[] = "-f", name[] = "levels/demo.spe";
    static char *argv[] = {p, f, name, nullptr};
    read_start_level_option(3, argv);
    EXPECT_STREQ(level_file, "levels/demo.spe");
    static std::string longer(150, 'a');
    static char *too_long[] = {p, f, longer.data(), nullptr};
    read_start_level_option(3, too_long);
    EXPECT_EQ(std::string(level_file), std::string(99, 'a'));
    static char *last[] = {p, f, nullptr};
    read_start_level_option(2, last);
    EXPECT_EQ(std::string(level_file), std::string(99, 'a')) << "-f as the last argument is ignored";
    std::snprintf(level_file, sizeof level_file, "%s", saved.c_str());
}

TEST(LineInput, OnlyTheLinesEndIsDropped) {
    const struct {
        const char *input;
        int size;
        const char *line;
    } rows[] = {
        {"abc\nrest", 10, "abc"},
        {"abc", 10, "abc"},           // the end of the input without a newline
        {"abcdefgh\n", 5, "abcd"},    // cut at the buffer: no character lost on top
        {"\n", 10, ""},
    };
    for (const auto &r : rows) {
        FILE *in = std::tmpfile();
        std::fputs(r.input, in);
        std::rewind(in);
        FILE *saved = stdin;
        stdin = in;
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        game_getter(buffer, r.size);
        stdin = saved;
        std::fclose(in);
        EXPECT_STREQ(buffer, r.line) << r.input;
    }
    char untouched[2] = {'q', 0};
    game_getter(untouched, 0);
    EXPECT_EQ(untouched[0], 'q');
}

}  // namespace
