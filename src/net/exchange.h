#pragma once
// The network calls of every tick and of joining (the shell reaches them
// through net_services).

#include <cstdint>

namespace ferox {

// Misses of 0.25 s each after which the input wait shows its window (on
// the host with a kick button per client), and after which the host stops
// waiting for the clients that still owe input and drops them, so that a
// host nobody sits at, or one without a screen, never holds the others
// for ever.
constexpr int kWaitWindowMisses = 20;
constexpr int kSlackMisses = 120;

// Polls the transport and, when something is ready, takes new streams,
// runs the handler's pass and replaces a failed handler by the plain one.
void service_net_request();
// The local commands of this tick are in the current packet.
void net_send_local_request();
// Waits for the tick's packet and copies its data (room for 1024 bytes).
int net_get_inputs(uint8_t *out);
bool net_input_ready();
void request_net_input_resend();
int reload_start();
int reload_end();
// The join handshake of a client: its id, 0 on failure.
int request_server_entry();
void wait_for_server_lobby();
void net_kill_slackers();
// Closes the streams that connected but have not yet said what they want.
void drop_incoming();

}  // namespace ferox
