// Writing level files and save games: the directory with every entry's
// exact size, then the entries' data in directory order.  The archive goes
// to a sibling temporary that replaces the target only when the whole file
// was written as laid out, so a failed save keeps the old file.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/level_file.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

// Saves work in two passes that must agree byte for byte: build_directory computes the size of
// each entry, then the write methods send out the data in the same order. level::save drives both,
// choosing the objects first, since object numbers in the file are 1-based positions in that list.
// A plain level leaves out the players' objects, while a save game takes the whole object list and
// adds views, input state and a thumbnail. At the end the file position is compared with the end
// the directory predicts, so a format change has to be made in both passes.
LevelFileServices level_file_services;

// Stored as the name of the first directory entry, which has size 0 and therefore no data to
// write.
const char *const kLevelFileNotice = "Ferox level file: (C) the Ferox developers";

namespace {

// Strings are stored as a u8 length that counts the zero, the characters
// and the zero; longer texts are cut to what the length byte holds.
constexpr size_t kMaxStoredText = 254;

// Shared by string_size and put_string so that the planned and the written length cannot differ.
// Null counts as empty, and the limit of 254 leaves room for the zero in a length byte of at most
// 255.
size_t stored_chars(const char *s) {
    size_t n = s ? std::strlen(s) : 0;
    return n < kMaxStoredText ? n : kMaxStoredText;
}
// The 2 covers the length byte and the closing zero, so "abc" takes 5 bytes.
uint32_t string_size(const char *s) { return static_cast<uint32_t>(stored_chars(s) + 2); }

void put_string(bFILE *fp, const char *s) {
    size_t n = stored_chars(s);
    // "abc" goes out as 4, the three letters and 0; an empty or null text as 1 and 0.
    fp->write_uint8(static_cast<uint8_t>(n + 1));
    if (n) fp->write(s, n);
    fp->write_uint8(0);
}

void put32(bFILE *fp, int32_t v) { fp->write_uint32(static_cast<uint32_t>(v)); }

const char *sym_text(const LSymbol *s) {
    return s ? const_cast<LSymbol *>(s)->GetName()->GetString() : "";
}

// The name of the type variable that lives in the slot, "" when none.
const char *slot_var_name(const CharacterType *t, int slot) {
    // var_symbols and var_slots run in parallel, and the slot number is a value in the second, not
    // an index. The callers go through the slots in order, which needs this reverse search.
    for (size_t i = 0; i < t->var_symbols.size(); i++)
        if (t->var_symbols[i] && t->var_slots[i] == slot) return sym_text(t->var_symbols[i]);
    return "";
}

int type_total() { return static_cast<int>(figures.size()); }

void add(spec_directory &sd, int type, const char *name, uint64_t size) {
    // Sizes are computed in 64 bits and capped here, so that a huge map cannot wrap round to a
    // small size. The offset of 0 is a placeholder until calc_offsets runs.
    sd.add_by_hand(new spec_entry(static_cast<uint8_t>(type), name, nullptr,
                                  static_cast<uint32_t>(size > 0xFFFFFFFFull ? 0xFFFFFFFFull : size), 0));
}

// Without a font the height is 0, which leaves the thumbnail with its 100 picture rows and no text
// rows. write_thumb_nail derives the same height, and the two must match.
int32_t small_font_height() {
    KTFont *f = level_file_services.small_font ? level_file_services.small_font() : nullptr;
    return f ? f->Height() : 0;
}

int view_count() {
    int p = 0;
    for (view *v = player_list; v; v = v->next) p++;
    return p;
}

// A symbol that exists but has no value, or holds the undefined marker, counts as not set.
bool symbol_has_value(const char *name) {
    LSymbol *s = LSymbol::Find(name);
    return s && s->value && s->value != l_undefined;
}

void report_open_failure(const char *filename, int err) {
    // The error number can be 0 when the failure did not come from a system call; EACCES then
    // stands in, as the text for 0 would read like success.
    const char *why = std::strerror(err ? err : EACCES);
    std::string help = std::string("Error: ") + why;
    if (world_services.show_help) world_services.show_help(help.c_str());
    std::printf("Unable to open '%s' for saving: %s\n", filename, why);
}

// Copies the file to "levsave.bak" in 4096-byte blocks.
void make_backup(const char *filename) {
    std::unique_ptr<bFILE> in(open_file(filename, "rb"));
    // On the first save under a name there is no old file to copy, so this ends quietly.
    if (in->open_failure()) return;
    std::unique_ptr<bFILE> out(open_file("levsave.bak", "wb"));
    if (out->open_failure()) {
        std::printf("Unable to open backup file '%s': %s\n", filename, std::strerror(errno ? errno : EACCES));
        return;
    }
    std::vector<uint8_t> block(4096);
    for (;;) {
        size_t n = in->read(block.data(), block.size());
        if (!n) break;
        // Writes only the n bytes just read, because the last block is usually shorter than the
        // buffer.
        out->write(block.data(), n);
    }
}

// The name a file records as the level the game started from.
const char *recorded_name(const level *lev, int save_game) {
    if (!save_game) return lev->first_name;
    if (lev->from_save_game && lev->first_name) return lev->first_name;
    return lev->name;
}

// Where the last entry's data ends.
long archive_end(spec_directory &sd) {
    if (!sd.total) return 10;
    spec_entry *e = sd.entries[sd.total - 1];
    return static_cast<long>(e->offset) + static_cast<long>(e->size);
}

// The directory of a level file or save game, laid out.
void build_directory(level *lev, spec_directory &sd, const char *filename, int save_game,
                     object_node *save_list, object_node *exclude_list, bool keys,
                     const std::string &coop) {
    const uint64_t n = static_cast<uint64_t>(object_list_length(save_list));
    add(sd, SPEC_DATA_ARRAY, kLevelFileNotice, 0);
    if (const char *first = recorded_name(lev, save_game)) add(sd, SPEC_DATA_ARRAY, "first name", string_size(first));
    // Two 32-bit dimensions take 8 bytes and each cell takes 2, so a 100 by 50 map needs 10008.
    // The 2ull makes the whole product 64-bit.
    add(sd, SPEC_GRUE_FGMAP, "fgmap", 8 + 2ull * lev->fg_width * lev->fg_height);
    add(sd, SPEC_GRUE_BGMAP, "bgmap", 8 + 2ull * lev->bg_width * lev->bg_height);
    // One leading byte and four 32-bit values, as write_options sends them.
    add(sd, SPEC_DATA_ARRAY, "bg_scroll_rate", 17);
    uint64_t areas = 0;
    for (area_controller *a = lev->area_list; a; a = a->next) areas++;
    // The 5 is the leading byte and the 32-bit count, the 44 is eleven 32-bit values per area: two
    // areas need 93 bytes.
    add(sd, SPEC_DATA_ARRAY, "area_list.v1", 5 + 44 * areas);
    add(sd, SPEC_DATA_ARRAY, "tick_counter", 5);

    // The entry name goes into the file exactly as spelt here, so changing a letter changes the
    // format. Its data is the 16-bit type count that write_objects sends first.
    add(sd, SPEC_DATA_ARRAY, "object_descripitions", 2);
    uint64_t names = 0, states = 0, vars = 0;
    for (int t = 0; t < type_total(); t++) {
        names += string_size(object_names[static_cast<size_t>(t)].c_str());
        const CharacterType *ct = figures[static_cast<size_t>(t)];
        // Each type gets a 16-bit count for states and one for variables even when its slot in
        // figures is null; write_objects sends a zero count there, so type numbers stay aligned.
        states += 2;
        vars += 2;
        if (!ct) continue;
        for (int s = 0; s < ct->state_count; s++)
            if (ct->has_sequence(s)) states += string_size(sym_text(ct->state_symbols[static_cast<size_t>(s)]));
        for (int slot = 0; slot < ct->var_count; slot++) vars += string_size(slot_var_name(ct, slot));
    }
    add(sd, SPEC_DATA_ARRAY, "describe_names", names);
    add(sd, SPEC_DATA_ARRAY, "describe_states", states);
    add(sd, SPEC_DATA_ARRAY, "describe_lvars", vars);
    add(sd, SPEC_DATA_ARRAY, "object_list", 4);
    add(sd, SPEC_DATA_ARRAY, "type", 2 * n + 1);
    add(sd, SPEC_DATA_ARRAY, "state", 2 * n + 1);
    uint64_t lvars = 0;
    // Each variable takes 5 bytes, a leading byte and the value, after a 16-bit count per object.
    // An object with 3 variables needs 17.
    for (object_node *p = save_list; p; p = p->next) lvars += 5ull * p->me->var_count() + 2;
    add(sd, SPEC_DATA_ARRAY, "lvars", lvars);
    // One entry per object variable, holding a type byte and then that variable for every saved
    // object.
    for (int i = 0; i < simple_object::total_vars(); i++)
        add(sd, SPEC_DATA_ARRAY, simple_object::var_name(i),
            n * static_cast<uint64_t>(RC_type_size(simple_object::var_type(i))) + 1);

    // The light entries must sit between the object variables and the links, because save calls
    // write_lights between write_objects and write_links.
    add_light_spec(&sd, filename);
    // A link is stored as two 32-bit numbers, owner and target, after a leading byte and a 32-bit
    // count.
    add(sd, SPEC_DATA_ARRAY, "object_links", 8ull * lev->total_object_links(save_list) + 5);
    add(sd, SPEC_DATA_ARRAY, "light_links", 8ull * lev->total_light_links(save_list) + 5);
    (void)exclude_list;

    if (save_game) {
        const uint64_t p = static_cast<uint64_t>(view_count());
        add(sd, SPEC_DATA_ARRAY, "player_info", 4 * p + 4);
        // Entry names come from the numbered view variables, one 32-bit value per view after a
        // leading byte. The unused numbers get entries too.
        for (int i = 0; i < total_view_vars(); i++) add(sd, SPEC_DATA_ARRAY, get_view_var_name(i), 4 * p + 1);
        add(sd, SPEC_DATA_ARRAY, "random_start", 5);
        add(sd, SPEC_DATA_ARRAY, "weapon_array", 4 * p * static_cast<uint64_t>(total_weapons) + 5);
        uint64_t pn = 0;
        for (view *v = player_list; v; v = v->next) pn += string_size(v->name);
        add(sd, SPEC_DATA_ARRAY, "player_names", pn);
        add(sd, SPEC_DATA_ARRAY, "player_ids", 32 * p);
        // Two key tables of 32 bytes per player, present only on request; save tests the same flag
        // before writing them.
        if (keys) add(sd, SPEC_DATA_ARRAY, "player_keys", 64 * p);
        if (!coop.empty()) add(sd, SPEC_DATA_ARRAY, "coop_state.v1", coop.size());
        // Two 16-bit dimensions and 160 bytes per row. A font 8 pixels high gives 116 rows and
        // 18564 bytes.
        add(sd, SPEC_IMAGE, "thumb nail", 4 + 160ull * static_cast<uint64_t>(100 + 2 * small_font_height()));
    }
    // Offsets depend on the sizes of the entries before them, so this has to follow the last add.
    sd.calc_offsets();
}

}  // namespace

