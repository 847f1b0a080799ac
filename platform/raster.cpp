// SPDX-License-Identifier: GPL-3.0-or-later
// Exact integer drawing on a plain pixel buffer. Callers draw through the
// toolkit layer (gui::fillBox and its neighbours) on the GUI thread.
#include "platform/raster.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace raster {
namespace {

// Expects the colour already masked: drawLine and fillCircle clear its top byte once before their
// loops. Clipping happens here, pixel by pixel.
void plot(PixelBuffer& buffer, int x, int y, uint32_t colour) {
  if (contains(buffer, x, y)) buffer.pixels[static_cast<size_t>(y) * buffer.width + x] = colour;
}

}  // namespace

PixelBuffer makePixelBuffer(int w, int h, uint32_t colour) {
  assert(w >= 0 && h >= 0 && "a pixel buffer has no negative size");
  PixelBuffer buffer;
  buffer.width = w;
  buffer.height = h;
  // Widening w first makes the product a size_t, so a large buffer's pixel count does not overflow
  // int.
  buffer.pixels.assign(static_cast<size_t>(w) * h, colour & kColourBits);
  return buffer;
}

bool contains(const PixelBuffer& buffer, int x, int y) {
  return x >= 0 && y >= 0 && x < buffer.width && y < buffer.height;
}

uint32_t colourAt(const PixelBuffer& buffer, int x, int y) {
  assert(contains(buffer, x, y) && "pixel outside the buffer");
  return buffer.pixels[static_cast<size_t>(y) * buffer.width + x];
}

void fillBox(PixelBuffer& buffer, int x, int y, int w, int h, uint32_t colour) {
  // Clips to the buffer: x = -2 and w = 5 leave columns 0 to 2.
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + w, buffer.width), bottom = std::min(y + h, buffer.height);
  // Without this, a box beside the buffer would hand std::fill a reversed range; rows need no
  // test, as their loop then never runs.
  if (left >= right) return;
  for (int row = top; row < bottom; ++row) {
    uint32_t* line = buffer.pixels.data() + static_cast<size_t>(row) * buffer.width;
    std::fill(line + left, line + right, colour & kColourBits);
  }
}

void drawLine(PixelBuffer& buffer, int x1, int y1, int x2, int y2, uint32_t colour) {
  colour &= kColourBits;
  // Bresenham over every octant; both end points are drawn.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    plot(buffer, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    // Taken once, so that both tests see the error from before the x step. From (2,1) to (6,3) it
    // starts at 4, with dx = 4 and dy = -2: both pass, giving (3,2).
    int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x1 += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

void fillCircle(PixelBuffer& buffer, int cx, int cy, int radius, uint32_t colour) {
  colour &= kColourBits;
  // Radius 0 draws the centre alone, a negative radius nothing.
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius) plot(buffer, cx + dx, cy + dy, colour);
}

}  // namespace raster
