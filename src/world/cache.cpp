/*
 * Keeps a table of resources that are registered by file and offset, loaded on first access and
 * addressed by plain integer ids. Registration fills a slot, the typed accessors load and stamp it
 * through one common path, and unmalloc drops the data while the slot stays registered. The field
 * last_access carries the state: -1 is not loaded, -2 is not loaded but needed, and 0 or more is
 * loaded, with the stamp of its last use. For a level, needs are marked first and loaded
 * afterwards, optionally guided by a stored profile of past use. One open stream is shared by
 * successive loads.
 */
#include "world/cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/check.h"
#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/image.h"
#include "media/specs.h"
#include "world/chars.h"
#include "world/crc.h"
#include "world/items.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"

namespace ferox {

CacheList cache;
std::vector<int> sorted_id_list;

namespace {

// The kinds an accessor asks for; each names the entry types it accepts.
enum Kind { K_IMAGE, K_FIGURE, K_BACKTILE, K_FORETILE, K_PARTICLE, K_SOUND, K_TINT, K_BLOCK };

// Guards the casts from void pointer in the accessors: access checks the entry's type here before
// any data is handed out. Figures accept both character types, and a kind that is not listed
// accepts nothing.
bool kind_accepts(int kind, int type) {
    switch (kind) {
    case K_IMAGE: return type == SPEC_IMAGE;
    case K_FIGURE: return type == SPEC_CHARACTER || type == SPEC_CHARACTER2;
    case K_BACKTILE: return type == SPEC_BACKTILE;
    case K_FORETILE: return type == SPEC_FORETILE;
    case K_PARTICLE: return type == SPEC_PARTICLE;
    case K_SOUND: return type == SPEC_EXTERN_SFX;
    case K_TINT: return type == SPEC_PALETTE;
    case K_BLOCK: return type == SPEC_EXTERNAL_LCACHE;
    }
    return false;
}

// An uninstalled hook counts as no sound.
bool sound_working() { return world_services.sound_is_initialized && world_services.sound_is_initialized(); }

const char *type_name(int type) {
    return type >= 0 && type < SPEC_TYPE_COUNT ? spec_types[type] : "Unknown type";
}

// Reads the low byte first whatever the machine's byte order: bytes 0x34 0x12 give 0x1234. The
// pointer needs no alignment.
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The archives the player named on the command line.
std::vector<std::string> &player_named_files() {
    // Built on the first call, so it is ready however early a name is added.
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void allow_player_named_file(const char *name) {
    if (!name) return;
    std::vector<std::string> &names = player_named_files();
    // Names are compared as exact text, so two spellings of one path are two entries; a repeated
    // name is stored once.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

// Only names on the player's list are opened directly; the rest, including null, go to
// open_script_file. The caller owns the returned file and must test open_failure.
bFILE *open_resource_file(const char *name, bool through_opener) {
    const std::vector<std::string> &names = player_named_files();
    if (name && std::find(names.begin(), names.end(), name) != names.end())
        return through_opener ? open_file(name, "rb") : new qFILE(name, "rb");
    return open_script_file(name, "rb", through_opener);
}

// Rejects free slots as well as ids out of range. The reference points into the items vector and
// dies when AllocId grows it.
CacheItem &CacheList::checked(int id) {
    FEROX_CHECK(id >= 0 && static_cast<size_t>(id) < items.size(), "Bad id");
    CacheItem &it = items[static_cast<size_t>(id)];
    FEROX_CHECK(it.file_number >= 0, "Bad id");
    return it;
}

// Checks the range only, so a free slot can be returned; callers that care must look at
// file_number.
const CacheItem &CacheList::item(int id) const {
    FEROX_CHECK(id >= 0 && static_cast<size_t>(id) < items.size(), "Bad id");
    return items[static_cast<size_t>(id)];
}

int32_t CacheList::prof_count(int id) const {
    // Ids allocated beyond the counted range, and all ids while profiling is off, read as 0.
    if (!prof_on || id < 0 || static_cast<size_t>(id) >= profile_counts.size()) return 0;
    return profile_counts[static_cast<size_t>(id)];
}

int CacheList::AllocId() {
    // The counts are indexed by id, and a reused slot would inherit the count of its former item,
    // so profiling ends before a slot is handed out.
    if (prof_on) {
        if (world_services.show_help)
            world_services.show_help("new id allocated, cache profiling turned off\n");
        prof_uninit();
    }
    size_t id;
    // Tries the slot after the last one given out, which makes a run of registrations cheap. Only
    // if that is taken or past the end does the scan from 0 look for the lowest free slot. With 20
    // slots all in use, id becomes 20 and the table grows to 40.
    size_t after = static_cast<size_t>(last_allocated + 1);
    if (after < items.size() && items[after].file_number < 0) {
        id = after;
    } else {
        id = items.size();
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].file_number < 0) {
                id = i;
                break;
            }
        if (id == items.size()) items.resize(items.size() + 20);
    }
    // Ids are plain ints everywhere; the slot count never comes near.
    FEROX_CHECK(id < 0x7fffffff, "Too many cache items");
    last_allocated = static_cast<int>(id);
    return last_allocated;
}

// Turns a file and item name into an id. A negative type accepts whatever the directory holds
// under that name. Failures print a message and end the program, so a returned id is valid.
int CacheList::reg(const char *filename, const char *name, int type, int reuse) {
    int fn = crc_manager.get_filenumber(filename);
    // The slot stores the file number in 16 signed bits, where negative means free.
    FEROX_CHECK(fn <= 0x7fff, "Too many resource files");
    int32_t offset = 0;
    uint32_t size = 0;
    int item_type;
    if (type == SPEC_EXTERN_SFX) {
        std::unique_ptr<bFILE> fp(open_resource_file(filename));
        // With sound working, a missing file ends the program. Without sound it is registered all
        // the same, so scripts still get a valid id.
        if (!fp->open_failure()) {
            char magic[4];
            // A file too short to hold the tag is as much not a WAV file as
            // one with another tag.
            if (fp->read(magic, 4) != 4 || std::memcmp(magic, "RIFF", 4) != 0) {
                std::printf("File %s is not a WAV file\n", filename);
                std::exit(1);
            }
        } else if (sound_working()) {
            std::printf("Unable to open file '%s' for reading\n", filename);
            std::exit(1);
        }
        item_type = SPEC_EXTERN_SFX;
    } else {
        // A directory that was read before is reused, so the archive is opened only for its first
        // item.
        spec_directory *sd = sd_cache.cached(filename);
        if (!sd) {
            std::unique_ptr<bFILE> fp(open_resource_file(filename));
            if (!fp->open_failure()) sd = sd_cache.get_spec_directory(filename, fp.get());
        }
        if (!sd) {
            std::printf("Unable to open file %s for item %s\n", filename, name);
            std::exit(1);
        }
        spec_entry *se = nullptr;
        if (type < 0) {
            se = sd->find(name);
        } else {
            se = sd->find(name, type);
            // Falls back to the name alone, so that an item of the wrong type is reported as such
            // below instead of as missing, and so that one character type can stand in for the
            // other.
            if (!se) se = sd->find(name);
        }
        if (!se) {
            std::printf("No such item %s in file %s\n", name, filename);
            std::exit(1);
        }
        auto is_char = [](int t) { return t == SPEC_CHARACTER || t == SPEC_CHARACTER2; };
        if (type >= 0 && type != se->type && !(is_char(type) && is_char(se->type))) {
            std::printf("Item %s of file %s should be type %s\n", name, filename, type_name(type));
            std::exit(1);
        }
        // The directory's type is stored, not the requested one, because loading and freeing
        // depend on what the file really holds.
        item_type = se->type;
        // Archive offsets are 32-bit; an offset past 2 GiB cannot be
        // positioned with the stream layer and is refused as damaged.
        if (se->offset > 0x7fffffffu) {
            std::printf("Item %s of file %s lies beyond the readable part of the file\n", name,
                        filename);
            std::exit(1);
        }
        offset = static_cast<int32_t>(se->offset);
        size = se->size;
    }

    if (reuse) {
        // File and offset identify an item. Sound files keep offset 0, so one sound file maps to
        // one id. Free slots cannot match, as fn is not their negative number.
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].file_number == fn && items[i].offset == offset) return static_cast<int>(i);
    }
    int id = AllocId();
    // The reference is taken only after AllocId, which may move the whole table.
    CacheItem &it = items[static_cast<size_t>(id)];
    it.file_number = static_cast<int16_t>(fn);
    it.offset = offset;
    it.size = size;
    it.type = static_cast<uint8_t>(item_type);
    it.data = nullptr;
    it.last_access = -1;
    return id;
}

