/*
 * Builds the small game the behaviour tests run in and tears it down again. SetUp starts from the
 * world fixture's level, swaps the outside services for fakes that write to static members, then
 * defines the object types, sounds and images by name through the interpreter. compiled_init comes
 * last, because it looks for those names and prints what it misses. From then on a test calls a
 * behaviour and reads the outcome from the objects, from the static recorders or, for calls made
 * into the script, from number symbols. TearDown puts the saved services back before the base
 * fixture goes.
 */
#include "bindings/behaviour_fixture.h"

#include <string>

#include "interpreter/lisp.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/data_support.h"
#include "world/sim_game.h"

using namespace ferox;

// The fakes are lambdas without captures, so what they record or answer has to live in static
// storage. Statics outlast a test, which is why SetUp resets them.
std::vector<BehaviourTest::sound_call> BehaviourTest::sounds;
std::vector<std::string> BehaviourTest::helps;
int BehaviourTest::coop_restarts = 0;
bool BehaviourTest::live_pointer_on = false;
int32_t BehaviourTest::live_x = 0, BehaviourTest::live_y = 0;
NetConfigState BehaviourTest::net_config;
bool BehaviourTest::coop_on = false;

namespace {

// The states of the body: the built-in ones it uses, the ladder's and the
// powers' looks.
const char *kBodyStates =
    "(stopped \"body\") (running '(\"body\" \"body2\")) (run_jump \"body\") (run_jump_fall \"body\")"
    " (start_run_jump \"body\") (end_run_jump \"body\") (dead \"body\")"
    " (climbing '(\"body\" \"body2\" \"body\")) (climb_on '(\"body\" \"body2\")) (climb_off '(\"body\" \"body2\"))"
    " (fast_stopped \"body\") (fast_start_run_jump \"body\") (fast_run_jump \"body\")"
    " (fast_run_jump_fall \"body\") (fast_end_run_jump \"body\") (fast_running \"body\")"
    " (fly_stopped \"body\") (fly_start_run_jump \"body\") (fly_run_jump \"body\") (fly_run_jump_fall \"body\")"
    " (fly_end_run_jump \"body\") (fly_running \"body\")";

// Shared by ANT_ROOF and ANT_KIN. A quoted list gives a state several frames, and a list such as
// ("hit" "hit") makes two frames from one picture.
const char *kAntStates =
    "(stopped \"body\") (running '(\"body\" \"body2\")) (dead \"body\") (run_jump \"body\")"
    " (flinch_up '(\"hit\" \"hit\")) (hanging \"body\") (fall_start \"body\") (falling \"body\")"
    " (landing '(\"body\" \"body2\")) (weapon_fire \"body\") (pounce_wait \"body\")"
    " (fire_wait '(\"body\" \"body2\")) (jump_up \"body\") (top_walk '(\"body\" \"body2\"))"
    " (ceil_fire '(\"body\" \"body2\"))";

int define(const std::string &name, const std::string &sections) {
    return sim_game::define_type(name.c_str(), sections.c_str());
}

}  // namespace

