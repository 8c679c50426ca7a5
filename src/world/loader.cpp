#include "world/loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/check.h"
#include "interpreter/lisp.h"
#include "interpreter/lisp_files.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/settings.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/services.h"
#include "world/tiles.h"

namespace ferox {

char lsf[LSF_SIZE] = "ferox.lsp";

int32_t c_mouse1 = -1, c_mouse2 = -1, c_normal = -1, c_target = -1;
int32_t light_buttons[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t ok_button = -1, cancel_button = -1, window_colors = -1, pause_image = -1, vmm_image = -1,
        border_tile = -1, window_texture = -1;
std::vector<int32_t> help_screens;
int total_help_screens = 0;
int32_t title_screen = -1, zel_logo = -1;

KTFont *big_font = nullptr;
int32_t big_font_pict = -1, small_font_pict = -1, console_font_pict = -1;

namespace {

constexpr const char *kDevFile = "art/dev.spe";
constexpr const char *kDefaultFrameFile = "art/frame.spe";

// Missing data: the message is all the user gets.  The streams are
// flushed and the process ends at once; the half-built world needs no
// tearing down.
[[noreturn]] void end_program(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The script's value of a symbol, or l_undefined when the script never
// bound it.
LObject *symbol_value(const char *name) {
    LSymbol *s = LSymbol::Find(name);
    return s ? s->value : l_undefined;
}
bool bound(LObject *value) { return value != l_undefined; }

void set_symbol(const char *name, LObject *value) { LSymbol::FindOrCreate(name)->SetValue(value); }


// The value of the option that follows position i, or null (with a
// warning) when the option is the last word.
const char *option_value(int argc, char **argv, int i) {
    if (i + 1 < argc && argv[i + 1]) return argv[i + 1];
    std::printf("Warning : option %s expects a value and is ignored\n", argv[i]);
    return nullptr;
}

// Step 3 on a machine that is not a network client: the start-up script
// from "-lsf" and "-a", the later option winning.
void pick_lsf_from_command_line(int argc, char **argv) {
    const std::string default_lsf = lsf;
    std::string chosen = lsf;
    for (int i = 1; i < argc; i++) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "-lsf") == 0) {
            if (const char *v = option_value(argc, argv, i)) {
                chosen = v;
                i++;
            }
        } else if (std::strcmp(argv[i], "-a") == 0) {
            if (const char *v = option_value(argc, argv, i)) {
                // The add-on's name is placed into a path under the data
                // directory: it may not lead out of it.
                if (!lisp_file_name_allowed(v)) {
                    std::printf("Add-on name '%s' refused: it must be a relative name without a drive "
                                "or \"..\"\n",
                                v);
                    end_program(0);
                }
                chosen = std::string("addon/") + v + "/" + v + ".lsp";
                i++;
            }
        }
    }
    if (chosen.size() >= static_cast<size_t>(LSF_SIZE)) {
        std::printf("Start-up script name too long (at most %d characters): %s\n", LSF_SIZE - 1,
                    chosen.c_str());
        end_program(0);
    }
    std::memcpy(lsf, chosen.c_str(), chosen.size() + 1);
    // The player named it: it may be found in the working directory.
    if (chosen != default_lsf) lisp_files_player_named(lsf);
}

// Step 3 on a network client: the host names the script.
void pick_lsf_from_host() {
    char name[LSF_SIZE] = {};
    int ok = world_services.get_remote_lsf ? world_services.get_remote_lsf(name, LSF_SIZE) : 0;
    name[LSF_SIZE - 1] = 0;
    if (!ok) {
        char server[256] = {};
        if (world_services.net_server_name) world_services.net_server_name(server, sizeof server);
        server[sizeof server - 1] = 0;
        std::printf("Unable to get remote lsf from %s\n", server);
        end_program(0);
    }
    std::memcpy(lsf, name, sizeof name);
}

// Step 5: (load "<lsf>").  The form is built from its parts rather than
// read from text, so that whatever characters the name holds (it may come
// from the network host) it stays one string.
LObject *load_start_up_script() {
    LObject *name = LString::Create(lsf);
    PtrRef r1(name);
    LList *args = LList::Create();
    PtrRef r2(args);
    args->car = name;
    LList *form = LList::Create();
    PtrRef r3(form);
    form->car = LSymbol::FindOrCreate("load");
    form->cdr = args;
    return leval(form);
}

void register_help_screens() {
    help_screens.clear();
    total_help_screens = 0;
    LObject *list = symbol_value("help_screens");
    if (!bound(list)) return;
    PtrRef r(list);
    if (!list || !lcdr(list)) {
        std::printf("Warning no help images following filename\n");
        return;
    }
    // The archive name is copied: registering may collect the space the
    // list lives in.
    const std::string archive = script_string(lcar(list));
    for (LObject *p = lcdr(list); p && p->tag == LType::Cons; p = lcdr(p)) {
        PtrRef rp(p);
        help_screens.push_back(cache.reg_object(archive.c_str(), lcar(p), SPEC_IMAGE, 0));
    }
    total_help_screens = static_cast<int>(help_screens.size());
}

int32_t register_pair(const char *symbol) {
    LObject *v = symbol_value(symbol);
    if (!bound(v)) return -1;
    PtrRef r(v);
    return cache.reg_object(nullptr, v, SPEC_IMAGE, 1);
}

// The tile number at the start of an entry name, as "%d" reads it
// (leading blanks, a sign, digits).  0 when the name has none; -1 when the
// number is negative or beyond MAX_TILE_NUMBER.
int leading_tile_number(const char *name, long &number) {
    const char *p = name;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    long n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > MAX_TILE_NUMBER) return -1;
    }
    if (negative && n != 0) return -1;
    number = n;
    return 1;
}

