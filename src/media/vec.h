#pragma once
// Small value vectors with componentwise arithmetic, and a 4 x 4 matrix.
// vx::Vec2<int> is the position and size type of every drawing and window
// interface.
//
// For signed integer components the arithmetic wraps at the type's width
// instead of overflowing, so positions computed in the simulation give the
// same bits on every machine; division by zero is the caller's to avoid.

#include <cmath>
#include <ostream>
#include <type_traits>

namespace vx {

namespace detail {

template <typename T>
constexpr T add(T a, T b) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
    } else {
        return static_cast<T>(a + b);
    }
}
template <typename T>
constexpr T sub(T a, T b) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
    } else {
        return static_cast<T>(a - b);
    }
}
template <typename T>
constexpr T mul(T a, T b) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        using U = std::make_unsigned_t<T>;
        // Promote through unsigned int so that narrow types do not
        // overflow as int.
        using W = std::conditional_t<(sizeof(U) < sizeof(unsigned)), unsigned, U>;
        return static_cast<T>(static_cast<U>(static_cast<W>(static_cast<U>(a)) * static_cast<W>(static_cast<U>(b))));
    } else {
        return static_cast<T>(a * b);
    }
}
template <typename T>
constexpr T div(T a, T b) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        if (b == -1) return sub(T(0), a);  // the minimum over -1 wraps to itself
        return static_cast<T>(a / b);
    } else {
        return static_cast<T>(a / b);
    }
}

}  // namespace detail

template <typename T>
struct Vec2 {
    T x{}, y{};

    constexpr Vec2() = default;
    constexpr Vec2(T x_, T y_) : x(x_), y(y_) {}
    constexpr explicit Vec2(T v) : x(v), y(v) {}
    template <typename U>
    constexpr explicit Vec2(const Vec2<U> &o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y)) {}

    constexpr T &operator[](int i) { return i == 0 ? x : y; }
    constexpr const T &operator[](int i) const { return i == 0 ? x : y; }

    constexpr Vec2 operator+(const Vec2 &o) const { return {detail::add(x, o.x), detail::add(y, o.y)}; }
    constexpr Vec2 operator-(const Vec2 &o) const { return {detail::sub(x, o.x), detail::sub(y, o.y)}; }
    constexpr Vec2 operator*(const Vec2 &o) const { return {detail::mul(x, o.x), detail::mul(y, o.y)}; }
    constexpr Vec2 operator/(const Vec2 &o) const { return {detail::div(x, o.x), detail::div(y, o.y)}; }
    constexpr Vec2 operator+(T s) const { return *this + Vec2(s); }
    constexpr Vec2 operator-(T s) const { return *this - Vec2(s); }
    constexpr Vec2 operator*(T s) const { return *this * Vec2(s); }
    constexpr Vec2 operator/(T s) const { return *this / Vec2(s); }
    constexpr Vec2 operator-() const { return Vec2() - *this; }

    constexpr Vec2 &operator+=(const Vec2 &o) { return *this = *this + o; }
    constexpr Vec2 &operator-=(const Vec2 &o) { return *this = *this - o; }
    constexpr Vec2 &operator*=(const Vec2 &o) { return *this = *this * o; }
    constexpr Vec2 &operator/=(const Vec2 &o) { return *this = *this / o; }
    constexpr Vec2 &operator+=(T s) { return *this = *this + s; }
    constexpr Vec2 &operator-=(T s) { return *this = *this - s; }
    constexpr Vec2 &operator*=(T s) { return *this = *this * s; }
    constexpr Vec2 &operator/=(T s) { return *this = *this / s; }

    constexpr bool operator==(const Vec2 &) const = default;
};

template <typename T>
struct Vec3 {
    T x{}, y{}, z{};

    constexpr Vec3() = default;
    constexpr Vec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vec3(T v) : x(v), y(v), z(v) {}

    constexpr T &operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr const T &operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    constexpr Vec3 operator+(const Vec3 &o) const { return {detail::add(x, o.x), detail::add(y, o.y), detail::add(z, o.z)}; }
    constexpr Vec3 operator-(const Vec3 &o) const { return {detail::sub(x, o.x), detail::sub(y, o.y), detail::sub(z, o.z)}; }
    constexpr Vec3 operator*(const Vec3 &o) const { return {detail::mul(x, o.x), detail::mul(y, o.y), detail::mul(z, o.z)}; }
    constexpr Vec3 operator/(const Vec3 &o) const { return {detail::div(x, o.x), detail::div(y, o.y), detail::div(z, o.z)}; }
    constexpr Vec3 operator+(T s) const { return *this + Vec3(s); }
    constexpr Vec3 operator-(T s) const { return *this - Vec3(s); }
    constexpr Vec3 operator*(T s) const { return *this * Vec3(s); }
    constexpr Vec3 operator/(T s) const { return *this / Vec3(s); }
    constexpr Vec3 operator-() const { return Vec3() - *this; }

