// The game shell's frame: one Game::draw_map of a full view at 320 x 200
// and at a widescreen 427 x 240, over a tile map filled everywhere, with a
// background, 200 objects in view, running particles and 20 lights, with
// and without the lighting pass.  And the main loop at idle: the share of
// one core it takes while it only paces (the pacing must really sleep).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/wiring.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/tiles.h"
#include "world/view.h"

using namespace ferox;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first, so 16 is stored as 10 00 in hex. A negative number
// reaches it already masked to its 16-bit two's complement.
void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Background tiles 0 (empty) and 1 of 16 x 16 pixels, and a particle frame
// of 12 points.
bool write_extra_art(const std::string &dir) {
    Bytes back0, back1, sparks;
    // Both tiles get the same layout: width, height, 256 pixels and a closing 16-bit 0. Tile 0 is
    // all colour 0, while tile 1 repeats colours 40 to 55 across each row.
    for (Bytes *b : {&back0, &back1}) {
        put16(*b, 16);
        put16(*b, 16);
        for (int i = 0; i < 256; i++) b->push_back(b == &back0 ? 0 : static_cast<uint8_t>(40 + i % 16));
        put16(*b, 0);
    }
    // The number of points as four bytes, low byte first: 12, 0, 0, 0. It must match the number of
    // points written by the loop below.
    for (int i = 0; i < 4; i++) sparks.push_back(i == 0 ? 12 : 0);
    // Each point is two signed 16-bit offsets and a colour byte. Point 0 is (-6, -2) in colour
    // 200, with -6 stored as fa ff; point 11 is (5, 1) in colour 211.
    for (int i = 0; i < 12; i++) {
        put16(sparks, static_cast<unsigned>(i - 6) & 0xffff);
        put16(sparks, static_cast<unsigned>(i % 4 - 2) & 0xffff);
        sparks.push_back(static_cast<uint8_t>(200 + i));
    }
    struct Entry {
        int type;
        const char *name;
        const Bytes *data;
    } entries[] = {{SPEC_BACKTILE, "0", &back0}, {SPEC_BACKTILE, "1", &back1}, {SPEC_PARTICLE, "spark", &sparks}};
    spec_directory sd;
    // Entries go in with their sizes but offset 0, because the offsets are known only once all the
    // sizes are; calc_offsets fills them in before the directory is written.
    for (const Entry &e : entries)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name, nullptr,
                                      static_cast<uint32_t>(e.data->size()), 0));
    sd.calc_offsets();
    qFILE *fp = sd.write((dir + "/art/extra.spe").c_str());
    if (!fp) return false;
    // The data follows the directory in the order the entries were added, since the computed
    // offsets rely on that order and on the exact sizes.
    for (const Entry &e : entries) fp->write(e.data->data(), e.data->size());
    delete fp;
    return true;
}

// A blank font: a sheet of 32 x 8 cells, 6 x 8 pixels each, with every pixel 0.
KTFont *make_font() {
    image pict({6 * 32, 8 * 8});
    pict.clear(0);
    return new KTFont(&pict);
}

// Builds the whole scene draw_map needs and takes it down again. Much of it lives in globals such
// as main_screen, current_level and player_list, so only one Frame may exist at a time.
struct Frame {
    std::filesystem::path root;
    level *lev = nullptr;
    view *camera = nullptr;
    Game *game = nullptr;
    // 64 light levels of 256 colours each. white_light points into this vector, so the pointer
    // must be cleared before the Frame goes away.
    std::vector<uint8_t> light_table = std::vector<uint8_t>(64 * 256);

