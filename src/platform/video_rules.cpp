// The sizing, mapping and gamma rules of the presentation, free of SDL.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/video.h"

int presentation_height(int width, int height, bool widescreen_support) {
    // Wide arithmetic: sizes go up to 32767 on each side.
    long long w = width, h = height;
    // An 8:5 picture, or any picture under widescreen support, is stretched by 6/5, the + 2
    // rounding to the nearest line: 320 x 200 gives 1202 / 5 = 240.
    if (widescreen_support || 5 * w == 8 * h)
        return static_cast<int>((6 * h + 2) / 5);
    return height;
}

bool window_scale_accepted(int scale, int width, int presented_height, int desktop_width, int desktop_height) {
    if (scale < 1 || scale > 20)
        return false;
    return static_cast<long long>(width) * scale <= desktop_width &&
           static_cast<long long>(presented_height) * scale <= desktop_height;
}

vx::Vec2<int> keep_centre(vx::Vec2<int> position, vx::Vec2<int> old_size, vx::Vec2<int> new_size) {
    // Half the size difference moves the corner: a side shrinking from 640 to 320 at position 100
    // lands at 260, and a growing side moves it back.
    long long x = position.x + (static_cast<long long>(old_size.x) - new_size.x) / 2;
    long long y = position.y + (static_cast<long long>(old_size.y) - new_size.y) / 2;
    auto fit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    return {fit(x), fit(y)};
}

namespace {

// Rounds halves away from zero and holds the result inside 0 ... limit - 1.
int round_clamped(double v, int limit) {
    if (!(v > 0))  // also NaN
        return 0;
    double r = std::round(v);
    // Compared before the cast, because converting an infinite or too large double to int is
    // undefined.
    if (r >= limit - 1)
        return std::max(limit - 1, 0);
    return static_cast<int>(r);
}

}  // namespace

vx::Vec2<int> logical_to_game(float rx, float ry, vx::Vec2<int> size, int lw, int lh) {
    if (lw <= 0 || lh <= 0)
        return {0, 0};
    double x = static_cast<double>(size.x) / lw * rx;
    double y = static_cast<double>(size.y) / lh * ry;
    return {round_clamped(x, size.x), round_clamped(y, size.y)};
}

VideoArea confinement_area(float x0, float y0, float x1, float y1) {
    auto whole = [](double v) { return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    VideoArea a;
    // Near edges round up and far edges down, so the area stays inside them: 0.4 to 10.6 gives x 1
    // and width 9. The limit of 1e9 keeps the subtraction below within int.
    a.x = whole(std::ceil(x0));
    a.y = whole(std::ceil(y0));
    a.w = std::max(whole(std::floor(x1)) - a.x, 1);
    a.h = std::max(whole(std::floor(y1)) - a.y, 1);
    return a;
}

double effective_gamma(double setting) {
    if (std::isnan(setting))
        return 1.0;
    return std::clamp(setting, 0.5, 2.0);
}

void build_gamma_table(double gamma, uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        if (gamma == 1.0) {
            table[i] = static_cast<uint8_t>(i);
        } else {
            // Gamma 2 lifts the middle: entry 64 gives 127.75, stored as 128, while 0 and 255 keep
            // their values.
            double v = 255.0 * std::pow(i / 255.0, 1.0 / gamma);
            table[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
}
