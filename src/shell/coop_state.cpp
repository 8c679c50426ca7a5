/*
 * Turns the co-op record into JSON text and back. Both directions enforce the same limits on
 * multiplier, difficulty, level name, identities and inventories, so that what encode() writes is
 * within what decode() takes for the same number of weapons. encode() reports a record it cannot
 * represent with an empty string. decode() builds a separate result and hands it over only when
 * everything has passed, so a refusal leaves the caller's record unchanged.
 */
#include "shell/coop_state.h"

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

namespace ferox {

namespace {

using json = nlohmann::json;

// The same limit as `kMaxCoopPlayers` in coop.cpp, which trims the record before encoding; the two
// must change together.
constexpr size_t kMaxPlayers = 1024;
constexpr int kMaxWeaponTypes = 256;
constexpr size_t kMaxLevelBytes = 240;
constexpr int64_t kMaxInt32 = 2147483647;

bool difficulty_ok(std::string_view d) { return d == "easy" || d == "medium" || d == "hard" || d == "extreme"; }

bool identity_ok(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool utf8_ok(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more;
        uint32_t cp;
        // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII
        // characters.
        if (c < 0x80) {
            i++;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The bytes left include the lead byte, so there must be more of them than continuation
        // bytes: a three-byte lead with two bytes left is cut short.
        if (s.size() - i <= static_cast<size_t>(more)) return false;
        for (int k = 1; k <= more; k++) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: c3 a9 gives 3, then 3 * 64 + 0x29 = 0xe9.
            cp = cp << 6 | (d & 0x3f);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (more == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// An integer member (no fraction or exponent) within [lo, hi].
bool int_in(const json &v, int64_t lo, int64_t hi, int &out) {
    if (!v.is_number_integer()) return false;
    int64_t n;
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        // Compared while still unsigned. Converted first, 18446744073709551615 would become -1 and
        // pass as an ammo count, whose lower bound is -1. `hi` must therefore not be negative.
        if (u > static_cast<uint64_t>(hi)) return false;
        n = static_cast<int64_t>(u);
    } else {
        n = v.get<int64_t>();
    }
    if (n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

// A missing member fails just like one of the wrong type or out of range; there are no defaults.
bool member_int(const json &obj, const char *key, int64_t lo, int64_t hi, int &out) {
    const auto it = obj.find(key);
    return it != obj.end() && int_in(*it, lo, hi, out);
}

bool member_string(const json &obj, const char *key, std::string &out) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// The encoder's counterpart of decode_inventory, with the same rules. `current_weapon` is an
// index, so with 8 weapons it runs from 0 to 7.
bool inventory_ok(const coop_inventory &inv, size_t weapon_count) {
    if (inv.weapons.size() != weapon_count) return false;
    if (inv.current_weapon < 0 || static_cast<size_t>(inv.current_weapon) >= weapon_count) return false;
    if (inv.damage < 0 || inv.total_damage < 0 || inv.damage > inv.total_damage) return false;
    for (int w : inv.weapons)
        if (w < -1) return false;
    return true;
}

bool decode_inventory(const json &v, int weapon_count, coop_inventory &out) {
    if (!v.is_object()) return false;
    const auto weapons = v.find("weapons");
    if (weapons == v.end() || !weapons->is_array() || weapons->size() != static_cast<size_t>(weapon_count))
        return false;
    // Filled locally, so `out` changes only when every field and every weapon count is valid.
    coop_inventory inv;
    if (!member_int(v, "current_weapon", 0, weapon_count - 1, inv.current_weapon)) return false;
    if (!member_int(v, "damage", 0, kMaxInt32, inv.damage)) return false;
    if (!member_int(v, "total_damage", 0, kMaxInt32, inv.total_damage)) return false;
    if (inv.damage > inv.total_damage) return false;
    inv.weapons.reserve(weapons->size());
    for (const json &w : *weapons) {
        int ammo;
        if (!int_in(w, -1, kMaxInt32, ammo)) return false;
        inv.weapons.push_back(ammo);
    }
    out = std::move(inv);
    return true;
}

}  // namespace

bool coop_level_name_ok(std::string_view name) {
    if (name.empty() || name.size() > kMaxLevelBytes) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive prefix
    size_t start = 0;
    // Compares each part between separators of either kind, so "a/../b" and "a\..\b" are refused
    // while "a..b" passes. `<=` lets the loop also see the empty part after a trailing separator,
    // which is harmless.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string coop_state::encode() const {
    if (ant_multiplier < 1 || ant_multiplier > 99) return {};
    if (!coop_level_name_ok(level) || !utf8_ok(level) || !difficulty_ok(difficulty)) return {};
    if (players.empty() || players.size() > kMaxPlayers) return {};
    // The first player sets the number of weapons and all others must match it. Reading that entry
    // relies on the test for an empty map just above.
    const size_t weapon_count = players.begin()->second.weapons.size();
    if (weapon_count < 1 || weapon_count > kMaxWeaponTypes) return {};
    json record = json::object();
    // utf8_ok has to come before this point, because dump() throws on a string that is not valid
    // UTF-8.
    record["ant_multiplier"] = ant_multiplier;
    record["difficulty"] = difficulty;
    record["level"] = level;
    json &all = record["players"] = json::object();
    for (const auto &[id, inv] : players) {
        if (!identity_ok(id) || !inventory_ok(inv, weapon_count)) return {};
        all[id] = json{{"current_weapon", inv.current_weapon},
                       {"damage", inv.damage},
                       {"total_damage", inv.total_damage},
                       {"weapons", inv.weapons}};
    }
    try {
        return record.dump();
    } catch (const std::exception &) {
        return {};  // every string was checked above; never lose the game to a record
    }
}

bool coop_state::decode(std::string_view text, int weapon_count, coop_state &out) {
    if (text.size() > kMaxCoopRecordBytes || weapon_count < 1 || weapon_count > kMaxWeaponTypes) return false;
    try {
        // With exceptions off, malformed text comes back as a discarded value. The surrounding try
        // still covers other failures, such as running out of memory.
        const json v = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                   /*ignore_comments=*/false);
        if (v.is_discarded() || !v.is_object()) return false;
        coop_state s;
        if (!member_int(v, "ant_multiplier", 1, 99, s.ant_multiplier)) return false;
        if (!member_string(v, "level", s.level) || !member_string(v, "difficulty", s.difficulty)) return false;
        if (!coop_level_name_ok(s.level) || !difficulty_ok(s.difficulty)) return false;
        // At least one player is required, matching encode(), which refuses an empty map.
        const auto players = v.find("players");
        if (players == v.end() || !players->is_object() || players->empty() || players->size() > kMaxPlayers)
            return false;
        for (const auto &[id, value] : players->items()) {
            if (!identity_ok(id)) return false;
            coop_inventory inv;
            if (!decode_inventory(value, weapon_count, inv)) return false;
            s.players.emplace(id, std::move(inv));
        }
        out = std::move(s);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace ferox
