#pragma once
// The multiplayer screens' side of local-network discovery: one search
// step of the chosen transport, its answer as texts.

namespace ferox {

// True when a host not given before has answered: its description into
// `description` (256 bytes) and its address, with `port`, as text.  False
// without a transport, and while this machine hosts (searching would only
// find its own game, and its announcement must go on).
bool find_lan_host(int port, char *description, char *address, int address_size);
void reset_lan_search();

}  // namespace ferox
