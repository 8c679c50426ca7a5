#pragma once
// Archive files: a directory of typed, named entries followed by the
// entries' data.  Layout (little-endian):
//
//   "SPEC1.0" and a zero byte, u16 entry count, then per entry
//   u8 type, u8 name length (with its zero), the name and its zero,
//   u8 flags (0), u32 size, u32 offset (from the archive's first byte),
//   then the entries' data.
//
// The directory reader reads only the directory; whoever needs an entry's
// bytes seeks to its offset.  Directories read from a stream are trusted
// only as far as the bytes go: a record cut short ends the directory, and
// an entry never claims bytes past the end of the archive (it is marked
// damaged instead, and the main archive refuses to serve it).

#include <cstddef>
#include <cstdint>
#include <cstdio>

class bFILE;
class qFILE;

enum {
    SPEC_INVALID_TYPE = 0,
    SPEC_COLOR_TABLE = 1,
    SPEC_PALETTE = 2,
    SPEC_IMAGE = 4,
    SPEC_FORETILE = 5,
    SPEC_BACKTILE = 6,
    SPEC_CHARACTER = 7,
    SPEC_MORPH_POINTS_8 = 8,
    SPEC_MORPH_POINTS_16 = 9,
    SPEC_GRUE_OBJS = 10,
    SPEC_EXTERN_SFX = 11,
    SPEC_DMX_MUS = 12,
    SPEC_PATCHED_MORPH = 13,
    SPEC_NORMAL_FILE = 14,
    SPEC_COMPRESS1_FILE = 15,
    SPEC_VECTOR_IMAGE = 16,
    SPEC_LIGHT_LIST = 17,
    SPEC_GRUE_FGMAP = 18,
    SPEC_GRUE_BGMAP = 19,
    SPEC_DATA_ARRAY = 20,
    SPEC_CHARACTER2 = 21,
    SPEC_PARTICLE = 22,
    SPEC_EXTERNAL_LCACHE = 23,
};

// Display names of the entry types 0 to 23.
extern const char *const spec_types[24];
constexpr int SPEC_TYPE_COUNT = 24;
// Longest entry name the format holds (its length byte counts the zero).
constexpr size_t SPEC_MAX_NAME = 254;

class spec_entry {
public:
    // Copies the name; the data argument is not used (data stays null).
    spec_entry(uint8_t type, const char *name, const char *data, uint32_t size, uint32_t offset);
    ~spec_entry();
    spec_entry(const spec_entry &) = delete;
    spec_entry &operator=(const spec_entry &) = delete;

    // One line "%15s%25s%8ld%8ld\n": type name, entry name, size, offset.
    void Print();

    uint8_t type;
    char *name;
    unsigned char *data = nullptr;  // filled only by FullyLoad or a writer
    uint32_t size;
    uint32_t offset;
    // Read from an archive whose file ends inside or before this entry's
    // data; size is cut to what is there.
    bool damaged = false;
};

class spec_directory {
public:
    spec_directory();
    // Reads a directory at the stream's current position.
    explicit spec_directory(bFILE *file);
    // Exists for completeness; gives an empty directory.
    explicit spec_directory(FILE *file);
    ~spec_directory();
    spec_directory(const spec_directory &) = delete;
    spec_directory &operator=(const spec_directory &) = delete;

    spec_entry *find(const char *name);
    spec_entry *find(const char *name, int type);
    spec_entry *find(int type);
    int find_number(const char *name);
    int find_number(int type);
    int type_total(int type);

    // Appends the entry; the directory takes it over.
    void add_by_hand(spec_entry *e);
    // Deletes the entry; one not in this directory is left alone.
    void remove(spec_entry *e);
    void delete_entries();

    // Lays the data out back to back after the directory, in order.
    void calc_offsets();
    long data_start_offset();
    long data_end_offset();

    // Loads every entry's data into memory; the count of the last read.
    long FullyLoad(bFILE *file);

    // Writes the directory; 1 on success, 0 at the first short write.
    int write(bFILE *file);
    // Creates the archive: the directory is written to a sibling ".tmp"
    // that replaces the named file once the returned stream (positioned
    // after the directory, for the caller to write the entries' data in
    // order) is deleted with every write complete.  Null on failure,
    // including a name longer than SPEC_MAX_NAME.
    qFILE *write(const char *filename);

    void print();

    int total = 0;
    spec_entry **entries = nullptr;

    // Set when the directory read was cut short, an entry has no name or
    // an entry's data lies past the archive's end (that entry is marked
    // damaged and its size cut to what is there); damage says which came
    // first.  The entries that were read whole stay usable.
    bool damaged = false;
    const char *damage = nullptr;
    // Prints "Specs : <filename> is a damaged archive: <damage>" on
    // standard output when the directory is damaged; whether it is.
    bool report_damage(const char *filename) const;

private:
    void startup(bFILE *file);
    void note_damage(const char *why);
};

// Writes u8 (strlen + 1) and the text with its zero; 1 when complete.
// A text of 255 bytes or more cannot be written and gives 0.
int write_string(bFILE *file, const char *text);

// The process-wide cache of parsed directories, keyed by file name.
class spec_directory_cache {
public:
    spec_directory_cache() = default;
    ~spec_directory_cache();
    spec_directory_cache(const spec_directory_cache &) = delete;
    spec_directory_cache &operator=(const spec_directory_cache &) = delete;

    // The cached directory of the file.  On a miss, reads it from file at
    // its current position when one is given, else opens the name with
    // open_file ("rb"); null (nothing cached) when that fails.
    spec_directory *get_spec_directory(const char *filename, bFILE *file = nullptr);
    // The cached directory of the file, or null when none is cached yet
    // (nothing is opened).
    spec_directory *cached(const char *filename) const;
    void clear();
    void save(bFILE *fp);
    // Reads a saved cache; 1 when it was read whole.
    int load(bFILE *fp);

    class filename_node {
    public:
        filename_node(const char *filename, spec_directory *dir);
        ~filename_node();
        char *fn;
        spec_directory *sd;
        filename_node *left = nullptr, *right = nullptr, *next = nullptr;
    };

private:
    filename_node *fn_root = nullptr;  // search tree by name
    filename_node *fn_list = nullptr;  // newest first
};

extern spec_directory_cache sd_cache;

// The file name of a save slot: the save prefix, "save", slot + 1 with at
// least four digits, ".spe".  The result stays valid until the next call.
const char *get_save_path(int slot);
