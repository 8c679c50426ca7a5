#include "shell/entry.h"

#include <cstdio>

#include "bindings/install.h"
#include "gui/progress.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "platform/music.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "shell/cycle.h"
#include "shell/lisp_prompt.h"
#include "shell/loop.h"
#include "shell/no_space.h"
#include "shell/wiring.h"
#include "world/services.h"

namespace {
const char *const kVersion = "1.0.9";
char stdout_buffer[512];

sound_effect *load_sound_effect(const char *filename) { return new sound_effect(filename); }
void free_sound_effect(sound_effect *effect) { delete effect; }

// A level's piece replaces whatever plays.
void play_level_music(const char *filename) {
    if (current_song) {
        current_song->stop(0);
        delete current_song;
    }
    current_song = new song(filename);
    current_song->play(music_volume);
}

// The world reaches sound and music through its services table.
void install_world_sound_hooks() {
    ferox::world_services.sound_is_initialized = sound_is_initialized;
    ferox::world_services.load_sound_effect = load_sound_effect;
    ferox::world_services.free_sound_effect = free_sound_effect;
    ferox::world_services.play_music = play_level_music;
}
}  // namespace

int ferox_main(int argc, char **argv) {
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    ferox::save_command_line(argc, argv);
    set_no_space_handler(handle_no_space);
    setup(argc, argv);
    std::printf("Ferox version %s\n", kVersion);
    std::fflush(stdout);
    // Without a device (or without the sfx folder) the game goes on silent;
    // the Lisp prompt needs no sound either way.
    sound_init();
    install_world_sound_hooks();
    install_progress_windows();
    ferox::install_shell_services();
    qrand_init();
    rtable_draw();  // one step of rand_on after seeding
    set_spec_main_file("ferox.spe", 2);
    ferox::install_bindings();
    check_for_lisp(argc, argv);
    return ferox::run_game();
}
