// The save and data directories chosen at start-up.
#pragma once

#include <string>

// Both directories as prefixes: empty, or ending in "/".  Empty until
// setup (or a test) sets them.
const std::string &save_directory();
const std::string &data_directory();
void set_save_directory(const char *dir);
void set_data_directory(const char *dir);

// The directory text as a prefix: a "/" appended unless it is empty or
// already ends in one.
std::string directory_prefix(const std::string &dir);
