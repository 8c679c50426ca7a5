// Co-op checkpoints, saves and players on the shell's test game: the check
// of a co-op save game (against files our own saver writes, then damaged
// byte by byte), making a checkpoint, restarting with and without one,
// players who leave and come back, and continuing a saved game.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/coop.h"
#include "shell_fixture.h"
#include "world/chars.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// The ids are 32 characters long and unlike each other, because the tests find a player by id
// rather than by position. Ann's id holds its first letter, a small 'a', at index 10; the
// upper-case row below changes exactly that byte, so the id's spelling matters.
const char *const kHost = "00000000000000000000000000000001";
const char *const kAnn = "0123456789abcdef0123456789abcdef";
const char *const kBob = "fedcba9876543210fedcba9876543210";

// SetUp installs callbacks that read these two variables at each call, so a test switches between
// host (client 0) and client (1) halfway through by assigning to this_client, without installing
// anything again.
NetConfigState coop_config;
int this_client = 0;

// Stream-buffer iterators take each byte as it is, where formatted reading would skip white space.
// A file that cannot be opened gives an empty vector, so comparing two files means something only
// once one is known to exist.
std::vector<uint8_t> read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path &p, const std::vector<uint8_t> &b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Where a text first appears in the bytes (the size when it does not).
size_t find(const std::vector<uint8_t> &b, const std::string &text) {
    // Callers index with the result, so the text must be present; with several occurrences the
    // first one counts.
    auto it = std::search(b.begin(), b.end(), text.begin(), text.end());
    return static_cast<size_t>(it - b.begin());
}

