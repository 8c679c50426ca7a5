// The resource cache: registration, typed access, stamps, releasing,
// preloading a level's needs and cache profiles.

#include <algorithm>
#include <climits>
#include <memory>

#include "interpreter/lisp.h"
#include "media/image.h"
#include "world/cache.h"
#include "world/crc.h"
#include "world/items.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/data_support.h"

// Death-test messages are matched on standard error; the cache prints on
// standard output.
#define TO_STDERR(stmt) \
    {                   \
        dup2(2, 1);     \
        stmt;           \
    }

using namespace data_test;
using namespace ferox;

namespace {

// Fixture that gives each test an empty cache, file table and tile tables, and one archive with an
// entry for most kinds of item. These tables and world_services are globals, so TearDown puts them
// back for the tests that follow.
class CacheTest : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        cache.empty();
        crc_manager.clean_up();
        clear_tiles();
        // The services must be saved before they are replaced. A default WorldServices has no
        // callbacks, so sound counts as off until a test sets sound_is_initialized.
        saved_services = world_services;
        world_services = WorldServices();
        write_archive(data / "art/test.spe",
                      {{SPEC_IMAGE, "pic", image_bytes(3, 2, 7)},
                       {SPEC_CHARACTER2, "walk1", figure2_bytes(4, 4, 5, 3, 2, -2)},
                       {SPEC_CHARACTER, "old1", figure7_bytes(4, 4, 5, 1, 2, {{1, 1}, {2, 2}})},
                       {SPEC_BACKTILE, "10", backtile_bytes(8, 8, 9, 3)},
                       {SPEC_PARTICLE, "spark", particle_bytes({{1, 2, 3}, {-4, 5, 6}})},
                       {SPEC_EXTERNAL_LCACHE, "block", {1, 2, 3}}});
    }
    void TearDown() override {
        cache.empty();
        crc_manager.clean_up();
        clear_tiles();
        world_services = saved_services;
        Scratch::TearDown();
    }
    // Holds the services that were in place before the test, for TearDown to restore.
    WorldServices saved_services;
};

// The last argument of reg asks for reuse: 1 returns the existing id of the same entry, 0 takes a
// new slot even for an identical one. The archive has a single file number through all three
// calls.
TEST_F(CacheTest, ReuseFlagSharesAnIdAndItsAbsenceGivesANewOne) {
    int a = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 1);
    int b = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 1);
    int c = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(crc_manager.total(), 1);
    EXPECT_STREQ(crc_manager.get_filename(cache.item(a).file_number), "art/test.spe");
}

// Each frame is asked for under the other character type. The item must keep the type found in the
// archive, because that selects the layout it is read with: walk1 has an advance of -2, old1 has
// none.
TEST_F(CacheTest, CharacterAndCharacter2AcceptEachOtherAndKeepTheEntryType) {
    int a = cache.reg("art/test.spe", "walk1", SPEC_CHARACTER, 0);
    int b = cache.reg("art/test.spe", "old1", SPEC_CHARACTER2, 0);
    EXPECT_EQ(cache.item(a).type, SPEC_CHARACTER2);
    EXPECT_EQ(cache.item(b).type, SPEC_CHARACTER);
    EXPECT_EQ(cache.fig(a)->advance, -2);
    EXPECT_EQ(cache.fig(b)->advance, 0);  // type 7 frames never advance
    EXPECT_EQ(cache.fig(b)->hit_damage, 1);
}

// Each failing call runs in a child process, so the exits do not change this test's cache.
TEST_F(CacheTest, RegistrationFailuresEndTheProgram) {
    EXPECT_EXIT(TO_STDERR(cache.reg("art/test.spe", "pic", SPEC_FORETILE, 0)), testing::ExitedWithCode(1),
                "Item pic of file art/test.spe should be type Fore Tile");
    EXPECT_EXIT(TO_STDERR(cache.reg("art/none.spe", "pic", SPEC_IMAGE, 0)), testing::ExitedWithCode(1),
                "Unable to open file art/none.spe for item pic");
    // A type of -1 accepts any kind of entry, so only the missing name can make this fail.
    EXPECT_EXIT(TO_STDERR(cache.reg("art/test.spe", "nothing", -1, 0)), testing::ExitedWithCode(1),
                "No such item nothing in file art/test.spe");
}