// A null reason means the name is accepted; otherwise the reason becomes part of the script error.
void check_script_file_name(const char *name) {
    if (const char *why = script_name_refusal(name)) lbreak("file name \"%s\" refused: %s\n", name ? name : "", why);
}

const char *script_string(LObject *v) {
    // The object is printed before the error text, so the output reads as the value followed by
    // the complaint. A null object is refused too.
    if (!v || v->tag != LType::String) {
        lprint(v);
        std::printf("\n");
        lbreak(" is not a string\n");
    }
    return static_cast<LString *>(v)->GetString();
}

// A plain string names an item in the given file, while a pair such as ("a.spe" . "door") brings
// its own file and ignores filename. Whichever file name is used passes the name check before reg
// opens anything.
int CacheList::reg_object(const char *filename, LObject *object, int type, int reuse) {
    if (object && object->tag == LType::Cons) {
        // (file . item) names its own file.
        const char *fn = script_string(lcar(object));
        const char *name = script_string(lcdr(object));
        check_script_file_name(fn);
        return reg(fn, name, type, reuse);
    }
    const char *name = script_string(object);
    check_script_file_name(filename);
    return reg(filename, name, type, reuse);
}

// Frees the data and marks the slot free without moving others, so remaining ids stay valid. The
// id itself may be given to another item later, so holders must drop it.
void CacheList::unreg(int id) {
    FEROX_CHECK(id >= 0 && static_cast<size_t>(id) < items.size(), "Bad id");
    CacheItem &it = items[static_cast<size_t>(id)];
    if (it.file_number < 0) {
        std::printf("Error : trying to unregister free object\n");
        return;
    }
    unmalloc(&it);
    it.file_number = -1;
}

