// The host's file server against scripted peers on the in-memory transport:
// what it serves, what it refuses, and that it never waits for a peer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mem_transport.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/remote_files.h"
#include "platform/settings.h"
#include "platform/temp_dir.h"
#include "shell/packet.h"
#include "world/crc.h"
#include "world/loader.h"

namespace ferox::test {
namespace {

// Runs the host's file manager inside the test and plays the joining machines by hand, writing raw
// request bytes and comparing raw reply bytes. A test calls connect(), which makes a machine,
// writes its opening bytes and passes the accepted stream to fman->take_stream();
// fman->process_net() does one pass of the host's work, and answer() or closed() gathers what came
// back. Files come from two temporary directories, data and save, with different contents under
// the same name, so a reply shows which one was read. The host code works on globals such as prot,
// lsf and crc_manager, so SetUp fills them and TearDown restores them.
constexpr int kPort = 20202;

// Two length bytes come first, each counting the closing NUL, then both strings with their NULs:
// "ab" and "rb" give 3, 3, 'a', 'b', 0, 'r', 'b', 0. A name over 254 characters would overflow its
// length byte.
std::vector<uint8_t> open_request(const std::string &name, const std::string &mode) {
    std::vector<uint8_t> b;
    b.push_back(static_cast<uint8_t>(name.size() + 1));
    b.push_back(static_cast<uint8_t>(mode.size() + 1));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), mode.begin(), mode.end());
    b.push_back(0);
    return b;
}

