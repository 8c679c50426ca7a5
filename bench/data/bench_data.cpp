// The game on its own data set, as the executable runs it (dummy video and
// audio drivers, the same start-up and wiring), measured in parts on the
// first level:
//   - start-up to first frame: from entering main to the first frame shown,
//     the start-up script, the window, the level and its first drawing;
//   - level load: the first level read again;
//   - tick: one game step with every object the player's view activates;
//   - frame: one full frame with lighting (every view's play field, the
//     status bar, shown through the renderer), and the game's drawing of
//     it alone, at 320 x 200 and at a widescreen 427 x 240.
// Goals: start to first frame under 1 s, a tick under 1 ms, a frame under
// 2 ms.
//
// The game's state is global, so each framebuffer size runs in a child
// process of its own, one after the other.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/install.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "net/innet.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "screens/scene_wiring.h"
#include "screens/wiring.h"
#include "shell/cycle.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/wiring.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

using namespace ferox;

namespace {

const auto process_start = std::chrono::steady_clock::now();
double start_to_first_frame = 0;
bool first_size = true;

const char *kLevel = "levels/level00.spe";

void BM_StartToFirstFrame(benchmark::State &state) {
    for (auto _ : state) state.SetIterationTime(start_to_first_frame);
}

void BM_LevelLoad(benchmark::State &state) {
    for (auto _ : state) {
        the_game->load_level(kLevel);
        benchmark::DoNotOptimize(current_level);
    }
}

int object_count() {
    int n = 0;
    for (game_object *o = current_level ? current_level->first : nullptr; o; o = o->next) n++;
    return n;
}

void BM_Tick(benchmark::State &state) {
    the_game->load_level(kLevel);
    the_game->set_state(run_state);
    int steps = 0;
    int64_t active = 0;
    for (auto _ : state) {
        // Without input the player stands while the ants come: a fresh
        // level now and then keeps the count of objects that of the level.
        if (++steps % 300 == 0) {
            state.PauseTiming();
            the_game->load_level(kLevel);
            the_game->set_state(run_state);
            state.ResumeTiming();
        }
        the_game->Step();
        active += total_active;
    }
    state.counters["objects"] = object_count();
    state.counters["active"] = state.iterations() ? static_cast<double>(active) / state.iterations() : 0;
}

void frame_level() {
    the_game->load_level(kLevel);
    the_game->set_state(run_state);
    for (int i = 0; i < 20; i++) the_game->Step();
}

// The whole frame as the main loop shows it: drawing and presenting.  The
// renderer waits for the display's refresh while the window has the focus,
// so the wall time holds that wait; the CPU time is the frame's work.
void BM_Frame(benchmark::State &state) {
    frame_level();
    for (auto _ : state) the_game->update_screen(30);
    state.counters["w"] = xres;
    state.counters["h"] = yres;
}

// The game's own drawing of that frame, with lighting, into the
// framebuffer: what to draw, then every view's play field.
void BM_FrameDraw(benchmark::State &state) {
    frame_level();
    for (auto _ : state) {
        the_game->collect_drawables();
        for (view *v = the_game->first_view(); v; v = v->next)
            if (v->drawable()) the_game->draw_map(v, true, 30);
    }
    state.counters["w"] = xres;
    state.counters["h"] = yres;
    state.counters["lit"] = (dev & 0x40) != 0;
}

// One cycle of the game, as the shell runs it up to its main loop; then the
// benchmarks instead of the loop.
void measured_cycle(int argc, char **argv) {
    Lisp::Init();
    read_start_level_option(argc, argv);
    xres = settings.video.framebuffer_width;
    yres = settings.video.framebuffer_height;
    new Game(argc, argv);
    the_game->get_input();
    net_send(1);
    the_game->update_screen(0);
    start_to_first_frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - process_start).count();

    const std::string size = std::to_string(xres) + "x" + std::to_string(yres);
    if (first_size) {
        benchmark::RegisterBenchmark("BM_StartToFirstFrame", BM_StartToFirstFrame)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LevelLoad", BM_LevelLoad)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Tick", BM_Tick)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("BM_Frame/" + size).c_str(), BM_Frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_FrameDraw/" + size).c_str(), BM_FrameDraw)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    // The game's teardown is the shell's business; a measuring child just ends.
    std::_Exit(0);
}

// A child process that starts the game with these options and runs the
// benchmarks for its framebuffer size.
int run_child(const std::vector<std::string> &options, const std::filesystem::path &save) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid > 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return 1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    setenv("FEROX_SAVE_PATH", save.c_str(), 1);
    setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    // The test seam that starts straight in the first level; the count
    // is more ticks than any run here takes.
    setenv("FEROX_TEST_TICKS", "10000000", 1);
    static std::vector<std::string> words;
    words = {"ferox", "-datadir", FEROX_BENCH_DATA_DIR};
    words.insert(words.end(), options.begin(), options.end());
    static std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    install_screen_services();
    install_scene_services();
    install_net_services();
    save_command_line(argc, argv.data());
    setup(argc, argv.data());
    sound_init();
    install_shell_services();
    qrand_init();
    rtable_draw();
    set_spec_main_file("ferox.spe", 2);
    install_bindings();
    run_game(measured_cycle);
    std::_Exit(1);  // the cycle did not run
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char tmpl[] = "/tmp/ferox-bench-data-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path save = tmpl;
    // No title sequence and no menu demos: the data set has neither.
    std::ofstream(save / "settings.toml") << "[gameplay]\nskip_intro = true\nmenu_demos = false\n";
    int status = run_child({"-no-widescreen"}, save);
    first_size = false;
    if (status == 0) status = run_child({"-size", "427", "240"}, save);
    std::error_code ec;
    std::filesystem::remove_all(save, ec);
    return status;
}