// The data is a void pointer, so the type decides which destructor runs; a new type needs a case
// here as well as in access. Pointers from the accessors are dead afterwards, but the id can be
// used again and reloads.
void CacheList::unmalloc(CacheItem *it) {
    switch (it->type) {
    case SPEC_PALETTE: delete static_cast<char_tint *>(it->data); break;
    case SPEC_IMAGE: delete static_cast<image *>(it->data); break;
    case SPEC_FORETILE: delete static_cast<foretile *>(it->data); break;
    case SPEC_BACKTILE: delete static_cast<backtile *>(it->data); break;
    case SPEC_CHARACTER:
    case SPEC_CHARACTER2: delete static_cast<figure *>(it->data); break;
    case SPEC_EXTERN_SFX:
        // Sounds are created by the services' loader, so they go back through the matching hook.
        if (it->data && world_services.free_sound_effect)
            world_services.free_sound_effect(static_cast<sound_effect *>(it->data));
        break;
    case SPEC_PARTICLE: delete static_cast<part_frame *>(it->data); break;
    case SPEC_EXTERNAL_LCACHE: std::free(it->data); break;
    default: std::printf("Trying to unmalloc unknown type\n"); break;
    }
    it->data = nullptr;
    it->last_access = -1;
}

void CacheList::empty() {
    // The data has to be released while the slots still hold their types and pointers. After the
    // clear, ids given out earlier are invalid.
    for (CacheItem &it : items)
        if (it.file_number >= 0 && it.last_access != -1) unmalloc(&it);
    items.clear();
    items.shrink_to_fit();
    delete open_stream;
    open_stream = nullptr;
    open_fnum = -1;
    open_offset = -1;
    prof_on = false;
    profile_counts.clear();
    last_allocated = -1;
    access_clock = 1;
    poll_start = 0;
}

