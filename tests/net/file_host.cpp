// A host that only serves files, for the remote-file tests: it runs the
// game's own dispatch of incoming streams and the file server on the TCP/UDP
// transport, in a process of its own, until it is stopped or its time is up.
//
//   net_file_host DATA SAVE PORT STALL_MS SECONDS LSF NAME...
//
// NAME... are the names of the host's checksum table.  "ready" on standard
// output once it listens.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/file.h"
#include "net/exchange.h"
#include "net/innet.h"
#include "net/protocol.h"
#include "net/remote_files.h"
#include "net/tcpip.h"
#include "world/crc.h"
#include "world/loader.h"

int main(int argc, char **argv) {
    using namespace ferox;
    // The test stops reading the log once the host is ready.
    signal(SIGPIPE, SIG_IGN);
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s DATA SAVE PORT STALL_MS SECONDS LSF NAME...\n", argv[0]);
        return 2;
    }
    set_filename_prefix((std::string(argv[1]) + "/").c_str());
    set_save_filename_prefix((std::string(argv[2]) + "/").c_str());
    const int port = std::atoi(argv[3]);
    tcpip.limits.stall_ms = std::atoi(argv[4]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[5]));
    std::snprintf(lsf, sizeof lsf, "%s", argv[6]);
    for (int i = 7; i < argc; i++) crc_manager.get_filenumber(argv[i]);

    if (!tcpip.installed()) return 3;
    prot = &tcpip;
    comm_sock = prot->create_listen_socket(port, net_socket::SOCKET_STREAM);
    if (!comm_sock) return 4;
    comm_sock->read_selectable();
    start_file_manager(argc, argv, prot);
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < until) {
        service_net_request();
        usleep(1000);
    }
    kill_net();
    return 0;
}
