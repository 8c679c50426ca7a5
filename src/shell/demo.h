#pragma once
// Replays: the recorded stream of packet commands that a game executed,
// tick by tick, with a save-game snapshot of the level the recording
// started from.  The simulation depends only on the packets and the level,
// so executing the same packets from the same snapshot plays the same game
// again.  The manager records such files, plays them back in place of live
// input, keeps the played game's own saves in a private checkpoint (never
// in the user's slots), and filters the user's input during playback.
//
// The file (little-endian): "DEMO,VERSION:" and one digit (5 written, 2
// to 5 read); the snapshot name's length with its zero (u8 in version 2,
// else u16) and the name; the difficulty byte; versions 4 and 5 a co-op
// byte; version 5 the recording machine's client number.  Then per tick:
// u16 n, n command bytes, and in version 5 a u32 length of an embedded
// level snapshot (0 for none) followed by its bytes.
//
// Replays travel between machines: every count is checked, and the
// snapshot a header names is only ever looked for under the game's own
// directories or next to the replay.
#include <cstdint>
#include <cstdio>
#include <string>

#include "media/vec.h"

struct Event;
class bFILE;

namespace ferox {

// The longest snapshot name (with its zero) a replay may hold, written or
// read.
constexpr int kMaxReplayNameBytes = 4096;
// The longest tick record and embedded snapshot a replay may hold.
constexpr int kMaxReplayTickBytes = 1024;
constexpr uint32_t kMaxReplaySnapshotBytes = 67108864;

struct ReplayHeader {
    int version = 0;           // 2 to 5
    std::string snapshot;      // "/" separators, checked by replay_snapshot_name_ok
    int difficulty = 0;        // the byte as stored
    int coop = 0;              // versions 4 and 5
    int recorder = -1;         // version 5: the recording machine's client number
};

// Reads and checks a replay's header; false with the reason in `why`.
bool read_replay_header(bFILE &in, ReplayHeader &h, std::string &why);

// One tick record: `n` command bytes into `buffer` (kMaxReplayTickBytes
// long) and, with `with_snapshot`, the length of the embedded snapshot
// whose bytes follow in the stream.  `end` at a clean end of the file,
// `damaged` for a short or oversized record.
enum class ReplayTick { ok, end, damaged };
ReplayTick read_replay_tick(bFILE &in, bool with_snapshot, uint8_t *buffer, int &n, uint32_t &snapshot_size);

// Whether a snapshot name from a replay header may be opened: relative,
// not empty, no root, drive or ".." component.
bool replay_snapshot_name_ok(const std::string &name);

// The full path of a replay-relative name: absolute names stay, others go
// under the save directory when it is set.
std::string replay_write_path(const std::string &name);

class demo_manager {
public:
    enum demo_state { NORMAL = 0, RECORDING = 1, PLAYING = 2 };

    int state = NORMAL;
    // True while the recording was started by the setting record_replays
    // (and gets automatic file names).
    bool automatic = false;
    // While recording, the network reload replaced the level: the next
    // tick record embeds a snapshot of it.
    bool reload_snapshot_pending = false;
    // During playback, the player whose view the replay follows.
    int recorded_client = 0;

    bool recording_automatically() const { return state == RECORDING && automatic; }

    // The way between the states; `name` is the replay file for recording
    // and playing.  Leaving playback puts the menu back without a level,
    // with the user's difficulty and co-op setting.  1 on success.
    int set_state(int new_state, const char *name = nullptr);
    int start_recording(const char *name);
    int start_playing(const char *name);
    // Records to the next free "replays/%08lu.dat" (only from the normal
    // state).
    bool start_automatic_recording();
    // The next free automatic name, empty when every number is taken.
    std::string automatic_replay_filename();

    // Before a tick's packet runs: a recording moves to a new file after a
    // level load.
    void prepare_recording();
    // While recording: one tick's executed commands.  A failed write stops
    // the recording with a message (the game goes on).
    int save_packet(const uint8_t *data, int size);
    // A level has been loaded while recording.
    void level_loaded() { level_loaded_ = true; }

    // Playback's tick: reads and executes the recorded packet.
    void do_inputs();
    // Playback's packet of this tick into `out` (kMaxReplayTickBytes):
    // its size, 0 when an embedded snapshot replaced the level or outside
    // playback.
    int get_packet(uint8_t *out);

    // The played game's own saves: the private playback checkpoint.
    bool save_playback_checkpoint();
    bool load_playback_checkpoint();
    void clear_playback_checkpoint();

    // Puts the running game back to its start (version-2 replays).
    void reset_game();

    // Ends whatever runs without touching the game (the cycle's tear-down):
    // files closed, the difficulty and co-op setting restored, temporaries
    // and the private directory removed.
    void shut_down();

    // A new empty file of this manager's own in its private directory, made
    // exclusively; its full path, empty on failure.
    std::string temporary_path();

private:
    bool write_reload_snapshot();
    bool read_reload_snapshot(bool &replaced);
    bool read_tick(uint8_t *buffer, int &n);
    void stop_playback_files();
    bool write_bytes(const void *data, size_t size);

    std::FILE *out_ = nullptr;  // the recording
    bFILE *in_ = nullptr;       // the replay played back
    std::string out_path_, out_snapshot_path_;
    bool level_loaded_ = false;
    bool carries_recorder_ = false;
    int saved_difficulty_ = -1;  // 0-3, -1 for a value not to restore
    int saved_coop_ = 0;
    int32_t saved_ant_multiplier_ = 2;
    bool net_settings_saved_ = false;
    std::string checkpoint_path_;
    uint32_t temp_counter_ = 0;
    uint32_t pending_snapshot_ = 0;  // length of the embedded snapshot that follows
};

extern demo_manager demo_man;

// The pointer position and buttons of the last event taken.
extern vx::Vec2<int> last_demo_mpos;
extern int32_t last_demo_mbut;

// Whether an event waits for the input pass; takes it (routed by the window
// manager), filters it during playback and notes the pointer.
bool event_waiting();
void get_event(Event &ev);

// Copies `size` bytes in blocks of 16 KiB; false on a short read or write.
bool copy_replay_snapshot(bFILE &from, std::FILE *to, uint32_t size);

}  // namespace ferox
