// The settings file: reading, writing, the layout kept from the template and
// the user's file, and writes that fail without losing the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "child.h"
#include "media/file.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "temp_dir.h"

namespace {

// What a save of the merge fixture below writes: the template's layout and
// comments, the user's extra comment and unknown keys, the retired keys gone,
// the known keys appended in their fixed order, the unknown table last.
const char *const kMergedText = R"toml(# Ferox settings
schema_version = 8

# Picture
[video]
# true: the whole screen
fullscreen = true
# 0.5 to 2.0
# my own note
gamma = 1.50
shared_unknown = "template"
user_only = 0x1F
borderless = false
widescreen_support = true
framebuffer_width = 320
framebuffer_height = 200
editor_framebuffer_width = 640
editor_framebuffer_height = 400
window_scale = 2
linear_filter = false
show_fps = false
hires = 0
big_font = false

[audio]
soundfont = "it's.sf2"
sound_enabled = true
music_enabled = true
sound_volume = 1.00
music_volume = 1.00
mono = false

[gameplay]
difficulty = "hard"
physics_tick_ms = 65
max_fps = 300
skip_intro = false
original_plot = false
menu_demos = false
record_replays = false

[general]
language = "auto"
player_lower_skin = 3
player_upper_skin = 3
grab_input = false
local_save = false

[multiplayer]
player_name = "tester"
player_id = "0123456789abcdef0123456789abcdef"
server_name = "Ferox Game"
streamer_mode = false
signal_server = "wss://localhost:8443"

[input.keyboard]
# two keys each
left = ["a", "LEFT"]
right = ["d", "RIGHT"]
up = ["w", "UP"]
down = ["s", "DOWN"]
special = ["SHIFT_L"]
fire = ["f"]
weapon_prev = ["q"]
weapon_next = ["e"]

[input.gamepad]
enabled = true
aim_correction_x = -5
aim_invert_y = false
crosshair_distance = 90
aim_sensitivity = 10
aim_dead_zone = 5000
move_dead_zone_x = 10000
move_dead_zone_y = 10000
trigger_threshold = 10000
trigger_hysteresis = 1000
south = "up"
east = "down"
west = "special"
north = "none"
left_stick = "none"
right_stick = "none"
left_shoulder = "weapon_prev"
right_shoulder = "weapon_next"
left_trigger = "special"
right_trigger = "fire"
dpad_up = "up"
dpad_down = "down"
dpad_left = "left"
dpad_right = "right"
start = "confirm"
back = "cancel"
guide = "help"
menu_confirm = "south"
menu_cancel = "east"
quick_save = "none"
quick_load = "none"

[mods]
# enabled mods
list = ["one", "two"]
)toml";

// Gives each test its own directory with "save" and "data" below it and points the two
// process-wide path prefixes there. Tests lay out a user's file and perhaps a template, run Load,
// Save or ReadTomlFile, and then compare the exact stderr text, the bytes on disk and, often, what
// an independent TOML reader makes of the result.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // The "user" directory below "data" is not made here, so a test runs without a template
        // until it writes one at template_file().
        std::filesystem::create_directories(dir / "save");
        std::filesystem::create_directories(dir / "data");
        set_save_filename_prefix((dir / "save").c_str());
        set_filename_prefix((dir / "data").c_str());
    }
    // The prefixes outlive the fixture object. Left set, they would lead a later test in the same
    // process into this test's directory.
    void TearDown() override {
        set_save_filename_prefix(nullptr);
        set_filename_prefix(nullptr);
    }

    std::filesystem::path file() const { return dir / "save" / "settings.toml"; }
    // A save writes this name first, as the expected messages below show. Tests look here to check
    // that neither a success nor a refusal leaves it behind.
    std::filesystem::path temporary() const { return dir / "save" / "settings.tmp"; }
    std::filesystem::path template_file() const { return dir / "data" / "user" / "settings.toml"; }
    // The form in which the write, parse and prepare messages name a path. The schema version
    // message prints its path without quotes, so that test does not use this.
    std::string quoted(const std::filesystem::path &p) const { return "\"" + p.string() + "\""; }

    // The file as Python's own TOML reader sees it.
    ChildResult python_check(const char *mode = "") const {
        // Reading the output back with the program's own reader could hide a mistake that writer
        // and reader share, hence the second reader. The mode is passed even when empty, and
        // callers take status 0 as a pass and print both streams otherwise.
        return run_child({FEROX_PYTHON, FEROX_TEST_DIR "/check_settings.py", file().string(), mode}, {});
    }

    // GoogleTest builds a new fixture object for each test, so this member is constructed anew
    // before each SetUp and no file carries over.
    TempDir dir;
};

