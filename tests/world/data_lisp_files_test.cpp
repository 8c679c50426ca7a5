// The interpreter's loading, file, string and array built-ins, run as
// scripts against a data directory, a save directory and a main archive.

#include <climits>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "interpreter/lisp.h"
#include "interpreter/lisp_files.h"
#include "media/file.h"
#include "world/crc.h"
#include "world/data_support.h"

using namespace data_test;

namespace {

// Fixture that runs script text in a fresh interpreter. The file hooks, the progress hooks and the
// checksum table are globals, so they are saved or emptied around each test. The file opener and
// the no-space handler are not restored here: a test that installs one sets it back to null
// itself. print_of and breaks capture standard output, and googletest allows one capture at a
// time, so neither may be called while a test has its own capture open.
class LispFiles : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        saved_file_hooks = lisp_file_hooks;
        saved_progress = ferox::progress_services;
        lisp_hooks = LispHooks();
        Lisp::Init();
        crc_manager.clean_up();
    }
    void TearDown() override {
        lisp_file_hooks = saved_file_hooks;
        ferox::progress_services = saved_progress;
        Lisp::Uninit();
        crc_manager.clean_up();
        Scratch::TearDown();
    }
    // The script is run inside the capture, so whatever it prints comes before its printed value
    // in the result. Trailing newlines are removed.
    std::string print_of(const char *text) {
        testing::internal::CaptureStdout();
        lprint(run_lisp(text));
        std::string s = testing::internal::GetCapturedStdout();
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Gives the message of the break that the script runs into and throws its other output away.
    // The interpreter is initialised again before returning, so a test should not count on
    // variables it set earlier.
    std::string breaks(const char *text) {
        testing::internal::CaptureStdout();
        std::string m = break_of([&] { run_lisp(text); });
        testing::internal::GetCapturedStdout();
        Lisp::Init();
        return m;
    }
    int32_t num(const char *text) { return lnumber_value(run_lisp(text)); }
    LispFileHooks saved_file_hooks;
    ferox::ProgressServices saved_progress;
};

TEST_F(LispFiles, LoadSearchesSaveThenDataThenTheMainArchive) {
    // Each name tests one step of the search: a.lsp is found in the data directory, b.lsp is in
    // both directories and the save directory must win, and c.lsp exists in the archive alone.
    spit(data / "lisp/a.lsp", "(setq from_data 1)");
    spit(data / "lisp/b.lsp", "(setq which \"data\")");
    spit(save / "lisp/b.lsp", "(setq which \"save\")");
    std::string arch = "(setq from_archive 3)";
    write_archive(data / "ferox.spe",
                  {{SPEC_NORMAL_FILE, "lisp/c.lsp", Bytes(arch.begin(), arch.end())}});
    set_spec_main_file("ferox.spe", 2);

    // A successful load returns the file name, and a failed one returns nil, which the tests below
    // see as a null pointer.
    EXPECT_EQ(print_of("(load \"lisp/a.lsp\")"), "\"lisp/a.lsp\"");
    EXPECT_EQ(num("from_data"), 1);
    run_lisp("(load \"lisp/b.lsp\")");
    EXPECT_EQ(print_of("which"), "\"save\"");
    // compile-file also runs the script it is given, and it falls back to the archive in the same
    // way.
    run_lisp("(compile-file \"lisp/c.lsp\")");
    EXPECT_EQ(num("from_archive"), 3);
    // Every loaded script is in the table of the game's files.
    EXPECT_GE(crc_manager.find_filenumber("lisp/a.lsp"), 0);
    EXPECT_GE(crc_manager.find_filenumber("lisp/c.lsp"), 0);
}

// Reports failure through a stream object instead of a null pointer; each call hands out a new
// one.
bFILE *refuse_everything(const char *, const char *) { return new null_file; }

TEST_F(LispFiles, LocalLoadBypassesTheInstalledOpener) {
    spit(data / "x.lsp", "(setq got 7)");
    set_file_opener(refuse_everything);
    // The file is present in the data directory, so this failure can come only from the installed
    // opener. local_load then finds the same file without asking it.
    EXPECT_EQ(run_lisp("(load \"x.lsp\")"), nullptr);
    EXPECT_EQ(print_of("(local_load \"x.lsp\")"), "\"x.lsp\"");
    // The opener is global and would otherwise stay installed for later tests.
    set_file_opener(nullptr);
    EXPECT_EQ(num("got"), 7);
}