// Keeps the text up to and including the last dot and puts "cpf" after it, so "level00.lvl" gives
// "level00.cpf".
std::string get_prof_assoc_filename(const char *level_name) {
    std::string s = level_name ? level_name : "";
    size_t dot = s.rfind('.');
    if (dot == std::string::npos) return s + "cpf";
    return s.substr(0, dot + 1) + "cpf";
}

// Counts a link even if its target is outside the list, because write_links sends a pair for it
// all the same. The result sizes the directory entry and is also the count written in front of the
// pairs.
int level::total_object_links(object_node *save_list) {
    int n = 0;
    for (object_node *p = save_list; p; p = p->next) n += p->me->object_link_count;
    return n;
}

int level::total_light_links(object_node *save_list) {
    int n = 0;
    for (object_node *p = save_list; p; p = p->next) n += p->me->light_link_count;
    return n;
}

// Writes the directory alone and hands over the open file. The caller has to send the data in
// directory order and delete the file; null means a refused name or a failed open.
qFILE *level::create_dir(const char *filename, int save_game, object_node *save_list,
                         object_node *exclude_list, bool keys, const std::string &coop) {
    // Names from scripts and players stay below the save directory.
    if (!filename || !check_written_name(filename, "wb")) return nullptr;
    spec_directory sd;
    build_directory(this, sd, filename, save_game, save_list, exclude_list, keys, coop);
    return sd.write(filename);
}

