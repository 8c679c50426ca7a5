// Archive directories: the writer, the reader, lookups, the directory
// cache and save-slot names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/specs.h"
#include "media/files_support.h"

namespace {

using namespace files_test;

std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes an archive through the project's writer.
void write_archive(const char *name, const std::vector<ListedEntry> &items) {
    spec_directory sd;
    for (const ListedEntry &e : items)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name.c_str(), nullptr,
                                      static_cast<uint32_t>(e.data.size()), 0));
    // The entries go in with offset 0. The offsets can be worked out only after the last add,
    // because each further record lengthens the directory and pushes all the data back.
    sd.calc_offsets();
    // The directory is written here and the open stream comes back for the data, which has to
    // follow in entry order and with exactly the sizes given above, or the offsets point at the
    // wrong bytes.
    qFILE *f = sd.write(name);
    // A failed ASSERT returns from this helper only, so the calling test goes on; it also forces
    // the helper to return void.
    ASSERT_NE(f, nullptr) << name;
    for (const ListedEntry &e : items) ASSERT_EQ(f->write(e.data.data(), e.data.size()), e.data.size());
    delete f;
}

using Archives = ScratchDir;

TEST_F(Archives, WrittenArchivesListWithAnIndependentReader) {
    std::vector<ListedEntry> items = {
        {SPEC_IMAGE, "art/cop.pcx", 0, 0, std::string("\x02\x00\x01\x00\x07\x08", 6)},
        {SPEC_PALETTE, "palette", 0, 0, std::string(768, '\x3f')},
        {200, "x", 0, 0, ""},
        {SPEC_NORMAL_FILE, std::string(254, 'n'), 0, 0, std::string(10000, 'z')},
    };
    // With the prefixes in force the relative name lands under save, where the next lines look for
    // it. The tests that skip this call find their archives under work.
    use_prefixes();
    write_archive("levels/out.spe", items);
    std::string bytes = slurp(save / "levels/out.spe");
    std::vector<ListedEntry> listed = list_archive(bytes);
    ASSERT_EQ(listed.size(), items.size());
    uint32_t expect_offset = 10;
    // A record is type, length byte, name, zero, flags, 4 bytes of size and 4 of offset: 12 bytes
    // besides the name. The names here have 11, 7, 1 and 254 characters, so the data starts at 10
    // + 48 + 273 = 331.
    for (const ListedEntry &e : items) expect_offset += 12 + static_cast<uint32_t>(e.name.size());
    for (size_t i = 0; i < items.size(); i++) {
        EXPECT_EQ(listed[i].type, items[i].type);
        EXPECT_EQ(listed[i].name, items[i].name);
        EXPECT_EQ(listed[i].size, items[i].data.size());
        EXPECT_EQ(listed[i].offset, expect_offset);  // back to back after the directory
        EXPECT_EQ(listed[i].data, items[i].data);
        expect_offset += listed[i].size;
    }
    // After the loop the running offset is the end of the last entry's data, so this also rules
    // out stray bytes at the end of the file.
    EXPECT_EQ(bytes.size(), expect_offset);
    EXPECT_FALSE(fs::exists(save / "levels/out.spe.tmp"));

    // The project's reader sees the same.
    std::unique_ptr<bFILE> f(open_file("levels/out.spe", "rb"));
    spec_directory sd(f.get());
    ASSERT_EQ(sd.total, 4);
    EXPECT_FALSE(sd.damaged);
    for (int i = 0; i < sd.total; i++) {
        EXPECT_EQ(sd.entries[i]->name, listed[i].name);
        EXPECT_EQ(sd.entries[i]->offset, listed[i].offset);
        EXPECT_EQ(sd.entries[i]->size, listed[i].size);
        EXPECT_EQ(sd.entries[i]->type, listed[i].type);
    }
    // The result expected is the size of the largest entry, not the sum of all sizes. The call
    // also fills in the data pointers that the next line reads.
    EXPECT_EQ(sd.FullyLoad(f.get()), 10000);
    EXPECT_EQ(std::memcmp(sd.entries[1]->data, items[1].data.data(), 768), 0);
}

