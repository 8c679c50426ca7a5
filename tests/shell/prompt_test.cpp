// The interactive Lisp prompt ("ferox -lisp"), through the executable.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;  // exit status; -1 when the child did not exit normally
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison in the test and not as an exception.
std::string slurp(fs::path const &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fixture object and a temporary directory of its own; RunProgram() keeps the
// three standard streams and the program's home there, and TearDown() removes them together.
class PromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ferox-prompt-XXXXXX").string();
        // mkdtemp() replaces the six X in place, so it needs the string's own writable buffer;
        // dir_ is taken from the pattern only afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot turn a
        // finished test into an error.
        fs::remove_all(dir_, ec);
    }

    // Runs the program with the arguments and the text as its standard input.
    ProgramRun RunProgram(std::vector<std::string> const &args, std::string const &input) {
        fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
        // The temporary stream is closed at the end of this statement, so the whole input is on
        // disk before the child opens it.
        std::ofstream(in, std::ios::binary) << input;
        fs::create_directories(dir_ / "home");
        std::string home = (dir_ / "home").string();

        pid_t pid = fork();
        if (pid == 0) {
            int fd_in = open(in.c_str(), O_RDONLY);
            // Output goes to files and not to pipes: a child that prints a lot cannot block on a
            // full pipe while the parent merely waits for it.
            int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd_in < 0 || fd_out < 0 || fd_err < 0) _exit(127);
            dup2(fd_in, 0);
            dup2(fd_out, 1);
            dup2(fd_err, 2);
            // Keep the program's settings and saves inside the test's directory.
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            setenv("FEROX_SAVE_PATH", (home + "/").c_str(), 1);
            // SDL's dummy drivers let the program run on a machine without a display or a sound
            // device.
            setenv("SDL_VIDEO_DRIVER", "dummy", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            std::vector<char *> argv;
            std::string exe = FEROX_EXECUTABLE;
            argv.push_back(exe.data());
            // execv() takes pointers to writable characters, so the arguments are copied into
            // strings that live until the call, and the list must end with a null pointer.
            std::vector<std::string> copy = args;
            for (auto &a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached only when execv() fails. _exit() skips the exit handlers and stream buffers
            // inherited from the test process, which would otherwise run and be flushed twice.
            _exit(127);
        }
        ProgramRun r;
        int wstatus = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // WNOHANG makes the wait a poll, repeated every 10 ms, so that the deadline can be
            // checked between two looks at the child.
            pid_t done = waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // The killed child still has to be reaped. It ended by a signal, so WIFEXITED is
                // false below and the status stays -1.
                waitpid(pid, &wstatus, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // What the program printed after the interpreter started.
    static std::string AfterStart(std::string const &out) {
        // Whatever precedes this line, and the rest of the line itself, is left out of the
        // comparison. The text returned when it is missing matches no expected output and so names
        // the cause in the failure.
        auto at = out.find("Lisp: defined ");
        if (at == std::string::npos) return "<no start line>";
        return out.substr(out.find('\n', at) + 1);
    }

    // The prompt's part of standard error: from its banner on.
    static std::string PromptPart(std::string const &err) {
        auto at = err.find("Type (Ctrl-D) to exit\n");
        if (at == std::string::npos) return "<no banner>";
        return err.substr(at);
    }

    fs::path dir_;
};

TEST_F(PromptTest, ReadsEvaluatesAndPrintsUntilTheEndOfInput) {
    ProgramRun r = RunProgram({"-lisp"}, "(+ 1 2)\n(car '(a b))\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ferox version 1.0.9\n"), std::string::npos) << r.out;
    EXPECT_EQ(AfterStart(r.out), "3\na\n");
    // Three prompts for two expressions: the last one is printed before the read that meets the
    // end of the input.
    EXPECT_EQ(PromptPart(r.err), "Type (Ctrl-D) to exit\nLisp> Lisp> Lisp> End of input : bye\n");
}

TEST_F(PromptTest, ExpressionsSpanLinesByParenthesisDepth) {
    // The parenthesis after the semicolon must not count. If it did, the depth after "5)" would
    // still be 1 and the second list would never be complete.
    ProgramRun r = RunProgram({"-lisp"}, "(list 1\n  (+ 1 1)\n  3)\n(list 4 ; a comment (\n 5)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterStart(r.out), "(1 2 3)\n(4 5)\n");
    // One prompt per expression and one for the end of the input.
    EXPECT_EQ(PromptPart(r.err), "Type (Ctrl-D) to exit\nLisp> Lisp> Lisp> End of input : bye\n");
}

TEST_F(PromptTest, SeveralExpressionsOnALineAndBlankLines) {
    // One line may hold several expressions, and each value gets its own line. The last x is read
    // after the progn has run, so it prints 5 as well.
    ProgramRun r = RunProgram({"-lisp"}, "1 \"two\" 'three\n\n   \n; only a comment\n(progn (setq x 5) x) x\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterStart(r.out), "1\n\"two\"\nthree\n5\n5\n");
}

TEST_F(PromptTest, EmptyInputSaysBye) {
    ProgramRun r = RunProgram({"-lisp"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterStart(r.out), "");
    EXPECT_EQ(PromptPart(r.err), "Type (Ctrl-D) to exit\nLisp> End of input : bye\n");
}

// Parentheses inside strings count too: here the line closes one more
// than it opens, which is reported, and the line is read as it is.
TEST_F(PromptTest, TooManyClosingParentheses) {
    ProgramRun r = RunProgram({"-lisp"}, "(print \")\")\n(+ 1 2)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PromptPart(r.err), "Type (Ctrl-D) to exit\nLisp> \nToo many)'s\nLisp> Lisp> End of input : bye\n");
    // The string appears twice because print writes it and the prompt then prints the value print
    // returned.
    EXPECT_EQ(AfterStart(r.out), "\")\"\n\")\"\n3\n");
}

TEST_F(PromptTest, QuitEndsThePrompt) {
    // The a is printed by print and again as its value; no b follows, because the line after
    // (quit) is not evaluated.
    ProgramRun r = RunProgram({"-lisp"}, "(print 'a)\n(quit)\n(print 'b)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(AfterStart(r.out), "a\na\n");
}

// A mistake at the prompt costs only its line: the error is reported, the
// bindings it made are undone and the prompt goes on.
TEST_F(PromptTest, ScriptErrorsAreReportedAndThePromptGoesOn) {
    ProgramRun r = RunProgram({"-lisp"},
                              "(setq x 5)\n"
                              "(no-such-function x) (print 'dropped)\n"
                              "(defun f (x) (car x x))\n"
                              "(f 7)\n"
                              "(defun g (x) (break))\n"
                              "(g 8)\n"
                              "x\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The first error drops the rest of its line, so "dropped" is missing here. The calls bind x
    // to 7 and 8 before they fail; the final 5 shows that both bindings were undone.
    EXPECT_EQ(AfterStart(r.out),
              "5\n"
              "no-such-function\n"
              "f\n"
              "(x x)\nFunction car expected a maximum of 1 parameter(s) but received 2.\n"
              "g\n"
              "5\n");
    // The report of the unknown function is split over two streams: its name is in standard output
    // above, the rest of the sentence here. Eight prompts stand for seven lines and the end of the
    // input.
    EXPECT_EQ(PromptPart(r.err),
              "Type (Ctrl-D) to exit\n"
              "Lisp> Lisp>  is not a function name\n"
              "Lisp> Lisp> Lisp> Lisp> User break\n"
              "Lisp> Lisp> End of input : bye\n");
}

}  // namespace
