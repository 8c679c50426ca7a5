// The game's built-ins at the interactive prompt of the real executable:
// a type defined over a data directory, and the game's constants.

#include <cstdio>
#include <string>

#include "world/data_support.h"
#include "world/sim_game.h"

using namespace data_test;

namespace {

class GamePrompt : public Scratch {
protected:
    std::string run(const std::string &input) {
        spit(root / "input.txt", input);
        // The paths stand in single quotes for the shell, so they must not contain one themselves.
        // Standard error is joined to the output, so messages show up in a failed check.
        std::string cmd = "FEROX_PATH='" + data.string() + "' FEROX_SAVE_PATH='" + save.string() + "' '" FEROX_BIN
                          "' -lisp < '" + (root / "input.txt").string() + "' 2>&1";
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        // An empty result with status still at -1 makes both checks of the caller fail.
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        status = pclose(p);
        return out;
    }
    int status = -1;
};

TEST_F(GamePrompt, DefinesATypeOverTheDataDirectory) {
    ASSERT_TRUE(sim_game::write_art(data.string()));
    std::string out = run(
        "(def_char FIRST (states \"art/sim.spe\" (stopped \"body\")))\n"
        "(def_char SECOND (abilities (start_hp 12)) (states \"art/sim.spe\" (stopped \"shot\")))\n"
        "(list FIRST SECOND max_hp running difficulty)\n");
    // The type numbers follow the order of definition. The list is searched for because the
    // prompt's output can hold other text.
    EXPECT_NE(out.find("(0 1 200 10 hard)"), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
