// Durable replacement of a file by a finished sibling.
#pragma once

#include <filesystem>

// Moves `from` over `to` in one atomic step, after `from`'s contents are on
// disk, and makes the move itself durable.  `to` is never removed first:
// when the move fails it stays as it was.  On failure `error` holds the
// errno value.
bool replace_file(const std::filesystem::path &from, const std::filesystem::path &to, int &error);
