/*
 * Loads frames of coloured points, plays them as animations and scatters random pixels along
 * lines. defun_pseq registers a file's frames with the cache as a part_sequence and stores the
 * sequence's index in a script symbol; add_panim takes such an index and links a new animation
 * into a shared list. tick_panims advances that list and frees finished animations, while
 * draw_panims looks up each current frame in the cache and draws it. Animations point straight at
 * the sequences, so delete_panims must come before free_pframes if the list will be ticked or
 * drawn again.
 */
#include "world/particles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/check.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "world/cache.h"

namespace ferox {

// Owns the sequences. A sequence's id is its position here, so entries must not be reordered or
// removed singly while ids are in use.
std::vector<part_sequence *> pseqs;
int total_pseqs = 0;
// Singly linked, oldest first, which is also the drawing order. Both pointers are null when the
// list is empty.
particle_animation *first_anim = nullptr, *last_anim = nullptr;

// --- part_frame ------------------------------------------------------------

part_frame::part_frame(bFILE *fp, long size) {
    if (size < 0) size = fp->file_size() - fp->tell();
    uint8_t head[4];
    // Returning early leaves count at 0 and points null, which draw treats as an empty frame.
    if (size < 4 || fp->read(head, 4) != 4) return;
    int32_t n = static_cast<int32_t>(head[0] | (static_cast<uint32_t>(head[1]) << 8) |
                                     (static_cast<uint32_t>(head[2]) << 16) |
                                     (static_cast<uint32_t>(head[3]) << 24));
    // A count is believed only as far as the entry's bytes go.
    long room = (size - 4) / 5;
    // The count takes 4 bytes and each point 5: an entry of 24 bytes has room for 4 points, so a
    // stored count of 100 becomes 4.
    if (n < 0) n = 0;
    if (n > room) n = static_cast<int32_t>(room);
    if (n == 0) return;
    points = new part_point[static_cast<size_t>(n)];
    int32_t got = 0;
    for (; got < n; got++) {
        uint8_t rec[5];
        if (fp->read(rec, 5) != 5) break;
        part_point &p = points[got];
        // Low byte first; the cast restores the sign, so FE FF reads as -2.
        p.x = static_cast<int16_t>(rec[0] | (rec[1] << 8));
        p.y = static_cast<int16_t>(rec[2] | (rec[3] << 8));
        p.color = rec[4];
        // The box starts at 100000 and -100000, beyond any 16-bit coordinate, so the first point
        // sets all four sides.
        x1 = std::min<int32_t>(x1, p.x);
        y1 = std::min<int32_t>(y1, p.y);
        x2 = std::max<int32_t>(x2, p.x);
        y2 = std::max<int32_t>(y2, p.y);
    }
    // After a short read only the points read whole are counted.
    count = got;
}

part_frame::~part_frame() { delete[] points; }

void part_frame::draw(image *screen, int x, int y, int dir) const {
    if (count <= 0) return;
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    // Sums are made in 64 bits so that a position near the int limits cannot overflow. The lower
    // right clip corner is exclusive.
    const long long cx1 = ul.x, cy1 = ul.y, cx2 = lr.x, cy2 = lr.y;
    const long long X = x, Y = y;
    if (Y + y1 >= cy2 || Y + y2 < cy1) return;
    if (dir > 0) {
        // Mirrored, the points cover the columns x - x2 to x - x1.
        if (X - x2 >= cx2 || X - x1 < cx1) return;
    } else {
        if (X + x1 >= cx2 || X + x2 < cx1) return;
    }
    // Each point is clipped on its own, whatever order the entry stores
    // them in.
    for (int32_t i = 0; i < count; i++) {
        const part_point &p = points[i];
        long long row = Y + p.y;
        if (row < cy1 || row >= cy2) continue;
        long long col = dir > 0 ? X - p.x : X + p.x;
        if (col < cx1 || col >= cx2) continue;
        screen->scan_line(static_cast<int>(row))[col] = p.color;
    }
}

// --- part_sequence ---------------------------------------------------------

part_sequence::part_sequence(LObject *args) {
    LObject *file = lcar(args);
    if (!file || file->tag != LType::String) {
        lprint(file);
        std::printf("\n");
        lbreak(" is not a string\n");
    }
    // A copy: registering the frames must not depend on the script string
    // staying where it is.
    const std::string name = static_cast<LString *>(file)->GetString();
    const char *fn = name.c_str();
    check_script_file_name(fn);
    std::unique_ptr<bFILE> fp(open_resource_file(fn));
    if (fp->open_failure()) {
        lprint(args);
        std::fprintf(stderr, "\nparticle sequence : Unable to open %s for reading\n", fn);
        std::fprintf(stderr, "total files open=%d\n", total_files_open);
        FILE *direct = prefix_fopen(fn, "rb");
        std::printf("convet = %d\n", direct ? 1 : 0);
        if (direct) std::fclose(direct);
        std::exit(1);
    }
    spec_directory sd(fp.get());
    // The directory is already in memory, so the file can be closed before its entries are
    // registered.
    fp.reset();
    std::vector<int32_t> ids;
    // Ids are collected in directory order, which becomes the order of the animation's frames.
    for (int i = 0; i < sd.total; i++)
        if (sd.entries[i]->type == SPEC_PARTICLE)
            ids.push_back(cache.reg(fn, sd.entries[i]->name, SPEC_PARTICLE, 1));
    if (ids.empty()) {
        // An animation of no frames has nothing to show at its first tick;
        // a data set that defines one is broken.
        lprint(args);
        std::printf("\n");
        lbreak("particle sequence : no particle frames in %s\n", fn);
    }
    total = static_cast<int32_t>(ids.size());
    frames = new int32_t[ids.size()];
    std::copy(ids.begin(), ids.end(), frames);
}

part_sequence::~part_sequence() { delete[] frames; }

int defun_pseq(LObject *args) {
    LObject *sym = lcar(args);
    if (!sym || sym->tag != LType::Symbol) {
        lprint(args);
        std::printf("expecting first arg to def-particle to be a symbol!\n");
        std::exit(1);
    }
    auto *seq = new part_sequence(lcdr(args));
    LSpace *saved = LSpace::Current;
    // The permanent space is current only while the symbol gets its number; the caller's space is
    // then restored.
    LSpace::Current = &LSpace::Perm;
    // The symbol gets the index the sequence is about to take: the first definition stores 0,
    // while the function returns 1.
    static_cast<LSymbol *>(sym)->SetNumber(total_pseqs);
    LSpace::Current = saved;
    pseqs.push_back(seq);
    total_pseqs = static_cast<int>(pseqs.size());
    return total_pseqs;
}

// --- animations ------------------------------------------------------------

void add_panim(int id, int32_t x, int32_t y, int dir) {
    FEROX_CHECK(id >= 0 && id < total_pseqs, "bad id for particle animation");
    auto *a = new particle_animation;
    a->sequence = pseqs[static_cast<size_t>(id)];
    a->frame = 0;
    a->dir = dir;
    a->x = x;
    a->y = y;
    if (last_anim)
        last_anim->next = a;
    else
        first_anim = a;
    last_anim = a;
}

void tick_panims() {
    particle_animation *prev = nullptr;
    for (particle_animation *a = first_anim; a;) {
        // Read before a can be deleted.
        particle_animation *next = a->next;
        a->frame++;
        // With 3 frames, the first two ticks move to frames 1 and 2 and the third deletes the
        // animation.
        if (a->frame >= a->sequence->total) {
            if (prev)
                prev->next = next;
            else
                first_anim = next;
            // When the tail goes, its predecessor becomes the tail, or null if the list is now
            // empty, so add_panim never links to a deleted node.
            if (last_anim == a) last_anim = prev;
            delete a;
        } else {
            prev = a;
        }
        a = next;
    }
}

void draw_panims(image *screen, int dx, int dy) {
    for (particle_animation *a = first_anim; a; a = a->next) {
        if (a->frame < 0 || a->frame >= a->sequence->total) continue;
        part_frame *f = cache.part(a->sequence->frames[a->frame]);
        if (f)
            f->draw(screen, static_cast<int>(static_cast<long long>(a->x) + dx),
                    static_cast<int>(static_cast<long long>(a->y) + dy), a->dir);
    }
}

void delete_panims() {
    while (first_anim) {
        particle_animation *n = first_anim->next;
        delete first_anim;
        first_anim = n;
    }
    last_anim = nullptr;
}

void free_pframes() {
    for (part_sequence *s : pseqs) delete s;
    pseqs.clear();
    // The next sequence defined gets id 0 again.
    total_pseqs = 0;
}

// --- scatter lines ---------------------------------------------------------

namespace {

template <typename Put>
void scatter(vx::Vec2<int> from, vx::Vec2<int> to, int s, Put put) {
    // Positions in 16.16 fixed point, kept in 64 bits: lines may run across
    // the whole 32-bit plane.
    if (s < 0) s = 0;
    // Keeps the shift 15 - s below from going negative.
    if (s > 15) s = 15;
    long long dx = static_cast<long long>(to.x) - from.x;
    long long dy = static_cast<long long>(to.y) - from.y;
    long long n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    // Dividing by n + 1 avoids a division by zero when both ends coincide, which plots one pixel.
    // The line stops just short of its end: from 0 to 10, n is 10, the step is 59578, and the last
    // position is 595780 >> 16 = 9 before scattering.
    long long xs = dx * 65536 / (n + 1), ys = dy * 65536 / (n + 1);
    long long px = static_cast<long long>(from.x) * 65536, py = static_cast<long long>(from.y) * 65536;
    const long long spread = 1LL << s;
    for (long long i = 0; i <= n; i++) {
        int r1 = rtable[rand_on % RAND_TABLE_SIZE];
        int r2 = rtable[(rand_on + 1) % RAND_TABLE_SIZE];
        // The counter moves before put decides whether the pixel is visible, so its final value
        // depends on the line's length and not on the clip area.
        rand_on = static_cast<uint16_t>(rand_on + 2);
        // For s = 2 a table value of 20000 gives 20000 >> 13 = 2, less the spread of 4: an offset
        // of -2.
        long long col = (px >> 16) + (r1 >> (15 - s)) - spread;
        long long row = (py >> 16) + (r2 >> (15 - s)) - spread;
        put(col, row);
        px += xs;
        py += ys;
    }
}

}  // namespace

void ScatterLine(image *screen, vx::Vec2<int> from, vx::Vec2<int> to, int color, int scatter_) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    unsigned char c = static_cast<unsigned char>(color);
    scatter(from, to, scatter_, [&](long long col, long long row) {
        if (col >= ul.x && col < lr.x && row >= ul.y && row < lr.y)
            screen->scan_line(static_cast<int>(row))[col] = c;
    });
}

void AScatterLine(image *screen, vx::Vec2<int> from, vx::Vec2<int> to, int color, int edge_color,
                  int scatter_) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    unsigned char c = static_cast<unsigned char>(color);
    unsigned char e = static_cast<unsigned char>(edge_color);
    scatter(from, to, scatter_, [&](long long col, long long row) {
        // The clip area is narrowed by one pixel on each side because the four neighbours are
        // written without a test of their own. Later crosses may cover the centres of earlier
        // ones.
        if (col > ul.x && col < lr.x - 1 && row > ul.y && row < lr.y - 1) {
            int r = static_cast<int>(row);
            screen->scan_line(r)[col] = c;
            screen->scan_line(r)[col - 1] = e;
            screen->scan_line(r)[col + 1] = e;
            screen->scan_line(r - 1)[col] = e;
            screen->scan_line(r + 1)[col] = e;
        }
    });
}

}  // namespace ferox
