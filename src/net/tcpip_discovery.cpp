// Local-network discovery of the TCP/UDP transport: a host answers the
// queries of players looking for a game, a searching player collects the
// answers.  Not built yet: until it is, the transport answers no query and
// finds no host, and these are the calls the rest of the transport makes
// into it (select serves the duties, cleanup ends them).
#include "net/tcpip.h"

namespace ferox {

// Starts answering queries on the port with the game's description.  The
// notification socket, or null (no discovery yet).
net_socket *tcpip_protocol::start_notify(int /*port*/, const void * /*data*/, int /*length*/) { return nullptr; }

// Stops answering queries.
void tcpip_protocol::end_notify() {}

// One search step: the next host that answered and was not given before.
net_address *tcpip_protocol::find_address(int /*port*/, char * /*name*/) { return nullptr; }

// Forgets the hosts found so far.
void tcpip_protocol::reset_find_list() {}

// select: answers one waiting query; 1 when it took one.
int tcpip_protocol::handle_notification() { return 0; }

// select: takes one waiting answer per searching socket; how many it took.
int tcpip_protocol::handle_responder() { return 0; }

// cleanup: closes the searching sockets.
void tcpip_protocol::free_responders() {}

}  // namespace ferox
