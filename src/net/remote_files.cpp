// The client's half of remote files: the file stream that picks the local
// copy, a memory copy or the host's file, the handle interface, attaching
// to a file server, and the host's start-up script name.
#include "net/remote_files.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "bindings/services.h"
#include "net/innet.h"
#include "net/net_log.h"
#include "net/protocol.h"
#include "world/crc.h"
#include "world/services.h"

namespace ferox {

// Null while no manager runs. The NF_ functions test both this and prot before using it, so they
// may be called at any time.
file_manager *fman = nullptr;
// The host's checksums, present once set_file_server has loaded them. While this is null, nfs_file
// compares nothing and sends names opened for reading straight to open_remote.
CrcManager *net_crcs = nullptr;

namespace {

constexpr const char *kModule = "/src/src/innet";

// "+" counts too: the host serves read modes only, so an update mode could
// never be opened remotely.
bool writing_mode(const char *mode) { return std::strpbrk(mode, "aAwW+") != nullptr; }

// Reads exactly n bytes; false when the stream failed or came short.
bool read_exact(net_socket *s, void *buffer, int n) { return s->read(buffer, n) == n; }

}  // namespace

// Calling this again replaces the manager: deleting the old one closes its remote files and
// forgets its default server, so handles given out before no longer resolve.
void start_file_manager(int argc, char **argv, net_protocol *transport) {
    net_log(kModule, "Initializing file manager");
    delete fman;
    fman = new file_manager(argc, argv, transport);
}

// Both globals are set back to null because later opens test them: NF_open_file then answers -2
// and files come from this machine. An nfs_file that outlives the manager may still be read or
// closed, as the NF_ functions just return 0.
void end_file_manager() {
    if (fman) {
        net_log(kModule, "Cleaning up file manager");
        delete fman;
        fman = nullptr;
    }
    if (net_crcs) {
        net_crcs->clean_up();
        delete net_crcs;
        net_crcs = nullptr;
    }
}

// --- The client's open remote files --------------------------------------------

struct file_manager::remote_file {
    // Performs the whole opening exchange. There is no error result: a null socket afterwards
    // means the open failed, and the creator must test for it.
    remote_file(net_socket *stream, const char *file, const char *mode, remote_file *next);
    ~remote_file() { delete socket; }
    remote_file(const remote_file &) = delete;
    remote_file &operator=(const remote_file &) = delete;

    long read(void *buffer, size_t count);
    long seek(long offset);
    long tell();
    // Ends the stream with the reason on standard error; every later
    // operation fails.
    void fail(const char *why);

