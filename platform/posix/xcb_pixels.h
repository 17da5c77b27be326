// Showing the kit's 0x00RRGGBB pixel buffers in an XCB window of depth 24.
#pragma once

#include <xcb/xcb.h>

#include "kit/geometry.h"
#include "kit/pixel_buffer.h"

// A 24-bit true-colour visual of `screen` whose pixels are our words as they
// stand (32 bits each, red in bits 16 to 23); 0 when the server has none.
xcb_visualid_t findPixelVisual(xcb_connection_t* c, xcb_screen_t* screen);

// Copies `area` of `pixels` to the same place in `drawable`, in as many
// requests as the server's request size needs, in the server's byte order.
void putPixels(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, const PixelBuffer& pixels,
               const CRect& area);
