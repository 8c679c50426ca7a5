// File checksums and the "#net_crc" table.

#include <string>

#include "base/progress.h"
#include "media/file.h"
#include "world/crc.h"
#include "world/services.h"
#include "world/data_support.h"

using namespace data_test;

namespace {

// EXPECT_EXIT matches its pattern against the child's standard error, so descriptor 1 is pointed
// at descriptor 2 before the statement runs; a message printed to standard output is then seen
// too. The redirection happens in the child process, and the test's own output stays where it was.
#define TO_STDERR(stmt) \
    {                   \
        dup2(2, 1);     \
        stmt;           \
    }

// crc_manager and the two service tables are globals shared with other tests. SetUp empties the
// manager and saves both tables, so a test may overwrite hooks freely; TearDown puts them back
// even after a failed ASSERT.
class CrcTest : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        crc_manager.clean_up();
        saved_progress = ferox::progress_services;
        saved_services = ferox::world_services;
    }
    void TearDown() override {
        crc_manager.clean_up();
        ferox::progress_services = saved_progress;
        ferox::world_services = saved_services;
        Scratch::TearDown();
    }
    ferox::ProgressServices saved_progress;
    ferox::WorldServices saved_services;
};

TEST(Checksum, MemoryAndStreamSums) {
    // The running byte sum goes 97, 195, 294 - 256 = 38, and the sum of those values is 330. The
    // result is 330 * 256 + 38 = 84518.
    EXPECT_EQ(calc_crc("abc", 3), 84518u);
    EXPECT_EQ(calc_crc("", 0), 0u);
    // 300 bytes of 255: both sums wrap the way they are defined to.
    std::string big(300, '\xff');
    // The width of a matters: it must wrap at 256 before it is added to b. Here 300 * 255 = 76500
    // leaves a = 212.
    uint8_t a = 0;
    uint32_t b = 0;
    for (unsigned char c : big) {
        a = static_cast<uint8_t>(a + c);
        b += a;
    }
    EXPECT_EQ(calc_crc(big.data(), big.size()), (b << 8) | a);
}

TEST_F(CrcTest, StreamChecksumRestoresThePosition) {
    spit(data / "abc.txt", "abc");
    spit(data / "empty.txt", "");
    qFILE f("abc.txt", "rb");
    ASSERT_FALSE(f.open_failure());
    // Starting at offset 2 shows two things: the checksum still covers the file from its first
    // byte, and the caller's position is put back afterwards.
    f.seek(2, 0);
    uint32_t c = crc_file(&f);
    // Four chained 8-bit sums, lowest byte first, each adding up the one before. For "abc" they
    // run 97, 195, 38; then 97, 36, 74; then 97, 133, 207; then 97, 230, 181.
    EXPECT_EQ(c & 0xff, 38u);
    EXPECT_EQ((c >> 8) & 0xff, 74u);
    EXPECT_EQ((c >> 16) & 0xff, 207u);
    EXPECT_EQ(c >> 24, 181u);
    EXPECT_EQ(f.tell(), 2);
    qFILE e("empty.txt", "rb");
    EXPECT_EQ(crc_file(&e), 0u);

    // Larger than one block of 4096 bytes.
    spit(data / "big.bin", std::string(10000, 'x'));
    qFILE g("big.bin", "rb");
    // 10000 bytes make two full blocks and one of 1808, so the four sums have to carry over from
    // block to block instead of starting again.
    uint8_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int i = 0; i < 10000; i++) {
        s1 = static_cast<uint8_t>(s1 + 'x');
        s2 = static_cast<uint8_t>(s2 + s1);
        s3 = static_cast<uint8_t>(s3 + s2);
        s4 = static_cast<uint8_t>(s4 + s3);
    }
    EXPECT_EQ(crc_file(&g), (uint32_t(s4) << 24) | (uint32_t(s3) << 16) | (uint32_t(s2) << 8) | s1);
}

TEST_F(CrcTest, FileNumbersAndKnownChecksums) {
    // get_filenumber adds an unknown name and numbers from 0 in order of first request, while
    // find_filenumber answers -1 and adds nothing. That is why the total is still 3 after the
    // search for "c".
    EXPECT_EQ(crc_manager.get_filenumber("a"), 0);
    EXPECT_EQ(crc_manager.get_filenumber("B"), 1);
    EXPECT_EQ(crc_manager.get_filenumber("b"), 2);  // names compare exactly
    EXPECT_EQ(crc_manager.get_filenumber("a"), 0);
    EXPECT_EQ(crc_manager.find_filenumber("c"), -1);
    EXPECT_EQ(crc_manager.total(), 3);
    // The odd start value 7 proves that get_crc writes the flag itself: 1 while no checksum has
    // been set for the entry, 0 once there is one.
    int failed = 7;
    EXPECT_EQ(crc_manager.get_crc(1, failed), 0u);
    EXPECT_EQ(failed, 1);
    crc_manager.set_crc(1, 0xdeadbeef);
    EXPECT_EQ(crc_manager.get_crc(1, failed), 0xdeadbeefu);
    EXPECT_EQ(failed, 0);
    // With three names the valid numbers are 0 to 2, so 3 is the first one past the end.
    EXPECT_EXIT(TO_STDERR(crc_manager.get_filename(3)), testing::ExitedWithCode(1), "Check stop");
    EXPECT_EXIT(TO_STDERR(crc_manager.get_crc(-1, failed)), testing::ExitedWithCode(1), "Check stop");
    EXPECT_EXIT(TO_STDERR(crc_manager.set_crc(9, 0)), testing::ExitedWithCode(1), "Check stop");
}

