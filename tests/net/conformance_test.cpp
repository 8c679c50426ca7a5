// The rules every transport shares (addresses, streams, datagram sockets,
// listening sockets, select), run over each transport.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"
#include "rigs.h"

namespace ferox::test {
namespace {


// Each test gets a rig of its own. Sockets and addresses are locals of the test body, so they are
// destroyed before the rig that provides their transport.
class Conformance : public ::testing::TestWithParam<rig_param> {
protected:
    void SetUp() override {
        rig = GetParam().make();
        std::string why;
        // A skip in `SetUp` keeps the test body from running, so a transport that cannot work on
        // this machine is reported as skipped and not as failed.
        if (!rig->usable(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(tr().installed());
    }
    net_protocol &tr() { return rig->transport(); }
    // An address of the rig's host with the port.
    std::unique_ptr<net_address> at(int port) {
        // The call takes the text pointer by reference and advances it, so it needs a variable.
        // The final 1 makes it ignore a port within the host text.
        const char *text = rig->host_text();
        std::unique_ptr<net_address> a(tr().get_node_address(text, port, 1));
        // ASSERT cannot be used in a function that returns a value, so callers check the pointer
        // again before they use it.
        EXPECT_TRUE(a) << rig->host_text();
        return a;
    }
    std::unique_ptr<transport_rig> rig;
};

TEST_P(Conformance, PortsAreCheckedAndHostsCompareWithoutPorts) {
    auto a = at(20202);
    ASSERT_TRUE(a);
    // The rows build on each other: a refused port must leave the previous one in place. 65536 and
    // -1 keep 65535, and 70000 keeps the 0 set just before. The last row leaves port 1, which the
    // check on the copy relies on.
    struct {
        int port;
        int accepted;
        int after;
    } rows[] = {{65535, 1, 65535}, {65536, 0, 65535}, {-1, 0, 65535}, {0, 1, 0}, {70000, 0, 0}, {1, 1, 1}};
    for (const auto &r : rows) {
        EXPECT_EQ(a->set_port(r.port), r.accepted) << r.port;
        EXPECT_EQ(a->get_port(), r.after) << r.port;
    }
    std::unique_ptr<net_address> b(a->copy());
    b->set_port(2);
    EXPECT_EQ(a->get_port(), 1) << "a copy is independent";
    EXPECT_NE(a->equal(b.get()), 0) << "same host, other port";
    std::unique_ptr<net_address> other(rig->foreign_address());
    EXPECT_EQ(a->equal(other.get()), 0);
    EXPECT_EQ(a->equal(nullptr), 0);
}

TEST_P(Conformance, StoreStringCutsToTheBufferAndIgnoresNoRoom) {
    auto a = at(4000);
    ASSERT_TRUE(a);
    char full[128];
    a->store_string(full, sizeof full);
    EXPECT_NE(std::strstr(full, "4000"), nullptr) << full;
    char small[8];
    std::memset(small, 'x', sizeof small);
    a->store_string(small, 4);
    // A size of 4 leaves room for three characters and the terminator.
    EXPECT_EQ(std::strlen(small), 3u);
    EXPECT_EQ(std::strncmp(small, full, 3), 0);
    EXPECT_EQ(small[4], 'x') << "nothing written past the size";
    std::memset(small, 'x', sizeof small);
    // Zero, negative sizes and a null buffer must all be no-ops. The x put back above shows that
    // not even a terminator was written.
    a->store_string(small, 0);
    a->store_string(small, -3);
    a->store_string(nullptr, 10);
    EXPECT_EQ(small[0], 'x');
}

TEST_P(Conformance, NodeAddressTextAndCursor) {
    const char *empty = "";
    const char *cursor = empty;
    EXPECT_EQ(tr().get_node_address(cursor, 20202, 0), nullptr);
    // This compares the pointers and not the texts: the cursor must still point at the same byte.
    EXPECT_EQ(cursor, empty) << "an empty text leaves the cursor";

    std::string text = std::string(rig->host_text()) + "/levels/a.spe";
    cursor = text.c_str();
    std::unique_ptr<net_address> a(tr().get_node_address(cursor, 20202, 0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->get_port(), 20202);
    // The cursor passes the host and the slash after it and stops at the path, which the caller
    // can then use as a file name.
    EXPECT_STREQ(cursor, "levels/a.spe");

    text = std::string(rig->host_text()) + ":4000";
    cursor = text.c_str();
    a.reset(tr().get_node_address(cursor, 20202, 0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->get_port(), 4000) << "a port in the text wins";
    EXPECT_EQ(*cursor, '\0');
    // The first call moved the cursor to the end, so it is set back to the start before the same
    // text is parsed again.
    cursor = text.c_str();
    a.reset(tr().get_node_address(cursor, 20202, 1));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->get_port(), 20202) << "unless it is to be ignored";
}

TEST_P(Conformance, RefusesWhatItCannotUse) {
    std::unique_ptr<net_address> other(rig->foreign_address());
    EXPECT_EQ(tr().connect_to_server(static_cast<const net_address *>(nullptr), net_socket::SOCKET_STREAM), nullptr);
    EXPECT_EQ(tr().connect_to_server(other.get(), net_socket::SOCKET_STREAM), nullptr);
    EXPECT_EQ(tr().connect_to_server(other.get(), net_socket::SOCKET_DATAGRAM), nullptr);
    // One above the largest port. It must be refused and not cut to 16 bits, which would turn it
    // into port 0.
    EXPECT_EQ(tr().create_listen_socket(65536, net_socket::SOCKET_STREAM), nullptr);
    EXPECT_EQ(tr().create_listen_socket(65536, net_socket::SOCKET_DATAGRAM), nullptr);
    // A datagram socket refuses a destination of another transport.
    std::unique_ptr<net_socket> d(tr().create_listen_socket(0, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->write("x", 1, other.get()), -1);
}

TEST_P(Conformance, DatagramsCarryTheirSenderAndAreCut) {
    const int port = 40111;
    std::unique_ptr<net_socket> server(tr().create_listen_socket(port, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(server);
    EXPECT_EQ(tr().create_listen_socket(port, net_socket::SOCKET_DATAGRAM), nullptr) << "a bound port is taken";

    uint8_t buf[1024];
    // The pointer starts out non-null, so finding null afterwards proves that the read cleared it.
    // It is never dereferenced with this value.
    net_address *from = reinterpret_cast<net_address *>(&buf);  // any non-null value
    // With nothing waiting the read returns 0 at once, which is not an error.
    EXPECT_EQ(server->read(buf, sizeof buf, &from), 0);
    EXPECT_EQ(from, nullptr);
    EXPECT_EQ(server->accept(from), nullptr);
    EXPECT_EQ(from, nullptr);

    auto to = at(port);
    std::unique_ptr<net_socket> client(tr().connect_to_server(to.get(), net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(client);
    EXPECT_NE(client->get_fd(), server->get_fd());
    std::vector<uint8_t> big(600);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    // A null destination means the address given to `connect_to_server`.
    ASSERT_EQ(client->write(big.data(), 600, nullptr), 600) << "the default destination";
    ASSERT_EQ(client->write("hello", 5, to.get()), 5);

    ASSERT_TRUE(wait_until([&] { return server->ready_to_read() != 0; }));
    EXPECT_EQ(server->ready(1), 1);
    // The 88 bytes beyond the limit are dropped and not kept for the next read, so the next one
    // starts with "hello".
    EXPECT_EQ(server->read(buf, 512, &from), 512) << "a longer datagram is cut";
    EXPECT_EQ(std::memcmp(buf, big.data(), 512), 0);
    ASSERT_TRUE(from);
    // `read` hands over a new address that the caller must delete.
    std::unique_ptr<net_address> sender(from);
    // The comparison ignores ports, so it holds although the client sends from a port of its own.
    EXPECT_NE(sender->equal(to.get()), 0);
    ASSERT_TRUE(wait_until([&] { return server->ready_to_read() != 0; }));
    EXPECT_EQ(server->read(buf, sizeof buf, nullptr), 5) << "the rest of the cut one was lost";
    EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);

    // The sender's address (host and port) reaches the client back.
    ASSERT_EQ(server->write("back", 4, sender.get()), 4);
    ASSERT_TRUE(wait_until([&] { return client->ready_to_read() != 0; }));
    EXPECT_EQ(client->read(buf, sizeof buf, nullptr), 4);
    EXPECT_EQ(std::memcmp(buf, "back", 4), 0);
    EXPECT_EQ(server->error(), 0);
    EXPECT_EQ(client->error(), 0);
}

TEST_P(Conformance, StreamsConnectAcceptAndGatherMessagesWithoutWaiting) {
    const int port = 40222;
    std::unique_ptr<net_socket> listener(tr().create_listen_socket(port, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);
    char buf[64];
    // A listening stream socket only accepts. Reading from it or writing to it is refused.
    EXPECT_EQ(listener->read(buf, 1, nullptr), -1);
    EXPECT_EQ(listener->write("x", 1, nullptr), -1);
    net_address *peer = nullptr;
    EXPECT_EQ(listener->accept(peer), nullptr) << "nobody has connected";

    auto to = at(port);
    std::unique_ptr<net_socket> client(tr().connect_to_server(to.get(), net_socket::SOCKET_STREAM));
    ASSERT_TRUE(client);
    // A waiting connection makes the listener ready to read, so `accept` is called only once there
    // is something to take.
    ASSERT_TRUE(wait_until([&] { return listener->ready_to_read() != 0; }));
    std::unique_ptr<net_socket> server(listener->accept(peer));
    ASSERT_TRUE(server);
    ASSERT_TRUE(peer);
    // Ownership moves here because `peer` is overwritten with null by the second `accept` below.
    std::unique_ptr<net_address> peer_owned(peer);
    EXPECT_EQ(peer->get_port(), 0) << "the peer's port is not recorded";
    EXPECT_NE(peer->equal(to.get()), 0);
    EXPECT_EQ(server->accept(peer), nullptr) << "a stream accepts nothing";
    EXPECT_EQ(peer, nullptr);

    // Even the address the stream is already connected to is refused.
    EXPECT_EQ(client->write("ab", 2, to.get()), -1) << "a stream takes no destination";
    EXPECT_EQ(client->read(buf, 0, nullptr), 0);
    // `ready(n)` tells whether n bytes can be read whole: 1 for yes, 0 for not yet, and -1 for an
    // error or for more than `kMaxReadyBytes`.
    EXPECT_EQ(server->ready(4), 0);
    EXPECT_EQ(server->ready(net_socket::kMaxReadyBytes + 1), -1);
    EXPECT_EQ(server->error(), 0) << "asking for too much is not an error";

    // Half a message, then the rest: it is there only once whole.
    ASSERT_EQ(client->write("ab", 2, nullptr), 2);
    ASSERT_TRUE(wait_until([&] { return server->ready(2) == 1; }));
    // Asking does not consume anything: the two bytes stay and later become the start of the four.
    EXPECT_EQ(server->ready(4), 0);
    ASSERT_EQ(client->write("cd", 2, nullptr), 2);
    ASSERT_TRUE(wait_until([&] { return server->ready(4) == 1; }));
    EXPECT_EQ(server->read(buf, 4, nullptr), 4);
    EXPECT_EQ(std::memcmp(buf, "abcd", 4), 0);
    EXPECT_EQ(server->ready_to_read(), 0);

    // Both ways.
    ASSERT_EQ(server->write("xyz", 3, nullptr), 3);
    ASSERT_TRUE(wait_until([&] { return client->ready(3) == 1; }));
    EXPECT_EQ(client->read(buf, 3, nullptr), 3);
    EXPECT_EQ(std::memcmp(buf, "xyz", 3), 0);

    // The peer leaves with a message unfinished: the bytes that came are
    // read, then the stream is in error for good.
    ASSERT_EQ(client->write("12", 2, nullptr), 2);
    // Both bytes must have arrived before the client goes, so that what follows tests an
    // unfinished message and not an empty stream.
    ASSERT_TRUE(wait_until([&] { return server->ready(2) == 1; }));
    client.reset();
    // Two bytes are there but a third can never come, so the answer changes from 0 to -1 and the
    // socket is now in error.
    ASSERT_TRUE(wait_until([&] { return server->ready(3) == -1; }));
    EXPECT_NE(server->error(), 0);
    EXPECT_EQ(server->read(buf, 3, nullptr), -1) << "an error is sticky";
    EXPECT_EQ(server->write("z", 1, nullptr), -1);
    EXPECT_EQ(server->ready_to_write(), 0);
}

TEST_P(Conformance, PeerClosingMidReadGivesTheBytesSoFar) {
    const int port = 40333;
    std::unique_ptr<net_socket> listener(tr().create_listen_socket(port, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);
    auto to = at(port);
    std::unique_ptr<net_socket> client(tr().connect_to_server(to.get(), net_socket::SOCKET_STREAM));
    ASSERT_TRUE(client);
    net_address *peer = nullptr;
    ASSERT_TRUE(wait_until([&] { return listener->ready_to_read() != 0; }));
    std::unique_ptr<net_socket> server(listener->accept(peer));
    delete peer;
    ASSERT_TRUE(server);
    ASSERT_EQ(client->write("abc", 3, nullptr), 3);
    ASSERT_TRUE(wait_until([&] { return server->ready(3) == 1; }));
    // The client closes before the read, so the eight bytes asked for can never all arrive. The
    // read gives the three it has and records the error.
    client.reset();
    char buf[8];
    EXPECT_EQ(server->read(buf, 8, nullptr), 3);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    EXPECT_NE(server->error(), 0);
}

TEST_P(Conformance, SelectCountsMarkedReadySocketsAndErrors) {
    const int port = 40444;
    std::unique_ptr<net_socket> a(tr().create_listen_socket(port, net_socket::SOCKET_DATAGRAM));
    std::unique_ptr<net_socket> b(tr().create_listen_socket(port + 1, net_socket::SOCKET_DATAGRAM));
    ASSERT_TRUE(a && b);
    // Counts are compared with this starting value, so the test does not depend on what else the
    // transport counts.
    const int before = tr().select(false);
    auto to = at(port);
    ASSERT_EQ(b->write("x", 1, to.get()), 1);
    ASSERT_TRUE(wait_until([&] { return a->ready_to_read() != 0; }));
    // The wait above comes first, so an unchanged count is due to the missing mark and not to a
    // datagram still on its way.
    EXPECT_EQ(tr().select(false), before) << "not marked: not counted";
    a->read_selectable();
    EXPECT_EQ(tr().select(false), before + 1);
    // With true the call may wait, so a socket that is already ready has to end it.
    EXPECT_EQ(tr().select(true), before + 1) << "returns at once when one is ready";
    a->read_unselectable();
    EXPECT_EQ(tr().select(false), before);
    b->write_selectable();
    EXPECT_EQ(tr().select(false), before + 1) << "a datagram socket can always be written";
    b->write_unselectable();

    // A stream whose peer has gone counts whatever its flags, once in error.
    std::unique_ptr<net_socket> listener(tr().create_listen_socket(port + 2, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);
    auto to_listener = at(port + 2);
    std::unique_ptr<net_socket> client(tr().connect_to_server(to_listener.get(), net_socket::SOCKET_STREAM));
    ASSERT_TRUE(client);
    net_address *peer = nullptr;
    ASSERT_TRUE(wait_until([&] { return listener->ready_to_read() != 0; }));
    std::unique_ptr<net_socket> server(listener->accept(peer));
    delete peer;
    ASSERT_TRUE(server);
    // A new starting value is needed because the listener and both stream ends now exist as well.
    const int with_stream = tr().select(false);
    client.reset();
    // `ready(1)` is what notices the closed peer and puts the socket in error. `select` then
    // counts it although it was never marked for reading or writing.
    ASSERT_TRUE(wait_until([&] { return server->ready(1) == -1; }));
    EXPECT_EQ(tr().select(false), with_stream + 1);
}

// The name becomes part of the test's name, so it must be unique and consist of letters, digits
// and underscores.
std::string rig_name(const ::testing::TestParamInfo<rig_param> &info) { return info.param.name; }

// The parameters only describe the rigs. The rig itself is made in `SetUp`, once for each test.
INSTANTIATE_TEST_SUITE_P(Transports, Conformance, ::testing::ValuesIn(all_rigs()), rig_name);

}  // namespace
}  // namespace ferox::test
