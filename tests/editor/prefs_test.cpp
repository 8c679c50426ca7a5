// The preferences file: its line syntax, what a malformed line does, and
// that what the store writes reads back.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "editor/prefs.h"
#include "media/files_support.h"

namespace {

using ferox::property_manager;
namespace fs = std::filesystem;

// Every test here works on one file name, defaults.prp, in the two scratch directories of the base
// class, save and data. Load and save are given the bare name, so the prefixes set in SetUp decide
// which directory it lands in; without them the tests would not meet the files they write.
class Prefs : public files_test::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        use_prefixes();
    }
    // Binary mode lets "\r\n" and a missing final newline reach the parser byte for byte. The
    // stream is a temporary, closed at the end of the statement, so a load straight after it sees
    // the whole text.
    void write(const fs::path &dir, const std::string &text) {
        std::ofstream(dir / "defaults.prp", std::ios::binary) << text;
    }
    std::string read_saved() {
        std::ifstream in(save / "defaults.prp", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Loads text, giving what went to standard error.
    std::string load(property_manager &p, const std::string &text) {
        // The text replaces whatever the save directory held. The capture spans the load alone and
        // has to be ended before another starts, since gtest allows one capture of standard error
        // at a time.
        write(save, text);
        testing::internal::CaptureStderr();
        p.load("defaults.prp");
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Prefs, LinesGiveNumbersAndStrings) {
    struct Case {
        const char *line, *name;
        bool is_string;
        int number;
        const char *text;
    } cases[] = {
        {"fore x = 12.9", "fore x", false, 12, ""},
        {"fore y = -7.9", "fore y", false, -7, ""},
        {"search name = \"ant robot\" ignored", "search name", true, 0, "ant robot"},
        {"empty = \"\"", "empty", true, 0, ""},
        {"zero =", "zero", false, 0, ""},
        {"tight=5", "tight", false, 5, ""},
        {"  lead = 3", "  lead", false, 3, ""},
        {"unit = 4abc", "unit", false, 4, ""},
        {"eq = \"a=b\"", "eq", true, 0, "a=b"},
        {"big = 1e300", "big", false, std::numeric_limits<int>::max(), ""},
        {"small = -inf", "small", false, std::numeric_limits<int>::min(), ""},
        {"nan = nan", "nan", false, 0, ""},
        {"crlf = 9\r", "crlf", false, 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        property_manager p;
        // Expecting no warning matters for the odd rows: "zero =" and "4abc" are accepted lines,
        // not malformed ones.
        EXPECT_EQ(load(p, std::string(c.line) + "\n"), "");
        const property_manager::entry *e = p.find(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->is_string, c.is_string);
        if (c.is_string) {
            EXPECT_STREQ(p.get(c.name, "default"), c.text);
            // Asking for the other kind gives the caller's default, with no conversion between
            // text and number.
            EXPECT_EQ(p.get(c.name, 99), 99);
        } else {
            EXPECT_EQ(p.get(c.name, 99), c.number);
            EXPECT_STREQ(p.get(c.name, "default"), "default");
        }
    }
}

TEST_F(Prefs, MalformedLinesAreSkippedWithAWarning) {
    property_manager p;
    // The long line must count as one. Were it read in pieces, the warnings after it would carry
    // higher numbers than the 8 expected below.
    const std::string long_line(150, 'x');
    const std::string err = load(p,
                                 "a = 1\n"
                                 "\n"
                                 "no equals here\n"
                                 "s = \"unterminated\n"
                                 "x = abc\n" +
                                     long_line + "\n" +
                                     "b = 2\r\n\r\n"
                                     "last = \"end\"");
    EXPECT_EQ(p.get("a", 0), 1);
    EXPECT_EQ(p.get("b", 0), 2);
    EXPECT_STREQ(p.get("last", ""), "end");
    // A rejected line leaves no entry at all, not an empty one.
    EXPECT_EQ(p.find("s"), nullptr);
    EXPECT_EQ(p.find("x"), nullptr);
    EXPECT_NE(err.find("line 2: missing ="), std::string::npos) << err;
    EXPECT_NE(err.find("line 3: missing ="), std::string::npos) << err;
    EXPECT_NE(err.find("line 4: missing closing quote"), std::string::npos) << err;
    EXPECT_NE(err.find("line 5: bad number/string"), std::string::npos) << err;
    EXPECT_NE(err.find("line 6: missing ="), std::string::npos) << err;
    EXPECT_NE(err.find("line 8: missing ="), std::string::npos) << err;
}

TEST_F(Prefs, LaterLinesWinAndSetReplacesTheKind) {
    property_manager p;
    load(p, "k = 1\nk = \"two\"\nn = 5\nn = 6\n");
    EXPECT_STREQ(p.get("k", ""), "two");
    EXPECT_EQ(p.get("n", 0), 6);
    // Setting a number over a string drops the text, so the string lookup falls back to its
    // default; 3.5 reads as the int 3.
    p.set("k", 3.5);
    EXPECT_EQ(p.get("k", 0), 3);
    EXPECT_STREQ(p.get("k", "d"), "d");
    p.set("n", "text");
    EXPECT_STREQ(p.get("n", ""), "text");
    EXPECT_EQ(p.get("n", -1), -1);
    // Names match exactly.
    EXPECT_EQ(p.find("K"), nullptr);
    EXPECT_EQ(p.find("k "), nullptr);
}

TEST_F(Prefs, SaveReadsBackAndTheSaveDirectoryComesFirst) {
    property_manager p;
    p.set("fore x", 12.0);
    p.set("fore y", -30.0);
    p.set("search name", "ant robot");
    p.set("long", std::string(200, 'q').c_str());
    ASSERT_TRUE(p.save("defaults.prp"));
    // The entry set last is written first. The 21 characters are the 8 of the name, equals sign
    // and opening quote, then 13 of the 200 letters.
    EXPECT_EQ(read_saved().substr(0, 21), "long = \"" + std::string(13, 'q'));
    EXPECT_NE(read_saved().find("search name = \"ant robot\"\nfore y = -30\nfore x = 12\n"), std::string::npos);

    property_manager back;
    testing::internal::CaptureStderr();
    back.load("defaults.prp");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Kind, number and text are compared entry by entry, so the 200-letter string has to come back
    // uncut.
    for (const property_manager::entry *e = p.first(); e; e = e->next) {
        const property_manager::entry *b = back.find(e->name.c_str());
        ASSERT_NE(b, nullptr) << e->name;
        EXPECT_EQ(b->is_string, e->is_string);
        EXPECT_EQ(b->number, e->number);
        EXPECT_EQ(b->text, e->text);
    }

    // A copy in the data directory is read only when the save directory
    // has none.
    write(data, "fore x = 77\n");
    // Both directories now hold the file, with 12 in save and 77 in data; the value read tells
    // which one was used.
    property_manager again;
    again.load("defaults.prp");
    EXPECT_EQ(again.get("fore x", 0), 12);
    fs::remove(save / "defaults.prp");
    property_manager from_data;
    from_data.load("defaults.prp");
    EXPECT_EQ(from_data.get("fore x", 0), 77);
}

TEST_F(Prefs, MissingFileLeavesTheStoreEmpty) {
    property_manager p;
    p.load("defaults.prp");
    EXPECT_EQ(p.first(), nullptr);
    EXPECT_EQ(p.get("toolbar x", -1), -1);
}

TEST_F(Prefs, SaveThatCannotWriteSaysSoAndKeepsTheOldFile) {
    write(save, "kept = 1\n");
    // Saving goes through a temporary file beside the real one. A directory of that name makes
    // opening it fail before defaults.prp is touched.
    fs::create_directory(save / "defaults.prp.tmp");  // the temporary cannot be made
    property_manager p;
    p.set("new", 2.0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.save("defaults.prp"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening defaults.prp to save properties\n");
    EXPECT_EQ(read_saved(), "kept = 1\n");
    // A failed save leaves the values in memory as they were.
    EXPECT_EQ(p.get("new", 0), 2);
}

}  // namespace
