#pragma once
// Remote files: a joining machine reads the host's data.
//
// While networking is set up every file the game opens goes through the
// opener open_nfs_file.  It gives an nfs_file, which reads the local copy
// when its checksum equals the one in the host's checksum table ("#net_crc",
// fetched once by set_file_server into net_crcs) and otherwise reads the
// host's copy over a stream of the transport, one stream per open file.
// Writes are always local.
//
// The host's half is the file server.  It answers the streams whose first
// byte is '2' (a file), '4' (the checksum table) and '5' (the name of the
// start-up script), and it never waits for a peer: requests are gathered
// across service passes, and a peer that leaves one unfinished for the
// stream's time limit is dropped.  It serves only read modes, and only the
// names a joining machine needs: the files of the host's own checksum table
// and the data files the host itself read while networking was up (scripts,
// levels), found in the data directory only, plus the network files
// "#net_crc", "netstart.spe" and the level set the host's set-up screen
// wrote ("addon/deathmat/levelset.lsp", which the host's scripts read) from
// the save directory.  The level snapshot "netstart.spe", which holds the
// players' identities, goes only to machines that completed the join
// handshake.  Nothing else of the save directory (settings, co-op saves,
// save games, logs) is ever served.
//
// Every remote integer is little-endian.  Remote file (after '2'):
//   client: u8 name length + 1, u8 mode length + 1, name, NUL, mode, NUL
//   host:   i32 descriptor (-1: no such file; the stream then closes),
//           i32 size; a refused request is closed without an answer
//   then one request at a time, each answered before the next:
//     u8 1                close (no answer)
//     u8 2, i32 count     read: i32 n (at most count, cut at the size
//                         recorded at opening), then n bytes
//     u8 4, i32 offset    seek from the start: i32 position or -1
//     u8 6                tell: i32 position
// Checksum table (after '4'): the host writes "#net_crc", answers u8 1 (0
// when it could not), and closes.  Start-up script (after '5'): u8 length
// + 1, the name and its NUL, then the host closes.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/file.h"

class CrcManager;

