// Co-op checkpoints, saves and players.  The host of a co-op network game
// keeps the level at the last checkpoint the group reached (restarts bring
// everybody back to it), a copy of it that outlives the game, the record of
// every player identity's inventory (so that a player who leaves and comes
// back, or the whole group after a restart, keeps the same weapons), and
// every player's weapons as they were on arriving on the level.
//
// Identities are what players claim to be: they tell players apart and
// give a returning player's inventory back, and are trusted for nothing
// else.
#include "shell/coop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "bindings/services.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/specs.h"
#include "platform/settings.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/status_bar.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

// The most identities the record keeps (what its reader takes).
constexpr size_t kMaxCoopPlayers = 1024;
// The length at which save_coop_checkpoint refuses a temporary path: 254 bytes still pass, 255 do
// not.
constexpr size_t kMaxTemporaryName = 255;

// Null both when no config service is installed and when the service has no configuration to give,
// so callers need just one test.
NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }

bool coop_game() {
    NetConfigState *cfg = net_config();
    return cfg && cfg->coop == 1;
}

// The bookkeeping runs on the host only.
bool coop_host() { return coop_game() && client_number() == 0; }

// Exactly 32 lower-case hexadecimal digits. Upper case is refused, as it is by the record's own
// check in coop_state.cpp; a key let through here but not there would make encode() give up the
// whole record.
bool valid_identity(const char *id) {
    if (!id || std::strlen(id) != 32) return false;
    for (int i = 0; i < 32; i++)
        if (!((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) return false;
    return true;
}

// The name a level is tracked under: `first_name` when it has one, otherwise `name`, and an empty
// string when both are null.
std::string source_name(const level *lev) {
    if (lev->first_name) return lev->first_name;
    return lev->name ? lev->name : "";
}

// What the record keeps of a view, within what its reader takes.
coop_inventory inventory_of(const view *v) {
    // The clamps keep the values within what inventory_ok demands: ammo no lower than -1, damage
    // not negative, and the total no smaller than the damage. A view with damage 30 and total 10
    // is recorded as 30 and 30. A view without an ammo array yields an empty weapon list.
    coop_inventory inv;
    for (int i = 0; i < total_weapons && v->ammo; i++) inv.weapons.push_back(std::max(v->ammo[i], -1));
    inv.current_weapon = v->current_weapon;
    inv.damage = std::max(v->damage, 0);
    inv.total_damage = std::max(v->total_damage, inv.damage);
    return inv;
}

// Keeps the record within its reader's limit: identities of players not
// here go first.
void cap_players(coop_state &r) {
    // The loop ends as soon as the size is back at the limit, so no more identities are dropped
    // than needed. erase() hands back the next iterator, which is why the loop header does not
    // advance it.
    for (auto it = r.players.begin(); r.players.size() > kMaxCoopPlayers && it != r.players.end();) {
        bool here = false;
        for (view *v = player_list; v && !here; v = v->next) here = it->first == v->identity;
        it = here ? std::next(it) : r.players.erase(it);
    }
}

// Gives one of the four names the record accepts; any value other than 0, 1 and 3 counts as
// "hard". set_difficulty_named goes the other way with the same fallback.
const char *difficulty_name() {
    switch (difficulty_byte(2)) {
    case 0: return "easy";
    case 1: return "medium";
    case 3: return "extreme";
    default: return "hard";
    }
}

void set_difficulty_named(const std::string &name) {
    if (!l_difficulty) return;
    LSymbol *s = name == "easy" ? l_easy : name == "medium" ? l_medium : name == "extreme" ? l_extreme : l_hard;
    if (s) l_difficulty->SetValue(s);
}

// The co-op spawn point: a player who reached a checkpoint carries it.
bool spawn_point(int32_t &x, int32_t &y) {
    // The object variables used are 17 (non-zero once a checkpoint was reached), 18 (x) and 19
    // (y), so an object needs at least 20 of them before they may be read. The first player in
    // list order who has one decides; without any, `x` and `y` stay as the caller set them.
    for (view *v = player_list; v; v = v->next) {
        game_object *o = v->focus;
        if (o && o->var_count() > 19 && o->lvars[17] != 0) {
            x = o->lvars[18];
            y = o->lvars[19];
            return true;
        }
    }
    return false;
}

// `weapons` must hold at least `total_weapons` entries, since it is indexed without a check here;
// both callers compare the sizes first. The shown counts are set along with the real ones so that
// the two agree at once.
void set_ammo(view *v, const std::vector<int> &weapons) {
    if (!v->ammo) return;
    for (int i = 0; i < total_weapons; i++) v->ammo[i] = v->shown_ammo[i] = weapons[static_cast<size_t>(i)];
}

// Drops the movement and button requests and the held keys, so that input from before a load or
// restart does not act on the player afterwards.
void clear_input(view *v) {
    v->x_suggestion = v->y_suggestion = 0;
    v->b1_suggestion = v->b2_suggestion = v->b3_suggestion = v->b4_suggestion = 0;
    std::memset(v->keys_down, 0, sizeof v->keys_down);
    std::memset(v->keys_down_high, 0, sizeof v->keys_down_high);
}

// The temporary lies in the target's own directory, which lets it be moved over the target by a
// rename within one file system.
std::filesystem::path temporary_of(const std::filesystem::path &target) {
    return std::filesystem::path(target.string() + ".tmp");
}

}  // namespace

// --- Files ------------------------------------------------------------------------

std::string coop_save_path() {
    // With a null prefix the path is relative to the working directory.
    const char *prefix = get_save_filename_prefix();
    return (std::filesystem::path(prefix ? prefix : "") / "coop-save.spe").string();
}

bool coop_save_available() {
    // The overload with an error code does not throw for file system errors; a path that cannot be
    // examined counts as no save.
    std::error_code e;
    return std::filesystem::is_regular_file(coop_save_path(), e);
}

bool copy_coop_file(const std::filesystem::path &from, const std::filesystem::path &to) {
    std::FILE *in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike. Without this test a half-read
    // source would replace a good target.
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (!read_ok) return false;
    // Written, flushed and moved over the target in one step: the old copy
    // stays whole until the new one is.
    int error = 0;
    return replace_file_contents(to.c_str(), temporary_of(to).c_str(), bytes.data(), bytes.size(), error) ==
           ReplaceStep::none;
}

// The checks run from the outside in: the directory, the bounds of every entry, the sizes of the
// three entries needed, the record itself, and last the player identities against that record.
// Each step relies on the ones before it.
bool read_coop_snapshot(const std::string &name, coop_state &out) {
    qFILE fp(name.c_str(), "rb");
    if (fp.open_failure()) return false;
    const long size = fp.file_size();
    spec_directory sd(&fp);
    if (sd.damaged) return false;
    for (int i = 0; i < sd.total; i++) {
        const spec_entry *e = sd.entries[i];
        // The size is compared with what remains after the offset, rather than adding the two,
        // which could overflow. In a file of 1000 bytes an entry at 900 may have at most 100
        // bytes.
        if (static_cast<long>(e->offset) > size || static_cast<long>(e->size) > size - static_cast<long>(e->offset))
            return false;
    }
    const spec_entry *info = sd.find("player_info");
    const spec_entry *ids = sd.find("player_ids");
    const spec_entry *record = sd.find("coop_state.v1");
    if (!info || !ids || !record) return false;
    // The entry holds a 4-byte count followed by 4 bytes per player, so 8 bytes is the least, for
    // one player. An entry of 12 bytes means two players and requires 64 bytes of identities.
    if (info->size < 8 || info->size % 4) return false;
    const uint32_t players = info->size / 4 - 1;
    // The record's size is limited before a buffer of that size is allocated for it.
    if (ids->size != 32ull * players || record->size > kMaxCoopRecordBytes) return false;

    std::string text(record->size, '\0');
    fp.seek(static_cast<long>(record->offset), SEEK_SET);
    if (fp.read(text.data(), text.size()) != text.size()) return false;
    if (!coop_state::decode(text, total_weapons, out)) return false;

    uint8_t count[4];
    fp.seek(static_cast<long>(info->offset), SEEK_SET);
    if (fp.read(count, 4) != 4) return false;
    // The count is stored low byte first. The top byte is made unsigned before its shift, as a
    // value of 128 or more would otherwise be shifted into the sign bit of an int.
    const uint32_t p = static_cast<uint32_t>(count[0] | count[1] << 8 | count[2] << 16) | static_cast<uint32_t>(count[3]) << 24;
    if (p != players) return false;

    fp.seek(static_cast<long>(ids->offset), SEEK_SET);
    // Two views may not claim one identity: the second insert fails and the file is refused.
    std::set<std::string> seen;
    for (uint32_t k = 0; k < p; k++) {
        // One byte more than is read, so that the identity is always zero-terminated for the
        // strlen in valid_identity.
        char id[33] = {};
        if (fp.read(id, 32) != 32) return false;
        // A view without an identity (a second local player, a host whose
        // settings hold none) has nothing to check and nothing to give back.
        if (id[0] == 0) continue;
        if (!valid_identity(id) || !out.players.count(id) || !seen.insert(id).second) return false;
    }
    return true;
}

// --- The record of the running game ------------------------------------------------

std::string Game::serialize_coop_state() const {
    // Gives an empty string outside co-op or without a level. In co-op the stored record is copied
    // and the present players' current inventories are laid over the copy, so `coop_record_`
    // itself is unchanged and players who left keep their last entry.
    NetConfigState *cfg = net_config();
    if (!cfg || cfg->coop != 1 || !current_level) return "";
    coop_state r = coop_record_;
    r.ant_multiplier = cfg->ant_multiplier;
    // A level name taken from an earlier record wins. Otherwise a level loaded from a save goes by
    // its `first_name`, because its `name` need not be that of the original level.
    if (!coop_level_.empty())
        r.level = coop_level_;
    else
        r.level = current_level->from_save_game && current_level->first_name ? current_level->first_name
                                                                               : (current_level->name ? current_level->name : "");
    r.difficulty = difficulty_name();
    for (view *v = player_list; v; v = v->next)
        if (valid_identity(v->identity)) r.players[v->identity] = inventory_of(v);
    cap_players(r);
    return r.encode();
}

bool Game::deserialize_coop_state(const std::string &text) {
    // Decoded into a local record first: text that fails leaves the multiplier, level, difficulty
    // and stored record as they were.
    coop_state r;
    if (!coop_state::decode(text, total_weapons, r)) return false;
    NetConfigState *cfg = net_config();
    if (cfg && cfg->coop == 1) cfg->ant_multiplier = r.ant_multiplier;
    // Copied before `r` is moved from below.
    coop_level_ = r.level;
    set_difficulty_named(r.difficulty);
    coop_record_ = std::move(r);
    return true;
}

// --- Players leaving and joining --------------------------------------------------

void Game::remember_coop_player(const view *v) {
    // Only the host records, and a view without a valid identity is passed over, since there is no
    // key to find it by later.
    if (!v || !coop_host() || !valid_identity(v->identity)) return;
    coop_record_.players[v->identity] = inventory_of(v);
    cap_players(coop_record_);
}

void Game::restore_coop_player(view *v) {
    if (!v || !coop_host()) return;
    // An invalid identity is treated like an unknown one, so such a player also starts with the
    // host's weapons.
    auto it = valid_identity(v->identity) ? coop_record_.players.find(v->identity) : coop_record_.players.end();
    if (it != coop_record_.players.end()) {
        const coop_inventory &inv = it->second;
        // A stored list of another length does not fit this game's weapons. The view then keeps
        // what it has, damage included.
        if (static_cast<int>(inv.weapons.size()) == total_weapons) {
            set_ammo(v, inv.weapons);
            v->current_weapon = inv.current_weapon;
            v->damage = inv.damage;
            v->total_damage = inv.total_damage;
        }
    } else {
        // Someone new starts with what the host's player has.
        for (view *o = player_list; o; o = o->next) {
            // Player number 0 is the host's. Only weapons are taken over from it; the newcomer's
            // damage counters are left alone.
            if (o == v || o->player_number != 0) continue;
            if (v->ammo && o->ammo)
                for (int i = 0; i < total_weapons; i++) v->ammo[i] = o->ammo[i];
            v->current_weapon = o->current_weapon;
            break;
        }
    }
    // The newcomer's branch sets the real counts only, so the shown ones are brought level here
    // for both branches.
    if (v->ammo)
        for (int i = 0; i < total_weapons; i++) v->shown_ammo[i] = v->ammo[i];
    v->weapon_change_pending = 0;
    // Gives a newcomer an entry straight away, so a later return finds it.
    remember_coop_player(v);
}

void Game::remember_coop_level_start_ammo() {
    if (!current_level || !coop_host()) return;
    const std::string name = source_name(current_level);
    // Entries belong to one level. When the name changes they are discarded; when it is the same,
    // as after a restart, they stay.
    if (name != start_ammo_level_) {
        start_ammo_.clear();
        start_ammo_level_ = name;
    }
    for (view *v = player_list; v; v = v->next) {
        // A player already listed is skipped, so repeated calls keep the weapons from the first
        // arrival and add just those who joined since.
        bool known = false;
        for (const level_start_ammo &a : start_ammo_) known |= a.id == v->identity;
        if (known) continue;
        level_start_ammo a;
        a.id = v->identity;
        for (int i = 0; i < total_weapons && v->ammo; i++) a.weapons.push_back(v->ammo[i]);
        a.current_weapon = v->current_weapon;
        start_ammo_.push_back(std::move(a));
    }
}

void Game::restore_coop_level_start_ammo() {
    // Players without an entry, or with one of the wrong length, keep their present weapons.
    // Matching goes by identity, not by list position.
    for (view *v = player_list; v; v = v->next) {
        for (const level_start_ammo &a : start_ammo_) {
            if (a.id != v->identity || static_cast<int>(a.weapons.size()) != total_weapons) continue;
            set_ammo(v, a.weapons);
            v->current_weapon = a.current_weapon;
            v->weapon_change_pending = 0;
            break;
        }
    }
    sbar.need_refresh();
}

// Copies what belongs to each connection rather than pointing at the views, so the list stays
// usable after a load or reconcile_coop_players has deleted them.
std::vector<Game::coop_connected_player> Game::connected_coop_players() const {
    std::vector<coop_connected_player> out;
    for (view *v = player_list; v; v = v->next)
        out.push_back({v->player_number, v->identity, v->name, v->tint, v->upper_tint, v->team, v->cx1, v->cy1,
                       v->cx2, v->cy2});
    return out;
}

// Makes the loaded level's player list agree with the connected players: views nobody claims are
// removed, matching ones are kept with their saved state, and missing ones are created.
void Game::reconcile_coop_players(const std::vector<coop_connected_player> &players) {
    if (!current_level) return;
    int32_t sx = 0, sy = 0;
    // Read before any view is removed, because the one whose object carries the checkpoint may be
    // among them.
    const bool have_spawn = spawn_point(sx, sy);
    // Remembers whether drawing started at the head of the player list, as that head may be
    // deleted or replaced below.
    const bool drew_players = first_view_ && first_view_ == player_list;

    // The checkpoint's players who are not here go, with their objects.
    for (view **p = &player_list; *p;) {
        view *v = *p;
        bool wanted = false;
        // A view that has lost its object is never wanted, even when its identity matches; a fresh
        // one is created for that player below.
        for (const coop_connected_player &c : players) wanted |= v->focus && c.id == v->identity;
        if (wanted) {
            p = &v->next;
            continue;
        }
        delete_view_objects(v);
        *p = v->next;
        // Cleared so that it does not dangle once the view is deleted.
        if (first_view_ == v) first_view_ = nullptr;
        delete v;
    }

    for (const coop_connected_player &c : players) {
        view *v = nullptr;
        for (view *w = player_list; w && !v; w = w->next)
            if (w->focus && c.id == w->identity) v = w;
        if (!v) {
            // The position is provisional. It becomes the checkpoint if one was reached, otherwise
            // a random start, and stays at 100, 100 when there is neither.
            game_object *o = create(current_start_type, 100, 100);
            if (have_spawn) {
                o->x = sx;
                o->y = sy;
                // The new object is marked as having reached the checkpoint too, so that
                // spawn_point can find it there later even if the others leave.
                if (o->var_count() > 19) {
                    o->lvars[17] = 1;
                    o->lvars[18] = sx;
                    o->lvars[19] = sy;
                }
            } else if (game_object *start = current_level->get_random_start(320, nullptr)) {
                o->x = start->x;
                o->y = start->y;
            }
            v = new view(o, nullptr, c.client);
            view **tail = &player_list;
            while (*tail) tail = &(*tail)->next;
            *tail = v;
            current_level->add_object(o);
            o->controller = v;
            // The identity must be in place before restore_coop_player, which looks up the
            // inventory by it.
            std::snprintf(v->identity, sizeof v->identity, "%.32s", c.id.c_str());
            restore_coop_player(v);
        }
        // From here on kept and new views are treated alike: number, name, screen area, colours
        // and team come from the live connection, not from the save.
        v->player_number = c.client;
        copy_player_name(v->name, sizeof v->name, c.name.c_str());
        v->cx1 = c.cx1;
        v->cy1 = c.cy1;
        v->cx2 = c.cx2;
        v->cy2 = c.cy2;
        v->set_tint(c.tint);
        v->set_upper_tint(c.upper_tint);
        v->set_team(c.team);
        clear_input(v);
        v->reset_camera();
    }
    // Drawing goes back to the new head of the list if it started there before, or if the view it
    // started at was removed.
    if (drew_players || !first_view_) first_view_ = player_list;
    recalc_local_view_space();
    sbar.need_refresh();
}

// --- Checkpoints and saves --------------------------------------------------------

bool Game::save_coop_checkpoint() {
    // Files go through temporary, check and move in that order, so a save that cannot be read back
    // never replaces the last good checkpoint.
    if (!current_level) return false;
    checkpoint_level_ = source_name(current_level);
    // Other machines note the level but write nothing, and report success.
    if (client_number() != 0) return true;
    const std::string checkpoint = coop_checkpoint_path();
    const std::string temporary = temporary_of(checkpoint).string();
    if (temporary.size() >= kMaxTemporaryName) return false;
    if (!current_level->save(temporary.c_str(), 1, nullptr, false, false)) return false;
    coop_state check;
    if (!read_coop_snapshot(temporary, check)) return false;
    if (move_temporary_over(temporary.c_str(), checkpoint.c_str()) != 0) return false;
    // The copy that outlives the game: a failure here leaves the new
    // checkpoint in place.
    return copy_coop_file(checkpoint, coop_save_path());
}

bool Game::restart_coop_from_checkpoint() {
    if (!current_level || client_number() != 0) return false;
    // During playback the demo's own checkpoint comes first; the files are used only if it cannot
    // be loaded.
    if (demo_man.state == demo_manager::PLAYING && demo_man.load_playback_checkpoint()) return true;
    // Taken before load_level, as the checkpoint brings its own set of players with it.
    const std::vector<coop_connected_player> here = connected_coop_players();
    const std::string name = !coop_level_.empty() ? coop_level_ : (current_level->name ? current_level->name : "");
    std::error_code e;
    const std::filesystem::file_status st = std::filesystem::status(coop_checkpoint_path(), e);
    // A missing file and a failed status query both lead to the restart of the level below.
    if (!e && st.type() != std::filesystem::file_type::not_found) {
        load_level(coop_checkpoint_path().c_str());
        reconcile_coop_players(here);
        return true;
    }
    // No checkpoint: the level again, with what everybody had on arriving.
    for (view *v = player_list; v; v = v->next) {
        // Takes back the damage of the current attempt, and must come before the reset to 0: a
        // total of 70 with damage 20 becomes 50 and 0.
        v->total_damage -= v->damage;
        v->damage = 0;
    }
    // The record gets the same correction, so that a player who is away does not return with the
    // old damage.
    for (auto &[id, inv] : coop_record_.players) {
        inv.total_damage -= inv.damage;
        inv.damage = 0;
    }
    restore_coop_level_start_ammo();
    for (view *v = player_list; v; v = v->next) {
        game_object *o = v->focus;
        if (!o) continue;
        o->hp = 100;
        o->set_state(stopped);
        o->aistate = 0;
        clear_input(v);
    }
    load_level(name.c_str());
    for (view *v = player_list; v; v = v->next) v->reset_camera();
    return true;
}

bool Game::resume_coop_save() {
    if (!current_level || !coop_host()) return false;
    coop_state saved;
    // The host's own identity must be in the record, so a save from a group this player was not
    // part of is not resumed.
    if (!read_coop_snapshot(coop_save_path(), saved) || !saved.players.count(settings.multiplayer.player_id))
        return false;
    // The save becomes the checkpoint before it is loaded, so a later restart returns to the same
    // place. If the copy fails, the running game is left untouched.
    if (!copy_coop_file(coop_save_path(), coop_checkpoint_path())) return false;
    const std::vector<coop_connected_player> here = connected_coop_players();
    load_level(coop_checkpoint_path().c_str());
    if (current_level) checkpoint_level_ = source_name(current_level);
    reconcile_coop_players(here);
    return true;
}

void Game::clear_coop_checkpoint() {
    // Removal is best effort: errors are ignored and the remembered level is forgotten either way.
    std::error_code ignored;
    std::filesystem::remove(coop_checkpoint_path(), ignored);
    checkpoint_level_.clear();
}

}  // namespace ferox