// One command byte and the argument as four bytes, lowest first: request(2, 100) is 2, 100, 0, 0,
// 0. Going through uint32_t turns -1 into four 0xff bytes.
std::vector<uint8_t> request(uint8_t command, int32_t arg) {
    const auto u = static_cast<uint32_t>(arg);
    return {command, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// Does not check the length, so callers first assert that four bytes follow `at`. The top byte is
// widened to unsigned before the shift because it may reach the sign bit.
int32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// Runs through the letters a to w again and again, so the byte expected at an offset can be worked
// out: offset 25 holds 'c'.
std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

class FileServer : public ::testing::Test {
protected:
    // The stream is declared after the machine it belongs to and so is destroyed before it.
    struct Peer {
        std::unique_ptr<mem_protocol> machine;
        std::unique_ptr<net_socket> stream;  // its end
        // What the host has sent so far (gathered by answer()).
        std::vector<uint8_t> got;
        // True once the host closed the stream.
        bool closed() {
            // Everything waiting is moved into got before the end of the stream is tested, because
            // a reply may still be unread when the host closes. Tests therefore call closed() or
            // answer() before they look at got.
            uint8_t b;
            while (stream->ready(1) == 1 && stream->read(&b, 1) == 1) got.push_back(b);
            return stream->ready(1) == -1;
        }
    };

    void SetUp() override {
        host = std::make_unique<mem_protocol>(net, "10.0.0.1", "host");
        prot = host.get();
        listener.reset(host->create_listen_socket(kPort, net_socket::SOCKET_STREAM));
        start_file_manager(0, nullptr, prot);
        set_filename_prefix((data.path().string() + "/").c_str());
        set_save_filename_prefix((save.path().string() + "/").c_str());
        write_text(data / "levels/level00.spe", level);
        write_text(data / "secret.txt", "not a game file");
        write_text(data / "save0001.spe", "a save game in the data directory");
        write_text(save / "settings.toml", "player_id = \"0123\"");
        write_text(save / "levels/level00.spe", "the save directory's copy");
        write_text(save / "netstart.spe", "snapshot");
        write_text(save / "coop-save.spe", "a co-op save");
        write_text(save / "addon/deathmat/levelset.lsp.tmp", "a level set being written");
        write_text(save / "addon/deathmat/other.lsp", "another file beside the level set");
        // Entering a name in the checksum table is what puts the file on the list of those served;
        // secret.txt is left out on purpose.
        crc_manager.get_filenumber("levels/level00.spe");
        crc_manager.get_filenumber("save0001.spe");  // reserved: never served
        std::strcpy(saved_lsf, lsf);
    }
    void TearDown() override {
        // The peers' streams go first, then the file manager, and only then the globals they
        // worked with. Deleting game_face does nothing where a test has already released it and
        // set it to null.
        peers.clear();
        end_file_manager();
        delete game_face;
        game_face = nullptr;
        prot = nullptr;
        crc_manager.clean_up();
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::strcpy(lsf, saved_lsf);
    }

    // A machine that connects and sends its first byte and `bytes`; the
    // host's dispatcher hands the stream on.
    Peer &connect(uint8_t type, const std::vector<uint8_t> &bytes, const std::string &address = "") {
        auto p = std::make_unique<Peer>();
        const std::string host_name = address.empty() ? "10.0.1." + std::to_string(peers.size() + 1) : address;
        p->machine = std::make_unique<mem_protocol>(net, host_name, "peer");
        mem_address to("10.0.0.1", kPort);
        p->stream.reset(p->machine->connect_to_server(&to, net_socket::SOCKET_STREAM));
        if (!bytes.empty()) p->stream->write(bytes.data(), static_cast<int>(bytes.size()));
        net_address *from = nullptr;
        net_socket *accepted = listener->accept(from);
        EXPECT_NE(accepted, nullptr);
        // The type is not written to the stream but handed over as if the dispatcher had already
        // read it. When take_stream() returns true, the file manager owns the socket and the
        // address; when it returns false, they are still the caller's to delete.
        if (!fman->take_stream(type, accepted, from)) {
            delete accepted;
            delete from;
        }
        // Each Peer lives on the heap, so the returned reference stays valid when later
        // connections make the vector grow.
        peers.push_back(std::move(p));
        return *peers.back();
    }

    // Exactly one pass follows the write, so a reply to a complete request can be fetched with
    // answer() straight away.
    void send(Peer &p, const std::vector<uint8_t> &bytes) {
        p.stream->write(bytes.data(), static_cast<int>(bytes.size()));
        fman->process_net();
    }

    // Bytes the host has answered since the last call.
    std::vector<uint8_t> answer(Peer &p) {
        // Called for its draining, not for its result; the swap then leaves got empty for the next
        // reply.
        p.closed();
        std::vector<uint8_t> out;
        out.swap(p.got);
        return out;
    }

    // Declared first so that it is destroyed last, after the machines and sockets that use it.
    mem_network net;
    std::unique_ptr<mem_protocol> host;
    std::unique_ptr<net_socket> listener;
    std::vector<std::unique_ptr<Peer>> peers;
    TempDir data, save;
    const std::string level = pattern(3000);
    char saved_lsf[LSF_SIZE] = {};
};

TEST_F(FileServer, RefusesWithoutAnAnswerWhatItMustNotServe) {
    std::vector<uint8_t> embedded_nul = open_request("levels/level00.spe", "rb");
    // Offset 2 skips the length bytes and 6 is the slash. The length byte still says 19, so the
    // name now ends earlier than announced.
    embedded_nul[2 + 6] = 0;  // "levels\0level00.spe"
    std::vector<uint8_t> unterminated = open_request("levels/level00.spe", "rb");
    // The name has 18 characters, so this overwrites its closing NUL while both lengths stay
    // right.
    unterminated[2 + 18] = 'x';
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"write mode", open_request("levels/level00.spe", "wb")},
        {"append mode", open_request("levels/level00.spe", "ab")},
        {"update mode", open_request("levels/level00.spe", "r+b")},
        {"a name outside the table", open_request("secret.txt", "rb")},
        {"the settings", open_request("settings.toml", "rb")},
        {"a save game, even listed", open_request("save0001.spe", "rb")},
        {"the server's log", open_request("open.log", "rb")},
        {"the snapshot, to a machine that has not joined", open_request("netstart.spe", "rb")},
        {"a co-op save", open_request("coop-save.spe", "rb")},
        {"the level set, to be written", open_request("addon/deathmat/levelset.lsp", "wb")},
        {"the level set's temporary", open_request("addon/deathmat/levelset.lsp.tmp", "rb")},
        {"another save file beside the level set", open_request("addon/deathmat/other.lsp", "rb")},
        {"the level set under another spelling", open_request("addon/deathmat/./levelset.lsp", "rb")},
        {"parent at the start", open_request("../save/settings.toml", "rb")},
        {"parent inside", open_request("levels/../secret.txt", "rb")},
        {"parent at the end", open_request("levels/..", "rb")},
        {"parent alone", open_request("..", "rb")},
        {"absolute", open_request("/etc/passwd", "rb")},
        {"backslash first", open_request("\\levels", "rb")},
        {"backslash inside", open_request("levels\\level00.spe", "rb")},
        {"drive", open_request("C:levels/level00.spe", "rb")},
        {"empty name", open_request("", "rb")},
        {"mode of 32 characters", open_request("levels/level00.spe", std::string(32, 'r'))},
        {"a NUL inside the name", embedded_nul},
        {"a name that does not end in NUL", unterminated},
    };
    for (const Case &c : cases) {
        // Capturing starts before connect() because the refusal may be printed as soon as the
        // stream is handed over.
        testing::internal::CaptureStderr();
        Peer &p = connect('2', c.bytes);
        fman->process_net();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(p.closed()) << c.what;
        EXPECT_TRUE(p.got.empty()) << c.what << ": no answer at all";
        EXPECT_NE(err.find("(denied)\n"), std::string::npos) << c.what;
        // A refused peer must not stay in the client list; the count would otherwise grow from
        // case to case.
        EXPECT_EQ(fman->client_count(), 0) << c.what;
    }
    EXPECT_EQ(read_text(data / "levels/level00.spe"), level) << "nothing was written";
}