bool is_tile_type(int type) { return type == SPEC_FORETILE || type == SPEC_BACKTILE; }

// Reads an archive's directory; null when the file does not open.
std::unique_ptr<spec_directory> read_directory(const char *filename) {
    std::unique_ptr<bFILE> fp(open_resource_file(filename));
    if (fp->open_failure()) return nullptr;
    return std::make_unique<spec_directory>(fp.get());
}

void warn_if_damaged(const spec_directory &sd, const char *filename) {
    if (sd.damaged)
        std::printf("Warning : tile file %s is damaged, only its readable entries are used\n", filename);
}

}  // namespace

// --- tiles -------------------------------------------------------------------

void load_tiles(LObject *file_list) {
    PtrRef r(file_list);
    // The names are copied first: registering may collect the space the
    // list lives in.
    std::vector<std::string> files;
    for (LObject *p = file_list; p && p->tag == LType::Cons; p = lcdr(p)) {
        const char *name = script_string(lcar(p));
        check_script_file_name(name);
        files.emplace_back(name);
    }

    long fore_size = nforetiles, back_size = nbacktiles;
    for (const std::string &f : files) {
        std::unique_ptr<spec_directory> sd = read_directory(f.c_str());
        if (!sd) {
            std::printf("Warning : open %s for reading\n", f.c_str());
            continue;
        }
        warn_if_damaged(*sd, f.c_str());
        for (int i = 0; i < sd->total; i++) {
            spec_entry *e = sd->entries[i];
            if (!is_tile_type(e->type)) continue;
            const bool fore = e->type == SPEC_FORETILE;
            long n = 0;
            int got = leading_tile_number(e->name, n);
            if (got == 0) {
                std::printf("Warning : %s tile %s has no number\n", fore ? "foreground" : "background",
                            e->name);
                continue;
            }
            if (got < 0) {
                std::printf("Warning : %s tile %s has a number outside 0-%d\n",
                            fore ? "foreground" : "background", e->name, MAX_TILE_NUMBER);
                continue;
            }
            long &size = fore ? fore_size : back_size;
            if (n + 1 > size) size = n + 1;
        }
    }
    resize_foretiles(static_cast<int>(fore_size));
    resize_backtiles(static_cast<int>(back_size));

    for (const std::string &f : files) {
        std::unique_ptr<spec_directory> sd = read_directory(f.c_str());
        if (!sd) continue;
        for (int i = 0; i < sd->total; i++) {
            spec_entry *e = sd->entries[i];
            if (!is_tile_type(e->type)) continue;
            const bool fore = e->type == SPEC_FORETILE;
            long n = 0;
            if (leading_tile_number(e->name, n) <= 0) continue;
            // The file may have changed since the first pass: only numbers
            // the tables hold are used.
            if (n >= (fore ? nforetiles : nbacktiles)) continue;
            int32_t &slot = (fore ? foretiles : backtiles)[static_cast<size_t>(n)];
            if (slot >= 0) {
                std::printf("Warning : %s tile %ld redefined\n", fore ? "foreground" : "background", n);
                cache.unreg(slot);
                slot = -1;
            }
            slot = cache.reg(f.c_str(), e->name, e->type, 0);
        }
    }
}

