/*
 * Asks the chosen transport for one answer to local-network discovery and turns it into texts,
 * sharing `prot` and `comm_sock` with the rest of network play.
 */
#include "net/lan_search.h"

#include <cstdio>
#include <memory>

#include "net/innet.h"
#include "net/protocol.h"

namespace ferox {

bool find_lan_host(int port, char *description, char *address, int address_size) {
    if (!prot || comm_sock) return false;  // comm_sock: this machine hosts
    char found[256] = {};
    std::unique_ptr<net_address> a(prot->find_address(kNotifyPort, found));
    if (!a) return false;
    // Set before the address is written out, so the text carries it.
    a->set_port(port);
    if (description) std::snprintf(description, 256, "%s", found);
    if (address && address_size > 0) a->store_string(address, address_size);
    return true;
}

void reset_lan_search() {
    if (prot) prot->reset_find_list();
}

}  // namespace ferox