void CacheList::locate(CacheItem *it, int local_only) {
    // Another file replaces the open stream. The number is reset before opening, so it names a
    // file only while a stream for it exists.
    if (open_fnum != it->file_number) {
        delete open_stream;
        open_stream = nullptr;
        open_fnum = -1;
        const char *name = crc_manager.get_filename(it->file_number);
        bFILE *fp = open_resource_file(name, !local_only);
        if (fp->open_failure()) {
            std::printf("Unable to open file %s\n", name);
            delete fp;
            std::exit(1);
        }
        open_stream = fp;
        // Registered offsets are never negative, so -1 forces the seek below.
        open_offset = -1;
        open_fnum = it->file_number;
    }
    if (it->offset != open_offset) {
        open_stream->seek(it->offset, 0);
        open_offset = it->offset;
    }
}

void CacheList::normalize() {
    int32_t largest = -1;
    for (CacheItem &it : items) {
        // Shifting by 16 keeps the order of stamps, though close ones may become equal: 0x7fff0000
        // becomes 32767 and 70000 becomes 1. The negative marks are skipped, because they are
        // states and not times.
        if (it.last_access >= 0) it.last_access >>= 16;
        if (it.last_access > largest) largest = it.last_access;
    }
    access_clock = largest + 1;
}

void CacheList::stamp(CacheItem &it) {
    // The clock wraps after 2^31 - 1 accesses (without undefined
    // behaviour); a wrapped, negative stamp rescales every stamp.
    int32_t s = access_clock;
    access_clock = wrap_add(access_clock, 1);
    it.last_access = s;
    if (s < 0) {
        normalize();
        it.last_access = 1;
    }
}

void *CacheList::access(int id, int kind) {
    CacheItem &it = checked(id);
    FEROX_CHECK(kind_accepts(kind, it.type), "Bad id");
    // The old value is saved before stamping, as the stamp would make an unloaded item look
    // loaded.
    int32_t old = it.last_access;
    stamp(it);
    if (old < 0) {
        // A sound is a whole file read by the services' loader, so it leaves the shared stream
        // alone. If it yields null, the item still counts as loaded and the load is not tried
        // again until unmalloc resets it.
        if (kind == K_SOUND) {
            it.data = world_services.load_sound_effect
                          ? world_services.load_sound_effect(crc_manager.get_filename(it.file_number))
                          : nullptr;
        } else {
            locate(&it, 0);
            bFILE *fp = open_stream;
            switch (it.type) {
            case SPEC_IMAGE: it.data = new image(fp, nullptr); break;
            case SPEC_FORETILE: it.data = new foretile(fp); break;
            case SPEC_BACKTILE: it.data = new backtile(fp); break;
            case SPEC_CHARACTER:
            case SPEC_CHARACTER2: it.data = new figure(fp, it.type); break;
            case SPEC_PARTICLE: it.data = new part_frame(fp, static_cast<long>(it.size)); break;
            case SPEC_PALETTE: it.data = new char_tint(fp); break;
            default: break;
            }
            // The reader may have left the stream anywhere; the next item
            // needs no seek only when it starts exactly here.
            open_offset = open_stream ? open_stream->tell() : -1;
        }
    }
    return it.data;
}

image *CacheList::img(int id) { return static_cast<image *>(access(id, K_IMAGE)); }
figure *CacheList::fig(int id) { return static_cast<figure *>(access(id, K_FIGURE)); }
backtile *CacheList::backt(int id) { return static_cast<backtile *>(access(id, K_BACKTILE)); }
foretile *CacheList::foret(int id) { return static_cast<foretile *>(access(id, K_FORETILE)); }
part_frame *CacheList::part(int id) { return static_cast<part_frame *>(access(id, K_PARTICLE)); }
sound_effect *CacheList::sfx(int id) { return static_cast<sound_effect *>(access(id, K_SOUND)); }
uint8_t *CacheList::ctint(int id) {
    auto *t = static_cast<char_tint *>(access(id, K_TINT));
    // Callers get the table inside the tint object, which the cache keeps owning.
    return t ? t->data : nullptr;
}