// Only the RIFF tag at the start decides. A file of two bytes is too short to hold it and gets the
// same message as one with a wrong tag.
TEST_F(CacheTest, WavFilesAreCheckedForTheirTag) {
    spit(data / "sfx/ok.wav", "RIFF....WAVE");
    spit(data / "sfx/bad.wav", "JUNKJUNK");
    spit(data / "sfx/short.wav", "RI");
    int id = cache.reg("sfx/ok.wav", "", SPEC_EXTERN_SFX, 0);
    EXPECT_EQ(cache.item(id).type, SPEC_EXTERN_SFX);
    // A sound is the whole file and not an entry in an archive, so its offset is 0.
    EXPECT_EQ(cache.item(id).offset, 0);
    EXPECT_EXIT(TO_STDERR(cache.reg("sfx/bad.wav", "", SPEC_EXTERN_SFX, 0)), testing::ExitedWithCode(1),
                "File sfx/bad.wav is not a WAV file");
    EXPECT_EXIT(TO_STDERR(cache.reg("sfx/short.wav", "", SPEC_EXTERN_SFX, 0)), testing::ExitedWithCode(1),
                "File sfx/short.wav is not a WAV file");

    // With sound off a missing effect is registered; with sound on it is fatal.
    int missing = cache.reg("sfx/missing.wav", "", SPEC_EXTERN_SFX, 0);
    EXPECT_GE(missing, 0);
    world_services.sound_is_initialized = [] { return true; };
    EXPECT_EXIT(TO_STDERR(cache.reg("sfx/missing2.wav", "", SPEC_EXTERN_SFX, 0)), testing::ExitedWithCode(1),
                "Unable to open file 'sfx/missing2.wav' for reading");
    // Puts sound back to off before the access below.
    world_services.sound_is_initialized = nullptr;

    // Without a sound-effect builder, access stamps the item and gives null.
    EXPECT_EQ(cache.sfx(id), nullptr);
    // Loaded here means that the item is stamped, not that an object was built for it.
    EXPECT_EQ(cache.loaded(id), 1);
}

TEST_F(CacheTest, FreedSlotsAreReusedInOrder) {
    int a = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int b = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int c = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    // The table grows by 20 slots at a time, so three items already give a total of 20.
    EXPECT_EQ(cache.total(), 20);
    cache.unreg(a);
    // The slot after the last one handed out is free: it is taken first.
    int d = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    EXPECT_EQ(d, c + 1);
    int e = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    EXPECT_EQ(e, d + 1);
    cache.unreg(b);
    // Fills the slots from e + 1 to 19, which leaves a and b as the only free ones.
    for (int i = e + 1; i < 20; i++) cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    // No slot after the last one: the first free slots from the start.
    EXPECT_EQ(cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0), a);
    EXPECT_EQ(cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0), b);
    // With no slot free the table grows, and the new item gets the first added slot, 20.
    EXPECT_EQ(cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0), 20);
    EXPECT_EQ(cache.total(), 40);

    testing::internal::CaptureStdout();
    // The first call releases the slot without a word; the second finds it free and only prints,
    // with no exit.
    cache.unreg(a);
    cache.unreg(a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : trying to unregister free object\n");
}

