// The user's login name, from the password database or the environment.
#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

// The effective user's password entry comes first, then USER, then "unknown".
std::string login_name() {
    std::string name;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit. The entry's strings point into this buffer, so the
    // name is copied out.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    if (name.empty()) {
        if (const char *user = std::getenv("USER"))
            name = user;
    }
    if (name.empty())
        return "unknown";
    return utf8_cut(utf8_sanitize(name), 18);
}