namespace ferox {

class net_protocol;
class net_socket;
class net_address;

// The port of a host named in a "//host/name" file name without one.
constexpr int kFileServerPort = 20202;
// The longest name and mode text a request can carry (each travels with
// its NUL behind a one-byte length).
constexpr int kMaxRemoteName = 254;
constexpr int kMaxRemoteMode = 31;
// The most one read request may ask for.
constexpr long kMaxRemoteRead = 2147483643L;
// The largest level snapshot a client takes from a host into memory.
constexpr long kMaxSnapshotBytes = 64L << 20;
// "open.log" stops growing at this size.
constexpr long kMaxOpenLogBytes = 1L << 20;

// The remote files' integers on the wire (little-endian, two's complement).
inline void put32(uint8_t *p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

inline int32_t get32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Whether a name sent by a peer may be looked up at all: refused are the
// empty name, a name that begins with "/" or "\", one whose second
// character is ":", one with a "\" anywhere, and one with a ".." component.
bool secure_filename(const char *name);

// The file name as one log line: control characters, backslashes and bytes
// above 0x7e written as \xNN.
std::string escape_log_name(const char *name);

class file_manager {
public:
    file_manager(int argc, char **argv, net_protocol *transport);
    ~file_manager();
    file_manager(const file_manager &) = delete;
    file_manager &operator=(const file_manager &) = delete;

    // --- Client half -------------------------------------------------------
    // The file server for names that do not name their host (a copy is
    // kept; null forgets it).
    void set_default_server(const net_address *address);
    const net_address *default_server() const { return server; }
    // A remote-file handle (positive), -2 when the name is to be opened
    // locally, -1 on failure (with the reason on standard error).  A name
    // "//host/rest" is read from that host; the cursor then stands at
    // "rest".
    int rf_open_file(const char *&name, const char *mode);
    // The bytes read (0 at the end of the file or on failure).
    long rf_read(int handle, void *buffer, size_t count);
    // The new position, the position, the size recorded at opening; -1 on
    // failure or for an unknown handle.
    long rf_seek(int handle, long offset);
    long rf_tell(int handle);
    long rf_file_size(int handle);
    // 1, or 0 for an unknown handle.
    int rf_close(int handle);

    // --- Server half -------------------------------------------------------
    // Takes a stream whose first byte was '2', '4' or '5' (with its peer,
    // both owned from then on); false for any other type, and the caller
    // keeps both.
    bool take_stream(int type, net_socket *stream, net_address *peer);
    // A stream after its '2': its open request is read as it arrives.
    void add_nfs_client(net_socket *stream, net_address *peer);
    // Serves every client once: at most one request each, none waited for.
    void process_net();
    // A data file that this machine read while networking was up, which
    // joining machines may therefore read from it.
    void note_served(const char *name);
    // Whether a peer may open the name (the name has passed secure_filename).
    bool may_serve(const char *name, const net_address *peer) const;
    // The clients being served (for the tests).
    int client_count() const;

    struct remote_file;
    struct nfs_client;

private:
    remote_file *find_rf(int handle) const;
    // 1 keep the client, 0 drop it.
    int advance(nfs_client *c);
    int finish_open(nfs_client *c);
    int process_nfs_command(nfs_client *c, int command);
    void drop(nfs_client *c);
    void drop_all_clients();

    net_address *server = nullptr;
    nfs_client *clients = nullptr;
    remote_file *remote_files = nullptr;
    net_protocol *transport;
    std::set<std::string> served;
    // The table's size when "#net_crc" was last written (-1: not yet).
    int crc_written_total = -1;
};

// The file manager of the cycle, made by net_init and deleted by kill_net.
extern file_manager *fman;
// On a client, the host's checksum table as set_file_server loaded it.
extern CrcManager *net_crcs;

// Makes fman for the transport; deletes it with its streams, its remote
// files and the host's checksum table.
void start_file_manager(int argc, char **argv, net_protocol *transport);
void end_file_manager();

// A file stream reading the local copy, a memory copy of the host's file
// ("netstart.spe" is fetched whole) or the host's file over the network.
class nfs_file : public bFILE {
public:
    nfs_file(const char *name, const char *mode);
    ~nfs_file() override;

    size_t unbuffered_read(void *buf, size_t count) override;
    size_t unbuffered_write(const void *buf, size_t count) override;
    long unbuffered_tell() override;
    long unbuffered_seek(long offset, int whence) override;
    int open_failure() override;
    long file_size() override;

    // Which source serves the file (for the tests).
    bool is_local() const { return local != nullptr; }
    bool is_in_memory() const { return in_memory; }
    int remote_handle() const { return remote; }

private:
    void open_local(const char *name, const char *mode);
    // A read while the host's checksum table is known.
    void open_compared(const char *name, const char *mode);
    void open_remote(const char *name, const char *mode);

    bFILE *local = nullptr;
    int remote = -1;
    long memory_position = 0;
    bool in_memory = false;
    std::vector<uint8_t> memory;
    std::string name;
};

// The opener the shell installs while networking is set up; never null.
bFILE *open_nfs_file(const char *name, const char *mode);

// The handle interface: logged and handed to fman; without a transport
// NF_open_file gives -2 (every file local) and the others 0.
int NF_set_file_server(const net_address *address);
int NF_open_file(const char *name, const char *mode);
long NF_read(int handle, void *buffer, long count);
long NF_seek(int handle, long offset);
long NF_tell(int handle);
long NF_filelength(int handle);
int NF_close(int handle);

// Attaches to a file server and loads its checksum table; 1 on success.
// The address stays the caller's.  The text form resolves a host name
// (port 20202 unless the text gives one); null names the host this
// machine joins.
int set_file_server(const net_address *address);
int set_file_server(const char *host);

// The host's start-up script name, asked over a '5' stream: 1 with the name
// in `name` (room for `size` bytes), 0 on failure.  A name that could leave
// the data (see secure_filename) or that names another host is refused.
int get_remote_lsf(char *name, int size);

// Fills the entries of net_services and world_services that remote files
// answer.
void install_remote_file_services();

}  // namespace ferox