// Returns the block as it stands: no load is started and no stamp is set, so the result is null
// while nothing has been stored in the slot.
void *CacheList::lblock(int id) {
    CacheItem &it = checked(id);
    FEROX_CHECK(kind_accepts(K_BLOCK, it.type), "Bad id");
    return it.data;
}

// Both negative states, -1 and -2, count as not loaded.
int CacheList::loaded(int id) { return checked(id).last_access >= 0 ? 1 : 0; }

// Marks without loading. An unloaded item gets -2 for load_needed; a loaded one gets 2, which
// lifts it above the 0 that load_cache_prof_info gives to items from before.
void CacheList::note_need(int id) {
    CacheItem &it = checked(id);
    if (it.last_access < 0)
        it.last_access = -2;
    else
        it.last_access = 2;
}

// --- preloading ------------------------------------------------------------

void CacheList::preload_cache_object(int type) {
    // Type numbers come from level files and scripts: only defined types
    // have needs.
    if (type < 0 || type > 65534 || type >= total_objects ||
        static_cast<size_t>(type) >= figures.size())
        return;
    CharacterType *t = figures[static_cast<size_t>(type)];
    if (!t || t->get_cflag(CFLAG_NEED_CACHE_IN)) return;
    // Set before the script runs and before the recursion, so types that name each other in a
    // circle are visited once and the recursion ends.
    t->set_cflag(CFLAG_NEED_CACHE_IN, true);
    LObject *fun = t->funs[OFUN_GET_CACHE_LIST];
    if (!fun) return;
    if (fun->tag != LType::Symbol) {
        lprint(fun);
        std::printf("\n");
        lbreak("is not a symbol\n");
    }

    // The argument list is built in the permanent space. Every way out from here on has to put the
    // former space back, the error branches included.
    LSpace *saved = LSpace::Current;
    LSpace::Current = &LSpace::Perm;
    LObject *args = nullptr;
    LObject *result = nullptr;
    {
        PtrRef r1(args);
        LList *cell = LList::Create();
        // The cell is hung on the rooted args before the number is created, and reached through
        // args afterwards, in case that allocation collects.
        args = cell;
        LObject *num = LNumber::Create(type);
        static_cast<LList *>(args)->car = num;
        result = static_cast<LSymbol *>(fun)->EvalFunction(args);
    }
    // Preloading a named type calls its own cache-list function, which may
    // collect the space that holds this result: the cursor is a root too.
    LObject *p = nullptr;
    PtrRef r2(result), r3(p);
    // The result holds two lists, types first and cache ids second. For ((3 7) (12)), types 3 and
    // 7 are preloaded recursively here and id 12 is marked by the next loop.
    for (p = lcar(result); p; p = lcdr(p)) {
        int32_t n = lnumber_value(lcar(p));
        if (n < 0 || n >= total_objects) {
            LSpace::Current = saved;
            lbreak("Get cache list returned a bad object number %d\n", n);
        }
        preload_cache_object(n);
    }
    for (p = lcar(lcdr(result)); p; p = lcdr(p)) {
        int32_t n = lnumber_value(lcar(p));
        // Unlike a type number, an id must also belong to a registered slot, which note_need would
        // otherwise reject with a failed check.
        if (n < 0 || n >= total() || items[static_cast<size_t>(n)].file_number < 0) {
            LSpace::Current = saved;
            lbreak("Get cache list returned a bad id number %d\n", n);
        }
        note_need(n);
    }
    LSpace::Current = saved;
}

