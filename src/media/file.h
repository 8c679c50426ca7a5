#pragma once
// Buffered little-endian file streams, the data and save path prefixes and
// the single entry point through which the game opens its files.
//
// Every game file read or written in the game's own formats goes through a
// bFILE.  qFILE is the stream over a disk file or over one entry of the
// main archive; open_file() picks the stream for a name, either a qFILE or
// whatever the installed opener hook gives (network play serves remote
// files that way).
//
// Relative names are looked for in the save directory, then the data
// directory, then the working directory; writes land in the save directory
// only.

#include <cstddef>
#include <cstdint>
#include <cstdio>

class spec_directory;

class bFILE {
public:
    static constexpr size_t BUFFER_SIZE = 8192;

    bFILE();
    bFILE(const bFILE &) = delete;
    bFILE &operator=(const bFILE &) = delete;

    // The unbuffered operations every stream class provides.  Reads and
    // writes return the count moved (0 on failure); tell and seek give the
    // stream's own position, seek -1 on failure.  (The virtual operations
    // are declared in their table order, the destructor last.)
    virtual size_t unbuffered_read(void *buf, size_t count) = 0;
    virtual size_t unbuffered_write(const void *buf, size_t count) = 0;
    virtual long unbuffered_tell() = 0;
    virtual long unbuffered_seek(long offset, int whence) = 0;
    virtual int allow_read_buffering();
    virtual int allow_write_buffering();
    virtual int open_failure() = 0;
    virtual long file_size() = 0;
    virtual ~bFILE();

    // Number of bytes copied into buf.
    size_t read(void *buf, size_t count);
    // Number of bytes accepted; a short write calls the out-of-space hook.
    size_t write(const void *buf, size_t count);
    // whence 0 from the start, 1 from the current position, 2 backwards
    // from the end (file_size() - offset).  Pending writes are written
    // out first.  Returns 1.
    int seek(long offset, int whence);
    long tell();
    // Writes out the write buffer; the count the stream reported, 0 when
    // the buffer was empty.
    size_t flush_writes();

    uint8_t read_uint8();
    uint16_t read_uint16();
    uint32_t read_uint32();
    size_t write_uint8(uint8_t v);
    size_t write_uint16(uint16_t v);
    size_t write_uint32(uint32_t v);
    double read_double();
    void write_double(double v);

protected:
    // Called by each stream class's destructor while its own storage is
    // still there: writes out what is pending.
    void finish_writes();

    uint8_t *rbuf;
    uint8_t *wbuf;
    size_t rbuf_start = 0;  // next unread byte
    size_t rbuf_end = 0;    // valid bytes in the read buffer
    size_t rbuf_size = BUFFER_SIZE;
    size_t wbuf_end = 0;  // bytes waiting to be written
    size_t wbuf_size = BUFFER_SIZE;

private:
    void drop_read_ahead();
};

// A disk file, or one entry of the main archive.
class qFILE : public bFILE {
public:
    // Opens by name and mode ("rb", "wb", "ab", ...), without the opener
    // hook: always a local file or an entry of the main archive.
    qFILE(const char *name, const char *mode);
    // A borrowed stream over a C stdio stream: it has no descriptor.
    explicit qFILE(FILE *f);
    ~qFILE() override;

    size_t unbuffered_read(void *buf, size_t count) override;
    size_t unbuffered_write(const void *buf, size_t count) override;
    long unbuffered_tell() override;
    long unbuffered_seek(long offset, int whence) override;
    int open_failure() override;
    long file_size() override;

    // Changes the file's length to size (after writing out what is
    // pending); 1 on success.
    int set_file_size(long size);

    // Makes this stream write to a sibling "<name>.tmp" that replaces name
    // when the stream is deleted, provided every write and the close went
    // through; otherwise the temporary is removed and name is untouched.
    // Used by writers of files that must never be half-written.  The
    // temporary is made with create_temporary_file and moved with
    // move_temporary_over (below).  Never null: the caller tests
    // open_failure() and deletes the stream.
    static qFILE *open_replacing(const char *name);
    // Drops a replacing stream's temporary: deleting the stream then leaves
    // the target as it was.
    void abandon();
    // 1 while nothing written to this stream has been lost.
    int write_ok() const { return !write_failed; }

private:
    struct replacing_tag {};
    struct unopened_tag {};
    qFILE(const char *tmp_path, const char *target_path, replacing_tag);
    explicit qFILE(unopened_tag) {}
    void open_external(const char *name);
    int open_internal(const char *name);
    // Takes over a descriptor opened for this stream: from the start for
    // reading, or emptied or at its end for writing.
    void adopt(int descriptor, int open_flags);

    friend void set_spec_main_file(const char *filename, int search_order);
    friend bFILE *open_script_file(const char *name, const char *mode, bool through_opener,
                                   const char **why);

    int flags = 0;
    int fd = -1;
    int borrowed = 0;   // bit 0: the descriptor is not ours to close
    bool in_main = false;  // reading an entry of the main archive
    long window_start = -1;
    long window_length = -1;
    long position = 0;
    bool write_failed = false;
    char *replace_target = nullptr;  // final name of a replacing stream
    char *replace_tmp = nullptr;     // its temporary's name
};