// Neither a user's file nor a template exists here, so the whole text has to come from the
// defaults, and Load has to make up a player id and store it.
TEST_F(SettingsFile, FirstStartWritesEveryDefault) {
    Settings s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Only the creation of the file is announced. A Load that rewrites an existing file to add an
    // identity stays silent, as later tests check.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Default \"settings.toml\" created\n");
    EXPECT_TRUE(is_valid_player_id(s.multiplayer.player_id));

    ChildResult check = python_check("defaults");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    std::string text = read_text(file());
    // Reals are written with two decimals, so the default 1.0 appears as 1.00. The newline at the
    // front of the searched text ties the match to the start of a line.
    EXPECT_NE(text.find("\ngamma = 1.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("player_id = \"" + s.multiplayer.player_id + "\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temporary()));

    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    // st_mode also carries the file type, which the mask removes. What remains must be read and
    // write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second start reads the file and leaves it alone.
    Settings again;
    // An identity made afresh on each start, or a rewrite that changes the text, would show up in
    // the comparisons below.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(again.multiplayer.player_id, s.multiplayer.player_id);
    EXPECT_EQ(read_text(file()), text);
}

// Goes the whole way round: fields set in memory, the text they produce, then the fields a second
// object gets from that text. ReadTomlFile is used for the way back, and the id is set by hand
// because Load, which would make one, is not called.
TEST_F(SettingsFile, ChangedValuesAreWrittenAndReadBack) {
    Settings s;
    s.multiplayer.player_id = generate_player_id();
    // Two decimals are kept, so this becomes 1.23 in the file. The value read back is therefore
    // compared with 1.23 and not with the field of s.
    s.video.gamma = 1.234;
    s.audio.sound_volume = 0.5;
    s.audio.music_volume = 0;
    s.video.window_scale = 5;
    // The field and the key have opposite senses: no_music = true is stored as music_enabled =
    // false and must come back as true. no_sound and sound_enabled are paired the same way.
    s.no_music = true;
    s.gameplay.difficulty = "easy";
    // Only the first key of the pair changes, so the line must become ["j", "LEFT"] with the
    // second key still at its default.
    s.left = 'j';
    s.b1 = 265;
    // Memory and file use different words for an action: "b2" is "fire" in the file. Buttons are
    // numbers in memory and names in the file, so 1001 below turns into "right_trigger" and 3 into
    // "north".
    s.input.gamepad.west = "b2";
    s.input.gamepad.quick_save = 1001;
    s.input.gamepad.menu_confirm = 3;
    ASSERT_TRUE(s.Save());

    ChildResult check = python_check("ordered");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    std::string text = read_text(file());
    for (const char *line : {"\ngamma = 1.23\n", "\nsound_volume = 0.50\n", "\nmusic_volume = 0.00\n",
                             "\nmusic_enabled = false\n", "\nleft = [\"j\", \"LEFT\"]\n",
                             "\nspecial = [\"SHIFT_R\"]\n", "\nwest = \"fire\"\n",
                             "\nquick_save = \"right_trigger\"\n", "\nmenu_confirm = \"north\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // A fresh object starts from the defaults, so a changed value found in it can only have come
    // from the file.
    Settings t;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(t.ReadTomlFile());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_DOUBLE_EQ(t.video.gamma, 1.23);
    EXPECT_EQ(t.video.window_scale, 5);
    EXPECT_TRUE(t.no_music);
    EXPECT_FALSE(t.no_sound);
    EXPECT_EQ(t.gameplay.difficulty, "easy");
    EXPECT_EQ(t.left, 'j');
    EXPECT_EQ(t.b1, 265);
    EXPECT_EQ(t.input.gamepad.west, "b2");
    EXPECT_EQ(t.input.gamepad.quick_save, 1001);
    EXPECT_EQ(t.input.gamepad.menu_confirm, 3);
    EXPECT_EQ(t.multiplayer.player_id, s.multiplayer.player_id);
}

// Values that cannot go into a TOML file as raw bytes must still give a file that another reader
// accepts, and those that have a valid spelling must come back unchanged.
TEST_F(SettingsFile, NamesAreWrittenAsValidText) {
    Settings s;
    s.multiplayer.player_id = generate_player_id();
    // Bad bytes, a control character and more than 18 bytes.
    s.multiplayer.player_name = "a\xFF\tb\x01\"q\\" + std::string(20, 'n');
    // The two bytes C3 A9 are one valid UTF-8 character and need no repair. 7F is a control
    // character that TOML does not allow raw in a string, so it has to be escaped to survive the
    // round trip.
    s.multiplayer.server_name = "caf\xC3\xA9 \x7F";
    s.left = 1;        // a control character
    // Stored as the character U+00E9, which takes the two bytes C3 A9 in the file, and read back
    // as the single code 0xE9.
    s.left2 = 0xE9;    // a byte above ASCII
    s.right = 300;     // no key has this code
    s.right2 = -1;
    s.b2 = '"';
    ASSERT_TRUE(s.Save());

    ChildResult check = python_check();
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // The script prints the keys in the fixed order left, right, up, down and then the four single
    // keys. Codes 300 and -1 have no name, so both places of the second pair read 'none'.
    EXPECT_NE(check.out.find("keys=[['\\x01', '\xC3\xA9'], ['none', 'none'], ['w', 'UP'], ['s', 'DOWN'], "
                             "['SHIFT_L'], ['\"'], ['q'], ['e']]"),
              std::string::npos)
        << check.out;
    // The bad byte is replaced by U+FFFD, which takes three bytes, and the limit counts after
    // that. The text up to the backslash is then 10 bytes long, so 8 of the 20 letters n fit into
    // 18.
    EXPECT_NE(check.out.find("player_name='a\xEF\xBF\xBD\\tb\\x01\"q\\\\nnnnnnnn'"), std::string::npos)
        << check.out;

    Settings t;
    // Set to something other than 0 first, so that the zeros checked below prove that "none" was
    // read and stored, and not that the field was left alone.
    t.right = 'x';
    t.right2 = 'y';
    testing::internal::CaptureStderr();
    EXPECT_TRUE(t.ReadTomlFile());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t.left, 1);
    EXPECT_EQ(t.left2, 0xE9);
    EXPECT_EQ(t.right, 0);
    EXPECT_EQ(t.right2, 0);
    EXPECT_EQ(t.b2, '"');
    EXPECT_EQ(t.multiplayer.server_name, "caf\xC3\xA9 \x7F");
}

// One input text with its outcome. The stderr text is compared as a whole, so an empty string
// demands silence, and check looks at the fields after the read.
struct ReadCase {
    const char *what;
    std::string file;
    std::string expected_stderr;
    std::function<bool(const Settings &)> check;
};

// A value of the wrong kind or range costs only itself: its field keeps the default, one message
// names the key, the other values are still taken, and the read as a whole succeeds.
TEST_F(SettingsFile, ReaderSkipsBadValuesOneByOne) {
    // Messages follow the reader's own order of keys and not the file's: one case lists left,
    // fire, down, up and expects left, up, down, fire. A single key given for a pair replaces the
    // first and leaves the second, so ["A"] gives 65 with 258 still in place. The retired
    // player_skin fills both skin fields, but a newer key beside it wins, so 4 with an upper skin
    // of 2 gives 4 and 2.
    const ReadCase cases[] = {
        {"string scale", "[video]\nwindow_scale = \"big\"\nfullscreen = false\n",
         "Config: Ignoring video.window_scale; expected an integer\n",
         [](const Settings &s) { return s.video.window_scale == 2 && !s.video.fullscreen; }},
        {"wide width", "[video]\nframebuffer_width = 40000\nframebuffer_height = 300\n",
         "Config: Ignoring video.framebuffer_width; expected an in-range integer\n",
         [](const Settings &s) { return s.video.framebuffer_width == 320 && s.video.framebuffer_height == 300; }},
        {"32-bit field", "[video]\nhires = 3000000000\n",
         "Config: Ignoring video.hires; expected an in-range integer\n",
         [](const Settings &s) { return s.video.hires == 0; }},
        {"number for a boolean", "[video]\nfullscreen = 1\n",
         "Config: Ignoring video.fullscreen; expected true or false\n",
         [](const Settings &s) { return s.video.fullscreen; }},
        {"reals", "[video]\ngamma = 2\n[audio]\nsound_volume = \"loud\"\nmusic_volume = 0.25\n",
         "Config: Ignoring audio.sound_volume; expected a number\n",
         [](const Settings &s) {
             // An integer is accepted where a real is expected, so gamma = 2 reads as 2.0. The
             // text given for sound_volume leaves the default 1.0 and does not stop music_volume
             // after it.
             return s.video.gamma == 2.0 && s.audio.sound_volume == 1.0 && s.audio.music_volume == 0.25;
         }},
        {"strings", "[audio]\nsoundfont = 5\nsound_enabled = false\n[gameplay]\ndifficulty = \"medium\"\n",
         "Config: Ignoring audio.soundfont; expected a string\n",
         [](const Settings &s) {
             // The number leaves the default sound font in place, while the two settings after it
             // are still applied, with sound_enabled = false arriving as no_sound.
             return s.audio.soundfont == "MuseScore.sf3" && s.no_sound && s.gameplay.difficulty == "medium";
         }},
        {"one key for a pair", "[input.keyboard]\nleft = [\"A\"]\nspecial = [\"shift_l\"]\n", "",
         [](const Settings &s) { return s.left == 65 && s.left2 == 258 && s.b1 == 264; }},
        {"key arrays of the wrong size",
         "[input.keyboard]\nleft = [\"a\", \"b\", \"c\"]\nfire = [\"a\", \"b\"]\ndown = []\nup = \"w\"\n",
         "Config: Ignoring input.keyboard.left; expected an array containing one or two keys\n"
         "Config: Ignoring input.keyboard.up; expected an array containing one or two keys\n"
         "Config: Ignoring input.keyboard.down; expected an array containing one or two keys\n"
         "Config: Ignoring input.keyboard.fire; expected a one-key array\n",
         [](const Settings &s) { return s.left == 'a' && s.b2 == 'f' && s.down == 's' && s.up == 'w'; }},
        {"bad key name", "[input.keyboard]\nright = [\"k\", \"NOPE\"]\nweapon_next = [7]\n",
         "Config: Ignoring input.keyboard.right; expected valid key names\n"
         "Config: Ignoring input.keyboard.weapon_next; expected valid key names\n",
         [](const Settings &s) { return s.right == 'd' && s.right2 == 259 && s.b4 == 'e'; }},
        {"gamepad names",
         "[input.gamepad]\nsouth = \"jump\"\neast = \"fire\"\nmenu_confirm = \"South\"\nmenu_cancel = \"none\"\n",
         "Config: Ignoring input.gamepad.south; expected a supported action name\n"
         "Config: Ignoring input.gamepad.menu_confirm; expected a gamepad button name or 'none'\n",
         [](const Settings &s) {
             // Button names are matched with their case, so "South" is refused and menu_confirm
             // stays 0, the code for south. Key names are more lenient: "shift_l" is accepted
             // above. "none" is a valid choice stored as -1 and is not an error.
             return s.input.gamepad.south == "up" && s.input.gamepad.east == "b2" &&
                    s.input.gamepad.menu_confirm == 0 && s.input.gamepad.menu_cancel == -1;
         }},
        {"retired skin", "[general]\nplayer_skin = 4\n", "",
         [](const Settings &s) { return s.general.player_lower_skin == 4 && s.general.player_upper_skin == 4; }},
        {"retired skin and a newer key", "[general]\nplayer_skin = 4\nplayer_upper_skin = 2\n", "",
         [](const Settings &s) { return s.general.player_lower_skin == 4 && s.general.player_upper_skin == 2; }},
        {"validated after reading",
         "[input.gamepad]\ntrigger_threshold = 500\ntrigger_hysteresis = 800\n[video]\ngamma = 0.2\n",
         "Config: video.gamma is out of range; using 0.5\n"
         "Config: input.gamepad.trigger_hysteresis must be below trigger_threshold; using 499\n",
         [](const Settings &s) { return s.input.gamepad.trigger_hysteresis == 499 && s.video.gamma == 0.5; }},
        {"a table that is not a table", "video = 3\n[audio]\nmono = true\n", "",
         [](const Settings &s) { return s.audio.mono; }},
        {"schema not a number", "schema_version = \"nine\"\n[audio]\nmono = true\n", "",
         [](const Settings &s) { return s.audio.mono; }},
    };
    for (const ReadCase &c : cases) {
        write_text(file(), c.file);
        // Made inside the loop so that each case starts from the defaults. With a shared object, a
        // value from an earlier case could pass for a default.
        Settings s;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(s.ReadTomlFile()) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected_stderr) << c.what;
        EXPECT_TRUE(c.check(s)) << c.what;
    }
}

// Checks the merge byte for byte. The template supplies order and comments, the user's file
// supplies values and additions, and known keys missing from both are appended to their tables.
TEST_F(SettingsFile, TemplateAndUserFileMerge) {
    write_text(template_file(),
               "# Ferox settings\n"
               "schema_version = 8\n"
               "\n"
               "# Picture\n"
               "[video]\n"
               "# true: the whole screen\n"
               "fullscreen = true\n"
               "# 0.5 to 2.0\n"
               "gamma = 1.0\n"
               "shared_unknown = \"template\"\n"
               "\n"
               "[audio]\n"
               "soundfont = 'MuseScore.sf3'\n"
               "\n"
               "[gameplay]\n"
               "difficulty = \"hard\"\n"
               "\n"
               "[general]\n"
               "language = \"auto\"\n"
               "\n"
               "[multiplayer]\n"
               "\n"
               "[input.keyboard]\n"
               "# two keys each\n"
               "left = [\"a\", \"LEFT\"]\n"
               "\n"
               "[input.gamepad]\n"
               "enabled = true\n");
    // For a known key the user's value wins (gamma), but for an unknown key in both files the
    // template's stays (shared_unknown). A key only the user has keeps its spelling, 0x1F. The
    // comment that both files hold appears once, with the user's own note after it. player_skin,
    // editor and mouse_scale are retired and must vanish, and an older schema number is raised to
    // 8.
    write_text(file(),
               "schema_version = 7\n"
               "[video]\n"
               "# 0.5 to 2.0\n"
               "# my own note\n"
               "gamma = 1.5\n"
               "shared_unknown = \"user\"\n"
               "user_only = 0x1F\n"
               "[audio]\n"
               "soundfont = 'mine.sf2'\n"
               "[general]\n"
               "player_skin = 3\n"
               "editor = true\n"
               "[input]\n"
               "mouse_scale = 2\n"
               "[input.gamepad]\n"
               "aim_correction_x = 0x10\n"
               "[mods]\n"
               "# enabled mods\n"
               "list = [\"one\", \"two\"]\n");
    Settings s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The user's file holds no player_id, so this Load already writes a merged file with a new
    // identity. The Save further down therefore merges the template with a file that has been
    // through one merge, and must still give the expected text.
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s.general.player_lower_skin, 3);
    EXPECT_EQ(s.video.gamma, 1.5);
    // Neither spelling in the user's file can hold the new value: TOML allows no sign before a 0x
    // number and no apostrophe in a single-quoted string. The writer has to change to plain
    // decimal and to double quotes.
    s.input.gamepad.aim_correction_x = -5;  // cannot stay hexadecimal
    s.audio.soundfont = "it's.sf2";          // cannot stay a literal string
    s.multiplayer.player_name = "tester";
    // Replaces the identity that Load made up, which differs from run to run and would rule out
    // comparing the whole file.
    s.multiplayer.player_id = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(s.Save());

    ChildResult check = python_check();
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(read_text(file()), kMergedText);

    // Saving again changes nothing: comments the file now shares with the
    // template are not added twice.
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(read_text(file()), kMergedText);
}

// There is no user's file at first, so the first save takes its comments from the template alone.
// From the second save on, both inputs hold the same comments, and the text must stay as it is.
TEST_F(SettingsFile, CommentsInEveryPlaceSurviveRepeatedSaves) {
    write_text(template_file(),
               "# top of the file\n"
               "schema_version = 8 # the layout\n"
               "\n"
               "# before the header\n"
               "[video] # on the header\n"
               "fullscreen = false # after a value\n"
               "# between values\n"
               "gamma = 1.0\n"
               "\n"
               "[input.keyboard]\n"
               "left = [\n"
               "  \"a\", # first key\n"
               "  \"LEFT\",\n"
               "]\n");
    Settings s;
    s.multiplayer.player_id = generate_player_id();
    ASSERT_TRUE(s.Save());
    const std::string first = read_text(file());
    // The six comments outside the array are required here. For the one inside the array the test
    // asks only that the file stays valid and that later saves repeat the first.
    for (const char *comment : {"# top of the file", "# the layout", "# before the header", "# on the header",
                                "# after a value", "# between values"})
        EXPECT_NE(first.find(comment), std::string::npos) << comment << "\n" << first;
    ChildResult check = python_check();
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // A comment taken from both inputs would make the text longer with each save, which the
    // comparisons with the first result would catch.
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(read_text(file()), first);
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(read_text(file()), first);
}

TEST_F(SettingsFile, TablesDeclaredOnlyThroughSubTables) {
    // "[video.extra]" alone declares "video" without a header of its own; a
    // save that adds keys to such a table, or merges values into it, must
    // still write a file that reads back.
    const struct {
        // A null template_text means that the case runs without a template.
        const char *what, *template_text, *user_text;
        // Fragments that must appear in the saved text. Many span a header and the key below it,
        // which proves that the key landed directly under that header and not in another table.
        std::vector<std::string> kept;
    } cases[] = {
        {"known table", nullptr, "[video.extra]\nfoo = 1\n", {"\n[video]\nfullscreen = true\n", "\n[video.extra]\nfoo = 1\n"}},
        {"input sub-table", nullptr, "[input.gamepad.extra]\nfoo = 2\n", {"\n[input.gamepad.extra]\nfoo = 2\n"}},
        {"keys as an array of tables", nullptr, "[[input.keyboard.left]]\nx = 1\n",
         {"\n[input.keyboard]\nleft = [\"a\", \"LEFT\"]\n"}},
        {"unknown table merged", "[mods.a]\nx = 1\n", "[mods]\ny = 2\n", {"\n[mods]\ny = 2\n", "\n[mods.a]\nx = 1\n"}},
        {"inline array merged", "[a.b]\nx = 1\n", "[a]\nservers = [{n = 1}]\n",
         {"\n[a]\nservers = [{n = 1}]\n", "\n[a.b]\nx = 1\n"}},
        {"array of tables kept", "[[a.b]]\nx = 1\n", "[a.e]\nc = 1\n", {"\n[[a.b]]\nx = 1\n", "\n[a.e]\nc = 1\n"}},
        {"value merged into input", "[input.keyboard]\n", "[input]\nmouse_scale = 3\nextra = 4\n",
         {"\n[input]\nextra = 4\n"}},
    };
    for (const auto &c : cases) {
        std::error_code ec;
        // Removes the template of the case before. The overload with an error code does not throw
        // if removal fails.
        std::filesystem::remove_all(dir / "data" / "user", ec);
        if (c.template_text)
            write_text(template_file(), c.template_text);
        write_text(file(), c.user_text);
        Settings s;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // None of these texts has a player id, so Load has to write the file back. That write is
        // the save this test is about.
        EXPECT_TRUE(s.Load()) << c.what;
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // Other messages are allowed, because a key of the wrong kind may be reported as ignored.
        // "Unable" is the word shared by the messages for a failed parse, merge or write.
        EXPECT_EQ(err.find("Unable"), std::string::npos) << c.what << ": " << err;

        // TOML forbids defining a table twice, so a second [video] header added by the save would
        // make the reader fail here.
        ChildResult check = python_check();
        EXPECT_EQ(check.status, 0) << c.what << ": " << check.out << check.err;
        const std::string text = read_text(file());
        for (const std::string &line : c.kept)
            EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
        // Retired keys go even when the user's file sets them. In the last case mouse_scale must
        // disappear while its neighbour extra stays.
        EXPECT_EQ(text.find("mouse_scale"), std::string::npos) << c.what;
    }
}

// An id that fails the check is replaced and saved at once, and the rest of the user's file is
// kept.
TEST_F(SettingsFile, NewIdentityWhenTheStoredOneIsMalformed) {
    // The first id has 31 characters, one too few. The second has the right length but contains
    // upper-case letters.
    for (const char *id : {"0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef"}) {
        write_text(file(), std::string("[multiplayer]\nplayer_id = \"") + id + "\"\n[video]\nwindow_scale = 4\n");
        Settings s;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(s.Load());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(is_valid_player_id(s.multiplayer.player_id));
        std::string text = read_text(file());
        EXPECT_NE(text.find(s.multiplayer.player_id), std::string::npos);
        EXPECT_NE(text.find("window_scale = 4\n"), std::string::npos);
    }
}

// Options change the running settings only. A save must write what the file or the defaults said
// for those keys, while changes made afterwards to other settings are stored.
TEST_F(SettingsFile, CommandLineValuesAreNotSaved) {
    write_text(file(), "[video]\nfullscreen = false\nframebuffer_width = 400\n[multiplayer]\n"
                       "player_id = \"0123456789abcdef0123456789abcdef\"\n");
    Settings s;
    ASSERT_TRUE(s.Load());
    const char *argv[] = {"ferox", "-fullscreen", "-size", "640", "480", "-nosound", "-mono", "-antialias"};
    testing::internal::CaptureStderr();
    // The count covers all eight entries, the program name and the two numbers after -size
    // included.
    apply_platform_options(s, 8, const_cast<char **>(argv));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(s.video.fullscreen);
    EXPECT_EQ(s.video.framebuffer_width, 640);
    s.video.window_scale = 3;  // a dialog changes something else
    ASSERT_TRUE(s.Save());
    // The options set a width of 640 and turned the sound off, but the file must still say 400 and
    // sound_enabled = true. The height, absent from the user's file, is written as the default 200
    // and not as the 480 given.
    std::string text = read_text(file());
    for (const char *line : {"\nfullscreen = false\n", "\nframebuffer_width = 400\n", "\nframebuffer_height = 200\n",
                             "\nwidescreen_support = true\n", "\nsound_enabled = true\n", "\nmono = false\n",
                             "\nlinear_filter = false\n", "\nwindow_scale = 3\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The field is already true through the option, so its value alone cannot show that the user
    // now wants it stored. Going through this method is what makes the next save write it.
    s.SetFullscreen(true);  // the video dialog
    ASSERT_TRUE(s.Save());
    EXPECT_NE(read_text(file()).find("\nfullscreen = true\n"), std::string::npos);
}

// After a failed parse the old text is the only copy of the user's settings, so Save has to refuse
// and leave each byte in place.
TEST_F(SettingsFile, UnreadableFileIsNeverOverwritten) {
    const std::string broken = "[video\nfullscreen = false\n";
    write_text(file(), broken);
    Settings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Load());
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The
    // parser's own explanation follows and is not compared in full.
    EXPECT_EQ(err.rfind("Config: Unable to parse " + quoted(file()) + ":\n", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    // Together with the line above this demands exactly one newline at the end of the message.
    EXPECT_NE(err.substr(err.size() - 2), "\n\n");
    EXPECT_NE(err.find("[video"), std::string::npos) << err;  // the parser names the place
    // Load gave up before making an identity, and the fullscreen = false in the file was not
    // applied, so the object holds plain defaults.
    EXPECT_TRUE(s.multiplayer.player_id.empty());
    EXPECT_TRUE(s.video.fullscreen);

    testing::internal::CaptureStderr();
    // Save reads the existing file again to merge with it, so it meets the same syntax error and
    // stops before making the temporary.
    EXPECT_FALSE(s.Save());
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Config: Unable to prepare " + quoted(file()) + ":\n", 0), 0u) << err;
    EXPECT_EQ(read_text(file()), broken);
    EXPECT_FALSE(std::filesystem::exists(temporary()));
}

// Version 9 is above the 8 this code writes. Rewriting such a file could lose what a newer layout
// means, so both Load and Save refuse, and none of its values are applied.
TEST_F(SettingsFile, NewerSchemaIsKept) {
    const std::string newer = "schema_version = 9\n[video]\nfullscreen = false\nfuture = 1\n";
    write_text(file(), newer);
    Settings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Config: " + file().string() + " uses unsupported schema version 9\n");
    EXPECT_TRUE(s.video.fullscreen);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Config: Unable to prepare ", 0), 0u);
    EXPECT_EQ(read_text(file()), newer);

    // A settings object that never read the file refuses as well.
    Settings other;
    // A valid identity rules out a missing one as the reason for the refusal, which leaves the
    // file on disk.
    other.multiplayer.player_id = generate_player_id();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(other.Save());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(file()), newer);
}

// Files this process writes may grow to at most `bytes` while it lives (0:
// no limit): a disk that fills up, without a device for it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Returning before anything is changed leaves active_ false and the handler at SIG_ERR, so
        // the destructor has nothing to undo.
        if (!bytes)
            return;
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. While it
        // is ignored, the write fails with an error instead, which is what the code under test has
        // to handle.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit smaller = saved_;
        // Only the soft limit is lowered. An ordinary process may raise it again up to the hard
        // limit, but could not undo a lowered hard limit.
        smaller.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &smaller) == 0;
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old handler returns, so there is no moment in which a
        // write could hit the small limit with the default action in force.
        if (active_)
            setrlimit(RLIMIT_FSIZE, &saved_);
        if (old_handler_ != SIG_ERR)
            std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the first object
    // still relies on them.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    bool active_ = false;
    // SIG_ERR stands for "nothing to restore". std::signal also returns it on failure, so a failed
    // call is skipped by the destructor in the same way.
    void (*old_handler_)(int) = SIG_ERR;
};

// Each case loads a good file, spoils one thing, and saves. The save has to fail with the right
// message and the old file must be unchanged, whether the trouble comes before, at or after
// opening the temporary.
TEST_F(SettingsFile, FailedWritesLeaveTheOldFile) {
    // Shared by reference with the case for the full disk: its arrange step sets the value, the
    // loop hands it to FileSizeLimit and then resets it to 0, which means no limit.
    rlim_t file_size_limit = 0;
    const std::string original = "[video]\nwindow_scale = 7\n[multiplayer]\n"
                                 "player_id = \"0123456789abcdef0123456789abcdef\"\n";
    const struct {
        const char *what;
        std::function<void()> arrange;
        std::string expected;
        // True when the message is known in full. False when a parser's explanation follows, so
        // that only the beginning can be compared.
        bool whole_line;
    } cases[] = {
        {"temporary name is a directory",
         [&] { std::filesystem::create_directories(temporary() / "inside"); },
         "Config: Unable to write " + quoted(temporary()) + "\n", true},
        {"template does not parse",
         [&] { write_text(template_file(), "schema_version = = 8\n"); },
         "Config: Unable to prepare " + quoted(file()) + ":\n", false},
        {"template has a value where a table belongs",
         [&] { write_text(template_file(), "gameplay = \"hard\"\n"); },
         "Config: Unable to prepare " + quoted(file()) + ":\n", false},
        {"the disk is full", [&] { file_size_limit = 100; },
         "Config: Unable to finish writing " + quoted(temporary()) + "\n", true},
    };
    for (const auto &c : cases) {
        write_text(file(), original);
        Settings s;
        testing::internal::CaptureStderr();
        // The text has a valid id, so this Load has no reason to write. It must come before
        // arrange, since the trouble is meant for the save alone.
        ASSERT_TRUE(s.Load()) << c.what;
        ASSERT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(s.video.window_scale, 7);
        c.arrange();
        s.video.window_scale = 9;
        testing::internal::CaptureStderr();
        {
            // The limit covers the save and ends with this block, before the loop writes the files
            // of the next case. 100 bytes is far less than a complete settings file, so the write
            // breaks off partway.
            FileSizeLimit limit(file_size_limit);
            EXPECT_FALSE(s.Save()) << c.what;
        }
        file_size_limit = 0;
        std::string err = testing::internal::GetCapturedStderr();
        if (c.whole_line)
            EXPECT_EQ(err, c.expected) << c.what;
        else
            EXPECT_EQ(err.rfind(c.expected, 0), 0u) << c.what << ": " << err;
        EXPECT_EQ(read_text(file()), original) << c.what;
        std::error_code ec;
        // The first case leaves a directory with content under the temporary name, which a plain
        // remove would refuse. The template goes too, so that the next case meets only its own
        // trouble.
        std::filesystem::remove_all(temporary(), ec);
        std::filesystem::remove_all(dir / "data" / "user", ec);
    }
}

// Load passes over a plain value where a table is expected, but Save needs a place for the keys of
// [video]. It must fail and not replace what the user wrote.
TEST_F(SettingsFile, UserTableOfAnotherKindFailsTheSave) {
    const std::string original = "video = 5\n[multiplayer]\nplayer_id = \"0123456789abcdef0123456789abcdef\"\n";
    write_text(file(), original);
    Settings s;
    ASSERT_TRUE(s.Load());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Save());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Config: Unable to prepare " + quoted(file()) + ":\n", 0), 0u) << err;
    EXPECT_EQ(read_text(file()), original);
}