TEST_F(Archives, EmptyDirectoryIsTenBytes) {
    spec_directory sd;
    EXPECT_EQ(sd.find("x"), nullptr);
    EXPECT_EQ(sd.find(4), nullptr);
    EXPECT_EQ(sd.find_number("x"), -1);
    EXPECT_EQ(sd.find_number(4), -1);
    EXPECT_EQ(sd.type_total(4), 0);
    EXPECT_EQ(sd.data_start_offset(), 10);
    EXPECT_EQ(sd.data_end_offset(), 10);
    sd.calc_offsets();
    MemStream m;
    EXPECT_EQ(sd.write(&m), 1);
    m.flush_writes();
    // Eight bytes of magic, its closing zero included, then a two-byte count of 0. The explicit
    // length 10 is needed because the literal holds zeros.
    EXPECT_EQ(m.bytes, bytes_of(std::string("SPEC1.0\0\0\0", 10)));
}

TEST_F(Archives, OffsetsFollowTheDirectory) {
    spec_directory sd;
    sd.add_by_hand(new spec_entry(1, "a", nullptr, 3, 999));
    sd.add_by_hand(new spec_entry(2, "bc", nullptr, 5, 999));
    sd.calc_offsets();
    // The 999 given to the constructor is replaced. The two records take 12 + 1 and 12 + 2 bytes,
    // so the data starts at 10 + 13 + 14 = 37 and the second entry 3 bytes later.
    EXPECT_EQ(sd.entries[0]->offset, 37u);
    EXPECT_EQ(sd.entries[1]->offset, 40u);
    EXPECT_EQ(sd.data_start_offset(), 37);
    // The value is where the last entry starts; its own 5 bytes are not counted.
    EXPECT_EQ(sd.data_end_offset(), 40);
}

TEST_F(Archives, LookupsReturnTheFirstMatch) {
    // The sizes 1, 2 and 3 serve as marks that tell which entry a lookup returned, since two of
    // the entries share a name and two share a type.
    spec_directory sd;
    sd.add_by_hand(new spec_entry(SPEC_PALETTE, "dup", nullptr, 1, 0));
    sd.add_by_hand(new spec_entry(SPEC_IMAGE, "dup", nullptr, 2, 0));
    sd.add_by_hand(new spec_entry(SPEC_IMAGE, "other", nullptr, 3, 0));
    EXPECT_EQ(sd.find("dup")->size, 1u);
    EXPECT_EQ(sd.find("dup", SPEC_IMAGE)->size, 2u);
    EXPECT_EQ(sd.find("dup", SPEC_COLOR_TABLE), nullptr);
    EXPECT_EQ(sd.find(SPEC_IMAGE)->size, 2u);
    EXPECT_EQ(sd.find_number("other"), 2);
    EXPECT_EQ(sd.find_number(SPEC_IMAGE), 1);
    EXPECT_EQ(sd.type_total(SPEC_IMAGE), 2);
    EXPECT_EQ(sd.find("DUP"), nullptr);

    spec_directory elsewhere;
    // This entry belongs to another directory, so removing it from sd must change nothing there
    // except for the printed message.
    spec_entry *stranger = new spec_entry(0, "s", nullptr, 0, 0);
    elsewhere.add_by_hand(stranger);
    testing::internal::CaptureStdout();
    sd.remove(stranger);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Spec_directory::remove bad entry pointer\n");
    EXPECT_EQ(sd.total, 3);
    // With the palette gone, the lookup by name falls through to the image of the same name, size
    // 2.
    sd.remove(sd.entries[0]);
    ASSERT_EQ(sd.total, 2);
    EXPECT_EQ(sd.find("dup")->size, 2u);
    sd.delete_entries();
    EXPECT_EQ(sd.total, 0);
}

TEST_F(Archives, OnlyTheExactMagicMakesADirectory) {
    MemStream good_src;
    {
        spec_directory sd;
        sd.add_by_hand(new spec_entry(4, "e", nullptr, 0, 0));
        sd.calc_offsets();
        sd.write(&good_src);
        good_src.flush_writes();
    }
    const std::vector<uint8_t> good = good_src.bytes;
    {
        MemStream m(good);
        EXPECT_EQ(spec_directory(&m).total, 1);
    }
    // One bit is flipped in each of the eight magic bytes in turn, the closing zero included, so a
    // comparison that stops at the zero or ignores case would fail here.
    for (size_t i = 0; i < 8; i++) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x20;
        MemStream m(bad);
        spec_directory sd(&m);
        EXPECT_EQ(sd.total, 0) << "byte " << i;
        EXPECT_EQ(m.tell(), 8) << "left just after the magic";
    }
    MemStream shorter(std::vector<uint8_t>(good.begin(), good.begin() + 5));
    EXPECT_EQ(spec_directory(&shorter).total, 0);
    // The cast chooses the constructor that takes a FILE pointer; a bare nullptr would fit the
    // bFILE one just as well.
    EXPECT_EQ(spec_directory(static_cast<FILE *>(nullptr)).total, 0);
}

