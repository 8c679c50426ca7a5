/*
 * Records a game as a level snapshot plus one record per tick, and plays it back by loading the
 * snapshot and feeding the recorded packets to the world again. start_recording writes snapshot
 * and header, then save_packet appends ticks; start_playing reads them back and read_tick hands
 * out one record at a time. set_state joins the two: it closes the running mode before it starts
 * another, and a failed tick write or read ends the mode through it. Settings that a replay
 * changes are saved at its start and restored at its end.
 */
#include "shell/demo.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bindings/services.h"
#include "bindings/symbols.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/packet.h"
#include "world/level.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

demo_manager demo_man;
// The mouse state of the last event that get_event let through. Events swallowed during playback
// do not reach it, and a starting playback zeroes it.
vx::Vec2<int> last_demo_mpos{0, 0};
int32_t last_demo_mbut = 0;

namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyBlock = 16384;
const char *const kMagic = "DEMO,VERSION:";
// The 13 characters of kMagic plus one version digit. The reader compares the text and judges the
// digit separately, so versions 2 to 5 share one check.
constexpr size_t kMagicBytes = 14;

// Takes an empty path because callers clean up names that may never have been made; a failed
// removal is ignored.
void remove_quietly(const std::string &path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);
}

NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }

// The private directory of temporary files: made on first need inside the
// save directory's replay folder (only this user may enter it), removed
// with everything in it at exit.
std::string private_dir;

// Clearing the name lets a later cycle make a new directory, and turns a second call, at exit
// after shut_down, into a no-op.
void remove_private_dir() {
    if (private_dir.empty()) return;
    std::error_code ec;
    fs::remove_all(private_dir, ec);
    private_dir.clear();
}

// Gives an empty string when the directory cannot be made; nothing is remembered about the
// failure, so the next call tries again.
const std::string &ensure_private_dir() {
    if (!private_dir.empty()) return private_dir;
    const std::string parent = replay_write_path("replays");
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string tmpl = parent + "/tmp-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return private_dir;
    private_dir = buf.data();
    static bool hooked = false;
    // Registered once although the directory may be made again in each cycle. The handler is added
    // after private_dir was constructed, so it runs before that string is destroyed.
    if (!hooked) hooked = std::atexit(remove_private_dir) == 0;
    return private_dir;
}

LSymbol *difficulty_symbol(int byte) {
    switch (byte) {
    case 0: return l_easy;
    case 1: return l_medium;
    case 2: return l_hard;
    case 3: return l_extreme;
    default: return nullptr;
    }
}

// A byte outside 0 to 3 has no symbol and leaves the current difficulty alone.
void set_difficulty(int byte) {
    LSymbol *s = difficulty_symbol(byte);
    if (s && l_difficulty) l_difficulty->SetValue(s);
}

// Reads exactly `size` bytes.
bool read_all(bFILE &in, void *buf, size_t size) { return in.read(buf, size) == size; }

bool read_u8(bFILE &in, int &v) {
    uint8_t b;
    if (!read_all(in, &b, 1)) return false;
    v = b;
    return true;
}

// Low byte first: the bytes 0x15 0x01 give 0x0115, or 277. On a short read `v` keeps its old
// value.
bool read_u16(bFILE &in, int &v) {
    uint8_t b[2];
    if (!read_all(in, b, 2)) return false;
    v = b[0] | b[1] << 8;
    return true;
}

bool read_u32(bFILE &in, uint32_t &v) {
    uint8_t b[4];
    if (!read_all(in, b, 4)) return false;
    // Widened to unsigned before the shift: a top byte of 0x80 or more would not fit a signed int.
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
    return true;
}

