// File streams, path prefixes, the name check and the main archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/specs.h"
#include "media/files_support.h"

namespace {

using namespace files_test;

// Reads until a call gives 0 bytes, so a piece shorter than the buffer does not end the loop. The
// caller keeps ownership of the stream, which is left at its end.
std::string read_all(bFILE *f) {
    std::string out;
    char buf[100];
    size_t n;
    while ((n = f->read(buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
}

// Goes through open_file, so the name check, any installed opener, the prefixes and the main
// archive's search order all have a say in the result. open_file hands back a stream even when it
// fails, which is why open_failure is asked without a null test.
std::string read_name(const char *name) {
    std::unique_ptr<bFILE> f(open_file(name, "rb"));
    if (f->open_failure()) return "<none>";
    return read_all(f.get());
}

// The stream is destroyed on return, which puts the buffered bytes on disk before the caller looks
// at the file. The count from write alone would not show that, as it includes bytes that are only
// buffered. A failed ASSERT leaves this helper, not the test that called it.
void write_name(const char *name, const std::string &text, const char *mode = "wb") {
    std::unique_ptr<bFILE> f(open_file(name, mode));
    ASSERT_FALSE(f->open_failure()) << name;
    ASSERT_EQ(f->write(text.data(), text.size()), text.size());
}

using Prefixes = ScratchDir;

// The three names exist in three, two and one of the directories. Each result therefore shows that
// a later directory is used only when the earlier ones lack the name.
TEST_F(Prefixes, ReadsLookInSaveThenDataThenWorkingDirectory) {
    use_prefixes();
    spit(save / "both.txt", "save");
    spit(data / "both.txt", "data");
    spit(work / "both.txt", "work");
    spit(data / "levels/a.spe", "data-level");
    spit(work / "levels/a.spe", "work-level");
    spit(work / "only-here.txt", "work");
    EXPECT_EQ(read_name("both.txt"), "save");
    EXPECT_EQ(read_name("levels/a.spe"), "data-level");
    EXPECT_EQ(read_name("only-here.txt"), "work");
    EXPECT_EQ(read_name("missing.txt"), "<none>");
    // The stdio form searches the same way.
    FILE *f = prefix_fopen("both.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Eight zeroed bytes with at most 7 read leave a terminator for the string comparison.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 7, f), 4u);
    EXPECT_STREQ(buf, "save");
    std::fclose(f);
}

// None of the subdirectories exist beforehand, so every open for writing has to create them below
// the save directory. The checks on data and work catch a directory made in the wrong place, even
// an empty one.
TEST_F(Prefixes, WritesLandInTheSaveDirectoryWithTheirDirectories) {
    use_prefixes();
    write_name("replays/deep/one.dat", "abc");
    EXPECT_EQ(slurp(save / "replays/deep/one.dat"), "abc");
    EXPECT_FALSE(fs::exists(data / "replays"));
    EXPECT_FALSE(fs::exists(work / "replays"));

    FILE *f = prefix_fopen("shots/scrnshot.pcx", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("pcx", f);
    std::fclose(f);
    EXPECT_EQ(slurp(save / "shots/scrnshot.pcx"), "pcx");

    // Appending to a file that only the data directory has still writes
    // into the save directory and leaves the shipped file alone.
    spit(data / "open.log", "shipped");
    // The save copy starts empty: the shipped text is not copied over first, so the result is
    // "line" and not "shippedline".
    f = prefix_fopen("open.log", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("line", f);
    std::fclose(f);
    EXPECT_EQ(slurp(save / "open.log"), "line");
    EXPECT_EQ(slurp(data / "open.log"), "shipped");

    // Creating or appending counts as writing even without write access.
    for (int flags : {O_RDONLY | O_CREAT, O_WRONLY | O_APPEND | O_CREAT}) {
        // Removing the file makes each pass prove that its own flags create it. On the first pass
        // there is nothing to remove, which fs::remove reports without throwing. The directory
        // "made" stays, so only the first pass also exercises its creation.
        fs::remove(save / "made/x.bin");
        int fd = prefix_open("made/x.bin", flags, 0600);
        ASSERT_GE(fd, 0) << flags;
        ::close(fd);
        EXPECT_TRUE(fs::exists(save / "made/x.bin")) << flags;
        EXPECT_FALSE(fs::exists(work / "made")) << flags;
    }
}

// The fixture has cleared both prefixes and this test does not call use_prefixes. Missing parent
// directories are still created, now below the working directory.
TEST_F(Prefixes, WithoutASavePrefixWritesGoToTheWorkingDirectory) {
    write_name("sub/dir/file.bin", "xyz");
    EXPECT_EQ(slurp(work / "sub/dir/file.bin"), "xyz");
}

TEST_F(Prefixes, AWriteThatCannotBeOpenedUnderTheSavePrefixFails) {
    // A regular file stands where the save directory should be, so nothing can be created below
    // it. The data copy and the ready-made work/x are the two places where a fallback would show.
    spit(root / "not-a-dir", "file");
    set_filename_prefix(data.c_str());
    set_save_filename_prefix((root / "not-a-dir").c_str());
    spit(data / "x/keep.txt", "data");
    fs::create_directories(work / "x");  // somewhere a stray write could land
    // The failure is reported on stderr. Each capture has to be collected before the next one
    // starts, which is also why the last captured text is fetched and dropped.
    testing::internal::CaptureStderr();
    std::unique_ptr<bFILE> f(open_file("x/keep.txt", "wb"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(f->open_failure());
    EXPECT_NE(err.find("prefix_open error: "), std::string::npos) << err;
    EXPECT_EQ(slurp(data / "x/keep.txt"), "data");
    EXPECT_FALSE(fs::exists(work / "x/keep.txt"));
    testing::internal::CaptureStderr();
    // There is no O_CREAT here and the data directory does hold the file, yet the open fails:
    // write access is enough to rule out the data copy.
    EXPECT_EQ(prefix_open("x/keep.txt", O_RDWR), -1);  // read-write needs the save copy too
    EXPECT_EQ(prefix_fopen("x/keep.txt", "wb"), nullptr);
    testing::internal::GetCapturedStderr();
}

TEST_F(Prefixes, PrefixesEndWithOneSlashAndNamesJoinWithoutBackslashes) {
    set_save_filename_prefix(save.c_str());
    EXPECT_EQ(std::string(get_save_filename_prefix()), save.string() + "/");
    set_save_filename_prefix((save.string() + "/").c_str());
    EXPECT_EQ(std::string(get_save_filename_prefix()), save.string() + "/");
    // An empty prefix stays empty. If it gained a slash like the others, every relative name would
    // turn into a path from the root. A null prefix is kept apart from an empty one and reads back
    // as null.
    set_filename_prefix("");
    EXPECT_STREQ(get_filename_prefix(), "");
    set_filename_prefix(nullptr);
    EXPECT_EQ(get_filename_prefix(), nullptr);
    EXPECT_EQ(std::strchr(get_save_filename_prefix(), '\\'), nullptr);
}

TEST_F(Prefixes, OnlyASlashMakesANameAbsolute) {
    use_prefixes();
    // A full path is opened as it is.
    spit(root / "elsewhere.txt", "abs");
    EXPECT_EQ(read_name((root / "elsewhere.txt").c_str()), "abs");
    // A backslash or a drive letter is part of an ordinary relative name
    // here, so the prefixes are searched for it.
    spit(data / "\\lead.txt", "backslash");
    // On a POSIX file system both names are single ordinary file names, so these files can be
    // created directly in the data directory.
    spit(data / "C:name.txt", "drive");
    EXPECT_EQ(read_name("\\lead.txt"), "backslash");
    EXPECT_EQ(read_name("C:name.txt"), "drive");
}

// A write is refused for a path part that is exactly "..", which is why "a..b/c.." passes.
// Backslashes count as separators in this check, unlike when a file is opened, so "a\..\x" is
// refused as well. Drive letters, empty names and full paths outside the save directory also fail.
// Modes are compared without regard to case ("WB"), and a plain read passes with any of the listed
// names.
TEST_F(Prefixes, WrittenNamesMayNotLeaveTheSaveDirectory) {
    use_prefixes();
    struct Case {
        const char *name;
        const char *mode;
        // 1 when the name may be opened in that mode, 0 when it is refused.
        int ok;
    } cases[] = {
        {"save0001.spe", "wb", 1},    {"levels/mine.spe", "wb", 1}, {"a..b/c..", "wb", 1},
        {"..", "wb", 0},              {"../x", "wb", 0},            {"a/../../x", "wb", 0},
        {"a/..", "ab", 0},            {"a\\..\\x", "wb", 0},        {"/etc/passwd", "wb", 0},
        {"C:x", "wb", 0},             {"c:/x", "WB", 0},            {"", "wb", 0},
        {"../x", "rb", 1},            {"/etc/hostname", "rb", 1},   {"x", "r+", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(check_written_name(c.name, c.mode), c.ok) << c.name << " " << c.mode;
    // A null name is refused and not dereferenced.
    EXPECT_EQ(check_written_name(nullptr, "wb"), 0);
    // Full paths inside the save directory are the save slots' own names.
    EXPECT_EQ(check_written_name(get_save_path(0), "wb"), 1);
    EXPECT_EQ(check_written_name((save / "sub/x.spe").c_str(), "wb"), 1);
    // The save directory itself names no file below it, so it is refused.
    EXPECT_EQ(check_written_name(save.c_str(), "wb"), 0);
    // This path starts with the same characters as the save directory but lies beside it. A
    // comparison of the text alone would accept it; the match has to end at a slash.
    EXPECT_EQ(check_written_name((save.string() + "-other/x").c_str(), "wb"), 0);
    EXPECT_EQ(check_written_name((data / "x").c_str(), "wb"), 0);

    // open_file applies the check: nothing is created outside.
    std::unique_ptr<bFILE> f(open_file("../escaped.txt", "wb"));
    // A refusal comes back as a stream whose open has failed, not as a null pointer.
    EXPECT_TRUE(f->open_failure());
    EXPECT_FALSE(fs::exists(root / "escaped.txt"));
    std::unique_ptr<bFILE> g(open_file((root / "abs.txt").c_str(), "wb"));
    EXPECT_TRUE(g->open_failure());
    EXPECT_FALSE(fs::exists(root / "abs.txt"));
    // The low-level opens refuse ".." below the save directory as well.
    EXPECT_EQ(prefix_open("../escaped.txt", O_WRONLY | O_CREAT, 0600), -1);
    // These two calls do not pass through open_file, so they must refuse the name themselves.
    EXPECT_EQ(prefix_fopen("../escaped.txt", "wb"), nullptr);
    EXPECT_FALSE(fs::exists(root / "escaped.txt"));
}

TEST_F(Prefixes, OpenFileUsesTheVerifierThenTheOpener) {
    // The opener is a plain function pointer, so its lambda cannot capture anything and the
    // counter has to be static. It is reset because a static would keep its value if the test ran
    // again in the same process.
    static int opened;
    opened = 0;
    set_file_opener([](const char *, const char *) -> bFILE * {
        opened++;
        return new MemStream({1, 2, 3});
    });
    std::unique_ptr<bFILE> f(open_file("any", "rb"));
    EXPECT_EQ(opened, 1);
    // The three bytes show that the stream made by the opener is handed to the caller, who then
    // owns it.
    EXPECT_EQ(f->file_size(), 3);
    std::unique_ptr<bFILE> g(open_file("../refused", "wb"));
    EXPECT_EQ(opened, 1);  // refused before the opener
    EXPECT_TRUE(g->open_failure());
    // An opener that gives nothing still yields a stream.
    set_file_opener([](const char *, const char *) -> bFILE * { return nullptr; });
    std::unique_ptr<bFILE> h(open_file("any", "rb"));
    EXPECT_TRUE(h->open_failure());
}

using Streams = ScratchDir;

TEST_F(Streams, WritingOverALongerFileLeavesExactlyWhatWasWritten) {
    // Without truncation the file would still be 5000 bytes long, "short" followed by 4995
    // leftovers.
    spit(work / "f.bin", std::string(5000, 'x'));
    write_name("f.bin", "short");
    EXPECT_EQ(slurp(work / "f.bin"), "short");
    write_name("f.bin", "+more", "ab");
    EXPECT_EQ(slurp(work / "f.bin"), "short+more");
}

TEST_F(Streams, TellCountsBufferedWritesAndSeekWritesThemOutFirst) {
    {
        // The inner scope ends the stream's life before the file is compared, as the last write
        // may still be in the buffer.
        qFILE f("t.bin", "wb");
        ASSERT_FALSE(f.open_failure());
        EXPECT_EQ(f.write("0123456789", 10), 10u);
        EXPECT_EQ(f.tell(), 10);
        // The ten pending bytes belong at position 0. They have to go out before the position
        // moves, or they would land at 2. Then "AB" covers positions 2 and 3 and "C" covers 4,
        // which gives 01ABC56789.
        f.seek(2, 0);
        EXPECT_EQ(f.tell(), 2);
        f.write("AB", 2);
        EXPECT_EQ(f.tell(), 4);
        // A relative seek by zero must count from the logical position 4, including the two bytes
        // still buffered.
        f.seek(0, 1);
        f.write("C", 1);
    }
    EXPECT_EQ(slurp(work / "t.bin"), "01ABC56789");
}

TEST_F(Streams, ReadWriteStreamsSeeWhatTheyWroteAndWriteWhereTheyRead) {
    spit(work / "rw.bin", "abcdefgh");
    {
        // Asking for two bytes fills the buffer with all eight, so the descriptor stands at 8
        // while the caller stands at 2. The write has to bring the two together first. After it
        // the caller is at 4, and the next read gives the four bytes "efgh" although eight were
        // asked for.
        qFILE f("rw.bin", "ww");  // read-write, the file must exist
        ASSERT_FALSE(f.open_failure());
        char two[2];
        ASSERT_EQ(f.read(two, 2), 2u);  // the whole file is read ahead
        EXPECT_EQ(f.write("XY", 2), 2u);  // lands at position 2, not at the end
        char rest[8] = {};
        EXPECT_EQ(f.read(rest, 8), 4u);
        EXPECT_STREQ(rest, "efgh");
    }
    EXPECT_EQ(slurp(work / "rw.bin"), "abXYefgh");
}

TEST_F(Streams, SeekInsideTheReadBufferCostsNoIo) {
    std::vector<uint8_t> bytes(20000);
    // The values repeat only every 256 bytes, so a read from a slightly wrong position gives a
    // different value: position 100 holds 188 and position 50 holds 94.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7);
    MemStream m(bytes);
    uint8_t b[4];
    ASSERT_EQ(m.read(b, 4), 4u);
    // The counts are taken after the first read, because that read has to fill the buffer.
    int reads = m.reads, seeks = m.seeks;
    m.seek(100, 0);
    ASSERT_EQ(m.read(b, 1), 1u);
    EXPECT_EQ(b[0], static_cast<uint8_t>(100 * 7));
    // The one-byte read at 100 left the position at 101, and 101 - 51 = 50.
    m.seek(-51, 1);  // back to 50
    ASSERT_EQ(m.read(b, 1), 1u);
    EXPECT_EQ(b[0], static_cast<uint8_t>(50 * 7));
    EXPECT_EQ(m.reads, reads);
    EXPECT_EQ(m.seeks, seeks);
    // Outside the buffer: one real seek.
    m.seek(9000, 0);
    ASSERT_EQ(m.read(b, 1), 1u);
    EXPECT_EQ(b[0], static_cast<uint8_t>(9000 * 7));
    EXPECT_EQ(m.seeks, seeks + 1);
    // From the end counts backwards.
    m.seek(0, 2);
    EXPECT_EQ(m.tell(), 20000);
    EXPECT_EQ(m.read(b, 1), 0u);
    // With whence 2 the offset is subtracted from the size, the opposite sign to fseek: 20000 - 4
    // = 19996.
    m.seek(4, 2);
    EXPECT_EQ(m.tell(), 19996);
    EXPECT_EQ(m.read(b, 4), 4u);
    EXPECT_EQ(b[3], static_cast<uint8_t>(19999 * 7));
    // A target before the start leaves the position alone.
    m.seek(-5, 0);
    // The four bytes read from 19996 ended at 20000, and the refused seek keeps that position.
    EXPECT_EQ(m.tell(), 20000);
}

TEST_F(Streams, AShortRefillIsNotTheEndOfTheData) {
    std::vector<uint8_t> bytes(20000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i);
    MemStream m(bytes);
    // Each refill now gives at most 3 bytes, so even the first 10 bytes need several refills.
    m.chunk = 3;  // a trickle, as from a network peer
    std::vector<uint8_t> got(bytes.size() + 10);
    EXPECT_EQ(m.read(got.data(), 10), 10u);
    // Ten bytes more than exist are asked for, so the read has to go on through thousands of short
    // refills and end only at one that gives nothing. It returns 19990.
    EXPECT_EQ(m.read(got.data() + 10, got.size() - 10), bytes.size() - 10);
    got.resize(bytes.size());
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(m.read(got.data(), 0), 0u);
}

TEST_F(Streams, ReadsStopAtTheEndOfADiskFile) {
    spit(work / "end.bin", "0123456789");
    qFILE f("end.bin", "rb");
    ASSERT_FALSE(f.open_failure());
    EXPECT_EQ(f.file_size(), 10);
    char buf[32];
    EXPECT_EQ(f.read(buf, 0), 0u);
    // Seeking to 6 in a 10-byte file leaves 4 bytes, so the 32-byte read comes back short, and the
    // one after it gives 0.
    f.seek(6, 0);
    EXPECT_EQ(f.read(buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(f.read(buf, sizeof buf), 0u);
    // Integers read past the end come out as zero.
    EXPECT_EQ(f.read_uint32(), 0u);
}

TEST_F(Streams, MissingFilesAndDirectoriesFailToOpen) {
    qFILE missing("nothing-here", "rb");
    EXPECT_TRUE(missing.open_failure());
    char c;
    EXPECT_EQ(missing.read(&c, 1), 0u);
    fs::create_directories(work / "a-dir");
    // On POSIX a plain open for reading succeeds on a directory, so the stream has to detect this
    // case itself.
    qFILE dir("a-dir", "rb");
    EXPECT_TRUE(dir.open_failure());
    qFILE none(nullptr, "rb");
    EXPECT_TRUE(none.open_failure());
    // A stream built from a FILE pointer reports a failed open; it does not wrap stdout.
    qFILE stdio(stdout);
    EXPECT_TRUE(stdio.open_failure());
}

TEST_F(Streams, OpenDescriptorsAreCounted) {
    spit(work / "a", "a");
    // The counter is global to the process, so the test compares against its starting value and
    // does not assume zero.
    int before = total_files_open;
    {
        qFILE a("a", "rb");
        qFILE b("missing", "rb");
        // Only the stream that opened is counted. The failed one adds nothing, and its destruction
        // must not subtract anything either, or the count would end below its starting value.
        EXPECT_EQ(total_files_open, before + 1);
    }
    EXPECT_EQ(total_files_open, before);
    testing::internal::CaptureStdout();
    list_open_fds();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Total open file descriptors: " + std::to_string(before) + "\n");
}

TEST_F(Streams, IntegersAreLittleEndian) {
    MemStream m;
    m.write_uint8(0x12);
    m.write_uint16(0x3456);
    m.write_uint32(0x789ABCDEu);
    // A double takes eight bytes: a signed 32-bit fraction scaled by -2^31, then the whole part.
    // For 3.25 the fraction is 0.25 * -2^31 = -536870912, which is 0xE0000000. The negative value
    // written next checks that the sign survives the split.
    m.write_double(3.25);
    m.write_double(-2.5);
    // The bytes are inspected directly in the vector, so they must leave the write buffer first.
    m.flush_writes();
    std::vector<uint8_t> head(m.bytes.begin(), m.bytes.begin() + 7);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78}));
    // 3.25: fraction 0.25 * -2^31, whole part 3.
    std::vector<uint8_t> dbl(m.bytes.begin() + 7, m.bytes.begin() + 15);
    EXPECT_EQ(dbl, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xE0, 0x03, 0x00, 0x00, 0x00}));
    m.seek(0, 0);
    EXPECT_EQ(m.read_uint8(), 0x12);
    EXPECT_EQ(m.read_uint16(), 0x3456);
    EXPECT_EQ(m.read_uint32(), 0x789ABCDEu);
    EXPECT_DOUBLE_EQ(m.read_double(), 3.25);
    EXPECT_DOUBLE_EQ(m.read_double(), -2.5);

    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The stdio forms return the number of bytes written.
    EXPECT_EQ(write_uint8(f, 0xAB), 1);
    EXPECT_EQ(write_uint16(f, 0x1234), 2);
    EXPECT_EQ(write_uint32(f, 0xCAFEBABEu), 4);
    std::rewind(f);
    EXPECT_EQ(read_uint8(f), 0xAB);
    EXPECT_EQ(read_uint16(f), 0x1234);
    EXPECT_EQ(read_uint32(f), 0xCAFEBABEu);
    EXPECT_EQ(read_uint16(f), 0);  // past the end
    std::fclose(f);
}

TEST_F(Streams, EveryShortWriteCallsTheOutOfSpaceHookOnce) {
    static int calls;
    // The hook is a function without captures, hence the static counter. The tests below rely on
    // the fixture to clear the hook again.
    calls = 0;
    set_no_space_handler([] { calls++; });
    MemStream m;
    m.capacity = 100;
    // Three buffers' worth makes sure that the write has to empty the buffer while it runs. The
    // stream accepts 100 bytes of the first one, yet write returns 0 and stops there, so the hook
    // runs once and not once per buffer.
    std::vector<uint8_t> big(3 * bFILE::BUFFER_SIZE, 1);
    // The first full buffer comes up short: nothing of this request counts.
    EXPECT_EQ(m.write(big.data(), big.size()), 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.write(big.data(), 10), 10u);  // only buffered
    // The stream is full, so none of the ten bytes go out. They are dropped after the failure,
    // which is why the next flush has nothing pending and does not call the hook again.
    EXPECT_EQ(m.flush_writes(), 0u);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m.flush_writes(), 0u);  // nothing pending: no call
    EXPECT_EQ(calls, 2);

    null_file n;
    // The write is only buffered. The flush finds that the null file takes nothing, which counts
    // as a short write.
    n.write("x", 1);
    n.flush_writes();
    EXPECT_EQ(calls, 3);
}

TEST_F(Streams, SetFileSizeCutsAndGrows) {
    {
        qFILE f("s.bin", "wb");
        f.write("0123456789", 10);
        // The ten bytes may still be in the buffer. They have to go out before the cut, or they
        // would be written after it and the file would end up with ten bytes again.
        EXPECT_EQ(f.set_file_size(4), 1);
        EXPECT_EQ(f.file_size(), 4);
    }
    EXPECT_EQ(slurp(work / "s.bin"), "0123");
}

// ---------------------------------------------------------------------------
// The main archive

class MainArchive : public ScratchDir {
protected:
    // Writes an archive with the project's writer: {name, bytes} entries.
    void make_archive(const fs::path &path, const std::vector<std::pair<std::string, std::string>> &items) {
        // The directory needs only names and sizes, so the entries carry no data pointer. The
        // bytes follow later through the stream that write returns.
        spec_directory sd;
        for (auto &[name, bytes] : items)
            sd.add_by_hand(new spec_entry(SPEC_NORMAL_FILE, name.c_str(), nullptr,
                                          static_cast<uint32_t>(bytes.size()), 0));
        // Offsets depend on every name and size, so this comes after the last entry. For the
        // entries "x" and "y" of 7 bytes each, the header takes 10 bytes and each record 13, so
        // the data starts at 36 and "y" at 43.
        sd.calc_offsets();
        qFILE *f = sd.write(path.c_str());
        ASSERT_NE(f, nullptr);
        // The data must follow in the order of the entries and without gaps, because the offsets
        // already written assume it.
        for (auto &item : items) f->write(item.second.data(), item.second.size());
        // Destroying the stream completes the archive; until then it is not in place under its
        // final name.
        delete f;
    }
    // The order is 0 for the archive only, 1 for the archive and then the disk, and 2 for the disk
    // and then the archive. The exact match of the output also shows that no damage was reported.
    void open_main(int order) {
        testing::internal::CaptureStdout();
        set_spec_main_file((work / "main.spe").c_str(), order);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Specs : main file set to " + (work / "main.spe").string() + "\n");
    }
};

TEST_F(MainArchive, SearchOrderDecidesBetweenDiskAndArchive) {
    make_archive(work / "main.spe", {{"art/a.spe", "archive-a"}, {"b.txt", "archive-b"}});
    spit(work / "art/a.spe", "disk-a");
    open_main(2);
    EXPECT_EQ(read_name("art/a.spe"), "disk-a");
    EXPECT_EQ(read_name("b.txt"), "archive-b");
    open_main(0);
    EXPECT_EQ(read_name("art/a.spe"), "archive-a");
    spit(work / "disk-only", "d");
    EXPECT_EQ(read_name("disk-only"), "<none>");
    open_main(1);
    EXPECT_EQ(read_name("art/a.spe"), "archive-a");
    EXPECT_EQ(read_name("disk-only"), "d");
    // Names are compared exactly.
    EXPECT_EQ(read_name("B.txt"), "<none>");
    // A write never opens inside the archive.
    {
        // The search order is still 1, where the archive's b.txt wins for reading. The write
        // nevertheless creates a file on disk.
        qFILE w("b.txt", "wb");
        ASSERT_FALSE(w.open_failure());
        w.write("new", 3);
    }
    EXPECT_EQ(slurp(work / "b.txt"), "new");
}

TEST_F(MainArchive, EntriesReadAlternatelyKeepTheirOwnBytesAndStopAtTheirEnd) {
    std::string a(20000, 0), b(300, 0);
    // Each entry has its own alphabet, letters or digits, so bytes from the wrong entry would show
    // at once.
    for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<char>('a' + i % 26);
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<char>('0' + i % 10);
    make_archive(work / "main.spe", {{"a", a}, {"b", b}, {"c", "after"}});
    open_main(0);
    // A name the archive lacks, then one it has.
    EXPECT_EQ(read_name("zzz"), "<none>");
    // Both streams are open at the same time over one archive file, so each must keep its own
    // position.
    std::unique_ptr<bFILE> fa(open_file("a", "rb")), fb(open_file("b", "rb"));
    ASSERT_FALSE(fa->open_failure());
    ASSERT_FALSE(fb->open_failure());
    EXPECT_EQ(fa->file_size(), 20000);
    EXPECT_EQ(fb->file_size(), 300);
    std::string ra, rb;
    char buf[97];
    for (;;) {
        size_t na = fa->read(buf, sizeof buf);
        ra.append(buf, na);
        size_t nb = fb->read(buf, sizeof buf);
        rb.append(buf, nb);
        // Entry "b" ends after 291 + 9 bytes while "a" still has many rounds to go. Its stream
        // must keep giving 0 on every later read, or stray bytes would be appended to rb.
        if (!na && !nb) break;
    }
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);  // not followed by the next entry's bytes
    // Positions and the end are those of the entry, not of the archive: 300 - 10 = 290.
    fb->seek(10, 2);
    EXPECT_EQ(fb->read(buf, sizeof buf), 10u);
    EXPECT_EQ(std::string(buf, 10), b.substr(290));
    fb->seek(5, 0);
    EXPECT_EQ(fb->read_uint8(), static_cast<uint8_t>('5'));
    fa->seek(19999, 0);
    EXPECT_EQ(fa->read_uint8(), static_cast<uint8_t>(a[19999]));
}

TEST_F(MainArchive, AnArchiveInsideTheMainArchiveReadsUnchanged) {
    // Build the inner archive first, then store its bytes as an entry.
    make_archive(work / "inner.spe", {{"x", "inner-x"}, {"y", "inner-y"}});
    std::string inner = slurp(work / "inner.spe");
    // The pad entry moves the inner archive away from the start of the data. Offsets inside it
    // count from its own first byte, so confusing them with positions in main.spe would read the
    // wrong bytes.
    make_archive(work / "main.spe", {{"pad", std::string(123, 'p')}, {"levels/inner.spe", inner}});
    fs::remove(work / "inner.spe");
    open_main(2);
    std::unique_ptr<bFILE> f(open_file("levels/inner.spe", "rb"));
    ASSERT_FALSE(f->open_failure());
    spec_directory sd(f.get());
    ASSERT_EQ(sd.total, 2);
    EXPECT_FALSE(sd.damaged);
    spec_entry *y = sd.find("y");
    ASSERT_NE(y, nullptr);
    // The offset can be used as it is, because the stream treats the start of the entry as
    // position 0.
    f->seek(static_cast<long>(y->offset), 0);
    char buf[16] = {};
    EXPECT_EQ(f->read(buf, y->size), 7u);
    EXPECT_STREQ(buf, "inner-y");
}

TEST_F(MainArchive, ADamagedArchiveIsNamedAndItsCutEntryIsNotServed) {
    make_archive(work / "main.spe", {{"first", "1111"}, {"last", "22222222"}});
    // The cut leaves 3 of the 8 bytes of "last" and does not touch "first", which lies before it.
    fs::resize_file(work / "main.spe", fs::file_size(work / "main.spe") - 5);
    testing::internal::CaptureStdout();
    // open_main is not used here because it accepts only the first of the two expected lines.
    set_spec_main_file((work / "main.spe").c_str(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Specs : main file set to " + (work / "main.spe").string() + "\n" + "Specs : " +
                  (work / "main.spe").string() + " is a damaged archive: an entry's data is cut short\n");
    testing::internal::CaptureStdout();
    std::unique_ptr<bFILE> f(open_file("last", "rb"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Specs : entry last of the main archive is damaged: the file ends inside its data\n");
    EXPECT_TRUE(f->open_failure());
    // What the file holds whole is still there.
    EXPECT_EQ(read_name("first"), "1111");
}

TEST_F(MainArchive, TheMainArchiveIsLookedForThroughThePrefixes) {
    use_prefixes();
    // Written straight to the data directory, as a shipped archive is.
    make_archive(data / "ferox.spe", {{"which", "shipped"}});
    testing::internal::CaptureStdout();
    set_spec_main_file("ferox.spe", 0);
    // The message repeats the name as it was given, not the path where the archive was found.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Specs : main file set to ferox.spe\n");
    EXPECT_EQ(read_name("which"), "shipped");
    // A copy in the save directory comes first.
    make_archive(save / "ferox.spe", {{"which", "user copy"}});
    testing::internal::CaptureStdout();
    // Setting the same name again repeats the search, which now finds the save copy first.
    set_spec_main_file("ferox.spe", 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_name("which"), "user copy");
}

TEST_F(MainArchive, WithoutAMainArchiveTheArchiveFindsNothing) {
    spit(work / "plain", "p");
    testing::internal::CaptureStdout();
    set_spec_main_file("no-such.spe", 0);
    testing::internal::GetCapturedStdout();
    // The directory is an empty object and not a null pointer, so callers can look names up
    // without a test.
    EXPECT_EQ(get_spec_main_directory()->total, 0);
    EXPECT_EQ(read_name("plain"), "<none>");  // order 0: the archive only
    testing::internal::CaptureStdout();
    set_spec_main_file("no-such.spe", 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_name("plain"), "p");
}

// --- sibling temporaries -------------------------------------------------

using Temporaries = ScratchDir;

TEST_F(Temporaries, ALinkInTheTemporarysPlaceIsRemovedNeverWrittenThrough) {
    spit(root / "victim", "precious");
    struct Case {
        const char *what;
        // Puts something in the temporary's place before it is created.
        std::function<void(const fs::path &)> plant;
        // False only for the directory with content, which cannot simply be unlinked to make room.
        bool created;
    } cases[] = {
        {"nothing there", [](const fs::path &) {}, true},
        {"a link to a file", [&](const fs::path &t) { fs::create_symlink(root / "victim", t); }, true},
        {"a dangling link", [&](const fs::path &t) { fs::create_symlink(root / "not-yet", t); }, true},
        {"a stale temporary", [](const fs::path &t) { spit(t, "old half"); }, true},
        {"a directory", [](const fs::path &t) { fs::create_directories(t / "inside"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path t = work / "x.tmp";
        c.plant(t);
        int fd = create_temporary_file(t.c_str());
        EXPECT_EQ(fd >= 0, c.created);
        if (fd >= 0) {
            ASSERT_EQ(::write(fd, "new", 3), 3);
            EXPECT_TRUE(finish_temporary_file(fd));
            // Checking the content alone would not be enough, since slurp follows links; the path
            // itself must now be a regular file.
            EXPECT_FALSE(fs::is_symlink(t));
            EXPECT_EQ(slurp(t), "new");
            // The permissions must be exactly 0600, also where a stale file with other permissions
            // stood before.
            EXPECT_EQ(fs::status(t).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_EQ(slurp(root / "victim"), "precious");
        EXPECT_FALSE(fs::exists(root / "not-yet"));
        // Clears the place for the next case. remove_all deletes a link itself and not what it
        // points to, so the victim survives the cleanup.
        fs::remove_all(t);
    }

    // The archive writer's temporary goes the same way.
    fs::create_symlink(root / "victim", work / "a.spe.tmp");
    spec_directory sd;
    qFILE *f = sd.write("a.spe");
    ASSERT_NE(f, nullptr);
    delete f;
    EXPECT_EQ(slurp(root / "victim"), "precious");
    // An archive without entries is 8 bytes of magic and a 16-bit count of zero. The length 10 is
    // passed because the string would otherwise end at the first zero byte.
    EXPECT_EQ(slurp(work / "a.spe"), std::string("SPEC1.0\0\0\0", 10));
}

TEST_F(Temporaries, AFailedMoveKeepsBothFiles) {
    spit(work / "new.tmp", "new");
    fs::create_directories(work / "target" / "inside");
    // A regular file cannot be renamed over a directory. The result is 0 for success and an errno
    // value otherwise, as the ENOENT below shows.
    EXPECT_NE(move_temporary_over("new.tmp", "target"), 0);
    EXPECT_TRUE(fs::is_directory(work / "target" / "inside"));
    EXPECT_EQ(slurp(work / "new.tmp"), "new");

    spit(work / "old", "old");
    EXPECT_EQ(move_temporary_over("new.tmp", "old"), 0);
    EXPECT_EQ(slurp(work / "old"), "new");
    EXPECT_FALSE(fs::exists(work / "new.tmp"));
    EXPECT_EQ(move_temporary_over("missing", "old"), ENOENT);
    EXPECT_EQ(slurp(work / "old"), "new");
}

// --- files that scripts name ------------------------------------------------

class ScriptFiles : public MainArchive {
protected:
    void SetUp() override {
        // The base has to run first: it creates the directories and clears both prefixes, so
        // calling it later would undo use_prefixes.
        MainArchive::SetUp();
        use_prefixes();
    }
    // What a script reads under the name: the bytes, "<none>" when it is
    // not found, or "refused: <why>".
    std::string script_read(const char *name) {
        const char *why = nullptr;
        std::unique_ptr<bFILE> f(open_script_file(name, "rb", true, &why));
        // A refusal is told apart from a missing file by why, which stays null unless the name was
        // refused, so it is tested before the stream.
        if (why) return std::string("refused: ") + why;
        if (f->open_failure()) return "<none>";
        return read_all(f.get());
    }
    // "ok" when a script could write the name, else why not.
    std::string script_write(const char *name, const char *mode = "w") {
        const char *why = nullptr;
        std::unique_ptr<bFILE> f(open_script_file(name, mode, true, &why));
        if (why) return why;
        if (f->open_failure()) return "failed";
        // One byte per call lets a test count the writes: "w" followed by "a" leaves "ss".
        f->write("s", 1);
        return "ok";
    }
};

TEST_F(ScriptFiles, ReadsStayInTheGameDirectoriesAndTheMainArchive) {
    spit(work / "etc/passwd", "cwd");
    spit(data / "a.lsp", "data");
    spit(save / "a.lsp", "save");
    spit(data / "b.lsp", "data b");
    spit(root / "outside.lsp", "outside");
    fs::create_symlink(root / "outside.lsp", data / "out.lsp");
    // This link is a directory in the middle of a path. The name "up/outside.lsp" has no ".."
    // part, so only following the link shows where it leads.
    fs::create_symlink(root, data / "up");
    fs::create_symlink(data / "b.lsp", save / "in.lsp");  // between the game's own folders
    fs::create_symlink("b.lsp", data / "near.lsp");
    // Opening a pipe for reading normally blocks until a writer appears, so a wrong order of
    // checks would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);
    make_archive(work / "main.spe", {{"arch.lsp", "archive"}, {"a.lsp", "archived a"}});
    open_main(2);

    struct Case {
        // The file a.lsp exists in the save directory, the data directory and the archive. With
        // order 2 the disk comes first, and on disk the save copy wins.
        const char *name, *read;
    } cases[] = {
        {"etc/passwd", "<none>"},  // the working directory is not searched
        {"a.lsp", "save"},
        {"b.lsp", "data b"},
        {"arch.lsp", "archive"},
        {"near.lsp", "data b"},
        {"out.lsp", "refused: it leads out of the game's directories"},
        {"up/outside.lsp", "refused: it leads out of the game's directories"},
        {"in.lsp", "data b"},
        {"pipe", "refused: it is not a regular file"},  // and no wait for a writer
        {"/etc/hostname", "refused: it is a full path"},
        {"C:x", "refused: it names a drive"},
        {"a/../a.lsp", "refused: it has a \"..\" part"},
        {"", "refused: the name is empty"},
    };
    for (const Case &c : cases) EXPECT_EQ(script_read(c.name), c.read) << c.name;

    // The search order holds: the archive first with order 1.
    open_main(1);
    EXPECT_EQ(script_read("a.lsp"), "archived a");
    // The game's own opens keep the working directory.
    EXPECT_EQ(read_name("etc/passwd"), "cwd");
}

TEST_F(ScriptFiles, WritesNeverTouchTheProgramsOwnFiles) {
    const std::string kept = "the program keeps that file for itself";
    // A kept name is matched without regard to case and after a leading "./" is dropped. It also
    // covers its temporaries and anything below it, as with settings.toml/x. Names that only
    // resemble a kept one, such as mysave.spe, stay writable.
    struct Case {
        const char *name;
        std::string result;
    } cases[] = {
        {"notes.txt", "ok"},
        {"levels/mine.spe", "ok"},
        {"mysave.spe", "ok"},
        {"settings.toml", kept},
        {"SETTINGS.TOML", kept},
        {"./settings.toml", kept},
        {"settings.tmp", kept},
        {"settings.toml/x", kept},
        {"light.tbl", kept},
        {"light.tbl.tmp", kept},
        {"#net_crc", kept},
        {"levels/level00.cpf", kept},
        {"save0001.spe", kept},
        {"save0001.spe.tmp", kept},
        {"coop-save.spe", kept},
        {".ferox-coop-checkpoint.spe", kept},
        {"replays", kept},
        {"replays/00000001.dat", kept},
        {"playtest.spe", kept},
        {"defaults.prp", kept},
        {"edit.lsp", kept},
        {"addon/deathmat/levelset.lsp", kept},
        {"levsave.bak", kept},
        {"netstart.spe", kept},
        {"../x", "it has a \"..\" part"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(script_write(c.name), c.result) << c.name;
        // Appending must give the same answer as writing anew, and it runs second so that it finds
        // the file of the first call.
        EXPECT_EQ(script_write(c.name, "a"), c.result) << c.name;
    }
    EXPECT_EQ(slurp(save / "notes.txt"), "ss");  // appended
    EXPECT_FALSE(fs::exists(save / "settings.toml"));
    // A refused name must not leave even its parent directory behind.
    EXPECT_FALSE(fs::exists(save / "replays"));
}

TEST_F(ScriptFiles, WritesDoNotFollowLinksOutOfTheSaveDirectory) {
    fs::create_directories(root / "elsewhere");
    spit(root / "victim", "precious");
    spit(save / "settings.toml", "mine");
    fs::create_symlink(root / "elsewhere", save / "out");
    fs::create_symlink(root / "victim", save / "v.txt");
    // The target does not exist, so a test for existence would report nothing there, while
    // creating the file through the link would make it outside.
    fs::create_symlink(root / "new-file", save / "dangling");
    // The link stays inside the save directory but ends at a kept file, so the kept names have to
    // be checked against the target and not only the name given.
    fs::create_symlink("settings.toml", save / "alias");
    fs::create_directories(save / "sub");
    // A relative link is resolved from the directory that holds it, so this one leads back to
    // save/sub. Writing sub/self/x.txt therefore creates sub/x.txt, which shows that links are
    // refused for where they lead and not for being links.
    fs::create_symlink("../sub", save / "sub/self");
    const std::string out = "it leads out of the game's directories";
    struct Case {
        const char *name;
        std::string result;
    } cases[] = {
        {"out/x.txt", out},
        {"out/deeper/x.txt", out},
        {"v.txt", out},
        {"dangling", out},
        {"alias", "the program keeps that file for itself"},
        {"sub/self/x.txt", "ok"},
    };
    for (const Case &c : cases) EXPECT_EQ(script_write(c.name), c.result) << c.name;
    // Empty means that out/deeper was not created either: the refusal comes before any directory
    // is made.
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    EXPECT_EQ(slurp(root / "victim"), "precious");
    EXPECT_FALSE(fs::exists(root / "new-file"));
    EXPECT_EQ(slurp(save / "settings.toml"), "mine");
    EXPECT_EQ(slurp(save / "sub/x.txt"), "s");
}

}  // namespace
