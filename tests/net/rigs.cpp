#include "rigs.h"

#include "mem_transport.h"

namespace ferox::test {
namespace {

struct mem_rig : transport_rig {
    mem_network network;
    mem_protocol machine{network, "10.0.0.1"};
    net_protocol &transport() override { return machine; }
    const char *host_text() override { return "10.0.0.1"; }
    net_address *foreign_address() override { return new other_address; }
};

}  // namespace

std::vector<rig_param> all_rigs() {
    return {
        {"Memory", [] { return std::unique_ptr<transport_rig>(new mem_rig); }},
    };
}

}  // namespace ferox::test
