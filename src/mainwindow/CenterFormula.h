#pragma once
// Where a window of a given client-area size goes when centred on a screen.
// All values are twips. The client area, not the outer size, enters the
// formula, so the window lies a little right of and below the exact centre.
#include "engine/NumberText.h"

namespace ps {

struct TwipsPoint {
    long long left = 0;
    long long top = 0;
};

inline long long centredOffset(double screenExtent, double clientExtent) {
    // Rounded to a whole twip (half to even), then halved towards zero.
    return static_cast<long long>(numbers::roundHalfEven(screenExtent - clientExtent)) / 2;
}

inline TwipsPoint centredOrigin(double screenWidth, double screenHeight, double clientWidth,
                                double clientHeight) {
    return {centredOffset(screenWidth, clientWidth), centredOffset(screenHeight, clientHeight)};
}

}  // namespace ps
