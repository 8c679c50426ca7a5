#include "private_network.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferox::test {
namespace {

bool entered = false;
std::string reason = "the private network was not set up";

void enter() {
    // Before any thread exists: a namespace is taken by the calling thread
    // only, and every thread made later inherits it.
    if (unshare(CLONE_NEWNET) != 0) {
        reason = std::string("no private network namespace (needs root): ") + std::strerror(errno);
        return;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        reason = std::string("socket: ") + std::strerror(errno);
        return;
    }
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    if (up) {
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    }
    if (!up) reason = std::string("cannot bring loopback up: ") + std::strerror(errno);
    close(fd);
    entered = up;
}

class private_network_environment : public ::testing::Environment {
public:
    void SetUp() override { enter(); }
};

// Registered before main runs, so that it is set up before the first test.
[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new private_network_environment);

}  // namespace

bool in_private_network(std::string *why) {
    if (!entered && why) *why = reason;
    return entered;
}

}  // namespace ferox::test
