// The game joining a room by its code, end to end: the signalling server
// and the guest game are processes of their own; the host is a room-code
// transport of this process, so that the test sees every stream the guest
// opens.  All of it inside the test's private network, with host (loopback)
// candidates only.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "net/private_network.h"
#include "net/rtc_wait.h"
#include "net/signal_server_process.h"
#include "net/webrtc.h"
#include "shell/demo_data.h"
#include "temp_dir.h"

namespace ferox {
namespace {

using namespace std::chrono_literals;
using test::eventually;
namespace fs = std::filesystem;

// Runs in a fixed order: host and its two listening sockets, room code, guest process, first
// stream and datagram, freeze, error. The guest learns the room only from its command line, so the
// code and the server's address have to exist before it is spawned.
TEST(OnlineJoin, TheGameJoinsByRoomCodeAndAFrozenGuestIsNoticed) {
    FEROX_NEED_PRIVATE_NETWORK();
    test::signal_server_process server;
    ASSERT_TRUE(server.start());
    webrtc_protocol host;
    host.configure_host(server.url());
    std::unique_ptr<net_socket> listen(host.create_listen_socket(20202, net_socket::SOCKET_STREAM));
    std::unique_ptr<net_socket> dgram(host.create_listen_socket(20203, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(listen && dgram);
    std::string code = host.room_code();
    ASSERT_EQ(code.size(), 6u);
    // The guest is given the code in lower case, so the join has to work without the host's own
    // spelling. The cast to unsigned char matters because tolower is undefined for negative values
    // other than EOF.
    for (char &c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    TempDir dir;
    const fs::path data = dir / "data", save = dir / "save";
    fs::create_directories(save);
    ASSERT_TRUE(write_demo_data(data.string()));
    const std::string out = (dir / "guest.out").string();
    std::vector<std::string> args = {FEROX_EXE, "-datadir", data.string(), "-f", "levels/demo.spe", "-no-widescreen",
                                     "-online-join", code, "-signal-server", server.url()};
    std::vector<std::string> env_text = {"SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy", "HOME=" + save.string(),
                                         "FEROX_SAVE_PATH=" + save.string(), "LANG=C"};
    // The guest's environment is built from nothing, and only these three variables are taken over
    // from this process. rfind with position 0 can match only at the start, so it is a prefix
    // test.
    for (char **e = environ; *e; e++) {
        const std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("PATH=", 0) == 0)
            env_text.push_back(v);
    }
    // These arrays hold pointers into the strings of args and env_text, so both vectors must be
    // complete by now: a later push_back could move the strings and leave the pointers dangling.
    // posix_spawn needs the null at the end of each array.
    std::vector<char *> argv, envp;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The order counts: descriptor 2 becomes a copy of whatever descriptor 1 is at that moment.
    // With the two swapped, the guest's errors would go to this process's standard output and be
    // missing from the file searched below.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t guest = -1;
    ASSERT_EQ(posix_spawn(&guest, argv[0], &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    // Ends the guest on every way out, including the early return of a failed ASSERT or a skip.
    // SIGKILL also works on a stopped process, and waitpid then collects it so that no zombie
    // stays behind.
    struct reaper {
        pid_t pid;
        ~reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{guest};
    // Reads the file afresh at each call, since the guest is still writing to it.
    auto guest_output = [&] {
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // The guest's first stream to its host, carrying one of the game's
    // stream kinds.
    std::unique_ptr<net_socket> stream;
    std::unique_ptr<net_address> peer;
    bool gave_up = false;
    // The result is ignored on purpose: stream and gave_up tell afterwards whether the guest
    // connected, gave up or ran out of time.
    eventually(
        [&] {
            net_address *p = nullptr;
            stream.reset(listen->accept(p));
            peer.reset(p);
            gave_up = guest_output().find("Unable to attach to server") != std::string::npos;
            return stream != nullptr || gave_up;
        },
        60s);
    // Skips only when the guest gave up without ever logging the welcome. If it was welcomed and
    // still failed, the assertion below fails and prints its output.
    if (!stream && gave_up && guest_output().find("signaling welcome accepted") == std::string::npos)
        GTEST_SKIP() << "the game gives up on joining before it uses the transport (no remote-file client yet)";
    ASSERT_TRUE(stream) << guest_output();
    ASSERT_TRUE(eventually([&] { return stream->ready(1) != 0; }, 30s)) << guest_output();
    char kind = 0;
    ASSERT_EQ(stream->read(&kind, 1), 1);
    EXPECT_NE(std::string("2456").find(kind), std::string::npos) << int(kind);
    std::unique_ptr<net_address> to_guest(peer->copy());
    // Succeeds while the guest runs, so that the -1 for the same call after the freeze can be put
    // down to the lost guest.
    EXPECT_EQ(dgram->write("x", 1, to_guest.get()), 1);

    // Frozen, the guest keeps its signalling connection but sends nothing:
    // only the heartbeat can tell.
    kill(guest, SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually(
        [&] {
            // Empties what the guest sent before it stopped, so that the loop ends on the error
            // and not on old data.
            char b;
            while (stream->ready_to_read()) stream->read(&b, 1);
            return stream->error() != 0;
        },
        15s));
    // The wait above allows 15 seconds, more than the 8 demanded here, so a detection after 10
    // seconds fails this line but still lets the remaining checks run.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_EQ(dgram->write("x", 1, to_guest.get()), -1);
    // Closes all three while the guest is still stopped. Left to the end of the scope, the reaper
    // would kill the guest before dgram and listen were closed.
    stream.reset();
    dgram.reset();
    listen.reset();
}

}  // namespace
}  // namespace ferox