// The raw literals are split after some hex escapes because an escape swallows every hex digit
// that follows, and a and b are hex digits. Their explicit lengths keep the embedded zeros.
TEST_F(Archives, FlagsAreIgnoredAndNamesCutAtTheirLength) {
    // One record by hand: type 4, name "ab" with its zero, flags 0xFF,
    // size 2, offset 25; then the data.
    std::string raw("SPEC1.0\0\x01\x00\x04\x03" "ab\0" "\xff" "\x02\x00\x00\x00" "\x18\x00\x00\x00" "hi", 26);
    MemStream m(bytes_of(raw));
    spec_directory sd(&m);
    ASSERT_EQ(sd.total, 1);
    EXPECT_FALSE(sd.damaged);
    EXPECT_STREQ(sd.entries[0]->name, "ab");
    // 10 bytes of header and a record of 1 + 1 + 3 + 1 + 4 + 4 = 14 put the data at 24, as the
    // offset field 0x18 says.
    EXPECT_EQ(sd.entries[0]->offset, 24u);
    EXPECT_EQ(sd.entries[0]->size, 2u);
    // A length that does not end on the zero: the name is what the length
    // covers; a zero inside ends it.
    std::string no_zero("SPEC1.0\0\x01\x00\x04\x02" "xy" "\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00", 23);
    MemStream m2(bytes_of(no_zero));
    spec_directory sd2(&m2);
    ASSERT_EQ(sd2.total, 1);
    EXPECT_STREQ(sd2.entries[0]->name, "xy");
    // The length says 3 and the reader must step over all three bytes to stay in line with the
    // flags, yet the name ends at the inner zero.
    std::string inner_zero("SPEC1.0\0\x01\x00\x04\x03" "x\0y" "\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00", 24);
    MemStream m4(bytes_of(inner_zero));
    spec_directory sd4(&m4);
    ASSERT_EQ(sd4.total, 1);
    EXPECT_STREQ(sd4.entries[0]->name, "x");
    // 255 bytes without a zero: cut to the longest name the format holds,
    // so that the directory can be written back.
    std::string long_name = std::string("SPEC1.0\0\x01\x00\x04\xff", 12) + std::string(255, 'L') + std::string(9, '\0');
    MemStream m5(bytes_of(long_name));
    spec_directory sd5(&m5);
    ASSERT_EQ(sd5.total, 1);
    EXPECT_EQ(std::strlen(sd5.entries[0]->name), SPEC_MAX_NAME);
    MemStream back;
    // Writing back succeeds only because the name was cut: write refuses a name of 255 characters,
    // as a later test shows.
    EXPECT_EQ(sd5.write(&back), 1);
    std::string zero_len("SPEC1.0\0\x01\x00\x04\x00" "\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00", 21);
    MemStream m3(bytes_of(zero_len));
    spec_directory sd3(&m3);
    ASSERT_EQ(sd3.total, 1);
    EXPECT_STREQ(sd3.entries[0]->name, "");
    // An entry with a name length of 0 is kept, with an empty name, but the directory as a whole
    // counts as damaged.
    EXPECT_TRUE(sd3.damaged);
    EXPECT_STREQ(sd3.damage, "an entry has no name");
}

