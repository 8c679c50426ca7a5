// Local-network discovery of the TCP/UDP transport: a host answers the
// queries of players looking for a game, a searching player collects the
// answers.  The datagrams carry no framing and no terminating NUL:
//   query   the 19 bytes "I wanna play FEROX!", broadcast to the discovery
//           port and sent to the loopback address (or to each local IPv4
//           address) at that port;
//   answer  "Yes!", ".", then the host's description, sent from the host's
//           discovery port to the sender of the query.
// The duties that fall between calls (answering a waiting query, taking a
// waiting answer) are served by every select pass.
//
// A host answers only a query of exactly those bytes, at most a few times
// per second to one sender, and never with more description than a
// searcher keeps, so that it cannot be used to multiply traffic towards a
// forged sender.  A searcher strips what is not printable from the texts it
// hands out, since they come from any machine on the network.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/net_log.h"
#include "net/tcpip.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/net/tcpip_discovery.cpp";
constexpr char kQuery[] = "I wanna play FEROX!";
constexpr int kQueryLength = sizeof kQuery - 1;
constexpr char kAnswerHead[] = "Yes!.";
constexpr int kAnswerHeadLength = sizeof kAnswerHead - 1;
constexpr int kMaxDatagram = 512;
// What start_notify accepts: the longest description an answer could hold.
constexpr int kMaxDescription = kMaxDatagram - kAnswerHeadLength;
// What a searcher keeps of a description; more is never sent.
constexpr int kKeptDescription = 255;
// Answers to one sender within one second; queries beyond are dropped.
constexpr int kAnswersPerSecond = 4;
// Senders remembered by the answer limit; the oldest is forgotten first.
constexpr size_t kRememberedSenders = 64;

uint64_t (*discovery_clock)() = nullptr;

uint64_t discovery_now() { return discovery_clock ? discovery_clock() : SDL_GetTicks(); }

// Resolves a numeric address; null when the library refuses it.
NET_Address *resolve_numeric(const char *text, int limit_ms) {
    NET_Address *a = NET_ResolveHostname(text);
    if (!a) return nullptr;
    if (NET_WaitUntilResolved(a, std::max(0, limit_ms)) != NET_SUCCESS) {
        NET_UnrefAddress(a);
        return nullptr;
    }
    return a;
}

}  // namespace

struct tcpip_protocol::discovery_state {
    struct responder {
        sdl_datagram_socket *socket = nullptr;  // owned
        ip_address *target = nullptr;           // owned; gets a copy of every query
        bool broadcast = false;
        bool broadcast_failing = false;  // logged once until a broadcast goes out again
    };
    struct found_host {
        ip_address *address = nullptr;  // owned: the host and the port the answer came from
        char description[256] = {};
    };
    struct sender_count {
        NET_Address *host = nullptr;  // a reference of our own
        uint64_t since = 0;           // start of the one-second window
        int answers = 0;
    };

    sdl_datagram_socket *notify = nullptr;  // owned; null while not answering
    int notify_port = 0;
    uint8_t answer[kMaxDatagram] = {};
    int answer_length = 0;
    std::vector<responder> responders;
    std::vector<found_host> found;     // newest first
    std::vector<found_host> returned;  // newest first
    std::vector<sender_count> senders;

    ~discovery_state() {
        delete notify;
        for (responder &r : responders) {
            delete r.socket;
            delete r.target;
        }
        clear_hosts();
        for (sender_count &s : senders) NET_UnrefAddress(s.host);
    }

    void clear_hosts() {
        for (found_host &h : found) delete h.address;
        for (found_host &h : returned) delete h.address;
        found.clear();
        returned.clear();
    }

    bool known(const ip_address &who) const {
        for (const found_host &h : found)
            if (h.address->equal(&who)) return true;
        for (const found_host &h : returned)
            if (h.address->equal(&who)) return true;
        return false;
    }

    // Whether one more answer to this host keeps within the limit (and
    // counts it).
    bool may_answer(NET_Address *host) {
        const uint64_t now = discovery_now();
        for (sender_count &s : senders) {
            if (NET_CompareAddresses(s.host, host) != 0) continue;
            if (now - s.since >= 1000) {
                s.since = now;
                s.answers = 0;
            }
            if (s.answers >= kAnswersPerSecond) return false;
            s.answers++;
            return true;
        }
        if (senders.size() >= kRememberedSenders) {
            auto oldest = std::min_element(senders.begin(), senders.end(),
                                           [](const sender_count &a, const sender_count &b) { return a.since < b.since; });
            NET_UnrefAddress(oldest->host);
            senders.erase(oldest);
        }
        senders.push_back({NET_RefAddress(host), now, 1});
        return true;
    }
};

