#pragma once
// The network reload: the host's level, with every player who joined since
// the last one, sent to every machine through the snapshot file.

#include <cstdint>

namespace ferox {

// The host's snapshot, in its save directory only while a reload runs;
// clients read it from the host.
constexpr const char *kReloadSnapshot = "netstart.spe";
// The reload's waits: after this long the resync window opens (on the
// host with a kick button per client); after the limit the host drops the
// clients still loading.
constexpr uint64_t kResyncWindowMs = 200;
constexpr uint64_t kResyncLimitMs = 30000;
// How long a client tries to open the snapshot before it gives up on the
// host.
constexpr uint64_t kSnapshotOpenLimitMs = 10000;

// Runs the reload on this machine (nothing during replay playback or
// without networking): a client fetches and loads the snapshot; the host
// spawns the joined players, saves the snapshot and waits until every
// client has loaded it.
void net_reload();
// The host's first step: a player object and a view for every record of
// the join list, placed at the co-op spawn point or at a start position.
void spawn_joined_players();

}  // namespace ferox