void insert_tiles(const char *filename) {
    std::unique_ptr<spec_directory> sd = read_directory(filename);
    if (!sd) {
        std::printf("Warning : insert_tiles -> file %s could not be read from\n", filename);
        return;
    }
    warn_if_damaged(*sd, filename);
    int b = sd->type_total(SPEC_BACKTILE);
    int f = sd->type_total(SPEC_FORETILE);
    if (!b && !f) {
        std::printf("Warning : file %s has no background or foreground tiles\n", filename);
        return;
    }
    if (b)
        std::printf("%s : adding %d background tiles (range %d-%d)\n", filename, b, nbacktiles,
                    nbacktiles + b - 1);
    if (f)
        std::printf("%s : adding %d foreground tiles (range %d-%d)\n", filename, f, nforetiles,
                    nforetiles + f - 1);
    int next_fore = nforetiles, next_back = nbacktiles;
    resize_foretiles(nforetiles + f);
    resize_backtiles(nbacktiles + b);
    for (int i = 0; i < sd->total; i++) {
        spec_entry *e = sd->entries[i];
        if (!is_tile_type(e->type)) continue;
        // Registered by its own type: an archive may hold an image of the
        // same name, and the tile is what the table needs.
        int id = cache.reg(filename, e->name, e->type, 0);
        if (e->type == SPEC_FORETILE)
            foretiles[static_cast<size_t>(next_fore++)] = id;
        else
            backtiles[static_cast<size_t>(next_back++)] = id;
    }
}

// --- files -------------------------------------------------------------------

image *load_image(bFILE *fp) { return new image(fp, nullptr); }

image *load_image(spec_entry *e, bFILE *fp) { return new image(fp, e); }

void use_file(const char *filename, bFILE *&fp, spec_directory *&sd) {
    fp = open_file(filename, "rb");
    if (fp->open_failure()) {
        delete fp;
        std::string art = std::string("art/") + filename;
        if (art.size() > 99) art.resize(99);
        fp = open_file(art.c_str(), "rb");
        if (fp->open_failure()) {
            delete fp;
            fp = nullptr;
            std::printf("Unable to open file %s\n", filename);
            end_program(1);
        }
    }
    sd = new spec_directory(fp);
}

void done_file(bFILE *fp, spec_directory *sd) {
    delete fp;
    delete sd;
}

char *load_script(const char *filename) {
    std::string name = filename ? filename : "";
    if (name.size() > 99) name.resize(99);
    std::unique_ptr<bFILE> fp(open_file(name.c_str(), "rb"));
    if (fp->open_failure()) return nullptr;
    long size = fp->file_size();
    if (size < 0) size = 0;
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    FEROX_CHECK(text, "Malloc error in load_script");
    size_t got = fp->read(text, static_cast<size_t>(size));
    text[got] = 0;
    return text;
}

// --- the start-up sequence ----------------------------------------------------