// The replay's own directory (up to and including its last "/") and the
// snapshot name's last component; empty when the replay name has no "/".
std::string beside_replay(std::string replay, const std::string &snapshot) {
    for (char &c : replay)
        if (c == '\\') c = '/';
    const size_t slash = replay.rfind('/');
    if (slash == std::string::npos) return {};
    const size_t last = snapshot.rfind('/');
    // With the replay "/games/a.dat" and the snapshot "replays/b.spe" this gives "/games/b.spe",
    // so a pair of files moved together is still found.
    return replay.substr(0, slash + 1) + (last == std::string::npos ? snapshot : snapshot.substr(last + 1));
}

bool can_open(const std::string &name) {
    std::unique_ptr<bFILE> f(open_file(name.c_str(), "rb"));
    return f && !f->open_failure();
}

}  // namespace

// --- The file's pieces -------------------------------------------------------

std::string replay_write_path(const std::string &name) {
    // An absolute name is used as it stands. Otherwise the prefix is simply put in front with no
    // separator added, so it has to end in its own "/".
    if (!name.empty() && name[0] == '/') return name;
    const char *prefix = get_save_filename_prefix();
    if (!prefix || !*prefix) return name;
    return std::string(prefix) + name;
}

// Checks the name a replay file asks to have opened: no root, no drive, no ".." component. Both
// slash kinds separate components here, so "a\..\b" is refused while "a..b" passes.
bool replay_snapshot_name_ok(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // `<=` also visits the empty part after a trailing separator; `start` then becomes size + 1
    // and the loop ends.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    return name.back() != '/';
}

// Fields in file order: magic and version, name length, name with its zero, difficulty, then co-op
// from version 4 and recorder in version 5. On failure `why` holds the reason and `h` may be
// partly filled, but its snapshot name is set only on success.
bool read_replay_header(bFILE &in, ReplayHeader &h, std::string &why) {
    char magic[kMagicBytes];
    if (!read_all(in, magic, kMagicBytes)) return why = "the header is cut short", false;
    if (std::memcmp(magic, kMagic, kMagicBytes - 1) != 0 || magic[kMagicBytes - 1] < '2' ||
        magic[kMagicBytes - 1] > '5')
        return why = "it is not a replay of a known version", false;
    h.version = magic[kMagicBytes - 1] - '0';
    int length;
    // Version 2 stores the length in one byte, later versions in two.
    if (!(h.version == 2 ? read_u8(in, length) : read_u16(in, length))) return why = "the header is cut short", false;
    if (length < 1 || length > kMaxReplayNameBytes) return why = "its snapshot name has a bad length", false;
    std::string name(static_cast<size_t>(length), '\0');
    if (!read_all(in, name.data(), name.size())) return why = "the header is cut short", false;
    // The length counts the terminating zero. A length of 1 therefore leaves an empty name, which
    // replay_snapshot_name_ok refuses below.
    if (name.back() != 0) return why = "its snapshot name is not terminated", false;
    name.pop_back();
    // An inner zero would make c_str() users open a shorter name than the one checked here.
    if (name.find('\0') != std::string::npos) return why = "its snapshot name holds a zero byte", false;
    for (char &c : name)
        if (c == '\\') c = '/';
    // Versions without these bytes keep the defaults: not co-op, recorder unknown.
    h.coop = 0;
    h.recorder = -1;
    if (!read_u8(in, h.difficulty)) return why = "the header is cut short", false;
    if (h.version >= 4 && !read_u8(in, h.coop)) return why = "the header is cut short", false;
    if (h.version == 5 && !read_u8(in, h.recorder)) return why = "the header is cut short", false;
    if (!replay_snapshot_name_ok(name)) return why = "its snapshot name \"" + name + "\" is not a relative name", false;
    h.snapshot = std::move(name);
    return true;
}