tcpip_protocol::discovery_state &tcpip_protocol::discovery() {
    if (!discovery_) discovery_ = new discovery_state;
    return *discovery_;
}

void tcpip_protocol::set_discovery_clock(uint64_t (*clock)()) { discovery_clock = clock; }

net_socket *tcpip_protocol::start_notify(int port, const void *data, int length) {
    end_notify();
    if (length < 0 || length > kMaxDescription || (length > 0 && !data)) return nullptr;
    if (static_cast<unsigned>(port) > 65535u || !ensure_initialized()) return nullptr;
    discovery_state &d = discovery();
    // A searcher keeps the description up to its first NUL and at most 255
    // bytes of it: the rest would only make the answer larger.
    const auto *text = static_cast<const uint8_t *>(data);
    int kept = 0;
    while (kept < length && kept < kKeptDescription && text[kept] != 0) kept++;
    std::memcpy(d.answer, kAnswerHead, kAnswerHeadLength);
    if (kept > 0) std::memcpy(d.answer + kAnswerHeadLength, text, static_cast<size_t>(kept));

    auto *s = new sdl_datagram_socket(static_cast<unsigned short>(port), false, nullptr, nullptr);
    if (!s->usable()) {
        delete s;
        net_log(kModule, "Unable to answer discovery on port %d: %s", port, SDL_GetError());
        return nullptr;
    }
    s->read_selectable();
    d.notify = s;
    d.notify_port = port;
    d.answer_length = kAnswerHeadLength + kept;
    return s;
}

void tcpip_protocol::end_notify() {
    if (!discovery_) return;
    delete discovery_->notify;
    discovery_->notify = nullptr;
    discovery_->answer_length = 0;
}

int tcpip_protocol::handle_notification() {
    if (!discovery_ || !discovery_->notify) return 0;
    discovery_state &d = *discovery_;
    if (!d.notify->ready_to_read()) return 0;
    uint8_t buffer[kMaxDatagram];
    net_address *from = nullptr;
    const int n = d.notify->read(buffer, sizeof buffer, &from);
    auto *sender = dynamic_cast<ip_address *>(from);
    if (sender && sender->library_address() && n == kQueryLength &&
        std::memcmp(buffer, kQuery, kQueryLength) == 0 && d.may_answer(sender->library_address()))
        d.notify->write(d.answer, d.answer_length, sender);
    delete from;
    return 1;
}

bool tcpip_protocol::create_responders() {
    discovery_state &d = discovery();
    if (!d.responders.empty()) return true;
    if (!ensure_initialized()) return false;
    using responder = discovery_state::responder;

    // One socket on every local address, broadcasting, with a copy of each
    // query to the loopback address (a host on this machine).
    auto *s = new sdl_datagram_socket(0, true, nullptr, nullptr);
    if (s->usable()) {
        NET_Address *lo = resolve_numeric("127.0.0.1", limits.resolve_ms);
        s->read_selectable();
        d.responders.push_back(responder{s, lo ? new ip_address(lo, 0, false) : nullptr, true});
        return true;
    }
    delete s;

    // Else one socket per local IPv4 address, each also sending to its own
    // address.
    int count = 0;
    NET_Address **list = NET_GetLocalAddresses(&count);
    for (int i = 0; list && i < count; i++) {
        const char *text = list[i] ? NET_GetAddressString(list[i]) : nullptr;
        if (!text || std::strchr(text, ':') || std::strncmp(text, "127.", 4) == 0) continue;
        auto *one = new sdl_datagram_socket(0, true, nullptr, list[i]);
        if (!one->usable()) {
            delete one;
            continue;
        }
        one->read_selectable();
        d.responders.push_back(responder{one, new ip_address(list[i], 0, true), true});
    }
    if (list) NET_FreeLocalAddresses(list);

    // Else only the loopback address, without broadcasting.
    if (d.responders.empty()) {
        if (NET_Address *lo = resolve_numeric("127.0.0.1", limits.resolve_ms)) {
            auto *plain = new sdl_datagram_socket(0, false, nullptr, nullptr);
            if (plain->usable()) {
                plain->read_selectable();
                d.responders.push_back(responder{plain, new ip_address(lo, 0, false), false});
            } else {
                delete plain;
                NET_UnrefAddress(lo);
            }
        }
    }
    return !d.responders.empty();
}

