/*
 * Picks a font face by exact zoom, so 175 gets the default face.
 */
#include "kit/font.h"

const FontFace& smallSansFace(int32_t zoomPercent) noexcept {
    switch (zoomPercent) {
    case 150: return kSmallSansFace150;
    case 200: return kSmallSansFace200;
    default: return kSmallSansFace;
    }
}