// `buffer` must hold kMaxReplayTickBytes. With `with_snapshot` just the snapshot's length is read;
// its bytes stay in the stream, and the caller must consume them before the next tick can be read.
ReplayTick read_replay_tick(bFILE &in, bool with_snapshot, uint8_t *buffer, int &n, uint32_t &snapshot_size) {
    uint8_t first;
    // A file that stops exactly between two records has ended normally; one that stops anywhere
    // inside a record is damaged.
    if (in.read(&first, 1) != 1) return ReplayTick::end;
    uint8_t second;
    if (in.read(&second, 1) != 1) return ReplayTick::damaged;
    n = first | second << 8;
    // Tested before the read, since the size comes from the file and the buffer does not grow.
    if (n > kMaxReplayTickBytes) return ReplayTick::damaged;
    if (!read_all(in, buffer, static_cast<size_t>(n))) return ReplayTick::damaged;
    snapshot_size = 0;
    if (with_snapshot && (!read_u32(in, snapshot_size) || snapshot_size > kMaxReplaySnapshotBytes))
        return ReplayTick::damaged;
    return ReplayTick::ok;
}

// Copies in blocks so that a large snapshot is not held in memory: 40000 bytes go as 16384, 16384
// and 7232. On failure `to` keeps what was already written, and the caller discards it.
bool copy_replay_snapshot(bFILE &from, std::FILE *to, uint32_t size) {
    std::vector<uint8_t> block(kCopyBlock);
    while (size > 0) {
        const size_t n = size < kCopyBlock ? size : kCopyBlock;
        if (!read_all(from, block.data(), n)) return false;
        if (std::fwrite(block.data(), 1, n, to) != n) return false;
        size -= static_cast<uint32_t>(n);
    }
    return true;
}

// --- Temporary files -----------------------------------------------------------

std::string demo_manager::temporary_path() {
    // The returned path names an empty file that already exists, which reserves it; the caller
    // removes it when done. An empty result means failure.
    const std::string &dir = ensure_private_dir();
    if (dir.empty()) return {};
    for (int tries = 0; tries < 1000; tries++) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "/%08lx.tmp", static_cast<unsigned long>(temp_counter_++));
        const std::string path = dir + leaf;
        // O_EXCL makes creation fail on a name already there, so an existing file is not reused.
        // That case moves on to the next counter value; any other error gives up at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

// --- Recording -------------------------------------------------------------------

bool demo_manager::write_bytes(const void *data, size_t size) {
    // An empty packet counts as written without passing fwrite its data pointer, which may then be
    // null.
    return out_ && (size == 0 || std::fwrite(data, 1, size, out_) == size);
}

std::string demo_manager::automatic_replay_filename() {
    // Finds the lowest number whose .dat and .spe names are both free, so a leftover snapshot
    // without its replay is not overwritten. A number that cannot be checked counts as taken.
    for (unsigned long i = 0; i <= 99999999ul; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "replays/%08lu.dat", i);
        std::string spe = name;
        spe.replace(spe.size() - 4, 4, ".spe");
        std::error_code ec1, ec2;
        if (!fs::exists(replay_write_path(name), ec1) && !ec1 && !fs::exists(replay_write_path(spe), ec2) && !ec2)
            return name;
    }
    return {};
}

