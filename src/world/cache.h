#pragma once
// The resource cache: every image, animation frame, tile, tint, particle
// frame and sound of the game is addressed by an integer id handed out by
// the one global `cache`.  Registering an item only records where its data
// lies (an archive entry, or a WAV file on disk); the object is built from
// that data on first access through the accessor of its kind and kept until
// the cache releases it.
//
// INVARIANT: a pointer returned by an accessor (img, fig, foret, backt,
// part, ctint, sfx, lblock) is valid only until the next level load
// (`load_cache_prof_info` releases the items the new level does not need),
// `unreg`, `unmalloc` or `empty`.  Nobody keeps such a pointer across any
// of those: callers keep the id and ask the cache again.

#include <cstdint>
#include <vector>

class bFILE;
class image;
struct LObject;

namespace ferox {

class figure;
class foretile;
class backtile;
class part_frame;
class level;

}  // namespace ferox

class sound_effect;

namespace ferox {

struct CacheItem {
    void *data = nullptr;     // the loaded object, null while not loaded
    int32_t last_access = -1; // -1 not loaded, -2 needed, >= 0 loaded (stamp)
    uint8_t type = 0;         // archive entry type
    int16_t file_number = -1; // index in crc_manager; -1 marks a free slot
    int32_t offset = 0;       // data offset of the entry in its file
    uint32_t size = 0;        // bytes of the entry (0 for a WAV file)
};

// What a level needs from the cache: the type numbers of its objects in
// list order and both tile maps (row-major, width x height cells).
struct LevelNeeds {
    std::vector<int> object_types;
    const uint16_t *map_fg = nullptr;
    int fg_width = 0, fg_height = 0;
    const uint16_t *map_bg = nullptr;
    int bg_width = 0, bg_height = 0;
};

class CacheList {
public:
    CacheList() = default;
    // Static instance: nothing is released at process exit (`empty` does it
    // at the end of each cycle of the game).
    ~CacheList() = default;
    CacheList(const CacheList &) = delete;
    CacheList &operator=(const CacheList &) = delete;

    // Registration.  Expected type -1 any, 11 an external WAV file (the
    // item name is then not used), else an archive entry type.  Failures
    // (missing file, item or wrong type, not a WAV) end the program.
    int reg(const char *filename, const char *name, int type = -1, int reuse = 0);
    // `object` is a script string (item name in `filename`) or a dotted
    // pair of two strings (file . item).
    int reg_object(const char *filename, LObject *object, int type, int reuse);
    void unreg(int id);
    int AllocId();

    // Typed accessors.  A bad id or an item of another kind fails the
    // internal check.  See the invariant at the top of this header.
    image *img(int id);
    figure *fig(int id);
    backtile *backt(int id);
    foretile *foret(int id);
    part_frame *part(int id);
    sound_effect *sfx(int id);
    uint8_t *ctint(int id);
    void *lblock(int id);
    int loaded(int id);

    void note_need(int id);
    void normalize();
    void unmalloc(CacheItem *item);
    void empty();
    void locate(CacheItem *item, int local_only = 0);

    // Level preloading.
    void preload_cache(level *lev);
    void preload_cache(const LevelNeeds &needs);
    void preload_cache_object(int type);

    // Profiling.
    void prof_init();
    void prof_uninit();
    void prof_poll_start() { poll_start = access_clock; }
    void prof_poll_end();
    int prof_size();
    void prof_write(bFILE *fp);
    void load_cache_prof_info(const char *filename, level *lev);
    void load_cache_prof_info(const char *filename, const LevelNeeds &needs);
    // Reads a profile's "cache profile info" entry from memory and loads
    // the items (steps 4 to 9 of a profiled load); the fuzzed reader.
    void apply_profile_data(const uint8_t *data, size_t size);

    int compare(int a, int b) const;
    int offset_compare(int a, int b) const;
    int search(const int *sarray, int total, int file_number, int32_t offset) const;

    // Inspection (tests, the editor's memory display).
    int total() const { return static_cast<int>(items.size()); }
    const CacheItem &item(int id) const;
    int32_t clock() const { return access_clock; }
    void set_clock(int32_t c) { access_clock = c; }
    bool profiling() const { return prof_on; }
    int32_t prof_count(int id) const;
    int open_file_number() const { return open_fnum; }

private:
    CacheItem &checked(int id);
    void *access(int id, int kind);
    void stamp(CacheItem &it);
    void load_needed();
    void mark_level(const LevelNeeds &needs);

    std::vector<CacheItem> items;
    int last_allocated = -1;
    int32_t access_clock = 1;
    int32_t poll_start = 0;
    int open_fnum = -1;
    bFILE *open_stream = nullptr;
    long open_offset = -1;
    bool prof_on = false;
    std::vector<int32_t> profile_counts;
};

extern CacheList cache;

// The ids sorted by `offset_compare` during a profiled load.
extern std::vector<int> sorted_id_list;

// The files that hold resources (archives, WAV files) are named by scripts,
// or by the engine with names of the same kind, and are opened by the rules
// for the files that scripts name (open_script_file): found only in the
// game's directories and the main archive, never in the working directory,
// never through a link that leads out of them, never if not a plain file.
// Only an archive the player named on the command line ("-t") is opened as
// given, once allow_player_named_file has been told its name.  With
// through_opener a read goes to the installed opener (a network client's
// files come from the host).  Never null: the caller tests open_failure().
bFILE *open_resource_file(const char *name, bool through_opener = true);
void allow_player_named_file(const char *name);

// Names that scripts give for art and sound files are relative names
// inside the game's directories: an absolute name, a drive prefix or a
// ".." component breaks the script with a message naming the file and
// why it is refused, in the file layer's words (script_name_refusal).
void check_script_file_name(const char *name);

// The text of a script value named as a file or an item; any other value
// is printed and breaks the script with " is not a string".
const char *script_string(LObject *v);

// The two orders in the form std::sort takes (true when a goes first),
// working on `cache`.
bool c_sorter(int a, int b);
bool s_offset_compare(int a, int b);

}  // namespace ferox
