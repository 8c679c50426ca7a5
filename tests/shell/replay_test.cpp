// Replays: a game recorded through the real packet path and played back
// gives the same world-state log tick by tick; the header reader against
// the layout of every version; damaged and hostile files refused cleanly;
// the input filter; what playback puts back when it ends.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bindings/symbols.h"
#include "shell/loop.h"
#include "shell/shell_fixture.h"
#include "shell/state_log.h"
#include "world/objects.h"

using namespace ferox;
using namespace shell_test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, and only the low 16 bits are kept: 1025 (0x0401) becomes 01 04.
void put16(Bytes &b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A replay header of a version, naming a snapshot.
Bytes header(int version, const std::string &snapshot, int difficulty = 1, int coop = 0, int recorder = 0) {
    Bytes b;
    const std::string magic = "DEMO,VERSION:" + std::to_string(version);
    b.insert(b.end(), magic.begin(), magic.end());
    // The stored length counts the terminating zero: "replays/x.spe" has 13 characters and is
    // stored as 14.
    const int length = static_cast<int>(snapshot.size()) + 1;
    // Version 2 has one byte for the length, so a name for it must stay within 254 characters; a
    // longer one would be cut to its low byte.
    if (version == 2)
        b.push_back(static_cast<uint8_t>(length));
    else
        put16(b, length);
    b.insert(b.end(), snapshot.begin(), snapshot.end());
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(difficulty));
    // Version 4 added the co-op byte and version 5 the recorder byte, so the name is followed by
    // one byte in versions 2 and 3, two in version 4 and three in version 5.
    if (version >= 4) b.push_back(static_cast<uint8_t>(coop));
    if (version == 5) b.push_back(static_cast<uint8_t>(recorder));
    return b;
}

// An existing file is replaced, and missing parent directories are made first. The temporary
// stream closes at the end of the statement, so a reader sees the whole file.
void write_file(const fs::path &p, const Bytes &b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<long>(b.size()));
}

