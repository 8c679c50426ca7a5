#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// fsync that accepts files and directories that cannot be synced (pipes,
// devices, some file systems).
bool sync_path(const char *path, int flags) {
    int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF;
    ::close(fd);
    return ok;
}

}  // namespace

bool replace_file(const std::filesystem::path &from, const std::filesystem::path &to, int &error) {
    error = 0;
    if (!sync_path(from.c_str(), O_RDONLY)) {
        error = errno;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    std::filesystem::path dir = to.parent_path();
    if (dir.empty())
        dir = ".";
    // The new name is in place; a directory that cannot be synced does not
    // undo that.
    sync_path(dir.c_str(), O_RDONLY | O_DIRECTORY);
    return true;
}
