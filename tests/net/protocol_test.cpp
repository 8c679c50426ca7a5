// The transport list and what the interfaces themselves do.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mem_transport.h"
#include "net/protocol.h"

namespace ferox::test {
namespace {

// Follows the next pointers from the head, so the result shows the order of the list as well as
// its members.
std::vector<std::string> list_names() {
    std::vector<std::string> names;
    for (net_protocol *p = net_protocol::transports(); p; p = p->next) names.push_back(p->name());
    return names;
}

TEST(TransportList, BuiltInsComeFirstAndEachTransportIsListedOnce) {
    const std::vector<std::string> builtin = list_names();
    ASSERT_FALSE(builtin.empty());
    EXPECT_EQ(builtin.front(), "SDL3_net TCP/IP") << "the set-up tries TCP/UDP first";
    EXPECT_EQ(net_protocol::first, net_protocol::transports());
    // Transports live until the process ends, so these do too.
    static mem_network network;
    static mem_protocol one(network, "10.0.0.1", "one");
    static mem_protocol two(network, "10.0.0.2", "two");
    // Four registrations, two new names: the second one for "one" and the null must leave the list
    // as it was. New transports go to the end in the order they were registered, after the
    // built-in ones.
    net_protocol::register_transport(&one);
    net_protocol::register_transport(&two);
    net_protocol::register_transport(&one);
    net_protocol::register_transport(nullptr);
    std::vector<std::string> expected = builtin;
    expected.push_back("one");
    expected.push_back("two");
    EXPECT_EQ(list_names(), expected);
}

TEST(ConnectByName, ResolvesConnectsAndMovesTheCursor) {
    mem_network network;
    mem_protocol host(network, "10.0.0.1");
    mem_protocol joiner(network, "10.0.0.2");
    std::unique_ptr<net_socket> listener(host.create_listen_socket(4000, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listener);

    // The port in the text has to win over the default 20202 passed below, as the listener is on
    // 4000. The cursor ends behind the slash, leaving the path for the caller.
    const char *text = "10.0.0.1:4000/levels/x.spe";
    std::unique_ptr<net_socket> s(joiner.connect_to_server(text, 20202, 0, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(s);
    EXPECT_STREQ(text, "levels/x.spe");
    // The connection is already waiting at the listener although nobody has called accept.
    EXPECT_EQ(listener->ready_to_read(), 1);

    // Resolved, but nobody listens on the default port: null, and the
    // address it made is gone (the leak checker sees it otherwise).
    text = "10.0.0.1";
    EXPECT_EQ(joiner.connect_to_server(text, 20202, 0, net_socket::SOCKET_STREAM), nullptr);
    EXPECT_STREQ(text, "");
    text = "10.9.9.9/rest";
    // No machine of this network has that name, so this fails at the lookup, whereas the case
    // before it found the host and failed at the connection.
    EXPECT_EQ(joiner.connect_to_server(text, 4000, 0, net_socket::SOCKET_STREAM), nullptr);
    EXPECT_STREQ(text, "rest") << "the cursor moves even when the host is unknown";
}

// A socket that keeps every default of the base.
class plain_socket : public net_socket {
public:
    // Set directly by the test to play the states of a socket; the overrides below just report
    // them.
    int failed = 0, waiting = 0;
    int error() override { return failed; }
    int ready_to_read() override { return waiting; }
    int ready_to_write() override { return 1; }
    int write(const void *, int n, const net_address *) override { return n; }
    int read(void *, int, net_address **from) override {
        if (from) *from = nullptr;
        return 0;
    }
    int get_fd() override { return 1; }
    void write_selectable() override {}
    void write_unselectable() override {}
};

TEST(SocketDefaults, AcceptGivesNothingAndReadyFollowsReadiness) {
    plain_socket s;
    mem_address dummy("x", 1);
    // Starts out non-null so that the check after accept proves the pointer was cleared. The dummy
    // lives on the stack, so accept must not delete it.
    net_address *peer = &dummy;
    EXPECT_EQ(s.accept(peer), nullptr);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(s.listen(20202), 0);
    EXPECT_EQ(s.ready(10), 0);
    s.waiting = 1;
    // The base knows only whether something is waiting, not how much, so asking for 10 bytes is
    // answered with 1 as soon as the socket is readable.
    EXPECT_EQ(s.ready(10), 1);
    // waiting is still 1 here, so the -1 shows that an error takes precedence over readable data.
    s.failed = 1;
    EXPECT_EQ(s.ready(10), -1);
}

}  // namespace
}  // namespace ferox::test