Bytes read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One entry per line, so for a state log the size is the number of logged ticks. The tests call
// reset_world_state_log() before they read a log; a missing file gives an empty list.
std::vector<std::string> lines(const fs::path &p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The level in play changes under the fixture whenever playback starts, reloads or ends. The
// helpers therefore set lev from current_level afterwards, and a test that causes such a change by
// other means has to do the same.
class Replay : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The walkers take their speed from the random counter every time they think, so a
        // playback that starts from another counter or runs a tick too many soon gives a different
        // log.
        run("(defun wander () (set_xvel (- (rnd 5) 2)) 1)");
        walker_ = define_type("WALKER", "(funs (ai_fun wander)) (states \"art/sim.spe\" (stopped \"body\"))");
        body_ = define_type("BODY", "(vars a b) (states \"art/sim.spe\" (stopped \"body\"))");
        make_level(30, 20);
        game->set_state(run_state);
        // A fixed start for the counter, unlike 0, so that a playback that merely reset it would
        // not match by chance.
        rand_on = 0x1234;
        for (int i = 0; i < 4; i++) add(walker_, 40 + 30 * i, 40);
        add_player(body_, 100, 40);
        // The view laid out on the screen, as a level load lays it out.
        recalc_local_view_space();
        // The difficulty symbols the bindings would make.
        l_difficulty = LSymbol::FindOrCreate("difficulty");
        l_easy = LSymbol::FindOrCreate("easy");
        l_medium = LSymbol::FindOrCreate("medium");
        l_hard = LSymbol::FindOrCreate("hard");
        l_extreme = LSymbol::FindOrCreate("extreme");
        // Hard is difficulty byte 2. Tests set another value before playback to tell the recorded
        // difficulty from the user's.
        l_difficulty->SetValue(l_hard);
    }
    void TearDown() override {
        // Ends a recording or playback a test left running while the level and the symbols it
        // works with still exist.
        demo_man.shut_down();
        unsetenv("FEROX_STATE_LOG");
        reset_world_state_log();
        lev = current_level;  // whichever level is there now, the fixture frees it
        ShellTest::TearDown();
        // These pointers are globals; cleared, they do not carry this test's symbols into the next
        // one.
        l_difficulty = l_easy = l_medium = l_hard = l_extreme = nullptr;
    }

    // One tick as the main loop runs it while live.
    void live_tick(const std::vector<Event> &events) {
        // The order matters: the events must be queued before get_input() collects them, and the
        // input has to pass through net_receive() before Step() moves the world by it.
        for (const Event &e : events) push(e);
        game->get_input();
        net_receive();
        net_send(0);
        game->Step();
    }
    // One tick as the main loop runs it while a replay plays.
    void playback_tick() {
        game->get_input();
        // Takes the place of net_receive() in a live tick: the input comes from the file instead
        // of the packet.
        demo_man.do_inputs();
        net_send(0);
        // do_inputs() may have met the end of the file or a damaged record, which ends playback
        // and leaves no level to step.
        if (demo_man.state == demo_manager::PLAYING) game->Step();
        lev = current_level;
    }
    // Starts or stops playback; the fixture's level follows the game's.
    int play(const std::string &name) {
        // Gives 1 when playback started and 0 when the replay was refused.
        const int r = demo_man.set_state(demo_manager::PLAYING, name.c_str());
        lev = current_level;
        return r;
    }
    void stop() {
        demo_man.set_state(demo_manager::NORMAL);
        lev = current_level;
    }
    // Needed between two playbacks, since one that ends leaves no level. The new one has neither
    // walkers nor player; these come from the replay's snapshot.
    void fresh_level() {
        lev = current_level;
        make_level(30, 20);
        game->set_state(run_state);
    }
    void log_to(const fs::path &p) {
        // Closes the state log in use first, so that the next tick logged goes by the new path.
        reset_world_state_log();
        setenv("FEROX_STATE_LOG", p.c_str(), 1);
    }

    // Records `ticks` ticks of scripted key presses into replays/test.dat.
    void record(int ticks) {
        // An assertion that fails here leaves only this helper, not the test that called it.
        ASSERT_EQ(demo_man.set_state(demo_manager::RECORDING, "replays/test.dat"), 1);
        const int keys[] = {'a', 'd', 'w', 's', ' '};
        for (int t = 0; t < ticks; t++) {
            std::vector<Event> events;
            if (t % 3 == 0) events.push_back(press(keys[t % 5]));
            // Releases the key pressed two ticks before: 's' goes down at tick 3 (3 % 5) and up at
            // tick 5 ((5 - 2) % 5).
            if (t % 3 == 2) events.push_back(release(keys[(t - 2) % 5]));
            live_tick(events);
        }
        demo_man.set_state(demo_manager::NORMAL);
    }

    fs::path replay_path() const { return save / "replays/test.dat"; }

    int walker_ = 0, body_ = 0;
};