// The directory record of an entry: {u8 type, u8 length, name, 0, u8 flags,
// u32 size, u32 offset}; the position of its size field.
size_t size_field(const std::vector<uint8_t> &b, const std::string &name) {
    // The length byte counts the closing zero: "player_ids" has 10 letters and is stored with 11.
    // The key is then 12 bytes long; stepping over it lands on the flags, and one more byte on the
    // size. Starting the key with the length keeps a longer name that ends in the same letters
    // from matching.
    std::string key(1, static_cast<char>(name.size() + 1));
    key += name;
    key.push_back(0);
    return find(b, key) + key.size() + 1;
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    // Low byte first, as the directory stores it: 31 becomes 1f 00 00 00.
    for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

class Coop : public PlayerTypesTest {
protected:
    void SetUp() override {
        PlayerTypesTest::SetUp();
        // The weapon count is a global that outlives the test, so TearDown puts the old value
        // back. Three matches the three ammunition slots that player() fills and the count given
        // to coop_state::decode.
        saved_weapons = total_weapons;
        total_weapons = 3;
        settings.multiplayer.player_id = kHost;
        coop_config = NetConfigState{};
        coop_config.state = 1;
        coop_config.coop = 1;
        coop_config.ant_multiplier = 4;
        this_client = 0;
        net_services.config = [] { return &coop_config; };
        net_services.client_number = [] { return this_client; };
        lev = make_level(80, 20);
        // The name is heap memory released with free, so its replacement has to come from strdup
        // and not be a literal. The records name this level, and the tests compare against it.
        std::free(lev->name);
        lev->name = strdup("levels/one.spe");
        save_dir = get_save_filename_prefix();
    }
    void TearDown() override {
        total_weapons = saved_weapons;
        ShellTest::TearDown();
    }

    // A player with ammunition {a, b, c} and damage.
    view *player(int number, const char *id, std::vector<int> ammo, int damage = 0, int total = 0) {
        // Each number gets its own spot, 100 pixels apart: player 0 stands at x 40, player 2 at x
        // 240. A later change of position can therefore be told from the place a player was
        // created at.
        view *v = add_player(hero, 40 + 100 * number, 40, number);
        std::snprintf(v->identity, sizeof v->identity, "%s", id);
        for (int i = 0; i < 3; i++) v->ammo[i] = v->shown_ammo[i] = ammo[static_cast<size_t>(i)];
        v->damage = damage;
        v->total_damage = total;
        return v;
    }
    std::vector<int> ammo_of(const view *v) const { return {v->ammo[0], v->ammo[1], v->ammo[2]}; }
    // Two views may carry the same id, as when Ann returns while her old view is still listed; the
    // first in the list is returned.
    static view *view_of(const char *id) {
        for (view *v = player_list; v; v = v->next)
            if (std::string(v->identity) == id) return v;
        return nullptr;
    }
    static int players() {
        int n = 0;
        for (view *v = player_list; v; v = v->next) n++;
        return n;
    }

    int saved_weapons = 0;
    fs::path save_dir;
};

// One good file is kept in memory and each row damages a fresh copy of it, so a refusal comes from
// that row's damage alone. The good file has to pass first, or the refusals would prove nothing.
TEST_F(Coop, ACoopSaveGameIsCheckedBeforeItIsTrusted) {
    player(0, kHost, {0, 5, -1});
    player(1, kAnn, {0, -1, 7});
    ASSERT_TRUE(lev->save("good.spe", 1));
    const std::vector<uint8_t> good = read_file(save_dir / "good.spe");
    coop_state r;
    ASSERT_TRUE(read_coop_snapshot((save_dir / "good.spe").string(), r));
    EXPECT_EQ(r.players.size(), 2u);
    EXPECT_EQ(r.players[kAnn].weapons, std::vector<int>({0, -1, 7}));
    EXPECT_EQ(r.ant_multiplier, 4);
    EXPECT_EQ(r.level, "levels/one.spe");

    struct Row {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    } rows[] = {
        {"an entry past the end", [](auto &b) { put32(b, size_field(b, "player_names"), 0x7fffffff); }},
        {"ids of the wrong length", [](auto &b) { put32(b, size_field(b, "player_ids"), 31); }},
        {"an upper-case id", [](auto &b) { b[find(b, kAnn) + 10] = 'A'; }},
        {"an id the record lacks", [](auto &b) { b[find(b, kAnn)] = '9'; }},
        {"the same id twice", [](auto &b) { std::copy(kAnn, kAnn + 32, b.begin() + static_cast<long>(find(b, kHost))); }},
        {"a record that is no record", [](auto &b) { b[find(b, "{\"ant_multiplier\"")] = '['; }},
        {"no record", [](auto &b) { b[size_field(b, "coop_state.v1") - 3] = 'X'; }},
        {"a player count that disagrees", [](auto &b) {
             const size_t at = size_field(b, "player_info");
             // The offset follows the four size bytes, low byte first. It leads to the entry's
             // data, whose first byte is set to 3 while the game saved two players.
             const uint32_t offset = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<uint32_t>(b[at + 7]) << 24;
             b[offset] = 3;
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> b = good;
        row.damage(b);
        // A row whose damage left the bytes as they were would test nothing, so that stops the
        // test here.
        ASSERT_NE(b, good);
        write_file(save_dir / "bad.spe", b);
        EXPECT_FALSE(read_coop_snapshot((save_dir / "bad.spe").string(), r));
    }

    // A view without an identity (a second local player) is passed over.
    player(0, "", {0, 0, 0});
    ASSERT_TRUE(lev->save("local.spe", 1));
    EXPECT_TRUE(read_coop_snapshot((save_dir / "local.spe").string(), r));
}

// Values out of range are corrected when the record is made: ammunition -7 becomes -1, damage -3
// becomes 0, and a total of 4 beside a damage of 9 is raised to 9. The decoder then accepts what
// the game wrote.
TEST_F(Coop, TheRecordKeepsOnlyWhatItsReaderTakes) {
    view *v = player(0, kHost, {-7, 3, 2}, 9, 4);
    coop_state r;
    ASSERT_TRUE(coop_state::decode(game->serialize_coop_state(), 3, r));
    EXPECT_EQ(r.players[kHost].weapons, std::vector<int>({-1, 3, 2}));
    EXPECT_EQ(r.players[kHost].damage, 9);
    EXPECT_EQ(r.players[kHost].total_damage, 9) << "never below the level's damage";
    v->damage = -3;
    ASSERT_TRUE(coop_state::decode(game->serialize_coop_state(), 3, r));
    EXPECT_EQ(r.players[kHost].damage, 0);

    // Applied: the multiplier, the level and the difficulty come with it.
    r.ant_multiplier = 7;
    r.level = "levels/two.spe";
    ASSERT_TRUE(game->deserialize_coop_state(r.encode()));
    EXPECT_EQ(coop_config.ant_multiplier, 7);
    EXPECT_EQ(game->coop_level(), "levels/two.spe");
    EXPECT_FALSE(game->deserialize_coop_state("{\"ant_multiplier\":0}"));
    EXPECT_EQ(coop_config.ant_multiplier, 7) << "a refused record changes nothing";

    coop_config.coop = 0;
    EXPECT_EQ(game->serialize_coop_state(), "") << "outside co-op there is none";
}

TEST_F(Coop, ACheckpointAndTheSaveBesideIt) {
    player(0, kHost, {0, 5, -1});
    player(1, kAnn, {0, 1, 1});
    const fs::path checkpoint = coop_checkpoint_path();
    const fs::path save = coop_save_path();

    this_client = 1;
    EXPECT_TRUE(game->save_coop_checkpoint()) << "a client only notes the level";
    EXPECT_EQ(game->checkpoint_level(), "levels/one.spe");
    EXPECT_FALSE(fs::exists(checkpoint));

    this_client = 0;
    ASSERT_TRUE(game->save_coop_checkpoint());
    coop_state r;
    EXPECT_TRUE(read_coop_snapshot(checkpoint.string(), r));
    EXPECT_EQ(read_file(checkpoint), read_file(save));
    EXPECT_TRUE(coop_save_available());
    EXPECT_FALSE(fs::exists(checkpoint.string() + ".tmp"));

    // The co-op save cannot be replaced: the new checkpoint stays.
    const std::vector<uint8_t> first = read_file(checkpoint);
    // Ann's changed ammunition makes the next checkpoint differ from the first, so the comparison
    // below shows whether it was replaced.
    view_of(kAnn)->ammo[1] = 9;
    fs::remove(save);
    // A file cannot be renamed over a directory, so one standing at the save's path makes that
    // step fail while the checkpoint can still be written.
    fs::create_directory(save);
    EXPECT_FALSE(game->save_coop_checkpoint());
    EXPECT_NE(read_file(checkpoint), first);
    fs::remove(save);

    // The checkpoint cannot be replaced: nothing changes.
    ASSERT_TRUE(game->save_coop_checkpoint());
    const std::vector<uint8_t> kept = read_file(save);
    fs::remove(checkpoint);
    // The entry inside keeps the directory from being cleared away by a plain remove. As the
    // checkpoint is replaced before the save, a failure here must leave the save's bytes
    // untouched.
    fs::create_directories(checkpoint / "x");
    view_of(kAnn)->ammo[1] = 4;
    EXPECT_FALSE(game->save_coop_checkpoint());
    EXPECT_EQ(read_file(save), kept);
    fs::remove_all(checkpoint);
}

TEST_F(Coop, ACheckpointLastsWhileItsLevelIsPlayed) {
    player(0, kHost, {0, 5, -1});
    ASSERT_TRUE(lev->save("levels/two.spe", 0));
    ASSERT_TRUE(lev->save("levels/one.spe", 0));  // the level played now
    ASSERT_TRUE(game->save_coop_checkpoint());
    const fs::path checkpoint = coop_checkpoint_path();

    game->load_level("levels/one.spe");  // the same level again, from its file
    // The fixture keeps its own pointer to the level; it has to be read again after each load, or
    // later steps would use the level from before it.
    lev = current_level;
    EXPECT_TRUE(fs::exists(checkpoint));
    EXPECT_EQ(game->checkpoint_level(), "levels/one.spe");

    game->load_level("levels/two.spe");
    lev = current_level;
    EXPECT_FALSE(fs::exists(checkpoint)) << "another level";
    EXPECT_EQ(game->checkpoint_level(), "");
    EXPECT_TRUE(coop_save_available()) << "the co-op save outlives it";
}

TEST_F(Coop, RestartingWithoutACheckpointGivesBackTheWeaponsOfTheLevelStart) {
    ASSERT_TRUE(lev->save("levels/one.spe", 0));
    view *host = player(0, kHost, {0, 5, -1}, 30, 100);
    game->remember_coop_level_start_ammo();
    host->ammo[1] = 0;
    host->ammo[2] = 8;
    host->current_weapon = 2;
    host->focus->hp = 3;
    host->x_suggestion = 1;
    // The record now holds the changed ammunition {0, 0, 8}. Getting {0, 5, -1} after the restart
    // thus shows that the weapons come from the level's start and not from the latest record.
    game->remember_coop_player(host);

    ASSERT_TRUE(game->restart_coop_from_checkpoint());
    lev = current_level;
    EXPECT_STREQ(lev->name, "levels/one.spe");
    EXPECT_EQ(ammo_of(host), std::vector<int>({0, 5, -1}));
    EXPECT_EQ(host->current_weapon, 0);
    EXPECT_EQ(host->damage, 0);
    // The damage taken in the abandoned attempt is taken off the total as well: 100 - 30 = 70.
    // Without that, every restart would count the same level again.
    EXPECT_EQ(host->total_damage, 70);
    EXPECT_EQ(game->coop_record().players.at(kHost).total_damage, 70);
    EXPECT_EQ(host->focus->hp, 100);
    EXPECT_EQ(host->x_suggestion, 0);
}

TEST_F(Coop, RestartingFromACheckpointKeepsThePlayersWhoAreHere) {
    // The only start position this test adds. Bob is created at x 240, so finding him at 600 shows
    // that the restart placed him here.
    add(start, 600, 60);
    view *host = player(0, kHost, {0, 5, -1});
    player(1, kAnn, {0, 1, 1});
    ASSERT_TRUE(game->save_coop_checkpoint());
    // Ann leaves (her inventory is remembered); Bob, who was never at the
    // checkpoint, is here now.
    view *ann = view_of(kAnn);
    ann->ammo[2] = 6;
    game->remember_coop_player(ann);
    // Ann was added right after the host, so ending the list at the host takes her out of it
    // before her view is deleted; otherwise the list would lead to freed memory.
    host->next = nullptr;
    delete_view_objects(ann);
    delete ann;
    player(2, kBob, {0, 0, 0});

    ASSERT_TRUE(game->restart_coop_from_checkpoint());
    lev = current_level;
    EXPECT_EQ(players(), 2);
    EXPECT_EQ(view_of(kAnn), nullptr) << "not here, so not in the game";
    view *bob = view_of(kBob);
    ASSERT_NE(bob, nullptr);
    // Players are matched by id, and someone the checkpoint does not know keeps the number he
    // joined with.
    EXPECT_EQ(bob->player_number, 2);
    ASSERT_NE(bob->focus, nullptr);
    EXPECT_EQ(bob->focus->x, 600) << "on a start position";
    EXPECT_EQ(ammo_of(bob), std::vector<int>({0, 5, -1})) << "someone new gets the host player's weapons";
    EXPECT_EQ(game->first_view(), player_list);
}

TEST_F(Coop, APlayerWhoLeavesGetsTheInventoryBackOnReturning) {
    player(0, kHost, {0, 5, -1});
    view *ann = player(1, kAnn, {0, 2, 3}, 4, 10);
    game->remember_coop_player(ann);

    // Ann comes back under number 3 instead of 1 and with other weapons. The record is looked up
    // by id, so she still gets what was remembered.
    view *back = player(3, kAnn, {0, -1, -1});
    back->weapon_change_pending = 1;
    game->restore_coop_player(back);
    EXPECT_EQ(ammo_of(back), std::vector<int>({0, 2, 3}));
    EXPECT_EQ(back->shown_ammo[2], 3);
    EXPECT_EQ(back->total_damage, 10);
    EXPECT_EQ(back->weapon_change_pending, 0);

    view *bob = player(4, kBob, {0, -1, -1});
    // No record exists for Bob, so he starts with the host player's ammunition, and an entry is
    // made for him.
    game->restore_coop_player(bob);
    EXPECT_EQ(ammo_of(bob), std::vector<int>({0, 5, -1}));
    EXPECT_EQ(game->coop_record().players.count(kBob), 1u) << "and is remembered";

    this_client = 1;
    view *c = player(5, "11111111111111111111111111111111", {0, -1, -1});
    game->restore_coop_player(c);
    EXPECT_EQ(ammo_of(c), std::vector<int>({0, -1, -1})) << "clients keep no record";
}

TEST_F(Coop, ContinuingASavedGameNeedsTheHostsOwnSave) {
    // The settings name kHost as this machine's player, but the local player carries Ann's id
    // while saving. The file therefore belongs to another host and must be refused.
    player(0, kAnn, {0, 5, -1});
    ASSERT_TRUE(game->save_coop_checkpoint());
    // Without the checkpoint, only the co-op save is left to resume from, and the check below can
    // tell that a refused resume does not create one.
    fs::remove(coop_checkpoint_path());
    EXPECT_FALSE(game->resume_coop_save()) << "another host's save";
    EXPECT_FALSE(fs::exists(coop_checkpoint_path()));

    std::snprintf(player_list->identity, sizeof player_list->identity, "%s", kHost);
    player_list->ammo[2] = 4;
    ASSERT_TRUE(game->save_coop_checkpoint());
    // Changed after saving, so that the 4 found below can only have come from the file.
    player_list->ammo[2] = -1;
    ASSERT_TRUE(game->resume_coop_save());
    lev = current_level;
    EXPECT_TRUE(fs::exists(coop_checkpoint_path()));
    ASSERT_NE(view_of(kHost), nullptr);
    EXPECT_EQ(view_of(kHost)->ammo[2], 4);
    EXPECT_EQ(game->checkpoint_level(), "levels/one.spe");
}

}  // namespace
}  // namespace shell_test