// Fills three entries in a row: scroll rates, areas and tick counter. Each starts with a byte 2,
// which this code puts in front of 32-bit values, as it puts 1 in front of 16-bit ones.
void level::write_options(bFILE *fp) {
    fp->write_uint8(2);
    put32(fp, bg_xmul);
    put32(fp, bg_xdiv);
    put32(fp, bg_ymul);
    put32(fp, bg_ydiv);

    uint32_t areas = 0;
    for (area_controller *a = area_list; a; a = a->next) areas++;
    fp->write_uint8(2);
    fp->write_uint32(areas);
    for (area_controller *a = area_list; a; a = a->next) {
        // The order of the eleven values is the file format; adding one also changes the 44 bytes
        // per area in build_directory.
        const int32_t values[11] = {a->x, a->y, a->w, a->h, a->active, a->ambient, a->view_xoff,
                                    a->view_yoff, a->ambient_speed, a->view_xoff_speed, a->view_yoff_speed};
        for (int32_t v : values) put32(fp, v);
    }

    fp->write_uint8(2);
    fp->write_uint32(tick_counter);
}

// Writes the type, state and variable names before the objects, so that the numbers stored with an
// object can be matched to names. The objects follow column by column, each column in save_list
// order, and an object is known only by its position there.
void level::write_objects(bFILE *fp, object_node *save_list) {
    fp->write_uint16(static_cast<uint16_t>(type_total()));
    for (int t = 0; t < type_total(); t++) put_string(fp, object_names[static_cast<size_t>(t)].c_str());
    for (int t = 0; t < type_total(); t++) {
        const CharacterType *ct = figures[static_cast<size_t>(t)];
        uint16_t k = 0;
        // The count precedes the names, so the states are walked twice. Both loops and
        // build_directory must apply the same has_sequence test.
        if (ct)
            for (int s = 0; s < ct->state_count; s++) k = static_cast<uint16_t>(k + (ct->has_sequence(s) ? 1 : 0));
        fp->write_uint16(k);
        if (ct)
            for (int s = 0; s < ct->state_count; s++)
                if (ct->has_sequence(s)) put_string(fp, sym_text(ct->state_symbols[static_cast<size_t>(s)]));
    }
    for (int t = 0; t < type_total(); t++) {
        const CharacterType *ct = figures[static_cast<size_t>(t)];
        fp->write_uint16(ct ? ct->var_count : 0);
        if (ct)
            for (int slot = 0; slot < ct->var_count; slot++) put_string(fp, slot_var_name(ct, slot));
    }

    fp->write_uint32(static_cast<uint32_t>(object_list_length(save_list)));
    fp->write_uint8(1);
    for (object_node *p = save_list; p; p = p->next) fp->write_uint16(p->me->otype);
    fp->write_uint8(1);
    for (object_node *p = save_list; p; p = p->next) fp->write_uint16(static_cast<uint16_t>(p->me->reduced_state()));
    for (object_node *p = save_list; p; p = p->next) {
        int vc = p->me->var_count();
        fp->write_uint16(static_cast<uint16_t>(vc));
        for (int i = 0; i < vc; i++) {
            // Each variable carries its own leading byte, unlike the columns below, which have one
            // for the whole column.
            fp->write_uint8(2);
            put32(fp, p->me->lvars[i]);
        }
    }
    for (int i = 0; i < simple_object::total_vars(); i++) {
        int st = simple_object::var_type(i);
        fp->write_uint8(static_cast<uint8_t>(st));
        int size = RC_type_size(st);
        for (object_node *p = save_list; p; p = p->next) {
            int32_t v = p->me->get_var(i);
            // A size other than 1 or 2 is written as four bytes, so RC_type_size has to report 4
            // for those types or the directory will not match.
            if (size == 1)
                fp->write_uint8(static_cast<uint8_t>(v));
            else if (size == 2)
                fp->write_uint16(static_cast<uint16_t>(v));
            else
                put32(fp, v);
        }
    }
}