TEST_F(Replay, PlaybackReproducesTheRecordedGameTickByTick) {
    const fs::path live = root / "live.log", played = root / "played.log";
    testing::internal::CaptureStdout();
    log_to(live);
    record(40);
    reset_world_state_log();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Recording replay to"), std::string::npos);
    ASSERT_TRUE(fs::exists(save / "replays/test.spe"));

    log_to(played);
    // The user's difficulty now differs from the recorded one, so the checks during and after
    // playback cannot both pass unless it is replaced and then put back.
    l_difficulty->SetValue(l_easy);
    ASSERT_EQ(play("replays/test.dat"), 1);
    EXPECT_EQ(difficulty_byte(-1), 2) << "the recorded game's difficulty";
    int ticks = 0;
    // The bound turns a playback that never ends into a failed count instead of a hanging test.
    while (demo_man.state == demo_manager::PLAYING && ticks < 100) {
        playback_tick();
        ticks++;
    }
    reset_world_state_log();
    EXPECT_EQ(ticks, 41) << "forty ticks, then the end of the file";
    const auto a = lines(live), b = lines(played);
    ASSERT_EQ(a.size(), 40u);
    EXPECT_EQ(a, b);
    // Playback ended in the menu without a level, difficulty back.
    EXPECT_EQ(current_level, nullptr);
    EXPECT_EQ(game->state(), menu_state);
    EXPECT_EQ(difficulty_byte(-1), 0) << "the user's difficulty is back";

    // The comparison has teeth: one recorded input changed at the fifth
    // tick gives the same log up to there and another game after it.
    Bytes file = read_file(replay_path());
    // Offset of the first tick record: 14 bytes of magic with its version digit, 2 of length, 16
    // of name, its zero and three single bytes make 36.
    size_t at = 14 + 2 + std::string("replays/test.spe").size() + 1 + 3;
    // A version 5 record is a 16-bit size, that many bytes and a 32-bit snapshot size, which is 0
    // here and so has nothing after it. Five steps pass records 0 to 4 and stop at the sixth.
    for (int record = 0; record < 5; record++) at += 2 + (file[at] | file[at + 1] << 8) + 4;
    const size_t n = file[at] | file[at + 1] << 8;
    bool changed = false;
    // Looks for an input command followed by a 0 and flips the lowest bit of the byte after it.
    // The bound keeps that byte inside this record, so the file's layout stays whole.
    for (size_t i = at + 2; i + 2 < at + 2 + n && !changed; i++)
        if (file[i] == CMD_INPUT && file[i + 1] == 0) changed = (file[i + 2] ^= 1, true);
    ASSERT_TRUE(changed);
    write_file(replay_path(), file);
    const fs::path altered = root / "altered.log";
    log_to(altered);
    fresh_level();
    ASSERT_EQ(play("replays/test.dat"), 1);
    while (demo_man.state == demo_manager::PLAYING) playback_tick();
    reset_world_state_log();
    const auto c = lines(altered);
    ASSERT_EQ(c.size(), 40u);
    // Records 0 to 4 are untouched, so the first five log lines must agree. The log still has
    // forty lines, because changed input alters the game and not the number of ticks.
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 5), std::vector<std::string>(a.begin(), a.begin() + 5));
    EXPECT_NE(c, a);
}

