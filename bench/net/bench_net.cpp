// The TCP/UDP transport's service pass: select(false) over the sockets of
// a full host (the listening socket, the game's datagram socket, 32 client
// streams and 6 file streams, 40 in all), marked read-selectable as the
// game marks them, with nothing waiting and with a byte waiting on every
// stream; and a stream's `ready(n)` on a message that is already gathered
// and on one that is still short.  Runs in a network namespace of its own
// where it may (as root), else on the machine's loopback.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "net/tcpip.h"

namespace {

using namespace ferox;

void private_loopback() {
    if (unshare(CLONE_NEWNET) != 0) return;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &req) == 0) {
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
        ioctl(fd, SIOCSIFFLAGS, &req);
    }
    if (fd >= 0) close(fd);
}

struct host_sockets {
    std::unique_ptr<net_socket> listener, game;
    std::vector<std::unique_ptr<net_socket>> ours, theirs;
    bool ok = false;

    explicit host_sockets(int port) {
        if (!tcpip.installed()) return;
        listener.reset(tcpip.create_listen_socket(port, net_socket::SOCKET_STREAM));
        game.reset(tcpip.create_listen_socket(port + 1, net_socket::SOCKET_DATAGRAM));
        if (!listener || !game) return;
        listener->read_selectable();
        game->read_selectable();
        const char *text = "127.0.0.1";
        std::unique_ptr<net_address> to(tcpip.get_node_address(text, port, 0));
        if (!to) return;
        for (int i = 0; i < 38; ++i) {
            theirs.emplace_back(tcpip.connect_to_server(to.get(), net_socket::SOCKET_STREAM));
            net_address *peer = nullptr;
            net_socket *s = nullptr;
            for (int tries = 0; tries < 1000 && !s; ++tries) {
                s = listener->accept(peer);
                if (!s) SDL_Delay(1);
            }
            delete peer;
            if (!s || !theirs.back()) return;
            s->read_selectable();
            ours.emplace_back(s);
        }
        ok = true;
    }
};

void BM_SelectIdleHost(benchmark::State &state) {
    host_sockets h(47100);
    if (!h.ok) {
        state.SkipWithError("could not make the sockets");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(tcpip.select(false));
    state.counters["selectable"] = static_cast<double>(2 + h.ours.size());
}
BENCHMARK(BM_SelectIdleHost);

void BM_SelectBusyHost(benchmark::State &state) {
    host_sockets h(47200);
    if (!h.ok) {
        state.SkipWithError("could not make the sockets");
        return;
    }
    for (auto &t : h.theirs) t->write("x", 1, nullptr);
    SDL_Delay(20);
    int ready = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ready = tcpip.select(false));
    state.counters["ready"] = ready;
}
BENCHMARK(BM_SelectBusyHost);

void BM_StreamReadyGathered(benchmark::State &state) {
    host_sockets h(47300);
    if (!h.ok) {
        state.SkipWithError("could not make the sockets");
        return;
    }
    h.theirs[0]->write("abcdefgh", 8, nullptr);
    SDL_Delay(20);
    for (auto _ : state) benchmark::DoNotOptimize(h.ours[0]->ready(8));
}
BENCHMARK(BM_StreamReadyGathered);

void BM_StreamReadyShort(benchmark::State &state) {
    host_sockets h(47400);
    if (!h.ok) {
        state.SkipWithError("could not make the sockets");
        return;
    }
    tcpip.limits.stall_ms = 1 << 30;  // never given up while measured
    h.theirs[0]->write("abc", 3, nullptr);
    SDL_Delay(20);
    for (auto _ : state) benchmark::DoNotOptimize(h.ours[0]->ready(8));
}
BENCHMARK(BM_StreamReadyShort);

}  // namespace

int main(int argc, char **argv) {
    private_loopback();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
