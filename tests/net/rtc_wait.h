#pragma once
// Waiting in the tests of the peer-connection layer, whose callbacks run on
// a loop thread of their own.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/rtc_link.h"

namespace ferox::test {

// Waits (polling) until `pred` holds, for at most `limit`.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Returns once everything posted to the loop thread so far has run, so
// that no callback is still running.
inline void settle() {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    rtc::post([&] {
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
}

}  // namespace ferox::test
