// The TCP/UDP transport against scripted peers on loopback, in a private
// network namespace: the host text, time limits with a silent peer,
// gathering a stream across passes, datagram failures that pass, the write
// queue, and game datagrams that are too long.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conformance.h"
#include "net/tcpip.h"
#include "posix_peer.h"
#include "private_network.h"
#include "shell/packet.h"

namespace ferox::test {
namespace {

using clock_type = std::chrono::steady_clock;

// The cast cuts to whole milliseconds, so 299.9 ms reads as 299. The lower bounds in these tests
// sit a little under the limit they check, 290 for 300.
long long ms_since(clock_type::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t).count();
}

// A slash ends the host part and the cursor stops just after it, even when the text is refused, as
// "h:0/rest" shows. Two or more colons without brackets make the whole text the host, so "a:b:c"
// keeps the default port. With ignore set, whatever follows the host is dropped and the default
// port is used: "[::1]x" is refused with 0 and gives "::1" and 20202 with 1.
TEST(HostText, TakenApartAsTheTransportReadsIt) {
    // In rows that expect a refusal, host and port_out are fillers and are never compared; only
    // the result and the cursor count there.
    struct row {
        const char *text;
        int port;
        int ignore;
        bool ok;
        const char *host;
        int port_out;
        const char *rest;  // where the cursor is left
    } rows[] = {
        {"gamehost", 20202, 0, true, "gamehost", 20202, ""},
        {"10.0.0.5:4000", 20202, 0, true, "10.0.0.5", 4000, ""},
        {"[::1]:4000", 20202, 0, true, "::1", 4000, ""},
        {"[::1]", 20202, 0, true, "::1", 20202, ""},
        {"::1", 20202, 0, true, "::1", 20202, ""},
        {"a:b:c", 20202, 0, true, "a:b:c", 20202, ""},
        {"host/file", 20202, 0, true, "host", 20202, "file"},
        {"a/b/c", 20202, 0, true, "a", 20202, "b/c"},
        {"h:+4000", 20202, 0, true, "h", 4000, ""},
        {"h: 4000", 20202, 0, true, "h", 4000, ""},
        {"h:4000", 20202, 1, true, "h", 20202, ""},
        {"h:", 20202, 1, true, "h", 20202, ""},
        {"[::1]x", 20202, 1, true, "::1", 20202, ""},
        {"[::1]:junk", 20202, 1, true, "::1", 20202, ""},
        {"h:65535", 0, 0, true, "h", 65535, ""},
        {"h", 0, 0, true, "h", 0, ""},
        {"10.0.0.5:", 20202, 0, false, "", 0, ""},
        {"10.0.0.5:0", 20202, 0, false, "", 0, ""},
        {"10.0.0.5:70000", 20202, 0, false, "", 0, ""},
        {"h:-4000", 20202, 0, false, "", 0, ""},
        {"h:4000x", 20202, 0, false, "", 0, ""},
        {"h:99999999999999999999", 20202, 0, false, "", 0, ""},
        {"[::1", 20202, 0, false, "", 0, ""},
        {"[::1]x", 20202, 0, false, "", 0, ""},
        {"[::1]:", 20202, 0, false, "", 0, ""},
        {"h:0/rest", 20202, 0, false, "", 0, "rest"},
        {"/rest", 20202, 0, false, "", 0, "rest"},
        {"[]", 20202, 0, false, "", 0, ""},
        {"h", 65536, 0, false, "", 0, ""},
        {"h", -1, 0, false, "", 0, ""},
    };
    for (const row &r : rows) {
        const char *cursor = r.text;
        std::string host;
        // No row expects -7, so a parse that reports success without storing a port fails the
        // comparison below.
        int port = -7;
        const bool ok = tcpip_protocol::parse_host_text(cursor, r.port, r.ignore, host, port);
        EXPECT_EQ(ok, r.ok) << r.text;
        EXPECT_STREQ(cursor, r.rest) << r.text;
        // When the results differ, the check above has already reported it, and host and port
        // would then say nothing useful.
        if (ok && r.ok) {
            EXPECT_EQ(host, r.host) << r.text;
            EXPECT_EQ(port, r.port_out) << r.text;
        }
    }
    // The pointers themselves are compared here. The text check in the table could not tell a
    // cursor that stayed at the start from one moved to another empty string.
    const char *empty = "";
    const char *cursor = empty;
    std::string host;
    int port = 0;
    EXPECT_FALSE(tcpip_protocol::parse_host_text(cursor, 20202, 0, host, port));
    EXPECT_EQ(cursor, empty);
}

// Numeric hosts resolve without a network.
std::unique_ptr<net_address> resolve(const char *text, int port = 20202, int ignore = 0) {
    // get_node_address moves the pointer it is given, so it gets a local copy. That lets callers
    // pass literals, and the place where it stopped is dropped.
    const char *cursor = text;
    // The caller owns the new address. Refused text comes back as an empty pointer, which several
    // tests check for.
    return std::unique_ptr<net_address>(tcpip.get_node_address(cursor, port, ignore));
}

TEST(IpAddress, HostsComparedWithoutPortsAndWrittenWithBrackets) {
    auto a = resolve("10.0.0.5:1");
    auto b = resolve("10.0.0.5:2");
    auto c = resolve("10.0.0.6:1");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->equal(b.get()), 0);
    EXPECT_EQ(a->equal(c.get()), 0);
    // An address of another type has to compare unequal and must not be read as an IP address.
    other_address foreign;
    EXPECT_EQ(a->equal(&foreign), 0);

