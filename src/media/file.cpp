#include "media/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "media/specs.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Module state

int total_files_open = 0;
verify_file_hook verify_file_fun = check_written_name;

namespace {

char *filename_prefix = nullptr;
char *save_filename_prefix = nullptr;
int search_order = 2;
int spec_main_fd = -1;
long spec_main_offset = -1;
spec_directory *spec_main_sd = nullptr;
open_file_hook open_file_fun = nullptr;
void (*no_space_handle_fun)() = nullptr;

// Frees the main archive's directory at exit.
struct main_archive_cleanup {
    ~main_archive_cleanup() {
        delete spec_main_sd;
        spec_main_sd = nullptr;
    }
} main_archive_cleanup_instance;

void report_short_write() {
    if (no_space_handle_fun) no_space_handle_fun();
}

// ---------------------------------------------------------------------------
// Paths

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// A copy of dir that ends with a separator (an empty text stays empty).
char *normalize_path(const char *dir) {
    size_t n = std::strlen(dir);
    char *out = static_cast<char *>(std::malloc(n + 2));
    std::memcpy(out, dir, n + 1);
    if (n > 0 && !is_separator(dir[n - 1])) {
        out[n] = static_cast<char>(fs::path::preferred_separator);
        out[n + 1] = 0;
    }
    return out;
}

bool is_absolute_name(const char *name) {
    fs::path p(name);
    return p.is_absolute() || p.has_root_directory() || p.has_root_name();
}

std::string combine_paths(const char *prefix, const char *name) {
    try {
        return (fs::path(prefix) / fs::path(name)).string();
    } catch (...) {
        return name;
    }
}

// True when any component of name (split at "/" and "\") is "..".
bool has_parent_component(const char *name) {
    const char *p = name;
    while (*p) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\') end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

// Creates the missing directories above path.  False (with the reason
// printed) when that fails.
bool ensure_parent_directories(const std::string &path) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        std::fprintf(stderr, "prefix_open error: %s\n", ec.message().c_str());
        return false;
    }
    return true;
}

// Where a write of a relative name goes: under the save prefix when one is
// set, else the name as given.  Empty when the name may not be written.
bool write_path(const char *name, std::string &out) {
    if (is_absolute_name(name)) {
        out = name;
        return true;
    }
    if (has_parent_component(name)) {
        errno = EACCES;
        return false;
    }
    out = save_filename_prefix ? combine_paths(save_filename_prefix, name) : std::string(name);
    return true;
}