    constexpr Vec3 &operator+=(const Vec3 &o) { return *this = *this + o; }
    constexpr Vec3 &operator-=(const Vec3 &o) { return *this = *this - o; }
    constexpr Vec3 &operator*=(const Vec3 &o) { return *this = *this * o; }
    constexpr Vec3 &operator/=(const Vec3 &o) { return *this = *this / o; }
    constexpr Vec3 &operator+=(T s) { return *this = *this + s; }
    constexpr Vec3 &operator-=(T s) { return *this = *this - s; }
    constexpr Vec3 &operator*=(T s) { return *this = *this * s; }
    constexpr Vec3 &operator/=(T s) { return *this = *this / s; }

    constexpr bool operator==(const Vec3 &) const = default;
};

template <typename T>
struct Vec4 {
    T x{}, y{}, z{}, w{};

    constexpr Vec4() = default;
    constexpr Vec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit Vec4(T v) : x(v), y(v), z(v), w(v) {}

    constexpr T &operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr const T &operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    constexpr Vec4 operator+(const Vec4 &o) const {
        return {detail::add(x, o.x), detail::add(y, o.y), detail::add(z, o.z), detail::add(w, o.w)};
    }
    constexpr Vec4 operator-(const Vec4 &o) const {
        return {detail::sub(x, o.x), detail::sub(y, o.y), detail::sub(z, o.z), detail::sub(w, o.w)};
    }
    constexpr Vec4 operator*(const Vec4 &o) const {
        return {detail::mul(x, o.x), detail::mul(y, o.y), detail::mul(z, o.z), detail::mul(w, o.w)};
    }
    constexpr Vec4 operator/(const Vec4 &o) const {
        return {detail::div(x, o.x), detail::div(y, o.y), detail::div(z, o.z), detail::div(w, o.w)};
    }
    constexpr Vec4 operator+(T s) const { return *this + Vec4(s); }
    constexpr Vec4 operator-(T s) const { return *this - Vec4(s); }
    constexpr Vec4 operator*(T s) const { return *this * Vec4(s); }
    constexpr Vec4 operator/(T s) const { return *this / Vec4(s); }
    constexpr Vec4 operator-() const { return Vec4() - *this; }

    constexpr Vec4 &operator+=(const Vec4 &o) { return *this = *this + o; }
    constexpr Vec4 &operator-=(const Vec4 &o) { return *this = *this - o; }
    constexpr Vec4 &operator*=(const Vec4 &o) { return *this = *this * o; }
    constexpr Vec4 &operator/=(const Vec4 &o) { return *this = *this / o; }
    constexpr Vec4 &operator+=(T s) { return *this = *this + s; }
    constexpr Vec4 &operator-=(T s) { return *this = *this - s; }
    constexpr Vec4 &operator*=(T s) { return *this = *this * s; }
    constexpr Vec4 &operator/=(T s) { return *this = *this / s; }

    constexpr bool operator==(const Vec4 &) const = default;
};

template <typename T>
constexpr Vec2<T> operator*(T s, const Vec2<T> &v) { return v * s; }
template <typename T>
constexpr Vec3<T> operator*(T s, const Vec3<T> &v) { return v * s; }
template <typename T>
constexpr Vec4<T> operator*(T s, const Vec4<T> &v) { return v * s; }

// Written as "(x, y)", "(x, y, z)", "(x, y, z, w)".  Byte-sized components
// print as numbers.
namespace detail {
template <typename T>
auto printable(T v) {
    if constexpr (sizeof(T) == 1 && std::is_integral_v<T>) return static_cast<int>(v);
    else return v;
}
}  // namespace detail

template <typename T>
std::ostream &operator<<(std::ostream &os, const Vec2<T> &v) {
    return os << "(" << detail::printable(v.x) << ", " << detail::printable(v.y) << ")";
}
template <typename T>
std::ostream &operator<<(std::ostream &os, const Vec3<T> &v) {
    return os << "(" << detail::printable(v.x) << ", " << detail::printable(v.y) << ", "
              << detail::printable(v.z) << ")";
}
template <typename T>
std::ostream &operator<<(std::ostream &os, const Vec4<T> &v) {
    return os << "(" << detail::printable(v.x) << ", " << detail::printable(v.y) << ", "
              << detail::printable(v.z) << ", " << detail::printable(v.w) << ")";
}

// A 4 x 4 matrix of 16 components in column-major order: element
// [column * 4 + row], so a translation sits in elements 12 to 14.  The
// projection and transformation builders follow the usual graphics-library
// conventions; wherever an interval has zero length its reciprocal is
// taken as 0 instead of dividing by zero.
template <typename T>
struct Mat4 {
    T m[16]{};

    constexpr Mat4() = default;

    static constexpr Mat4 identity() {
        Mat4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = T(1);
        return r;
    }

    constexpr T &operator[](int i) { return m[i]; }
    constexpr const T &operator[](int i) const { return m[i]; }
    constexpr T at(int row, int col) const { return m[col * 4 + row]; }

