// A time stamp from the monotonic clock, for measuring elapsed time.
#pragma once

#include <cstdint>

class time_marker {
public:
    time_marker();
    // Stamps the current time again.
    void get_time();
    // (this stamp - other's stamp) in seconds; negative when other is later.
    double diff_time(time_marker *other);

    uint64_t nanoseconds = 0;
};