// The base fixture has to run first: the floor is put into its level and the tint's archive into
// its data directory.
void BehaviourTest::SetUp() {
    WorldTest::SetUp();
    // Copied before the first fake goes in, otherwise TearDown would put the fakes back.
    saved_shell = shell_services;
    saved_net = net_services;
    saved_view = view_services;
    // live_x and live_y are left out because the fake pointer reads them only while
    // live_pointer_on is true.
    sounds.clear();
    helps.clear();
    coop_restarts = 0;
    live_pointer_on = false;
    net_config = NetConfigState{};
    coop_on = false;

    shell_services.play_sound = [](int id, float volume, int x, int y, float pitch) {
        sounds.push_back({id, volume, x, y, pitch});
    };
    shell_services.show_help = [](const char *text) { helps.emplace_back(text); };
    shell_services.request_coop_restart = [] { coop_restarts++; };
    // Returning false leaves x and y as the caller had them.
    shell_services.live_pointer = [](view *, int32_t &x, int32_t &y) {
        if (!live_pointer_on) return false;
        x = live_x;
        y = live_y;
        return true;
    };
    // Hands out the address of the shared net_config, so a change a test makes to it is seen by
    // the next call.
    net_services.config = []() -> NetConfigState * { return &net_config; };
    world_services.coop_game = [] { return coop_on; };

    // A floor across the level's inside (its outline's top edge is at y
    // 239; objects stand at 238).
    for (int col = 1; col < 29; col++) lev->put_fg(col, 15, 1);

    // The tint has to be in an archive under this name because bright is registered from it
    // further down.
    data_test::write_archive(data / "art" / "tints.spe",
                             {{SPEC_PALETTE, "bright", data_test::palette_bytes({{255, 255, 255}})}});

    // The recorders keep a count and the arguments of the latest call, so a later call overwrites
    // an earlier one. fire_object stores its target as 1 or 0, which tells whether there was one
    // but not which. player_draw also notes the frame at the moment of drawing, since the top gets
    // its old frame back afterwards.
    sim_game::run(R"lisp(
(setq restarts 0) (setq shots 0) (setq shot_weapon 0) (setq shot_x 0) (setq shot_y 0)
(setq shot_angle 0) (setq shot_target 0) (setq shot_who 0) (setq draws 0) (setq drawn_tint 0)
(setq drawn_frame 0) (setq fast_draws 0)
(defun restart_player () (setq restarts (+ restarts 1)))
(defun fire_object (who weapon x y angle target)
  (setq shots (+ shots 1)) (setq shot_weapon weapon) (setq shot_x x) (setq shot_y y)
  (setq shot_angle angle) (setq shot_target (if target 1 0)) nil)
(defun player_draw (tint) (setq draws (+ draws 1)) (setq drawn_tint tint) (setq drawn_frame (current_frame)) nil)
(defun draw_fast () (setq fast_draws (+ fast_draws 1)))
(defun ant_constructor () nil)
(setq space_cont "Press space") (setq space_spectate "Press space to watch")
)lisp");

    // The three gun tops declare the same variables in the same order. top_aim changes the type of
    // a living top, and a fire delay of 4 must still be found in the same place after that.
    const std::string top_vars = " (states \"art/sim.spe\" (stopped \"body\"))";
    mgun_top = define("MGUN_TOP", "(flags (is_weapon T)) (funs (ai_fun top_ai) (draw_fun top_draw)"
                                  " (user_fun laser_ufun)) (vars top_angle top_delay top_flash)" + top_vars);
    rocket_top = define("ROCKET_TOP", "(flags (is_weapon T)) (funs (ai_fun top_ai) (draw_fun top_draw)"
                                      " (user_fun player_rocket_ufun)) (vars top_angle top_delay top_flash)" +
                                          top_vars);
    grenade_top = define("GRENADE_TOP", "(flags (is_weapon T)) (funs (ai_fun top_ai) (draw_fun top_draw)"
                                        " (user_fun top_ufun)) (vars top_angle top_delay top_flash)" +
                                            top_vars);
    // The sixteen variables are the number cop_mover asks for; with fewer it does nothing for the
    // type. Tests rely on the abilities too: a restart gives 100 hp and a jump off a ladder starts
    // at -11.
    body = define("BODY", std::string("(flags (hurtable T)) (funs (move_fun cop_mover) (draw_fun bottom_draw))"
                                      " (abilities (start_hp 100) (run_top_speed 7) (jump_yvel -11))"
                                      " (vars b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 b11 b12 b13 b14 b15)"
                                      " (states \"art/sim.spe\" ") +
                              kBodyStates + ")");
    cloud = define("CLOUD", "(states \"art/sim.spe\" (stopped \"shot\"))");
    explode3 = define("EXPLODE3", "(states \"art/sim.spe\" (stopped \"shot\"))");
    explode5 = define("EXPLODE5", "(states \"art/sim.spe\" (stopped \"shot\"))");
    // One set of sections for two types, so ANT_ROOF and ANT_KIN differ in nothing but name and
    // type number.
    const std::string ant_sections = std::string("(flags (hurtable T)) (funs (ai_fun ant_ai) (constructor ant_constructor))"
                                                 " (abilities (start_hp 20) (run_top_speed 5))"
                                                 " (vars ant_dodge ant_unseen ant_hidden) (states \"art/sim.spe\" ") +
                                     kAntStates + ")";
    ant = define("ANT_ROOF", ant_sections);
    // Has the ant's variables and thinking but a single state and no constructor.
    hidden_ant = define("HIDDEN_ANT", "(flags (hurtable T)) (funs (ai_fun ant_ai)) (abilities (start_hp 20))"
                                      " (vars ant_dodge ant_unseen ant_hidden) (states \"art/sim.spe\" (stopped \"body\"))");
    ant_kin = define("ANT_KIN", ant_sections);
    sensor = define("SENSOR", "(funs (ai_fun sensor_ai)) (vars sensor_latch)"
                              " (states \"art/sim.spe\" (stopped \"body\") (blocking \"body2\"))");
    ladder = define("LADDER", "(funs (ai_fun latter_ai)) (states \"art/sim.spe\" (stopped \"shot\"))");
    // sgun_ai needs seven variables, and the tests reach them by index: 0 is the speed, 1 the
    // angle and 6 the life left.
    shot = define("SHOT", "(funs (ai_fun sgun_ai)) (vars s_speed s_angle s2 s3 s4 s5 s_life)"
                          " (states \"art/sim.spe\" (stopped \"shot\"))");
    carrier = define("CARRIER", "(funs (ai_fun mover_ai)) (states \"art/sim.spe\" (stopped \"shot\"))");
    spawner = define("SPAWNER", "(funs (ai_fun respawn_ai)) (states \"art/sim.spe\" (stopped \"shot\"))");
    shield = define("SHIELD", "(flags (hurtable T) (unactive_shield T)) (states \"art/sim.spe\" (stopped \"body\"))");
    target_type = define("TARGET", "(flags (hurtable T)) (abilities (start_hp 40)) (states \"art/sim.spe\" (stopped \"body\"))");

    // Binds the cache id to the script symbol and also returns it, so a test can compare a played
    // id with the one the behaviours look up by name.
    auto sound = [](const char *symbol, const char *file) {
        const int id = cache.reg(file, "", SPEC_EXTERN_SFX);
        set_number(symbol, id);
        return id;
    };
    low_health_snd = sound("LOW_HEALTH_SND", "sfx/low.wav");
    speed_snd = sound("SPEED_SND", "sfx/speed.wav");
    fly_snd = sound("FLY_SND", "sfx/fly.wav");
    aland_snd = sound("ALAND_SND", "sfx/aland.wav");
    ascream_snd = sound("ASCREAM_SND", "sfx/ascream.wav");
    aslash_snd = sound("ASLASH_SND", "sfx/aslash.wav");
    scare_snd = sound("SCARE_SND", "sfx/scare.wav");
    lping_snd = sound("LPING_SND", "sfx/lping.wav");
    icon = cache.reg("art/sim.spe", "mimg", SPEC_IMAGE);
    // The four names share one image, so a test can see that an icon was drawn but not which power
    // it belongs to.
    for (const char *name : {"fast_image", "fly_image", "sneaky_image", "health_image"}) set_number(name, icon);
    bright = cache.reg("art/tints.spe", "bright", SPEC_PALETTE);
    set_number("bright_tint", bright);

    // compiled_init reports a missing name on stdout, so silence means the definitions above are
    // complete. It must stay behind them. A failed ASSERT in SetUp keeps the test body from
    // running.
    std::string reported = stdout_of([] { compiled_init(); });
    ASSERT_EQ(reported, "") << "the fixture's game lacks something the behaviours need";
}

