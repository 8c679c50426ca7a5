/*
 * Holds two process-wide path prefixes that can go straight in front of a file name: "saves" is
 * stored as "saves/", while null becomes the empty prefix.
 */
#include "platform/directories.h"

namespace {
std::string save_prefix;
std::string data_prefix;
}  // namespace

std::string directory_prefix(const std::string &dir) {
    if (dir.empty() || dir.back() == '/')
        return dir;
    return dir + '/';
}

const std::string &save_directory() { return save_prefix; }
const std::string &data_directory() { return data_prefix; }

void set_save_directory(const char *dir) { save_prefix = directory_prefix(dir ? dir : ""); }
void set_data_directory(const char *dir) { data_prefix = directory_prefix(dir ? dir : ""); }