TEST_F(Archives, DamagedDirectoriesKeepOnlyWhatTheBytesHold) {
    MemStream src;
    {
        spec_directory sd;
        sd.add_by_hand(new spec_entry(4, "first", nullptr, 4, 0));
        sd.add_by_hand(new spec_entry(4, "second", nullptr, 4, 0));
        // The layout that the cuts below rely on: header 0 to 9, first record 10 to 26, second
        // record 27 to 44, then the data of first at 45 and of second at 49, 53 bytes in all.
        sd.calc_offsets();
        sd.write(&src);
        src.write("AAAABBBB", 8);
        src.flush_writes();
    }
    const std::vector<uint8_t> whole = src.bytes;
    // Every cut inside the second record keeps exactly the first entry.
    size_t second_record = 10 + 12 + 5;
    // The cuts run from 27, where nothing of the second record is left, to 44, where only its last
    // byte is missing. All of them lie before offset 45, so the first entry loses its data too.
    for (size_t cut = second_record; cut < second_record + 12 + 6; cut++) {
        MemStream m(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        spec_directory sd(&m);
        ASSERT_EQ(sd.total, 1) << cut;
        EXPECT_TRUE(sd.damaged);
        EXPECT_STREQ(sd.entries[0]->name, "first");
        EXPECT_EQ(sd.entries[0]->size, 0u) << "its data is not there either";
        EXPECT_TRUE(sd.entries[0]->damaged);
        EXPECT_STREQ(sd.damage, "an entry's data lies beyond the end of the file");
    }
    // A count far above the records present.
    std::vector<uint8_t> big_count = whole;
    big_count[8] = 0xFF;
    big_count[9] = 0xFF;
    MemStream m(big_count);
    spec_directory many(&m);
    EXPECT_TRUE(many.damaged);
    // After the two real records the reader runs into the data bytes and may try them as a third
    // record. The letter A as a length means 65 bytes, more than remain, so the count of 65535
    // must not be believed.
    EXPECT_LE(many.total, 3);
    EXPECT_FALSE(many.entries[0]->damaged);
    // Data cut in the middle of the second entry: its size shrinks to what
    // is there.
    MemStream cut_data(std::vector<uint8_t>(whole.begin(), whole.end() - 2));
    spec_directory sd(&cut_data);
    // Two bytes fewer leave 51, so second, which starts at 49, keeps 2 of its 4 bytes and first is
    // untouched.
    ASSERT_EQ(sd.total, 2);
    EXPECT_TRUE(sd.damaged);
    EXPECT_STREQ(sd.damage, "an entry's data is cut short");
    EXPECT_EQ(sd.entries[0]->size, 4u);
    EXPECT_EQ(sd.entries[1]->size, 2u);
    EXPECT_FALSE(sd.entries[0]->damaged);
    EXPECT_TRUE(sd.entries[1]->damaged);
    // A whole directory whose count is cut.
    MemStream count_cut(std::vector<uint8_t>(whole.begin(), whole.begin() + 9));
    // Nine bytes hold the magic and just one of the two count bytes.
    spec_directory none(&count_cut);
    EXPECT_STREQ(none.damage, "it ends before its entry count");
    // An offset far past the end, and one whose size would wrap.
    std::vector<uint8_t> far = whole;
    // The offset field takes bytes 23 to 26, low byte first, so changing byte 26 turns 45 into
    // 0xF000002D.
    far[10 + 2 + 6 + 1 + 4 + 3] = 0xF0;  // first entry's offset, top byte
    MemStream m_far(far);
    spec_directory sd_far(&m_far);
    EXPECT_EQ(sd_far.entries[0]->size, 0u);
    EXPECT_TRUE(sd_far.entries[0]->damaged);
    std::vector<uint8_t> huge = whole;
    // Added in 32 bits, 45 + 0xFFFFFFFF wraps to 44 and would seem to lie inside the file. The
    // size has to come out as 53 - 45 = 8, everything up to the end.
    for (int i = 0; i < 4; i++) huge[10 + 2 + 6 + 1 + i] = 0xFF;  // first entry's size
    MemStream m_huge(huge);
    spec_directory sd_huge(&m_huge);
    EXPECT_EQ(sd_huge.entries[0]->size, whole.size() - sd_huge.entries[0]->offset);
}

TEST_F(Archives, AFailedWriteLeavesThePreviousArchive) {
    write_archive("keep.spe", {{SPEC_NORMAL_FILE, "old", 0, 0, "old data"}});
    const std::string before = slurp(work / "keep.spe");

    // A name the format cannot hold: refused before anything is created.
    {
        spec_directory sd;
        sd.add_by_hand(new spec_entry(SPEC_NORMAL_FILE, std::string(255, 'n').c_str(), nullptr, 1, 0));
        sd.calc_offsets();
        EXPECT_EQ(sd.write("keep.spe"), nullptr);
        MemStream m;
        EXPECT_EQ(sd.write(&m), 0);
    }
    EXPECT_EQ(slurp(work / "keep.spe"), before);

    // A writer that gives up midway.
    {
        spec_directory sd;
        sd.add_by_hand(new spec_entry(SPEC_NORMAL_FILE, "new", nullptr, 5, 0));
        sd.calc_offsets();
        qFILE *f = sd.write("keep.spe");
        ASSERT_NE(f, nullptr);
        // Two of the five promised bytes are written before the writer gives up; abandon must come
        // before the delete, which would otherwise finish the file.
        f->write("ne", 2);
        f->abandon();
        delete f;
    }
    EXPECT_EQ(slurp(work / "keep.spe"), before);
    EXPECT_FALSE(fs::exists(work / "keep.spe.tmp"));

    // A target that cannot be replaced (a directory in its place).
    fs::create_directories(work / "is-a-dir.spe/inside");
    testing::internal::CaptureStderr();
    // The assertions inside write_archive still have to hold: opening and writing succeed, and the
    // failure shows only when the stream is deleted. The capture keeps its message out of the test
    // log.
    write_archive("is-a-dir.spe", {{SPEC_NORMAL_FILE, "x", 0, 0, "x"}});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(work / "is-a-dir.spe"));
    EXPECT_FALSE(fs::exists(work / "is-a-dir.spe.tmp"));

    // A successful write replaces the file.
    write_archive("keep.spe", {{SPEC_NORMAL_FILE, "new", 0, 0, "new data!"}});
    std::vector<ListedEntry> listed = list_archive(slurp(work / "keep.spe"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].data, "new data!");
}