    Frame(int w, int h) {
        char tmpl[] = "/tmp/ferox-bench-shell-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        root = tmpl;
        std::filesystem::create_directories(root / "data" / "art");
        // Set before any art is registered, because the names given to the cache and to Lisp, such
        // as art/extra.spe, are relative to this directory.
        set_filename_prefix((root / "data").c_str());
        set_save_filename_prefix(root.c_str());
        sim_game::install_hooks();
        Lisp::Init();
        // A fixed table makes every run draw the same picture: entry 0 is 13, entry 1 is 7932, and
        // entry 9 wraps from 71284 to 5748.
        for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
        rand_on = 0;
        if (!sim_game::write_art((root / "data").string()) || !write_extra_art((root / "data").string()))
            std::abort();
        sim_game::setup_art();
        resize_backtiles(2);
        backtiles[0] = cache.reg("art/extra.spe", "0", SPEC_BACKTILE);
        backtiles[1] = cache.reg("art/extra.spe", "1", SPEC_BACKTILE);
        b_wid = b_hi = 16;
        defun_pseq(sim_game::run("'(sparks \"art/extra.spe\")"));

        xres = w;
        yres = h;
        main_screen = new image({w, h}, nullptr, 2);
        install_shell_services();
        game = new Game();
        game->set_fonts(make_font(), make_font(), make_font(), nullptr);
        const int colours[6] = {250, 128, 60, 250, 128, 60};
        game->set_colors(colours);

        const int body = sim_game::define_type("BODY", "(range 10 10) (states \"art/sim.spe\" (stopped \"body\"))");
        const int tall = sim_game::define_type("TALL", "(range 10 10) (states \"art/sim.spe\" (stopped \"tall\"))");
        lev = new level(200, 100, "bench");
        current_level = lev;
        // Every cell holds a tile; one in seven is drawn in front.
        for (int y = 1; y < 99; y++)
            for (int x = 1; x < 199; x++) {
                // Tiles run from 1 to 5. Cell (1, 1) gets plain tile 5; at (3, 4) the sum is 7, so
                // tile 4 gets the 0x4000 bit and becomes 0x4004.
                const int tile = 1 + (x * 3 + y) % 5;
                lev->put_fg(x, y, static_cast<uint16_t>((x + y) % 7 == 0 ? tile | 0x4000 : tile));
            }
        for (int y = 0; y < lev->bg_height; y++)
            for (int x = 0; x < lev->bg_width; x++) lev->put_bg(x, y, 1);

        // The camera looks at world (800, 400); 200 objects and 30
        // particle animations in view, 20 lights around.
        camera = new view(nullptr, nullptr, 0);
        // The corners are inclusive, so a width of 320 gives columns 0 to 319.
        camera->cx1 = 0;
        camera->cy1 = 0;
        camera->cx2 = w - 1;
        camera->cy2 = h - 1;
        camera->pan_x = camera->last_pan_x = 800;
        camera->pan_y = camera->last_pan_y = 400;
        camera->ambient = 20;
        player_list = camera;
        game->set_first_view(camera);
        for (int i = 0; i < 200; i++) {
            // The remainders scatter the objects without leaving the view. At 320 x 200, object 10
            // lands at 800 + 370 % 320 = 850 and 420 + 530 % 180 = 590.
            game_object *o = create(i % 3 ? body : tall, 800 + (i * 37) % w, 420 + (i * 53) % (h - 20));
            o->direction = i % 2 ? 1 : -1;
            lev->add_object(o);
            // A last position 3 pixels to the left gives the interpolated drawing a movement to
            // blend.
            o->last_x = o->x - 3;
            o->last_y = o->y;
            o->interpolate = 1;
        }
        // Rebuilds the active list from nothing with an area that takes in the whole level. The
        // limits are halved so that right minus left is exactly INT32_MAX and does not overflow.
        lev->unactivate_all();
        total_active = lev->add_actives(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
        for (int i = 0; i < 30; i++) add_panim(0, 800 + (i * 41) % w, 400 + (i * 29) % h, i % 2);

        // Scales each colour number by the light level: level 0 gives 0, level 32 turns 200 into
        // 100, and level 63 turns 255 into 251.
        for (int l = 0; l < 64; l++)
            for (int c = 0; c < 256; c++) light_table[static_cast<size_t>(l * 256 + c)] = static_cast<uint8_t>((c * l) >> 6);
        white_light = light_table.data();
        light_tint_table.assign(9 * 17 * 256, 0);
        // Only the low byte of i * 7 is kept; as 7 is odd, each run of 256 entries holds every
        // byte value once.
        for (size_t i = 0; i < light_tint_table.size(); i++) light_tint_table[i] = static_cast<uint8_t>(i * 7);
        delete_all_lights();
        for (int i = 0; i < 20; i++) {
            // Lights 4, 9, 14 and 19 are line lights; the other 16 are point lights of types 0 to
            // 2.
            if (i % 5 == 4)
                add_line_light_source(800 + i * 20, 400 + i * 9, 900 + i * 20, 420 + i * 9, 5, 60);
            else
                add_light_source(static_cast<int8_t>(i % 3), 800 + (i * 71) % w, 400 + (i * 43) % h, 10, 80 + i * 3,
                                 i % 2, 0, i % 4 == 0 ? 1 + i % 8 : 0);
        }
    }

    // Pointers held by globals and by the game are cleared before what they point to is deleted.
    // The directory goes last, and the error code keeps a failed removal from throwing out of the
    // destructor.
    ~Frame() {
        delete_all_lights();
        white_light = nullptr;
        delete_panims();
        player_list = nullptr;
        game->set_first_view(nullptr);
        current_level = nullptr;
        delete lev;
        delete camera;
        cache.empty();
        // The game's teardown would close a real framebuffer: this one is
        // a plain image.
        delete main_screen;
        main_screen = nullptr;
        delete game;
        delete_object_types();
        free_pframes();
        sim_game::free_art();
        Lisp::Uninit();
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void BM_DrawMap(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool lighting = state.range(2) != 0;
    Frame frame(w, h);
    // Both cases share the same flags except bit 0x40, which turns the lighting pass on, so their
    // difference in time is the cost of lighting.
    dev = lighting ? 0x45e : (0x45e & ~0x40);
    for (auto _ : state) {
        frame.game->draw_map(frame.camera, true, 30);
        benchmark::DoNotOptimize(main_screen->scan_line(0)[0]);
    }
    dev = 0;
    // Items are pixels, so the rates of the two view sizes can be compared; a 320 x 200 frame
    // counts 64000.
    state.SetItemsProcessed(state.iterations() * w * h);
}

BENCHMARK(BM_DrawMap)
    ->ArgNames({"w", "h", "lit"})
    ->Args({320, 200, 0})
    ->Args({320, 200, 1})
    ->Args({427, 240, 0})
    ->Args({427, 240, 1})
    ->Unit(benchmark::kMicrosecond);

// User plus system time of the whole process, so work done by other threads counts too.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The main loop with nothing to do: no events, no world, no drawing; it
// only paces to max_fps.  The counter is the share of one core it takes.
void BM_MainLoopIdle(benchmark::State &state) {
    const Settings saved = settings;
    settings.gameplay.max_fps = static_cast<int16_t>(state.range(0));
    settings.gameplay.physics_tick_ms = 65;
    // Static so that the lambdas below can use it without a capture.
    static int passes;
    LoopSteps steps;
    steps.music_check = [] {};
    steps.end_of_game = [] { return false; };
    steps.get_input = [] { passes--; };
    steps.net_receive = [] {};
    steps.net_send = [](int) {};
    steps.service_net_request = [] {};
    steps.load_pending_level = [] {};
    steps.step = [] {};
    steps.update_screen = [](unsigned) {};
    // The loop ends once get_input has used up the passes.
    steps.done = [] { return passes <= 0; };
    steps.load_pending = [] { return false; };
    game_clock = sdl_clock();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        // Refilled for every run, as the last one left it used up. At 300 fps this is 150 passes,
        // at 60 it is 30.
        passes = static_cast<int>(state.range(0)) / 2;  // half a second
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        run_main_loop(steps);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpu_seconds() - c0;
    }
    // For example, 0.005 s of processor time over 0.5 s gives 0.01, one percent of a core.
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
    settings = saved;
}

// The iteration count is fixed because each one takes about half a second of real time, most of it
// meant to be sleep.
BENCHMARK(BM_MainLoopIdle)->ArgName("max_fps")->Arg(300)->Arg(60)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