    net_socket *socket;  // owned; null once the stream failed
    // The stream's descriptor, taken at construction. It stays the lookup key after the socket is
    // gone, so a failed file can still be found and closed.
    int handle;
    // What the host reported at opening; it is not asked for again, so a file that grows on the
    // host keeps its old size here.
    int32_t size = 0;
    remote_file *next;
    std::string name;
};

// Sends the request type '2', the two lengths, then the name and mode with their terminating
// zeros. For "a.spe" and "rb" the length bytes are 6 and 3, and the request is 3 + 6 + 3 = 12
// bytes. The buffer is fixed and nothing is checked here: the caller must already have held the
// name to kMaxRemoteName and the mode to kMaxRemoteMode, as rf_open_file does.
file_manager::remote_file::remote_file(net_socket *stream, const char *file, const char *mode, remote_file *next)
    : socket(stream), handle(stream->get_fd()), next(next), name(file) {
    const size_t n = std::strlen(file), m = std::strlen(mode);
    uint8_t request[3 + kMaxRemoteName + 1 + kMaxRemoteMode + 1];
    request[0] = '2';
    request[1] = static_cast<uint8_t>(n + 1);
    request[2] = static_cast<uint8_t>(m + 1);
    std::memcpy(request + 3, file, n + 1);
    std::memcpy(request + 3 + n + 1, mode, m + 1);
    const int length = static_cast<int>(3 + n + 1 + m + 1);
    // One write: the request goes out as one segment.
    uint8_t answer[4];
    // The else chain matters: fail() deletes the socket, so no later step may run after it. The
    // host answers with two numbers. The first is tested just for its sign, negative meaning
    // refusal, and the second, the size, is read only if the first was accepted.
    if (socket->write(request, length) != length) fail("the host could not be reached");
    else if (!read_exact(socket, answer, 4)) fail("refused by the host");
    else if (get32(answer) < 0) fail("the host has no such file");
    else if (!read_exact(socket, answer, 4)) fail("the connection to the host was lost");
    else if ((size = get32(answer)) < 0) fail("the host gave a negative size");
}

// Harmless to call twice, since the first call leaves the socket null. The object itself stays in
// the manager's list until rf_close or the manager's destructor removes it.
void file_manager::remote_file::fail(const char *why) {
    if (!socket) return;
    std::fprintf(stderr, "Remote file %s: %s\n", escape_log_name(name.c_str()).c_str(), why);
    delete socket;
    socket = nullptr;
}

// Makes one request and may return less than count, so a caller wanting more must loop. A result
// of 0 stands for the end of the file, a count of zero and a failed stream alike.
long file_manager::remote_file::read(void *buffer, size_t count) {
    if (!socket || count == 0) return 0;
    const long ask = count > static_cast<size_t>(kMaxRemoteRead) ? kMaxRemoteRead : static_cast<long>(count);
    uint8_t request[5];
    // Commands on an open file are small binary numbers, unlike the character that opens the
    // connection: here the byte 2, there '2', which is 50 in ASCII. The count follows in four
    // bytes.
    request[0] = 2;
    put32(request + 1, static_cast<int32_t>(ask));
    if (socket->write(request, 5) != 5) {
        fail("the connection to the host was lost");
        return 0;
    }
    uint8_t answer[4];
    if (!read_exact(socket, answer, 4)) {
        fail("the connection to the host was lost");
        return 0;
    }
    const int32_t n = get32(answer);
    // The host's number decides how many bytes go into the caller's buffer, so it must lie within
    // what was asked before anything is read. After a wrong count the position in the stream is
    // unknown too, hence the whole stream is ended.
    if (n < 0 || n > ask) {
        fail("the host answered a read with more than was asked for");
        return 0;
    }
    if (n == 0) return 0;
    // All n bytes must be taken off the stream, or the next command would read file data as its
    // answer.
    if (!read_exact(socket, buffer, n)) {
        fail("the connection to the host was lost");
        return 0;
    }
    return n;
}

// Offsets count from the start of the file. The result is the host's own answer, passed on
// unchanged.
long file_manager::remote_file::seek(long offset) {
    if (!socket) return -1;
    // The offset travels in four bytes, and a larger one would be cut to a different position.
    // Such a call is refused without contacting the host, and the stream stays usable.
    if (offset < 0 || offset > INT32_MAX) return -1;
    uint8_t request[5];
    request[0] = 4;
    put32(request + 1, static_cast<int32_t>(offset));
    uint8_t answer[4];
    if (socket->write(request, 5) != 5 || !read_exact(socket, answer, 4)) {
        fail("the connection to the host was lost");
        return -1;
    }
    return get32(answer);
}

// The position is kept by the host, not here, so this costs a round trip.
long file_manager::remote_file::tell() {
    if (!socket) return -1;
    const uint8_t request = 6;
    uint8_t answer[4];
    if (socket->write(&request, 1) != 1 || !read_exact(socket, answer, 4)) {
        fail("the connection to the host was lost");
        return -1;
    }
    return get32(answer);
}

// --- The file manager ------------------------------------------------------------

file_manager::file_manager(int, char **, net_protocol *transport) : transport(transport) {}

// Deleting a remote_file closes its socket, and next has to be fetched before that. The transport
// is not deleted here.
file_manager::~file_manager() {
    drop_all_clients();
    while (remote_files) {
        remote_file *next = remote_files->next;
        delete remote_files;
        remote_files = next;
    }
    delete server;
}

// Keeps a copy, so the caller still owns its address. Null removes the default, after which names
// without a "//" prefix are answered with -2 and opened on this machine.
void file_manager::set_default_server(const net_address *address) {
    delete server;
    server = address ? address->copy() : nullptr;
}

file_manager::remote_file *file_manager::find_rf(int handle) const {
    for (remote_file *r = remote_files; r; r = r->next)
        if (r->handle == handle) return r;
    return nullptr;
}

// Returns a handle, -1 for a failure, or -2 when the caller should open the name locally. A name
// beginning with "//" chooses its own host; others go to the default server. The name is a
// reference because it is moved past the leading "//".
int file_manager::rf_open_file(const char *&name, const char *mode) {
    net_address *address = nullptr;
    if (name[0] == '/' && name[1] == '/') {
        name += 2;
        address = transport ? transport->get_node_address(name, kFileServerPort, 0) : nullptr;
        if (!address) {
            std::printf("could not get address for %s\n", escape_log_name(name).c_str());
            return -1;
        }
    } else if (server) {
        // A copy, so that both branches leave an address this function owns and can delete the
        // same way on the paths below.
        address = server->copy();
    } else {
        // No file server: every name is this machine's own.  The local
        // stream opens it (and reports its own failure); a probe with the
        // low-level open would miss the entries of the main archive.
        return *name ? -2 : -1;
    }
    // Keeps the request within the fixed buffer of the remote_file constructor. The name is
    // measured after its "//" has been removed.
    if (std::strlen(name) > static_cast<size_t>(kMaxRemoteName) || std::strlen(mode) > static_cast<size_t>(kMaxRemoteMode)) {
        std::fprintf(stderr, "Remote file %.60s...: the name or mode is too long\n", escape_log_name(name).c_str());
        delete address;
        return -1;
    }
    net_socket *stream = transport->connect_to_server(address, net_socket::SOCKET_STREAM);
    delete address;
    if (!stream) {
        std::fprintf(stderr, "unable to connect\n");
        return -1;
    }
    // The old list head is passed as next, but the file is linked only after its socket has been
    // tested, so a failed open never enters the list.
    auto *file = new remote_file(stream, name, mode, remote_files);
    if (!file->socket) {
        delete file;
        return -1;
    }
    remote_files = file;
    return file->handle;
}

// An unknown handle gives 0, which reads as the end of the file, whereas the seek, tell and size
// calls give -1.
long file_manager::rf_read(int handle, void *buffer, size_t count) {
    remote_file *r = find_rf(handle);
    if (!r) {
        std::fprintf(stderr, "Bad fd for remote file %d\n", handle);
        return 0;
    }
    return r->read(buffer, count);
}

long file_manager::rf_seek(int handle, long offset) {
    remote_file *r = find_rf(handle);
    if (!r) {
        std::fprintf(stderr, "Bad fd for remote file %d\n", handle);
        return -1;
    }
    return r->seek(offset);
}

long file_manager::rf_tell(int handle) {
    remote_file *r = find_rf(handle);
    if (!r) {
        std::fprintf(stderr, "Bad fd for remote file %d\n", handle);
        return -1;
    }
    return r->tell();
}

// Answered from the size stored at opening, without asking the host; -1 once the stream has
// failed.
long file_manager::rf_file_size(int handle) {
    remote_file *r = find_rf(handle);
    if (!r) {
        std::fprintf(stderr, "Bad fd for remote file %d\n", handle);
        return -1;
    }
    return r->socket ? r->size : -1;
}

// Walks the links rather than the files, so removing the first entry needs no special case.
// Returns 1 if the handle was found, otherwise 0.
int file_manager::rf_close(int handle) {
    for (remote_file **p = &remote_files; *p; p = &(*p)->next) {
        if ((*p)->handle == handle) {
            remote_file *r = *p;
            *p = r->next;
            delete r;
            return 1;
        }
    }
    std::fprintf(stderr, "Bad fd for remote file %d\n", handle);
    return 0;
}

// --- The handle interface ----------------------------------------------------------

int NF_open_file(const char *name, const char *mode) {
    // Without networking the answer is -2, not -1: nfs_file then opens the name on this machine,
    // so the same opener serves single play.
    if (!prot || !fman) return -2;
    // rf_open_file moves the pointer it is given; the copy keeps that inside this call.
    const char *cursor = name;
    return fman->rf_open_file(cursor, mode);
}

long NF_read(int handle, void *buffer, long count) {
    net_log(kModule, "Reading %ld bytes from network file handle: %d", count, handle);
    if (!prot || !fman || count <= 0) return 0;
    return fman->rf_read(handle, buffer, static_cast<size_t>(count));
}

long NF_seek(int handle, long offset) {
    net_log(kModule, "Seeking network file handle: %d to offset: %ld", handle, offset);
    if (!prot || !fman) return 0;
    return fman->rf_seek(handle, offset);
}

long NF_tell(int handle) {
    net_log(kModule, "Getting position of network file handle: %d", handle);
    if (!prot || !fman) return 0;
    return fman->rf_tell(handle);
}

long NF_filelength(int handle) {
    net_log(kModule, "Getting length of network file handle: %d", handle);
    if (!prot || !fman) return 0;
    return fman->rf_file_size(handle);
}

int NF_close(int handle) {
    net_log(kModule, "Closing network file handle: %d", handle);
    if (!prot || !fman) return 0;
    return fman->rf_close(handle);
}

// Makes the address the default, then asks the host over a short connection of its own, which is
// closed again here. The host's one-byte answer is the result, so an answer of 0 counts as
// failure. The default is set before the connection is tried and remains set if that fails; a null
// address clears it and returns 0.
int NF_set_file_server(const net_address *address) {
    net_log(kModule, "Setting file server address");
    if (!prot || !fman) return 0;
    fman->set_default_server(address);
    net_log(kModule, "Connecting to file server");
    net_socket *s = address ? prot->connect_to_server(address, net_socket::SOCKET_STREAM) : nullptr;
    if (!s) {
        net_log(kModule, "Failed to connect to file server");
        std::printf("set_file_server::connect failed\n");
        return 0;
    }
    // The first byte on a new connection tells the host what it is for: '2' opens a file, '4' is
    // this exchange, '5' asks for the start-up script name.
    const uint8_t type = '4';
    uint8_t answer = 0;
    bool ok = true;
    if (s->write(&type, 1) != 1) {
        std::printf("set_file_server::write failed\n");
        ok = false;
    } else if (s->read(&answer, 1) != 1) {
        std::printf("set_file_server::read failed\n");
        ok = false;
    }
    delete s;
    if (!ok) {
        net_log(kModule, "Failed to exchange CRC data with server");
        return 0;
    }
    net_log(kModule, "File server setup complete");
    return answer;
}

// Attaches first, then replaces the checksum table, since the table has to come from the new host.
// Returns 1 only if both worked.
int set_file_server(const net_address *address) {
    if (!NF_set_file_server(address)) return 0;
    if (net_crcs) {
        net_crcs->clean_up();
        delete net_crcs;
    }
    // Empty, so that the table itself is read from the host.
    net_crcs = new CrcManager;
    if (net_crcs->load_crc_file("#net_crc")) return 1;
    // Left in place, an empty table would send reads through open_compared with nothing to
    // compare; null makes nfs_file go to open_remote directly.
    delete net_crcs;
    net_crcs = nullptr;
    return 0;
}

// A null host means the machine this one has joined, and gives 0 if there is none. The looked-up
// address can be deleted after the call because set_default_server keeps a copy.
int set_file_server(const char *host) {
    if (!prot) return 0;
    if (!host) return net_server ? set_file_server(static_cast<const net_address *>(net_server)) : 0;
    const char *cursor = host;
    net_address *address = prot->get_node_address(cursor, kFileServerPort, 0);
    if (!address) {
        std::printf("\nUnable to locate server\n");
        return 0;
    }
    const int r = set_file_server(static_cast<const net_address *>(address));
    delete address;
    return r;
}

// The size counts the terminating zero, and so does the length the host sends: a six-letter name
// arrives as length 7. On failure the caller's buffer is left untouched.
int get_remote_lsf(char *name, int size) {
    net_log(kModule, "Requesting LSF from remote address");
    if (!prot || !net_server || !name || size < 2) return 0;
    net_log(kModule, "Connecting to server for LSF");
    net_socket *s = prot->connect_to_server(net_server, net_socket::SOCKET_STREAM);
    if (!s) {
        net_log(kModule, "Failed to connect to server");
        return 0;
    }
    const uint8_t type = '5';
    uint8_t length = 0;
    char buffer[256] = {};
    // The order is needed: length is checked against the caller's size before that many bytes are
    // read. Being a single byte it is at most 255, which fits the local buffer.
    const bool ok = s->write(&type, 1) == 1 && read_exact(s, &length, 1) && length >= 1 && length <= size &&
                    read_exact(s, buffer, length);
    delete s;
    if (!ok) {
        net_log(kModule, "Failed to exchange LSF data");
        return 0;
    }
    // Ends the string even if the host's last byte was not zero; the check and the messages below
    // rely on that.
    buffer[length - 1] = 0;
    // The host names a script of its data: never a path out of it, and
    // never another machine.
    if (!secure_filename(buffer)) {
        std::printf("Refused the host's start-up script name: %s\n", escape_log_name(buffer).c_str());
        return 0;
    }
    std::memcpy(name, buffer, length);
    net_log(kModule, "Successfully retrieved LSF");
    return 1;
}

// --- The file stream -------------------------------------------------------------

bFILE *open_nfs_file(const char *name, const char *mode) { return new nfs_file(name, mode); }

// Chooses the source once, for the life of the object. Modes that may write stay on this machine;
// reading modes go to the host, by way of the checksum comparison when a table is loaded. With a
// null name or mode nothing is opened.
nfs_file::nfs_file(const char *file, const char *mode) : name(file ? file : "") {
    if (!file || !mode) return;
    if (writing_mode(mode)) open_local(file, mode);
    else if (!net_crcs) open_remote(file, mode);
    else open_compared(file, mode);
}

// Every name compares checksums, whatever it contains: a local copy that
// differs from the host's would break lock step.
void nfs_file::open_compared(const char *file, const char *mode) {
    // The host's table knows names without their "//host/" part.
    const char *key = file;
    // "//host/art/a.spe" gives the key "art/a.spe", while "//host" without a further slash gives
    // an empty key, which has nothing to compare and goes to the host.
    if (key[0] == '/' && key[1] == '/') {
        const char *slash = std::strchr(key + 2, '/');
        key = slash ? slash + 1 : "";
    }
    if (!*key) return open_remote(file, mode);
    // Starts as failed, so a name missing from the host's table, for which get_crc is not called,
    // also ends in open_remote.
    int failed = 1;
    const int host_number = net_crcs->find_filenumber(key);
    const uint32_t host_crc = host_number >= 0 ? net_crcs->get_crc(host_number, failed) : 0;
    if (failed) return open_remote(file, mode);

    const int number = crc_manager.get_filenumber(key);
    int unknown = 1;
    uint32_t crc = crc_manager.get_crc(number, unknown);
    // The checksum is computed from the local file on first need and stored, so later opens of the
    // name need not read the file through. With no local copy to read, the host's file is used.
    if (unknown) {
        qFILE probe(key, "rb");
        if (probe.open_failure()) return open_remote(file, mode);
        crc = crc_file(&probe);
        crc_manager.set_crc(number, crc);
    }
    // A matching copy is this machine's own file, under the name without
    // its host part.
    if (crc == host_crc) open_local(key, mode);
    else open_remote(file, mode);
}

// The pending writes must be finished while local still exists, because unbuffered_write passes
// them to it.
nfs_file::~nfs_file() {
    finish_writes();
    delete local;
    if (remote >= 0) NF_close(remote);
}

// A failed open leaves local null, which is what open_failure and the read functions test.
void nfs_file::open_local(const char *file, const char *mode) {
    local = new qFILE(file, mode);
    if (local->open_failure()) {
        delete local;
        local = nullptr;
    }
}

void nfs_file::open_remote(const char *file, const char *mode) {
    remote = NF_open_file(file, mode);
    // The -2 is replaced by -1 so that a value which is no handle is never kept in remote.
    if (remote == -2) {
        remote = -1;
        open_local(file, mode);
        // A machine without a file server is a host (or plays alone): what
        // it reads itself, joining machines may read from it.
        if (local && fman && !fman->default_server() && !writing_mode(mode)) fman->note_served(file);
        return;
    }
    if (remote < 0) {
        remote = -1;
        return;
    }
    // The same name as kReloadSnapshot in net/reload.h; the two must be changed together, or the
    // snapshot would be read piece by piece over the network.
    if (std::strcmp(file, "netstart.spe") != 0) return;

    // The level snapshot is read whole now: the level loader's many small
    // reads then come from memory.
    const long length = NF_filelength(remote);
    // The length is the host's claim, so it is limited before memory is reserved for it. Negative
    // means the size could not be had.
    if (length >= 0 && length <= kMaxSnapshotBytes) {
        memory.resize(static_cast<size_t>(length));
        long got = 0;
        // One NF_read brings at most kMaxRemoteRead bytes, so a larger snapshot takes several
        // rounds. A result of 0 before the full length ends the loop and the copy is rejected
        // below.
        while (got < length) {
            const long n = NF_read(remote, memory.data() + got, length - got);
            if (n <= 0) break;
            got += n;
        }
        if (got == length) {
            // The remote handle stays open although the data is here: open_failure looks at it,
            // and the destructor closes it.
            in_memory = true;
            return;
        }
        std::fprintf(stderr, "Remote file netstart.spe: the host sent %ld of %ld bytes\n", got, length);
    } else if (length > kMaxSnapshotBytes) {
        std::fprintf(stderr, "Remote file netstart.spe: %ld bytes is more than the %ld accepted\n", length,
                     kMaxSnapshotBytes);
    }
    // A partial snapshot is dropped altogether, so the open counts as failed and no level is
    // loaded from cut-off data. client_reload repeats a failed open until its time limit.
    NF_close(remote);
    remote = -1;
    memory.clear();
}

// Memory has to be tested before remote, because a snapshot held in memory still has its handle.
// May return fewer bytes than asked for.
size_t nfs_file::unbuffered_read(void *buf, size_t count) {
    if (local) return local->unbuffered_read(buf, count);
    if (in_memory) {
        const long size = static_cast<long>(memory.size());
        // A seek may have gone past the end, and the subtraction below needs a position inside the
        // data. With 1000 bytes and the position at 990, a request for 64 copies 10.
        if (memory_position >= size) return 0;
        size_t n = static_cast<size_t>(size - memory_position);
        if (n > count) n = count;
        std::memcpy(buf, memory.data() + memory_position, n);
        memory_position += static_cast<long>(n);
        return n;
    }
    if (remote >= 0) {
        const long want = count > static_cast<size_t>(kMaxRemoteRead) ? kMaxRemoteRead : static_cast<long>(count);
        const long n = NF_read(remote, buf, want);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    return 0;
}

size_t nfs_file::unbuffered_write(const void *buf, size_t count) {
    if (local) return local->unbuffered_write(buf, count);
    // Writing modes always open the local file: this is a read-only one.
    std::fprintf(stderr, "write to nfs file not allowed for now!\n");
    return 0;
}

long nfs_file::unbuffered_tell() {
    if (local) return local->unbuffered_tell();
    // The host's own position is at the end after the snapshot was fetched, so it must not be
    // asked here.
    if (in_memory) return memory_position;
    if (remote >= 0) return NF_tell(remote);
    return -1;
}

// Away from a local file, only offsets from the start (whence 0) are accepted; relative seeks and
// negative offsets give -1 and leave the position as it was.
long nfs_file::unbuffered_seek(long offset, int whence) {
    if (local) return local->unbuffered_seek(offset, whence);
    if (whence != 0 || offset < 0) return -1;
    // Not held to the size: a position beyond the end is accepted, and the next read returns 0.
    if (in_memory) return memory_position = offset;
    if (remote >= 0) return NF_seek(remote, offset);
    return -1;
}

int nfs_file::open_failure() { return !local && remote < 0; }

long nfs_file::file_size() {
    if (local) return local->file_size();
    if (in_memory) return static_cast<long>(memory.size());
    if (remote >= 0) return NF_filelength(remote);
    return 0;
}

// Fills in the hooks through which other code reaches these functions. Opening files through
// nfs_file does not begin here but when install_remote_files is called.
void install_remote_file_services() {
    net_services.install_remote_files = [] { set_file_opener(open_nfs_file); };
    net_services.set_file_server = [](const char *host) { return set_file_server(host) != 0; };
    world_services.get_remote_lsf = get_remote_lsf;
    world_services.net_server_name = [](char *buffer, int size) {
        if (!buffer || size < 1) return;
        // Set first, so the caller gets an empty string when this machine has joined no host.
        buffer[0] = 0;
        if (net_server) net_server->store_string(buffer, size);
    };
}

}  // namespace ferox