// Writes each link as the owner's position and a signed target. A positive number is a position in
// save_list, a negative one a position in exclude_list, so a link to the third excluded object is
// stored as -3. Zero means the target is in neither list.
void level::write_links(bFILE *fp, object_node *save_list, object_node *exclude_list) {
    fp->write_uint8(2);
    fp->write_uint32(static_cast<uint32_t>(total_object_links(save_list)));
    int owner = 1;
    for (object_node *p = save_list; p; p = p->next, owner++)
        for (int i = 0; i < p->me->object_link_count; i++) {
            game_object *t = p->me->object_links[i];
            int32_t target = object_to_number_in_list(t, save_list);
            if (!target) target = -object_to_number_in_list(t, exclude_list);
            fp->write_uint32(static_cast<uint32_t>(owner));
            put32(fp, target);
        }

    fp->write_uint8(2);
    fp->write_uint32(static_cast<uint32_t>(total_light_links(save_list)));
    owner = 1;
    // The owner number advances with the list and not with the links, so objects without lights
    // still use up a number.
    for (object_node *p = save_list; p; p = p->next, owner++)
        for (int i = 0; i < p->me->light_link_count; i++) {
            fp->write_uint32(static_cast<uint32_t>(owner));
            put32(fp, light_to_number(p->me->light_links[i]));
        }
}