TEST_F(Archives, StringsCarryTheirLengthAndZero) {
    MemStream m;
    EXPECT_EQ(write_string(&m, "abc"), 1);
    EXPECT_EQ(write_string(&m, ""), 1);
    EXPECT_EQ(write_string(&m, std::string(254, 'q').c_str()), 1);
    EXPECT_EQ(write_string(&m, std::string(255, 'q').c_str()), 0);
    m.flush_writes();
    // Each string takes its characters plus a length byte and a zero: 5, 2 and 256 bytes. The
    // exact total also shows that the refused string wrote nothing at all.
    ASSERT_EQ(m.bytes.size(), 5u + 2u + 256u);
    EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + 7),
              (std::vector<uint8_t>{4, 'a', 'b', 'c', 0, 1, 0}));
    // The length counts the zero, so 254 characters give 255, the most one byte can hold; that is
    // where the limit on names comes from.
    EXPECT_EQ(m.bytes[7], 255);
    EXPECT_EQ(m.bytes.back(), 0);
}

TEST_F(Archives, EntriesPrintTheirTypeNameSizeAndOffset) {
    spec_directory sd;
    sd.add_by_hand(new spec_entry(SPEC_PALETTE, "pal", nullptr, 768, 22));
    sd.add_by_hand(new spec_entry(99, "odd", nullptr, 1, 2));
    testing::internal::CaptureStdout();
    sd.print();
    std::string out = testing::internal::GetCapturedStdout();
    char line[128];
    std::snprintf(line, sizeof line, "%15s%25s%8ld%8ld\n", "Palette", "pal", 768L, 22L);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "[   Entry type   ][   Entry name   ][  Size  ][ Offset ]\n");
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // For type 99 only the name is checked, so the text printed for such a type is left open.
    EXPECT_NE(out.find("odd"), std::string::npos);
    EXPECT_STREQ(spec_types[0], "Invalid type");
    EXPECT_STREQ(spec_types[3], "Invalid Type");
    EXPECT_STREQ(spec_types[23], "Extern lcache");
}

TEST_F(Archives, SaveSlotNames) {
    // The number in the name is the slot plus one, padded to at least four digits: slot 14 gives
    // 0015, and slot 9999 grows to five digits.
    struct Case {
        int slot;
        const char *name;
    } cases[] = {{0, "save0001.spe"}, {14, "save0015.spe"}, {9999, "save10000.spe"}, {-1, "save0000.spe"}};
    for (const Case &c : cases) EXPECT_STREQ(get_save_path(c.slot), c.name);
    set_save_filename_prefix(save.c_str());
    EXPECT_EQ(std::string(get_save_path(0)), (save / "save0001.spe").string());
    set_save_filename_prefix("");
    EXPECT_STREQ(get_save_path(1), "save0002.spe");
}

// ---------------------------------------------------------------------------
// The directory cache