    char text[64];
    a->store_string(text, sizeof text);
    EXPECT_STREQ(text, "10.0.0.5:1");
    auto v6 = resolve("[::1]:4000");
    ASSERT_TRUE(v6);
    v6->store_string(text, sizeof text);
    EXPECT_STREQ(text, "[::1]:4000");
    // The size counts the terminator: 4 leaves room for three characters, so "[::1]:4000" is cut
    // to "[::".
    v6->store_string(text, 4);
    EXPECT_STREQ(text, "[::");
    auto bare = resolve("[::1]x", 20202, 1);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->get_port(), 20202);
    EXPECT_EQ(resolve("[::1]x"), nullptr);

    // An address made without a host writes only the port.
    ip_address none(nullptr, 7, false);
    none.store_string(text, sizeof text);
    EXPECT_STREQ(text, ":7");
    EXPECT_EQ(none.equal(&none), 0) << "no host is equal to nothing";
}

// The transport under test is the global tcpip, shared by all the tests here. Its limits are saved
// before a test and put back after it, so a test may shorten them freely. Each test also uses port
// numbers of its own; keep to that when adding one, or a socket from an earlier test may still
// hold the port.
class Tcpip : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        ASSERT_TRUE(tcpip.installed());
        saved = tcpip.limits;
    }
    void TearDown() override { tcpip.limits = saved; }

    // A stream of ours connected to a scripted peer: the peer listens,
    // the transport connects, the peer accepts.
    struct connected {
        // Members are destroyed in reverse order, so our stream closes first, while the peer's end
        // is still open unless the test has already reset it.
        posix_fd listener, peer;
        std::unique_ptr<net_socket> ours;
    };
    // One thread is enough: the kernel completes the connection from the listener's queue before
    // the peer accepts it. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value, so callers must assert on both ends before using them.
    connected connect_to_peer(int port) {
        connected c;
        c.listener = tcp_listen(port);
        EXPECT_TRUE(c.listener);
        auto to = resolve("127.0.0.1", port);
        c.ours.reset(tcpip.connect_to_server(to.get(), net_socket::SOCKET_STREAM));
        EXPECT_TRUE(c.ours);
        c.peer = tcp_accept(c.listener.get());
        EXPECT_TRUE(c.peer);
        return c;
    }

    tcpip_limits saved;
};

TEST_F(Tcpip, TheLibraryStartsAgainAfterAShutdown) {
    tcpip.cleanup();  // the end of a cycle: the transport stays usable
    std::unique_ptr<net_socket> a(tcpip.create_listen_socket(40990, net_socket::SOCKET_DATAGRAM));
    EXPECT_TRUE(a);
    // The first socket goes before the shutdown, so none made by this test is open when the
    // library stops.
    a.reset();
    tcpip.shutdown();
    std::unique_ptr<net_socket> b(tcpip.create_listen_socket(40991, net_socket::SOCKET_DATAGRAM));
    EXPECT_TRUE(b) << "started again on first need";
    EXPECT_TRUE(tcpip.installed());
}