int tcpip_protocol::handle_responder(net_socket *socket) {
    auto *s = dynamic_cast<sdl_datagram_socket *>(socket);
    if (!s || !discovery_ || !s->ready_to_read()) return 0;
    discovery_state &d = *discovery_;
    uint8_t buffer[kMaxDatagram];
    net_address *from = nullptr;
    const int n = s->read(buffer, sizeof buffer, &from);
    auto *sender = dynamic_cast<ip_address *>(from);
    const bool answer = n > 4 && std::memcmp(buffer, kAnswerHead, kAnswerHeadLength) == 0;
    // Our own answer, heard because this machine announces while it
    // searches: not a game to join.
    const bool own = d.notify && n == d.answer_length && std::memcmp(buffer, d.answer, static_cast<size_t>(n)) == 0 &&
                     sender && sender->get_port() == d.notify_port;
    if (!sender || !sender->library_address() || !answer || own || d.known(*sender)) {
        delete from;
        return 1;
    }
    discovery_state::found_host h;
    h.address = sender;
    // What is kept: up to the first NUL, at most 255 bytes, printable codes
    // only.
    int kept = 0;
    for (int i = kAnswerHeadLength; i < n && i < kAnswerHeadLength + kKeptDescription; i++) {
        if (buffer[i] == 0) break;
        if (buffer[i] >= 32 && buffer[i] < 127) h.description[kept++] = static_cast<char>(buffer[i]);
    }
    h.description[kept] = 0;
    const char *text = NET_GetAddressString(sender->library_address());
    if (text && kept <= 251) {
        std::string tail = std::string(" (") + text + ")";
        const size_t room = static_cast<size_t>(kKeptDescription - kept);
        std::memcpy(h.description + kept, tail.data(), std::min(room, tail.size()));
        h.description[kept + std::min(room, tail.size())] = 0;
    }
    d.found.insert(d.found.begin(), h);
    return 1;
}

int tcpip_protocol::handle_responder() {
    if (!discovery_) return 0;
    int served = 0;
    // The list does not change while answers are taken.
    for (size_t i = 0; i < discovery_->responders.size(); i++)
        served += handle_responder(discovery_->responders[i].socket);
    return served;
}

net_address *tcpip_protocol::find_address(int port, char *name) {
    // A host that searches keeps announcing its game: its own answers are
    // recognised and left out.
    if (!create_responders()) return nullptr;
    discovery_state &d = *discovery_;
    handle_responder();

    if (static_cast<unsigned>(port) <= 65535u) {
        for (discovery_state::responder &r : d.responders) {
            // The copy to the target goes first: where broadcasting is
            // refused (a machine with only loopback), a host on this machine
            // is still found, and the refusal does not stop the socket.
            if (r.target && r.target->set_port(port)) r.socket->write(kQuery, kQueryLength, r.target);
            if (r.broadcast && r.socket->handle) {
                if (NET_SendDatagram(r.socket->handle, nullptr, static_cast<Uint16>(port), kQuery, kQueryLength)) {
                    r.broadcast_failing = false;
                } else if (!r.broadcast_failing) {
                    r.broadcast_failing = true;
                    net_log(kModule, "Discovery broadcast refused: %s", SDL_GetError());
                }
            }
        }
    }

    if (d.found.empty()) return nullptr;
    discovery_state::found_host h = d.found.front();
    d.found.erase(d.found.begin());
    d.returned.insert(d.returned.begin(), h);
    if (name) std::snprintf(name, 256, "%s", h.description);
    return h.address->copy();
}

void tcpip_protocol::reset_find_list() {
    if (discovery_) discovery_->clear_hosts();
}

void tcpip_protocol::free_responders() {
    // The last of cleanup's steps: nothing of discovery is left.
    delete discovery_;
    discovery_ = nullptr;
}

}  // namespace ferox
