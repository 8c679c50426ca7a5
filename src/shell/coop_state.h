#pragma once
// The co-op record: what a co-operative game knows beyond its level file
// (its settings, the level it plays, every player identity's inventory),
// kept in save games as compact JSON under the archive entry
// "coop_state.v1".  Save games travel between machines, so the decoder is
// strict; the encoder writes only records the decoder takes back.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ferox {

struct coop_inventory {
    std::vector<int> weapons;  // one per weapon type: -1 not owned, else ammunition
    int current_weapon = 0;
    int damage = 0;        // dealt on the current level
    int total_damage = 0;  // dealt over the whole game, never below damage

    bool operator==(const coop_inventory &) const = default;
};

struct coop_state {
    int ant_multiplier = 0;  // 1 to 99
    std::string level;       // a relative data name of 1 to 240 bytes
    std::string difficulty;  // "easy", "medium", "hard" or "extreme"
    // Player identities (32 lowercase hexadecimal digits) in byte order.
    std::map<std::string, coop_inventory> players;

    bool operator==(const coop_state &) const = default;

    // The compact JSON text, members in byte order.  A record that decode
    // would refuse (a value out of range, weapon lists of different
    // lengths, no players, a string that is not UTF-8) gives empty text,
    // which stores no entry: a save never carries a record it cannot read
    // back, and the caller's check of the result reports the failure.
    std::string encode() const;

    // True when `text` is a valid record for a game of `weapon_count`
    // weapon types; then `out` is replaced by it.  Otherwise false and
    // `out` is left as it was.  Nothing is printed and nothing escapes.
    static bool decode(std::string_view text, int weapon_count, coop_state &out);
};

// The largest record text a reader takes.
constexpr size_t kMaxCoopRecordBytes = 1048576;

// Whether a record's level string is a relative data name: 1 to 240 bytes,
// no zero byte, no root, drive or ".." component.
bool coop_level_name_ok(std::string_view name);

}  // namespace ferox
