/*
 * Reads, edits and writes the directories of SPEC archives, and caches them by file name. startup
 * parses a directory from a stream into heap-allocated entries that the spec_directory owns; write
 * stores the same layout, after writable has checked that it fits the format. Editing the entry
 * list does not move offsets, so calc_offsets has to run between a change and a write. The cache
 * holds its nodes in a binary tree for lookup and in a linked list for saving and clearing. save
 * and load pass the cached directories through one stream, which spares opening the archives
 * again.
 */
#include "media/specs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/file.h"

// Indexed by an entry's type number, so the order must not change.
const char *const spec_types[24] = {
    "Invalid type", "Color table", "Palette",        "Invalid Type",   "Image",          "Fore Tile",
    "Back Tile",    "Character",   "8 Morph",        "16 Morph",       "Grue objs",      "Extern WAV",
    "DMX MUS",      "Patched morph", "Normal file",  "Compress1 file", "Vector Image",   "Light list",
    "Grue fgmap",   "Grue bgmap",  "Data array",     "Character2",     "Particle",       "Extern lcache",
};

spec_directory_cache sd_cache;

namespace {

const uint8_t spec_magic[8] = {'S', 'P', 'E', 'C', '1', '.', '0', 0};

// Null is copied as an empty string, so a name is never null and can go straight to strcmp. The
// copy comes from malloc and is released with free.
char *copy_text(const char *text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    char *out = static_cast<char *>(std::malloc(n + 1));
    std::memcpy(out, text, n + 1);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// spec_entry

spec_entry::spec_entry(uint8_t type_, const char *name_, const char *, uint32_t size_, uint32_t offset_)
    : type(type_), name(copy_text(name_)), size(size_), offset(offset_) {}

// The entry owns both buffers, so data has to come from the malloc family, as it does in
// FullyLoad.
spec_entry::~spec_entry() {
    std::free(name);
    std::free(data);
}

void spec_entry::Print() {
    // The type byte comes from the archive unchecked, so numbers beyond the table get a fixed
    // label.
    const char *tname = type < SPEC_TYPE_COUNT ? spec_types[type] : "Unknown type";
    std::printf("%15s%25s%8ld%8ld\n", tname, name, static_cast<long>(size), static_cast<long>(offset));
}

// ---------------------------------------------------------------------------
// spec_directory

spec_directory::spec_directory() = default;

spec_directory::spec_directory(bFILE *file) { startup(file); }

spec_directory::spec_directory(FILE *) {}

spec_directory::~spec_directory() { delete_entries(); }

// Keeps the first reason given and ignores later ones. The text is held by pointer, so pass a
// string literal.
void spec_directory::note_damage(const char *why) {
    if (!damaged) damage = why;
    damaged = true;
}

void spec_directory::startup(bFILE *file) {
    uint8_t magic[8];
    // A stream without the signature leaves the directory empty but not marked damaged.
    if (!file || file->read(magic, 8) != 8 || std::memcmp(magic, spec_magic, 8) != 0) return;

    // Offsets count from the archive's first byte; when the directory is
    // read from the start of its stream, the stream's length bounds every
    // entry.
    long start = file->tell() - 8;
    // A directory embedded further into a stream, such as one in a saved cache, gets -1, which
    // turns the bounds check off: its offsets refer to another file.
    long file_bytes = start == 0 ? file->file_size() : -1;

    uint8_t count_bytes[2];
    if (file->read(count_bytes, 2) != 2) {
        note_damage("it ends before its entry count");
        return;
    }
    unsigned count = count_bytes[0] | (count_bytes[1] << 8);

    // Collected here first because the stored count may promise more entries than the stream
    // delivers; the final array is sized by what was read.
    std::vector<spec_entry *> read_entries;
    char name[256];
    for (unsigned i = 0; i < count; i++) {
        uint8_t head[2];
        if (file->read(head, 2) != 2) break;
        // The length counts the closing zero, so "abc" is stored with 4. As a byte it cannot
        // exceed 255, which fits the buffer.
        uint8_t len = head[1];
        if (file->read(name, len) != len) break;
        // The name ends at its zero; one that lacks it is cut to the
        // longest name the format holds.
        name[len < SPEC_MAX_NAME ? len : SPEC_MAX_NAME] = 0;
        uint8_t tail[9];  // flags, size, offset
        if (file->read(tail, 9) != 9) break;
        uint32_t size = static_cast<uint32_t>(tail[1]) | (static_cast<uint32_t>(tail[2]) << 8) |
                        (static_cast<uint32_t>(tail[3]) << 16) | (static_cast<uint32_t>(tail[4]) << 24);
        uint32_t offset = static_cast<uint32_t>(tail[5]) | (static_cast<uint32_t>(tail[6]) << 8) |
                          (static_cast<uint32_t>(tail[7]) << 16) | (static_cast<uint32_t>(tail[8]) << 24);
        if (!name[0]) note_damage("an entry has no name");
        bool cut = false;
        if (file_bytes >= 0) {
            // The bytes left from the offset to the end of the file. With 1000 bytes, an entry at
            // 900 of size 200 is cut to 100, and one at 1200 is cut to 0.
            long have = static_cast<long>(offset) < file_bytes ? file_bytes - static_cast<long>(offset) : 0;
            if (static_cast<long>(size) > have) {
                size = static_cast<uint32_t>(have);
                cut = true;
                note_damage(have ? "an entry's data is cut short"
                                 : "an entry's data lies beyond the end of the file");
            }
        }
        // A cut entry is kept and flagged, so that the rest of the archive remains usable and
        // positions in the list match the file.
        spec_entry *e = new spec_entry(head[0], name, nullptr, size, offset);
        e->damaged = cut;
        read_entries.push_back(e);
    }
    if (read_entries.size() != count) note_damage("its directory ends before its last entry");

    total = static_cast<int>(read_entries.size());
    if (total) {
        // Taken with malloc because add_by_hand resizes this array with realloc and delete_entries
        // frees it.
        entries = static_cast<spec_entry **>(std::malloc(sizeof(spec_entry *) * read_entries.size()));
        std::memcpy(entries, read_entries.data(), sizeof(spec_entry *) * read_entries.size());
    }
}

bool spec_directory::report_damage(const char *filename) const {
    if (damaged)
        std::printf("Specs : %s is a damaged archive: %s\n", filename ? filename : "", damage ? damage : "");
    return damaged;
}

// Names are compared with case, and the first match wins when a name occurs twice. The result
// still belongs to the directory.
spec_entry *spec_directory::find(const char *name) {
    if (!name) return nullptr;
    for (int i = 0; i < total; i++)
        if (std::strcmp(entries[i]->name, name) == 0) return entries[i];
    return nullptr;
}

spec_entry *spec_directory::find(const char *name, int type) {
    if (!name) return nullptr;
    for (int i = 0; i < total; i++)
        if (entries[i]->type == type && std::strcmp(entries[i]->name, name) == 0) return entries[i];
    return nullptr;
}

spec_entry *spec_directory::find(int type) {
    for (int i = 0; i < total; i++)
        if (entries[i]->type == type) return entries[i];
    return nullptr;
}

// Returns a position, so failure is -1, since 0 is the first entry. Positions after a removed
// entry drop by one.
int spec_directory::find_number(const char *name) {
    if (!name) return -1;
    for (int i = 0; i < total; i++)
        if (std::strcmp(entries[i]->name, name) == 0) return i;
    return -1;
}

int spec_directory::find_number(int type) {
    for (int i = 0; i < total; i++)
        if (entries[i]->type == type) return i;
    return -1;
}

int spec_directory::type_total(int type) {
    int n = 0;
    for (int i = 0; i < total; i++)
        if (entries[i]->type == type) n++;
    return n;
}

// The directory takes ownership of e and will delete it. The entry's offset is left as given. An
// empty directory works too, as realloc on null allocates.
void spec_directory::add_by_hand(spec_entry *e) {
    entries = static_cast<spec_entry **>(std::realloc(entries, sizeof(spec_entry *) * (total + 1)));
    entries[total++] = e;
}

// Matches by pointer, not by name, and deletes the entry, so e must not be used afterwards.
void spec_directory::remove(spec_entry *e) {
    int i = 0;
    while (i < total && entries[i] != e) i++;
    if (i == total) {
        std::printf("Spec_directory::remove bad entry pointer\n");
        return;
    }
    delete e;
    // Closes the gap while keeping the order: removing position 1 of 4 moves two pointers.
    std::memmove(entries + i, entries + i + 1, sizeof(spec_entry *) * (total - i - 1));
    total--;
    if (total == 0) {
        std::free(entries);
        entries = nullptr;
    }
}

void spec_directory::delete_entries() {
    for (int i = 0; i < total; i++) delete entries[i];
    std::free(entries);
    entries = nullptr;
    total = 0;
}

void spec_directory::calc_offsets() {
    // The directory starts with 8 signature bytes and a 2-byte count. Each entry then adds 12
    // bytes besides its name: type, length, closing zero, flags, and 4 each for size and offset.
    // Entries "ab" of 100 bytes and "cde" of 50 give 10 + 14 + 15 = 39, so the offsets are 39 and
    // 139.
    uint64_t a = 10;
    for (int i = 0; i < total; i++) a += 12 + std::strlen(entries[i]->name);
    for (int i = 0; i < total; i++) {
        // The sum runs in 64 bits. The first entry whose data crosses 4 GiB still gets a true
        // offset, which lets writable refuse the directory.
        entries[i]->offset = static_cast<uint32_t>(a);
        a += entries[i]->size;
    }
}

long spec_directory::data_start_offset() { return total ? static_cast<long>(entries[0]->offset) : 10; }

long spec_directory::data_end_offset() {
    return total ? static_cast<long>(entries[0]->offset) + static_cast<long>(entries[0]->size) : 10;
}

// Loads the data of the entries into memory, replacing what an earlier call loaded. Offsets are
// used as absolute positions, so file must be the archive itself. The result is the byte count of
// the last entry alone.
long spec_directory::FullyLoad(bFILE *file) {
    long last = 0;
    for (int i = 0; i < total; i++) {
        spec_entry *e = entries[i];
        std::free(e->data);
        // Zero-filled, so a short read leaves zeros behind. An empty entry still gets one byte,
        // which keeps data non-null.
        e->data = static_cast<unsigned char *>(std::calloc(e->size ? e->size : 1, 1));
        if (!e->data) {
            last = 0;
            continue;
        }
        file->seek(static_cast<long>(e->offset), 0);
        last = static_cast<long>(file->read(e->data, e->size));
    }
    return last;
}

namespace {

// What the writer can store: at most 65535 entries, names of at most 254
// bytes, every entry's data ending within 4 GiB.
bool writable(spec_directory *d) {
    if (d->total > 0xFFFF) return false;
    for (int i = 0; i < d->total; i++) {
        // With its closing zero the length must fit one byte: 254 + 1 = 255.
        if (std::strlen(d->entries[i]->name) > SPEC_MAX_NAME) return false;
        if (static_cast<uint64_t>(d->entries[i]->offset) + d->entries[i]->size > 0xFFFFFFFFull) return false;
    }
    return true;
}

}  // namespace

// Writes the directory alone; the caller supplies the entries' data at the offsets recorded here.
// The format limits are tested before the first byte goes out, but a later 0 can leave a partial
// directory in the stream.
int spec_directory::write(bFILE *file) {
    if (!file || !writable(this)) return 0;
    if (file->write(spec_magic, 8) != 8) return 0;
    if (file->write_uint16(static_cast<uint16_t>(total)) != 2) return 0;
    for (int i = 0; i < total; i++) {
        spec_entry *e = entries[i];
        size_t len = std::strlen(e->name) + 1;
        uint8_t head[2] = {e->type, static_cast<uint8_t>(len)};
        if (file->write(head, 2) != 2) return 0;
        if (file->write(e->name, len) != len) return 0;
        // The flags byte, which startup reads and ignores.
        if (file->write_uint8(0) != 1) return 0;
        if (file->write_uint32(e->size) != 4) return 0;
        if (file->write_uint32(e->offset) != 4) return 0;
    }
    return 1;
}

// On success the stream is returned open, just past the directory, and the caller owns it. The
// limits are tested before opening, so a directory that cannot be stored never touches the target.
qFILE *spec_directory::write(const char *filename) {
    if (!filename || !writable(this)) return nullptr;
    qFILE *fp = qFILE::open_replacing(filename);
    if (fp->open_failure()) {
        delete fp;
        return nullptr;
    }
    if (!write(fp)) {
        fp->abandon();
        delete fp;
        return nullptr;
    }
    return fp;
}

void spec_directory::print() {
    std::printf("[   Entry type   ][   Entry name   ][  Size  ][ Offset ]\n");
    for (int i = 0; i < total; i++) entries[i]->Print();
}

int write_string(bFILE *file, const char *text) {
    if (!file || !text) return 0;
    size_t len = std::strlen(text) + 1;
    // The length byte includes the closing zero, so the longest text is 254 characters. load reads
    // names back in this form.
    if (len > 255) return 0;
    if (file->write_uint8(static_cast<uint8_t>(len)) != 1) return 0;
    return file->write(text, len) == len ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The directory cache

spec_directory_cache::filename_node::filename_node(const char *filename, spec_directory *dir)
    : fn(copy_text(filename)), sd(dir) {}

// Deletes the directory but not the neighbouring nodes; clear reaches those through the list.
spec_directory_cache::filename_node::~filename_node() {
    std::free(fn);
    delete sd;
}

spec_directory_cache::~spec_directory_cache() { clear(); }

spec_directory *spec_directory_cache::cached(const char *filename) const {
    if (!filename) return nullptr;
    for (filename_node *n = fn_root; n;) {
        int c = std::strcmp(filename, n->fn);
        if (c == 0) return n->sd;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

// Returns the cached directory, or reads and caches one: from file when given, which stays the
// caller's, otherwise by opening filename. The cache owns the result, which lasts until clear.
spec_directory *spec_directory_cache::get_spec_directory(const char *filename, bFILE *file) {
    if (!filename) return nullptr;
    // link points at the slot that led to the current node, so when the search ends it is the
    // empty slot for the new node and needs no special case for the root.
    filename_node **link = &fn_root;
    while (*link) {
        int c = std::strcmp(filename, (*link)->fn);
        if (c == 0) return (*link)->sd;
        link = c < 0 ? &(*link)->left : &(*link)->right;
    }

    spec_directory *sd;
    if (file) {
        sd = new spec_directory(file);
    } else {
        bFILE *fp = open_file(filename, "rb");
        if (fp->open_failure()) {
            delete fp;
            // A file that cannot be opened is not cached, so a later call tries again.
            return nullptr;
        }
        sd = new spec_directory(fp);
        delete fp;
    }
    // Once per file: the directory is cached with whatever it holds.
    sd->report_damage(filename);
    filename_node *node = new filename_node(filename, sd);
    *link = node;
    // The new node joins the list as well as the tree; save and clear walk the list alone, so a
    // node missing from it would be neither saved nor freed.
    node->next = fn_list;
    fn_list = node;
    return sd;
}

// Pointers handed out earlier by cached or get_spec_directory dangle after this.
void spec_directory_cache::clear() {
    while (fn_list) {
        filename_node *next = fn_list->next;
        delete fn_list;
        fn_list = next;
    }
    fn_root = nullptr;
}

void spec_directory_cache::save(bFILE *fp) {
    // Only what can be read back is written: names that fit their length
    // byte, directories that the archive format can hold.
    std::vector<filename_node *> nodes;
    for (filename_node *n = fn_list; n && nodes.size() < 0xFFFF; n = n->next)
        if (std::strlen(n->fn) <= SPEC_MAX_NAME && writable(n->sd)) nodes.push_back(n);
    // Nodes are filtered beforehand because the count goes first and must match the number of
    // items that follow.
    fp->write_uint16(static_cast<uint16_t>(nodes.size()));
    for (filename_node *n : nodes) {
        write_string(fp, n->fn);
        n->sd->write(fp);
    }
}

// Stops with 0 at the first item that fails; directories added before that stay in the cache.
int spec_directory_cache::load(bFILE *fp) {
    uint8_t count_bytes[2];
    if (fp->read(count_bytes, 2) != 2) return 0;
    unsigned count = count_bytes[0] | (count_bytes[1] << 8);
    char name[256];
    for (unsigned i = 0; i < count; i++) {
        uint8_t len;
        if (fp->read(&len, 1) != 1) return 0;
        if (fp->read(name, len) != len) return 0;
        name[len] = 0;
        // A name already cached still has its directory in the stream:
        // read it and drop it so that the next item starts in its place.
        bool cached = false;
        for (filename_node *n = fn_root; n;) {
            int c = std::strcmp(name, n->fn);
            if (c == 0) {
                cached = true;
                break;
            }
            n = c < 0 ? n->left : n->right;
        }
        if (cached) {
            spec_directory skipped(fp);
            if (skipped.damaged) return 0;
        } else {
            // Passing fp makes the directory come from this stream, so the named archive is not
            // opened.
            spec_directory *sd = get_spec_directory(name, fp);
            if (!sd || sd->damaged) return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------

const char *get_save_path(int slot) {
    // The returned pointer refers to this shared string and holds until the next call.
    static std::string path;
    char name[32];
    // Names count from 1, so slot 0 gives save0001.spe. Widening before the addition keeps the
    // largest int from overflowing.
    std::snprintf(name, sizeof name, "save%04lld.spe", static_cast<long long>(slot) + 1);
    const char *prefix = get_save_filename_prefix();
    path = prefix ? prefix : "";
    path += name;
    return path.c_str();
}
