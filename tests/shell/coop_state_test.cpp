// The co-op record: the decoder's rules as a table of texts, the encoder's
// compact sorted form and its refusals, round trips, and Python's json
// module as the outside reader of what the encoder writes.
#include "shell/coop_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

using namespace ferox;

namespace {

// Thirty-two lower-case hex digits, the only shape of identity the decoder takes. The two differ
// in their first byte, '0' against 'a', so kId2 sorts before kId in the encoder's output.
const std::string kId(32, 'a');
const std::string kId2 = "0123456789abcdef0123456789abcdef";

// Gives one member of the "players" object, without that object's own braces, so callers add them:
// "{" + player(...) + "}".
std::string player(const std::string &body) { return "\"" + kId + "\":{" + body + "}"; }
// Three weapons, so a record holding this player decodes only with a weapon count of 3. The
// numbers keep the other rules too: index 1 is below 3, damage 3 is within the total of 5, and no
// ammunition is below -1.
const std::string kPlayer = R"("current_weapon":1,"damage":3,"total_damage":5,"weapons":[0,-1,7])";

// A top-level record with the given pieces (each a member text, or the
// whole "players" object).
std::string record(const std::string &mult = "2", const std::string &level = "\"levels/a.spe\"",
                   const std::string &diff = "\"hard\"", const std::string &players = "{" + player(kPlayer) + "}") {
    // The pieces go in as raw JSON, so a string argument must bring its own quotes. That lets a
    // row put a wrong type in one place: record("\"2\"") makes the multiplier a string, and
    // record("2", "7") makes the level a number.
    return "{\"ant_multiplier\":" + mult + ",\"difficulty\":" + diff + ",\"level\":" + level +
           ",\"players\":" + players + "}";
}

// Builds an object of n valid players with distinct identities, so that only their number can make
// a record fail.
std::string players_of(int n) {
    std::string s = "{";
    for (int i = 0; i < n; i++) {
        char id[33];
        // Zero-padded to 32 lower-case hex digits, which with the terminator fill the 33 bytes: 10
        // becomes 31 zeros and an "a".
        std::snprintf(id, sizeof id, "%032x", i);
        if (i) s += ",";
        s += "\"" + std::string(id) + "\":{" + kPlayer + "}";
    }
    return s + "}";
}

// A record with the given players, and one whose one player has the given
// members, or the four members with these values.
std::string with_players(const std::string &players) { return record("2", "\"a\"", "\"easy\"", players); }
std::string one_player(const std::string &members) { return with_players("{" + player(members) + "}"); }
// The values are text, so a row can give what an int could not hold, such as 2147483648 or 1.5.
// `weapons` is the inside of the list: "0,0" gives two weapons, one short of the three the decoder
// is told to expect.
std::string one_player(const char *current, const char *damage, const char *total, const char *weapons) {
    return one_player(std::string("\"current_weapon\":") + current + ",\"damage\":" + damage +
                      ",\"total_damage\":" + total + ",\"weapons\":[" + weapons + "]");
}

// A valid record that touches several limits: unlimited-looking -1 entries aside, the largest
// 32-bit ammunition, damage equal to the total, and the last weapon index, 2 of three. The
// inventory's fields are given in the order weapons, current weapon, damage, total damage.
coop_state sample() {
    coop_state s;
    s.ant_multiplier = 3;
    s.level = "levels/level00.spe";
    s.difficulty = "extreme";
    s.players[kId2] = {{5, -1, 0}, 2, 0, 10};
    s.players[kId] = {{-1, -1, 2147483647}, 0, 10, 10};
    return s;
}

// Limits come in pairs, the last value accepted and the first refused: 1 and 0, 99 and 100 for the
// multiplier, 240 and 241 bytes for the level, 1,024 and 1,025 for the players.
TEST(CoopRecord, DecoderRules) {
    const struct Row {
        const char *what;
        std::string text;
        bool ok;
    } rows[] = {
        {"a plain record", record(), true},
        {"white space around and inside", " \n" + record() + "\t ", true},
        {"members in another order and unknown ones at every depth",
         "{\"version\":2,\"players\":{\"" + kId + "\":{\"extra\":[1],\"weapons\":[0,-1,7],\"total_damage\":5,"
         "\"damage\":3,\"current_weapon\":1}},\"level\":\"l.spe\",\"difficulty\":\"easy\",\"ant_multiplier\":1}",
         true},
        {"not an object", "[1,2]", false},
        {"empty text", "", false},
        {"a trailing second value", record() + " {}", false},
        {"a comment", "/* c */" + record(), false},
        {"cut short", record().substr(0, record().size() - 1), false},
        {"multiplier 1", record("1"), true},
        {"multiplier 99", record("99"), true},
        {"multiplier 0", record("0"), false},
        {"multiplier 100", record("100"), false},
        {"multiplier written 2.0", record("2.0"), false},
        {"multiplier written 1e1", record("1e1"), false},
        {"multiplier beyond 64 bits", record("18446744073709551617"), false},
        {"multiplier as a string", record("\"2\""), false},
        {"no multiplier", "{\"difficulty\":\"hard\",\"level\":\"a\",\"players\":{" + player(kPlayer) + "}}", false},
        {"level of 240 bytes", record("2", "\"" + std::string(240, 'l') + "\""), true},
        {"level of 241 bytes", record("2", "\"" + std::string(241, 'l') + "\""), false},
        {"empty level", record("2", "\"\""), false},
        {"level with an escaped zero", record("2", "\"a\\u0000b\""), false},
        {"level not a string", record("2", "7"), false},
        {"absolute level", record("2", "\"/etc/passwd\""), false},
        {"level with a drive", record("2", "\"C:levels/a.spe\""), false},
        {"level climbing out", record("2", "\"levels/../../x.spe\""), false},
        {"level climbing out with backslashes", record("2", "\"levels\\\\..\\\\x.spe\""), false},
        {"level with dots in a name", record("2", "\"levels/a..b.spe\""), true},
        {"difficulty extreme", record("2", "\"a\"", "\"extreme\""), true},
        {"difficulty with a capital", record("2", "\"a\"", "\"Hard\""), false},
        {"difficulty unknown", record("2", "\"a\"", "\"nightmare\""), false},
        {"no players", with_players("{}"), false},
        {"players not an object", with_players("[]"), false},
        {"1,024 players", with_players(players_of(1024)), true},
        {"1,025 players", with_players(players_of(1025)), false},
        {"identity of 31 digits", with_players("{\"" + kId.substr(1) + "\":{" + kPlayer + "}}"), false},
        {"identity of 33 digits", with_players("{\"" + kId + "a\":{" + kPlayer + "}}"), false},
        {"identity with an uppercase digit", with_players("{\"A" + kId.substr(1) + "\":{" + kPlayer + "}}"), false},
        {"player not an object", with_players("{\"" + kId + "\":[]}"), false},
        {"current weapon equal to the weapon count", one_player("3", "0", "0", "0,0,0"), false},
        {"current weapon negative", one_player("-1", "0", "0", "0,0,0"), false},
        {"weapons one short", one_player("0", "0", "0", "0,0"), false},
        {"weapons one long", one_player("0", "0", "0", "0,0,0,0"), false},
        {"ammunition below -1", one_player("0", "0", "0", "0,-2,0"), false},
        {"ammunition at the 32-bit limit", one_player("0", "0", "0", "2147483647,0,0"), true},
        {"ammunition beyond it", one_player("0", "0", "0", "2147483648,0,0"), false},
        {"ammunition as a fraction", one_player("0", "0", "0", "1.5,0,0"), false},
        {"damage above the total", one_player("0", "5", "4", "0,0,0"), false},
        {"no damage member", one_player(R"("current_weapon":0,"total_damage":4,"weapons":[0,0,0])"), false},
        {"damage negative", one_player("0", "-1", "4", "0,0,0"), false},
        {"invalid UTF-8 in a string", record("2", "\"lev\xff.spe\""), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The output starts out holding a record that no row spells out. An accepted text must
        // therefore change it, and a refused one must leave it whole, even when the error comes as
        // late as a player's weapon list.
        coop_state out = sample();
        const coop_state before = out;
        // The 3 is the number of weapons each player's list must have, and current_weapon must be
        // below it.
        EXPECT_EQ(coop_state::decode(r.text, 3, out), r.ok);
        if (r.ok) {
            EXPECT_NE(out, before);
        } else {
            EXPECT_EQ(out, before) << "a refused record changed the output";
        }
    }
}

TEST(CoopRecord, DecoderPreconditionsAndWhatItFills) {
    coop_state out;
    EXPECT_FALSE(coop_state::decode(record(), 0, out));
    EXPECT_FALSE(coop_state::decode(record(), 257, out));
    // Padding past the limit is refused before parsing; at the limit it parses.
    std::string text = record();
    // JSON allows blanks after the value, so the padding changes nothing but the length: here the
    // text is exactly kMaxCoopRecordBytes long, and one blank more on the next line is refused.
    EXPECT_TRUE(coop_state::decode(text + std::string(kMaxCoopRecordBytes - text.size(), ' '), 3, out));
    EXPECT_FALSE(coop_state::decode(text + std::string(kMaxCoopRecordBytes - text.size() + 1, ' '), 3, out));
    // A deeply nested document fails cleanly.
    EXPECT_FALSE(coop_state::decode(std::string(kMaxCoopRecordBytes / 2, '[') , 3, out));

    // `out` still holds the record decoded above, with multiplier 2, level "levels/a.spe" and
    // difficulty "hard". The new text differs in all three, so a value left over would show.
    ASSERT_TRUE(coop_state::decode(record("7", "\"levels/b.spe\"", "\"medium\""), 3, out));
    EXPECT_EQ(out.ant_multiplier, 7);
    EXPECT_EQ(out.level, "levels/b.spe");
    EXPECT_EQ(out.difficulty, "medium");
    ASSERT_EQ(out.players.size(), 1u);  // the old entries went
    const coop_inventory expect{{0, -1, 7}, 1, 3, 5};
    EXPECT_EQ(out.players.at(kId), expect);
}

TEST(CoopRecord, EncodesCompactlyInByteOrderAndRoundTrips) {
    const coop_state s = sample();
    const std::string text = s.encode();
    // Members stand in alphabetical order at both depths and no blanks separate them, so equal
    // records give equal bytes. The players follow the same order: "0123..." comes before
    // "aaaa...".
    EXPECT_EQ(text, "{\"ant_multiplier\":3,\"difficulty\":\"extreme\",\"level\":\"levels/level00.spe\",\"players\":{\"" + kId2 +
                        "\":{\"current_weapon\":2,\"damage\":0,\"total_damage\":10,\"weapons\":[5,-1,0]},\"" + kId +
                        "\":{\"current_weapon\":0,\"damage\":10,\"total_damage\":10,\"weapons\":[-1,-1,2147483647]}}}");
    coop_state back;
    ASSERT_TRUE(coop_state::decode(text, 3, back));
    EXPECT_EQ(back, s);

    coop_state odd = s;
    // A quote, a backslash, a tab and the control byte 1 have to be escaped in JSON, while the
    // two-byte UTF-8 letter is not ASCII. The lone backslash is no climb out of the directory, so
    // the level is still accepted.
    odd.level = "levels/\"quoted\" \\ tab\t\x01 caf\xc3\xa9.spe";
    ASSERT_TRUE(coop_state::decode(odd.encode(), 3, back));
    EXPECT_EQ(back, odd);
}

TEST(CoopRecord, EncoderRefusesWhatTheDecoderWouldRefuse) {
    // Each row breaks one rule of a valid sample. players.begin() is kId2, the lower key, with
    // three weapons and a total of 10: damage 11 is one too many, current weapon 3 is one past the
    // last index, and a fourth weapon makes its list differ from the other player's.
    const struct Row {
        const char *what;
        std::function<void(coop_state &)> spoil;
    } rows[] = {
        {"no players", [](coop_state &s) { s.players.clear(); }},
        {"multiplier 0", [](coop_state &s) { s.ant_multiplier = 0; }},
        {"multiplier 100", [](coop_state &s) { s.ant_multiplier = 100; }},
        {"empty level", [](coop_state &s) { s.level.clear(); }},
        {"level of 241 bytes", [](coop_state &s) { s.level.assign(241, 'l'); }},
        {"absolute level", [](coop_state &s) { s.level = "/home/me/save.spe"; }},
        {"level not UTF-8", [](coop_state &s) { s.level = "lev\xc3.spe"; }},
        {"unknown difficulty", [](coop_state &s) { s.difficulty = "Hard"; }},
        {"bad identity", [](coop_state &s) { s.players["XYZ"] = s.players.begin()->second; }},
        {"weapon lists of two lengths", [](coop_state &s) { s.players.begin()->second.weapons.push_back(0); }},
        {"ammunition below -1", [](coop_state &s) { s.players.begin()->second.weapons[0] = -5; }},
        {"damage above the total", [](coop_state &s) { s.players.begin()->second.damage = 11; }},
        {"current weapon out of range", [](coop_state &s) { s.players.begin()->second.current_weapon = 3; }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh sample for each row keeps one row's damage out of the next. The sample itself
        // encodes, so the empty string, which is how encode() refuses, comes from the spoiling
        // alone.
        coop_state s = sample();
        r.spoil(s);
        EXPECT_EQ(s.encode(), "");
    }
    coop_state many = sample();
    // The loop ends on the map's size and not on i, because the sample already has two players:
    // 1,023 more, i from 0 to 1022, make 1,025.
    for (int i = 0; many.players.size() < 1025; i++) {
        char id[33];
        std::snprintf(id, sizeof id, "%032x", i);
        // Three weapons, as in the sample's own lists; another length would be refused for that
        // reason and hide the limit on players.
        many.players[id] = {{0, 0, 0}, 0, 0, 0};
    }
    EXPECT_EQ(many.encode(), "");
    // One player fewer is 1,024, the largest number allowed, which shows that the count was the
    // only thing wrong.
    many.players.erase(many.players.begin());
    EXPECT_NE(many.encode(), "");
}

#ifdef FEROX_PYTHON
// Python's json module reads what we write and, dumping it compactly with
// sorted keys, gives back the same bytes.
TEST(CoopRecord, PythonReadsTheTextAndWritesTheSameBytes) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("coop_json_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<coop_state> records{sample()};
    coop_state odd = sample();
    odd.level = "levels/\"q\" \\ \t\n\r\b\f\x01\x1f\x7f caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.spe";
    records.push_back(odd);
    for (size_t i = 0; i < records.size(); i++) {
        const std::string text = records[i].encode();
        ASSERT_FALSE(text.empty());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Python opens it.
        std::ofstream(dir / (std::to_string(i) + ".json"), std::ios::binary) << text;
    }
    const std::string script =
        "import json, pathlib, sys\n"
        "for p in sorted(pathlib.Path(sys.argv[1]).glob('*.json')):\n"
        "    raw = p.read_bytes()\n"
        "    obj = json.loads(raw.decode('utf-8'))\n"
        "    assert isinstance(obj['ant_multiplier'], int) and isinstance(obj['players'], dict), p\n"
        "    again = json.dumps(obj, separators=(',', ':'), sort_keys=True, ensure_ascii=False).encode('utf-8')\n"
        "    assert again == raw, (p, raw, again)\n";
    std::ofstream(dir / "check.py") << script;
    const std::string cmd = std::string(FEROX_PYTHON) + " " + (dir / "check.py").string() + " " + dir.string();
    // A failed assert or a parse error ends Python with a non-zero status, so 0 means that every
    // file passed.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    fs::remove_all(dir);
}
#endif

}  // namespace
