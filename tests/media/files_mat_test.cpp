// The 4 x 4 matrix of the vector maths.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "media/vec.h"

namespace {

using M = vx::Mat4<float>;
using V = vx::Vec4<float>;

void expect_near(const V &a, const V &b) {
    // The tolerance is absolute, which suits the small values compared here; rotations and
    // divisions do not come out exact.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(a[i], b[i], 1e-5f) << "component " << i << " of " << a;
}

bool all_finite(const M &a) {
    for (float v : a.m)
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(Mat4, ColumnMajorWithTheTranslationInElementsTwelveToFourteen) {
    M t = M::translate(5, 6, 7);
    EXPECT_EQ(t[12], 5);
    EXPECT_EQ(t[13], 6);
    EXPECT_EQ(t[14], 7);
    // at takes row, then column, so row 0 of column 3 is element 3 * 4 + 0 = 12.
    EXPECT_EQ(t.at(0, 3), 5);
    expect_near(t * V(1, 2, 3, 1), V(6, 8, 10, 1));
    expect_near(t * V(1, 2, 3, 0), V(1, 2, 3, 0));  // directions do not move
    expect_near((M::translate(1, 0, 0) * M::translate(0, 2, 0)) * V(0, 0, 0, 1), V(1, 2, 0, 1));
}

TEST(Mat4, RotationFollowsTheRightHandRule) {
    const float q = std::numbers::pi_v<float> / 2;
    // A quarter turn takes x to y here, y to z in the next line and z to x in the last.
    expect_near(M::rotate(q, 0, 0, 2) * V(1, 0, 0, 1), V(0, 1, 0, 1));  // axis is normalised
    expect_near(M::rotate(q, 1, 0, 0) * V(0, 1, 0, 1), V(0, 0, 1, 1));
    expect_near(M::rotate(q, 0, 1, 0) * V(0, 0, 1, 1), V(1, 0, 0, 1));
    // An axis of length zero has no direction to normalise, and the result must still hold no NaN
    // or infinity.
    EXPECT_TRUE(all_finite(M::rotate(q, 0, 0, 0)));
}

TEST(Mat4, DeterminantAndInverse) {
    EXPECT_FLOAT_EQ(M::identity().det(), 1);
    M s = M::identity();
    s[0] = 2;
    s[5] = 3;
    s[10] = 4;
    EXPECT_FLOAT_EQ(s.det(), 24);
    // The rotation and translation leave the determinant at 24, so an inverse exists.
    M a = M::translate(3, -4, 5) * M::rotate(0.7f, 1, 2, 3) * s;
    M p = a.invert() * a;
    for (int i = 0; i < 16; i++) EXPECT_NEAR(p[i], M::identity()[i], 1e-5f) << i;
    EXPECT_TRUE(all_finite(M().invert()));  // singular: no division by zero
}

TEST(Mat4, ProjectionsMapTheirVolumeOntoTheUnitCube) {
    // Bottom is 200 and top is 0, so y runs downwards as on a screen: the corner 0, 0 maps to -1,
    // 1.
    M o = M::ortho(0, 320, 200, 0, -1, 1);
    expect_near(o * V(0, 0, 0, 1), V(-1, 1, 0, 1));
    expect_near(o * V(320, 200, 0, 1), V(1, -1, 0, 1));

    auto ndc = [](const M &m, V p) {
        // The division by w brings a projected point into the cube; without it the corners would
        // not compare.
        V c = m * p;
        return V(c.x / c.w, c.y / c.w, c.z / c.w, 1);
    };
    M f = M::frustum(-1, 1, -1, 1, 1, 10);
    expect_near(ndc(f, V(1, 1, -1, 1)), V(1, 1, -1, 1));
    // The far plane is ten times as distant as the near one, so its corner lies at 10 instead of
    // 1.
    expect_near(ndc(f, V(-10, -10, -10, 1)), V(-1, -1, 1, 1));
    // A 90 degree angle gives a half height of 1 at distance 1, and the aspect of 2 makes the half
    // width 2.
    M pr = M::perspective(std::numbers::pi_v<float> / 2, 2, 1, 10);
    expect_near(ndc(pr, V(2, 1, -1, 1)), V(1, 1, -1, 1));
    expect_near(ndc(pr, V(0, 0, -10, 1)), V(0, 0, 1, 1));

    // Empty intervals take a reciprocal of 0.
    for (const M &m : {M::ortho(1, 1, 2, 2, 3, 3), M::frustum(1, 1, 2, 2, 3, 3), M::perspective(0, 0, 1, 1)})
        EXPECT_TRUE(all_finite(m));
    EXPECT_EQ(M::ortho(1, 1, 0, 2, 0, 2)[0], 0);
}

TEST(Mat4, StreamOutputWritesRows) {
    std::ostringstream os;
    os << M::translate(5, 6, 7);
    // Elements are stored by column but printed by row, so the translation ends the first three
    // rows.
    EXPECT_EQ(os.str(), "((1, 0, 0, 5), (0, 1, 0, 6), (0, 0, 1, 7), (0, 0, 0, 1))");
    M::identity().printf();
}

}  // namespace