TEST_F(LispFiles, MissingFilesWarnOnlyWhenAsked) {
    testing::internal::CaptureStdout();
    // With load_warning unset a missing file gives nil and no output. Setting it to T in the
    // script adds the warning, but a name that is not a string breaks in any case.
    EXPECT_EQ(run_lisp("(load \"nope.lsp\")"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    run_lisp("(setq load_warning T) (load \"nope.lsp\")");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning : file nope.lsp does not exist\n");
    EXPECT_EQ(breaks("(load 5)"), " is not a string\n");
}

TEST_F(LispFiles, LoadingReportsProgressAndDropsEachFormsTemporaries) {
    // Static so that the captureless hooks below can append to it. One log for all three hooks
    // also records their order.
    static std::vector<std::string> log;
    log.clear();
    ferox::progress_services.push = [](const char *t) { log.push_back(std::string("push ") + t); };
    ferox::progress_services.update = [](int p) { log.push_back("update " + std::to_string(p)); };
    ferox::progress_services.pop = [] { log.push_back("pop"); };
    spit(data / "empty.lsp", "  ; only a comment\n\n");
    EXPECT_EQ(print_of("(load \"empty.lsp\")"), "\"empty.lsp\"");
    // With no form to evaluate there is no report before a form, just the closing 100. The title
    // passed to push is the load call itself.
    EXPECT_EQ(log, (std::vector<std::string>{"push (load \"empty.lsp\")", "update 100", "pop"}));

    spit(data / "two.lsp", "(setq a (list 1 2 3))\n(setq b 2)\n");
    log.clear();
    // Measured right before the load, so that the comparison further down covers what this load
    // leaves behind.
    size_t before = LSpace::Tmp.GetUsed();
    run_lisp("(load \"two.lsp\")");
    // The entries are push, one update before each of the two forms, the final update and pop.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], "update 0");
    // substr(7) skips "update " and leaves the number. The exact percentage is left open; it has
    // to lie strictly between start and end.
    int second = std::stoi(log[2].substr(7));
    EXPECT_GT(second, 0);
    EXPECT_LT(second, 100);
    EXPECT_EQ(log[3], "update 100");
    // The list of the first form was made in the temporary space and is gone.
    EXPECT_LE(LSpace::Tmp.GetUsed(), before + 64);

    // With only some entries installed, the others are skipped.
    log.clear();
    ferox::progress_services.update = nullptr;
    run_lisp("(load \"empty.lsp\")");
    EXPECT_EQ(log, (std::vector<std::string>{"push (load \"empty.lsp\")", "pop"}));

    // Temporaries are dropped after each form, so a definition that has to outlive the load is
    // made between perm-space and tmp-space. The call to f after the load shows that it survived.
    spit(data / "perm.lsp", "(perm-space)\n(defun f () 1)\n(tmp-space)\n");
    run_lisp("(load \"perm.lsp\")");
    EXPECT_EQ(num("(f)"), 1);
}

// A stream that claims more bytes than it gives.
class ShortStream : public bFILE {
public:
    ShortStream(std::string text, long claimed) : text_(std::move(text)), claimed_(claimed) {}
    // finish_writes is called here because virtual calls made later, from the base destructor,
    // would no longer reach the overrides of this class.
    ~ShortStream() override { finish_writes(); }
    // Hands out what is left of the text and then 0, whatever file_size claimed. at_ must not pass
    // the end of the text, since the unsigned subtraction would wrap.
    size_t unbuffered_read(void *buf, size_t count) override {
        size_t n = std::min(count, text_.size() - at_);
        std::memcpy(buf, text_.data() + at_, n);
        at_ += n;
        return n;
    }
    size_t unbuffered_write(const void *, size_t) override { return 0; }
    long unbuffered_tell() override { return static_cast<long>(at_); }
    // The offset is taken as absolute and the second argument is ignored.
    long unbuffered_seek(long o, int) override { return static_cast<long>(at_ = static_cast<size_t>(o)); }
    int open_failure() override { return 0; }
    long file_size() override { return claimed_; }

private:
    std::string text_;
    long claimed_;
    size_t at_ = 0;
};

// The opener's signature has no room for a size, so each case sets it here before it loads.
long claimed_size = 0;
bFILE *short_opener(const char *, const char *) { return new ShortStream("(setq short 9)", claimed_size); }

TEST_F(LispFiles, ShortReadsAndImpossibleSizesRunNothing) {
    set_file_opener(short_opener);
    // The first size is within the limit, so the load gets as far as reading and notices that 14
    // bytes arrived. The other three are refused on the reported size: the largest long, one byte
    // over 16 MiB (16 * 1048576 + 1 = 16777217) and a negative number.
    struct Case {
        long claimed;
        const char *message;
    } cases[] = {
        {4000, "load : any.lsp is damaged: only 14 of its 4000 bytes could be read\n"},
        {LONG_MAX, "load : any.lsp is refused: it reports 9223372036854775807 bytes, and a script file has at "
                   "most 16777216\n"},
        {(16L << 20) + 1, "load : any.lsp is refused: it reports 16777217 bytes, and a script file has at most "
                          "16777216\n"},
        {-5, "load : any.lsp is refused: it reports -5 bytes, and a script file has at most 16777216\n"},
    };
    for (const Case &c : cases) {
        claimed_size = c.claimed;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_lisp("(load \"any.lsp\")"), nullptr) << c.claimed;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        // An unset variable prints as :UNDEFINED, so this shows that not even the complete form at
        // the start of the short data was evaluated.
        EXPECT_EQ(print_of("short"), ":UNDEFINED");
    }
    // The text is exactly 14 bytes long. With an honest size the same stream loads, so the
    // failures above were due to the claimed sizes.
    claimed_size = 14;
    run_lisp("(load \"any.lsp\")");
    EXPECT_EQ(num("short"), 9);
    set_file_opener(nullptr);

    // A script in the main archive whose entry the file cuts short.
    std::string text = "(setq from_cut 1)";
    write_archive(data / "ferox.spe", {{SPEC_NORMAL_FILE, "cut.lsp", Bytes(text.begin(), text.end())}});
    fs::resize_file(data / "ferox.spe", fs::file_size(data / "ferox.spe") - 3);
    // The capture starts before the archive is opened, so that it holds both the message about the
    // archive and the one about its entry.
    testing::internal::CaptureStdout();
    set_spec_main_file("ferox.spe", 2);
    run_lisp("(load \"cut.lsp\")");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ferox.spe is a damaged archive"), std::string::npos) << out;
    EXPECT_NE(out.find("entry cut.lsp of the main archive is damaged"), std::string::npos) << out;
    EXPECT_EQ(print_of("from_cut"), ":UNDEFINED");
}

TEST_F(LispFiles, NamesOutsideTheGameDirectoriesAreRefused) {
    // This file really exists, so a variable that stays undefined is evidence that the name was
    // refused and not that nothing was there.
    spit(root / "outside.lsp", "(setq escaped 1)");
    // Covers absolute names, drive letters, and ".." as a whole path component at the start, in
    // the middle or alone, with either kind of slash.
    for (const char *name : {"/etc/passwd", "\\x.lsp", "C:x.lsp", "c:\\x", "../outside.lsp",
                             "lisp/../../outside.lsp", "a\\..\\b", ".."}) {
        EXPECT_EQ(lisp_file_name_allowed(name), 0) << name;
        std::string text = std::string("(load \"") + name + "\")";
        // The direct check above has already seen the backslashes; the script gets forward slashes
        // in their place, so "a\..\b" is loaded as "a/../b". Each pass removes one backslash,
        // which ends the loop.
        for (size_t p; (p = text.find('\\')) != std::string::npos;) text.replace(p, 1, "/");
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_lisp(text.c_str()), nullptr) << name;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos) << name;
    }
    // Two dots inside a longer component, three dots, and a leading "./" do not climb out of a
    // directory and have to stay usable.
    for (const char *name : {"a.lsp", "lisp/a..b.lsp", "..x/y", "x/.../y", "./a"})
        EXPECT_EQ(lisp_file_name_allowed(name), 1) << name;
    EXPECT_EQ(print_of("escaped"), ":UNDEFINED");

    testing::internal::CaptureStdout();
    // Opening for writing follows the same name rule, and a refused name must not leave a file
    // behind.
    EXPECT_EQ(run_lisp("(open_file \"../evil.txt\" \"w\" (print 1))"), nullptr);
    EXPECT_EQ(run_lisp("(open_file \"/tmp/evil.txt\" \"w\" (print 1))"), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
}