TEST_F(Replay, TheHeaderReaderAgainstTheLayout) {
    const std::string snap = "replays/x.spe";
    // With its zero the name takes 4,096 bytes, the largest length accepted; the next one is a
    // single byte over.
    Bytes long_name = header(5, std::string(4095, 'n'));
    Bytes too_long = header(5, std::string(4096, 'n'));
    Bytes no_zero = header(3, snap);
    // Overwrites the zero that ends the name, which lies after 14 bytes of magic, 2 of length and
    // the name itself.
    no_zero[14 + 2 + snap.size()] = 'z';
    Bytes zero_length = {'D', 'E', 'M', 'O', ',', 'V', 'E', 'R', 'S', 'I', 'O', 'N', ':', '3', 0, 0};
    const struct Row {
        const char *what;
        Bytes bytes;
        bool ok;
        // Fields an older version lacks have fixed results: co-op 0 before version 4, and recorder
        // -1 before version 5.
        int version, difficulty, coop, recorder;
    } rows[] = {
        {"version 5", header(5, snap, 3, 1, 7), true, 5, 3, 1, 7},
        {"version 4", header(4, snap, 0, 1), true, 4, 0, 1, -1},
        {"version 3", header(3, snap, 2), true, 3, 2, 0, -1},
        {"version 2, one-byte length", header(2, snap, 1), true, 2, 1, 0, -1},
        {"a name of 4,096 bytes with its zero", long_name, true, 5, 1, 0, 0},
        {"a name of 4,097", too_long, false, 0, 0, 0, 0},
        {"a name length of 0", zero_length, false, 0, 0, 0, 0},
        {"no terminating zero", no_zero, false, 0, 0, 0, 0},
        {"version 6", header(6, snap), false, 0, 0, 0, 0},
        {"version 1", header(1, snap), false, 0, 0, 0, 0},
        {"another magic", [&] { Bytes b = header(5, snap); b[0] = 'd'; return b; }(), false, 0, 0, 0, 0},
        {"an absolute snapshot", header(5, "/etc/passwd"), false, 0, 0, 0, 0},
        {"a snapshot climbing out", header(5, "replays/../../secret.spe"), false, 0, 0, 0, 0},
        {"a snapshot climbing out with backslashes", header(5, "..\\secret.spe"), false, 0, 0, 0, 0},
        {"a snapshot on a drive", header(5, "C:\\game\\x.spe"), false, 0, 0, 0, 0},
        {"an empty snapshot name", header(5, ""), false, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        write_file(root / "h.dat", r.bytes);
        qFILE in((root / "h.dat").c_str(), "rb");
        // A new header and message for each row, so that a value left by the row before cannot
        // satisfy a check.
        ReplayHeader h;
        std::string why;
        ASSERT_EQ(read_replay_header(in, h, why), r.ok) << why;
        if (!r.ok) {
            // Every refusal has to give its reason, since this text is what the user gets to see.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(h.version, r.version);
        EXPECT_EQ(h.difficulty, r.difficulty);
        EXPECT_EQ(h.coop, r.coop);
        EXPECT_EQ(h.recorder, r.recorder);
    }
    // Backslashes become slashes.
    write_file(root / "h.dat", header(4, "replays\\x.spe"));
    qFILE in((root / "h.dat").c_str(), "rb");
    ReplayHeader h;
    std::string why;
    ASSERT_TRUE(read_replay_header(in, h, why));
    EXPECT_EQ(h.snapshot, "replays/x.spe");
}

TEST_F(Replay, TickRecordLimits) {
    const struct Row {
        const char *what;
        int n;
        bool with_snapshot;
        uint32_t snapshot;
        // Both limits are tested from each side: 1,024 bytes of input, and a snapshot of
        // 67,108,864 bytes (64 MiB).
        ReplayTick result;
    } rows[] = {
        {"1,024 bytes", 1024, false, 0, ReplayTick::ok},
        {"1,025 bytes", 1025, false, 0, ReplayTick::damaged},
        {"the largest snapshot", 3, true, 67108864u, ReplayTick::ok},
        {"one byte more", 3, true, 67108865u, ReplayTick::damaged},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Bytes b;
        put16(b, r.n);
        b.resize(b.size() + static_cast<size_t>(r.n), 7);
        // Only the snapshot's size is written, without its bytes. The reader is expected to check
        // the size and leave the contents to its caller, so no large file is needed.
        if (r.with_snapshot) put32(b, r.snapshot);
        write_file(root / "t.dat", b);
        qFILE in((root / "t.dat").c_str(), "rb");
        uint8_t buffer[kMaxReplayTickBytes];
        int n = -1;
        uint32_t size = 0;
        EXPECT_EQ(read_replay_tick(in, r.with_snapshot, buffer, n, size), r.result);
        if (r.result == ReplayTick::ok) {
            EXPECT_EQ(n, r.n);
            EXPECT_EQ(size, r.snapshot);
            // A second read finds the end, which shows that the first one consumed exactly one
            // record, the snapshot size included.
            EXPECT_EQ(read_replay_tick(in, r.with_snapshot, buffer, n, size), ReplayTick::end);
        }
    }
}

TEST_F(Replay, ADamagedReplayCutAtEveryLengthEndsCleanly) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    record(4);
    const Bytes whole = read_file(replay_path());
    const size_t header_size = 14 + 2 + std::string("replays/test.spe").size() + 1 + 3;
    // Covers cuts inside the magic, the length, the name, the single bytes and each part of a tick
    // record.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        write_file(save / "replays/cut.dat", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        // A cut that got past the header has ended its playback and left no level, while a refused
        // one keeps the level it had.
        if (!current_level) fresh_level();
        const int started = play("replays/cut.dat");
        // A whole header is enough to start. With a cut right behind it there are no ticks, and
        // the first read ends playback.
        EXPECT_EQ(started == 1, cut >= header_size);
        int ticks = 0;
        while (demo_man.state == demo_manager::PLAYING && ticks++ < 10) playback_tick();
        EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
    }
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to play replay replays/cut.dat: the header is cut short"), std::string::npos);
}

