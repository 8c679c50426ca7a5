#pragma once
// Small value vectors with componentwise arithmetic.  vx::Vec2<int> is the
// position and size type of every drawing and window interface.
//
// For signed integer components the arithmetic wraps at the type's width
// instead of overflowing, so positions computed in the simulation give the
// same bits on every machine; division by zero is the caller's to avoid.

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

}  // namespace vx