class Cache : public ScratchDir {
protected:
    void TearDown() override {
        // The cache is global and goes by file name. Without this, a later test that writes its
        // own a.spe would be handed the directory of an earlier one.
        sd_cache.clear();
        ScratchDir::TearDown();
    }
};

int opens;
bFILE *counting_opener(const char *name, const char *mode) {
    opens++;
    // A stream object comes back even when the file cannot be opened, so the caller has to ask the
    // stream itself whether it worked.
    return new qFILE(name, mode);
}

TEST_F(Cache, ADamagedArchiveIsReportedByNameOnce) {
    write_archive("a.spe", {{SPEC_IMAGE, "img", 0, 0, "1234"}, {SPEC_IMAGE, "cut", 0, 0, "5678"}});
    // The data of cut comes last in the file, so losing one byte shortens that entry and leaves
    // img whole.
    fs::resize_file(work / "a.spe", fs::file_size(work / "a.spe") - 1);
    testing::internal::CaptureStdout();
    spec_directory *sd = sd_cache.get_spec_directory("a.spe");
    // The second request falls inside the same capture, so a repeated message would make the
    // comparison fail.
    sd_cache.get_spec_directory("a.spe");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Specs : a.spe is a damaged archive: an entry's data is cut short\n");
    ASSERT_NE(sd, nullptr);
    EXPECT_FALSE(sd->find("img")->damaged);
    EXPECT_TRUE(sd->find("cut")->damaged);
}

TEST_F(Cache, EachFileIsReadOnceUntilCleared) {
    write_archive("a.spe", {{SPEC_IMAGE, "img", 0, 0, "1234"}});
    opens = 0;
    set_file_opener(counting_opener);
    spec_directory *first = sd_cache.get_spec_directory("a.spe");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sd_cache.get_spec_directory("a.spe"), first);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(first->find("img")->size, 4u);

    // A file that cannot be opened is not remembered.
    EXPECT_EQ(sd_cache.get_spec_directory("later.spe"), nullptr);
    write_archive("later.spe", {{SPEC_PALETTE, "p", 0, 0, "pp"}});
    ASSERT_NE(sd_cache.get_spec_directory("later.spe"), nullptr);
    // One open for a.spe, one for the failed try at later.spe and one for the try that worked;
    // writing the archive does not go through the opener.
    EXPECT_EQ(opens, 3);

    // From here on the test no longer uses the pointer in first, which came from the cache before
    // it was cleared.
    sd_cache.clear();
    ASSERT_NE(sd_cache.get_spec_directory("a.spe"), nullptr);
    EXPECT_EQ(opens, 4);
    EXPECT_EQ(sd_cache.get_spec_directory(nullptr), nullptr);
}

TEST_F(Cache, SavedCachesLoadBack) {
    write_archive("one.spe", {{SPEC_IMAGE, "i1", 0, 0, "abc"}});
    write_archive("two.spe", {{SPEC_PALETTE, "p1", 0, 0, "de"}, {SPEC_IMAGE, "i2", 0, 0, "f"}});
    write_archive("three.spe", {});
    for (const char *n : {"two.spe", "one.spe", "three.spe"}) ASSERT_NE(sd_cache.get_spec_directory(n), nullptr);
    MemStream m;
    sd_cache.save(&m);
    m.flush_writes();
    sd_cache.clear();

    // With one name already cached, the rest still load in step.
    fs::remove(work / "one.spe");
    fs::remove(work / "two.spe");
    // three.spe is in the cache before the load, so its saved record is a duplicate; its bytes
    // must still be read past, or the records after it would be misread.
    ASSERT_NE(sd_cache.get_spec_directory("three.spe"), nullptr);
    m.seek(0, 0);
    EXPECT_EQ(sd_cache.load(&m), 1);
    spec_directory *two = sd_cache.get_spec_directory("two.spe");
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->total, 2);
    EXPECT_EQ(two->find("i2")->size, 1u);
    spec_directory *one = sd_cache.get_spec_directory("one.spe");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->find("i1")->size, 3u);

    // A cache file cut short loads what is complete and says so.
    sd_cache.clear();
    MemStream cut(std::vector<uint8_t>(m.bytes.begin(), m.bytes.end() - 3));
    // 0 reports the short stream, where the complete one gave 1.
    EXPECT_EQ(sd_cache.load(&cut), 0);
}

}  // namespace
