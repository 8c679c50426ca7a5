#include "net/net_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace ferox {

void net_log(const char *module, const char *format, ...) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (secs != static_cast<std::time_t>(-1) && localtime_r(&secs, &local)) {
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::printf("[%02d:%02d:%02d.%03d] %s: ", local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(ms < 0 ? ms + 1000 : ms), module);
    } else {
        std::printf("[time unavailable] %s: ", module);
    }
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    // Whoever watches the log (a person, or a test waiting for a step) sees
    // each line when it happens, also when standard output is a pipe.
    std::fflush(stdout);
}

}  // namespace ferox