// Items are built at their first access and kept: the second img call must return the same
// pointer, not a second image.
TEST_F(CacheTest, AccessorsBuildEachKindOnce) {
    int pic = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int bt = cache.reg("art/test.spe", "10", SPEC_BACKTILE, 0);
    int sp = cache.reg("art/test.spe", "spark", SPEC_PARTICLE, 0);
    int blk = cache.reg("art/test.spe", "block", -1, 0);
    EXPECT_EQ(cache.loaded(pic), 0);
    image *im = cache.img(pic);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->Size(), vx::Vec2<int>(3, 2));
    EXPECT_EQ(im->Pixel({2, 1}), 7);
    EXPECT_EQ(cache.img(pic), im);
    EXPECT_EQ(cache.loaded(pic), 1);

    backtile *b = cache.backt(bt);
    EXPECT_EQ(b->next, 3);
    EXPECT_EQ(b->image->Size(), vx::Vec2<int>(8, 8));

    part_frame *pf = cache.part(sp);
    ASSERT_EQ(pf->count, 2);
    // The bounds cover both points, (1, 2) and (-4, 5): columns -4 to 1 and rows 2 to 5.
    EXPECT_EQ(pf->x1, -4);
    EXPECT_EQ(pf->x2, 1);
    EXPECT_EQ(pf->y1, 2);
    EXPECT_EQ(pf->y2, 5);
    EXPECT_EQ(cache.lblock(blk), nullptr);  // never loads
    EXPECT_EQ(cache.loaded(blk), 0);
}

TEST_F(CacheTest, ParticleCountsStopAtTheEndOfTheirEntry) {
    // The count claims a third point; the bytes after the entry belong to
    // the next one.
    write_archive(data / "art/parts.spe",
                  {{SPEC_PARTICLE, "cut", particle_bytes({{1, 1, 1}, {2, 2, 2}}, 3)},
                   {SPEC_PARTICLE, "next", particle_bytes({{9, 9, 9}})}});
    int cut = cache.reg("art/parts.spe", "cut", SPEC_PARTICLE, 0);
    int next = cache.reg("art/parts.spe", "next", SPEC_PARTICLE, 0);
    // Had the third point been read from the following entry, the count would be 3.
    EXPECT_EQ(cache.part(cut)->count, 2);
    EXPECT_EQ(cache.part(cut)->x2, 2);
    // The neighbouring entry still reads in full from its own offset.
    EXPECT_EQ(cache.part(next)->count, 1);
}