// The directory has content, so it could not be replaced by renaming a file over it. Load has to
// report it like a file that cannot be parsed, and must not treat it as a first start.
TEST_F(SettingsFile, SettingsPathIsADirectory) {
    std::filesystem::create_directories(file() / "inside");
    Settings s;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.Load());
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Config: Unable to parse " + quoted(file()) + ":\n", 0), 0u) << err;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Save());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
}

// The old file is made readable for others on purpose. The mode after the save must come from the
// writer and not be carried over from the old file.
TEST_F(SettingsFile, SaveKeepsTheFilePrivate) {
    write_text(file(), "[video]\nwindow_scale = 3\n");
    std::filesystem::permissions(file(), std::filesystem::perms(0644));
    Settings s;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.Load());  // no identity yet: written back at once
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(read_text(file()).find("window_scale = 3\n"), std::string::npos);
}

TEST_F(SettingsFile, FirstStartThatCannotWrite) {
    // The save directory lies below a regular file, so nothing can be made.
    write_text(dir / "blocker", "x");
    // Replaces the prefix from SetUp; TearDown clears it as usual. A directory cannot be created
    // below a regular file, whatever rights the process has.
    set_save_filename_prefix((dir / "blocker" / "save").c_str());
    Settings s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Load());
    // The message about a created default file must not appear when the write failed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Config: Unable to write " + quoted(dir / "blocker" / "save" / "settings.tmp") + "\n");
    EXPECT_EQ(read_text(dir / "blocker"), "x");
}

