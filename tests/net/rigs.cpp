/*
 * Supplies the conformance tests with an in-memory transport and one over real loopback sockets.
 * all_rigs() pairs a name with a factory for each, so no rig is built until its factory is called.
 */
#include "rigs.h"

#include "mem_transport.h"
#include "net/tcpip.h"
#include "private_network.h"

namespace ferox::test {
namespace {

struct mem_rig : transport_rig {
    // Must stay declared before machine, which is constructed from it and has to be destroyed
    // first.
    mem_network network;
    mem_protocol machine{network, "10.0.0.1"};
    net_protocol &transport() override { return machine; }
    const char *host_text() override { return "10.0.0.1"; }
    net_address *foreign_address() override { return new other_address; }
};

// The real TCP/UDP transport on the loopback of the test's own network.
struct tcpip_rig : transport_rig {
    bool usable(std::string &why) override { return in_private_network(&why); }
    net_protocol &transport() override { return tcpip; }
    const char *host_text() override { return "127.0.0.1"; }
    net_address *foreign_address() override { return new other_address; }
};

}  // namespace

std::vector<rig_param> all_rigs() {
    return {
        {"Memory", [] { return std::unique_ptr<transport_rig>(new mem_rig); }},
        {"Tcpip", [] { return std::unique_ptr<transport_rig>(new tcpip_rig); }},
    };
}

}  // namespace ferox::test