TEST_F(FileServer, ServesAListedFileFromTheDataDirectory) {
    // Listed under the very spelling the request uses, with the "./" in it; the log line checked
    // below keeps that spelling too.
    crc_manager.get_filenumber("levels/./level00.spe");
    Peer &p = connect('2', open_request("levels/./level00.spe", "rb"));
    fman->process_net();
    std::vector<uint8_t> a = answer(p);
    // A successful open is answered with two 32-bit numbers: one that is not negative, then the
    // size of the file.
    ASSERT_EQ(a.size(), 8u);
    EXPECT_GE(le32(a, 0), 0);
    EXPECT_EQ(le32(a, 4), 3000) << "the data directory's file, not the save directory's";
    EXPECT_NE(read_text(save / "open.log").find("open file levels/./level00.spe, fd="), std::string::npos);

    // The steps share one open file, so each depends on the position the last one left. After the
    // seek to 2990 only 10 of the 100 bytes asked for remain, and the position stays at 3000 for
    // the steps after it. The last count, 2147483643, is the largest that still fits a signed
    // 32-bit number once the 4 header bytes are added.
    struct Step {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> want_header;  // the i32 answer
        size_t data_from, data_bytes;      // the file bytes that follow
    } steps[] = {
        {"read 0", request(2, 0), {0, 0, 0, 0}, 0, 0},
        {"read 100", request(2, 100), {100, 0, 0, 0}, 0, 100},
        {"tell", {6}, {100, 0, 0, 0}, 0, 0},
        {"seek near the end", request(4, 2990), {0xae, 0x0b, 0, 0}, 0, 0},
        {"read past the end is cut", request(2, 100), {10, 0, 0, 0}, 2990, 10},
        {"read at the end", request(2, 100), {0, 0, 0, 0}, 0, 0},
        {"negative seek", request(4, -1), {0xff, 0xff, 0xff, 0xff}, 0, 0},
        {"the largest count", request(2, 2147483643), {0, 0, 0, 0}, 0, 0},
    };
    for (const Step &s : steps) {
        send(p, s.bytes);
        std::vector<uint8_t> got = answer(p);
        // The header is cut out with begin() + 4 below, which needs at least four bytes to be
        // there.
        ASSERT_GE(got.size(), 4u) << s.what;
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), s.want_header) << s.what;
        EXPECT_EQ(got.size(), 4 + s.data_bytes) << s.what;
        if (s.data_bytes) {
            EXPECT_EQ(std::string(got.begin() + 4, got.end()), level.substr(s.data_from, s.data_bytes)) << s.what;
        }
    }

    // The size recorded at opening holds even when the file grows.
    write_text(data / "levels/level00.spe", level + "more");
    // The file now has 3004 bytes, but a read from 3000 still gives none, because 3000 was the
    // size when it was opened.
    send(p, request(4, 3000));
    // Takes the seek's own reply away so that the next answer holds the read's alone.
    answer(p);
    send(p, request(2, 10));
    EXPECT_EQ(answer(p), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(fman->client_count(), 1);
}

