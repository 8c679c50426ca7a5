// The frames of the object types: the player's body and gun tops, the ant,
// shots and explosions, pick-ups and the level's working parts.
//
// Hues tell things apart at a glance: the player is blue with a cyan
// visor, ants are red and orange, health is green, ammunition yellow, the
// exits purple and gold; every sprite has a dark outline.

#include <cmath>
#include <string>

#include "archive.h"
#include "art.h"
#include "colours.h"

namespace datagen {

namespace {

// One buffer serves every call to numbered(), so a returned name holds only until the next call.
// Callers use it within a single expression, and a helper that takes a std::string copies it on
// entry. Keeping the pointers from ("run", 1) and ("run", 2) would leave both reading run0002.pcx.
char name_buf[64];
// Pads the number to four digits: ("jump", 1) gives jump0001.pcx. snprintf cuts a name off at 63
// characters instead of writing past the buffer.
const char *numbered(const char *prefix, int n) {
    std::snprintf(name_buf, sizeof name_buf, "%s%04d.pcx", prefix, n);
    return name_buf;
}

// ---------------------------------------------------------------------------
// The player's body: 24 x 36 frames, the feet on the bottom row, the
// shoulder 20 pixels above the feet (where the gun top pivots).

constexpr int kBodyW = 24, kBodyH = 36, kBodyCx = 12;

// A pose of the legs in pixels. The dx values count from kBodyCx, positive to the right, and a
// lift raises that foot above the bottom row. Front is the near leg, drawn over the torso; back is
// the far one.
struct Legs {
    int front_dx, front_lift, back_dx, back_lift;
    int bend = 0;  // extra forward bend of both knees
};

// The knee is derived, not given: halfway from hip to foot, then 2 pixels plus the bend to the
// right. The standing front leg, hip 13,25 and foot 14,35, gets its knee at 13 + 2 = 15 and row
// 30. The shin ends one row above the foot, inside the two-row boot.
void leg(Canvas &c, int hip_x, int hip_y, int foot_x, int foot_y, int bend, uint8_t suit, uint8_t boot) {
    const int knee_x = (hip_x + foot_x) / 2 + 2 + bend, knee_y = (hip_y + foot_y) / 2;
    c.thick_line(hip_x, hip_y, knee_x, knee_y, 3, suit);
    c.thick_line(knee_x, knee_y, foot_x, foot_y - 1, 3, suit);
    c.rect(foot_x - 1, foot_y - 1, foot_x + 3, foot_y, boot);
}

// Draws no legs or arms, so that body_frame() and climb_frame() can put them behind or in front.
// The visor's CYAN 11 is also the colour that make_player() replaces in the first hurt frame;
// change the two together.
void body_upper(Canvas &c, bool back_view) {
    // Torso.
    c.rect(8, 14, 16, 25, C(BLUE, 8));
    c.rect(9, 15, 11, 23, C(BLUE, 11));
    c.line(8, 24, 16, 24, C(GREY, 5));
    c.set(back_view ? 12 : 14, 24, C(YELLOW, 11));
    // Helmet.
    c.ellipse(7, 4, 17, 14, C(BLUE, 9));
    c.line(9, 5, 13, 5, C(BLUE, 13));
    if (!back_view) {
        c.rect(13, 7, 17, 10, C(CYAN, 11));
        c.line(14, 8, 16, 8, C(CYAN, 15));
    } else {
        c.line(12, 6, 12, 12, C(BLUE, 6));
    }
}

// Works from far to near: far leg, far arm, torso and helmet, near leg, with darker blues for the
// far parts. The outline comes last so that it follows the finished figure.
Canvas body_frame(const Legs &l) {
    Canvas c(kBodyW, kBodyH);
    const int hip_y = 25, foot_y = kBodyH - 1;
    // The extra -1 and the hips at 11 and 13 keep the legs apart even in a pose where both dx
    // values are equal.
    leg(c, 11, hip_y, kBodyCx + l.back_dx - 1, foot_y - l.back_lift, l.bend, C(BLUE, 5), C(GREY, 3));
    // The far arm hangs behind the body; the gun top draws the near one.
    c.thick_line(10, 16, 9, 22, 2, C(BLUE, 5));
    body_upper(c, false);
    leg(c, 13, hip_y, kBodyCx + l.front_dx, foot_y - l.front_lift, l.bend, C(BLUE, 7), C(GREY, 5));
    c.outline(OUTLINE);
    return c;
}

// Only the parity of phase matters, so the four climb frames alternate between two pictures. Hand
// and foot move crosswise: with left_up the left hand reaches row 3 while the right foot is lifted
// 4 rows.
Canvas climb_frame(int phase) {
    Canvas c(kBodyW, kBodyH);
    const bool left_up = phase % 2 == 0;
    const int foot_y = kBodyH - 1;
    // A bend of -2 cancels the 2 pixels that leg() adds, so that the knee lies midway between hip
    // and foot: (10 + 8) / 2 = 9 for the left leg.
    leg(c, 10, 25, 8, foot_y - (left_up ? 0 : 4), -2, C(BLUE, 6), C(GREY, 4));
    leg(c, 14, 25, 14, foot_y - (left_up ? 4 : 0), -2, C(BLUE, 6), C(GREY, 4));
    body_upper(c, true);
    // Both hands on the rungs.
    c.thick_line(8, 15, 5, left_up ? 3 : 8, 3, C(BLUE, 8));
    c.thick_line(16, 15, 19, left_up ? 8 : 3, 3, C(BLUE, 8));
    // Each glove ends on the row where its arm ends, 3 or 8, so these choices must agree with
    // those of the two arm lines above.
    c.rect(4, left_up ? 1 : 6, 6, left_up ? 3 : 8, C(GREY, 6));
    c.rect(18, left_up ? 6 : 1, 20, left_up ? 8 : 3, C(GREY, 6));
    c.outline(OUTLINE);
    return c;
}

Canvas dead_frame() {
    // Lying on the ground, head to the right.
    Canvas c(36, 12);
    c.thick_line(2, 9, 14, 9, 3, C(BLUE, 5));
    c.thick_line(2, 11, 14, 10, 3, C(BLUE, 7));
    c.rect(13, 6, 26, 11, C(BLUE, 8));
    c.ellipse(25, 4, 34, 11, C(BLUE, 9));
    c.rect(29, 8, 33, 10, C(CYAN, 6));
    c.rect(0, 9, 2, 11, C(GREY, 3));
    c.outline(OUTLINE);
    return c;
}

// The box is in the coordinates of a 24 x 36 frame, columns 7 to 17 and rows 4 to 35, and doesn't
// follow the pose: a boot stretched forward lies outside it. The dead frame has another size, so
// it is added without an outline and centred on half its own width, 18.
void add_body(Archive &a, const std::string &name, const Canvas &pic, bool hurtable = true) {
    Points outline = hurtable ? box_outline(7, 4, 17, kBodyH - 1) : Points{};
    a.add_frame(name, pic, 0, pic.w() == kBodyW ? kBodyCx : pic.w() / 2, 0, outline);
}

bool make_player() {
    Archive a("art/cop.spe");
    add_body(a, "stopped0001.pcx", body_frame({2, 0, -2, 0}));
    // The second half of the stride is the first with the legs exchanged: entry i + 4 is entry i
    // with front and back swapped, as {5, 0, -4, 0} and {-4, 0, 5, 0} show. Edit such a pair
    // together or the two half strides will differ.
    const Legs run[8] = {{5, 0, -4, 0}, {3, 0, -2, 2}, {0, 0, 1, 4}, {-3, 0, 3, 2},
                         {-4, 0, 5, 0}, {-2, 2, 3, 0}, {1, 4, 0, 0}, {3, 2, -3, 0}};
    for (int i = 0; i < 8; i++) add_body(a, numbered("run", i + 1), body_frame(run[i]));
    add_body(a, numbered("jump_start", 1), body_frame({2, 0, -2, 0, 2}));
    add_body(a, numbered("jump_start", 2), body_frame({3, 1, -3, 1, 3}));
    add_body(a, numbered("jump", 1), body_frame({4, 6, -4, 3, 1}));
    add_body(a, numbered("fall", 1), body_frame({3, 0, -4, 2}));
    add_body(a, numbered("land", 1), body_frame({3, 0, -3, 0, 3}));
    add_body(a, numbered("land", 2), body_frame({2, 0, -2, 0, 1}));
    // Just the visor's main shade turns red; its CYAN 15 highlight is another colour and stays.
    Canvas hurt = body_frame({1, 0, -3, 0});
    hurt.recolour(C(CYAN, 11), C(RED, 11));
    add_body(a, numbered("hurt", 1), hurt);
    add_body(a, numbered("hurt", 2), body_frame({2, 0, -2, 0}));
    add_body(a, numbered("dead", 1), dead_frame(), false);
    for (int i = 0; i < 4; i++) add_body(a, numbered("climb", i + 1), climb_frame(i));

    // Ten cells of 26 pixels: standing, the eight run frames, then one climb frame. Run frame i
    // starts at 1 + (i + 1) * 26, so the first is at x 27.
    Canvas sheet(10 * (kBodyW + 2), kBodyH + 2, C(NIGHT, 3));
    sheet.blit(body_frame({2, 0, -2, 0}), 1, 1);
    for (int i = 0; i < 8; i++) sheet.blit(body_frame(run[i]), 1 + (i + 1) * (kBodyW + 2), 1);
    sheet.blit(climb_frame(0), 1 + 9 * (kBodyW + 2), 1);
    previews().push_back({"preview/player.pcx", sheet});
    return a.write();
}

// ---------------------------------------------------------------------------
// Gun tops: 24 aim frames each, 44 x 40, counter-clockwise from pointing
// right in 15 degree steps.  The arm pivots at the shoulder; the muzzle of
// frame i lies at the offset that the game's aiming table gives for it
// (x to the right, y up from the body's feet).

constexpr int kTopW = 44, kTopH = 40, kTopCx = 22;
// No entry may equal the shoulder's offset (-3, 20), because top_frame() divides by the distance
// between them. The present extremes stay inside the frame with room for the outline: y 44 falls
// on row 2, y 8 on row 38, x -20 on column 2 and x 17 on column 39.
constexpr int kMuzzle[24][2] = {{17, 20},  {17, 23},  {17, 28},  {15, 33},  {11, 39},  {7, 43},
                                {-3, 44},  {-10, 42}, {-16, 39}, {-20, 34}, {-20, 28}, {-20, 25},
                                {-19, 20}, {-19, 16}, {-16, 14}, {-14, 11}, {-11, 9},  {-7, 8},
                                {-3, 8},   {2, 8},    {6, 9},    {10, 10},  {14, 13},  {16, 15}};

// Frame position of a point given as the table's offsets; the frame's
// bottom row lies 7 pixels above the body's feet.
Point top_point(int ox, int oy) { return {kTopCx + ox, kTopH - 1 - (oy - 7)}; }

struct GunLook {
    uint8_t body, light, tip;
};

// Builds each angle from the line between shoulder and muzzle instead of turning one picture. For
// i = 0 the pivot is (19, 26) and the muzzle (39, 26), so len is 20, the hand lies at (26, 26) and
// the light stripe starts at (30, 26). The shoulder disc is drawn after the arm to cover its end.
Canvas top_frame(int i, const GunLook &g) {
    Canvas c(kTopW, kTopH);
    const Point pivot = top_point(-3, 20);
    const Point muzzle = top_point(kMuzzle[i][0], kMuzzle[i][1]);
    const double dx = muzzle.x - pivot.x, dy = muzzle.y - pivot.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Gives the point t pixels from the pivot towards the muzzle. lround takes the nearest pixel
    // in both directions, where a bare cast would pull the points towards the pivot.
    auto along = [&](double t) {
        return Point{pivot.x + static_cast<int>(std::lround(dx * t / len)), pivot.y + static_cast<int>(std::lround(dy * t / len))};
    };
    // The limits here and for the grip keep both points between shoulder and muzzle when the aim
    // is short. The shortest distance in the table is 12, straight down, which gives a hand at 7
    // and a grip at 3.
    const Point hand = along(std::min(7.0, len - 4));
    c.thick_line(pivot.x, pivot.y, hand.x, hand.y, 3, C(BLUE, 9));
    const Point grip = along(std::max(len - 9, 3.0));
    c.thick_line(hand.x, hand.y, muzzle.x, muzzle.y, 3, g.body);
    c.line(grip.x, grip.y, muzzle.x, muzzle.y, g.light);
    c.rect(hand.x - 1, hand.y - 1, hand.x + 1, hand.y + 1, C(GREY, 7));
    c.set(muzzle.x, muzzle.y, g.tip);
    c.disc(pivot.x, pivot.y, 2, C(BLUE, 10));
    c.outline(OUTLINE);
    return c;
}

bool make_tops() {
    Archive a("art/coptop.spe");
    const GunLook blaster{C(GREY, 8), C(CYAN, 13), WHITE};
    const GunLook plasma{C(MAGENTA, 6), C(MAGENTA, 12), C(MAGENTA, 15)};
    Canvas sheet(12 * (kTopW + 2), 2 * (kTopH + 2), C(NIGHT, 3));
    for (int i = 0; i < 24; i++) {
        Canvas b = top_frame(i, blaster), p = top_frame(i, plasma);
        a.add_frame(numbered("4gma", i + 1), b, 0, kTopCx, 0, {});
        a.add_frame(numbered("4gpl", i + 1), p, 0, kTopCx, 0, {});
        // The sheet has room for 12 angles in a row, so it shows every second frame, 30 degrees
        // apart, with one gun in each row.
        if (i % 2 == 0) {
            sheet.blit(b, 1 + (i / 2) * (kTopW + 2), 1);
            sheet.blit(p, 1 + (i / 2) * (kTopW + 2), kTopH + 3);
        }
    }
    previews().push_back({"preview/guns.pcx", sheet});
    return a.write();
}

// ---------------------------------------------------------------------------
// The ant: 36 x 20 frames standing, head to the right, its feet on the
// bottom row; on the ceiling 36 x 32 frames, upside down at the top.

constexpr int kAntW = 36, kAntH = 20, kAntCx = 18, kCeilH = 32;

// Callers fill this by position and leave the rest at the defaults: {3, 3, true} means phase 3,
// crouch 3 and open jaws. Reordering the fields would therefore change the poses without an error.
// Crouch 3 is the deepest in use; the abdomen and knees then reach row 18, just above the feet.
struct AntPose {
    int leg_phase = 0;  // 0-5
    int crouch = 0;     // body lowered
    bool open_jaws = false;
    bool spit = false;
    bool legs_up = false;
};

// The legs go first so that the body covers their upper ends. Crouching moves the body by d, while
// the feet of a standing pose stay on the last row.
Canvas ant_frame(const AntPose &p, bool hurt = false) {
    Canvas c(kAntW, kAntH);
    const int d = p.crouch;
    const uint8_t shell = hurt ? C(RED, 13) : C(RED, 8), top = hurt ? C(RED, 15) : C(RED, 11),
                  belly = C(RED, 4), legs = C(ORANGE, 6);
    // Legs: three pairs from the thorax.
    static const int swing[6] = {0, 2, 3, 2, 0, -1};
    for (int k = 0; k < 3; k++) {
        const int hx = 14 + k * 3, hy = 12 + d;
        // The pairs read the swing table two steps apart and the middle one is mirrored, so they
        // don't move in unison. Phase 0 gives 0, -3 and 0; the modulo wraps phase 5 with k = 2
        // round to entry 3.
        const int s = swing[(p.leg_phase + k * 2) % 6] * (k % 2 ? -1 : 1);
        if (p.legs_up) {
            c.line(hx, hy, hx + s - 2, hy - 9, legs);
        } else {
            c.line(hx, hy, hx + s + (k - 1) * 3, hy + 3, legs);
            c.line(hx + s + (k - 1) * 3, hy + 3, hx + s + (k - 1) * 4, kAntH - 1, legs);
        }
    }
    c.ellipse(2, 6 + d, 14, 15 + d, shell);     // abdomen
    c.ellipse(12, 8 + d, 21, 13 + d, shell);    // thorax
    c.ellipse(20, 4 + d, 29, 12 + d, shell);    // head
    c.line(4, 7 + d, 11, 7 + d, top);
    c.line(21, 5 + d, 26, 5 + d, top);
    c.line(4, 14 + d, 12, 14 + d, belly);
    c.set(26, 7 + d, C(YELLOW, 14));
    c.set(27, 7 + d, C(YELLOW, 11));
    c.line(24, 4 + d, 29, 0 + d, C(ORANGE, 9));  // antenna
    // Jaws.
    const int open = p.open_jaws ? 2 : 0;
    // Opening moves the jaws apart by 2 rows each, which puts their tips on rows 7 and 12 instead
    // of 9 and 10.
    c.line(29, 8 + d - open, 33, 9 + d - open, C(ORANGE, 11));
    c.line(29, 11 + d + open, 33, 10 + d + open, C(ORANGE, 11));
    if (p.spit) c.disc(33, 10 + d, 2, C(OLIVE, 12));
    c.outline(OUTLINE);
    return c;
}

// The flip puts the feet on row 0, against the ceiling, and the 12 rows below the ant stay empty.
Canvas on_ceiling(const Canvas &standing) {
    Canvas c(kAntW, kCeilH);
    c.blit(standing.flipped_y(), 0, 0);
    return c;
}

// The jaws' reach, for the frames that bite.
const Points kBite = {{27, 7}, {34, 9}, {34, 12}, {27, 13}};

bool make_ant() {
    Archive a("art/ant.spe");
    const Points standing = box_outline(2, 3, kAntW - 3, kAntH - 1);
    // The standing box turned over in the same way as the picture: row y becomes 19 - y, so rows 3
    // to 19 become 0 to 16.
    const Points hanging = box_outline(2, 0, kAntW - 3, kAntH - 4);
    auto stand = [&](const char *name, int n, const Canvas &pic, int hit = 0, const Points &attack = {}) {
        a.add_frame(numbered(name, n), pic, hit, kAntCx, 0, standing, attack);
    };
    auto ceiling = [&](const char *name, int n, const Canvas &pic) {
        a.add_frame(numbered(name, n), on_ceiling(pic), 0, kAntCx, 0, hanging);
    };
    stand("ant_stand", 1, ant_frame({}));
    // Run frames 1, 3 and 5 carry a hit value of 2 and the bite outline; the frames between carry
    // neither.
    for (int i = 0; i < 6; i++) stand("ant_run", i + 1, ant_frame({i}), i % 2 ? 0 : 2, i % 2 ? Points{} : kBite);
    stand("ant_pounce", 1, ant_frame({0, 2}));
    stand("ant_pounce", 2, ant_frame({3, 3, true}));
    stand("ant_jump", 1, ant_frame({2, 0, true}), 5, kBite);
    stand("ant_fire", 1, ant_frame({0, 0, true}));
    stand("ant_fire", 2, ant_frame({0, 0, true, true}));
    stand("ant_fire", 3, ant_frame({0, 0, false}));
    stand("ant_land", 1, ant_frame({0, 3}));
    stand("ant_land", 2, ant_frame({0, 1}));
    stand("ant_fall", 1, ant_frame({1, 0, false, false, true}));
    stand("ant_fall", 2, ant_frame({4, 0, false, false, true}));
    stand("ant_hurt", 1, ant_frame({0, 1, true}, true));
    stand("ant_hurt", 2, ant_frame({0, 0}, true));
    // Phases 0 and 3 are half a leg cycle apart.
    for (int i = 0; i < 2; i++) ceiling("ant_hang", i + 1, ant_frame({i * 3}));
    for (int i = 0; i < 4; i++) ceiling("ant_ceil", i + 1, ant_frame({i}));
    ceiling("ant_ceil_fire", 1, ant_frame({0, 0, true}));
    ceiling("ant_ceil_fire", 2, ant_frame({0, 0, true, true}));
    Canvas dead = ant_frame({0, 0, false, false, true}).flipped_y();
    // RED 8 is the shell colour that ant_frame() uses for an unhurt ant, so this must follow any
    // change there.
    dead.recolour(C(RED, 8), C(RED, 5));
    a.add_frame(numbered("ant_dead", 1), dead, 0, kAntCx, 0, {});
    // A crack in the rock where a hidden ant waits.
    Canvas crack(kAntW, kCeilH);
    crack.line(8, 0, 14, 3, C(NIGHT, 1));
    crack.line(14, 3, 24, 1, C(NIGHT, 1));
    crack.set(18, 2, C(YELLOW, 9));
    crack.set(20, 2, C(YELLOW, 9));
    a.add_frame(numbered("ant_hidden", 1), crack, 0, kAntCx, 0, {});

    Canvas sheet(6 * (kAntW + 2), kAntH + kCeilH + 4, C(NIGHT, 3));
    for (int i = 0; i < 6; i++) sheet.blit(ant_frame({i}), 1 + i * (kAntW + 2), 1);
    sheet.blit(on_ceiling(ant_frame({})), 1, kAntH + 3);
    sheet.blit(ant_frame({0, 0, true, true}), 1 + (kAntW + 2), kAntH + 3);
    previews().push_back({"preview/ant.pcx", sheet});
    return a.write();
}

// ---------------------------------------------------------------------------
// Shots and explosions.

Canvas ball(int size, uint8_t halo, uint8_t core, uint8_t centre) {
    Canvas c(size, size);
    // Largest first, since each layer covers the middle of the one before. Size 7 gives centre 3,
    // halo radius 3 and core radius 1.
    c.disc(size / 2, size / 2, size / 2, halo);
    c.disc(size / 2, size / 2, size / 4, core);
    c.set(size / 2, size / 2, centre);
    return c;
}

// Scatters 14 discs over an area that widens with the frame: r runs from 4 to 16 over the seven
// frames. The noise is seeded from the frame number alone, so the preview sheet's second call
// starts from the same seed as the archive's.
Canvas explosion(int frame) {
    constexpr int S = 32;
    Canvas c(S, S);
    Noise n(static_cast<uint32_t>(frame) + 300);
    const int r = 4 + frame * 2;
    const int fade = frame;  // later frames turn to smoke
    for (int i = 0; i < 14; i++) {
        int x = S / 2 + n.below(r + 1) - r / 2, y = S / 2 + n.below(r + 1) - r / 2;
        int br = 2 + n.below(std::max(2, r / 2));
        // Frames 0 to 2 are yellow, 3 and 4 orange, 5 and 6 grey. The shade falls with each frame,
        // from YELLOW 14 to GREY 3.
        uint8_t col = fade < 3 ? C(YELLOW, 14 - fade) : fade < 5 ? C(ORANGE, 12 - fade) : C(GREY, 9 - fade);
        c.disc(x, y, br, col);
    }
    if (frame < 3) c.disc(S / 2, S / 2, std::max(1, r / 3), WHITE);
    return c;
}

// Eight points on a growing ring: frame 1 has radius 3, so they lie 3 pixels out on the axes and 2
// by 2 on the diagonals.
Canvas spark(int frame) {
    Canvas c(12, 12);
    const int r = 1 + frame * 2;
    const uint8_t col = frame < 2 ? C(YELLOW, 15) : C(ORANGE, 12);
    for (int k = 0; k < 8; k++) {
        const double a = k * 3.14159265 / 4;
        c.set(6 + static_cast<int>(std::lround(r * std::cos(a))), 6 + static_cast<int>(std::lround(r * std::sin(a))), col);
    }
    if (frame == 0) c.disc(6, 6, 1, WHITE);
    return c;
}

bool make_shots() {
    Archive a("art/shots.spe");
    auto add = [&](const char *name, int n, const Canvas &pic) {
        a.add_frame(numbered(name, n), pic, 0, pic.w() / 2, 0, {});
    };
    add("blast", 1, ball(8, C(CYAN, 10), C(CYAN, 14), WHITE));
    add("blast", 2, ball(8, C(CYAN, 12), WHITE, WHITE));
    add("plasma", 1, ball(10, C(MAGENTA, 9), C(MAGENTA, 13), WHITE));
    add("plasma", 2, ball(10, C(MAGENTA, 11), C(MAGENTA, 15), WHITE));
    add("acid", 1, ball(7, C(OLIVE, 9), C(GREEN, 13), C(GREEN, 15)));
    add("acid", 2, ball(7, C(OLIVE, 11), C(GREEN, 12), C(GREEN, 15)));
    for (int i = 0; i < 7; i++) add("boom", i + 1, explosion(i));
    for (int i = 0; i < 4; i++) add("spark", i + 1, spark(i));

    Canvas sheet(7 * 34, 34, C(NIGHT, 3));
    for (int i = 0; i < 7; i++) sheet.blit(explosion(i), 1 + i * 34, 1);
    previews().push_back({"preview/explosion.pcx", sheet});
    return a.write();
}

// ---------------------------------------------------------------------------
// Pick-ups, exits, the switch, and the markers the editor shows.

Canvas crate(uint8_t body, uint8_t light, uint8_t dark, bool glint) {
    Canvas c(14, 12);
    c.bevel(0, 0, 13, 11, light, body, dark);
    if (glint) c.line(2, 1, 5, 1, WHITE);
    return c;
}

Canvas health(bool glint) {
    Canvas c = crate(C(ICE, 13), WHITE, C(ICE, 8), glint);
    c.rect(5, 2, 8, 9, C(GREEN, 9));
    c.rect(3, 4, 10, 7, C(GREEN, 9));
    c.rect(6, 3, 7, 8, C(GREEN, 13));
    c.outline(OUTLINE);
    return c;
}

Canvas ammo(bool glint) {
    Canvas c = crate(C(YELLOW, 9), C(YELLOW, 13), C(YELLOW, 4), glint);
    for (int i = 0; i < 3; i++) c.rect(3 + i * 3, 3, 4 + i * 3, 8, C(MAGENTA, 11));
    c.outline(OUTLINE);
    return c;
}

Canvas portal(int frame, int ramp) {
    Canvas c(28, 40);
    c.ellipse(0, 0, 27, 39, C(ramp, 4));
    for (int k = 0; k < 5; k++) {
        // Neighbouring rings take opposite parity, and the next frame swaps them, which makes the
        // rings pulse. Frame 0 gives insets 2, 5, 6, 9 and 10, frame 1 gives 3, 4, 7, 8 and 11.
        // Only the parity of frame counts, so frames 0 and 2 are the same picture.
        const int inset = 2 + k * 2 + (frame + k) % 2;
        c.ellipse(inset, inset * 3 / 2, 27 - inset, 39 - inset * 3 / 2, C(ramp, 6 + k * 2 - (frame + k) % 2));
    }
    c.ellipse(11, 16, 16, 23, WHITE);
    c.outline(OUTLINE);
    return c;
}

Canvas switch_panel(bool on) {
    Canvas c(12, 16);
    c.bevel(0, 0, 11, 15, C(STONE, 11), C(STONE, 7), C(STONE, 3));
    c.disc(5, 5, 3, on ? C(GREEN, 13) : C(RED, 10));
    c.set(4, 4, WHITE);
    c.rect(4, 10, 7, 13, C(GREY, 3));
    // The lever's knob fills the upper half of its slot when on and the lower half when off.
    c.rect(4, on ? 10 : 12, 7, on ? 11 : 13, C(GREY, 10));
    return c;
}

// A save point: a metal terminal whose screen lights once the game is
// saved there.
Canvas save_terminal(bool lit) {
    Canvas c(14, 22);
    c.bevel(0, 0, 13, 21, C(TEAL, 11), C(TEAL, 7), C(TEAL, 3));
    c.rect(2, 2, 11, 8, lit ? C(GREEN, 13) : C(ICE, 4));
    c.line(3, 4, 10, 4, lit ? C(GREEN, 8) : C(ICE, 8));
    c.line(3, 6, 8, 6, lit ? C(GREEN, 8) : C(ICE, 8));
    for (int k = 0; k < 3; k++) c.rect(3 + k * 3, 12, 4 + k * 3, 13, C(YELLOW, 10 - k * 2));
    c.rect(3, 16, 10, 18, C(GREY, 4));
    c.outline(OUTLINE);
    return c;
}

Canvas marker(uint8_t colour, const char *letter) {
    Canvas c(16, 16);
    c.frame(0, 0, 15, 15, colour);
    draw_text(c, 5, 0, letter, colour);
    return c;
}

Canvas start_flag() {
    Canvas c(12, 24);
    c.line(1, 0, 1, 23, C(GREY, 11));
    c.rect(2, 1, 10, 7, C(GREEN, 10));
    // The negative y lifts the text cell, 13 rows as big_text() allots it, so that the letter sits
    // on the flag's rows 1 to 7.
    draw_text(c, 3, -3, "S", WHITE);
    c.outline(OUTLINE);
    return c;
}

bool make_items() {
    Archive a("art/items.spe");
    auto add = [&](const std::string &name, const Canvas &pic, bool hurtable = false) {
        a.add_frame(name, pic, 0, pic.w() / 2, 0, hurtable ? box_outline(0, 0, pic.w() - 1, pic.h() - 1) : Points{});
    };
    add("start", start_flag());
    add("health1", health(false));
    add("health2", health(true));
    add("ammo1", ammo(false));
    add("ammo2", ammo(true));
    for (int i = 0; i < 4; i++) {
        add(numbered("exit", i + 1), portal(i, PURPLE));
        add(numbered("finish", i + 1), portal(i, YELLOW));
    }
    add("switch_off", switch_panel(false));
    add("switch_on", switch_panel(true));
    add("save_off", save_terminal(false));
    add("save_on", save_terminal(true));
    add("door_mark", marker(C(YELLOW, 12), "D"));
    add("ladder_mark", marker(C(ORANGE, 12), "L"));
    add("ladder_end", marker(C(ORANGE, 8), "l"));
    add("spawn_mark", marker(C(RED, 12), "A"));

    Canvas sheet(6 * 30, 42, C(NIGHT, 3));
    sheet.blit(health(false), 1, 1);
    sheet.blit(ammo(false), 31, 1);
    sheet.blit(portal(0, PURPLE), 61, 1);
    sheet.blit(portal(0, YELLOW), 91, 1);
    sheet.blit(switch_panel(false), 121, 1);
    sheet.blit(switch_panel(true), 151, 1);
    previews().push_back({"preview/items.pcx", sheet});
    return a.write();
}

// ---------------------------------------------------------------------------
// Particles: each archive is one sequence, its frames in directory order.

bool make_particles() {
    // count is the number of points, spread scales their speed, and rise bends their paths by a
    // term that grows with the square of the frame number.
    struct Kind {
        const char *file;
        uint8_t colours[3];
        int count, spread, rise;
    };
    const Kind kinds[] = {
        {"art/part/sparks.spe", {C(YELLOW, 15), C(ORANGE, 13), C(ORANGE, 9)}, 10, 3, 0},
        {"art/part/goo.spe", {C(OLIVE, 13), C(GREEN, 10), C(OLIVE, 7)}, 12, 2, -1},
        {"art/part/dust.spe", {C(STONE, 12), C(STONE, 9), C(STONE, 6)}, 8, 2, 1},
    };
    bool ok = true;
    for (const Kind &k : kinds) {
        Archive a(k.file);
        Noise n(static_cast<uint32_t>(k.count * 31 + k.spread));
        // Each point keeps its direction and moves outward frame by frame.
        std::vector<std::pair<int, int>> dirs;
        // Drawn once for each archive, before the frame loop, so that a point keeps its course.
        // The braces fix the order of the two draws, x before y.
        for (int i = 0; i < k.count; i++) dirs.push_back({n.below(9) - 4, n.below(7) - 5});
        for (int f = 0; f < 6; f++) {
            std::vector<Archive::ParticlePoint> pts;
            for (int i = 0; i < k.count; i++) {
                // A direction of 4 with spread 3 gives x 6 in the first frame and 36 in the sixth.
                // In y, a rise of 1 adds 12 by the sixth frame and -1 takes 12 away.
                int x = dirs[static_cast<size_t>(i)].first * (f + 1) * k.spread / 2;
                int y = dirs[static_cast<size_t>(i)].second * (f + 1) * k.spread / 2 + (k.rise * f * f) / 2;
                // Two frames for each colour: f / 2 gives 0, 0, 1, 1, 2, 2, and min guards the
                // three-entry array should frames be added.
                pts.push_back({x, y, k.colours[std::min(2, f / 2)]});
            }
            a.add_particle(numbered("part", f + 1), pts);
        }
        // write() stands left of && so that it runs even after an earlier archive has failed.
        ok = a.write() && ok;
    }
    return ok;
}

}  // namespace

// Makes all the sprite archives and reports whether every one was written. Each make function
// stands before && ok, so one failure doesn't stop the others. Besides its archive, each except
// make_particles() adds a contact sheet to previews().
bool make_sprites() {
    bool ok = make_player();
    ok = make_tops() && ok;
    ok = make_ant() && ok;
    ok = make_shots() && ok;
    ok = make_items() && ok;
    ok = make_particles() && ok;
    return ok;
}

}  // namespace datagen