TEST_F(LispFiles, ScriptsFindTheirFilesOnlyInsideTheGameDirectories) {
    // A script that names a file of the working directory finds nothing.
    spit(work / "etc/passwd", "(setq leaked 1)");
    testing::internal::CaptureStdout();
    // The name is harmless in form, relative and without "..", so it passes the name check and
    // ends as an ordinary missing file.
    EXPECT_EQ(run_lisp("(setq load_warning T) (load \"etc/passwd\")"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning : file etc/passwd does not exist\n");
    EXPECT_EQ(print_of("leaked"), ":UNDEFINED");
    // Only the very name the player gave on the command line is also
    // looked for there.
    lisp_files_player_named("etc/passwd");
    run_lisp("(load \"etc/passwd\")");
    EXPECT_EQ(num("leaked"), 1);
    // The player's names are kept outside the fixture, so they are forgotten here; otherwise the
    // exception would still hold afterwards.
    lisp_files_forget_player_names();

    // A link in the data directory that leads out of it.
    spit(root / "outside.lsp", "(setq escaped 1)");
    // The name "link.lsp" passes the check on its text. The refusal has to come from where the
    // link leads.
    fs::create_symlink(root / "outside.lsp", data / "link.lsp");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_lisp("(load \"link.lsp\")"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "load : file name \"link.lsp\" refused: it leads out of the game's directories\n");
    testing::internal::CaptureStdout();
    // The body would set escaped to 2 and the linked script would set it to 1, so :UNDEFINED rules
    // out both.
    EXPECT_EQ(run_lisp("(open_file \"link.lsp\" \"r\" (setq escaped 2))"), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(print_of("escaped"), ":UNDEFINED");
}

TEST_F(LispFiles, ScriptWritesKeepOffTheProgramsFilesAndStayInTheSaveDirectory) {
    spit(save / "settings.toml", "mine");
    fs::create_directories(root / "elsewhere");
    // A directory link inside the save directory: "out/x.txt" looks local but would be created in
    // "elsewhere".
    fs::create_symlink(root / "elsewhere", save / "out");
    struct Case {
        const char *name, *why;
    } cases[] = {
        {"settings.toml", "the program keeps that file for itself"},
        {"settings.tmp", "the program keeps that file for itself"},
        {"light.tbl", "the program keeps that file for itself"},
        {"replays/x.dat", "the program keeps that file for itself"},
        {"out/x.txt", "it leads out of the game's directories"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        std::string form = std::string("(open_file \"") + c.name + "\" \"w\" (print 1))";
        EXPECT_EQ(run_lisp(form.c_str()), nullptr) << c.name;
        // The whole output is compared, so the 1 that the body would print must be missing too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("open_file : file name \"") + c.name + "\" refused: " + c.why + "\n");
    }
    EXPECT_EQ(slurp(save / "settings.toml"), "mine");
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    // open_file creates missing directories for names it accepts, as "out/p.txt" shows in a later
    // test. A refusal has to come before that step.
    EXPECT_FALSE(fs::exists(save / "replays"));
}

int no_space_calls = 0;

TEST_F(LispFiles, OpenFileModesAreCheckedAndReadStreamsTakeNoPrinting) {
    spit(save / "in.txt", "x");
    no_space_calls = 0;
    set_no_space_handler([] { no_space_calls++; });
    // "x", "b" and the empty mode do not begin with r, w or a; "r+" and "rw" have a wrong second
    // letter; "wbx" has one letter too many.
    for (const char *mode : {"x", "r+", "rw", "wbx", "", "b"}) {
        std::string form = std::string("(open_file \"in.txt\" \"") + mode + "\" (print 1))";
        EXPECT_EQ(breaks(form.c_str()), std::string("open_file : unknown mode \"") + mode +
                                             "\" for in.txt (modes are r, w or a, with b or t after it)\n")
            << mode;
    }
    // Opening for reading succeeds here. The break comes from the print in the body, and its
    // message repeats the mode as the script spelled it.
    EXPECT_EQ(breaks("(open_file \"in.txt\" \"rb\" (print 1))"),
              "open_file : in.txt was opened for reading (mode \"rb\"): nothing can be printed to it\n");
    // Printing to a read stream must be reported as a script error and not as a full disk. The
    // handler would have counted that.
    EXPECT_EQ(no_space_calls, 0);
    // This has to be checked before the loop below, whose "w" modes empty the file.
    EXPECT_EQ(slurp(save / "in.txt"), "x");
    // Reading without printing, and every accepted spelling.
    EXPECT_EQ(num("(open_file \"in.txt\" \"R\" 5)"), 5);
    for (const char *mode : {"w", "wb", "WT", "a", "ab", "r", "rt"}) {
        std::string form = std::string("(open_file \"in.txt\" \"") + mode + "\" 1)";
        EXPECT_EQ(num(form.c_str()), 1) << mode;
    }
    set_no_space_handler(nullptr);
}

TEST_F(LispFiles, OpenFileWritesThePrinterOutputIntoTheSaveDirectory) {
    testing::internal::CaptureStdout();
    // The name is an expression with a side effect: n counts how often it is evaluated. The result
    // of the whole form is the value of the last body form, here 1.
    LObject *r = run_lisp(
        "(setq n 0) (setq s \"a\")"
        "(open_file (progn (setq n (+ n 1)) \"out/p.txt\") \"w\" (print s) (print 1))");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lnumber_value(r), 1);
    EXPECT_EQ(out, "");
    // In the file the string appears without quotes and nothing separates the two items, unlike
    // the quoted form that print_of shows.
    EXPECT_EQ(slurp(save / "out/p.txt"), "a1");
    EXPECT_EQ(num("n"), 1);  // the name was evaluated once
    // The first 2 and the newline come from print itself, the second 2 is the returned value shown
    // by print_of.
    EXPECT_EQ(print_of("(print 2)"), "2\n2");  // back on standard output
    EXPECT_EQ(breaks("(open_file 1 \"w\")"), " is not a string\n");
    // Without a body the mode was the last form evaluated.
    EXPECT_EQ(print_of("(open_file \"out/q.txt\" \"w\")"), "\"w\"");
    // A file that does not open runs no body.
    EXPECT_EQ(run_lisp("(setq m 0) (open_file \"no/such/dir/../x\" \"r\" (setq m 1))"), nullptr);
    EXPECT_EQ(run_lisp("(open_file \"missing.txt\" \"r\" (setq m 1))"), nullptr);
    EXPECT_EQ(num("m"), 0);
}

TEST_F(LispFiles, StringsAndCharacters) {
    // The digstr width is a minimum: 42 in 5 gives 00042, 12345 in 2 is not cut, and 0 in 0 gives
    // an empty string. A minus sign uses up one place, so -42 in 5 is -0042. Both ends of substr
    // are inclusive and count from 0, so 1 to 3 of "hello" is "ell".
    struct Case {
        const char *expr, *printed;
    } cases[] = {
        {"(char-code \"A\")", "65"},
        {"(char-code #\\A)", "65"},
        {"(char-code (code-char 200))", "200"},
        {"(code-char 65)", "#\\A"},
        {"(digstr 42 5)", "\"00042\""},
        {"(digstr 12345 2)", "\"12345\""},
        {"(digstr 0 0)", "\"\""},
        {"(digstr 0 3)", "\"000\""},
        {"(digstr -42 5)", "\"-0042\""},
        {"(digstr -2147483648 0)", "\"-2147483648\""},
        {"(num2str -7)", "\"-7\""},
        {"(search \"lo\" \"hello\")", "3"},
        {"(search \"x\" \"hello\")", "nil"},
        {"(substr 1 3 \"hello\")", "\"ell\""},
        {"(schar \"abc\" 0)", "#\\a"},
        {"(elt \"abc\" 2)", "#\\c"},
        {"(concatenate 'string \"ab\" \"cd\")", "\"abcd\""},
        {"(aref (make-array 2 :initial-contents '(a b)) 1)", "b"},
        {"(aref (make-array 3 :initial-element 7) 2)", "7"},
        {"(aref (make-array 3) 0)", "nil"},
    };
    for (const Case &c : cases) EXPECT_EQ(print_of(c.expr), c.printed) << c.expr;
    // Taken straight from a string, byte 0xe9 (233) is read as a signed char: 233 - 256 = -23.
    EXPECT_EQ(num("(char-code \"\xe9\")"), -23);

    // Many of these sit right at a limit: "hello" ends at index 4, so substr up to 5 breaks, and
    // "abc" and the two-element array are asked for the index just past their end.
    struct Bad {
        const char *expr, *message;
    } bad[] = {
        {"(char-code 5)", " is not character type\n"},
        {"(char-code nil)", " is not character type\n"},
        {"(code-char \"A\")", " is not number type\n"},
        {"(search 1 \"a\")", " is not a string\n"},
        {"(substr 1 5 \"hello\")", "substr: bad x1 or x2 value"},
        {"(substr 3 1 \"hello\")", "substr: bad x1 or x2 value"},
        {"(substr -1 1 \"hello\")", "substr: bad x1 or x2 value"},
        {"(substr 0 1 5)", " is not a string\n"},
        {"(elt \"abc\" 3)", "elt: out of range of string\n"},
        {"(elt \"abc\" -1)", "elt: out of range of string\n"},
        {"(elt 5 0)", " is not a string\n"},
        {"(schar \"abc\" 3)", "SCHAR: index 3 out of bounds\n"},
        {"(make-array 0)", "bad array size 0\n"},
        {"(make-array 131072)", "bad array size 131072\n"},
        {"(aref (make-array 2 :initial-contents '(a b)) 2)", "array reference out of bounds (2)\n"},
        {"(aref 5 0)", "is not an array\n"},
    };
    for (const Bad &b : bad) EXPECT_EQ(breaks(b.expr), b.message) << b.expr;
    // Bytes 128 to 255 give sign-extended character codes.
    EXPECT_EQ(num("(char-code (elt \"\xe9\" 0))"), 0xffe9);
}

TEST_F(LispFiles, EverythingHoldsUnderCollectionAtEveryAllocation) {
    // While this flag is set, values still in use may be moved or freed at any allocation, so a
    // built-in that keeps an unprotected pointer across one would show up here.
    Lisp::stress = true;
    // What a script keeps it makes in the permanent space.
    spit(data / "s.lsp", "(perm-space) (setq l (list \"a\" \"b\"))\n"
                         "(setq n (concatenate 'string (car l) (num2str 12) (digstr 3 4)))\n"
                         "(tmp-space) (length (list 1 2 3))\n");
    run_lisp("(load \"s.lsp\")");
    // Results are copied into C++ strings while stress is on and compared after it is switched off
    // again, because the flag is static and outlives this test.
    std::string n = print_of("n");
    std::string sub = print_of("(substr 1 2 (concatenate 'string \"xy\" \"z\"))");
    std::string e = print_of("(elt (num2str 456) 1)");
    testing::internal::CaptureStdout();
    run_lisp("(open_file \"o.txt\" \"w\" (print (concatenate 'string \"p\" \"q\")) (print l))");
    testing::internal::GetCapturedStdout();
    Lisp::stress = false;
    // "a", then 12, then 3 padded to four digits: a + 12 + 0003.
    EXPECT_EQ(n, "\"a120003\"");
    EXPECT_EQ(sub, "\"yz\"");
    EXPECT_EQ(e, "#\\5");
    // The list l is printed after "pq", so just the first two bytes are compared.
    EXPECT_EQ(slurp(save / "o.txt").substr(0, 2), "pq");
}

TEST_F(LispFiles, TheLargestArrayIsMoreThanTheTemporarySpaceCanGive) {
    // 131071 is one below the size that make-array refuses outright, so this request passes the
    // size check and fails in the allocator: 131071 * 8 + 16 = 1048584 bytes.
    EXPECT_EQ(breaks("(make-array 131071)"), "lisp: cannot find 1048584 bytes in temporary space\n");
}

}  // namespace
