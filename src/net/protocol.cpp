/*
 * Gives the transport interfaces their shared behaviour: a default readiness check, the transport
 * list and connecting by name.
 */
#include "net/protocol.h"

namespace ferox {

int net_socket::ready(int /*n*/) {
    // Tested first, so a failed socket gives -1 even if it also counts as readable.
    if (error()) return -1;
    return ready_to_read() ? 1 : 0;
}

void net_protocol::register_transport(net_protocol *transport) {
    if (!transport) return;
    transports();  // the built-in transports stay ahead of any added later
    // Following links, not nodes, lets an empty list take the same append.
    net_protocol **link = &first;
    for (; *link; link = &(*link)->next)
        if (*link == transport) return;
    transport->next = nullptr;
    *link = transport;
}

net_socket *net_protocol::connect_to_server(const char *&name, int port, int ignore_port,
                                            net_socket::socket_type type) {
    net_address *address = get_node_address(name, port, ignore_port);
    if (!address) return nullptr;
    net_socket *sock = connect_to_server(address, type);
    delete address;
    return sock;
}

}  // namespace ferox
