// Online play's data channels between two peer connections of this process
// over loopback: the round trip of a small message on a datagram channel
// (sent, echoed by the other side, received back), and the throughput of a
// reliable channel sending 64 KiB messages while keeping at most 1 MiB
// buffered, as the room-code transport's streams do.  The two peers are
// made once and shared by the benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/rtc_link.h"

namespace {

using namespace ferox;
using namespace std::chrono_literals;

struct peer_pair {
    std::shared_ptr<rtc::peer_connection> a, b;
    std::shared_ptr<rtc::data_channel> a_dgram, a_stream, b_dgram, b_stream;

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::shared_ptr<rtc::data_channel>> incoming;
    std::uint64_t echoes = 0;          // echoed datagrams seen by a
    std::uint64_t stream_bytes = 0;    // reliable bytes seen by b
    bool low = true;                   // a's stream buffer is under the low-water mark
    bool ok = false;

    static void wire(const std::shared_ptr<rtc::peer_connection> &from,
                     const std::shared_ptr<rtc::peer_connection> &to) {
        std::weak_ptr<rtc::peer_connection> target = to;
        from->on_local_description([target](std::string type, std::string sdp) {
            if (auto t = target.lock()) t->set_remote_description(type, sdp);
        });
        from->on_local_candidate([target](std::string candidate, std::string mid) {
            if (auto t = target.lock()) t->add_remote_candidate(candidate, mid);
        });
    }

    peer_pair() {
        rtc::set_loopback_candidates(true);
        try {
            a = rtc::peer_connection::create({});
            b = rtc::peer_connection::create({});
        } catch (const std::exception &) {
            return;
        }
        wire(a, b);
        wire(b, a);
        b->on_data_channel([this](std::shared_ptr<rtc::data_channel> c) {
            std::lock_guard<std::mutex> lock(m);
            incoming.push_back(c);
            cv.notify_all();
        });
        a_dgram = a->create_data_channel("dgram", true);
        a_stream = a->create_data_channel("stream", false);
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, 10s, [&] { return incoming.size() == 2; })) return;
        for (auto &c : incoming) (c->is_datagram() ? b_dgram : b_stream) = c;
        lock.unlock();
        for (int i = 0; i < 1000 && !(a_dgram->is_open() && a_stream->is_open() && b_dgram->is_open() &&
                                       b_stream->is_open());
             ++i)
            std::this_thread::sleep_for(10ms);
        if (!b_dgram || !b_stream || !a_dgram->is_open() || !a_stream->is_open()) return;

        // b echoes every datagram; a counts the echoes.
        std::weak_ptr<rtc::data_channel> back = b_dgram;
        b_dgram->on_message([back](rtc::message msg) {
            if (auto c = back.lock()) c->send(msg.bytes.data(), msg.bytes.size());
        });
        a_dgram->on_message([this](rtc::message) {
            std::lock_guard<std::mutex> l(m);
            ++echoes;
            cv.notify_all();
        });
        b_stream->on_message([this](rtc::message msg) {
            std::lock_guard<std::mutex> l(m);
            stream_bytes += msg.bytes.size();
            cv.notify_all();
        });
        a_stream->on_buffered_amount_low(kLowWater, [this] {
            std::lock_guard<std::mutex> l(m);
            low = true;
            cv.notify_all();
        });
        ok = true;
    }

    ~peer_pair() {
        for (auto *c : {&a_dgram, &a_stream, &b_dgram, &b_stream})
            if (*c) (*c)->reset_callbacks();
        for (auto *p : {&a, &b})
            if (*p) {
                (*p)->reset_callbacks();
                (*p)->close();
            }
        a_dgram = a_stream = b_dgram = b_stream = nullptr;
        incoming.clear();
        a = b = nullptr;
        rtc::wait_for_teardown(5000);
    }

    static constexpr std::size_t kLowWater = 1u << 20;
};

peer_pair &pair() {
    static peer_pair p;
    return p;
}

void BM_DatagramRoundTrip(benchmark::State &state) {
    peer_pair &p = pair();
    if (!p.ok) {
        state.SkipWithError("the peers did not connect");
        return;
    }
    // A 1-byte message is the heartbeat: measured messages are longer.
    std::vector<std::uint8_t> msg(static_cast<std::size_t>(state.range(0)), 0x5A);
    std::uint64_t lost = 0;
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(p.m);
        const std::uint64_t want = p.echoes + 1;
        lock.unlock();
        p.a_dgram->send(msg.data(), msg.size());
        lock.lock();
        // Datagrams are never retransmitted: one lost on the way counts
        // and the next is sent.
        if (!p.cv.wait_for(lock, 1s, [&] { return p.echoes >= want; })) {
            ++lost;
            p.echoes = want;
        }
    }
    state.counters["lost"] = static_cast<double>(lost);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_DatagramRoundTrip)->Arg(16)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReliableThroughput(benchmark::State &state) {
    peer_pair &p = pair();
    if (!p.ok) {
        state.SkipWithError("the peers did not connect");
        return;
    }
    const std::size_t chunk = std::min<std::size_t>(64u << 10, p.a_stream->max_message_size());
    const std::size_t per_iteration = 8u << 20;
    std::vector<std::uint8_t> msg(chunk, 0xA5);
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(p.m);
        const std::uint64_t target = p.stream_bytes + per_iteration;
        lock.unlock();
        for (std::size_t sent = 0; sent < per_iteration; sent += chunk) {
            if (p.a_stream->buffered_amount() > 2 * peer_pair::kLowWater) {
                lock.lock();
                p.low = false;
                lock.unlock();
                // The low-water signal may have come before the flag was
                // lowered: look again with a short wait.
                while (p.a_stream->buffered_amount() > peer_pair::kLowWater) {
                    lock.lock();
                    p.cv.wait_for(lock, 5ms, [&] { return p.low; });
                    lock.unlock();
                }
            }
            if (!p.a_stream->send(msg.data(), msg.size())) {
                state.SkipWithError("the reliable channel refused a message");
                return;
            }
        }
        lock.lock();
        if (!p.cv.wait_for(lock, 30s, [&] { return p.stream_bytes >= target; })) {
            state.SkipWithError("the bytes did not all arrive");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * per_iteration));
}
BENCHMARK(BM_ReliableThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