// A stream with no storage: reads give nothing, writes come up short.
class null_file : public bFILE {
public:
    null_file() = default;
    ~null_file() override;
    size_t unbuffered_read(void *, size_t) override { return 0; }
    size_t unbuffered_write(const void *, size_t) override { return 0; }
    long unbuffered_tell() override { return 0; }
    long unbuffered_seek(long, int) override { return 0; }
    int open_failure() override { return 1; }
    long file_size() override { return 0; }
};

using open_file_hook = bFILE *(*)(const char *name, const char *mode);
using verify_file_hook = int (*)(const char *name, const char *mode);

// Opens a stream by name; never null.  The caller tests open_failure()
// and deletes the stream in every case.
bFILE *open_file(const char *name, const char *mode);
void set_file_opener(open_file_hook fn);
void set_no_space_handler(void (*fn)());

// The name check open_file applies before anything else; 0 refuses the
// open (open_file then gives a null_file).  Installed from the start with
// check_written_name.
extern verify_file_hook verify_file_fun;

// Refuses (0) a write ("w" or "a" in the mode) of a name that could land
// outside the save directory: an absolute name, a name with a root or a
// drive prefix ("X:") or with a ".." component.  An absolute name inside
// the save directory is accepted.  Reads are always accepted (1).
int check_written_name(const char *name, const char *mode);

// Writing a file through a sibling temporary.  Every writer of a file that
// must never be half-written uses these three (qFILE::open_replacing does).
//
// Creates path as a new empty file that only this user may read or write
// (0600), exclusively and never through a link.  Whatever is already there
// under that name (a temporary an interrupted run left, or a link planted in
// its place) is removed first, the link itself and never what it points at;
// a directory there stays and the creation fails.  A descriptor, or -1 with
// errno set.
int create_temporary_file(const char *path);
// Puts what was written through the temporary's descriptor on disk and
// closes it; false when either failed (the descriptor is closed anyway).
bool finish_temporary_file(int fd);
// Moves a finished temporary over target in one atomic step and makes the
// move itself durable.  target is never removed first: when the move fails
// it stays as it was, and so does the temporary.  0, or the errno value.
int move_temporary_over(const char *temporary, const char *target);
// The three steps for bytes held in memory: the step that failed (none when
// target now holds the bytes), with its errno value in error.  A temporary
// whose writing or move failed is left for the caller to keep or remove.
enum class ReplaceStep { none, create, write, move };
ReplaceStep replace_file_contents(const char *target, const char *temporary, const void *data, size_t size,
                                  int &error);

// Files that scripts name.
//
// Scripts (the game's own, an add-on's, a network host's) name files
// relative to the game's directories.  A read finds the name in the save
// directory, then the data directory, and in the main archive, in the
// search order set_spec_main_file gave; never in the working directory
// (unless a prefix is unset or empty: that directory then is the working
// directory).  A write goes to the save directory.  Refused are: a full
// path, a drive ("X:"), a ".." part, a location that lies outside the
// directory once every link on the way is followed, anything that is not a
// regular file, and writes of the files the program keeps for itself
// (is_reserved_save_name).
//
// Why a script may never name this (a full path, a drive, a ".." part or
// an empty name), or null.  Only the name's text is looked at.
const char *script_name_refusal(const char *name);
// Opens a file that a script named, by the rules above; never null.  With
// through_opener, a read goes to the installed opener hook when there is
// one (network play serves the host's files that way), as open_file does;
// writes are always local.  A refused name gives a stream whose
// open_failure() is 1 with the reason in *why (when why is given; null
// there when the name was merely not found).
bFILE *open_script_file(const char *name, const char *mode, bool through_opener,
                        const char **why = nullptr);
// Whether a name relative to the save directory is one of the files the
// program keeps there for itself, the temporary beside one, or lies inside
// a folder of such a name.  The list is reserved_save_names in file.cpp: a
// module that keeps a new file of its own in the save directory adds it
// there.  Compared without regard to case (some file systems ignore it).
bool is_reserved_save_name(const char *relative_name);

// The data and save directory prefixes.  A null argument leaves the prefix
// unset; otherwise it ends with a path separator.  The getters return the
// prefix (owned here) or null.
void set_filename_prefix(const char *dir);
void set_save_filename_prefix(const char *dir);
const char *get_filename_prefix();
const char *get_save_filename_prefix();

// Low-level opens that apply the prefixes: a descriptor or -1, a C stdio
// stream or null.
int prefix_open(const char *name, int flags, unsigned short mode = 0);
FILE *prefix_fopen(const char *name, const char *mode);

// Opens the main archive (looked for through the prefixes) and reads its
// directory; order 0 main archive only, 1 archive then disk, 2 disk then
// archive.  Prints "Specs : main file set to %s\n".
void set_spec_main_file(const char *filename, int search_order);
// The main archive's directory (empty without a main archive).
spec_directory *get_spec_main_directory();

// Little-endian values through a C stdio stream.
uint8_t read_uint8(FILE *f);
uint16_t read_uint16(FILE *f);
uint32_t read_uint32(FILE *f);
int write_uint8(FILE *f, uint8_t v);
int write_uint16(FILE *f, uint16_t v);
int write_uint32(FILE *f, uint32_t v);

// Count of stream descriptors currently open.
extern int total_files_open;
void note_open_fd(int fd, const char *name);
void note_close_fd(int fd);
void list_open_fds();