// Writes one value per player in each block, always in player_list order, so the position in that
// list ties a player's data together. The focus object is stored as its position in save_list.
void level::write_player_info(bFILE *fp, object_node *save_list) {
    const int p = view_count();
    fp->write_uint32(static_cast<uint32_t>(p));
    for (view *v = player_list; v; v = v->next)
        fp->write_uint32(static_cast<uint32_t>(object_to_number_in_list(v->focus, save_list)));
    for (int i = 0; i < total_view_vars(); i++) {
        fp->write_uint8(2);
        for (view *v = player_list; v; v = v->next) put32(fp, get_view_var_value(v, i));
    }
    fp->write_uint8(2);
    fp->write_uint32(rand_on);
    fp->write_uint8(2);
    fp->write_uint32(static_cast<uint32_t>(total_weapons));
    // A view without an ammo table still gets a full row, filled with -1, because the directory
    // counts total_weapons values for each view.
    for (view *v = player_list; v; v = v->next)
        for (int w = 0; w < total_weapons; w++) put32(fp, v->ammo ? v->ammo[w] : -1);
    for (view *v = player_list; v; v = v->next) put_string(fp, v->name);
    for (view *v = player_list; v; v = v->next) fp->write(v->identity, 32);
}

// Cuts the largest centred area in the ratio 160 to 100 out of the screen and scales it down, so
// the picture is not distorted. Two centred text lines go below it if there is a font. Without a
// screen the picture part stays as cleared, but the size written is the same.
void level::write_thumb_nail(bFILE *fp, image *screen) {
    KTFont *font = level_file_services.small_font ? level_file_services.small_font() : nullptr;
    const int h = font ? font->Height() : 0;
    image thumb({160, 100 + 2 * h});
    thumb.clear(-1);

    if (screen && screen->Size().x > 0 && screen->Size().y > 0) {
        const int64_t sw = screen->Size().x, sh = screen->Size().y;
        int64_t pw, ph;
        // Compares the ratios without division. A 1920 by 1080 screen is too wide, so 1728 columns
        // are kept, starting at 96; a 640 by 480 screen is too tall, so 400 rows are kept,
        // starting at 40.
        if (sh * 160 < sw * 100) {
            pw = sh * 160 / 100;
            ph = sh;
        } else {
            pw = sw;
            ph = sw * 100 / 160;
        }
        // On a screen only a pixel or so across, the integer division can give 0, and the cut-out
        // needs at least one pixel each way.
        if (pw < 1) pw = 1;
        if (ph < 1) ph = 1;
        const int px = static_cast<int>((sw - pw) / 2), py = static_cast<int>((sh - ph) / 2);
        image part({static_cast<int>(pw), static_cast<int>(ph)});
        part.PutPart(screen, {0, 0}, {px, py}, {px + static_cast<int>(pw), py + static_cast<int>(ph)});
        scale_put(&part, &thumb, 0, 0, 160, 100);
    }

    if (font) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[32] = {}, date[64] = {};
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        std::strftime(date, sizeof date, "%A %B %d %Y", &local);
        std::string base = first_name ? first_name : "";
        size_t slash = base.find_last_of("/\\");
        if (slash != std::string::npos) base = base.substr(slash + 1);
        // The path is removed before the dot is looked for, so a dot in a directory name does not
        // cut the text short.
        size_t dot = base.rfind('.');
        if (dot != std::string::npos) base = base.substr(0, dot);
        std::string line1 = base;
        if (!base.empty() && clock[0]) line1 += ' ';
        line1 += clock;
        const std::string line2 = date;
        const int cw = font->Width();
        // Centres on column 80, half the width of 160: ten characters 6 pixels wide start at 50.
        // Longer text can start at a negative column.
        font->PutString(&thumb, {80 - cw * static_cast<int>(line1.size()) / 2, 100}, line1.c_str(), -1);
        font->PutString(&thumb, {80 - cw * static_cast<int>(line2.size()) / 2, 100 + h}, line2.c_str(), -1);
    }

    fp->write_uint16(160);
    fp->write_uint16(static_cast<uint16_t>(100 + 2 * h));
    // The rows are written one by one at exactly 160 bytes, which is the count the directory entry
    // is based on.
    for (int y = 0; y < 100 + 2 * h; y++) fp->write(thumb.scan_line(y), 160);
}

