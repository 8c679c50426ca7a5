// The transport list, made in one place so that its order is the one the
// network set-up relies on and not the order in which static objects of
// different files happen to be constructed.
#include "net/protocol.h"
#include "net/tcpip.h"
#include "net/webrtc.h"

namespace ferox {

namespace {

void register_builtin_transports() {
    // TCP/UDP first; the WebRTC room-code transport follows it.
    net_protocol::register_transport(&tcpip);
    net_protocol::register_transport(&webrtc);
}

}  // namespace

net_protocol *net_protocol::transports() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        register_builtin_transports();
    }
    return first;
}

}  // namespace ferox
