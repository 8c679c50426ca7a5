// The client's remote files over real TCP inside the private network: against
// a scripted host written from the byte tables (the client's errors), and
// against a host process that runs the game's own file server (a client
// reading files and the checksum table, and a stalled peer that does not
// hold the host up).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/innet.h"
#include "net/protocol.h"
#include "net/remote_files.h"
#include "net/tcpip.h"
#include "platform/temp_dir.h"
#include "posix_peer.h"
#include "private_network.h"
#include "world/crc.h"

// Two kinds of host stand behind these tests: a thread that plays back one scripted answer, and a
// spawned process that serves a second set of directories. The fixture points process-wide state
// (prot, the file manager, the filename prefixes, the tcpip limits) at temporary directories and
// undoes it in TearDown, so tests share nothing through it. The scripted tests call fman or
// nfs_file directly and compare exact bytes; the process tests go through open_file once
// open_nfs_file is installed as the opener. Variables a script fills on the host thread are read
// by the test after joining that thread.
extern char **environ;

namespace ferox::test {
namespace {

// Byte i is (7i + seed) mod 251. With seed 2 the bytes start 2, 9, 16. 251 is prime, so the
// sequence repeats only every 251 bytes, and a 1000-byte block that is lost, doubled or swapped
// with its neighbour shows up as a mismatch.
std::string pattern(size_t n, int seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
    return s;
}

// Appends v as four bytes, lowest first: 3 becomes 03 00 00 00 and -1 becomes ff ff ff ff. The
// shifts are done on the unsigned value so that negative numbers give their two's complement
// bytes.
void le32(std::vector<uint8_t> &b, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

class RemoteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        ASSERT_TRUE(tcpip.installed());
        // Saved before the change below, because tcpip is one global object and a shortened limit
        // would otherwise carry over into later tests.
        saved_limits = tcpip.limits;
        tcpip.limits.stall_ms = 1000;
        prot = &tcpip;
        start_file_manager(0, nullptr, prot);
        set_filename_prefix((data.path().string() + "/").c_str());
        set_save_filename_prefix((save.path().string() + "/").c_str());
    }
    void TearDown() override {
        // A test that has joined its host leaves the thread unjoinable, hence the check. Joining
        // comes first because the thread uses the fixture's listener, and destroying a std::thread
        // that is still joinable ends the program.
        if (host_thread.joinable()) host_thread.join();
        set_file_opener(nullptr);
        end_file_manager();
        // Owned here: the one test that sets net_server releases a unique_ptr into it. Deleting
        // null is harmless for the others.
        delete net_server;
        net_server = nullptr;
        prot = nullptr;
        crc_manager.clean_up();
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        tcpip.limits = saved_limits;
        // host_pid stays -1 unless a host was spawned, and kill with -1 would signal every process
        // this user may signal. The waitpid reaps the child so that no zombie is left.
        if (host_pid > 0) {
            kill(host_pid, SIGTERM);
            int status = 0;
            waitpid(host_pid, &status, 0);
        }
    }

    // A scripted host on the port: each connection it accepts is given to
    // the script with the bytes of the open request already read.
    void scripted_host(int port, std::function<void(int fd, const std::vector<uint8_t> &request)> script) {
        // Listening starts on the test's thread, before the host thread exists, so a client that
        // connects at once is queued by the kernel even if accept has not been reached.
        listener = tcp_listen(port);
        ASSERT_TRUE(listener);
        host_thread = std::thread([this, script] {
            // One connection is accepted per call. It lasts as long as the script: when the script
            // returns, c goes out of scope and the client sees the stream end, which several cases
            // use as their failure.
            posix_fd c = tcp_accept(listener.get());
            if (!c) return;
            uint8_t head[3];
            if (recv_exact(c.get(), head, 3) != 3) return;
            std::vector<uint8_t> req(head, head + 3);
            // The open request is a command byte, the length of the name, the length of the mode,
            // then both strings with their terminating zeros. For netstart.spe and rb the lengths
            // are 13 and 3, so 16 more bytes are read.
            std::vector<uint8_t> rest(static_cast<size_t>(head[1] + head[2]));
            if (recv_exact(c.get(), rest.data(), rest.size()) != rest.size()) return;
            req.insert(req.end(), rest.begin(), rest.end());
            script(c.get(), req);
        });
        fman->set_default_server(address(port).get());
    }