// An id is used up by the attempt, not by success. If the first socket gets 5, the refused one
// takes 6 and the third gets 7.
TEST_F(Tcpip, SocketIdsGrowByOneIncludingRefusedSockets) {
    std::unique_ptr<net_socket> first(tcpip.create_listen_socket(41000, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(first);
    // The first socket still holds port 41000, so this one cannot be bound and no object comes
    // back.
    EXPECT_EQ(tcpip.create_listen_socket(41000, net_socket::SOCKET_DATAGRAM), nullptr);
    std::unique_ptr<net_socket> third(tcpip.create_listen_socket(41001, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->get_fd(), first->get_fd() + 2);
    EXPECT_GE(first->get_fd(), 1);
}

TEST_F(Tcpip, BytesOnTheWireAreExactlyTheOnesWritten) {
    // Our listener and a scripted client.
    std::unique_ptr<net_socket> listener(tcpip.create_listen_socket(41100, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);
    posix_fd client = tcp_connect(41100);
    ASSERT_TRUE(client);
    ASSERT_TRUE(wait_until([&] { return listener->ready_to_read() != 0; }));
    net_address *peer = nullptr;
    std::unique_ptr<net_socket> server(listener->accept(peer));
    // accept hands over a new address through its argument, and the caller has to delete it.
    std::unique_ptr<net_address> peer_owned(peer);
    ASSERT_TRUE(server && peer);
    // The address of an accepted stream names only the host. Its port is 0 and not the one the
    // client connected from, unlike the sender of a datagram.
    EXPECT_EQ(peer->get_port(), 0);
    char text[64];
    peer->store_string(text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1:0");

    // The zero byte and 0xff would expose a transport that handles the data as text.
    const uint8_t hello[] = {0x36, 0x00, 0xff, 0x10};
    ASSERT_TRUE(send_all(client.get(), hello, sizeof hello));
    // Once ready has said that all four bytes are in, the read below has nothing to wait for.
    ASSERT_TRUE(wait_until([&] { return server->ready(4) == 1; }));
    uint8_t got[4];
    ASSERT_EQ(server->read(got, 4, nullptr), 4);
    EXPECT_EQ(std::memcmp(got, hello, 4), 0);
    const uint8_t reply[] = {6, 0, 7};
    ASSERT_EQ(server->write(reply, 3, nullptr), 3);
    uint8_t back[3] = {};
    ASSERT_EQ(recv_exact(client.get(), back, 3), 3u);
    EXPECT_EQ(std::memcmp(back, reply, 3), 0);

    // And the other way: our client, a scripted listener.
    connected c = connect_to_peer(41101);
    ASSERT_TRUE(c.ours && c.peer);
    // A single byte has to go out by itself; no later write comes to push it along.
    ASSERT_EQ(c.ours->write("5", 1, nullptr), 1);
    char one = 0;
    ASSERT_EQ(recv_exact(c.peer.get(), &one, 1), 1u);
    EXPECT_EQ(one, '5');
}

TEST_F(Tcpip, AMessageIsGatheredAcrossPassesWithoutWaiting) {
    // The six sleeps of 150 ms add up to 900 ms, more than twice this limit, while each pause
    // stays under it. The stream survives only if the limit is measured from the latest progress
    // and not from the start of the message.
    tcpip.limits.stall_ms = 400;
    connected c = connect_to_peer(41200);
    ASSERT_TRUE(c.ours && c.peer);
    net_socket &s = *c.ours;
    // A peer that dribbles a 6-byte message, a byte per pass, more slowly
    // than the passes come but faster than the stall limit.
    const char message[] = "abcdef";
    int waiting_passes = 0;
    for (int sent = 0; sent <= 6; ++sent) {
        const auto pass_start = clock_type::now();
        const int r = s.ready(6);
        EXPECT_LT(ms_since(pass_start), 250) << "a pass never waits (a wait would last the 400 ms limit)";
        if (sent < 6) {
            EXPECT_EQ(r, 0) << "after " << sent << " bytes";
            ++waiting_passes;
            ASSERT_TRUE(send_all(c.peer.get(), message + sent, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        } else {
            // The last byte may still be on its way.
            ASSERT_TRUE(wait_until([&] { return s.ready(6) != 0; }, 1000));
            // Asking again gives the same answer, because ready gathers bytes without consuming
            // them. The read below depends on that.
            EXPECT_EQ(s.ready(6), 1);
        }
    }
    EXPECT_EQ(waiting_passes, 6);
    char got[6];
    ASSERT_EQ(s.read(got, 6, nullptr), 6) << "the gathered bytes come at once";
    EXPECT_EQ(std::memcmp(got, message, 6), 0);
    EXPECT_EQ(s.error(), 0) << "slow but steady is not a stall";
}

// The stall limit applies to a message that has been asked for and has begun to arrive. Silence
// with no message pending is no failure, however long it lasts.
TEST_F(Tcpip, AStalledMessageDropsThePeerButAnIdleStreamIsKept) {
    tcpip.limits.stall_ms = 300;
    connected c = connect_to_peer(41300);
    ASSERT_TRUE(c.ours && c.peer);
    net_socket &s = *c.ours;

    // Idle for longer than the limit, nobody asking for a message: kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    EXPECT_EQ(s.ready_to_read(), 0);
    EXPECT_EQ(s.error(), 0);

    // Half a message, then silence: given up once the limit has passed.
    ASSERT_TRUE(send_all(c.peer.get(), "ab", 2));
    const auto start = clock_type::now();
    int r = 0;
    // The result is kept outside the lambda because any nonzero value ends the wait, and only -1
    // is right here: 1 would claim four bytes when two were sent.
    ASSERT_TRUE(wait_until([&] { return (r = s.ready(4)) != 0; }, 3000));
    const long long waited = ms_since(start);
    EXPECT_EQ(r, -1);
    // The 450 ms of idling must not count. If it did, the limit would be over at the first call of
    // ready and this wait would be close to zero.
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1500);
    EXPECT_NE(s.error(), 0);
    EXPECT_GE(tcpip.select(false), 1) << "a dropped stream shows in select";
}

// A read that runs into the limit returns the bytes it has, here 1 of 4, and marks the stream as
// failed. It returns -1 only when it has nothing to give. A caller must therefore treat a short
// count as the end of the stream.
TEST_F(Tcpip, ABlockingReadGivesUpOnASilentPeer) {
    tcpip.limits.stall_ms = 300;
    connected c = connect_to_peer(41400);
    ASSERT_TRUE(c.ours && c.peer);
    ASSERT_TRUE(send_all(c.peer.get(), "x", 1));
    char buf[4];
    const auto start = clock_type::now();
    EXPECT_EQ(c.ours->read(buf, 4, nullptr), 1) << "the byte that came";
    const long long waited = ms_since(start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1500);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_NE(c.ours->error(), 0);

    // A peer that sends nothing at all: -1.
    connected d = connect_to_peer(41401);
    ASSERT_TRUE(d.ours && d.peer);
    EXPECT_EQ(d.ours->read(buf, 1, nullptr), -1);
}

TEST_F(Tcpip, APeerClosingMidReadEndsTheReadAtOnce) {
    connected c = connect_to_peer(41450);
    ASSERT_TRUE(c.ours && c.peer);
    ASSERT_TRUE(send_all(c.peer.get(), "abc", 3));
    // All three bytes are in before the peer closes, so the close can cost the read only the five
    // that were never sent.
    ASSERT_TRUE(wait_until([&] { return c.ours->ready(3) == 1; }));
    c.peer.reset();
    char buf[8];
    const auto start = clock_type::now();
    EXPECT_EQ(c.ours->read(buf, 8, nullptr), 3);
    EXPECT_LT(ms_since(start), 2000) << "a closed peer is not waited for until the stall limit";
    EXPECT_NE(c.ours->error(), 0);
}

TEST_F(Tcpip, WritingToAPeerThatHasGoneFailsWithoutEndingTheProcess) {
    connected c = connect_to_peer(41460);
    ASSERT_TRUE(c.ours && c.peer);
    c.peer.reset();
    std::vector<uint8_t> chunk(4096, 1);
    int result = 0;
    // The first writes may still be taken; once the reset comes back, the
    // stream fails (and a broken pipe must not end the process).
    ASSERT_TRUE(wait_until([&] {
        // Either sign may end the loop: a refused write, or a stream that is no longer ready for
        // one. The checks after it must hold in both cases.
        result = c.ours->write(chunk.data(), static_cast<int>(chunk.size()), nullptr);
        return result < 0 || c.ours->ready_to_write() == 0;
    }));
    EXPECT_NE(c.ours->error(), 0);
    EXPECT_EQ(c.ours->write("x", 1, nullptr), -1);
}

TEST_F(Tcpip, ConnectingGivesUpWithinItsLimit) {
    tcpip.limits.connect_ms = 300;
    // A listener that never accepts, its queue already full: the kernel
    // leaves further connections unanswered.
    posix_fd full = tcp_listen(41500, 0);
    ASSERT_TRUE(full);
    std::vector<posix_fd> fillers;
    for (int i = 0; i < 4; ++i) {
        // The sockets do not block, because a connect that finds the queue full would hold the
        // test here. The result of connect is not examined, as an unfinished connection is normal.
        posix_fd f(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in a = loopback(41500);
        connect(f.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
        // Moving the descriptor into the vector keeps this connection open while the transport
        // makes its own attempt.
        fillers.push_back(std::move(f));
    }
    auto to = resolve("127.0.0.1", 41500);
    const auto start = clock_type::now();
    std::unique_ptr<net_socket> s(tcpip.connect_to_server(to.get(), net_socket::SOCKET_STREAM));
    const long long waited = ms_since(start);
    EXPECT_EQ(s, nullptr);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 2000);

    // Nobody listening at all: refused at once.
    auto closed = resolve("127.0.0.1", 41501);
    // A refusal and a timeout look the same to the caller: both give a null pointer.
    EXPECT_EQ(tcpip.connect_to_server(closed.get(), net_socket::SOCKET_STREAM), nullptr);
}

// The first name server the resolver is configured with, when it is an
// IPv4 address.
bool first_name_server(in_addr &out) {
    FILE *f = std::fopen("/etc/resolv.conf", "r");
    if (!f) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        char address[64];
        // The leading space in the format skips indentation, and 63 characters plus the terminator
        // fill the array exactly. An entry that is not IPv4 leaves found false, so the search goes
        // on to the next line.
        if (std::sscanf(line, " nameserver %63s", address) == 1) found = inet_pton(AF_INET, address, &out) == 1;
    }
    std::fclose(f);
    return found;
}

TEST_F(Tcpip, ResolvingGivesUpOnASilentNameServer) {
    // The configured name server, brought into this private network as an
    // address of loopback, where a socket takes the queries and never
    // answers.
    in_addr server{};
    if (!first_name_server(server)) GTEST_SKIP() << "no IPv4 name server configured";
    {
        // The ioctl only needs some socket to act through; this one is closed at the end of the
        // block, and the address stays.
        posix_fd control(socket(AF_INET, SOCK_DGRAM, 0));
        ifreq req{};
        std::strncpy(req.ifr_name, "lo:53", IFNAMSIZ - 1);
        auto *a = reinterpret_cast<sockaddr_in *>(&req.ifr_addr);
        a->sin_family = AF_INET;
        a->sin_addr = server;
        ASSERT_EQ(ioctl(control.get(), SIOCSIFADDR, &req), 0) << std::strerror(errno);
    }
    posix_fd silent(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr = server;
    ASSERT_EQ(bind(silent.get(), reinterpret_cast<sockaddr *>(&at), sizeof at), 0) << std::strerror(errno);
    // The library's own lookup ends a few seconds later (so that the
    // test's exit does not wait long for it), well past the limit.
    setenv("RES_OPTIONS", "timeout:3 attempts:1", 1);

    // The resolver's single attempt of 3 s is ten times this limit, so an answer within the 1500
    // ms checked below comes from the transport giving up and not from the resolver.
    tcpip.limits.resolve_ms = 300;
    const auto start = clock_type::now();
    EXPECT_EQ(resolve("nobody-answers.invalid"), nullptr);
    const long long waited = ms_since(start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1500);
    // Without this, a lookup that never sent a query could pass for one that was cut short. The
    // wait is 0 because the query must already have arrived.
    EXPECT_TRUE(wait_fd(silent.get(), POLLIN, 0)) << "the query did reach the silent server";
}

// A datagram failure belongs to one write: that call returns -1 while error stays 0, and the same
// socket then sends and receives. On a stream, by contrast, a failure lasts.
TEST_F(Tcpip, DatagramFailuresPassAndTheSocketGoesOn) {
    std::unique_ptr<net_socket> s(tcpip.create_listen_socket(41600, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(s);
    // No destination and no default: the library takes it as a broadcast,
    // which a socket made without broadcast may not send.
    EXPECT_EQ(s->write("x", 1, nullptr), -1);
    EXPECT_EQ(s->error(), 0) << "one refused datagram does not kill the socket";
    EXPECT_EQ(tcpip.select(false), 0) << "nor does it count as an error in select";

    posix_fd peer = udp_bind(41601);
    ASSERT_TRUE(peer);
    auto to = resolve("127.0.0.1", 41601);
    ASSERT_EQ(s->write("ok", 2, to.get()), 2);
    // Zeroed, so that the two received bytes form a terminated string for the comparison.
    char got[4] = {};
    ASSERT_TRUE(wait_fd(peer.get(), POLLIN, 3000));
    EXPECT_EQ(recv(peer.get(), got, sizeof got, 0), 2);
    EXPECT_STREQ(got, "ok");
    ASSERT_TRUE(udp_send(peer.get(), 41600, "in", 2));
    ASSERT_TRUE(wait_until([&] { return s->ready_to_read() != 0; }));
    EXPECT_EQ(s->read(got, sizeof got, nullptr), 2);
}

TEST_F(Tcpip, GameDatagramsLongerThanAPacketAreRefused) {
    std::unique_ptr<net_socket> s(tcpip.create_listen_socket(41700, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(s);
    // With port 0 the kernel picks a free one; local_port reads it back for the sender check.
    posix_fd peer = udp_bind(0);
    ASSERT_TRUE(peer);

    // A well-formed datagram of n data bytes, its size field claiming `claim`,
    // padded or cut to `size` bytes on the wire.
    auto datagram = [](int n, int claim, int size) {
        // The buffer first holds at least the header and n data bytes, so that sealing has the
        // whole packet to work on even when the wire size is smaller.
        std::vector<uint8_t> d(static_cast<size_t>(std::max(size, kDatagramHeader + n)), 0x2b);
        set_datagram_length(d.data(), n);
        seal_datagram(d.data(), 9);
        // The claim goes in after the seal, which was made with the true length in place. For
        // datagram(10, 900, 15) the packet is sealed as 10 data bytes, and only then does its size
        // field say 900.
        set_datagram_length(d.data(), claim);
        d.resize(static_cast<size_t>(size));
        return d;
    };
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        datagram_verdict verdict;
    } rows[] = {
        {"a full packet", datagram(1018, 1018, 1023), datagram_verdict::ok},
        {"an empty packet", datagram(0, 0, 5), datagram_verdict::ok},
        {"1019 data bytes, the size matching", datagram(1019, 1019, 1024), datagram_verdict::bad_size},
        {"a 1500-byte datagram, cut on reading", datagram(1495, 1495, 1500), datagram_verdict::bad_size},
        {"a size field claiming more than came", datagram(10, 900, 15), datagram_verdict::bad_size},
        {"a size field claiming less than came", datagram(10, 4, 15), datagram_verdict::bad_size},
    };
    // The longest good datagram is 1023 bytes, 5 of header and 1018 of data. One byte more is
    // refused although its size field is right.
    for (const row &r : rows) {
        ASSERT_TRUE(udp_send(peer.get(), 41700, r.bytes.data(), r.bytes.size())) << r.what;
        ASSERT_TRUE(wait_until([&] { return s->ready_to_read() != 0; })) << r.what;
        uint8_t buf[kDatagramBuffer];
        net_address *from = nullptr;
        const int n = s->read(buf, kDatagramBuffer, &from);
        std::unique_ptr<net_address> sender(from);
        ASSERT_TRUE(sender) << r.what;
        EXPECT_EQ(sender->get_port(), local_port(peer.get())) << r.what;
        // The read does not fail on a datagram longer than the buffer but returns the part that
        // fits. It is check_datagram that has to turn such a packet down.
        EXPECT_EQ(n, std::min<int>(static_cast<int>(r.bytes.size()), kDatagramBuffer)) << r.what;
        EXPECT_EQ(check_datagram(buf, n), r.verdict) << r.what;
    }
}

TEST_F(Tcpip, WritersArePacedByTheQueueAndClosingWaitsOnlyASecond) {
    connected c = connect_to_peer(41800);
    ASSERT_TRUE(c.ours && c.peer);
    // Small kernel buffers, and a peer that never reads: the library's
    // queue fills.
    const int small = 4096;
    setsockopt(c.peer.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<uint8_t> chunk(64 * 1024, 0x55);
    int written = 0;
    bool paced = false;
    // The bound of 400 rounds, about 26 million bytes, ends the loop if the queue never reports
    // itself full.
    for (int i = 0; i < 400 && !paced; ++i) {
        // Each write takes the whole chunk although the peer reads nothing: what the kernel cannot
        // hold is queued. ready_to_write is the only brake, so a writer that ignores it makes the
        // queue grow.
        ASSERT_EQ(c.ours->write(chunk.data(), static_cast<int>(chunk.size()), nullptr),
                  static_cast<int>(chunk.size()));
        written += static_cast<int>(chunk.size());
        paced = c.ours->ready_to_write() == 0;
    }
    EXPECT_TRUE(paced) << written << " bytes written and still ready";
    EXPECT_EQ(c.ours->error(), 0);
    const auto start = clock_type::now();
    // Deleting the stream blocks while it tries to send what is queued. The peer is open but never
    // reads, so the wait runs its full second and the rest is given up.
    c.ours.reset();
    const long long waited = ms_since(start);
    EXPECT_GE(waited, 900) << "queued bytes are given a chance to go";
    EXPECT_LT(waited, 2500);
}

TEST_F(Tcpip, QueuedBytesGoOutWhileTheGameOnlyPolls) {
    connected c = connect_to_peer(41850);
    ASSERT_TRUE(c.ours && c.peer);
    // More than the kernel's buffers hold, so that most of it waits in the
    // library's queue; then the game only polls, as it does every pass.
    const size_t total = 24u << 20;
    std::vector<uint8_t> chunk(1 << 20);
    // Multiplying by 31 gives 256 different values before the pattern repeats, so bytes lost or
    // swapped within such a run show up. A sum of the bytes received could not tell.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 31);
    for (size_t sent = 0; sent < total; sent += chunk.size())
        ASSERT_EQ(c.ours->write(chunk.data(), static_cast<int>(chunk.size()), nullptr), static_cast<int>(chunk.size()));
    size_t received = 0;
    bool intact = true;
    std::vector<uint8_t> buf(1 << 16);
    const bool all = wait_until(
        [&] {
            // This is the only call into the transport in the loop, so it is select that must move
            // queued bytes to the kernel.
            tcpip.select(false);
            // The peer takes all that has arrived, then returns to select; the room this makes is
            // what lets the next part of the queue go out.
            while (wait_fd(c.peer.get(), POLLIN, 0)) {
                const ssize_t k = recv(c.peer.get(), buf.data(), buf.size(), 0);
                // A closed or failed connection ends the wait early with true, so the byte count
                // checked afterwards decides whether everything came.
                if (k <= 0) return true;
                // The expected value follows from the position in the whole stream, since a
                // receive can start anywhere in a chunk. Offset 1048577 is index 1 of the second
                // chunk, so its byte must be 31.
                for (ssize_t i = 0; i < k; ++i)
                    intact = intact && buf[static_cast<size_t>(i)] == static_cast<uint8_t>(((received + static_cast<size_t>(i)) % chunk.size()) * 31);
                received += static_cast<size_t>(k);
            }
            return received >= total;
        },
        20000);
    EXPECT_TRUE(all);
    EXPECT_EQ(received, total);
    EXPECT_TRUE(intact);
}

TEST_F(Tcpip, SelectCountsTheWaitingConnectionOfAMarkedListener) {
    std::unique_ptr<net_socket> listener(tcpip.create_listen_socket(41900, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);
    listener->read_selectable();
    EXPECT_EQ(tcpip.select(false), 0);
    posix_fd client = tcp_connect(41900);
    ASSERT_TRUE(client);
    ASSERT_TRUE(wait_until([&] { return tcpip.select(false) == 1; }));
    // The connection has not been accepted, so it is still waiting and is counted again.
    EXPECT_EQ(tcpip.select(true), 1);
}

}  // namespace
}  // namespace ferox::test
