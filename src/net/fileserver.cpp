// The host's file server: the streams whose first byte asks for a file, the
// checksum table or the start-up script name.  Nothing here waits for a
// peer; see remote_files.h for what is served and the bytes on the wire.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "net/gserver.h"
#include "net/protocol.h"
#include "net/remote_files.h"
#include "screens/multiplayer.h"
#include "shell/packet.h"
#include "world/crc.h"
#include "world/loader.h"

namespace ferox {

namespace {

bool is_network_file(const char *name) {
    return std::strcmp(name, "netstart.spe") == 0 || std::strcmp(name, "#net_crc") == 0 ||
           std::strcmp(name, kLevelSetFile) == 0;
}

// Where the host keeps a name it serves: the network files (the snapshot,
// the checksum table and the level set its set-up screen wrote) in the save
// directory, everything else in the data directory.
std::string served_path(const char *name) {
    const char *prefix = is_network_file(name) ? get_save_filename_prefix() : get_filename_prefix();
    return prefix ? std::string(prefix) + name : std::string(name);
}

// Opens a regular file for reading without following it into a device or a
// pipe (which could block the host); -1 with errno set.
int open_served(const char *name) {
    const std::string path = served_path(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Appends one line to "open.log" in the save directory, unless it has
// reached its size limit.
void log_open(const char *name, int fd) {
    FILE *log = prefix_fopen("open.log", "ab");
    if (!log) return;
    std::fseek(log, 0, SEEK_END);
    if (std::ftell(log) < kMaxOpenLogBytes)
        std::fprintf(log, "open file %s, fd=%d\n", escape_log_name(name).c_str(), fd);
    std::fclose(log);
}

void deny() { std::fprintf(stderr, "(denied)\n"); }

}  // namespace

bool secure_filename(const char *name) {
    if (!name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name[1] == ':') return false;
    if (std::strchr(name, '\\')) return false;
    for (const char *p = name;;) {
        const char *slash = std::strchr(p, '/');
        const size_t n = slash ? static_cast<size_t>(slash - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!slash) break;
        p = slash + 1;
    }
    return true;
}

std::string escape_log_name(const char *name) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        if (*p < 0x20 || *p > 0x7e || *p == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

struct file_manager::nfs_client {
    nfs_client(net_socket *socket, net_address *peer, nfs_client *next)
        : socket(socket), peer(peer), next(next) {
        socket->read_selectable();
    }
    ~nfs_client() {
        delete socket;
        delete peer;
        if (fd >= 0) ::close(fd);
    }
    nfs_client(const nfs_client &) = delete;
    nfs_client &operator=(const nfs_client &) = delete;

    enum stage_t { lengths, names, idle, argument };

    net_socket *socket;  // owned
    net_address *peer;   // owned, may be null
    int fd = -1;
    nfs_client *next;
    int32_t size = 0;
    stage_t stage = lengths;
    int name_length = 0, mode_length = 0;
    int command = 0;
};

bool file_manager::may_serve(const char *name, const net_address *peer) const {
    if (std::strcmp(name, "#net_crc") == 0) return true;
    if (std::strcmp(name, "netstart.spe") == 0) {
        // The snapshot holds every player's identity: only for machines
        // that joined.
        auto *server = dynamic_cast<game_server *>(game_face);
        if (!server || !peer) return false;
        for (auto *c = server->first_client(); c; c = c->next)
            if (c->address && c->address->equal(peer) && !c->has(game_server::MARKED)) return true;
        return false;
    }
    // The level set is the one save file a client's copy of the host's
    // scripts reads; it holds only the level names the host chose, and the
    // scripts read it while they load, before the join handshake.
    if (std::strcmp(name, kLevelSetFile) == 0) return true;
    if (is_reserved_save_name(name)) return false;
    return crc_manager.find_filenumber(name) >= 0 || served.count(name) != 0;
}

void file_manager::note_served(const char *name) {
    if (name && secure_filename(name) && !is_network_file(name) && std::strlen(name) <= kMaxRemoteName)
        served.insert(name);
}

int file_manager::client_count() const {
    int n = 0;
    for (nfs_client *c = clients; c; c = c->next) n++;
    return n;
}

bool file_manager::take_stream(int type, net_socket *stream, net_address *peer) {
    if (type == '2') {
        add_nfs_client(stream, peer);
        return true;
    }
    if (type == '4') {
        // The table is written again only when it has grown since: peers
        // asking again and again cost the host nothing more.
        uint8_t ok = 1;
        if (crc_written_total != crc_manager.total() || access(served_path("#net_crc").c_str(), R_OK) != 0) {
            ok = crc_manager.write_crc_file("#net_crc") ? 1 : 0;
            crc_written_total = ok ? crc_manager.total() : -1;
        }
        stream->write(&ok, 1);
        delete stream;
        delete peer;
        return true;
    }
    if (type == '5') {
        // A name that does not fit the length byte is not sent at all.
        const size_t n = std::strlen(lsf);
        if (n <= static_cast<size_t>(kMaxRemoteName)) {
            uint8_t answer[1 + kMaxRemoteName + 1];
            answer[0] = static_cast<uint8_t>(n + 1);
            std::memcpy(answer + 1, lsf, n + 1);
            stream->write(answer, static_cast<int>(n + 2));
        }
        delete stream;
        delete peer;
        return true;
    }
    return false;
}

void file_manager::add_nfs_client(net_socket *stream, net_address *peer) {
    clients = new nfs_client(stream, peer, clients);
    // The request usually came with the first byte.
    if (!advance(clients)) drop(clients);
}

void file_manager::drop(nfs_client *c) {
    for (nfs_client **p = &clients; *p; p = &(*p)->next) {
        if (*p == c) {
            *p = c->next;
            delete c;
            return;
        }
    }
}

void file_manager::drop_all_clients() {
    while (clients) {
        nfs_client *next = clients->next;
        delete clients;
        clients = next;
    }
}

void file_manager::process_net() {
    for (nfs_client *c = clients; c;) {
        nfs_client *next = c->next;
        if (c->socket->error() || !advance(c)) drop(c);
        c = next;
    }
}

int file_manager::advance(nfs_client *c) {
    net_socket &s = *c->socket;
    switch (c->stage) {
    case nfs_client::lengths: {
        const int r = s.ready(2);
        if (r <= 0) return r == 0;
        uint8_t b[2];
        if (s.read(b, 2) != 2) return 0;
        c->name_length = b[0];
        c->mode_length = b[1];
        if (c->name_length < 2 || c->mode_length < 1 || c->mode_length > kMaxRemoteMode + 1) {
            deny();
            return 0;
        }
        c->stage = nfs_client::names;
        [[fallthrough]];
    }
    case nfs_client::names: {
        const int r = s.ready(c->name_length + c->mode_length);
        if (r <= 0) return r == 0;
        return finish_open(c);
    }
    case nfs_client::idle: {
        // A client that does not take its answers gets no new ones.
        if (!s.ready_to_read() || !s.ready_to_write()) return 1;
        const int r = s.ready(1);
        if (r <= 0) return r == 0;
        uint8_t command = 0;
        if (s.read(&command, 1) != 1) return 0;
        if (command != 2 && command != 4) return process_nfs_command(c, command);
        c->command = command;
        c->stage = nfs_client::argument;
        [[fallthrough]];
    }
    case nfs_client::argument: {
        const int r = s.ready(4);
        if (r <= 0) return r == 0;
        c->stage = nfs_client::idle;
        return process_nfs_command(c, c->command);
    }
    }
    return 0;
}

int file_manager::finish_open(nfs_client *c) {
    char name[256] = {}, mode[kMaxRemoteMode + 1] = {};
    net_socket &s = *c->socket;
    if (s.read(name, c->name_length) != c->name_length || s.read(mode, c->mode_length) != c->mode_length) return 0;
    // Each text ends at its last byte, and only there.
    const bool well_formed = std::memchr(name, 0, static_cast<size_t>(c->name_length)) == name + c->name_length - 1 &&
                             std::memchr(mode, 0, static_cast<size_t>(c->mode_length)) == mode + c->mode_length - 1;
    // Read modes only: nothing a peer asks for creates or changes a file.
    const bool reading = well_formed && !std::strpbrk(mode, "wWaA+");
    if (!reading || !secure_filename(name) || !may_serve(name, c->peer)) {
        deny();
        return 0;
    }
    c->fd = open_served(name);
    log_open(name, c->fd);
    uint8_t answer[8];
    if (c->fd < 0) {
        put32(answer, -1);
        s.write(answer, 4);
        return 0;
    }
    struct stat st{};
    if (fstat(c->fd, &st) != 0) return 0;
    c->size = static_cast<int32_t>(st.st_size);
    put32(answer, c->fd);
    put32(answer + 4, c->size);
    if (s.write(answer, 8) != 8) return 0;
    c->stage = nfs_client::idle;
    return 1;
}

int file_manager::process_nfs_command(nfs_client *c, int command) {
    net_socket &s = *c->socket;
    uint8_t arg[4] = {};
    if ((command == 2 || command == 4) && s.read(arg, 4) != 4) return 0;
    switch (command) {
    case 1:
        return 0;
    case 2: {
        const int32_t count = get32(arg);
        if (count < 0 || count > kMaxRemoteRead) return 0;
        const off_t here = lseek(c->fd, 0, SEEK_CUR);
        if (here < 0) return 0;
        const long left = here < c->size ? static_cast<long>(c->size - here) : 0;
        const long n = count < left ? count : left;
        std::vector<uint8_t> answer(static_cast<size_t>(n) + 4);
        long got = 0;
        while (got < n) {
            const ssize_t r = ::read(c->fd, answer.data() + 4 + got, static_cast<size_t>(n - got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return 0;
            if (r == 0) break;
            got += r;
        }
        put32(answer.data(), static_cast<int32_t>(got));
        const int total = static_cast<int>(got + 4);
        return s.write(answer.data(), total) == total;
    }
    case 4: {
        const off_t to = lseek(c->fd, get32(arg), SEEK_SET);
        uint8_t answer[4];
        put32(answer, to < 0 || to > INT32_MAX ? -1 : static_cast<int32_t>(to));
        return s.write(answer, 4) == 4;
    }
    case 6: {
        const off_t here = lseek(c->fd, 0, SEEK_CUR);
        uint8_t answer[4];
        put32(answer, here < 0 || here > INT32_MAX ? -1 : static_cast<int32_t>(here));
        return s.write(answer, 4) == 4;
    }
    default:
        std::fprintf(stderr, "net driver : bad command from nfs client\n");
        return 0;
    }
}

}  // namespace ferox