// Accessors end the program on an id of the wrong kind, outside the table or in a free slot. A
// caller therefore never receives an object of another type.
TEST_F(CacheTest, EveryAccessorChecksRangeAndKind) {
    int pic = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int fr = cache.reg("art/test.spe", "walk1", SPEC_CHARACTER2, 0);
    EXPECT_EXIT(TO_STDERR(cache.fig(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.img(fr)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.foret(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.backt(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.part(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.ctint(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.sfx(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.lblock(pic)), testing::ExitedWithCode(1), "Bad id");
    EXPECT_EXIT(TO_STDERR(cache.fig(-1)), testing::ExitedWithCode(1), "Bad id");
    // total() is the first id past the end; with -1 above, both edges of the range are covered.
    EXPECT_EXIT(TO_STDERR(cache.fig(cache.total())), testing::ExitedWithCode(1), "Bad id");
    // Only two items are registered, so slot 5 lies inside the table but is unused.
    EXPECT_EXIT(TO_STDERR(cache.loaded(5)), testing::ExitedWithCode(1), "Bad id");  // free slot
    // Releasing an item makes its old id invalid, even for the accessor that matched before.
    cache.unreg(pic);
    EXPECT_EXIT(TO_STDERR(cache.img(pic)), testing::ExitedWithCode(1), "Bad id");
}

// An access stamps the item with the clock and moves the clock on. When the clock runs past
// INT32_MAX, stamps are shifted right by 16 bits, which keeps their rough order but merges those
// that differ only in the low bits.
TEST_F(CacheTest, ClockWrapRescalesStampsWithoutOverflow) {
    int a = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int b = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int c = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    cache.set_clock(0x50000);
    cache.img(a);  // 0x50000
    cache.set_clock(0x5ffff);
    cache.img(b);  // 0x5ffff: differs from a's only in the low 16 bits
    cache.set_clock(INT32_MAX);
    cache.img(c);  // the last positive stamp
    EXPECT_EQ(cache.item(c).last_access, INT32_MAX);
    cache.img(a);  // the clock has wrapped: everything is rescaled
    // The item whose access set off the rescaling ends with 1. For b, 0x5ffff >> 16 is 5, and c
    // becomes 32767.
    EXPECT_EQ(cache.item(a).last_access, 1);
    EXPECT_EQ(cache.item(b).last_access, 5);
    EXPECT_EQ(cache.item(c).last_access, INT32_MAX >> 16);
    // The clock resumes one above the largest rescaled stamp, at 32768, so the next access is
    // again the newest.
    EXPECT_EQ(cache.clock(), (INT32_MAX >> 16) + 1);
    cache.img(b);
    EXPECT_EQ(cache.item(b).last_access, (INT32_MAX >> 16) + 1);
}

// The sign of the stamp tells whether an item is loaded, and a size of 2 marks it as needed: 2 for
// loaded and needed, -2 for needed but not loaded. An unloaded item without a need stays at -1.
TEST_F(CacheTest, NoteNeedMarksLoadedAndUnloadedItems) {
    int a = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    int b = cache.reg("art/test.spe", "10", SPEC_BACKTILE, 0);
    cache.img(a);
    cache.note_need(a);
    cache.note_need(b);
    EXPECT_EQ(cache.item(a).last_access, 2);
    EXPECT_EQ(cache.item(b).last_access, -2);
    // Noting the same need twice must not move the stamp any further.
    cache.note_need(b);
    EXPECT_EQ(cache.item(b).last_access, -2);
}

TEST_F(CacheTest, UnknownTypesAreNotReleased) {
    // Type 30 has no release code. Registering with -1 accepts it anyway, and the release then
    // prints a message and goes on.
    write_archive(data / "art/odd.spe", {{30, "thing", {1, 2}}});
    int id = cache.reg("art/odd.spe", "thing", -1, 0);
    testing::internal::CaptureStdout();
    cache.unreg(id);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to unmalloc unknown type\n");
}

// Registration only looks the entry up; its contents are read at the first access. An archive that
// disappears in between is found out there.
TEST_F(CacheTest, ArchiveThatVanishedBeforeTheFirstReadIsFatal) {
    int a = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    fs::remove(data / "art/test.spe");
    EXPECT_EXIT(TO_STDERR(cache.img(a)), testing::ExitedWithCode(1), "Unable to open file art/test.spe");
}

// --- level needs and profiles ----------------------------------------------

class ProfileTest : public CacheTest {
protected:
    // Registers four items and loads none, so each stamp starts at -1. Entry 2 of the background
    // table is set to back, which links the map cell in bg to a cache id.
    void SetUp() override {
        CacheTest::SetUp();
        pic = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
        frame = cache.reg("art/test.spe", "walk1", SPEC_CHARACTER2, 0);
        back = cache.reg("art/test.spe", "10", SPEC_BACKTILE, 0);
        spark = cache.reg("art/test.spe", "spark", SPEC_PARTICLE, 0);
        resize_backtiles(3);
        backtiles[2] = back;
    }

    // A level whose background map holds tile 2 in one cell.
    LevelNeeds needs_back() {
        LevelNeeds n;
        // Only a pointer is stored. The array is a member of the fixture, so it outlives the
        // returned value.
        n.map_bg = bg;
        n.bg_width = 2;
        n.bg_height = 1;
        return n;
    }

    // Profiling must be running, since prof_write needs its counts. The bytes written are measured
    // against prof_size, which must agree for a profile to be stored at a known length.
    void write_profile(const fs::path &path) {
        qFILE fp(path.c_str(), "wb");
        ASSERT_FALSE(fp.open_failure());
        long before = fp.tell();
        cache.prof_write(&fp);
        EXPECT_EQ(fp.tell() - before, cache.prof_size());
    }

    // Background map of two cells, tile 2 and tile 0.
    uint16_t bg[2] = {2, 0};
    // Cache ids of the four items. Tests that empty the cache must register them again and store
    // the new values.
    int pic = 0, frame = 0, back = 0, spark = 0;
};

TEST_F(ProfileTest, PreloadMarksTheTilesAndSoundsALevelNeeds) {
    spit(data / "sfx/ok.wav", "RIFF....");
    int snd = cache.reg("sfx/ok.wav", "", SPEC_EXTERN_SFX, 0);
    // The low 14 bits are the tile number: 0x4000 | 1 is still tile 1. The table has two tiles, so
    // 7 and 0x3fff are out of range and must be passed over.
    uint16_t fg[4] = {0x4000 | 1, 7, 0x3fff, 1};  // flags above the tile number
    resize_foretiles(2);
    write_archive(data / "art/fg.spe", {{SPEC_FORETILE, "1", foretile_bytes(4, 4, 0)}});
    foretiles[1] = cache.reg("art/fg.spe", "1", SPEC_FORETILE, 0);
    LevelNeeds n = needs_back();
    n.map_fg = fg;
    n.fg_width = 2;
    n.fg_height = 2;
    cache.preload_cache(n);
    EXPECT_EQ(cache.item(foretiles[1]).last_access, -2);
    EXPECT_EQ(cache.item(back).last_access, -2);
    // Nothing in the map refers to the picture, so it keeps the plain unloaded stamp.
    EXPECT_EQ(cache.item(pic).last_access, -1);
    EXPECT_EQ(cache.item(snd).last_access, -1);  // sound off: not needed

    world_services.sound_is_initialized = [] { return true; };
    cache.preload_cache(n);
    world_services.sound_is_initialized = nullptr;
    // The same needs now mark the sound too, since with sound on the registered effects count as
    // needed.
    EXPECT_EQ(cache.item(snd).last_access, -2);
}

TEST_F(ProfileTest, ObjectTypesOutsideTheDefinedTypesHaveNoNeeds) {
    LevelNeeds n;
    // Covers a negative type, the first types, the 16-bit maximum and a value beyond it; none may
    // be used as an index while no types are defined.
    n.object_types = {-1, 0, 5, 65535, 70000};
    cache.preload_cache(n);  // no types are defined: nothing happens
    for (int id : {pic, frame, back, spark}) EXPECT_EQ(cache.item(id).last_access, -1);
}

// Records what play uses, stores it as a level's profile, starts again with a fresh cache and
// loads the level. The result is then compared with both the profile and the map's needs.
TEST_F(ProfileTest, ProfileRoundTripLoadsNeededAndReleasesTheRest) {
    cache.img(pic);
    cache.fig(frame);
    cache.prof_init();
    // The frame is used in three frames of play, the picture in one.
    for (int i = 0; i < 3; i++) {
        // A poll counts an item once if it was used between start and end, so the counts are
        // numbers of polls: 3 for the frame and 1 for the picture.
        cache.prof_poll_start();
        cache.fig(frame);
        if (i == 0) cache.img(pic);
        cache.prof_poll_end();
    }
    EXPECT_EQ(cache.prof_count(frame), 3);
    EXPECT_EQ(cache.prof_count(pic), 1);
    fs::create_directories(save / "levels");
    {
        // The profile is an archive whose one entry holds the records.
        qFILE tmp((save / "prof.bin").c_str(), "wb");
        cache.prof_write(&tmp);
    }
    // Writes the same path again, after the block above has closed its file, this time checking
    // the size.
    write_profile(save / "prof.bin");
    std::string prof = slurp(save / "prof.bin");
    write_archive(save / "levels/l.spe",
                  {{SPEC_DATA_ARRAY, "cache profile info", Bytes(prof.begin(), prof.end())}});
    // Profiling has to end before the items are registered again, because a new id while it runs
    // turns it off with a message.
    cache.prof_uninit();

    // Release everything, then load as a level would.
    cache.empty();
    // File numbers are handed out anew after this. The profile can still be matched because it
    // carries file names of its own.
    crc_manager.clean_up();
    pic = cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    frame = cache.reg("art/test.spe", "walk1", SPEC_CHARACTER2, 0);
    back = cache.reg("art/test.spe", "10", SPEC_BACKTILE, 0);
    spark = cache.reg("art/test.spe", "spark", SPEC_PARTICLE, 0);
    // The tile table still holds the id from before the cache was emptied.
    backtiles[2] = back;
    part_frame *held = cache.part(spark);  // loaded, but the level does not need it
    ASSERT_NE(held, nullptr);

    cache.load_cache_prof_info("levels/l.spe", needs_back());
    EXPECT_EQ(cache.loaded(spark), 0);  // released by the level load
    EXPECT_EQ(cache.loaded(pic), 1);
    EXPECT_EQ(cache.loaded(frame), 1);
    EXPECT_EQ(cache.loaded(back), 1);  // needed by the map
    // The records were all found: the most used item holds the newest stamp.
    EXPECT_EQ(cache.item(frame).last_access, 2);
    // Two records were found, so their stamps run from 2 down to 1 in order of use, and the clock
    // continues at 3.
    EXPECT_EQ(cache.item(pic).last_access, 1);
    EXPECT_EQ(cache.clock(), 3);

    // A result kept across the level load is not the item any more: the
    // next access builds the frame again.
    part_frame *again = cache.part(spark);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->count, 2);
    EXPECT_EQ(cache.loaded(spark), 1);
}

// No such level file exists, so there is no list of what to keep. Items that are already loaded
// stay, and the map's needs are loaded as usual.
TEST_F(ProfileTest, WithoutAProfileTheNeedsStillLoad) {
    cache.img(pic);
    cache.load_cache_prof_info("levels/missing.spe", needs_back());
    EXPECT_EQ(cache.loaded(back), 1);
    EXPECT_EQ(cache.loaded(pic), 1);  // not released without a profile

}

TEST_F(ProfileTest, ProfileRecordsOfUnknownFilesMatchNothing) {
    // Builds a profile by hand: a 16-bit file count, each name with a length byte that includes
    // its terminator, a 32-bit record count, then records of type, 16-bit file number and 32-bit
    // offset. Type and offset match the picture; only the file name differs.
    Bytes p;
    put16(p, 1);
    // Five letters and the terminating zero make 6.
    p.push_back(6);
    p.insert(p.end(), {'o', 't', 'h', 'e', 'r', 0});
    put32(p, 1);
    p.push_back(SPEC_IMAGE);
    put16(p, 0);
    put32(p, static_cast<uint32_t>(cache.item(pic).offset));
    write_archive(save / "levels/l.spe", {{SPEC_DATA_ARRAY, "cache profile info", p}});
    cache.img(pic);
    cache.load_cache_prof_info("levels/l.spe", needs_back());
    EXPECT_EQ(cache.loaded(pic), 0);  // loaded, not needed, not in the profile
    EXPECT_EQ(cache.loaded(back), 1);
    EXPECT_EQ(cache.clock(), 3);  // R + 1 + 1: a record was not found
}

TEST_F(ProfileTest, ProfilingStopsWhenAnIdIsRegistered) {
    // A lambda without captures can still reach a static variable, which is how the callback hands
    // its text out. It is cleared because a static keeps its value if the test runs again.
    static std::string help;
    help.clear();
    world_services.show_help = [](const char *t) { help = t; };
    cache.prof_init();
    EXPECT_TRUE(cache.profiling());
    // A newly registered id ends profiling at once and reports it through show_help.
    cache.reg("art/test.spe", "pic", SPEC_IMAGE, 0);
    EXPECT_FALSE(cache.profiling());
    EXPECT_EQ(help, "new id allocated, cache profiling turned off\n");
    world_services.show_help = nullptr;

    testing::internal::CaptureStdout();
    qFILE fp((save / "p").c_str(), "wb");
    // With profiling off, prof_write prints the message and returns to the caller.
    cache.prof_write(&fp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cache profiling was not initialized\n");
}

TEST_F(ProfileTest, OverlongFileNamesAreLeftOutOfTheProfile) {
    // The name has 264 characters, more than the single length byte of a profile can express.
    std::string longname = "art/" + std::string(260, 'x');
    // Gives the name a file number without opening anything, so no such file has to exist.
    crc_manager.get_filenumber(longname.c_str());
    cache.img(pic);
    cache.prof_init();
    cache.prof_poll_start();
    cache.img(pic);
    cache.prof_poll_end();
    testing::internal::CaptureStdout();
    write_profile(save / "prof.bin");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("file name too long"), std::string::npos);
    std::string prof = slurp(save / "prof.bin");
    ASSERT_EQ(static_cast<int>(prof.size()), cache.prof_size());
    // Two names: the archive's, then an empty placeholder.
    EXPECT_EQ(static_cast<uint8_t>(prof[0]), 2);
}

TEST_F(ProfileTest, DamagedProfilesReadOnlyWhatIsThere) {
    cache.img(pic);
    std::string fname = "art/test.spe";
    Bytes p;
    put16(p, 1);
    p.push_back(static_cast<uint8_t>(fname.size() + 1));
    p.insert(p.end(), fname.begin(), fname.end());
    p.push_back(0);
    // What follows is one complete record of 7 bytes and a single stray byte. Reading has to stop
    // at the end of the data whatever the count claims.
    put32(p, 0xffffffffu);  // far more records than bytes
    p.push_back(SPEC_IMAGE);
    put16(p, 0);
    put32(p, static_cast<uint32_t>(cache.item(pic).offset));
    p.push_back(1);  // a cut record
    cache.apply_profile_data(p.data(), p.size());
    EXPECT_EQ(cache.loaded(pic), 1);
    // One record present: it was found, so the stamps start at R = 1.
    EXPECT_EQ(cache.item(pic).last_access, 1);
    // One record gives the stamp 1 and leaves the clock at 1 + 1 = 2.
    EXPECT_EQ(cache.clock(), 2);

    // Names cut short, and a file count of 0: no usable profile.
    Bytes cut = {5, 0, 200, 'a'};
    // This profile claims 5 files, and its first name claims 200 bytes where one is left.
    cache.apply_profile_data(cut.data(), cut.size());
    Bytes zero = {0, 0};
    cache.apply_profile_data(zero.data(), zero.size());
    // A null pointer with length 0 is accepted as an empty profile.
    cache.apply_profile_data(nullptr, 0);
    // An unusable profile releases nothing, unlike a readable one that does not list the item.
    EXPECT_EQ(cache.loaded(pic), 1);
}

TEST_F(ProfileTest, OrdersAndSearch) {
    cache.prof_init();
    cache.prof_poll_start();
    cache.img(pic);
    cache.prof_poll_end();
    // The more used item sorts first: the picture was used in one poll and the frame in none.
    // Equal counts compare as 0.
    EXPECT_EQ(cache.compare(pic, frame), -1);
    EXPECT_EQ(cache.compare(frame, pic), 1);
    EXPECT_EQ(cache.compare(frame, back), 0);
    EXPECT_TRUE(c_sorter(pic, frame));
    // Within one archive the order follows the offset, and the picture is stored before the frame.
    EXPECT_LT(cache.offset_compare(pic, frame), 0);
    std::vector<int> ids = {spark, back, frame, pic};
    // The ids start in reverse order, so the sort has work to do; search is then given the list in
    // offset order.
    std::sort(ids.begin(), ids.end(), s_offset_compare);
    EXPECT_EQ(ids.front(), pic);
    int fnum = cache.item(back).file_number;
    EXPECT_EQ(cache.search(ids.data(), 4, fnum, cache.item(back).offset), back);
    // A match needs both the file number and the exact offset. A wrong value for either gives -1,
    // which is not a valid id.
    EXPECT_EQ(cache.search(ids.data(), 4, fnum, 1), -1);
    EXPECT_EQ(cache.search(ids.data(), 4, fnum + 1, cache.item(back).offset), -1);
}

}  // namespace
