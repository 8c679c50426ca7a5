// Time stamps and directory listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL_timer.h>

#include "platform/directory.h"
#include "platform/timing.h"
#include "temp_dir.h"

namespace {

// Checks the sign and scale of time differences, then the lists that get_directory hands back for
// full, empty, missing and null paths. The listing tests own the returned arrays: they sort copies
// for comparison, then release the originals through free_list.
TEST(TimeMarker, DifferenceHasASign) {
    time_marker a;
    SDL_DelayNS(2000000);
    time_marker b;
    double forward = b.diff_time(&a);
    EXPECT_GT(forward, 0.0);
    EXPECT_LT(forward, 60.0);
    EXPECT_EQ(a.diff_time(&b), -forward);
    EXPECT_EQ(a.diff_time(&a), 0.0);

    // Set by hand, the stamps give an exact answer: (3000000000 - 500000000) / 1e9 = 2.5 seconds,
    // and the reverse must come out negative although the fields are unsigned.
    time_marker c;
    c.nanoseconds = 3000000000ull;
    time_marker d;
    d.nanoseconds = 500000000ull;
    EXPECT_DOUBLE_EQ(c.diff_time(&d), 2.5);
    EXPECT_DOUBLE_EQ(d.diff_time(&c), -2.5);
    const uint64_t before = b.nanoseconds;
    b.get_time();
    EXPECT_GE(b.nanoseconds, before);
}

// Sorted copies make the comparisons independent of the order in which the file system lists
// entries.
std::vector<std::string> names(char **list, int count) {
    std::vector<std::string> out(list, list + count);
    std::sort(out.begin(), out.end());
    return out;
}

// Each string and the array itself are separate malloc blocks, so the strings go first.
void free_list(char **list, int count) {
    for (int i = 0; i < count; ++i)
        std::free(list[i]);
    std::free(list);
}

TEST(GetDirectory, ListsFilesAndDirectories) {
    TempDir dir;
    write_text(dir / "b.spe", "x");
    write_text(dir / "a.lsp", "y");
    std::filesystem::create_directories(dir / "levels");
    std::filesystem::create_directories(dir / "art");
    std::filesystem::create_symlink(dir / "art", dir / "link");  // reported as what it points to

    char **files = nullptr, **dirs = nullptr;
    int file_count = -1, dir_count = -1;
    get_directory(dir.path().c_str(), files, file_count, dirs, dir_count);
    ASSERT_EQ(file_count, 2);
    ASSERT_GE(dir_count, 4);
    EXPECT_EQ(names(files, file_count), (std::vector<std::string>{"a.lsp", "b.spe"}));
    EXPECT_STREQ(dirs[0], ".");
    EXPECT_STREQ(dirs[1], "..");
    std::vector<std::string> all = names(dirs, dir_count);
    EXPECT_TRUE(std::find(all.begin(), all.end(), "levels") != all.end());
    EXPECT_TRUE(std::find(all.begin(), all.end(), "art") != all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), "."), 1);
    free_list(files, file_count);
    free_list(dirs, dir_count);
}

TEST(GetDirectory, EmptyMissingAndNull) {
    TempDir dir;
    // The non-null start value shows that the call itself stores the null; -1 does the same for
    // the counts.
    char **files = reinterpret_cast<char **>(1), **dirs = nullptr;
    int file_count = -1, dir_count = -1;
    get_directory(dir.path().c_str(), files, file_count, dirs, dir_count);
    EXPECT_EQ(files, nullptr);
    EXPECT_EQ(file_count, 0);
    ASSERT_EQ(dir_count, 2);
    EXPECT_STREQ(dirs[0], ".");
    EXPECT_STREQ(dirs[1], "..");
    free_list(dirs, dir_count);

    const std::string missing = (dir.path() / "missing").string();
    // A missing path and a null one must both reset all four outputs, without even "." and "..".
    for (const char *path : {missing.c_str(), static_cast<const char *>(nullptr)}) {
        files = dirs = reinterpret_cast<char **>(1);
        file_count = dir_count = -1;
        get_directory(path, files, file_count, dirs, dir_count);
        EXPECT_EQ(files, nullptr);
        EXPECT_EQ(dirs, nullptr);
        EXPECT_EQ(file_count, 0);
        EXPECT_EQ(dir_count, 0);
    }
}

}  // namespace
