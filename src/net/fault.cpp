/*
 * Parses the fault text, wraps the sockets of another transport and passes their datagrams through
 * a queue per socket, sorted by due time. There is no thread or timer: drain() moves datagrams
 * from the inner socket to the queue when the caller selects, asks for readiness or reads, so a
 * delay is measured from that moment and not from arrival at the machine. The sockets reach the
 * settings, clock, tally and list of live sockets through their owner, and enter and leave that
 * list themselves. Writes and streams go straight to the inner socket.
 */
#include "net/fault.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "net/net_log.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/net/fault.cpp";
// Above the largest payload a UDP datagram can carry, so the read in drain() does not cut one
// short.
constexpr int kMaxDatagram = 65536;
// At most this many datagrams are taken from a socket per look, so that a
// flood cannot hold the caller.
constexpr int kDrainPerPass = 256;

uint64_t sdl_ms() { return SDL_GetTicks(); }

// splitmix64: small, fast, and the same sequence everywhere for a seed.
uint64_t next_random(uint64_t &state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

bool parse_probability(const std::string &v, uint32_t &ppm) {
    errno = 0;
    char *end = nullptr;
    const double p = std::strtod(v.c_str(), &end);
    // The range test is a negation so that NaN, which strtod accepts as text and which fails both
    // comparisons, is refused too. Trailing characters are caught by *end ("0.5x"), and an empty
    // text needs its own test because it would leave *end at the terminator.
    if (v.empty() || *end || errno == ERANGE || !(p >= 0.0 && p <= 1.0)) return false;
    // Rounded, not truncated: 0.05 becomes 50000 even if the product falls just below it. A
    // probability under half a millionth becomes 0, which turns the fault off.
    ppm = static_cast<uint32_t>(std::lround(p * 1e6));
    return true;
}

bool parse_count(const std::string &v, long long lo, long long hi, long long &out) {
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would fail a good number.
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end || errno == ERANGE || n < lo || n > hi) return false;
    out = n;
    return true;
}

}  // namespace

// The values gather in a local copy that reaches `out` only at the end, so a failure leaves `out`
// as it was. A null or empty text gives the defaults, and of a repeated key the last one counts.
bool parse_fault_settings(const char *text, fault_settings &out, std::string &error) {
    fault_settings s;
    std::string all = text ? text : "";
    size_t pos = 0;
    // The last item has no comma, so `comma` becomes the size and `pos` one more, which ends the
    // loop: "seed=7" has size 6 and leaves pos at 7. Empty items, as from a trailing comma, are
    // skipped.
    while (pos <= all.size()) {
        size_t comma = all.find(',', pos);
        if (comma == std::string::npos) comma = all.size();
        const std::string item = all.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "\"" + item + "\" is not key=value";
            return false;
        }
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        long long n = 0;
        bool ok = true;
        if (key == "seed") {
            ok = parse_count(value, 0, INT64_MAX, n);
            s.seed = static_cast<uint64_t>(n);
        } else if (key == "loss") {
            ok = parse_probability(value, s.loss_ppm);
        } else if (key == "dup") {
            ok = parse_probability(value, s.dup_ppm);
        } else if (key == "delay") {
            ok = parse_count(value, 0, 60000, n);
            s.delay_ms = static_cast<int>(n);
        } else if (key == "jitter") {
            ok = parse_count(value, 0, 60000, n);
            s.jitter_ms = static_cast<int>(n);
        } else {
            error = "unknown key \"" + key + "\" (seed, loss, dup, delay, jitter)";
            return false;
        }
        if (!ok) {
            error = "bad value for " + key + ": \"" + value + "\"";
            return false;
        }
    }
    out = s;
    return true;
}