    static std::unique_ptr<net_address> address(int port) {
        // The caller owns the returned address; a plain get() keeps it alive only to the end of
        // that statement.
        const std::string text = "127.0.0.1:" + std::to_string(port);
        const char *cursor = text.c_str();
        return std::unique_ptr<net_address>(tcpip.get_node_address(cursor, 0, 0));
    }

    // The host process, serving `data_dir` with the table `names`.
    void start_host(int port, int stall_ms, std::vector<std::string> names) {
        std::vector<std::string> args = {FILE_HOST_PATH,      host_data.path().string(), host_save.path().string(),
                                         std::to_string(port), std::to_string(stall_ms), "20",
                                         "start.lsp"};
        args.insert(args.end(), names.begin(), names.end());
        // argv points into the strings of args, so it is filled only after the last insert; a
        // later reallocation would leave the pointers dangling. posix_spawn needs the closing
        // null.
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is how its ready
        // line gets here.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        ASSERT_EQ(posix_spawn(&host_pid, FILE_HOST_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, a host that exits early ends the stream
        // and the loop below stops at once. Were it left open, that would be noticed only when the
        // 10 second wait ran out.
        close(out[1]);
        posix_fd from_host(out[0]);
        // Its first line says it listens (its log follows; the pipe is
        // closed here and the host's later writes are simply lost).
        std::string line;
        char ch;
        while (line.find("ready") == std::string::npos && recv_like_read(from_host.get(), &ch)) line += ch;
        ASSERT_NE(line.find("ready"), std::string::npos) << "the host did not start: " << line;
    }

    // Waits up to 10 seconds for each byte, not for the whole line. A timeout, the end of the
    // stream and a read error all return false, which ends the caller's loop.
    static bool recv_like_read(int fd, char *ch) {
        if (!wait_fd(fd, POLLIN, 10000)) return false;
        return read(fd, ch, 1) == 1;
    }

    // Returns the content, or the marker <failed>, so that a failed open cannot pass for an empty
    // file. On failure local is left as it was.
    std::string read_whole(const char *name, bool *local = nullptr) {
        std::unique_ptr<bFILE> f(open_file(name, "rb"));
        if (f->open_failure()) return "<failed>";
        // The cast holds only while open_nfs_file is the installed opener, so tests that pass
        // local must call set_file_opener first.
        if (local) *local = static_cast<nfs_file *>(f.get())->is_local();
        std::string out;
        char buf[1000];
        size_t n;
        while ((n = f->read(buf, sizeof buf)) > 0) out.append(buf, n);
        return out;
    }

    // The host's directories are separate from the client's, so one name can have different
    // content on each side.
    TempDir data, save, host_data, host_save;
    posix_fd listener;
    std::thread host_thread;
    pid_t host_pid = -1;
    tcpip_limits saved_limits;
};

TEST_F(RemoteFiles, TheClientsFailuresAreErrorsNeverAnEmptyFile) {
    using script = std::function<void(int, const std::vector<uint8_t> &)>;
    // Each script gets an open request and fails at a different point: before any answer, with -1
    // in place of a handle, and after handle 3 but before the size. Each must give its own
    // message.
    struct Case {
        const char *what;
        script host;
        const char *message;
    } cases[] = {
        {"closed without an answer", [](int, const std::vector<uint8_t> &) {}, "refused by the host"},
        {"no such file",
         [](int fd, const std::vector<uint8_t> &) {
             std::vector<uint8_t> a;
             le32(a, -1);
             send_all(fd, a.data(), a.size());
         },
         "the host has no such file"},
        {"a size that never comes",
         [](int fd, const std::vector<uint8_t> &) {
             std::vector<uint8_t> a;
             le32(a, 3);
             send_all(fd, a.data(), a.size());
         },
         "the connection to the host was lost"},
    };
    int port = 42100;
    for (const Case &c : cases) {
        // Every case takes a fresh port, so none depends on how quickly the system frees the
        // previous one.
        scripted_host(port++, c.host);
        testing::internal::CaptureStderr();
        const char *name = "levels/a.spe";
        EXPECT_EQ(fman->rf_open_file(name, "rb"), -1) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("Remote file levels/a.spe: ") + c.message), std::string::npos)
            << c.what << ": " << err;
        // Needed before the next pass: assigning a new thread over a joinable one ends the
        // program, and the old thread must be done with the listener before it is closed.
        host_thread.join();
        listener.reset();
    }
}

