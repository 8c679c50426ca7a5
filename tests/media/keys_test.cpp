// Key names and the vector type.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <climits>

#include "media/keys.h"
#include "media/vec.h"

namespace {

// The buffer is filled with x first, so a name written without its terminator would bring stray
// characters into the result.
std::string name_of(int code) {
    char buf[KEY_NAME_MAX];
    std::memset(buf, 'x', sizeof buf);
    key_name(code, buf, sizeof buf);
    return buf;
}

// Printable ASCII codes name themselves. Codes without a name, negative and huge ones included,
// must give an empty string and not leave the buffer as it was.
TEST(KeyName, EveryNamedCodeAndTheGaps) {
    struct Case {
        int code;
        const char *name;
    } cases[] = {
        {8, "Backspace"}, {9, "Tab"},          {13, "Enter"},       {27, "Esc"},        {32, "Space"},
        {'a', "a"},       {'~', "~"},          {'!', "!"},          {256, "Up Arrow"},  {259, "Right Arrow"},
        {265, "Right Shift"}, {266, "Caps Lock"}, {270, "Del"},     {271, "F1"},        {280, "F10"},
        {281, "Insert"},  {283, "PageDown"},   {284, "Command"},    {0, ""},            {1, ""},
        {127, ""},        {200, ""},           {255, ""},           {285, ""},          {300, ""},
        {-1, ""},         {INT_MAX, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(name_of(c.code), c.name) << "code " << c.code;
}

TEST(KeyName, CutToTheBufferItIsGiven) {
    char buf[6];
    // Five characters and the terminator fill the six bytes, so the name ends before its space.
    key_name(265, buf, sizeof buf);
    EXPECT_STREQ(buf, "Right");
    char one[1] = {'x'};
    key_name(265, one, 1);
    EXPECT_EQ(one[0], '\0');
    key_name(265, nullptr, 10);  // nothing to write into: no crash
    // The longest name fits the advertised size exactly.
    char exact[KEY_NAME_MAX];
    // The name has 11 characters and needs 12 bytes with its terminator, so `KEY_NAME_MAX` cannot
    // be smaller than that.
    key_name(265, exact, sizeof exact);
    EXPECT_STREQ(exact, "Right Shift");
}

// These names are a separate set from the display ones: 256 is read from "up" but shown as "Up
// Arrow".
TEST(KeyValue, AcceptedNamesIgnoreCase) {
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"esc", 27},       {"ESC", 27},       {"pageup", 282},    {"PageDown", 283}, {"Backspace", 8},
        {"TAB", 9},        {"enter", 13},     {"space", 32},      {"up", 256},       {"Down", 257},
        {"left", 258},     {"RIGHT", 259},    {"ctrl_l", 260},    {"CTRL_R", 261},   {"alt_l", 262},
        {"ALT_R", 263},    {"shift_l", 264},  {"SHIFT_R", 265},   {"caps", 266},     {"num_lock", 267},
        {"home", 268},     {"end", 269},      {"del", 270},       {"f1", 271},       {"F10", 280},
        {"insert", 281},
    };
    for (const Case &c : cases) EXPECT_EQ(key_value(c.name), c.code) << c.name;
}

TEST(KeyValue, UnknownNamesGiveTheirFirstByte) {
    EXPECT_EQ(key_value("q"), 113);
    EXPECT_EQ(key_value("Q"), 81);
    EXPECT_EQ(key_value(""), 0);
    EXPECT_EQ(key_value(nullptr), 0);
    // The display names of special keys are not read back as those keys.
    EXPECT_EQ(key_value("Up Arrow"), 'U');
    EXPECT_EQ(key_value("Command"), 'C');
    // A UTF-8 name starts with a byte above 127: still a positive code.
    EXPECT_EQ(key_value("\xc3\xa9t\xc3\xa9"), 0xC3);
    EXPECT_EQ(key_value("\xc3\xa9"), 0xC3);
    // A lone byte is a signed character.
    EXPECT_EQ(key_value("\xff"), -1);
    // The length decides the sign. The single byte 0xE9 gives 233 - 256 = -23, while the longer
    // names above keep their first byte unsigned.
    EXPECT_EQ(key_value("\xe9"), -23);
    EXPECT_EQ(key_value("\x7f"), 127);
}

TEST(Vec2, ComponentwiseArithmetic) {
    using V = vx::Vec2<int>;
    V a(3, -4), b(5, 2);
    EXPECT_EQ(a + b, V(8, -2));
    EXPECT_EQ(a - b, V(-2, -6));
    EXPECT_EQ(a * b, V(15, -8));
    EXPECT_EQ(V(15, -9) / V(4, 2), V(3, -4));  // truncates toward zero
    EXPECT_EQ(a * 2, V(6, -8));
    EXPECT_EQ(2 * a, V(6, -8));
    EXPECT_EQ(a / 2, V(1, -2));
    EXPECT_EQ(-a, V(-3, 4));
    V c = a;
    c += b;
    c -= V(1, 1);
    c *= 2;
    // The steps give (8, -2), then (7, -3), then (14, -6).
    EXPECT_EQ(c, V(14, -6));
    EXPECT_NE(a, b);
    EXPECT_EQ(V(), V(0, 0));
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], -4);
}