TEST_F(CrcTest, TableRoundTripThroughTheSaveDirectory) {
    spit(data / "art/a.spe", "abc");
    spit(data / "art/b.spe", "hello");
    crc_manager.get_filenumber("art/a.spe");
    // The missing file sits between the two real ones, so the writer has to skip it and carry on,
    // and the stored count must be 2 and not 3.
    crc_manager.get_filenumber("art/missing.spe");  // no file: no checksum, not written
    crc_manager.get_filenumber("art/b.spe");

    // The hooks are lambdas without captures, and such a lambda can reach a local variable like
    // these only if it is static.
    static std::vector<int> percents;
    static std::vector<std::string> titles;
    static int pops = 0;
    percents.clear();
    ferox::progress_services.push = [](const char *t) { titles.push_back(t); };
    ferox::progress_services.update = [](int p) { percents.push_back(p); };
    ferox::progress_services.pop = [] { pops++; };
    // The title is the localised text that the script bindings give.
    ferox::world_services.symbol_str = [](const char *name) {
        return std::string(name) == "calc_crc" ? "Checking files" : nullptr;
    };
    ASSERT_EQ(crc_manager.write_crc_file("#net_crc"), 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"Checking files"}));
    EXPECT_EQ(pops, 1);
    // Progress is reported per registered name, the missing one included: 0 * 100 / 3, 1 * 100 / 3
    // and 2 * 100 / 3, rounded down.
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66}));
    EXPECT_TRUE(fs::exists(save / "#net_crc"));
    EXPECT_FALSE(fs::exists(save / "#net_crc.tmp"));

    std::string bytes = slurp(save / "#net_crc");
    ASSERT_GE(bytes.size(), 2u);
    // The low byte of the 16-bit count comes first.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 2);
    // Each record is a 4-byte checksum, a length byte and the name with its closing zero, here 9 +
    // 1 bytes. The whole table is 2 + 15 * 2 = 32 bytes.
    EXPECT_EQ(bytes.size(), 2u + (4 + 1 + 10) * 2);

    crc_manager.clean_up();
    // A name registered before the load is kept: the total of 3 below is this one plus the two
    // from the table.
    crc_manager.get_filenumber("other");
    ASSERT_EQ(crc_manager.load_crc_file("#net_crc"), 1);
    EXPECT_EQ(crc_manager.total(), 3);
    int failed = 1;
    qFILE fa("art/a.spe", "rb");
    EXPECT_EQ(crc_manager.get_crc(crc_manager.find_filenumber("art/a.spe"), failed), crc_file(&fa));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(crc_manager.find_filenumber("art/missing.spe"), -1);

    EXPECT_EQ(crc_manager.load_crc_file("no-such-table"), 0);
}

TEST_F(CrcTest, CountsAreUnsignedAndDamagedTablesKeepTheCompleteRecords) {
    // A count of 0x8001 (read as written, not as a negative number) with
    // only three records present, the last one cut short.
    Bytes t;
    put16(t, 0x8001);
    for (int i = 0; i < 3; i++) {
        put32(t, 100u + static_cast<uint32_t>(i));
        std::string n = "f" + std::to_string(i);
        // The length byte counts the closing zero, so "f0" is stored with length 3.
        t.push_back(static_cast<uint8_t>(n.size() + 1));
        t.insert(t.end(), n.begin(), n.end());
        t.push_back(0);
    }
    // Dropping one byte removes the closing zero of "f2". That record is now incomplete and must
    // not be added.
    t.resize(t.size() - 1);
    crc_manager.load_crc_data(t.data(), t.size());
    EXPECT_EQ(crc_manager.total(), 2);
    int failed = 1;
    EXPECT_EQ(crc_manager.get_crc(crc_manager.find_filenumber("f1"), failed), 101u);

    // A table with a count of zero is valid and loads successfully. Data too short to hold the
    // count, whether null or one byte, adds nothing either.
    Bytes zero = {0, 0};
    crc_manager.clean_up();
    spit(save / "zero", std::string(zero.begin(), zero.end()));
    EXPECT_EQ(crc_manager.load_crc_file("zero"), 1);
    EXPECT_EQ(crc_manager.total(), 0);
    crc_manager.load_crc_data(nullptr, 0);
    Bytes one = {1};
    crc_manager.load_crc_data(one.data(), one.size());
    EXPECT_EQ(crc_manager.total(), 0);
}

TEST_F(CrcTest, NamesTooLongForTheTableAreLeftOut) {
    // With its closing zero this name needs 256 bytes, one more than the length byte can express.
    std::string longname = "art/" + std::string(251, 'x');  // 255 bytes
    spit(data / longname, "x");
    spit(data / "art/ok", "y");
    crc_manager.get_filenumber(longname.c_str());
    crc_manager.get_filenumber("art/ok");
    testing::internal::CaptureStdout();
    ASSERT_EQ(crc_manager.write_crc_file("#net_crc"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("file name too long"), std::string::npos);
    crc_manager.clean_up();
    crc_manager.load_crc_file("#net_crc");
    EXPECT_EQ(crc_manager.total(), 1);
    // The skipped name takes no number, so the name after it becomes entry 0.
    EXPECT_EQ(crc_manager.find_filenumber("art/ok"), 0);
}

}  // namespace