TEST_F(RemoteFiles, AReadAnsweredWrongEndsTheFileAndLaterCallsFail) {
    struct Case {
        const char *what;
        // Four bytes of count, lowest first, then the data. The first case announces 5 bytes for a
        // request of 4, the second announces -1, and the third announces 4, sends 2 and closes.
        std::vector<uint8_t> answer;  // to the first read request (of 4 bytes)
    } cases[] = {
        {"more than asked", {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}},
        {"a negative count", {0xff, 0xff, 0xff, 0xff}},
        {"fewer bytes than announced", {4, 0, 0, 0, 'a', 'b'}},
    };
    int port = 42200;
    for (const Case &c : cases) {
        std::vector<uint8_t> read_request;
        scripted_host(port++, [&](int fd, const std::vector<uint8_t> &) {
            std::vector<uint8_t> a;
            le32(a, 3);
            // Handle 3 on the host and a size of 10. The client's own handle h is only required to
            // be positive.
            le32(a, 10);
            send_all(fd, a.data(), a.size());
            read_request.resize(5);
            recv_exact(fd, read_request.data(), 5);
            send_all(fd, c.answer.data(), c.answer.size());
        });
        const char *name = "levels/a.spe";
        const int h = fman->rf_open_file(name, "rb");
        ASSERT_GT(h, 0) << c.what;
        EXPECT_EQ(fman->rf_file_size(h), 10);
        char buf[8] = {};
        testing::internal::CaptureStderr();
        // A read returns 0 both at the end of a file and on failure, so the message and the -1
        // results below are what tell the two apart.
        EXPECT_EQ(fman->rf_read(h, buf, 4), 0) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Remote file levels/a.spe: "), std::string::npos);
        EXPECT_EQ(fman->rf_tell(h), -1) << c.what << ": a failure, not position 0";
        EXPECT_EQ(fman->rf_seek(h, 0), -1) << c.what;
        EXPECT_EQ(fman->rf_file_size(h), -1) << c.what;
        // The handle stays open after the failure and still has to be closed; that close succeeds.
        EXPECT_EQ(fman->rf_close(h), 1);
        host_thread.join();
        // Command 2 and the count 4, lowest byte first. The host thread wrote this vector, so it
        // is compared only after the join.
        EXPECT_EQ(read_request, (std::vector<uint8_t>{2, 4, 0, 0, 0})) << c.what;
        listener.reset();
    }
    testing::internal::CaptureStderr();
    // 77 was never handed out. Both calls return 0 and print one line each, and the read does so
    // without touching its null buffer. The exact comparison also rules out any further output.
    EXPECT_EQ(fman->rf_close(77), 0);
    EXPECT_EQ(fman->rf_read(77, nullptr, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad fd for remote file 77\nBad fd for remote file 77\n");
}

TEST_F(RemoteFiles, TheSnapshotIsFetchedWholeIntoMemoryUpToItsLimit) {
    std::vector<uint8_t> request, read_request;
    scripted_host(42300, [&](int fd, const std::vector<uint8_t> &req) {
        request = req;
        std::vector<uint8_t> a;
        le32(a, 3);
        le32(a, 5);
        send_all(fd, a.data(), a.size());
        read_request.resize(5);
        recv_exact(fd, read_request.data(), 5);
        const uint8_t data[] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
        send_all(fd, data, sizeof data);
        char end;
        recv_exact(fd, &end, 1);  // until the client closes
    });
    {
        // The block destroys f before the join below, so the host's final receive sees the client
        // go and the thread can finish.
        nfs_file f("netstart.spe", "rb");
        ASSERT_FALSE(f.open_failure());
        EXPECT_TRUE(f.is_in_memory());
        EXPECT_EQ(f.file_size(), 5);
        EXPECT_EQ(f.unbuffered_seek(3, 0), 3);
        char two[2];
        EXPECT_EQ(f.unbuffered_read(two, 2), 2u);
        EXPECT_EQ(std::string(two, 2), "lo");
        // A negative offset is rejected, and so is a seek whose second argument is 1; the accepted
        // seeks here all count from the start with 0.
        EXPECT_EQ(f.unbuffered_seek(-1, 0), -1);
        EXPECT_EQ(f.unbuffered_seek(1, 1), -1);
        EXPECT_EQ(f.unbuffered_seek(100, 0), 100) << "past the end is a place, with nothing there";
        EXPECT_EQ(f.unbuffered_read(two, 2), 0u);
    }
    host_thread.join();
    // The length 19 is given explicitly because the text contains zeros: 3 header bytes, 13 for
    // the name and 3 for the mode. The command is the character 2 here, while read requests start
    // with the byte value 2.
    const std::string want_request = std::string("2\x0d\x03netstart.spe\0rb\0", 19);
    EXPECT_EQ(std::string(request.begin(), request.end()), want_request);
    EXPECT_EQ(read_request, (std::vector<uint8_t>{2, 5, 0, 0, 0})) << "one read of the whole size";
    listener.reset();

    // A host that claims a snapshot larger than a client takes.
    scripted_host(42301, [&](int fd, const std::vector<uint8_t> &) {
        std::vector<uint8_t> a;
        le32(a, 3);
        // One byte over the limit, with no data sent after it: the open has to fail on the
        // announced size alone.
        le32(a, static_cast<int32_t>(kMaxSnapshotBytes + 1));
        send_all(fd, a.data(), a.size());
        char end;
        recv_exact(fd, &end, 1);
    });
    testing::internal::CaptureStderr();
    // Destroyed when the test body ends, before TearDown joins the host thread that waits for the
    // client to close.
    nfs_file big("netstart.spe", "rb");
    EXPECT_TRUE(big.open_failure());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("more than the"), std::string::npos);
}

TEST_F(RemoteFiles, AClientReadsTheHostsFilesAndItsOwnMatchingCopies) {
    const int port = 42400;
    const std::string same = pattern(5000, 1), host_copy = pattern(20000, 2), only = pattern(9000, 3);
    write_text(host_data / "levels/same.spe", same);
    write_text(host_data / "levels/diff.spe", host_copy);
    write_text(host_data / "levels/hostonly.spe", only);
    write_text(host_data / "secret.txt", "not listed");
    write_text(host_data / "lisp/Register.lsp", host_copy);
    write_text(data / "levels/same.spe", same);
    // Same length as the host's copy but another seed, so every byte differs and the size alone
    // cannot reveal it.
    write_text(data / "levels/diff.spe", pattern(20000, 9));
    write_text(data / "lisp/Register.lsp", pattern(20000, 9));
    // secret.txt exists on the host but is left out of this table, which is what the refusal below
    // depends on.
    start_host(port, 2000, {"levels/same.spe", "levels/diff.spe", "levels/hostonly.spe", "lisp/Register.lsp"});
    const auto open_on_host = [&] {
        // Counts the host's open descriptors through Linux's /proc. The idle value is taken before
        // any client connects and serves as the baseline for the leak check at the end.
        const std::string dir = "/proc/" + std::to_string(host_pid) + "/fd";
        return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    };
    const long idle = open_on_host();

    const std::string host_text = "127.0.0.1:" + std::to_string(port);
    set_file_opener(open_nfs_file);
    ASSERT_EQ(set_file_server(host_text.c_str()), 1);
    ASSERT_NE(net_crcs, nullptr);
    EXPECT_EQ(net_crcs->total(), 4) << "the host's table";

    bool local = false;
    EXPECT_EQ(read_whole("levels/same.spe", &local), same);
    EXPECT_TRUE(local) << "an equal checksum reads the local copy";
    EXPECT_EQ(read_whole("levels/diff.spe", &local), host_copy);
    EXPECT_FALSE(local) << "a different copy is read from the host";
    EXPECT_EQ(read_whole("levels/hostonly.spe", &local), only);
    EXPECT_FALSE(local);
    EXPECT_EQ(read_whole("lisp/Register.lsp", &local), host_copy);
    EXPECT_FALSE(local) << "no name is read locally against a different checksum";
    const std::string named = "//" + host_text + "/levels/same.spe";
    EXPECT_EQ(read_whole(named.c_str(), &local), same);
    EXPECT_TRUE(local) << "a name with its host opens the local file under the name without it";
    const std::string named_diff = "//" + host_text + "/levels/diff.spe";
    EXPECT_EQ(read_whole(named_diff.c_str()), host_copy);

    testing::internal::CaptureStderr();
    EXPECT_EQ(read_whole("secret.txt"), "<failed>") << "a name outside the host's table";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Remote file secret.txt: refused by the host"),
              std::string::npos);

    // Seeking inside a remote file goes to the host.
    {
        std::unique_ptr<bFILE> f(open_file("levels/diff.spe", "rb"));
        f->seek(15000, 0);
        char buf[10];
        ASSERT_EQ(f->read(buf, 10), 10u);
        // 15000 is not a multiple of 251, so these bytes differ from those at the start of the
        // file and an ignored seek would be caught.
        EXPECT_EQ(std::string(buf, 10), host_copy.substr(15000, 10));
        EXPECT_EQ(f->tell(), 15010);
    }

    net_server = address(port).release();
    char lsf_name[256] = {};
    EXPECT_EQ(get_remote_lsf(lsf_name, sizeof lsf_name), 1);
    EXPECT_STREQ(lsf_name, "start.lsp");

    // Every file a client closes is closed on the host too: a client that
    // reads hundreds of files leaves nothing open there.
    const auto settled = [&](long limit) {
        for (int i = 0; i < 500 && open_on_host() > limit; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return open_on_host();
    };
    // Thirty reads make even one descriptor left open per file stand out well above the idle
    // count.
    for (int i = 0; i < 30; i++) ASSERT_EQ(read_whole("levels/hostonly.spe"), only);
    EXPECT_LE(settled(idle), idle);
}

TEST_F(RemoteFiles, AStalledPeerDoesNotHoldTheHostUpAndIsDroppedAtTheLimit) {
    const int port = 42500;
    const std::string only = pattern(3000, 4);
    write_text(host_data / "levels/hostonly.spe", only);
    start_host(port, 1500, {"levels/hostonly.spe"});

    // A peer that starts an open request and then says nothing.
    posix_fd stalled = tcp_connect(port);
    ASSERT_TRUE(stalled);
    // Announces 20 + 3 bytes of strings but sends only two, so the host is left waiting for 21
    // more.
    const uint8_t half[] = {'2', 20, 3, 'l', 'e'};
    ASSERT_TRUE(send_all(stalled.get(), half, sizeof half));

    fman->set_default_server(address(port).get());
    set_file_opener(open_nfs_file);
    EXPECT_EQ(read_whole("levels/hostonly.spe"), only);
    // A wait of 0 only polls. Data or an end of stream would make the socket readable, so false
    // means the host has neither answered nor dropped this peer; the read above must therefore
    // finish within the 1500 ms limit.
    EXPECT_FALSE(wait_fd(stalled.get(), POLLIN, 0)) << "served while the stalled request is still pending";

    // Once its limit has passed, the host's next pass gives the stalled
    // peer up: its stream ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_EQ(read_whole("levels/hostonly.spe"), only);
    char b;
    // Zero bytes could also mean that the 5 seconds ran out. The poll below settles it, since a
    // socket at the end of its stream stays readable and a silent one does not.
    EXPECT_EQ(recv_exact(stalled.get(), &b, 1, 5000), 0u);
    EXPECT_TRUE(wait_fd(stalled.get(), POLLIN, 0)) << "closed, not merely silent";
}

}  // namespace
}  // namespace ferox::test