// Writes the cache profile as an archive of its own with a single entry, next to the level. It
// runs after a successful save and returns nothing, so a failure here does not change the result
// of the save.
void level::write_cache_prof_info() {
    if (!cache.profiling()) return;
    std::string pname = get_prof_assoc_filename(first_name ? first_name : name);
    spec_directory sd;
    sd.add_by_hand(new spec_entry(SPEC_DATA_ARRAY, "cache profile info", nullptr,
                                  static_cast<uint32_t>(cache.prof_size()), 0));
    sd.calc_offsets();
    qFILE *fp = check_written_name(pname.c_str(), "wb") ? sd.write(pname.c_str()) : nullptr;
    if (!fp) {
        if (world_services.show_help) world_services.show_help("Unable to open cache profile output file");
        return;
    }
    cache.prof_write(fp);
    // The same completeness test as in save: a short or failed write is abandoned before the file
    // is closed.
    if (!fp->write_ok() || fp->tell() != archive_end(sd)) fp->abandon();
    delete fp;
}

// Returns true only after the finished file has been opened again and has the expected size. For a
// level file, origin replaces the file name as the recorded first name; backup and origin have no
// effect on a save game, nor has keys on a level file.
bool level::save(const char *filename, int save_game, const char *origin, bool backup, bool keys) {
    if (!filename || !*filename) return false;
    // The caller may pass first_name itself, which is freed below, so the code works from its own
    // copy.
    const std::string file = filename;
    // Names from scripts and players stay below the save directory.
    if (!check_written_name(file.c_str(), "wb")) {
        report_open_failure(file.c_str(), EACCES);
        return false;
    }

    object_node *save_list = nullptr, *exclude_list = nullptr;
    std::string coop;
    if (!save_game) {
        // The old file has to be copied before it is replaced. It takes both the caller's flag and
        // a value in the script symbol keep_backup.
        if (backup && symbol_has_value("keep_backup")) make_backup(file.c_str());
        char *recorded = nullptr;
        const char *given = origin ? origin : file.c_str();
        size_t len = std::strlen(given) + 1;
        // The new text is copied before the old one is freed, because origin may point to
        // first_name. This must also happen before build_directory, which sizes the "first name"
        // entry from it.
        recorded = static_cast<char *>(std::malloc(len));
        std::memcpy(recorded, given, len);
        std::free(first_name);
        first_name = recorded;
        // The players' objects and what they link to stay out of a level file. Their list is kept
        // because write_links needs it for the negative target numbers.
        exclude_list = make_player_onodes(-1);
        save_list = make_not_list(exclude_list);
    } else {
        object_node *tail = nullptr;
        // A save game takes every object in list order, players included, and leaves exclude_list
        // empty.
        for (game_object *o = first; o; o = o->next) {
            object_node *nd = new object_node(o, nullptr);
            if (tail)
                tail->next = nd;
            else
                save_list = nd;
            tail = nd;
        }
        // Taken once, so that the size in the directory and the bytes written later come from the
        // same text.
        if (level_file_services.serialize_coop_state) coop = level_file_services.serialize_coop_state();
    }

    spec_directory sd;
    // The directory is built here and not through create_dir, because archive_end needs it again
    // after writing.
    build_directory(this, sd, file.c_str(), save_game, save_list, exclude_list, keys, coop);
    // Cleared so that a failure does not report an error left over from an earlier call; a
    // remaining 0 is reported as EACCES.
    errno = 0;
    qFILE *fp = sd.write(file.c_str());
    if (!fp) {
        report_open_failure(file.c_str(), errno);
        delete_object_list(save_list);
        delete_object_list(exclude_list);
        return false;
    }

    // From here to the thumbnail the calls must follow the order of the adds in build_directory,
    // as nothing seeks to an entry's offset. The name is skipped under the same condition as
    // there.
    if (const char *first_text = recorded_name(this, save_game)) put_string(fp, first_text);
    fp->write_uint32(fg_width);
    fp->write_uint32(fg_height);
    // The cast makes the product size_t, so that it is not computed in the narrower type of the
    // dimensions.
    for (size_t i = 0; i < static_cast<size_t>(fg_width) * fg_height; i++) fp->write_uint16(map_fg[i]);
    fp->write_uint32(bg_width);
    fp->write_uint32(bg_height);
    for (size_t i = 0; i < static_cast<size_t>(bg_width) * bg_height; i++) fp->write_uint16(map_bg[i]);
    write_options(fp);
    write_objects(fp, save_list);
    write_lights(fp);
    write_links(fp, save_list, exclude_list);
    if (save_game) {
        write_player_info(fp, save_list);
        if (keys)
            for (view *v = player_list; v; v = v->next) {
                fp->write(v->keys_down, 32);
                fp->write(v->keys_down_high, 32);
            }
        if (!coop.empty()) fp->write(coop.data(), coop.size());
        write_thumb_nail(fp, world_services.screen ? world_services.screen() : nullptr);
    }

    // Everything must have gone out exactly as the directory says, or the
    // old file stays.
    fp->flush_writes();
    const long expected = archive_end(sd);
    // A matching position catches a mismatch between the two passes, which write_ok alone would
    // not show.
    bool ok = fp->write_ok() && fp->tell() == expected;
    if (!ok) {
        // Has to come before the delete below, which closes the file and finishes the save.
        fp->abandon();
        std::printf("Unable to save '%s': the file could not be written completely\n", file.c_str());
    }
    delete fp;
    if (ok) {
        // The replacement happens when the file is deleted, after the last chance to ask fp about
        // errors, so the result is checked on the target itself.
        std::unique_ptr<bFILE> check(open_file(file.c_str(), "rb"));
        ok = !check->open_failure() && check->file_size() == expected;
        if (!ok) std::printf("Unable to save '%s': the file could not be replaced\n", file.c_str());
    }
    // The lists own only their nodes, which are freed on both outcomes; the objects stay with the
    // level.
    delete_object_list(save_list);
    delete_object_list(exclude_list);
    if (!ok) {
        if (world_services.show_help) world_services.show_help("Error: the file could not be written");
        return false;
    }
    write_cache_prof_info();
    return true;
}

}  // namespace ferox
