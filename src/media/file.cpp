/*
 * Gives the program its file access: buffered streams over a disk file, over a window inside one
 * shared archive, or over a temporary that replaces its target when the stream is destroyed. A
 * name passes the verify hook and then the opener hook if one is set; otherwise qFILE looks on
 * disk and in the archive in the order search_order gives. bFILE keeps the read and write buffers
 * and calls the unbuffered operations, which move a position inside the window. Names from scripts
 * take a stricter path that resolves links and compares the result with the save and data
 * directories. Prefixes, hooks and archive state are module globals, so set them before the opens
 * that depend on them.
 */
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
// Both open_file and open_script_file ask this hook before opening. A zero answer refuses the
// name, and a null hook skips the check.
verify_file_hook verify_file_fun = check_written_name;

namespace {

char *filename_prefix = nullptr;
char *save_filename_prefix = nullptr;
// For reads, 2 tries the disk and then the archive, 1 tries the archive and then the disk, and any
// other value tries the archive alone.
int search_order = 2;
// Shared by every stream that reads from the archive, so a single stream must not close it.
// Negative means no archive is open.
int spec_main_fd = -1;
// Where the shared descriptor's file offset stands, which lets consecutive reads skip the seek. -1
// matches no wanted offset and so forces one.
long spec_main_offset = -1;
spec_directory *spec_main_sd = nullptr;
open_file_hook open_file_fun = nullptr;
void (*no_space_handle_fun)() = nullptr;

// Frees the main archive's directory at exit.
struct main_archive_cleanup {
    // The pointer is cleared as well as freed, because open_internal and get_spec_main_directory
    // test it for null.
    ~main_archive_cleanup() {
        delete spec_main_sd;
        spec_main_sd = nullptr;
    }
} main_archive_cleanup_instance;

// Runs whenever a write took fewer bytes than it was given, whatever the cause, so the handler
// cannot assume a full disk.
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
    // Two spare bytes, for an added separator and the terminator: "data" needs 4 + 2 = 6 bytes to
    // become "data/".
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
    // The two extra tests catch Windows forms that is_absolute() turns down, such as "\x" (no
    // drive) and "C:x" (no root directory).
    return p.is_absolute() || p.has_root_directory() || p.has_root_name();
}

std::string combine_paths(const char *prefix, const char *name) {
    try {
        return (fs::path(prefix) / fs::path(name)).string();
    } catch (...) {
        // If building the path throws, the bare name is used, so the open is tried relative to the
        // working directory.
        return name;
    }
}

// True when any component of name (split at "/" and "\") is "..".
bool has_parent_component(const char *name) {
    const char *p = name;
    while (*p) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\') end++;
        // A component has to be exactly two dots: "a/../b" yields "a" and then "..", which
        // matches, while "a..b" is one component of four characters and does not.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        // Steps over the separator, or stays on the terminator so that the outer loop ends.
        p = *end ? end + 1 : end;
    }
    return false;
}

// Creates the missing directories above path.  False (with the reason
// printed) when that fails.
bool ensure_parent_directories(const std::string &path) {
    fs::path parent = fs::path(path).parent_path();
    // A bare name such as "x.dat" has no folder part, so there is nothing to create.
    if (parent.empty()) return true;
    std::error_code ec;
    // Folders that exist already are not an error, so this can run before every write.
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
        // Gives callers that report errno a reason, since no system call has failed here.
        errno = EACCES;
        return false;
    }
    out = save_filename_prefix ? combine_paths(save_filename_prefix, name) : std::string(name);
    return true;
}