TEST_F(Replay, TheSnapshotIsFoundBesideAMovedReplayAndNowhereElse) {
    testing::internal::CaptureStdout();
    record(3);
    testing::internal::GetCapturedStdout();
    const fs::path moved = root / "elsewhere";
    fs::create_directories(moved);
    // Both files move, so the name in the header, replays/test.spe, no longer exists in the save
    // directory and can only be found beside the replay.
    fs::rename(save / "replays/test.dat", moved / "test.dat");
    fs::rename(save / "replays/test.spe", moved / "test.spe");
    EXPECT_EQ(play((moved / "test.dat").string()), 1);
    stop();

    // Without the snapshot beside it, the replay does not start.
    fs::remove(moved / "test.spe");
    fresh_level();
    testing::internal::CaptureStderr();
    EXPECT_EQ(play((moved / "test.dat").string()), 0);
    // The message gives the name as the header has it, not the place beside the replay where it
    // was also looked for.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("snapshot replays/test.spe is missing"), std::string::npos);
    EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
}

TEST_F(Replay, DuringPlaybackOnlyEscapeQuitAndWidgetMessagesPass) {
    testing::internal::CaptureStdout();
    record(3);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(play("replays/test.dat"), 1);
    // Events may wait in SDL's queue as well as in the event source. Both are emptied so that each
    // get_event() below returns the event just pushed.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    while (wm->event_source()->IsPending()) {
        Event drop;
        get_event(drop);
    }
    Event motion;
    motion.type = EVENT_POINTER_MOTION;
    motion.mouse_pos = {5, 6};
    Event quit;
    quit.type = EVENT_QUIT;
    const struct Row {
        const char *what;
        Event in;
        int out;
    } rows[] = {
        {"a key press", press('a'), EVENT_NONE},
        {"a key release", release('a'), EVENT_NONE},
        {"text", text("x"), EVENT_NONE},
        {"pointer motion", motion, EVENT_NONE},
        {"a widget message", Event(42, nullptr), EVENT_WIDGET_MESSAGE},
        {"quit", quit, EVENT_QUIT},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        push(r.in);
        Event got;
        get_event(got);
        // A filtered event still comes back from get_event(), but with its type set to EVENT_NONE.
        EXPECT_EQ(got.type, r.out);
    }
    EXPECT_EQ(demo_man.state, demo_manager::PLAYING);
    // Key 27 is Escape. It ends playback and is itself swallowed, so the game does not react to
    // the same key press.
    push(press(27));
    Event got;
    get_event(got);
    // Playback ended inside get_event() and not through stop(), so lev has to be brought up to
    // date here.
    lev = current_level;
    EXPECT_EQ(got.type, EVENT_NONE);
    EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
}

TEST_F(Replay, AutomaticNamesSkipNumbersWhoseSnapshotExists) {
    // A snapshot alone is enough to take number 0, and below a replay alone takes number 1: a name
    // is free only when neither file exists, so nothing is overwritten.
    write_file(save / "replays/00000000.spe", {1});
    EXPECT_EQ(demo_man.automatic_replay_filename(), "replays/00000001.dat");
    write_file(save / "replays/00000001.dat", {1});
    EXPECT_EQ(demo_man.automatic_replay_filename(), "replays/00000002.dat");
}

