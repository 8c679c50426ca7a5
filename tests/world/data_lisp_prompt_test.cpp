// "ferox -lisp" through the real executable: a script is loaded from the
// data directory and one from the main archive "ferox.spe".

#include <cstdio>
#include <string>

#include "world/data_support.h"

using namespace data_test;

namespace {

class LispPrompt : public Scratch {
protected:
    // Runs the executable with the prompt on `input`; standard output and
    // standard error together.
    std::string run(const std::string &input) {
        spit(root / "input.txt", input);
        std::string cmd = std::string("FEROX_PATH='") + data.string() + "' FEROX_SAVE_PATH='" +
                          save.string() + "' '" FEROX_BIN "' -lisp < '" + (root / "input.txt").string() +
                          "' 2>&1";
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        status = pclose(p);
        return out;
    }
    int status = -1;
};

TEST_F(LispPrompt, LoadsFromTheDataDirectory) {
    spit(data / "lisp/disk.lsp", "(setq where \"on disk\")\n");
    spit(save / "lisp/mine.lsp", "(setq mine \"from the save directory\")\n");
    std::string out = run("(load \"lisp/disk.lsp\")\nwhere\n(load \"lisp/mine.lsp\")\nmine\n"
                          "(load \"../outside.lsp\")\n(load \"/etc/hostname\")\n");
    EXPECT_NE(out.find("\"lisp/disk.lsp\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"on disk\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"from the save directory\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"../outside.lsp\" refused"), std::string::npos) << out;
    EXPECT_NE(out.find("\"/etc/hostname\" refused"), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
}

// Needs the start-up to open the main archive before the prompt runs.
TEST_F(LispPrompt, LoadsFromTheMainArchive) {
    std::string arch = "(setq inside \"in the archive\")\n";
    write_archive(data / "ferox.spe",
                  {{SPEC_NORMAL_FILE, "lisp/packed.lsp", Bytes(arch.begin(), arch.end())}});
    std::string out = run("(load \"lisp/packed.lsp\")\ninside\n");
    EXPECT_NE(out.find("\"lisp/packed.lsp\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"in the archive\""), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
