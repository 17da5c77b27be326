// The colours of a render's picture, shared by the cairo picture and the
// plain-pixel one so that both look alike.
#pragma once

namespace palette {

struct Colour {
    double r, g, b, a = 1.0;
};
// Dark studio palette; lanes keep the colours a producer learns once.
constexpr Colour kBackground{0.071, 0.078, 0.098};
constexpr Colour kPanel{0.106, 0.118, 0.145};
constexpr Colour kGrid{0.17, 0.19, 0.23};
constexpr Colour kBarLine{0.30, 0.33, 0.40};
constexpr Colour kText{0.84, 0.86, 0.90};
constexpr Colour kDimText{0.52, 0.55, 0.62};
constexpr Colour kInput{0.62, 0.67, 0.78, 0.42};
constexpr Colour kOutput{1.0, 0.60, 0.22, 0.92};
constexpr Colour kLaneColours[3] = {{0.37, 0.83, 0.54}, {0.31, 0.64, 1.0}, {0.88, 0.42, 0.94}};

}  // namespace palette