TEST_F(Replay, AFullDiskStopsTheRecordingAndTheGameGoesOn) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    testing::internal::CaptureStdout();
    ASSERT_EQ(demo_man.set_state(demo_manager::RECORDING, "replays/full.dat"), 1);
    testing::internal::GetCapturedStdout();
    // The open recording now goes to a device that is always full.
    fs::remove(save / "replays/full.dat");
    // Writes to /dev/full fail with "no space left", so the next recording started under this name
    // cannot store its header.
    fs::create_symlink("/dev/full", save / "replays/full.dat");
    ASSERT_EQ(demo_man.set_state(demo_manager::NORMAL), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(demo_man.set_state(demo_manager::RECORDING, "replays/full.dat"), 0)
        << "the header cannot be written";
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(save / "replays/full.spe")) << "a failed start leaves no snapshot";
    EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
    live_tick({});  // the game goes on
    EXPECT_NE(current_level, nullptr);

    // A recording whose file can grow no more stops at the tick that
    // fails, with its message; play goes on.
    testing::internal::CaptureStdout();
    ASSERT_EQ(demo_man.set_state(demo_manager::RECORDING, "replays/short.dat"), 1);
    testing::internal::GetCapturedStdout();
    const auto size = static_cast<rlim_t>(fs::file_size(save / "replays/short.dat"));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write past the size limit raises SIGXFSZ, which ends the process by default. Ignored, the
    // write fails with an error that the recorder can handle.
    auto *old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Room for 20 more bytes. A record takes at least 6 (two sizes, even without input), so the
    // fourth at the latest does not fit, well within the ten ticks below. Only the soft limit is
    // lowered, so that it can be raised again.
    small.rlim_cur = size + 20;
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; i++) live_tick({press('a'), release('a')});
    const std::string err = testing::internal::GetCapturedStderr();
    // The limit holds for the whole process and every file it writes, so it is lifted before the
    // checks, as is the ignored signal.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_NE(err.find("Unable to write replay packet or network reload snapshot"), std::string::npos);
    EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
    EXPECT_NE(current_level, nullptr);
}