TEST(Vec2, SignedIntegerArithmeticWrapsInsteadOfOverflowing) {
    using V = vx::Vec2<int>;
    EXPECT_EQ(V(INT_MAX, INT_MIN) + V(1, -1), V(INT_MIN, INT_MAX));
    EXPECT_EQ(V(INT_MIN, 0) - V(1, 0), V(INT_MAX, 0));
    EXPECT_EQ(V(65536, 0) * V(65536, 0), V(0, 0));
    // The true quotient 2147483648 does not fit an int, and a plain division of these operands
    // would be undefined, so this case needs its own handling in the operator.
    EXPECT_EQ(V(INT_MIN, 7) / V(-1, -1), V(INT_MIN, -7));
    EXPECT_EQ(-V(INT_MIN, 1), V(INT_MIN, -1));
    using S = vx::Vec2<short>;
    // Shorts are added as int, so 32768 is reached without overflow and wraps when it is narrowed.
    EXPECT_EQ(S(32767, 0) + S(1, 0), S(-32768, 0));
    EXPECT_EQ(S(256, 0) * S(256, 0), S(0, 0));
}

TEST(Vec, StreamOutput) {
    std::ostringstream os;
    // Components of type unsigned char must print as numbers, where a plain stream insertion would
    // write characters.
    os << vx::Vec2<int>(1, -2) << vx::Vec3<float>(1.5f, 2, 3) << vx::Vec4<unsigned char>(1, 2, 3, 4);
    EXPECT_EQ(os.str(), "(1, -2)(1.5, 2, 3)(1, 2, 3, 4)");
}

TEST(Vec, ThreeAndFourComponents) {
    EXPECT_EQ(vx::Vec3<int>(1, 2, 3) + vx::Vec3<int>(1, 1, 1), vx::Vec3<int>(2, 3, 4));
    EXPECT_EQ(vx::Vec4<int>(1, 2, 3, 4) * 3, vx::Vec4<int>(3, 6, 9, 12));
    // A single constructor argument fills all four components.
    EXPECT_EQ(vx::Vec4<float>(1, 2, 3, 4) - vx::Vec4<float>(1), vx::Vec4<float>(0, 1, 2, 3));
    // Every compound form, on both widths.
    vx::Vec3<int> c(6, -8, 10);
    c += vx::Vec3<int>(1, 1, 1);
    c -= 1;
    c += 2;
    c *= vx::Vec3<int>(2, 1, -1);
    c /= vx::Vec3<int>(4, -2, 3);
    c -= vx::Vec3<int>(1, 0, 0);
    // Step by step: (7, -7, 11), (6, -8, 10), (8, -6, 12), (16, -6, -12), (4, 3, -4), and finally
    // (3, 3, -4).
    EXPECT_EQ(c, vx::Vec3<int>(3, 3, -4));
    vx::Vec4<int> d(1, 2, 3, INT_MAX);
    d += 1;
    d *= vx::Vec4<int>(2, 3, 4, 1);
    d /= vx::Vec4<int>(2, -3, 4, -1);
    d -= 1;
    d += vx::Vec4<int>(0, 0, 0, 1);
    // The last component wraps to INT_MIN at the first step, stays there when divided by -1, drops
    // to INT_MAX and wraps once more.
    EXPECT_EQ(d, vx::Vec4<int>(1, -4, 3, INT_MIN));  // INT_MAX + 1 wraps, as in Vec2
}

}  // namespace