    constexpr Mat4 operator*(const Mat4 &o) const {
        Mat4 r;
        for (int c = 0; c < 4; c++)
            for (int row = 0; row < 4; row++) {
                T sum = T(0);
                for (int k = 0; k < 4; k++) sum += at(row, k) * o.at(k, c);
                r.m[c * 4 + row] = sum;
            }
        return r;
    }
    constexpr Vec4<T> operator*(const Vec4<T> &v) const {
        Vec4<T> r;
        for (int row = 0; row < 4; row++)
            r[row] = at(row, 0) * v.x + at(row, 1) * v.y + at(row, 2) * v.z + at(row, 3) * v.w;
        return r;
    }
    constexpr bool operator==(const Mat4 &o) const {
        for (int i = 0; i < 16; i++)
            if (m[i] != o.m[i]) return false;
        return true;
    }

    constexpr T det() const {
        const T *a = m;
        T s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
        T s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
        T c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
        T c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
        return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    }

    // The inverse; a singular matrix (determinant 0) gives all zeros.
    constexpr Mat4 invert() const {
        const T *a = m;
        T s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
        T s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
        T c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
        T c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
        T d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        T inv = d != T(0) ? T(1) / d : T(0);
        Mat4 r;
        r.m[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
        r.m[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
        r.m[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
        r.m[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
        r.m[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
        r.m[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
        r.m[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
        r.m[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
        r.m[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
        r.m[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
        r.m[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
        r.m[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
        r.m[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
        r.m[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
        r.m[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
        r.m[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
        return r;
    }

    static constexpr T recip(T v) { return v != T(0) ? T(1) / v : T(0); }

    static constexpr Mat4 ortho(T left, T right, T bottom, T top, T near_, T far_) {
        T rl = recip(right - left), tb = recip(top - bottom), fn = recip(far_ - near_);
        Mat4 r;
        r.m[0] = T(2) * rl;
        r.m[5] = T(2) * tb;
        r.m[10] = T(-2) * fn;
        r.m[12] = -(right + left) * rl;
        r.m[13] = -(top + bottom) * tb;
        r.m[14] = -(far_ + near_) * fn;
        r.m[15] = T(1);
        return r;
    }

    static constexpr Mat4 frustum(T left, T right, T bottom, T top, T near_, T far_) {
        T rl = recip(right - left), tb = recip(top - bottom), fn = recip(far_ - near_);
        Mat4 r;
        r.m[0] = T(2) * near_ * rl;
        r.m[5] = T(2) * near_ * tb;
        r.m[8] = (right + left) * rl;
        r.m[9] = (top + bottom) * tb;
        r.m[10] = -(far_ + near_) * fn;
        r.m[11] = T(-1);
        r.m[14] = T(-2) * far_ * near_ * fn;
        return r;
    }

    // fovy: the vertical field of view in radians; aspect: width over
    // height.
    static Mat4 perspective(T fovy, T aspect, T near_, T far_) {
        T f = recip(static_cast<T>(std::tan(fovy / T(2))));
        T nf = recip(near_ - far_);
        Mat4 r;
        r.m[0] = f * recip(aspect);
        r.m[5] = f;
        r.m[10] = (far_ + near_) * nf;
        r.m[11] = T(-1);
        r.m[14] = T(2) * far_ * near_ * nf;
        return r;
    }

    static constexpr Mat4 translate(T x, T y, T z) {
        Mat4 r = identity();
        r.m[12] = x;
        r.m[13] = y;
        r.m[14] = z;
        return r;
    }

    // A rotation by angle radians about the axis (x, y, z), normalised.
    static Mat4 rotate(T angle, T x, T y, T z) {
        T len = static_cast<T>(std::sqrt(x * x + y * y + z * z));
        T il = recip(len);
        x *= il;
        y *= il;
        z *= il;
        T c = static_cast<T>(std::cos(angle)), s = static_cast<T>(std::sin(angle)), t = T(1) - c;
        Mat4 r;
        r.m[0] = x * x * t + c;
        r.m[1] = y * x * t + z * s;
        r.m[2] = x * z * t - y * s;
        r.m[4] = x * y * t - z * s;
        r.m[5] = y * y * t + c;
        r.m[6] = y * z * t + x * s;
        r.m[8] = x * z * t + y * s;
        r.m[9] = y * z * t - x * s;
        r.m[10] = z * z * t + c;
        r.m[15] = T(1);
        return r;
    }

    // Kept for the interface; prints nothing.
    void printf() const {}
};

template <typename T>
std::ostream &operator<<(std::ostream &os, const Mat4<T> &a) {
    os << "(";
    for (int row = 0; row < 4; row++) {
        os << (row ? ", (" : "(");
        for (int col = 0; col < 4; col++) os << (col ? ", " : "") << detail::printable(a.at(row, col));
        os << ")";
    }
    return os << ")";
}

}  // namespace vx