TEST_F(Replay, PlaybackTemporariesLiveInAPrivateDirectoryAndGo) {
    testing::internal::CaptureStdout();
    record(3);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(play("replays/test.dat"), 1);
    ASSERT_TRUE(demo_man.save_playback_checkpoint());
    // The directory's name is not known here; it is found as the directory among the files in
    // replays.
    fs::path dir;
    for (const auto &e : fs::directory_iterator(save / "replays"))
        if (e.is_directory()) dir = e.path();
    ASSERT_FALSE(dir.empty());
    // Neither the group nor others may have any right to it, not even to list it.
    EXPECT_EQ(fs::status(dir).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    int files = 0;
    for (const auto &e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "one checkpoint, the previous one removed";
    EXPECT_TRUE(demo_man.load_playback_checkpoint());
    EXPECT_FALSE(req_name.empty());
    // Loading a checkpoint leaves a name in this global; it is cleared so that the rest of the
    // test and later tests do not act on it.
    req_name.clear();
    stop();
    // Cleaning up takes two steps: stopping playback removes the checkpoint but keeps the
    // directory, and shut_down() removes the directory too.
    files = 0;
    for (const auto &e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 0);
    demo_man.shut_down();
    EXPECT_FALSE(fs::exists(dir));
}

// A replay of an older version over the snapshot the recorder wrote, with
// `ticks` empty tick records.
Bytes old_replay(int version, int difficulty, int coop, int ticks) {
    Bytes b = header(version, "replays/test.spe", difficulty, coop, 0);
    // An empty record is just its 16-bit size of 0. These versions have no snapshot size after the
    // input, unlike version 5.
    for (int i = 0; i < ticks; i++) put16(b, 0);
    return b;
}

TEST_F(Replay, OlderVersionsAndWhatPlaybackPutsBack) {
    // Static, so that the lambda can return its address without a capture and the pointer stays
    // valid after the test.
    static NetConfigState cfg;
    net_services.config = [] { return &cfg; };
    testing::internal::CaptureStdout();
    record(2);
    testing::internal::GetCapturedStdout();
    const struct Row {
        const char *what;
        int version, difficulty_byte, coop_byte;
        int coop_while_playing, difficulty_while_playing;
    } rows[] = {
        {"version 4 sets co-op from its header", 4, 0, 1, 1, 0},
        {"version 3 leaves co-op alone", 3, 3, 1, 0, 3},
        {"a difficulty byte outside 0-3 leaves the difficulty", 4, 9, 0, 0, 1},
        {"version 2 resets the game", 2, 2, 0, 0, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        cfg.coop = 0;
        // The multiplier is 5 before playback and set to 9 during it, so the value found at the
        // end tells whether it was restored. That happens only when the header carried co-op, from
        // version 4 on.
        cfg.ant_multiplier = 5;
        l_difficulty->SetValue(l_medium);
        write_file(save / "replays/old.dat", old_replay(r.version, r.difficulty_byte, r.coop_byte, 3));
        if (!current_level) fresh_level();
        // Any value but 0 will do: it makes the reset to 0 that version 2 performs visible.
        rand_on = 77;
        ASSERT_EQ(play("replays/old.dat"), 1);
        EXPECT_EQ(cfg.coop, r.coop_while_playing);
        EXPECT_EQ(difficulty_byte(-1), r.difficulty_while_playing);
        cfg.ant_multiplier = 9;  // as the record of a co-op snapshot sets it
        if (r.version == 2) {
            EXPECT_EQ(rand_on, 0);
            EXPECT_EQ(current_level->tick_counter, 0u);
        }
        int ticks = 0;
        while (demo_man.state == demo_manager::PLAYING) {
            playback_tick();
            ticks++;
        }
        // Three empty records, and a fourth tick that finds the end of the file.
        EXPECT_EQ(ticks, 4);
        EXPECT_EQ(cfg.coop, 0);
        EXPECT_EQ(cfg.ant_multiplier, r.version >= 4 ? 5 : 9) << "the user's multiplier is back with co-op's";
        EXPECT_EQ(difficulty_byte(-1), 1) << "the user's difficulty is back";
        EXPECT_EQ(current_level, nullptr);
    }
}

TEST_F(Replay, EnterEndsAManualRecordingOnly) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(demo_man.set_state(demo_manager::RECORDING, "replays/manual.dat"), 1);
    // Key 13 is Enter. It stops a recording started by name, but one started automatically goes
    // on, as the second half shows.
    push(press(13));
    Event got;
    get_event(got);
    EXPECT_EQ(got.type, EVENT_KEY_DOWN) << "the key still reaches the game";
    EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
    EXPECT_STREQ(game->message_text(), "Finished recording");

    ASSERT_TRUE(demo_man.start_automatic_recording());
    push(press(13));
    get_event(got);
    EXPECT_EQ(demo_man.state, demo_manager::RECORDING);
    EXPECT_TRUE(demo_man.recording_automatically());
    testing::internal::GetCapturedStdout();
}

TEST_F(Replay, ALevelLoadWhileRecordingGoesOnInTheNextFile) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(demo_man.start_automatic_recording());
    live_tick({});
    live_tick({});
    ASSERT_TRUE(lev->save("levels/next.spe", 0));
    // The load happens in the middle of a recording. The recorder closes file 00000000 and goes on
    // in 00000001 with a snapshot of the new level.
    game->load_level("levels/next.spe");
    lev = current_level;
    live_tick({});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("replays/00000001.dat"), std::string::npos) << out;
    EXPECT_TRUE(demo_man.recording_automatically());
    EXPECT_TRUE(fs::exists(save / "replays/00000001.spe"));
    // The first file ends with the last tick before the load: two records.
    const size_t header_size = 14 + 2 + std::string("replays/00000000.spe").size() + 1 + 3;
    const Bytes first = read_file(save / "replays/00000000.dat");
    size_t at = header_size;
    int records = 0;
    while (at + 2 <= first.size()) {
        // Steps over a record by its size field, the input and the 4-byte snapshot size. This
        // works because no record here embeds a snapshot.
        at += 2 + (first[at] | first[at + 1] << 8) + 4;
        records++;
    }
    // Ending exactly at the file's size shows that the last record was not cut off by the change
    // of files.
    EXPECT_EQ(at, first.size());
    EXPECT_EQ(records, 2);
}