void BehaviourTest::TearDown() {
    shell_services = saved_shell;
    net_services = saved_net;
    view_services = saved_view;
    WorldTest::TearDown();
}

// The symbol must exist already, as its value is read straight from what Find returns.
int32_t BehaviourTest::number(const char *symbol) { return lnumber_value(LSymbol::Find(symbol)->value); }

// Goes through the interpreter as text: "shots" and 0 become (setq shots 0).
void BehaviourTest::set_number(const char *symbol, int32_t value) {
    sim_game::run(("(setq " + std::string(symbol) + " " + std::to_string(value) + ")").c_str());
}

int BehaviourTest::played(int32_t id) {
    int n = 0;
    for (const sound_call &s : sounds) n += s.id == id;
    return n;
}

game_object *BehaviourTest::add_body(int32_t x, int32_t y) { return add_player(body, x, y); }

// The top is made by the body's first move, so a body without links is moved once with no input.
// That move also advances the life cycle, for example from BODY_STARTING to BODY_ALIVE, so aistate
// is put back; other effects of the move stay. Tests therefore call this before they set up
// velocities or variables.
game_object *BehaviourTest::top_of(game_object *b) {
    if (!b->object_link_count) {
        const uint16_t saved = b->aistate;
        behaviour::cop_mover(b, 0, 0, 0);
        b->aistate = saved;
    }
    return b->object_links[0];
}
