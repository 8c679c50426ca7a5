// A peer's streams to the host's file server.  The input is a first byte
// (what the stream asks for) and then chunks, each a length byte and that
// many bytes, sent one per service pass; then the peer goes away.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mem_transport.h"
#include "media/file.h"
#include "net/innet.h"
#include "net/remote_files.h"
#include "world/crc.h"

namespace {

using namespace ferox;

struct world {
    test::mem_network net;
    test::mem_protocol host{net, "10.0.0.1", "host"};
    test::mem_protocol peer{net, "10.0.0.2", "peer"};
    std::unique_ptr<net_socket> listener;

    world() {
        char dir[] = "/tmp/ferox-fuzz-files-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        const std::string root = dir;
        std::filesystem::create_directories(root + "/data/levels");
        std::filesystem::create_directories(root + "/save");
        std::ofstream(root + "/data/levels/a.spe") << std::string(5000, 'x');
        std::ofstream(root + "/data/b.lsp") << "(setq b 1)";
        set_filename_prefix((root + "/data/").c_str());
        set_save_filename_prefix((root + "/save/").c_str());
        crc_manager.get_filenumber("levels/a.spe");
        crc_manager.get_filenumber("b.lsp");
        prot = &host;
        listener.reset(host.create_listen_socket(20202, net_socket::SOCKET_STREAM));
        start_file_manager(0, nullptr, prot);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static world w;
    if (size < 1) return 0;
    test::mem_address to("10.0.0.1", 20202);
    std::unique_ptr<net_socket> ours(w.peer.connect_to_server(&to, net_socket::SOCKET_STREAM));
    net_address *from = nullptr;
    net_socket *theirs = w.listener->accept(from);
    if (!theirs) return 0;
    if (!fman->take_stream(data[0], theirs, from)) {
        delete theirs;
        delete from;
    }
    size_t at = 1;
    uint8_t sink[4096];
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        if (n) ours->write(data + at + 1, static_cast<int>(n));
        at += 1 + n;
        fman->process_net();
        while (ours->ready(1) == 1 && ours->read(sink, 1) == 1) {
        }
    }
    ours.reset();
    fman->process_net();
    if (fman->client_count() != 0) std::abort();  // a peer that left is never kept
    return 0;
}
