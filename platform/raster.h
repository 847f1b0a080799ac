// SPDX-License-Identifier: GPL-3.0-or-later
// Exact integer drawing on a plain pixel buffer: filled boxes, lines with both
// end points, filled circles. Free of any toolkit, so that the pixels are ours
// to test one by one; the toolkit only shows the buffers. Any thread, though
// the program draws on the GUI thread only. Everything is clipped to the
// buffer: a shape partly or wholly outside draws what falls inside.
//
// A line steps along its longer axis and moves one row (or column) where the
// exact line has gone half-way or more; at an exact half the step goes the
// way the line runs, so a line and its reverse differ where such ties fall:
//   (2,1) -> (6,3): (2,1) (3,2) (4,2) (5,3) (6,3)
//   (6,3) -> (2,1): (6,3) (5,2) (4,2) (3,1) (2,1)
#pragma once

#include <cstdint>
#include <vector>

namespace raster {

// Colours are 0x00BBGGRR; a drawing stores them with the top byte cleared.
constexpr uint32_t kColourBits = 0x00FFFFFF;

struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row by row from the top; pixels[y * width + x]
};

// A buffer of w by h pixels, all of one colour (w, h >= 0).
PixelBuffer makePixelBuffer(int w, int h, uint32_t colour);
bool contains(const PixelBuffer& buffer, int x, int y);
// The colour at (x, y), which must be inside.
uint32_t colourAt(const PixelBuffer& buffer, int x, int y);

// The box with its top-left corner at (x, y), w wide and h high; nothing when
// w or h is 0 or less.
void fillBox(PixelBuffer& buffer, int x, int y, int w, int h, uint32_t colour);
// Both end points and one pixel per step along the longer axis.
void drawLine(PixelBuffer& buffer, int x1, int y1, int x2, int y2, uint32_t colour);
// Every pixel (cx + dx, cy + dy) with dx * dx + dy * dy <= radius * radius.
void fillCircle(PixelBuffer& buffer, int cx, int cy, int radius, uint32_t colour);

}  // namespace raster
