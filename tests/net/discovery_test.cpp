// Local-network discovery of the TCP/UDP transport, in a private network
// with only loopback up (where broadcasting is refused): a host against
// crafted queries and the answer limit, a searcher against crafted answers
// from scripted hosts on several loopback addresses, and a host and a
// searcher of the transport finding each other.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "net/tcpip.h"
#include "posix_peer.h"
#include "private_network.h"

namespace ferox::test {
namespace {

constexpr int kPort = 37008;
const std::string kQuery = "I wanna play FEROX!";

uint64_t fake_now = 0;
uint64_t fake_clock() { return fake_now; }

sockaddr_in address_of(const char *ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

posix_fd udp_on(const char *ip, int port) {
    posix_fd s(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = address_of(ip, port);
    if (s && bind(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) s.reset();
    return s;
}

bool send_to(int fd, const sockaddr_in &to, const std::string &bytes) {
    return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

// Serves the transports' duties for `ms`, or until `done` says so.
template <typename Done>
void serve(std::initializer_list<tcpip_protocol *> transports, int ms, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !done()) {
        for (tcpip_protocol *t : transports) t->select(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every datagram that reaches the socket while the transport is served.
std::vector<std::string> answers_within(tcpip_protocol &t, int fd, int ms, size_t enough = 1000) {
    std::vector<std::string> got;
    serve({&t}, ms, [&] {
        while (wait_fd(fd, POLLIN, 0)) {
            char buf[2048];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n < 0) break;
            got.emplace_back(buf, static_cast<size_t>(n));
        }
        return got.size() >= enough;
    });
    return got;
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        fake_now = 1000;
        tcpip.set_discovery_clock(fake_clock);
        ASSERT_TRUE(tcpip.installed());
    }
    void TearDown() override {
        tcpip.cleanup();
        tcpip.set_discovery_clock(nullptr);
    }
};

TEST_F(Discovery, HostAnswersOnlyTheExactQueryWithTheShortestAnswer) {
    const std::string name = "Cave Party";
    ASSERT_NE(tcpip.start_notify(kPort, name.data(), static_cast<int>(name.size())), nullptr);
    posix_fd peer = udp_on("127.0.0.1", 0);
    ASSERT_TRUE(peer);
    const sockaddr_in host = address_of("127.0.0.1", kPort);
    const struct {
        std::string datagram;
        bool answered;
    } rows[] = {
        {kQuery, true},
        {kQuery + std::string(1, '\0'), false},  // 20 bytes
        {kQuery.substr(0, 18), false},
        {"I wanna play ferox!", false},
        {"Yes!.someone else", false},
        {std::string(512, 'x'), false},
    };
    for (const auto &r : rows) {
        fake_now += 5000;  // a fresh second each time
        ASSERT_TRUE(send_to(peer.get(), host, r.datagram));
        const auto got = answers_within(tcpip, peer.get(), r.answered ? 2000 : 150, 1);
        if (r.answered) {
            ASSERT_EQ(got.size(), 1u) << r.datagram;
            EXPECT_EQ(got[0], "Yes!." + name);
        } else {
            EXPECT_TRUE(got.empty()) << r.datagram.size() << " bytes";
        }
    }
}

TEST_F(Discovery, DescriptionLimitsAndWhatTheAnswerCarries) {
    const struct {
        int length;
        int nul_at;  // -1: none
        bool accepted;
        size_t answer;  // bytes of the answer
    } rows[] = {
        {507, -1, true, 5 + 255},  // accepted, but no more is sent than a searcher keeps
        {508, -1, false, 0},
        {-1, -1, false, 0},
        {0, -1, true, 5},
        {40, 3, true, 5 + 3},      // a searcher stops at the NUL
        {255, -1, true, 5 + 255},
    };
    posix_fd peer = udp_on("127.0.0.1", 0);
    ASSERT_TRUE(peer);
    for (const auto &r : rows) {
        std::string text(static_cast<size_t>(std::max(r.length, 0)), 'd');
        if (r.nul_at >= 0) text[static_cast<size_t>(r.nul_at)] = '\0';
        net_socket *s = tcpip.start_notify(kPort, text.data(), r.length);
        ASSERT_EQ(s != nullptr, r.accepted) << r.length;
        if (!s) continue;
        fake_now += 5000;
        ASSERT_TRUE(send_to(peer.get(), address_of("127.0.0.1", kPort), kQuery));
        const auto got = answers_within(tcpip, peer.get(), 2000, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size(), r.answer) << r.length;
        EXPECT_EQ(got[0].substr(0, 5), "Yes!.");
    }
    // A port out of range, and a port already taken (no address reuse).
    EXPECT_EQ(tcpip.start_notify(65536, "x", 1), nullptr);
    posix_fd taken = udp_on("0.0.0.0", 37010);
    ASSERT_TRUE(taken);
    EXPECT_EQ(tcpip.start_notify(37010, "x", 1), nullptr);
}

TEST_F(Discovery, AnswersAreLimitedPerSender) {
    ASSERT_NE(tcpip.start_notify(kPort, "g", 1), nullptr);
    posix_fd a = udp_on("127.0.0.5", 0), b = udp_on("127.0.0.6", 0);
    ASSERT_TRUE(a && b);
    const sockaddr_in host = address_of("127.0.0.1", kPort);
    // (queries from a, queries from b, clock step before them, answers to a, answers to b)
    const struct {
        int from_a, from_b;
        uint64_t step;
        size_t to_a, to_b;
    } rows[] = {
        {10, 0, 0, 4, 0},     // a flood gets a few answers
        {3, 2, 500, 0, 2},    // the same second: a gets nothing more, b its own share
        {10, 0, 600, 4, 0},   // a new second for a
        {1, 1, 2000, 1, 1},
    };
    for (const auto &r : rows) {
        fake_now += r.step;
        for (int i = 0; i < r.from_a; i++) ASSERT_TRUE(send_to(a.get(), host, kQuery));
        for (int i = 0; i < r.from_b; i++) ASSERT_TRUE(send_to(b.get(), host, kQuery));
        // Every query is taken (one per pass) before the answers are counted.
        std::vector<std::string> got_a, got_b;
        serve({&tcpip}, 400, [] { return false; });
        got_a = answers_within(tcpip, a.get(), 50);
        got_b = answers_within(tcpip, b.get(), 50);
        EXPECT_EQ(got_a.size(), r.to_a) << "step " << r.step;
        EXPECT_EQ(got_b.size(), r.to_b) << "step " << r.step;
    }
}

// A scripted host: takes the searcher's query on 127.0.0.1 and answers
// from the addresses and texts it is given.
struct scripted_hosts {
    posix_fd listener = udp_on("127.0.0.1", kPort);
    sockaddr_in searcher{};
    bool heard = false;
    std::string last_query;

    // Serves the transport until the query came.
    bool wait_query(int ms = 2000) {
        serve({&tcpip}, ms, [&] {
            if (!wait_fd(listener.get(), POLLIN, 0)) return false;
            char buf[1024];
            socklen_t len = sizeof searcher;
            const ssize_t n = recvfrom(listener.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&searcher), &len);
            if (n >= 0) last_query.assign(buf, static_cast<size_t>(n)), heard = true;
            return heard;
        });
        return heard;
    }
    void answer_from(const char *ip, int port, const std::string &bytes) {
        posix_fd s = udp_on(ip, port);
        ASSERT_TRUE(s) << ip;
        ASSERT_TRUE(send_to(s.get(), searcher, bytes));
    }
};

// Searches until a host is returned or the time is up; the description too.
std::unique_ptr<net_address> search(std::string &description, int ms = 1000) {
    std::unique_ptr<net_address> got;
    char buf[256];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!got && std::chrono::steady_clock::now() < end) {
        std::memset(buf, 'Z', sizeof buf);
        got.reset(tcpip.find_address(kPort, buf));
        if (got) description = buf;
        else serve({&tcpip}, 20, [] { return false; });
    }
    return got;
}

TEST_F(Discovery, SearcherTakesOnlyWellFormedAnswersOnceEachHost) {
    scripted_hosts hosts;
    ASSERT_TRUE(hosts.listener);
    std::string d;
    EXPECT_EQ(search(d, 50), nullptr);
    ASSERT_TRUE(hosts.wait_query());
    EXPECT_EQ(hosts.last_query, kQuery);  // 19 bytes, no NUL

    const struct {
        const char *ip;
        int port;
        std::string answer;
        const char *description;  // null: ignored
        bool long_text = false;   // a description that fills what is kept
    } rows[] = {
        {"127.0.0.2", 0, "Yes!", nullptr},
        {"127.0.0.2", 0, "Yes!,game", nullptr},
        {"127.0.0.2", 0, "No!!.game", nullptr},
        {"127.0.0.2", 0, "Yes!.", " (127.0.0.2)"},
        {"127.0.0.2", 40001, "Yes!.again", nullptr},  // the same host from another port
        {"127.0.0.3", 0, std::string("Yes!.a\x1b[2Jb\n\tc\x7f", 15), "a[2Jbc (127.0.0.3)"},
        {"127.0.0.4", 0, std::string("Yes!.cut\0hidden", 15), "cut (127.0.0.4)"},
        {"127.0.0.7", 0, "Yes!." + std::string(300, 'n'), nullptr, true},
    };
    for (const auto &r : rows) {
        hosts.answer_from(r.ip, r.port, r.answer);
        std::string desc;
        auto got = search(desc, r.description || r.long_text ? 1000 : 150);
        if (r.long_text) {
            ASSERT_TRUE(got);
            EXPECT_EQ(desc, std::string(255, 'n'));  // no room left for the address
            continue;
        }
        if (!r.description) {
            EXPECT_EQ(got, nullptr) << r.answer;
            continue;
        }
        ASSERT_TRUE(got) << r.answer;
        EXPECT_EQ(desc, r.description);
        char text[100];
        got->store_string(text, sizeof text);
        EXPECT_EQ(std::string(text).substr(0, std::strlen(r.ip)), r.ip);
    }
}

TEST_F(Discovery, HostsComeNewestFirstAndAgainAfterReset) {
    scripted_hosts hosts;
    ASSERT_TRUE(hosts.listener);
    std::string d;
    search(d, 50);
    ASSERT_TRUE(hosts.wait_query());
    const char *ips[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (const char *ip : ips) hosts.answer_from(ip, 0, std::string("Yes!.") + ip);
    serve({&tcpip}, 300, [] { return false; });
    for (const char *expect : {"127.0.0.4", "127.0.0.3", "127.0.0.2"}) {
        std::string desc;
        auto got = search(desc, 500);
        ASSERT_TRUE(got);
        EXPECT_EQ(desc.substr(0, 9), expect);
    }
    EXPECT_EQ(search(d, 200), nullptr);

    // Forgotten: the hosts that still answer are found again.
    tcpip.reset_find_list();
    hosts.answer_from("127.0.0.3", 0, "Yes!.back");
    ASSERT_TRUE(search(d, 1000));
    EXPECT_EQ(d, "back (127.0.0.3)");
}

TEST_F(Discovery, HostAndSearcherOnOneMachineFindEachOtherOverLoopback) {
    // Another transport object plays the host, as another process would.
    tcpip_protocol host;
    ASSERT_TRUE(host.installed());
    ASSERT_NE(host.start_notify(kPort, "Host Game", 9), nullptr);
    std::unique_ptr<net_address> got;
    char desc[256] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!got && std::chrono::steady_clock::now() < end) {
        got.reset(tcpip.find_address(kPort, desc));
        serve({&host, &tcpip}, 20, [] { return false; });
    }
    ASSERT_TRUE(got) << "broadcasting is refused here; the loopback copy must still go out";
    EXPECT_STREQ(desc, "Host Game (127.0.0.1)");
    EXPECT_EQ(got->get_port(), kPort);
    host.cleanup();
}

TEST_F(Discovery, SearchingKeepsTheHostAnsweringAndLeavesOutItsOwnGame) {
    ASSERT_NE(tcpip.start_notify(kPort, "mine", 4), nullptr);
    std::string d;
    EXPECT_EQ(search(d, 400), nullptr);  // its own answer is not a game to join
    posix_fd peer = udp_on("127.0.0.8", 0);
    ASSERT_TRUE(peer);
    fake_now += 5000;
    ASSERT_TRUE(send_to(peer.get(), address_of("127.0.0.1", kPort), kQuery));
    const auto got = answers_within(tcpip, peer.get(), 2000, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "Yes!.mine");
}

}  // namespace
}  // namespace ferox::test