// Collects what a level needs without loading the listed items itself. Registered sounds are
// marked regardless of the level, but only when sound works.
void CacheList::mark_level(const LevelNeeds &needs) {
    if (sound_working())
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].file_number >= 0 && items[i].type == SPEC_EXTERN_SFX)
                note_need(static_cast<int>(i));

    // Flags left from an earlier level would make preload_cache_object skip those types, so they
    // are cleared first.
    for (CharacterType *t : figures)
        if (t) t->set_cflag(CFLAG_NEED_CACHE_IN, false);

    for (int type : needs.object_types) preload_cache_object(type);

    if (needs.map_fg) {
        // A negative width or height counts as 0, since the cast to size_t would otherwise make it
        // huge.
        size_t cells = static_cast<size_t>(std::max(needs.fg_width, 0)) *
                       static_cast<size_t>(std::max(needs.fg_height, 0));
        for (size_t i = 0; i < cells; i++) {
            // The low 14 bits hold the tile number and the rest is masked off: 0x4005 refers to
            // tile 5. A negative id means there is nothing to mark.
            int32_t id = foretile_id(needs.map_fg[i] & 0x3fff);
            if (id >= 0) note_need(id);
        }
    }
    if (needs.map_bg) {
        size_t cells = static_cast<size_t>(std::max(needs.bg_width, 0)) *
                       static_cast<size_t>(std::max(needs.bg_height, 0));
        for (size_t i = 0; i < cells; i++) {
            int32_t id = backtile_id(needs.map_bg[i]);
            if (id >= 0) note_need(id);
        }
    }

    for (CharacterType *t : figures) {
        if (t && t->get_cflag(CFLAG_NEED_CACHE_IN)) {
            // The cached flag is cleared first so that cache_in starts from a type not marked as
            // done. The need flag is dropped last, leaving it clear for the next level.
            t->set_cflag(CFLAG_CACHED_IN, false);
            t->cache_in();
            t->set_cflag(CFLAG_NEED_CACHE_IN, false);
        }
    }
}

void CacheList::preload_cache(const LevelNeeds &needs) { mark_level(needs); }

void CacheList::load_needed() {
    for (size_t i = 0; i < items.size(); i++) {
        CacheItem &it = items[i];
        if (it.file_number < 0 || it.last_access != -2) continue;
        // Types without a loader below end up as plain not loaded rather than keeping the need
        // mark.
        it.last_access = -1;
        int id = static_cast<int>(i);
        switch (it.type) {
        case SPEC_PALETTE: ctint(id); break;
        case SPEC_IMAGE: img(id); break;
        case SPEC_FORETILE: foret(id); break;
        case SPEC_BACKTILE: backt(id); break;
        case SPEC_CHARACTER:
        case SPEC_CHARACTER2: fig(id); break;
        case SPEC_EXTERN_SFX: sfx(id); break;
        case SPEC_PARTICLE: part(id); break;
        default: break;
        }
    }
}

// --- profiles -------------------------------------------------------------

void CacheList::prof_init() {
    prof_on = true;
    // One counter for each slot, all starting at zero; earlier counts are lost.
    profile_counts.assign(items.size(), 0);
}

void CacheList::prof_uninit() {
    prof_on = false;
    profile_counts.clear();
}

void CacheList::prof_poll_end() {
    if (!prof_on) return;
    if (profile_counts.size() < items.size()) profile_counts.resize(items.size(), 0);
    // An item counts at most once per poll however often it was used, and its counter stops at
    // INT32_MAX instead of wrapping.
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].last_access >= poll_start && profile_counts[i] < INT32_MAX)
            profile_counts[i]++;
}

namespace {

// Names that the one-byte length field cannot hold are written as empty
// names, so that the positions of the others stay the file numbers; their
// records are left out.
bool name_storable(int file_number) {
    return std::strlen(crc_manager.get_filename(file_number)) <= kMaxStoredNameLength;
}

}  // namespace

// Has to agree byte for byte with prof_write: a 2-byte file count, the names, a 4-byte record
// count and 7 bytes per record. One file named with 5 characters and two records give 2 + 7 + 4 +
// 14 = 27.
int CacheList::prof_size() {
    long size = 2;
    int files = crc_manager.total();
    for (int i = 0; i < files; i++)
        size += name_storable(i) ? static_cast<long>(std::strlen(crc_manager.get_filename(i))) + 2 : 2;
    size += 4;
    for (const CacheItem &it : items)
        if (it.last_access > 0 && it.file_number >= 0 && name_storable(it.file_number)) size += 7;
    return static_cast<int>(size);
}