int open_descriptor(const std::string &path, int flags, unsigned short mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

size_t read_fully(int fd, void *buf, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, static_cast<char *>(buf) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t write_fully(int fd, const void *buf, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, static_cast<const char *>(buf) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

// ---------------------------------------------------------------------------
// Prefixes and the prefix-aware opens

void set_filename_prefix(const char *dir) {
    std::free(filename_prefix);
    filename_prefix = dir ? normalize_path(dir) : nullptr;
}

void set_save_filename_prefix(const char *dir) {
    std::free(save_filename_prefix);
    save_filename_prefix = dir ? normalize_path(dir) : nullptr;
}

const char *get_filename_prefix() { return filename_prefix; }
const char *get_save_filename_prefix() { return save_filename_prefix; }

int prefix_open(const char *name, int flags, unsigned short mode) {
    if (!name) return -1;
    if (is_absolute_name(name)) return open_descriptor(name, flags, mode);

    bool writing = (flags & (O_WRONLY | O_RDWR | O_APPEND | O_CREAT)) != 0;
    if (!writing) {
        int fd;
        if (save_filename_prefix &&
            (fd = open_descriptor(combine_paths(save_filename_prefix, name), flags, mode)) >= 0)
            return fd;
        if (filename_prefix && (fd = open_descriptor(combine_paths(filename_prefix, name), flags, mode)) >= 0)
            return fd;
        return open_descriptor(name, flags, mode);
    }

    std::string path;
    if (!write_path(name, path)) return -1;
    if (!ensure_parent_directories(path)) return -1;
    return open_descriptor(path, flags, mode);
}

FILE *prefix_fopen(const char *name, const char *mode) {
    if (!name || !mode) return nullptr;
    if (is_absolute_name(name)) return std::fopen(name, mode);

    bool writing = std::strchr(mode, 'w') || std::strchr(mode, 'a');
    if (!writing) {
        if (!std::strchr(mode, 'r')) return std::fopen(name, mode);
        FILE *f;
        if (save_filename_prefix && (f = std::fopen(combine_paths(save_filename_prefix, name).c_str(), mode)))
            return f;
        if (filename_prefix && (f = std::fopen(combine_paths(filename_prefix, name).c_str(), mode))) return f;
        return std::fopen(name, mode);
    }

    std::string path;
    if (!write_path(name, path)) return nullptr;
    if (!ensure_parent_directories(path)) return nullptr;
    return std::fopen(path.c_str(), mode);
}

int check_written_name(const char *name, const char *mode) {
    if (!name || !mode) return 0;
    if (!std::strpbrk(mode, "wWaA")) return 1;
    if (!*name) return 0;
    if (has_parent_component(name)) return 0;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return 0;
    if (is_absolute_name(name)) {
        // Engine code passes full save-directory paths (the save slots);
        // those stay where they are.
        if (!save_filename_prefix || !is_absolute_name(save_filename_prefix)) return 0;
        fs::path dir = fs::path(save_filename_prefix).lexically_normal();
        if (!dir.has_filename()) dir = dir.parent_path();
        fs::path rel = fs::path(name).lexically_normal().lexically_relative(dir);
        if (rel.empty() || rel == "." || *rel.begin() == "..") return 0;
        return 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Hooks and open_file

void set_file_opener(open_file_hook fn) { open_file_fun = fn; }
void set_no_space_handler(void (*fn)()) { no_space_handle_fun = fn; }

bFILE *open_file(const char *name, const char *mode) {
    if (verify_file_fun && !verify_file_fun(name, mode)) return new null_file;
    if (open_file_fun) {
        bFILE *f = open_file_fun(name, mode);
        return f ? f : new null_file;
    }
    return new qFILE(name, mode);
}

// ---------------------------------------------------------------------------
// bFILE

bFILE::bFILE()
    : rbuf(static_cast<uint8_t *>(std::malloc(BUFFER_SIZE))),
      wbuf(static_cast<uint8_t *>(std::malloc(BUFFER_SIZE))) {}

bFILE::~bFILE() {
    std::free(rbuf);
    std::free(wbuf);
}

int bFILE::allow_read_buffering() { return 1; }
int bFILE::allow_write_buffering() { return 1; }

size_t bFILE::read(void *buf, size_t count) {
    if (!allow_read_buffering()) return unbuffered_read(buf, count);
    if (count == 0) return 0;
    if (wbuf_end) flush_writes();

    uint8_t *out = static_cast<uint8_t *>(buf);
    size_t done = 0;
    while (done < count) {
        if (rbuf_start < rbuf_end) {
            size_t n = rbuf_end - rbuf_start;
            if (n > count - done) n = count - done;
            std::memcpy(out + done, rbuf + rbuf_start, n);
            rbuf_start += n;
            done += n;
            if (rbuf_start == rbuf_end) rbuf_start = rbuf_end = 0;
        } else {
            // A short refill is not the end: only a refill that gives
            // nothing is.
            size_t got = unbuffered_read(rbuf, rbuf_size);
            if (got == 0) break;
            if (got > rbuf_size) got = rbuf_size;
            rbuf_start = 0;
            rbuf_end = got;
        }
    }
    return done;
}

// Bytes read ahead would make the next write land after them: put the
// stream back at the logical position first.
void bFILE::drop_read_ahead() {
    if (rbuf_start < rbuf_end) {
        long target = tell();
        rbuf_start = rbuf_end = 0;
        unbuffered_seek(target, 0);
    }
    rbuf_start = rbuf_end = 0;
}

size_t bFILE::write(const void *buf, size_t count) {
    if (!allow_write_buffering()) {
        size_t n = unbuffered_write(buf, count);
        if (n != count) report_short_write();
        return n;
    }
    if (count == 0) return 0;
    drop_read_ahead();

    const uint8_t *in = static_cast<const uint8_t *>(buf);
    size_t done = 0;
    while (done < count) {
        size_t n = wbuf_size - wbuf_end;
        if (n > count - done) n = count - done;
        std::memcpy(wbuf + wbuf_end, in + done, n);
        wbuf_end += n;
        if (wbuf_end == wbuf_size) {
            size_t w = unbuffered_write(wbuf, wbuf_end);
            if (w != wbuf_end) {
                report_short_write();
                wbuf_end = 0;
                return done;
            }
            wbuf_end = 0;
        }
        done += n;
    }
    return done;
}

size_t bFILE::flush_writes() {
    if (wbuf_end == 0) return 0;
    size_t w = unbuffered_write(wbuf, wbuf_end);
    if (w != wbuf_end) report_short_write();
    wbuf_end = 0;
    return w;
}

void bFILE::finish_writes() { flush_writes(); }

int bFILE::seek(long offset, int whence) {
    flush_writes();
    long t = unbuffered_tell();
    long target;
    bool bad = false;
    if (whence == 1) {
        long here = t - static_cast<long>(rbuf_end) + static_cast<long>(rbuf_start);
        bad = __builtin_add_overflow(here, offset, &target);
    } else if (whence == 2) {
        bad = __builtin_sub_overflow(file_size(), offset, &target);
    } else {
        target = offset;
    }
    if (bad || target < 0) return 1;  // nowhere to go: the position stays

    long buffered_from = t - static_cast<long>(rbuf_end);
    if (target >= buffered_from && target < t) {
        rbuf_start = rbuf_end - static_cast<size_t>(t - target);
        return 1;
    }
    rbuf_start = rbuf_end = 0;
    unbuffered_seek(target, 0);
    return 1;
}

long bFILE::tell() {
    return unbuffered_tell() - static_cast<long>(rbuf_end) + static_cast<long>(rbuf_start) +
           static_cast<long>(wbuf_end);
}

uint8_t bFILE::read_uint8() {
    uint8_t b = 0;
    read(&b, 1);
    return b;
}

uint16_t bFILE::read_uint16() {
    uint8_t b[2] = {0, 0};
    read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t bFILE::read_uint32() {
    uint8_t b[4] = {0, 0, 0, 0};
    read(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

size_t bFILE::write_uint8(uint8_t v) { return write(&v, 1); }

size_t bFILE::write_uint16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return write(b, 2);
}

size_t bFILE::write_uint32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return write(b, 4);
}

namespace {
int32_t to_int32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
}  // namespace

void bFILE::write_double(double v) {
    double whole = std::trunc(v);
    int32_t frac = to_int32((v - whole) * -2147483648.0);
    int32_t ipart = to_int32(whole);
    write_uint32(static_cast<uint32_t>(frac));
    write_uint32(static_cast<uint32_t>(ipart));
}

double bFILE::read_double() {
    int32_t a = static_cast<int32_t>(read_uint32());
    int32_t b = static_cast<int32_t>(read_uint32());
    return a * (-1.0 / 2147483648.0) + b;
}

// ---------------------------------------------------------------------------
// qFILE

qFILE::qFILE(const char *name, const char *mode) {
    if (!name || !mode) return;
    bool any_w = false;
    for (const char *p = mode; *p; p++) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (c == 'w') {
            if (!any_w) {
                if (!(flags & O_RDWR)) flags |= O_WRONLY;
            } else {
                flags = (flags & ~O_WRONLY) | O_RDWR;
            }
            any_w = true;
        } else if (c == 'a') {
            if (!(flags & O_RDWR)) flags |= O_WRONLY;
            flags |= O_APPEND;
        } else if (c == 'b') {
            flags |= O_BINARY;
        }
    }

    if (search_order == 2) {
        open_external(name);
        if (fd < 0) open_internal(name);
    } else {
        if (!open_internal(name) && search_order == 1) open_external(name);
    }
    if (fd >= 0) total_files_open++;
}

qFILE::qFILE(FILE *) : borrowed(1), window_start(0), window_length(0) {}

qFILE::qFILE(const char *tmp_path, const char *target_path, replacing_tag) {
    flags = O_WRONLY | O_BINARY;
    fd = open_descriptor(tmp_path, O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0600);
    window_start = 0;
    window_length = 0;
    position = 0;
    if (fd >= 0) {
        total_files_open++;
        replace_tmp = strdup(tmp_path);
        replace_target = strdup(target_path);
    }
}

qFILE *qFILE::open_replacing(const char *name) {
    std::string target;
    if (!name || !*name || !write_path(name, target) || !ensure_parent_directories(target))
        return new qFILE(static_cast<FILE *>(nullptr));
    std::string tmp = target + ".tmp";
    return new qFILE(tmp.c_str(), target.c_str(), replacing_tag{});
}

void qFILE::abandon() {
    if (replace_tmp) write_failed = true;
}

void qFILE::open_external(const char *name) {
    struct stat st;
    if (flags & O_WRONLY) {
        int f = (flags & ~O_WRONLY) | O_RDWR | O_CREAT;
        fd = prefix_open(name, f, 0600);
        if (fd >= 0) {
            if (flags & O_APPEND) {
                off_t end = ::lseek(fd, 0, SEEK_END);
                window_length = position = end < 0 ? 0 : static_cast<long>(end);
            } else {
                if (::ftruncate(fd, 0) != 0) write_failed = true;
                window_length = position = 0;
            }
        }
    } else {
        fd = prefix_open(name, flags, 0);
        if (fd >= 0) {
            if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
                ::close(fd);
                fd = -1;
            } else {
                window_length = static_cast<long>(st.st_size);
                position = 0;
            }
        }
    }
    if (fd >= 0) window_start = 0;
}

int qFILE::open_internal(const char *name) {
    if (flags & (O_WRONLY | O_RDWR | O_APPEND)) return 0;  // never write inside the archive
    if (spec_main_fd < 0 || !spec_main_sd) return 0;
    spec_entry *e = spec_main_sd->find(name);
    if (!e) return 0;
    fd = spec_main_fd;
    in_main = true;
    window_start = static_cast<long>(e->offset);
    window_length = static_cast<long>(e->size);
    position = 0;
    rbuf_start = rbuf_end = 0;
    return 1;
}

qFILE::~qFILE() {
    finish_writes();
    if (fd >= 0 && !(borrowed & 1)) {
        total_files_open--;
        if (!in_main) {
            if (replace_tmp && !write_failed && ::fsync(fd) != 0) write_failed = true;
            if (::close(fd) != 0) write_failed = true;
        }
    }
    if (replace_tmp) {
        bool moved = false;
        if (!write_failed) {
            std::error_code ec;
            fs::rename(replace_tmp, replace_target, ec);
            moved = !ec;
            if (ec) std::fprintf(stderr, "Unable to replace %s: %s\n", replace_target, ec.message().c_str());
        }
        if (!moved) ::unlink(replace_tmp);
    }
    std::free(replace_tmp);
    std::free(replace_target);
}

size_t qFILE::unbuffered_read(void *buf, size_t count) {
    if (fd < 0 || count == 0) return 0;
    if (in_main) {
        if (position >= window_length) return 0;
        size_t left = static_cast<size_t>(window_length - position);
        if (count > left) count = left;
        long wanted = window_start + position;
        if (wanted != spec_main_offset) {
            off_t r = ::lseek(fd, wanted, SEEK_SET);
            spec_main_offset = static_cast<long>(r);
            if (r != wanted) return 0;
        }
        size_t n = read_fully(fd, buf, count);
        spec_main_offset += static_cast<long>(n);
        position += static_cast<long>(n);
        return n;
    }
    size_t n = read_fully(fd, buf, count);
    position += static_cast<long>(n);
    return n;
}

size_t qFILE::unbuffered_write(const void *buf, size_t count) {
    if (fd < 0 || in_main) {
        if (count) write_failed = true;
        return 0;
    }
    size_t n = write_fully(fd, buf, count);
    if (n != count) write_failed = true;
    position += static_cast<long>(n);
    if (position > window_length) window_length = position;
    return n;
}

long qFILE::unbuffered_tell() { return position; }

long qFILE::unbuffered_seek(long offset, int whence) {
    if (fd < 0) return -1;
    long target;
    bool bad;
    if (whence == 1)
        bad = __builtin_add_overflow(window_start + position, offset, &target);
    else if (whence == 2)
        bad = __builtin_sub_overflow(window_start + window_length, offset, &target);
    else
        bad = __builtin_add_overflow(window_start, offset, &target);
    if (bad || target < window_start) return -1;
    off_t r = ::lseek(fd, target, SEEK_SET);
    if (in_main) spec_main_offset = static_cast<long>(r);
    if (r < 0) return -1;
    position = static_cast<long>(r) - window_start;
    return static_cast<long>(r);
}

int qFILE::open_failure() { return fd < 0 ? 1 : 0; }

long qFILE::file_size() { return window_length < 0 ? 0 : window_length; }

int qFILE::set_file_size(long size) {
    if (wbuf_end) {
        size_t pending = wbuf_end;
        size_t w = flush_writes();
        if (w == 0 && pending) return 0;
    }
    if (fd < 0 || in_main || size < 0) return 0;
    if (::ftruncate(fd, window_start + size) != 0) return 0;
    window_length = size;
    return 1;
}

// ---------------------------------------------------------------------------
// null_file

null_file::~null_file() { finish_writes(); }

// ---------------------------------------------------------------------------
// The main archive

spec_directory *get_spec_main_directory() {
    if (!spec_main_sd) spec_main_sd = new spec_directory();
    return spec_main_sd;
}

void set_spec_main_file(const char *filename, int order) {
    std::printf("Specs : main file set to %s\n", filename ? filename : "");
    search_order = order;

    if (spec_main_fd >= 0) ::close(spec_main_fd);
    delete spec_main_sd;
    spec_main_sd = nullptr;
    spec_main_offset = -1;

    spec_main_fd = filename ? prefix_open(filename, O_RDONLY | O_BINARY) : -1;
    if (spec_main_fd < 0) {
        get_spec_main_directory();
        return;
    }

    struct stat st;
    long size = (::fstat(spec_main_fd, &st) == 0) ? static_cast<long>(st.st_size) : 0;
    qFILE main_stream(static_cast<FILE *>(nullptr));  // borrowed: never closes the descriptor
    main_stream.fd = spec_main_fd;
    main_stream.in_main = true;
    main_stream.window_start = 0;
    main_stream.window_length = size;
    main_stream.position = 0;
    spec_main_sd = new spec_directory(&main_stream);
}

// ---------------------------------------------------------------------------
// C stdio helpers

uint8_t read_uint8(FILE *f) {
    int c = std::fgetc(f);
    return c == EOF ? 0 : static_cast<uint8_t>(c);
}

uint16_t read_uint16(FILE *f) {
    uint8_t b[2] = {0, 0};
    size_t got = std::fread(b, 1, 2, f);  // bytes not there stay 0
    (void)got;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t read_uint32(FILE *f) {
    uint8_t b[4] = {0, 0, 0, 0};
    size_t got = std::fread(b, 1, 4, f);
    (void)got;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

int write_uint8(FILE *f, uint8_t v) { return static_cast<int>(std::fwrite(&v, 1, 1, f)); }

int write_uint16(FILE *f, uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return static_cast<int>(std::fwrite(b, 1, 2, f));
}

int write_uint32(FILE *f, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return static_cast<int>(std::fwrite(b, 1, 4, f));
}

// ---------------------------------------------------------------------------
// Descriptor bookkeeping

void note_open_fd(int, const char *) { total_files_open++; }
void note_close_fd(int) { total_files_open--; }
void list_open_fds() { std::printf("Total open file descriptors: %d\n", total_files_open); }