// Repeats the open when a signal interrupts it. The mode matters when flags contain O_CREAT and is
// ignored for plain reads.
int open_descriptor(const std::string &path, int flags, unsigned short mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// read() may deliver less than asked before the end, so this loops until count is reached. A
// smaller result means end of file or an error, and the two are not told apart.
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
        // A write that takes nothing ends the loop too, since repeating it could spin forever.
        // errno may then be unset, which replace_file_contents allows for.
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

// The pointer stays valid until the next set_filename_prefix call, which frees the text behind it.
const char *get_filename_prefix() { return filename_prefix; }
const char *get_save_filename_prefix() { return save_filename_prefix; }

int prefix_open(const char *name, int flags, unsigned short mode) {
    if (!name) return -1;
    if (is_absolute_name(name)) return open_descriptor(name, flags, mode);

    // O_RDONLY has no bit of its own, so a read is recognised by the absence of these flags.
    bool writing = (flags & (O_WRONLY | O_RDWR | O_APPEND | O_CREAT)) != 0;
    if (!writing) {
        int fd;
        // Reads try the save directory first, so a file there hides one of the same name in the
        // data directory. A failure of any kind moves on to the next place, and the name as given
        // comes last.
        if (save_filename_prefix &&
            (fd = open_descriptor(combine_paths(save_filename_prefix, name), flags, mode)) >= 0)
            return fd;
        if (filename_prefix && (fd = open_descriptor(combine_paths(filename_prefix, name), flags, mode)) >= 0)
            return fd;
        return open_descriptor(name, flags, mode);
    }

    // A write has one destination and no fallback. The folders above it are made first, because
    // open() creates the file but not its folders.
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
        // Modes with "r" do not create files, so trying several places leaves no empty file
        // behind. A mode with none of "r", "w" and "a" is left for fopen to judge.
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

// Returns 1 to allow the name and 0 to refuse it. The test is on the text alone: it does not touch
// the disk and does not resolve links.
int check_written_name(const char *name, const char *mode) {
    if (!name || !mode) return 0;
    // Reads pass unchecked. Capitals count as well, because mode_flags ignores case.
    if (!std::strpbrk(mode, "wWaA")) return 1;
    if (!*name) return 0;
    if (has_parent_component(name)) return 0;
    // Checked by hand because "c:x" is an ordinary relative name to std::filesystem outside
    // Windows.
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return 0;
    if (is_absolute_name(name)) {
        // Engine code passes full save-directory paths (the save slots);
        // those stay where they are.
        if (!save_filename_prefix || !is_absolute_name(save_filename_prefix)) return 0;
        fs::path dir = fs::path(save_filename_prefix).lexically_normal();
        // A prefix that ends in a separator has an empty last part. Dropping it turns "/g/save/"
        // into "/g/save", a plain folder to compare against.
        if (!dir.has_filename()) dir = dir.parent_path();
        fs::path rel = fs::path(name).lexically_normal().lexically_relative(dir);
        // With "/g/save" as the directory, "/g/save/a/b" gives "a/b" and passes, "/g/other" gives
        // "../other" and fails, and the directory itself gives "." and fails. An empty result
        // means no relative path exists.
        if (rel.empty() || rel == "." || *rel.begin() == "..") return 0;
        return 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Sibling temporaries

int create_temporary_file(const char *path) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // O_EXCL makes the open fail if the name exists, so a descriptor from here belongs to a file
    // this call created. 0600 gives access to nobody but the owner.
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY;
    int fd = open_descriptor(path, flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier run, or planted: the entry goes, whatever it
        // points at stays untouched.  One more try only; a name that is
        // taken again at once is not fought over.
        struct stat st;
        // lstat and unlink act on a link itself and not on its target. A directory is left in
        // place. The else branch sets errno again because lstat or unlink may have changed it.
        if (::lstat(path, &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path) == 0)
            fd = open_descriptor(path, flags, 0600);
        else
            errno = EEXIST;
    }
    return fd;
}

// Callers rename the file after this, so the sync comes first to keep the target name from
// standing for data that never reached the disk. The descriptor is closed even when the sync fails
// and must not be used again.
bool finish_temporary_file(int fd) {
    // Files on systems that cannot sync them count as written.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Returns 0 or an errno value. rename() swaps the file in as one step but works within one file
// system, which is why callers put the temporary beside its target.
int move_temporary_over(const char *temporary, const char *target) {
    if (!temporary || !target) return EINVAL;
    if (std::rename(temporary, target) != 0) return errno;
    // The new name is in place; a directory that cannot be synced does not
    // undo that.
    std::string dir = fs::path(target).parent_path().string();
    // A bare target name has an empty parent, which stands for the working directory.
    if (dir.empty()) dir = ".";
    // The rename is a change to the directory, so the directory needs its own sync to make the new
    // name last through a crash.
    int d = open_descriptor(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return 0;
}

ReplaceStep replace_file_contents(const char *target, const char *temporary, const void *data, size_t size,
                                  int &error) {
    // The result names the stage that failed and error holds its errno. The target is not touched
    // before the last stage, so a create or write failure leaves the old contents whole.
    error = 0;
    int fd = create_temporary_file(temporary);
    if (fd < 0) {
        error = errno;
        return ReplaceStep::create;
    }
    // Cleared so that a short write which sets no errno can be told from a real error; it is then
    // reported as ENOSPC.
    errno = 0;
    bool ok = write_fully(fd, data, size) == size;
    if (!ok) error = errno ? errno : ENOSPC;
    // finish_temporary_file stands first in the test so that it runs, and closes the descriptor,
    // after a short write too. "&& ok" keeps the earlier error from being overwritten.
    if (!finish_temporary_file(fd) && ok) {
        ok = false;
        error = errno ? errno : EIO;
    }
    if (!ok) return ReplaceStep::write;
    error = move_temporary_over(temporary, target);
    return error ? ReplaceStep::move : ReplaceStep::none;
}

// ---------------------------------------------------------------------------
// The files the program keeps for itself in the save directory

namespace {

// Names relative to the save directory.  "*" stands for any run of
// characters inside one part of a name; an entry that begins with "*/"
// stands in every folder.  A script may write none of these, no ".tmp"
// beside one, and nothing inside a folder of such a name.  Files the
// program only writes and never reads back (screenshots, logs) are not
// here: a script that rewrites one changes nothing the program does.
const char *const reserved_save_names[] = {
    "settings.toml",               // the settings
    "settings.tmp",                // and the temporary their writer uses
    "light.tbl",                   // light tables worked out for the palette
    "#net_crc",                    // checksums of the game's files
    "*/*.cpf",                     // cache profiles, beside their levels
    "save*.spe",                   // the save slots
    "levsave.bak",                 // the level editor's backup
    "coop-save.spe",               // co-op save
    ".ferox-coop-checkpoint.spe",  // and checkpoint
    "replays",                     // replays and their level snapshots
    "playtest.spe",                // the level the editor plays
    "netstart.spe",                // the host's level for joining clients
    "defaults.prp",                // editor preferences
    "edit.lsp",                    // the editor's script, read back at start
    "addon/deathmat/levelset.lsp", // the levels chosen for network play
    "open.log",                    // the file server's record of what peers opened
};

// The cast matters because tolower is undefined for negative values, which a plain char can hold
// for bytes above 127.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Glob match without regard to case; "*" does not cross a "/".
bool glob_match(const char *pattern, const char *text) {
    // star marks the last "*" seen and resume the text position it has swallowed up to. For
    // "save*.spe" against "save12.spe" the star first takes nothing, then "1", then "12", after
    // which ".spe" matches to the end.
    const char *star = nullptr, *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern && lower(*pattern) == lower(*text)) {
            pattern++;
            text++;
        } else if (star && *resume != '/') {
            // On a mismatch the last star takes one more character and matching restarts just
            // after it. A "/" cannot be taken, so "save*.spe" does not match "save/x.spe".
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') pattern++;
    // Leftover stars match nothing, so reaching the end of the pattern means the whole text was
    // used.
    return *pattern == 0;
}

bool matches_reserved(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char *entry : reserved_save_names) {
        if (entry[0] == '*' && entry[1] == '/') {
            if (glob_match(entry + 2, last.c_str())) return true;
        } else if (glob_match(entry, path.c_str())) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_reserved_save_name(const char *relative_name) {
    if (!relative_name) return false;
    // Normalising first makes "./a/../settings.toml" the same as "settings.toml", so a detour in
    // the spelling does not change the answer.
    std::string name = fs::path(relative_name).lexically_normal().generic_string();
    while (!name.empty() && name.back() == '/') name.pop_back();
    // The name itself and every folder on the way: writing inside a folder
    // of a reserved name would make that name a folder.
    for (size_t end = 0; end <= name.size(); end++) {
        // Stops at each "/" and at the end. "replays/a/b" is tested first as "replays", which
        // matches, so everything below that folder is reserved.
        if (end < name.size() && name[end] != '/') continue;
        if (end > 0 && matches_reserved(name.substr(0, end))) return true;
    }
    // The temporary beside a reserved file.
    const size_t n = name.size();
    // "light.tbl.tmp" loses its last four characters and is tested as "light.tbl". The length test
    // keeps the indexing in range and leaves at least one character to match.
    return n > 4 && lower(name[n - 4]) == '.' && lower(name[n - 3]) == 't' && lower(name[n - 2]) == 'm' &&
           lower(name[n - 1]) == 'p' && matches_reserved(name.substr(0, n - 4));
}

// ---------------------------------------------------------------------------
// Files that scripts name

const char *script_name_refusal(const char *name) {
    // Returns null when the name is acceptable, else a constant text that the caller must not
    // free. The empty test comes first so that name[0] and name[1] can be read below.
    if (!name || !*name) return "the name is empty";
    if (name[0] == '/' || name[0] == '\\') return "it is a full path";
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return "it names a drive";
    if (has_parent_component(name)) return "it has a \"..\" part";
    return nullptr;
}

namespace {

// The directory a prefix stands for; unset or empty is the working
// directory.
std::string directory_of(const char *prefix) { return prefix && *prefix ? prefix : "."; }

// Whether inner is dir or lies below it (both canonical).
bool lies_within(const fs::path &inner, const fs::path &dir) {
    // Compares whole components, so "/g/save2" is not within "/g/save", as a comparison of plain
    // text would have it. A directory lies within itself.
    auto d = dir.begin();
    auto i = inner.begin();
    for (; d != dir.end(); ++d, ++i) {
        if (d->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *d) return false;
    }
    return true;
}

// Opened without blocking (a named pipe would otherwise wait for a writer
// forever); only a regular file is kept, in blocking mode again.  -1 and
// *not_regular when something else is there.
int open_regular(const std::string &path, int flags, bool &not_regular) {
    not_regular = false;
    // Callers pass a path whose links are already resolved, so O_NOFOLLOW refuses a last part that
    // is a link after all.
    int fd = open_descriptor(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_BINARY, 0600);
    if (fd < 0) return -1;
    struct stat st;
    // Asks about the open descriptor and not the path, so what is tested is the very file that is
    // returned.
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // A directory counts as an ordinary failure and not as a refusal, so a read goes on to the
        // next prefix.
        not_regular = known && !S_ISDIR(st.st_mode);
        ::close(fd);
        return -1;
    }
    int fl = ::fcntl(fd, F_GETFL);
    // Clears that one flag and keeps the rest, O_APPEND among them.
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

const char *const kLeadsOut = "it leads out of the game's directories";
const char *const kNotAFile = "it is not a regular file";

// A script's read of name below the prefix's directory: a descriptor, -1
// when the name is not there, -2 (with *why) when it is there but may not
// be read.  Links may lead anywhere inside the save or data directory.
int open_script_read(const char *prefix, const char *name, const char **why) {
    std::error_code ec;
    // canonical() fails for a path that does not exist, so a missing directory or file comes back
    // as -1 and the search can continue.
    const fs::path dir = fs::canonical(directory_of(prefix), ec);
    if (ec) return -1;
    const fs::path real = fs::canonical(dir / name, ec);
    if (ec) return -1;
    bool inside = false;
    // Either directory will do, whichever prefix led here, so a link in the save directory may
    // point into the data directory. A directory that cannot be resolved is skipped.
    for (const char *allowed : {save_filename_prefix, filename_prefix}) {
        const fs::path other = fs::canonical(directory_of(allowed), ec);
        if (!ec && lies_within(real, other)) inside = true;
    }
    if (!inside) {
        *why = kLeadsOut;
        return -2;
    }
    bool not_regular = false;
    int fd = open_regular(real.string(), O_RDONLY, not_regular);
    if (fd < 0 && not_regular) {
        *why = kNotAFile;
        return -2;
    }
    return fd;
}

// A script's write of name in the save directory: a descriptor, or -1
// with *why when the name may not be written there (null when the open
// itself failed).
int open_script_write(const char *name, int open_flags, const char **why) {
    if (is_reserved_save_name(name)) {
        *why = "the program keeps that file for itself";
        return -1;
    }
    const std::string root = directory_of(save_filename_prefix);
    std::error_code ec;
    // Creates the save directory on a first write. Its result is not tested here because
    // canonical() below fails if the directory is still missing.
    fs::create_directories(root, ec);
    const fs::path dir = fs::canonical(root, ec);
    if (ec) return -1;
    // Links on the way are followed; where they lead is what counts.
    fs::path real = fs::weakly_canonical(dir / name, ec);
    if (ec) return -1;
    // weakly_canonical resolves the part that exists and accepts a file not yet made. A result
    // equal to the directory, or one without a last part, names no file to write.
    if (!lies_within(real, dir) || real == dir || !real.has_filename()) {
        *why = kLeadsOut;
        return -1;
    }
    // The same test as above, now on the resolved path: a link "x" that points to "settings.toml"
    // passes the first test and is caught here.
    if (is_reserved_save_name(real.lexically_relative(dir).c_str())) {
        *why = "the program keeps that file for itself";
        return -1;
    }
    if (!ensure_parent_directories(real.string())) return -1;
    // The folders made just now are checked again.
    const fs::path parent = fs::canonical(real.parent_path(), ec);
    if (ec) return -1;
    if (!lies_within(parent, dir)) {
        *why = kLeadsOut;
        return -1;
    }
    bool not_regular = false;
    // The flags have no O_TRUNC, so an existing file keeps its contents until open_regular has
    // accepted it; adopt empties it afterwards. O_APPEND is carried over from the mode.
    int fd = open_regular((parent / real.filename()).string(), (open_flags & O_APPEND) | O_RDWR | O_CREAT,
                          not_regular);
    // ELOOP is what O_NOFOLLOW gives when the last part is a link, so it is reported as leading
    // out. For other failures *why stays null.
    if (fd < 0 && (not_regular || errno == ELOOP)) *why = not_regular ? kNotAFile : kLeadsOut;
    return fd;
}

// The open flags a mode gives, as qFILE reads them.
int mode_flags(const char *mode) {
    // "w" gives O_WRONLY, a second "w" turns that into O_RDWR, and "a" gives O_WRONLY with
    // O_APPEND. Other letters, "r" included, add nothing, so "rb" is a plain read with O_BINARY.
    int f = 0;
    bool any_w = false;
    for (const char *p = mode; *p; p++) {
        char c = lower(*p);
        if (c == 'w') {
            if (!any_w) {
                if (!(f & O_RDWR)) f |= O_WRONLY;
            } else {
                f = (f & ~O_WRONLY) | O_RDWR;
            }
            any_w = true;
        } else if (c == 'a') {
            if (!(f & O_RDWR)) f |= O_WRONLY;
            f |= O_APPEND;
        } else if (c == 'b') {
            f |= O_BINARY;
        }
    }
    return f;
}

}  // namespace

// The caller owns the returned stream. A refusal yields a stream object too and not a null
// pointer, with the reason in *why where there is one to give.
bFILE *open_script_file(const char *name, const char *mode, bool through_opener, const char **why) {
    const char *reason = nullptr;
    if (why) *why = nullptr;
    if (!mode) mode = "";
    if ((reason = script_name_refusal(name)) != nullptr) {
        if (why) *why = reason;
        return new null_file;
    }
    if (verify_file_fun && !verify_file_fun(name, mode)) return new null_file;
    const int flags = mode_flags(mode);
    const bool writing = (flags & (O_WRONLY | O_RDWR | O_APPEND)) != 0;
    // The opener hook serves reads alone. Writes go past it so that they are held to the checks in
    // open_script_write.
    if (!writing && through_opener && open_file_fun) {
        bFILE *f = open_file_fun(name, mode);
        return f ? f : new null_file;
    }

    qFILE *q = new qFILE(qFILE::unopened_tag{});
    // Set before any open is tried, because open_internal looks at flags to turn down writes.
    q->flags = flags;
    if (writing) {
        int d = open_script_write(name, flags, &reason);
        if (d >= 0) q->adopt(d, flags);
    } else {
        auto from_disk = [&]() {
            for (const char *prefix : {save_filename_prefix, filename_prefix}) {
                int d = open_script_read(prefix, name, &reason);
                if (d == -2) return true;  // refused: searching on would hide why
                if (d >= 0) {
                    q->adopt(d, flags);
                    return true;
                }
            }
            return false;
        };
        // Follows the same order as the qFILE constructor, but with the checked disk read. A
        // refusal on disk counts as an answer, so the archive is not searched after it.
        if (search_order == 2) {
            if (!from_disk() && !reason) q->open_internal(name);
        } else if (!q->open_internal(name) && search_order == 1) {
            from_disk();
        }
    }
    if (why) *why = reason;
    // Counted here because neither adopt nor open_internal does so; ~qFILE takes it off again.
    if (q->fd >= 0) total_files_open++;
    return q;
}

// ---------------------------------------------------------------------------
// Hooks and open_file

void set_file_opener(open_file_hook fn) { open_file_fun = fn; }
void set_no_space_handler(void (*fn)()) { no_space_handle_fun = fn; }

bFILE *open_file(const char *name, const char *mode) {
    // The hook comes before the opener, so a replacement opener is not handed a name that was
    // refused.
    if (verify_file_fun && !verify_file_fun(name, mode)) return new null_file;
    if (open_file_fun) {
        bFILE *f = open_file_fun(name, mode);
        // A null from the opener becomes a null_file, so callers get an object to use and delete
        // either way.
        return f ? f : new null_file;
    }
    return new qFILE(name, mode);
}

// ---------------------------------------------------------------------------
// bFILE

bFILE::bFILE()
    : rbuf(static_cast<uint8_t *>(std::malloc(BUFFER_SIZE))),
      wbuf(static_cast<uint8_t *>(std::malloc(BUFFER_SIZE))) {}

// Pending writes cannot be flushed here, since the derived part that does the writing is already
// destroyed. That is why ~qFILE and ~null_file call finish_writes themselves.
bFILE::~bFILE() {
    std::free(rbuf);
    std::free(wbuf);
}

int bFILE::allow_read_buffering() { return 1; }
int bFILE::allow_write_buffering() { return 1; }

// The two buffers are not in use together: read sends pending writes out first, and write gives up
// bytes read ahead. The position arithmetic in tell and seek relies on this.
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
            // Keeps rbuf_end inside the buffer should an unbuffered_read report more than it was
            // asked for.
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
        // tell() uses the buffer indexes, so it has to run before they are cleared. With 200 bytes
        // fetched from the start and 50 consumed, the stream is at 200 and goes back to 50.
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
        // A full buffer is written at once, so wbuf_end is below wbuf_size when the loop comes
        // round and there is room for at least one byte.
        if (wbuf_end == wbuf_size) {
            size_t w = unbuffered_write(wbuf, wbuf_end);
            if (w != wbuf_end) {
                report_short_write();
                wbuf_end = 0;
                // done leaves out the piece just copied, though part of it may have reached the
                // file. A result below count tells the caller of the failure.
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
    // Emptied even after a short write, so the same bytes are not sent twice. The caller learns of
    // a loss from the return value or the no-space handler.
    wbuf_end = 0;
    return w;
}

void bFILE::finish_writes() { flush_writes(); }

int bFILE::seek(long offset, int whence) {
    flush_writes();
    // Read after the flush, so pending bytes are already part of the position.
    long t = unbuffered_tell();
    long target;
    bool bad = false;
    if (whence == 1) {
        // t is where the buffer ends, so the reader's own position is t less the unread bytes.
        long here = t - static_cast<long>(rbuf_end) + static_cast<long>(rbuf_start);
        bad = __builtin_add_overflow(here, offset, &target);
    } else if (whence == 2) {
        // From the end, the offset counts backwards, unlike fseek: seek(10, 2) in a file of 100
        // bytes goes to 90.
        bad = __builtin_sub_overflow(file_size(), offset, &target);
    } else {
        target = offset;
    }
    if (bad || target < 0) return 1;  // nowhere to go: the position stays

    // The buffer holds the bytes from t - rbuf_end up to t. With t = 500 and rbuf_end = 200 that
    // is 300 to 499, so a target of 350 sets rbuf_start to 200 - 150 = 50 without a system call.
    long buffered_from = t - static_cast<long>(rbuf_end);
    if (target >= buffered_from && target < t) {
        rbuf_start = rbuf_end - static_cast<size_t>(t - target);
        return 1;
    }
    rbuf_start = rbuf_end = 0;
    unbuffered_seek(target, 0);
    return 1;
}

// The unbuffered position less the bytes not yet consumed, plus those not yet written. At position
// 200 with 30 bytes waiting in wbuf the answer is 230.
long bFILE::tell() {
    return unbuffered_tell() - static_cast<long>(rbuf_end) + static_cast<long>(rbuf_start) +
           static_cast<long>(wbuf_end);
}

uint8_t bFILE::read_uint8() {
    // Starts at 0, so a read at the end of the file yields 0, which cannot be told from a stored
    // 0.
    uint8_t b = 0;
    read(&b, 1);
    return b;
}

uint16_t bFILE::read_uint16() {
    uint8_t b[2] = {0, 0};
    read(b, 2);
    // Low byte first whatever the machine's own order: 0x34 then 0x12 gives 0x1234. A byte that is
    // not there counts as 0.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t bFILE::read_uint32() {
    uint8_t b[4] = {0, 0, 0, 0};
    read(b, 4);
    // Each byte is widened before the shift, since b[3] << 24 as an int would run into the sign
    // bit for values of 0x80 and above.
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
// Converting an out-of-range double to int is undefined, so large values are clamped. NaN is the
// one value that differs from itself, and it becomes 0.
int32_t to_int32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
}  // namespace

// Stores the fraction, scaled by -2^31, and then the whole part, each as 32 bits. 2.5 becomes
// -1073741824 and 2. Whole parts beyond the 32-bit range are clamped, and the fraction is kept in
// steps of 2^-31.
void bFILE::write_double(double v) {
    double whole = std::trunc(v);
    int32_t frac = to_int32((v - whole) * -2147483648.0);
    int32_t ipart = to_int32(whole);
    write_uint32(static_cast<uint32_t>(frac));
    write_uint32(static_cast<uint32_t>(ipart));
}

// Reads in the order write_double wrote: -1073741824 times -1/2^31 is 0.5, and adding 2 gives 2.5.
// The order of the two reads must not be swapped.
double bFILE::read_double() {
    int32_t a = static_cast<int32_t>(read_uint32());
    int32_t b = static_cast<int32_t>(read_uint32());
    return a * (-1.0 / 2147483648.0) + b;
}

// ---------------------------------------------------------------------------
// qFILE

qFILE::qFILE(const char *name, const char *mode) {
    if (!name || !mode) return;
    flags = mode_flags(mode);

    if (search_order == 2) {
        open_external(name);
        if (fd < 0) open_internal(name);
    } else {
        // open_internal turns down modes that write, so with order 1 a write falls through to the
        // disk.
        if (!open_internal(name) && search_order == 1) open_external(name);
    }
    if (fd >= 0) total_files_open++;
}

// borrowed makes the destructor neither close the descriptor nor take it off the count, so the
// owner of the descriptor stays in charge.
qFILE::qFILE(FILE *) : borrowed(1), window_start(0), window_length(0) {}

qFILE::qFILE(const char *tmp_path, const char *target_path, replacing_tag) {
    flags = O_WRONLY | O_BINARY;
    fd = create_temporary_file(tmp_path);
    window_start = 0;
    window_length = 0;
    position = 0;
    if (fd >= 0) {
        total_files_open++;
        // A non-null replace_tmp marks the stream as a replacing one. It is set after a successful
        // create alone, so the destructor does not move or remove a file this stream did not make.
        replace_tmp = strdup(tmp_path);
        replace_target = strdup(target_path);
    }
}

void qFILE::adopt(int descriptor, int open_flags) {
    fd = descriptor;
    window_start = 0;
    position = 0;
    if (open_flags & O_APPEND) {
        off_t end = ::lseek(fd, 0, SEEK_END);
        // An appending stream starts at the end with the old contents inside its window, so tell()
        // and file_size() begin at the existing length.
        window_length = position = end < 0 ? 0 : static_cast<long>(end);
    } else if (open_flags & (O_WRONLY | O_RDWR)) {
        // A file that could not be emptied may keep old bytes past the new ones, so the failure is
        // remembered as a failed write.
        if (::ftruncate(fd, 0) != 0) write_failed = true;
        window_length = 0;
    } else {
        struct stat st;
        window_length = ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
    }
}

// Writes go to the target's name plus ".tmp", and the destructor moves that over the target. Until
// then readers of the target see the old contents.
qFILE *qFILE::open_replacing(const char *name) {
    std::string target;
    if (!name || !*name || !write_path(name, target) || !ensure_parent_directories(target))
        return new qFILE(static_cast<FILE *>(nullptr));
    std::string tmp = target + ".tmp";
    return new qFILE(tmp.c_str(), target.c_str(), replacing_tag{});
}

// Marking the write as failed makes the destructor remove the temporary and leave the target
// alone. Streams that replace nothing are unaffected.
void qFILE::abandon() {
    if (replace_tmp) write_failed = true;
}

void qFILE::open_external(const char *name) {
    struct stat st;
    if (flags & O_WRONLY) {
        // The write-only bit is swapped for read and write access, and the file is created if
        // missing.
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
            // Opening a directory for reading succeeds on POSIX systems, so it is turned down
            // here; with disk-first order the constructor then goes on to the archive.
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
    // A damaged entry is treated as absent, so the constructor can still find the name on disk
    // where the search order allows it.
    if (e->damaged) {
        std::printf("Specs : entry %s of the main archive is damaged: the file ends inside its data\n", name);
        return 0;
    }
    // The descriptor is borrowed from the module, and in_main keeps the destructor from closing
    // it. For an entry at offset 1000 with size 50, positions 0 to 49 stand for bytes 1000 to 1049
    // of the archive.
    fd = spec_main_fd;
    in_main = true;
    window_start = static_cast<long>(e->offset);
    window_length = static_cast<long>(e->size);
    position = 0;
    rbuf_start = rbuf_end = 0;
    return 1;
}

qFILE::~qFILE() {
    // Must come before the close, while there is still a descriptor to write to. A failure here
    // sets write_failed and so stops the move below.
    finish_writes();
    if (fd >= 0 && !(borrowed & 1)) {
        total_files_open--;
        if (!in_main) {
            if (replace_tmp) {
                // A replacing stream syncs as well as closes, because its data should be on disk
                // before the rename.
                if (!finish_temporary_file(fd)) write_failed = true;
            } else if (::close(fd) != 0) {
                write_failed = true;
            }
        }
    }
    if (replace_tmp) {
        bool moved = false;
        // The target changes only if every write, the sync and the close went well. Otherwise the
        // old file stays and the temporary is removed.
        if (!write_failed) {
            int error = move_temporary_over(replace_tmp, replace_target);
            moved = error == 0;
            if (error) std::fprintf(stderr, "Unable to replace %s: %s\n", replace_target, std::strerror(error));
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
        // Stops at the end of the entry, so a read cannot run on into the bytes that follow it in
        // the archive.
        if (count > left) count = left;
        long wanted = window_start + position;
        // Another archive stream may have moved the shared offset since this one last read. A
        // failed seek stores -1, so the next read seeks again.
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
    // A disk file has its own descriptor, whose offset moves along with position, so no seek is
    // needed.
    size_t n = read_fully(fd, buf, count);
    position += static_cast<long>(n);
    return n;
}

size_t qFILE::unbuffered_write(const void *buf, size_t count) {
    if (fd < 0 || in_main) {
        // An empty write is not a failure, even on a stream that cannot be written.
        if (count) write_failed = true;
        return 0;
    }
    size_t n = write_fully(fd, buf, count);
    if (n != count) write_failed = true;
    position += static_cast<long>(n);
    // Writing past the old end makes the file longer: at position 120 with a length of 100, the
    // length becomes 120.
    if (position > window_length) window_length = position;
    return n;
}

long qFILE::unbuffered_tell() { return position; }

// Works in whole-file offsets and returns one, while position counts from the window's start. With
// window_start 1000, a seek to 20 goes to byte 1020, sets position to 20 and returns 1020.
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
    // Going before the window is refused. Going past its end is allowed, and an archive read there
    // returns 0.
    if (bad || target < window_start) return -1;
    off_t r = ::lseek(fd, target, SEEK_SET);
    // Recorded before the error test, so a failed seek leaves -1 and the next archive read seeks
    // afresh.
    if (in_main) spec_main_offset = static_cast<long>(r);
    if (r < 0) return -1;
    position = static_cast<long>(r) - window_start;
    return static_cast<long>(r);
}

int qFILE::open_failure() { return fd < 0 ? 1 : 0; }

// Bytes still waiting in wbuf are not included, which is why seek flushes before it asks for the
// size.
long qFILE::file_size() { return window_length < 0 ? 0 : window_length; }

int qFILE::set_file_size(long size) {
    // Pending bytes go out first, since flushing them after the resize could make the file longer
    // again.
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
    // Made on first use, so callers get a directory, if an empty one, before an archive is set.
    // The module keeps ownership, and set_spec_main_file deletes it.
    if (!spec_main_sd) spec_main_sd = new spec_directory();
    return spec_main_sd;
}

void set_spec_main_file(const char *filename, int order) {
    std::printf("Specs : main file set to %s\n", filename ? filename : "");
    search_order = order;

    // Archive streams share this descriptor, and their windows describe this file, so none of them
    // may be in use across the switch.
    if (spec_main_fd >= 0) ::close(spec_main_fd);
    delete spec_main_sd;
    spec_main_sd = nullptr;
    // The remembered offset belonged to the old descriptor; keeping it could make a read skip a
    // seek it needs.
    spec_main_offset = -1;

    spec_main_fd = filename ? prefix_open(filename, O_RDONLY | O_BINARY) : -1;
    if (spec_main_fd < 0) {
        // With no archive open an empty directory takes its place, so code that asks for one still
        // gets it.
        get_spec_main_directory();
        return;
    }

    struct stat st;
    long size = (::fstat(spec_main_fd, &st) == 0) ? static_cast<long>(st.st_size) : 0;
    // A stream over the whole archive, used to read its directory. in_main keeps spec_main_offset
    // in step with those reads, and the starting value of -1 makes the first one seek to 0.
    qFILE main_stream(static_cast<FILE *>(nullptr));  // borrowed: never closes the descriptor
    main_stream.fd = spec_main_fd;
    main_stream.in_main = true;
    main_stream.window_start = 0;
    main_stream.window_length = size;
    main_stream.position = 0;
    // main_stream ends with this function, so the directory must not hold on to its address.
    spec_main_sd = new spec_directory(&main_stream);
    spec_main_sd->report_damage(filename);
}

// ---------------------------------------------------------------------------
// C stdio helpers

uint8_t read_uint8(FILE *f) {
    int c = std::fgetc(f);
    // The end of the file and an error both read as 0, like the stream versions above.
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

// Low byte first, matching read_uint16. Returns the number of bytes written, so 2 means success.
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
// The descriptor number is ignored. Each call has to pair with one to note_open_fd, or the total
// drifts.
void note_close_fd(int) { total_files_open--; }
// Streams that read the archive count one each although they share a descriptor, and the archive's
// own descriptor is not counted.
void list_open_fds() { std::printf("Total open file descriptors: %d\n", total_files_open); }