// Opening the temporary name for writing in the ordinary way would follow the link and replace the
// content of its target. The name has to be cleared or opened without following links.
TEST_F(SettingsFile, ALinkPlantedAsTheTemporaryIsNotWrittenThrough) {
    write_text(dir / "victim", "precious");
    std::filesystem::create_symlink(dir / "victim", temporary());
    Settings s;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.Load());  // the first start writes the file
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    // Renaming a temporary that is still a link would move the link itself into place, and the
    // settings would then live in the target.
    EXPECT_FALSE(std::filesystem::is_symlink(file()));
    EXPECT_NE(read_text(file()).find("schema_version = 8"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temporary()));
    // exists follows links and is false for one that points nowhere, so a leftover link needs this
    // separate check.
    EXPECT_FALSE(std::filesystem::is_symlink(temporary()));
}

// The parser recurses or recovers badly on such input, so it has to be turned away by a check of
// size, nesting and syntax that runs first, both when loading and when saving.
TEST_F(SettingsFile, HugeOrDeeplyNestedFilesAreRefusedBeforeParsing) {
    auto repeat = [](const std::string &part, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += part;
        return out;
    };
    // The nesting limit is 32: the case with 33 brackets is refused here and a value with 32 is
    // accepted at the end. Parts of dotted keys count as well, since 20 inline tables would be
    // within the limit by themselves but are refused when each holds the key a.a.
    const std::string deep = "line 1: tables, arrays or keys are nested too deeply: ";
    const struct {
        const char *what;
        std::string text;
        // The start of the explanation below the first line of the message. In the size case, 8000
        // lines of 39 bytes and an 8-byte header make 312008 bytes, more than the 262144 allowed.
        std::string reason;
    } cases[] = {
        {"arrays", "x = " + repeat("[", 5000) + repeat("]", 5000) + "\n", deep},
        {"inline tables", "x = " + repeat("{a = ", 5000) + "1" + repeat("}", 5000) + "\n", deep},
        {"table header", "[" + repeat("a.", 4999) + "a]\n", "line 1: the table header has too many dotted parts: "},
        {"dotted key", repeat("a.", 4999) + "a = 1\n", deep},
        {"dotted keys in inline tables", "x = " + repeat("{a.a = ", 20) + "1" + repeat("}", 20) + "\n", deep},
        {"just past the depth", "x = " + repeat("[", 33) + repeat("]", 33) + "\n", deep},
        {"size", "[video]\n" + repeat("# a long comment line of settings text\n", 8000),
         "the file is larger than 262144 bytes, far more than settings take"},
        // Syntax errors from which the library's recovery would never come
        // back, or would overflow the stack.
        {"a value that is no value in an array", "u=[[x]{[=\n", "line 1: a value is missing or is none of "
                                                             "the kinds a value can be: "},
        {"a control character in an array", "u=[[\x1b]{[=\n", "line 1: a value is missing or is none "
                                                                "of the kinds a value can be: "},
        {"an array cut by a key", "a = [1,\nb = 2\n", "line 2: a value is missing or is none of the kinds a "
                                                       "value can be: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_text(file(), c.text);
        Settings s;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.Load());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("Config: Unable to parse " + quoted(file()) + ":\n" + c.reason, 0), 0u) << err;
        EXPECT_TRUE(s.multiplayer.player_id.empty());
        testing::internal::CaptureStderr();
        // Save checks the old file in the same way before merging, so the reason is the same and
        // only the first line of the message differs.
        EXPECT_FALSE(s.Save());
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("Config: Unable to prepare " + quoted(file()) + ":\n" + c.reason, 0), 0u) << err;
        EXPECT_EQ(read_text(file()), c.text);
    }

    // Brackets and dots inside strings and comments, and nesting up to the
    // limit, are ordinary settings.
    const std::string fine = "# " + repeat("[{.", 100) + "\n" +
                             "[video]\nwindow_scale = 4\n"
                             "[extra]\nname = \"" + repeat("[.", 100) + "\"\n"
                             "lit = '" + repeat("{.", 100) + "'\n"
                             "multi = \"\"\"\n" + repeat("[[..]]\n", 50) + "\"\"\"\n"
                             "escaped = \"\\\"" + repeat("[", 40) + "\"\n"
                             "nested = " + repeat("[", 32) + repeat("]", 32) + "\n"
                             "floats = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5, "
                             "15.5, 16.5, 17.5, 18.5, 19.5, 20.5, 21.5, 22.5, 23.5, 24.5, 25.5, 26.5, 27.5, 28.5, "
                             "29.5, 30.5, 31.5, 32.5, 33.5]\n"
                             "[multiplayer]\nplayer_id = \"0123456789abcdef0123456789abcdef\"\n";
    // The text tempts a check that merely counts characters. The escaped quote must not end its
    // string, or the 40 brackets after it would count as nesting. The 33 decimal points in the
    // array of floats are parts of numbers, not of dotted keys.
    write_text(file(), fine);
    Settings s;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.video.window_scale, 4);
    // Load had a valid id and no need to write, so this call is what takes the same text through
    // the merge and the writer.
    ASSERT_TRUE(s.Save());
    ChildResult check = python_check();
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(SettingsFile, ManyUnknownKeysAreKeptInTheirOrder) {
    // Large enough that comparing each key with every earlier one would
    // take minutes; the time itself is measured by the settings benchmark.
    std::string text = "[general]\nplayer_skin = 3\n";
    for (int i = 0; i < 1000; ++i)
        text += "g" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "[extra]\n";
    const int keys = 15000;
    // 7919 is prime and does not divide 15000, so i from 0 to 14999 gives each number once, out of
    // sorted order: k0, k7919, k838 and so on. Sorting the keys on the way out would therefore be
    // noticed.
    auto key = [&](int i) { return "k" + std::to_string((i * 7919) % keys); };
    for (int i = 0; i < keys; ++i)
        text += key(i) + "=" + std::to_string(i % 10) + "\n";
    write_text(file(), text);
    Settings s;
    testing::internal::CaptureStdout();
    const bool loaded = s.Load();  // no identity: written back at once
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(s.general.player_upper_skin, 3);

    ChildResult check = python_check();  // a key twice would not parse
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const std::string saved = read_text(file());
    size_t at = saved.find("[extra]\n");
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < keys; ++i) {
        // The input has no spaces around the equals sign and the saved form does, so the searched
        // line is not the input line.
        const std::string line = "\n" + key(i) + " = " + std::to_string(i % 10) + "\n";
        size_t next = saved.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        // Each search starts behind the start of the last match, which proves the order and not
        // only the presence of the keys. Moving on by one character keeps the newline that ends
        // this line, because it is also the one that begins the next.
        at = next + 1;
    }
    // The retired key went; the keys after it kept their values.
    const size_t general = saved.find("[general]\n");
    // The names of the two newer keys do not contain this text, so a match could only be the
    // retired key itself.
    EXPECT_EQ(saved.find("player_skin =", general), std::string::npos);
    EXPECT_NE(saved.find("\ng999 = 999\n", general), std::string::npos);
    EXPECT_NE(saved.find("\nplayer_upper_skin = 3\n", general), std::string::npos);
}

// Needs no directory and so no fixture. A null prefix and an empty one both give the bare name,
// relative to the working directory, and a prefix without a final slash is joined with one.
TEST(SettingsPath, JoinsTheSaveDirectory) {
    set_save_filename_prefix(nullptr);
    EXPECT_EQ(settings_path("settings.toml"), std::filesystem::path("settings.toml"));
    set_save_filename_prefix("");
    EXPECT_EQ(settings_path("settings.toml"), std::filesystem::path("settings.toml"));
    set_save_filename_prefix("/tmp/x");
    EXPECT_EQ(settings_path("settings.toml"), std::filesystem::path("/tmp/x/settings.toml"));
    // Clears the process-wide prefix again so that tests run after this one do not inherit it.
    set_save_filename_prefix(nullptr);
}

}  // namespace