// A socket of the wrapper: it owns the inner socket, and for a datagram
// socket holds what has arrived until it is due.
class fault_socket : public net_socket {
public:
    // The index starts at 1 and is multiplied by an odd constant, which maps different indexes to
    // different values modulo 2^64, so no two sockets of one wrapper start from the same generator
    // state.
    fault_socket(fault_protocol &owner, net_socket *inner, bool datagram, uint64_t index)
        : owner(owner), inner(inner), datagram(datagram),
          random_state(owner.config.seed ^ (index * 0xd1b54a32d192ed03ull)) {
        owner.live.push_back(this);
    }
    // Leaves the live list so that select() does not visit a deleted socket, and frees the
    // addresses of datagrams that were never read.
    ~fault_socket() override {
        auto &l = owner.live;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
        for (held &h : queue) delete h.from;
        delete inner;
    }

    int error() override { return inner->error(); }
    int ready_to_read() override {
        if (!datagram) return inner->ready_to_read();
        drain();
        return due();
    }
    int ready_to_write() override { return inner->ready_to_write(); }
    int write(const void *data, int length, const net_address *to) override { return inner->write(data, length, to); }
    // Hands over at most one due datagram; bytes beyond `length` are lost with it. A result of 0
    // with a null *from means nothing is due, while an empty datagram that has a sender gives 0
    // with *from set. The caller owns the address it gets.
    int read(void *buffer, int length, net_address **from) override {
        if (!datagram) return inner->read(buffer, length, from);
        if (from) *from = nullptr;
        if (length < 0 || inner->error()) return -1;
        drain();
        if (!due()) return 0;
        held h = std::move(queue.front());
        queue.pop_front();
        const int n = std::min(length, static_cast<int>(h.bytes.size()));
        if (n > 0) std::memcpy(buffer, h.bytes.data(), static_cast<size_t>(n));
        if (from)
            *from = h.from;
        else
            delete h.from;
        return n;
    }
    int get_fd() override { return inner->get_fd(); }
    void read_selectable() override {
        read_sel = true;
        inner->read_selectable();
    }
    void read_unselectable() override {
        read_sel = false;
        inner->read_unselectable();
    }
    void write_selectable() override {
        write_sel = true;
        inner->write_selectable();
    }
    void write_unselectable() override {
        write_sel = false;
        inner->write_unselectable();
    }
    // The accepted connection is wrapped as a stream, which also enters it in the live list that
    // select() counts.
    net_socket *accept(net_address *&peer) override {
        net_socket *s = inner->accept(peer);
        return s ? owner.wrap(s, false) : nullptr;
    }
    int ready(int n) override {
        if (!datagram) return inner->ready(n);
        if (inner->error()) return -1;
        return ready_to_read() ? 1 : 0;
    }

    // The wrapper keeps its own read and write flags for this test, since select() ignores the
    // inner transport's count. A socket in error counts whatever its flags, so that the caller
    // wakes and notices.
    bool counts_in_select() {
        if (read_sel && ready_to_read()) return true;
        if (write_sel && ready_to_write()) return true;
        return error() != 0;
    }

private:
    struct held {
        uint64_t due_ms;
        uint64_t order;  // arrival order, to keep equal times in sequence
        std::vector<uint8_t> bytes;
        net_address *from;
    };

    bool due() { return !queue.empty() && queue.front().due_ms <= owner.now(); }

    // A rate of 0 takes no number from the generator, so switching one fault on shifts the numbers
    // that the other draws of the socket get.
    bool draw(uint32_t ppm) { return ppm && next_random(random_state) % 1000000u < ppm; }
    uint64_t hold_time() {
        const uint64_t jitter = owner.config.jitter_ms
                                    ? next_random(random_state) % (static_cast<uint64_t>(owner.config.jitter_ms) + 1)
                                    : 0;
        return static_cast<uint64_t>(owner.config.delay_ms) + jitter;
    }
    // Takes ownership of `from`. With delay 30 and jitter 20, a datagram drained at 1000 that
    // draws 18 is due at 1048; one drained at 1005 that draws 2 is due at 1037 and is delivered
    // first.
    void hold(const uint8_t *data, int n, net_address *from) {
        held h{owner.now() + hold_time(), arrivals++, std::vector<uint8_t>(data, data + n), from};
        auto at = std::upper_bound(queue.begin(), queue.end(), h, [](const held &a, const held &b) {
            return a.due_ms < b.due_ms || (a.due_ms == b.due_ms && a.order < b.order);
        });
        queue.insert(at, std::move(h));
    }