int demo_manager::start_recording(const char *name) {
    if (!current_level || !name || !*name) return 0;
    // The header stores this name without the save prefix: "replays/00000007.dat" is paired with
    // "replays/00000007.spe".
    std::string snapshot = fs::path(name).replace_extension(".spe").generic_string();
    if (snapshot.size() + 1 > static_cast<size_t>(kMaxReplayNameBytes)) return 0;
    const std::string path = replay_write_path(name);
    const std::string snapshot_path = replay_write_path(snapshot);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Written through a plain stream: a full disk must stop the recording,
    // never the game.
    out_ = std::fopen(path.c_str(), "wb");
    if (!out_) return 0;
    bool ok = current_level->save(snapshot_path.c_str(), 1, nullptr, false, true);
    if (ok) {
        // Includes the terminating zero: "replays/00000007.spe" has 20 characters, so the length
        // is 21 and the bytes are 21, 0.
        const uint16_t length = static_cast<uint16_t>(snapshot.size() + 1);
        const uint8_t len_bytes[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
        NetConfigState *cfg = net_config();
        // Difficulty, co-op, recorder: the order in which read_replay_header takes them for
        // version 5.
        const uint8_t tail[3] = {static_cast<uint8_t>(difficulty_byte(3)),
                                 static_cast<uint8_t>(cfg && cfg->coop == 1 ? 1 : 0),
                                 static_cast<uint8_t>(client_number())};
        // The flush brings out a full disk now, while both files can still be removed and the
        // start reported as failed.
        ok = write_bytes("DEMO,VERSION:5", kMagicBytes) && write_bytes(len_bytes, 2) &&
             write_bytes(snapshot.c_str(), snapshot.size() + 1) && write_bytes(tail, 3) && std::fflush(out_) == 0;
        if (!ok) remove_quietly(snapshot_path);
    }
    if (!ok) {
        std::fclose(out_);
        out_ = nullptr;
        remove_quietly(path);
        return 0;
    }
    out_path_ = path;
    out_snapshot_path_ = snapshot_path;
    // The snapshot just saved already holds the current level, so an earlier request for a reload
    // snapshot is settled.
    reload_snapshot_pending = false;
    level_loaded_ = false;
    state = RECORDING;
    std::printf("Recording replay to %s\n", path.c_str());
    return 1;
}

// Works only from the normal state, so it cannot cut off a playback or a recording already
// running.
bool demo_manager::start_automatic_recording() {
    if (state != NORMAL) return false;
    automatic = true;
    const std::string name = automatic_replay_filename();
    const bool ok = !name.empty() && start_recording(name.c_str());
    if (!ok) automatic = false;
    return ok;
}

// Splits the recording when a level was loaded during it: the running replay is closed and a new
// one opened with its own snapshot. The new one takes an automatic name even if the first was
// named by hand.
void demo_manager::prepare_recording() {
    if (state != RECORDING || !level_loaded_) return;
    // Kept aside because leaving the RECORDING state clears the flag.
    const bool was_automatic = automatic;
    set_state(NORMAL);
    if (start_recording(automatic_replay_filename().c_str())) {
        automatic = was_automatic;
    } else {
        std::fprintf(stderr, "Unable to start replay recording for the loaded level\n");
    }
}

// Ends each tick record with a four-byte length, zero when no reload is pending, and the
// snapshot's bytes after it. The reader counts on these four bytes in every version 5 tick.
bool demo_manager::write_reload_snapshot() {
    if (!reload_snapshot_pending) {
        const uint8_t zero[4] = {};
        return write_bytes(zero, 4);
    }
    // The length stands before the data in the replay, so the level is saved to a temporary file
    // first to learn its size.
    const std::string tmp = temporary_path();
    if (tmp.empty() || !current_level) {
        remove_quietly(tmp);
        return false;
    }
    bool ok = current_level->save(tmp.c_str(), 1, nullptr, false, true);
    if (ok) {
        qFILE in(tmp.c_str(), "rb");
        const long size = in.open_failure() ? 0 : in.file_size();
        ok = size > 0 && static_cast<unsigned long>(size) <= kMaxReplaySnapshotBytes;
        if (ok) {
            const uint32_t n = static_cast<uint32_t>(size);
            const uint8_t b[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                  static_cast<uint8_t>(n >> 24)};
            ok = write_bytes(b, 4) && copy_replay_snapshot(in, out_, n);
            // Cleared only once the whole snapshot is written; a failed write leaves the request
            // standing.
            if (ok) reload_snapshot_pending = false;
        }
    }
    remove_quietly(tmp);
    return ok;
}

int demo_manager::save_packet(const uint8_t *data, int size) {
    if (state != RECORDING) return 0;
    if (size < 0) size = 0;
    const uint8_t len[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    // Flushed per tick, so a write error shows here at the tick that caused it, and the ticks
    // before it have already left the stream's buffer.
    const bool ok = write_bytes(len, 2) && write_bytes(data, static_cast<size_t>(size)) && write_reload_snapshot() &&
                    std::fflush(out_) == 0;
    if (!ok) {
        std::fprintf(stderr, "Unable to write replay packet or network reload snapshot\n");
        // Closes the file and ends the recording; the game itself goes on.
        set_state(NORMAL);
        return 0;
    }
    return 1;
}

// --- Playback ----------------------------------------------------------------------

int demo_manager::start_playing(const char *name) {
    // The failures below happen before `state` becomes PLAYING, so dropping the input file is all
    // the undoing they need.
    auto fail = [this](const char *replay, const std::string &why) {
        if (!why.empty()) std::fprintf(stderr, "Unable to play replay %s: %s\n", replay, why.c_str());
        delete in_;
        in_ = nullptr;
        return 0;
    };
    if (!name || !*name) return 0;
    in_ = open_file(name, "rb");
    if (!in_ || in_->open_failure()) return fail(name, "it cannot be opened");
    ReplayHeader h;
    std::string why;
    if (!read_replay_header(*in_, h, why)) return fail(name, why);
    carries_recorder_ = h.version == 5;
    // Older replays do not say who recorded them, so this machine's own client number stands in.
    recorded_client = h.version == 5 ? h.recorder : client_number();

    std::string snapshot = h.snapshot;
    // The name is tried as written first, then in the replay's own directory.
    if (!can_open(snapshot)) {
        snapshot = beside_replay(name, h.snapshot);
        if (snapshot.empty() || !can_open(snapshot))
            return fail(name, "its level snapshot " + h.snapshot + " is missing");
    }
    if ((dev & 1) && (!the_game || !the_game->set_editor_mode(false))) return fail(name, "the editor stays open");

    NetConfigState *cfg = net_config();
    // Replays before version 4 carry no co-op byte, so the user's network settings are neither
    // changed nor restored for them.
    net_settings_saved_ = h.version >= 4 && cfg;
    if (net_settings_saved_) {
        saved_coop_ = cfg->coop;
        // A co-op snapshot's record sets the multiplier of the recorded
        // game; the user's comes back afterwards.
        saved_ant_multiplier_ = cfg->ant_multiplier;
        cfg->coop = h.coop == 1 ? 1 : 0;
    }
    // Taken before the snapshot loads: a co-op snapshot sets the difficulty
    // of the recorded game.
    saved_difficulty_ = difficulty_byte(-1);
    state = PLAYING;
    if (the_game) the_game->load_level(snapshot.c_str());
    // Set after the load so that the header's difficulty wins over what the snapshot brought.
    set_difficulty(h.difficulty);
    if (h.version >= 3) {
        if (the_game) the_game->set_state(run_state);
        last_demo_mpos = {0, 0};
        last_demo_mbut = 0;
    } else {
        reset_game();
    }
    // Playback goes on without a checkpoint; load_playback_checkpoint then returns false.
    if (!save_playback_checkpoint()) std::fprintf(stderr, "Unable to create the replay checkpoint\n");
    return 1;
}

// Gives version 2 replays their fixed starting point: players reset, rand_on and the tick counter
// at zero. Later versions run on from the state in their snapshot.
void demo_manager::reset_game() {
    if ((dev & 1) && editor_services.toggle_edit_mode) editor_services.toggle_edit_mode();
    if (the_game) the_game->set_state(run_state);
    rand_on = 0;
    for (view *v = player_list; v; v = v->next)
        if (v->focus) v->reset_player();
    last_demo_mpos = {0, 0};
    last_demo_mbut = 0;
    if (current_level) current_level->set_tick_counter(0);
}

bool demo_manager::read_reload_snapshot(bool &replaced) {
    replaced = false;
    uint32_t n = 0;
    // The length was read with the tick record.
    n = pending_snapshot_;
    // Zeroed before the work, so the length cannot be applied again to a later tick after a
    // failure.
    pending_snapshot_ = 0;
    if (n == 0) return true;
    const std::string tmp = temporary_path();
    if (tmp.empty()) return false;
    bool ok = false;
    if (std::FILE *f = std::fopen(tmp.c_str(), "wb")) {
        ok = copy_replay_snapshot(*in_, f, n);
        // fclose comes first in the expression so that the file is closed even after a failed
        // copy, and its own error counts as failure too.
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) {
        qFILE fp(tmp.c_str(), "rb");
        ok = !fp.open_failure();
        if (ok) {
            spec_directory sd(&fp);
            // A snapshot with no "player_info" entry is refused before a level is built from it,
            // and the current level stays.
            ok = sd.find("player_info") != nullptr;
            if (ok) {
                auto *lev = new level(&sd, &fp, tmp.c_str());
                if (lev->load_failed()) {
                    delete lev;
                    ok = false;
                } else {
                    if (the_game)
                        the_game->set_level(lev);
                    else
                        current_level = lev;
                    // Brings the packet tick in line with the new level, keeping the low byte: a
                    // counter of 300 gives 44.
                    base->current_tick = static_cast<int16_t>(current_level->tick_counter & 0xff);
                    replaced = true;
                }
            }
        }
    }
    remove_quietly(tmp);
    return ok;
}

bool demo_manager::read_tick(uint8_t *buffer, int &n) {
    if (state != PLAYING || !in_) return false;
    uint32_t snapshot = 0;
    if (read_replay_tick(*in_, carries_recorder_, buffer, n, snapshot) != ReplayTick::ok) {
        // A normal end and a damaged record both stop the playback here.
        set_state(NORMAL);
        return false;
    }
    pending_snapshot_ = snapshot;
    if (carries_recorder_) {
        bool replaced = false;
        if (!read_reload_snapshot(replaced)) {
            std::fprintf(stderr, "Unable to read replay network reload snapshot\n");
            set_state(NORMAL);
            return false;
        }
        // The packet read with this tick is dropped once the level has been replaced: do_inputs
        // then processes zero bytes and get_packet returns 0.
        if (replaced) n = 0;
    }
    return true;
}

void demo_manager::do_inputs() {
    uint8_t buffer[kMaxReplayTickBytes];
    int n = 0;
    if (!read_tick(buffer, n)) return;
    process_packet_commands(buffer, n);
    // Moves the mouse to the recorded pointer of the first local player and stops there.
    for (view *v = player_list; v; v = v->next) {
        if (!v->local_player()) continue;
        if (the_game && wm && wm->event_source()) {
            vx::Vec2<int> p = the_game->GameToMouse({v->pointer_x, v->pointer_y}, v);
            // With small_render the position is doubled: (100, 60) becomes (200, 120).
            if (small_render) p = {p.x * 2, p.y * 2};
            wm->event_source()->SetMousePos(p);
        }
        break;
    }
}

// Zero can mean an empty tick or the end of playback; `state` tells them apart. `out` needs room
// for kMaxReplayTickBytes.
int demo_manager::get_packet(uint8_t *out) {
    int n = 0;
    return read_tick(out, n) ? n : 0;
}

// --- The playback checkpoint ----------------------------------------------------

bool demo_manager::save_playback_checkpoint() {
    if (state != PLAYING || !current_level) return false;
    const std::string path = temporary_path();
    if (path.empty()) return false;
    if (!current_level->save(path.c_str(), 1, nullptr, false, false)) {
        remove_quietly(path);
        return false;
    }
    // The old checkpoint goes only after the new one is saved, so a failed save leaves the earlier
    // one usable.
    remove_quietly(checkpoint_path_);
    checkpoint_path_ = path;
    return true;
}

bool demo_manager::load_playback_checkpoint() {
    if (state != PLAYING || checkpoint_path_.empty()) return false;
    // The file is kept, so the same checkpoint can be loaded again until playback ends.
    Game::request_level_load(checkpoint_path_.c_str());
    return true;
}

void demo_manager::clear_playback_checkpoint() {
    remove_quietly(checkpoint_path_);
    checkpoint_path_.clear();
}

// --- States ---------------------------------------------------------------------------

void demo_manager::stop_playback_files() {
    // Shared by set_state and shut_down. The saved values are marked as used up at the end, so
    // another call restores nothing.
    delete in_;
    in_ = nullptr;
    clear_playback_checkpoint();
    if (saved_difficulty_ >= 0) set_difficulty(saved_difficulty_);
    saved_difficulty_ = -1;
    NetConfigState *cfg = net_config();
    if (net_settings_saved_ && cfg) {
        cfg->coop = saved_coop_ == 1 ? 1 : 0;
        cfg->ant_multiplier = saved_ant_multiplier_;
    }
    net_settings_saved_ = false;
    pending_snapshot_ = 0;
}

int demo_manager::set_state(int new_state, const char *name) {
    // Asking for the state already in force does nothing, so a new replay cannot be started over a
    // running one without going through NORMAL.
    if (new_state == state) return 1;
    if (state == RECORDING) {
        if (out_) std::fclose(out_);
        out_ = nullptr;
        automatic = false;
        level_loaded_ = false;
        state = NORMAL;
    } else if (state == PLAYING) {
        stop_playback_files();
        // Set before the calls below, so that code they reach no longer sees a playback in
        // progress.
        state = NORMAL;
        if (the_game) the_game->set_state(menu_state);
        if (wm && wm->event_source()) {
            Event empty(0, nullptr);
            wm->event_source()->Push(empty);
        }
        // Comes before the level is dropped below, because it works on the players' focus objects.
        for (view *v = player_list; v; v = v->next) {
            if (!v->focus) continue;
            v->reset_player();
            v->focus->aistate = 0;
        }
        if (the_game)
            the_game->set_level(nullptr);
        else {
            delete current_level;
            current_level = nullptr;
        }
        if (the_game) the_game->clear_keys();
        reset_input_sources();
        base->input_state = INPUT_READY;
    }
    // The old mode has ended by now; if the new one fails to start, the result is 0 and the state
    // stays NORMAL.
    if (new_state == RECORDING) return start_recording(name);
    if (new_state == PLAYING) return start_playing(name);
    return 1;
}

// Ends either mode for teardown by closing files and restoring settings, without the menu, player
// and level work of set_state. The private directory goes last, after the checkpoint inside it.
void demo_manager::shut_down() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
    if (state == PLAYING) stop_playback_files();
    state = NORMAL;
    automatic = false;
    level_loaded_ = false;
    remove_private_dir();
}

// --- The event fetch -----------------------------------------------------------------

bool event_waiting() { return wm && wm->event_source() && wm->event_source()->IsPending(); }

void get_event(Event &ev) {
    // Uses `wm` unchecked, unlike event_waiting, so a window manager must exist.
    wm->get_event(ev);
    if (demo_man.state == demo_manager::PLAYING) {
        // Key 27 ends the playback and is consumed. It has to be tested before the range below,
        // which blanks the user's input.
        if (ev.type == EVENT_KEY_DOWN && ev.key == 27) {
            demo_man.set_state(demo_manager::NORMAL);
            ev.type = EVENT_NONE;
            return;
        }
        // Relies on the order of the event constants: everything from EVENT_POINTER_MOTION to
        // EVENT_TEXT is blanked, so live input does not mix with the recorded packets.
        if (ev.type >= EVENT_POINTER_MOTION && ev.type <= EVENT_TEXT) {
            ev.type = EVENT_NONE;
            return;
        }
    } else if (ev.type == EVENT_KEY_DOWN && ev.key == 13 && demo_man.state == demo_manager::RECORDING &&
               !demo_man.automatic) {
        // Key 13 stops only a recording started by hand; an automatic one runs on. The key event
        // itself is still passed to the caller.
        demo_man.set_state(demo_manager::NORMAL);
        if (the_game) the_game->show_help("Finished recording");
    }
    last_demo_mpos = ev.mouse_pos;
    last_demo_mbut = ev.mouse_buttons;
}

}  // namespace ferox