// The level set is the one save file a joining machine reads (the host's
// scripts load it): the host's copy in its save directory, whole.
TEST_F(FileServer, ServesTheLevelSetTheHostWroteFromItsSaveDirectory) {
    // The text ends in a NUL of its own, which counts in the size and must come back with the
    // rest.
    const std::string set = std::string("(setq net_levels '(\"netlevel/arena.spe\"))\n") + '\0';
    write_text(save / "addon/deathmat/levelset.lsp", set);
    write_text(data / "addon/deathmat/levelset.lsp", "the data directory's copy");
    Peer &p = connect('2', open_request("addon/deathmat/levelset.lsp", "rb"));
    fman->process_net();
    std::vector<uint8_t> a = answer(p);
    ASSERT_EQ(a.size(), 8u);
    EXPECT_GE(le32(a, 0), 0);
    EXPECT_EQ(le32(a, 4), static_cast<int32_t>(set.size()));
    // More than the file holds, so the reply's count is the size of the file and not 1000.
    send(p, request(2, 1000));
    a = answer(p);
    ASSERT_EQ(a.size(), 4 + set.size());
    EXPECT_EQ(le32(a, 0), static_cast<int32_t>(set.size()));
    EXPECT_EQ(std::string(a.begin() + 4, a.end()), set);

    // Without one, the answer is -1, as for any missing file.
    std::filesystem::remove(save / "addon/deathmat/levelset.lsp");
    Peer &q = connect('2', open_request("addon/deathmat/levelset.lsp", "rb"));
    fman->process_net();
    EXPECT_TRUE(q.closed());
    EXPECT_EQ(q.got, (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
}

TEST_F(FileServer, DropsAClientForABadRequest) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        // The whole text expected on standard error; an empty one means the client is dropped
        // without a word.
        const char *message;
    } cases[] = {
        {"unknown request", {3}, "net driver : bad command from nfs client\n"},
        {"count too large", request(2, 2147483644), ""},
        {"negative count", request(2, -5), ""},
        {"close", {1}, ""},
    };
    for (const Case &c : cases) {
        Peer &p = connect('2', open_request("levels/level00.spe", "rb"));
        fman->process_net();
        // Takes away the reply to the open, so that got can only hold an answer to the bad request
        // afterwards. The count of 2147483644 in the table is one more than the largest the server
        // accepts.
        ASSERT_EQ(answer(p).size(), 8u) << c.what;
        testing::internal::CaptureStderr();
        send(p, c.bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(p.closed()) << c.what;
        EXPECT_TRUE(p.got.empty()) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        EXPECT_EQ(fman->client_count(), 0) << c.what;
    }
}

TEST_F(FileServer, AMissingFileIsAnsweredMinusOneThenClosed) {
    // Listed but not on disk, so the request passes the check of names and fails at the opening.
    // Unlike a refusal this is answered, with -1 alone and no size after it.
    crc_manager.get_filenumber("levels/gone.spe");
    Peer &p = connect('2', open_request("levels/gone.spe", "rb"));
    fman->process_net();
    EXPECT_TRUE(p.closed());
    EXPECT_EQ(p.got, (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
    EXPECT_NE(read_text(save / "open.log").find("open file levels/gone.spe, fd=-1\n"), std::string::npos);
}

TEST_F(FileServer, RequestsAreGatheredAcrossPassesAndACutRequestDropsThePeer) {
    const std::vector<uint8_t> whole = open_request("levels/level00.spe", "rb");
    // Five bytes are the two lengths and "lev"; the next peer sends only the first length. Both
    // connect ahead of the quick one, so a server that waited for either would never reach it.
    Peer &slow = connect('2', {whole.begin(), whole.begin() + 5});
    Peer &cut = connect('2', {whole.begin(), whole.begin() + 1});
    Peer &quick = connect('2', whole);
    fman->process_net();
    EXPECT_EQ(answer(quick).size(), 8u) << "served while the others are unfinished";
    EXPECT_TRUE(answer(slow).empty());
    // Peers whose opening request is still incomplete count as clients too.
    EXPECT_EQ(fman->client_count(), 3);

    send(slow, {whole.begin() + 5, whole.end()});
    EXPECT_EQ(answer(slow).size(), 8u);
    // A read request in two halves.
    const std::vector<uint8_t> read = request(2, 4);
    send(slow, {read.begin(), read.begin() + 2});
    EXPECT_TRUE(answer(slow).empty());
    send(slow, {read.begin() + 2, read.end()});
    EXPECT_EQ(answer(slow), (std::vector<uint8_t>{4, 0, 0, 0, 'a', 'b', 'c', 'd'}));

    // Closes the peer's end after a single byte. The next pass has to notice this and free the
    // client, or unfinished requests would pile up.
    cut.stream.reset();  // the peer goes away in the middle of its request
    fman->process_net();
    EXPECT_EQ(fman->client_count(), 2);
}

TEST_F(FileServer, TheSnapshotGoesOnlyToAMachineThatJoined) {
    // A machine at 10.0.0.7 completes the join handshake.
    settings.multiplayer.player_id = "00000000000000000000000000000001";
    // The join handler works on globals that the fixture does not make, so the test makes them
    // here and releases them itself at the end.
    main_net_cfg = new net_configuration;
    join_array = new join_record[kMaxClients];
    base = &local_base;
    base->reset();
    game_sock = host->create_listen_socket(kPort + 1, net_socket::SOCKET_DATAGRAM);
    auto *server = new game_server;
    game_face = server;
    // The name's length with its NUL, 4 for "bob", comes before the name. The identity follows as
    // 32 characters without a NUL, and the last two bytes are the port, low byte first: 20204 is
    // 0xec, 0x4e.
    std::vector<uint8_t> hello = {4, 'b', 'o', 'b', 0};
    const char *identity = "0123456789abcdef0123456789abcdef";
    hello.insert(hello.end(), identity, identity + 32);
    hello.insert(hello.end(), {3, 4, (kPort + 2) & 0xff, (kPort + 2) >> 8});
    auto joiner = std::make_unique<mem_protocol>(net, "10.0.0.7", "peer");
    mem_address to("10.0.0.1", kPort);
    std::unique_ptr<net_socket> stream(joiner->connect_to_server(&to, net_socket::SOCKET_STREAM));
    stream->write(hello.data(), static_cast<int>(hello.size()));
    net_address *from = nullptr;
    net_socket *accepted = listener->accept(from);
    ASSERT_EQ(server->add_client('6', accepted, from), 1);
    server->process_net();
    // Without a client in the game's list the player below would be as much a stranger as the
    // other machine.
    ASSERT_NE(server->first_client(), nullptr);

    testing::internal::CaptureStderr();
    Peer &stranger = connect('2', open_request("netstart.spe", "rb"), "10.0.0.8");
    // A new connection from a second transport object, which shares only its address with the
    // machine that joined: the host goes by the address, not by the stream.
    Peer &player = connect('2', open_request("netstart.spe", "rb"), "10.0.0.7");
    fman->process_net();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stranger.closed());
    EXPECT_TRUE(stranger.got.empty());
    std::vector<uint8_t> a = answer(player);
    ASSERT_EQ(a.size(), 8u);
    // Eight is the length of "snapshot", the text SetUp wrote.
    EXPECT_EQ(le32(a, 4), 8) << "the save directory's snapshot";

    stream.reset();
    // The game server goes before the join records and the game socket it was set up with.
    delete game_face;
    game_face = nullptr;
    delete[] join_array;
    join_array = nullptr;
    delete game_sock;
    game_sock = nullptr;
    base->reset();
    delete_net_config();
}

TEST_F(FileServer, TheChecksumTableAndTheStartUpScriptName) {
    // A short content with a known checksum replaces the 3000 bytes. The save directory's copy is
    // removed so that no other file of that name is left to be summed.
    write_text(data / "levels/level00.spe", "abc");
    std::filesystem::remove(save / "levels/level00.spe");
    // Types '4' and '5' are answered and closed while the stream is handed over, so no
    // process_net() is needed before the checks.
    Peer &table = connect('4', {});
    EXPECT_TRUE(table.closed());
    EXPECT_EQ(table.got, (std::vector<uint8_t>{1}));
    const std::string written = read_text(save / "#net_crc");
    // Two records: the level ("abc": 38, 74, 207, 181) and the save game
    // (the table lists it, the server still refuses it).
    ASSERT_GE(written.size(), 2u + 4 + 1 + 19);
    EXPECT_EQ(written.substr(0, 2), std::string("\x02\x00", 2));
    EXPECT_EQ(written.substr(2, 4), std::string("\x26\x4a\xcf\xb5", 4));
    // The length is given because a string built from the literal alone would stop before the NUL.
    EXPECT_EQ(written.substr(7, 19), std::string("levels/level00.spe\0", 19));

    // The table itself is served from the save directory.
    Peer &p = connect('2', open_request("#net_crc", "rb"));
    fman->process_net();
    std::vector<uint8_t> a = answer(p);
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(le32(a, 4), static_cast<int32_t>(written.size()));

    std::strcpy(lsf, "addon/game.lsp");
    Peer &name = connect('5', {});
    EXPECT_TRUE(name.closed());
    // 0x0f is 15, the 14 characters and their NUL. The literal is in two parts because the 'a' of
    // "addon" would otherwise be read as another hex digit.
    EXPECT_EQ(std::string(name.got.begin(), name.got.end()), std::string("\x0f" "addon/game.lsp\0", 16));

    // A name too long for the length byte is not sent at all.
    std::string longest(255, 'x');
    std::strcpy(lsf, longest.c_str());
    Peer &too_long = connect('5', {});
    EXPECT_TRUE(too_long.closed());
    EXPECT_TRUE(too_long.got.empty());

    EXPECT_FALSE(fman->take_stream('6', nullptr, nullptr)) << "game clients are the handler's";
}

TEST_F(FileServer, WhatTheHostReadsItselfIsServedAndTheLogIsEscapedAndCapped) {
    write_text(data / "scripts/start.lsp", "(setq a 1)");
    write_text(data / "scripts/odd\nname.lsp", "(setq b 2)");
    // From here open_file() goes through the host's own opener. Reading a file that way is what
    // gets it offered to peers: the test itself enters neither name in the checksum table.
    set_file_opener(open_nfs_file);
    for (const char *n : {"scripts/start.lsp", "scripts/odd\nname.lsp"}) {
        std::unique_ptr<bFILE> f(open_file(n, "rb"));
        ASSERT_FALSE(f->open_failure()) << n;
        // The cast is valid only because open_nfs_file is installed and makes the objects that
        // open_file() returns.
        EXPECT_TRUE(static_cast<nfs_file *>(f.get())->is_local()) << "a host reads its own files";
    }
    // A file the host writes is not offered.
    { std::unique_ptr<bFILE> w(open_file("scripts/made.lsp", "wb")); }
    // The opener is a global as well; left in place it would also serve the tests that run later.
    set_file_opener(nullptr);

    Peer &p = connect('2', open_request("scripts/odd\nname.lsp", "rb"));
    Peer &q = connect('2', open_request("scripts/start.lsp", "rb"));
    testing::internal::CaptureStderr();
    // The file exists by now, so the closed stream is a refusal and not the answer for a missing
    // file.
    Peer &r = connect('2', open_request("scripts/made.lsp", "rb"));
    fman->process_net();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer(p).size(), 8u);
    EXPECT_EQ(answer(q).size(), 8u);
    EXPECT_TRUE(r.closed());
    const std::string log = read_text(save / "open.log");
    EXPECT_NE(log.find("open file scripts/odd\\x0aname.lsp, fd="), std::string::npos) << log;
    // Three requests but two lines: the refused one leaves none, and the newline inside the odd
    // name is written as \x0a and so starts no line of its own.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "one line per open";

    // Fills the log to exactly its limit. The unchanged size below shows that the new line is left
    // out whole, not cut to fit.
    write_text(save / "open.log", std::string(kMaxOpenLogBytes, '.'));
    Peer &s = connect('2', open_request("scripts/start.lsp", "rb"));
    fman->process_net();
    EXPECT_EQ(answer(s).size(), 8u) << "served even when the log is full";
    EXPECT_EQ(std::filesystem::file_size(save / "open.log"), static_cast<uintmax_t>(kMaxOpenLogBytes));
}

TEST(SecureFilename, AcceptsPlainComponents) {
    // Two dots are refused only as a whole component, so "a..b" and "c.." pass, as do a lone dot
    // and an empty component in the middle.
    for (const char *ok : {"levels/level00.spe", "a/./b", "a//b", "#net_crc", "netstart.spe", ".", "a..b/c.."})
        EXPECT_TRUE(secure_filename(ok)) << ok;
    for (const char *bad : {"", "/x", "\\x", "C:x", "a\\b", "..", "../a", "a/../b", "a/.."})
        EXPECT_FALSE(secure_filename(bad)) << bad;
}

}  // namespace
}  // namespace ferox::test