void CacheList::prof_write(bFILE *fp) {
    if (!prof_on) {
        std::printf("Cache profiling was not initialized\n");
        return;
    }
    std::vector<int> ids(items.size());
    for (size_t i = 0; i < ids.size(); i++) ids[i] = static_cast<int>(i);
    // Most used items come first, and equal counts keep id order. The order is all that is stored
    // of the counts; apply_profile_data turns it back into stamps.
    std::stable_sort(ids.begin(), ids.end(), c_sorter);

    int files = crc_manager.total();
    fp->write_uint16(static_cast<uint16_t>(files));
    for (int i = 0; i < files; i++) {
        if (name_storable(i)) {
            const char *n = crc_manager.get_filename(i);
            size_t len = std::strlen(n);
            // The length includes the terminating zero, so a 5-character name is written as 6
            // followed by 6 bytes.
            fp->write_uint8(static_cast<uint8_t>(len + 1));
            fp->write(n, len + 1);
        } else {
            std::printf("Warning : file name too long for the cache profile, left out : %.60s...\n",
                        crc_manager.get_filename(i));
            fp->write_uint8(1);
            fp->write_uint8(0);
        }
    }
    // The count goes ahead of the records, so the same condition is evaluated here, in the writing
    // loop and in prof_size; change all three together.
    uint32_t records = 0;
    for (const CacheItem &it : items)
        if (it.last_access > 0 && it.file_number >= 0 && name_storable(it.file_number)) records++;
    fp->write_uint32(records);
    for (int id : ids) {
        const CacheItem &it = items[static_cast<size_t>(id)];
        if (it.last_access > 0 && it.file_number >= 0 && name_storable(it.file_number)) {
            fp->write_uint8(it.type);
            fp->write_uint16(static_cast<uint16_t>(it.file_number));
            fp->write_uint32(static_cast<uint32_t>(it.offset));
        }
    }
}

void CacheList::apply_profile_data(const uint8_t *data, size_t size) {
    // Returns through `usable` = false when the profile gives nothing to go
    // by; the caller then loads the level's needs without it.
    bool usable = false;
    std::vector<int> fnum_map;
    std::vector<int> found;
    size_t at = 0;
    uint32_t R = 0;
    if (size >= 2) {
        unsigned F = get16(data);
        at = 2;
        bool names_ok = F > 0;
        // Each name is bounds-checked before it is read. An entry is pushed for every name,
        // unknown ones included, because records refer to files by their position in this list.
        for (unsigned i = 0; i < F && names_ok; i++) {
            if (size - at < 1) {
                names_ok = false;
                break;
            }
            size_t n = data[at++];
            if (size - at < n) {
                names_ok = false;
                break;
            }
            size_t len = 0;
            while (len + 1 < n && data[at + len]) len++;
            std::string name(reinterpret_cast<const char *>(data + at), len);
            at += n;
            fnum_map.push_back(crc_manager.find_filenumber(name.c_str()));
        }
        if (names_ok && size - at >= 4) {
            R = get32(data + at);
            at += 4;
            // Records that the entry does not hold are not there.
            uint32_t present = static_cast<uint32_t>(std::min<size_t>((size - at) / 7, 0x7ffffff0u));
            if (R > present) R = present;
            usable = true;
        }
    }
    if (!usable) {
        load_needed();
        return;
    }

    // Ids are sorted by offset and then file number, the order search relies on. Free slots are in
    // the list too, but cannot match a file number of 0 or more.
    sorted_id_list.resize(items.size());
    for (size_t i = 0; i < items.size(); i++) sorted_id_list[i] = static_cast<int>(i);
    std::sort(sorted_id_list.begin(), sorted_id_list.end(), s_offset_compare);

    found.assign(R, -1);
    uint32_t K = 0;
    for (uint32_t r = 0; r < R; r++, at += 7) {
        // Byte 0 of a record is the item type, which is not consulted; the file number starts at
        // byte 1 and the offset at byte 3.
        unsigned fn = get16(data + at + 1);
        int32_t offset = static_cast<int32_t>(get32(data + at + 3));
        int local = fn < fnum_map.size() ? fnum_map[fn] : -1;
        if (local < 0) continue;
        int id = search(sorted_id_list.data(), static_cast<int>(sorted_id_list.size()), local, offset);
        if (id >= 0) {
            found[r] = id;
            note_need(id);
            K++;
        }
    }

    // A stamp still at 0 marks data loaded earlier that neither the level nor the profile asked
    // for. It is released before the new items load, so both sets need not be in memory together.
    for (CacheItem &it : items)
        if (it.file_number >= 0 && it.last_access == 0) unmalloc(&it);

    load_needed();

    // The most used items get the newest stamps.  R is bounded by the
    // entry's size, so the stamps stay far from the clock's limit.
    int32_t s = static_cast<int32_t>(K < R ? R + 1 : R);
    access_clock = s + 1;
    for (uint32_t r = 0; r < R; r++) {
        if (found[r] < 0) continue;
        CacheItem &it = items[static_cast<size_t>(found[r])];
        if (it.last_access >= 0) {
            it.last_access = s;
            s--;
        }
    }
}

