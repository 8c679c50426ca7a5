#pragma once
// Co-op checkpoints and saves: the files, their copying and their check.
// The checkpoint (coop_checkpoint_path, game.h) holds the level at the last
// checkpoint the group reached; the co-op save is a copy of it that
// outlives the game.  Both are save games with the players and the co-op
// record; each is replaced only by a whole, checked file.
#include <filesystem>
#include <string>

#include "shell/coop_state.h"

namespace ferox {

std::string coop_save_path();
// The co-op save exists as a regular file.
bool coop_save_available();
// Copies `from` over `to` through a flushed sibling temporary; false (and
// `to` as it was) when that failed.
bool copy_coop_file(const std::filesystem::path &from, const std::filesystem::path &to);
// Whether the file is a co-op save game this game can continue from: its
// entries inside the file, players, identities and record present and
// agreeing (views without an identity are passed over).  `out` gets the
// record (it may be filled when a later check fails).
bool read_coop_snapshot(const std::string &name, coop_state &out);

}  // namespace ferox