void load_data(int argc, char **argv) {
    // 1. The world's tables start empty.  The previous cycle's game freed
    // its palette and colour filter; only the pointers are left.
    clear_tiles();
    delete_object_types();
    pal = nullptr;
    color_table = nullptr;
    // The font ids of an earlier cycle name items of a cache that has been
    // emptied since: only a font this cycle's script loads counts.
    big_font_pict = small_font_pict = console_font_pict = -1;

    LSpace *const entry_space = LSpace::Current;
    perm_space();

    // 2.
    set_symbol("current_language", LString::Create(settings.GetEffectiveLanguage().c_str()));
    set_symbol("original_plot", settings.gameplay.original_plot ? true_symbol : nullptr);

    // 3.
    if (world_services.net_start && world_services.net_start())
        pick_lsf_from_host();
    else
        pick_lsf_from_command_line(argc, argv);

    // 4.
    c_mouse1 = cache.reg(kDevFile, "c_mouse1", SPEC_IMAGE, 0);
    c_mouse2 = cache.reg(kDevFile, "c_mouse2", SPEC_IMAGE, 0);
    c_normal = cache.reg(kDevFile, "c_normal", SPEC_IMAGE, 0);
    c_target = cache.reg(kDevFile, "c_target", SPEC_IMAGE, 0);

    // 5.
    if (!load_start_up_script()) {
        std::printf("Unable to open file '%s'\n", lsf);
        end_program(0);
    }

    // 6.
    if (world_services.compiled_init) world_services.compiled_init();
    LSpace::Tmp.Clear();

    // 7.
    std::printf("Engine : Registering base graphics\n");
    for (int i = 0; i < 12; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "l%d", i);
        light_buttons[i] = cache.reg(kDevFile, name, SPEC_IMAGE, 0);
    }

    // 8.
    {
        std::unique_ptr<image> font_image(make_builtin_font_image());
        delete big_font;
        big_font = new KTFont(font_image.get());
    }

    // 9.
    std::string frame_file = kDefaultFrameFile;
    if (LObject *v = symbol_value("frame_file"); bound(v)) {
        frame_file = script_string(v);
        check_script_file_name(frame_file.c_str());
    }
    ok_button = cache.reg(frame_file.c_str(), "dev_ok", SPEC_IMAGE, 0);
    cancel_button = cache.reg(frame_file.c_str(), "cancel", SPEC_IMAGE, 0);
    window_colors = cache.reg(frame_file.c_str(), "window_colors", SPEC_IMAGE, 0);
    pause_image = cache.reg(frame_file.c_str(), "pause_image", SPEC_IMAGE, 0);
    vmm_image = cache.reg(frame_file.c_str(), "vmm", SPEC_IMAGE, 0);
    border_tile = cache.reg(frame_file.c_str(), "border_tile", SPEC_IMAGE, 0);
    window_texture = cache.reg(frame_file.c_str(), "window_texture", SPEC_IMAGE, 0);

    // 10.
    register_help_screens();

    // 11.
    for (int i = 1; i < argc; i++) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "-ec") == 0) {
            set_symbol("empty_cache", true_symbol);
        } else if (std::strcmp(argv[i], "-t") == 0) {
            if (const char *v = option_value(argc, argv, i)) {
                allow_player_named_file(v);
                insert_tiles(v);
                i++;
            }
        }
    }

    // 12.
    title_screen = register_pair("title_screen");
    zel_logo = register_pair("logo");

    // 13.
    int start = -1;
    for (size_t i = 0; i < object_names.size(); i++)
        if (object_names[i] == "START") start = static_cast<int>(i);
    if (start < 0) {
        start_position_type = 65535;
        std::printf("No object named START, cannot start game.\n");
        end_program(0);
    }
    start_position_type = static_cast<uint16_t>(start);

    // 14.
    if (world_services.status_bar_load) world_services.status_bar_load();
    if (world_services.load_number_icons) world_services.load_number_icons();

    // 15.
    FEROX_CHECK(nbacktiles > 0, "No background tiles defined!");
    FEROX_CHECK(nforetiles > 0, "No foreground tiles defined!");
    FEROX_CHECK(foretiles[0] >= 0, "No black (0) foreground tile defined!");
    FEROX_CHECK(backtiles[0] >= 0, "No black (0) background tile defined!");
    FEROX_CHECK(big_font_pict != -1 || small_font_pict != -1,
                "No font loaded (use load_big_font or load_small_font)!");

    // 16.
    set_tile_sizes();
    sd_cache.clear();

    LSpace::Current = entry_space;
}

}  // namespace ferox