// Ages loaded items to 0 first, then marks the level's needs, then loads. The ageing must come
// before the marking, or it would wipe the value 2 that note_need sets.
void CacheList::load_cache_prof_info(const char *filename, const LevelNeeds &needs) {
    for (CacheItem &it : items)
        if (it.file_number >= 0 && it.last_access >= 0) it.last_access = 0;
    preload_cache(needs);

    std::unique_ptr<bFILE> fp(open_file(filename, "rb"));
    std::vector<uint8_t> bytes;
    bool have = false;
    if (!fp->open_failure()) {
        spec_directory sd(fp.get());
        spec_entry *se = sd.find("cache profile info");
        long fsize = fp->file_size();
        // The entry's offset must lie inside the file, and its size is cut to what remains. The
        // buffer is then shrunk to the bytes really read, so parsing sees no padding.
        if (se && se->offset < static_cast<uint64_t>(fsize > 0 ? fsize : 0)) {
            size_t avail = static_cast<size_t>(fsize - static_cast<long>(se->offset));
            size_t n = std::min<size_t>(se->size, avail);
            bytes.resize(n);
            fp->seek(static_cast<long>(se->offset), 0);
            size_t got = n ? fp->read(bytes.data(), n) : 0;
            bytes.resize(got);
            have = true;
        }
    }
    if (have) {
        apply_profile_data(bytes.data(), bytes.size());
    } else {
        // With no profile to read, the marked items are loaded all the same.
        load_needed();
    }
}

// --- orders ----------------------------------------------------------------

int CacheList::compare(int a, int b) const {
    int32_t ca = prof_count(a), cb = prof_count(b);
    if (ca < cb) return 1;
    if (ca > cb) return -1;
    return 0;
}

// Offset is the first key and file number the second. The binary search repeats this order in its
// own comparison, so the two must change together.
int CacheList::offset_compare(int a, int b) const {
    const CacheItem &x = items[static_cast<size_t>(a)];
    const CacheItem &y = items[static_cast<size_t>(b)];
    if (x.offset != y.offset) return x.offset < y.offset ? -1 : 1;
    if (x.file_number != y.file_number) return x.file_number < y.file_number ? -1 : 1;
    return 0;
}

// Returns the id stored in the array, not the position, or -1 if nothing matches. An empty array
// gives -1 at once, as hi starts below lo.
int CacheList::search(const int *sarray, int count, int file_number, int32_t offset) const {
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        const CacheItem &it = items[static_cast<size_t>(sarray[mid])];
        bool less = it.offset < offset || (it.offset == offset && it.file_number < file_number);
        if (it.offset == offset && it.file_number == file_number) return sarray[mid];
        if (less)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Plain functions over the global cache, so that the standard sorts can use the three-way
// comparisons as a less-than test.
bool c_sorter(int a, int b) { return cache.compare(a, b) < 0; }
bool s_offset_compare(int a, int b) { return cache.offset_compare(a, b) < 0; }

}  // namespace ferox