    void drain() {
        if (buffer.empty()) buffer.resize(kMaxDatagram);
        for (int i = 0; i < kDrainPerPass && inner->ready_to_read(); ++i) {
            net_address *from = nullptr;
            const int n = inner->read(buffer.data(), kMaxDatagram, &from);
            // A result of 0 ends the pass only without a sender; with one it is an empty datagram
            // and is treated like the others.
            if (n < 0 || (n == 0 && !from)) break;
            ++owner.seen.arrived;
            if (draw(owner.config.loss_ppm)) {
                ++owner.seen.dropped;
                delete from;
                continue;
            }
            const bool twice = draw(owner.config.dup_ppm);
            // Each queue entry deletes or hands over its own address, so the second entry needs a
            // copy.
            net_address *copy = twice && from ? from->copy() : nullptr;
            hold(buffer.data(), n, from);
            if (twice) {
                ++owner.seen.duplicated;
                hold(buffer.data(), n, copy);
            }
        }
    }

    fault_protocol &owner;
    net_socket *inner;
    const bool datagram;
    bool read_sel = false, write_sel = false;
    uint64_t random_state;
    uint64_t arrivals = 0;
    std::deque<held> queue;
    std::vector<uint8_t> buffer;
};

fault_protocol::fault_protocol(net_protocol &inner, const fault_settings &settings, uint64_t (*clock_ms)())
    : inner(inner), config(settings), clock_ms(clock_ms ? clock_ms : sdl_ms) {}

fault_protocol::~fault_protocol() = default;

uint64_t fault_protocol::now() const { return clock_ms(); }

net_socket *fault_protocol::wrap(net_socket *s, bool datagram) {
    return new fault_socket(*this, s, datagram, ++sockets_made);
}

net_socket *fault_protocol::connect_to_server(const net_address *address, net_socket::socket_type type) {
    net_socket *s = inner.connect_to_server(address, type);
    return s ? wrap(s, type == net_socket::SOCKET_DATAGRAM) : nullptr;
}

net_socket *fault_protocol::create_listen_socket(int port, net_socket::socket_type type) {
    net_socket *s = inner.create_listen_socket(port, type);
    return s ? wrap(s, type == net_socket::SOCKET_DATAGRAM) : nullptr;
}

int fault_protocol::select(bool block) {
    for (;;) {
        // Its count is discarded because it would include datagrams that are still being held.
        inner.select(false);  // the inner transport's own duties
        int count = 0;
        for (fault_socket *s : live)
            if (s->counts_in_select()) ++count;
        if (!block || count) return count;
        // A held datagram becomes due by the clock alone, with no event on the inner socket to
        // wake on, so a blocking call polls.
        SDL_Delay(1);
    }
}

net_protocol *apply_test_faults(net_protocol *chosen) {
    const char *text = std::getenv("FEROX_TEST_NETFAULTS");
    if (!chosen || !text) return chosen;
    // One wrapper per transport, never replaced: a socket must not outlive
    // the wrapper that made it.
    static std::vector<std::unique_ptr<fault_protocol>> wrappers;
    // A repeated call with the same transport gets the same wrapper, without reading the settings
    // or logging again.
    for (auto &w : wrappers)
        if (&w->wrapped() == chosen) return w.get();
    fault_settings settings;
    std::string why;
    if (!parse_fault_settings(text, settings, why)) {
        std::fprintf(stderr, "FEROX_TEST_NETFAULTS: %s\n", why.c_str());
        std::exit(2);
    }
    wrappers.push_back(std::make_unique<fault_protocol>(*chosen, settings));
    net_log(kModule, "Test network faults on %s: seed=%llu loss=%u ppm dup=%u ppm delay=%d ms jitter=%d ms",
            chosen->name(), static_cast<unsigned long long>(settings.seed), settings.loss_ppm, settings.dup_ppm,
            settings.delay_ms, settings.jitter_ms);
    return wrappers.back().get();
}

}  // namespace ferox