TEST_F(Replay, AnEmbeddedReloadSnapshotReplacesTheLevelAndTheGameStaysTheSame) {
    const fs::path live = root / "live.log", played = root / "played.log";
    testing::internal::CaptureStdout();
    log_to(live);
    ASSERT_EQ(demo_man.set_state(demo_manager::RECORDING, "replays/test.dat"), 1);
    for (int t = 0; t < 12; t++) {
        // What the network reload does: the next record carries the level.
        if (t == 5) demo_man.reload_snapshot_pending = true;
        live_tick(t % 4 == 0 ? std::vector<Event>{press('a')} : std::vector<Event>{release('a')});
    }
    demo_man.set_state(demo_manager::NORMAL);
    reset_world_state_log();
    testing::internal::GetCapturedStdout();
    // The flag asks for one snapshot; writing the record clears it, or every later record would
    // carry the level again.
    EXPECT_FALSE(demo_man.reload_snapshot_pending);

    log_to(played);
    ASSERT_EQ(play("replays/test.dat"), 1);
    level *before = current_level;
    int replaced_at = -1;
    for (int t = 0; demo_man.state == demo_manager::PLAYING; t++) {
        playback_tick();
        // Notes the first tick at which the level is another object. The null check keeps the end
        // of playback, which removes the level, from counting as a replacement.
        if (replaced_at < 0 && current_level && current_level != before) replaced_at = t;
    }
    reset_world_state_log();
    // Ticks count from 0 in both loops, so the level changes at the same tick at which it was
    // recorded.
    EXPECT_EQ(replaced_at, 5);
    EXPECT_EQ(lines(live), lines(played));
    ASSERT_EQ(lines(live).size(), 12u);
}

TEST_F(Replay, ABadEmbeddedSnapshotStopsPlayback) {
    testing::internal::CaptureStdout();
    record(1);
    testing::internal::GetCapturedStdout();
    const Bytes recorded = read_file(replay_path());
    const struct Row {
        const char *what;
        Bytes snapshot;
        // The size written in the record, which may differ from the bytes that follow: the second
        // row claims 4,000 and has 10, the third is one byte over the limit and has none.
        uint32_t claimed;
    } rows[] = {
        {"not an archive", Bytes(40, 'j'), 40},
        {"cut short", Bytes(10, 'j'), 4000},
        {"longer than any level may be", {}, 67108865u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Bytes b = recorded;
        // Appends a second record to the recording: no input, then the claimed snapshot size and
        // the bytes. Header and first record stay valid, so playback starts and plays one tick.
        put16(b, 0);
        put32(b, r.claimed);
        b.insert(b.end(), r.snapshot.begin(), r.snapshot.end());
        write_file(save / "replays/bad.dat", b);
        if (!current_level) fresh_level();
        ASSERT_EQ(play("replays/bad.dat"), 1);
        testing::internal::CaptureStderr();
        playback_tick();  // the recorded tick
        playback_tick();  // the damaged one
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(demo_man.state, demo_manager::NORMAL);
        // A size over the limit is already refused when the tick record is read, before any
        // snapshot is, so this message is expected only for the other two rows.
        if (r.claimed <= kMaxReplaySnapshotBytes) {
            EXPECT_NE(err.find("Unable to read replay network reload snapshot"), std::string::npos);
        }
    }
}

}  // namespace
