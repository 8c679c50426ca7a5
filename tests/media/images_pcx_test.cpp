// PCX pictures: the bytes written, failures reported, reading back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/files_support.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/pcx.h"

namespace {

using V = vx::Vec2<int>;
using files_test::slurp;

class Pcx : public files_test::ScratchDir {
protected:
    // The bytes of the picture after its 128-byte header and before the
    // palette marker.
    std::string pixels_of(const std::string &file) {
        return file.substr(128, file.size() - 128 - 769);
    }
};

image *row_image(const std::vector<unsigned char> &row) {
    auto *im = new image(V(static_cast<int>(row.size()), 1));
    for (size_t i = 0; i < row.size(); i++) im->scan_line(0)[i] = row[i];
    return im;
}

TEST_F(Pcx, HeaderRowsAndPalette) {
    use_prefixes();
    palette pal;
    pal.set(1, 10, 20, 30);
    image *im = row_image({5});
    ASSERT_TRUE(write_PCX(im, &pal, "one.pcx"));
    std::string f = slurp(save / "one.pcx");  // relative names land in the save directory
    ASSERT_EQ(f.size(), 128u + 1 + 769);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(f.data());
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 8);
    EXPECT_EQ(b[8] | b[9] << 8, 0);    // xmax
    EXPECT_EQ(b[12] | b[13] << 8, 320);
    EXPECT_EQ(b[14] | b[15] << 8, 200);
    EXPECT_EQ(b[65], 1);
    EXPECT_EQ(b[66] | b[67] << 8, 1);  // bytes per line
    for (int i = 70; i < 128; i++) EXPECT_EQ(b[i], 0);
    EXPECT_EQ(b[128], 5);
    EXPECT_EQ(b[129], 12);
    EXPECT_EQ(b[130 + 3], 10);
    EXPECT_EQ(b[130 + 5], 30);
    delete im;
}

TEST_F(Pcx, RunLengthEncoding) {
    struct Case {
        std::vector<unsigned char> row;
        std::string want;
    };
    std::vector<Case> cases = {
        {std::vector<unsigned char>(70, 9), "\xFF\x09\xC7\x09"},
        {{100}, "\xC1\x64"},
        {{63}, "\x3F"},
        {{200, 200}, "\xC2\xC8"},
        {{1, 2, 2, 64}, std::string("\x01\xC2\x02\xC1\x40", 5)},
    };
    for (const Case &c : cases) {
        image *im = row_image(c.row);
        ASSERT_TRUE(write_PCX(im, nullptr, "r.pcx"));
        EXPECT_EQ(pixels_of(slurp(work / "r.pcx")), c.want);
        delete im;
    }
    // Runs never cross a row's end.
    image two(V(3, 2));
    for (int i = 0; i < 6; i++) two.scan_line(0)[i] = 7;
    ASSERT_TRUE(write_PCX(&two, nullptr, "two.pcx"));
    EXPECT_EQ(pixels_of(slurp(work / "two.pcx")), "\xC3\x07\xC3\x07");
}

TEST_F(Pcx, FailuresAreReported) {
    image im(V(4, 4));
    im.clear();
    // The name check refuses names that could land outside the save
    // directory.
    EXPECT_FALSE(write_PCX(&im, nullptr, "../escape.pcx"));
    EXPECT_FALSE(files_test::fs::exists(root / "escape.pcx"));
    // A directory in the way.
    files_test::fs::create_directories(work / "adir");
    EXPECT_FALSE(write_PCX(&im, nullptr, "adir"));
    // A full device.
    verify_file_fun = nullptr;
    if (files_test::fs::exists("/dev/full")) {
        EXPECT_FALSE(write_PCX(&im, nullptr, "/dev/full"));
    }
    EXPECT_FALSE(write_PCX(nullptr, nullptr, "x.pcx"));
}

TEST_F(Pcx, ReadBack) {
    image im(V(37, 5));
    for (int i = 0; i < 37 * 5; i++) im.scan_line(0)[i] = static_cast<unsigned char>(i < 80 ? 3 : i * 13);
    palette pal;
    pal.set(3, 1, 2, 3);
    ASSERT_TRUE(write_PCX(&im, &pal, "shot.pcx"));
    EXPECT_EQ(PCX_file_type("shot.pcx"), PCX_8);
    palette *got = nullptr;
    image *back = read_PCX("shot.pcx", got);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(back->Size(), im.Size());
    for (int i = 0; i < 37 * 5; i++) ASSERT_EQ(back->scan_line(0)[i], im.scan_line(0)[i]) << i;
    EXPECT_EQ(got->getquad(3), 0x010203u);
    delete back;
    delete got;

    // Damaged files give nothing.
    files_test::spit(work / "bad.pcx", std::string(100, '\x0a'));
    palette *none = nullptr;
    EXPECT_EQ(read_PCX("bad.pcx", none), nullptr);
    EXPECT_EQ(PCX_file_type("bad.pcx"), PCX_NOT);
    std::string f = slurp(work / "shot.pcx");
    files_test::spit(work / "cut.pcx", f.substr(0, 140));
    EXPECT_EQ(read_PCX("cut.pcx", none), nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Pcx, ARunPastTheLineIsCutThere) {
    // A 4 x 3 picture whose first line is one run of 6 and whose second
    // line holds a run of 63 after two pixels: each is cut at its line's
    // end, and the next line starts with the byte after the run.
    PCX_header_type h{};
    h.manufacturer = 10;
    h.version = 5;
    h.encoding = 1;
    h.bits_per_pixel = 8;
    h.xmax = 3;
    h.ymax = 2;
    h.color_planes = 1;
    h.bytes_per_line = 4;
    FILE *fp = std::fopen((work / "runs.pcx").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(write_PCX_header(fp, h));
    const std::string rows("\xC6\x05" "\x01\x02\xFF\x09" "\x01\x02\x03\x04", 10);
    ASSERT_EQ(std::fwrite(rows.data(), 1, rows.size(), fp), rows.size());
    std::fclose(fp);

    palette *pal = nullptr;
    image *im = read_PCX("runs.pcx", pal);
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->Size(), V(4, 3));
    const std::vector<std::vector<unsigned char>> want = {{5, 5, 5, 5}, {1, 2, 9, 9}, {1, 2, 3, 4}};
    for (int y = 0; y < 3; y++)
        EXPECT_EQ(std::vector<unsigned char>(im->scan_line(y), im->scan_line(y) + 4), want[static_cast<size_t>(y)])
            << "row " << y;
    EXPECT_EQ(pal, nullptr) << "no palette after the rows";
    delete im;
}

}  // namespace
