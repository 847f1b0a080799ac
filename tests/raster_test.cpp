// SPDX-License-Identifier: GPL-3.0-or-later
// The rasteriser on a plain pixel buffer: the exact pixels of boxes, lines and
// filled circles, drawn as pictures ('#' the shape, '.' the background), with
// clipping at every edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/raster.h"

namespace {

// Both colours have a zero top byte, so they compare equal to what colourAt gives back for a
// stored colour, and they differ from each other so that picture() can tell shape from background.
constexpr uint32_t kPaper = 0x101010;
constexpr uint32_t kInk = 0x00C0FF;

// The buffer as rows of text: '#' for ink, '.' for paper, '?' for anything else.
std::vector<std::string> picture(const raster::PixelBuffer& buffer) {
  // Row 0 of the buffer becomes the first string, so an expected picture reads in the order of y.
  // A blended or stray colour turns into '?', which appears in no expected picture and therefore
  // fails the comparison.
  std::vector<std::string> rows;
  for (int y = 0; y < buffer.height; ++y) {
    std::string row;
    for (int x = 0; x < buffer.width; ++x) {
      uint32_t colour = raster::colourAt(buffer, x, y);
      row += colour == kInk ? '#' : colour == kPaper ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Each row gets its newline in front, so in a failure message the picture starts on the line below
// the case's name and its columns stay aligned.
std::string shown(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "\n" + row;
  return text;
}

TEST(Raster, BoxesFillTheirRectangleClippedToTheBuffer) {
  struct Case {
    const char* what;
    int x, y, w, h;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> empty = {"........", "........", "........", "........", "........", "........"};
  // The box covers x to x + w - 1 and y to y + h - 1. Over the top-left corner, x = -2 with w = 4
  // spans columns -2 to 1, leaving 0 and 1; y = -1 with h = 3 leaves rows 0 and 1. A box starting
  // at x = 8 or y = 6 is already wholly outside the 8 by 6 buffer.
  const Case cases[] = {
      {"inside", 1, 1, 3, 2, {"........", ".###....", ".###....", "........", "........", "........"}},
      {"one pixel", 7, 5, 1, 1, {"........", "........", "........", "........", "........", ".......#"}},
      {"over the top-left corner", -2, -1, 4, 3, {"##......", "##......", "........", "........", "........", "........"}},
      {"over the bottom-right corner", 6, 4, 5, 5, {"........", "........", "........", "........", "......##", "......##"}},
      {"larger than the buffer", -10, -10, 100, 100, {"########", "########", "########", "########", "########", "########"}},
      {"no width", 3, 3, 0, 2, empty},
      {"negative height", 3, 3, 2, -1, empty},
      {"right of the buffer", 8, 0, 3, 3, empty},
      {"below the buffer", 0, 6, 3, 3, empty},
      {"left of the buffer", -3, 0, 3, 3, empty},
  };
  for (const Case& c : cases) {
    // A new buffer for each case, so that ink from one box cannot hide a missing pixel of the
    // next.
    raster::PixelBuffer buffer = raster::makePixelBuffer(8, 6, kPaper);
    raster::fillBox(buffer, c.x, c.y, c.w, c.h, kInk);
    EXPECT_EQ(picture(buffer), c.expected) << c.what << shown(picture(buffer));
  }
}

// Bresenham: one pixel per step along the longer axis, both end points drawn.
// Where the exact line passes half-way between two rows the step goes the way
// the line runs, so the shallow line and its reverse differ at x = 3 and 5.
TEST(Raster, LinesIncludeBothEndPoints) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    std::vector<std::string> expected;
  };
  // The shallow line from (2,1) to (6,3) passes y = 1.5 at x = 3: running down it takes row 2,
  // running back up it takes row 1. The steep line moves 0.4 columns a row and meets no half-way
  // point, so both directions give one picture. Lines that start outside must keep the path of the
  // whole line: (-2,-2) to (9,9) still enters at (0,0) and leaves at (5,5).
  const Case cases[] = {
      {"single point", 4, 4, 4, 4, {"........", "........", "........", "........", "....#...", "........"}},
      {"shallow", 2, 1, 6, 3, {"........", "..#.....", "...##...", ".....##.", "........", "........"}},
      {"shallow reversed", 6, 3, 2, 1, {"........", "..##....", "....##..", "......#.", "........", "........"}},
      {"steep", 1, 0, 3, 5, {".#......", ".#......", "..#.....", "..#.....", "...#....", "...#...."}},
      {"steep reversed", 3, 5, 1, 0, {".#......", ".#......", "..#.....", "..#.....", "...#....", "...#...."}},
      {"rising diagonal", 0, 5, 5, 0, {".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
      {"horizontal, leftwards", 6, 2, 1, 2, {"........", "........", ".######.", "........", "........", "........"}},
      {"vertical, upwards", 7, 5, 7, 1, {"........", ".......#", ".......#", ".......#", ".......#", ".......#"}},
      {"through the buffer, both ends outside", -3, 2, 10, 2,
       {"........", "........", "########", "........", "........", "........"}},
      {"diagonal from outside to outside", -2, -2, 9, 9,
       {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#.."}},
      {"wholly outside", -5, -5, -1, -1, {"........", "........", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    raster::PixelBuffer buffer = raster::makePixelBuffer(8, 6, kPaper);
    raster::drawLine(buffer, c.x1, c.y1, c.x2, c.y2, kInk);
    EXPECT_EQ(picture(buffer), c.expected) << c.what << shown(picture(buffer));
  }
}

// Every pixel whose centre lies within the radius of the centre pixel's:
// radius 5 gives rows of 1, 7, 9, 9, 9, 11, 9, 9, 9, 7, 1 pixels (81 in all).
TEST(Raster, FilledCirclesOfRadiusFiveClipAtEveryEdge) {
  struct Case {
    const char* what;
    int cx, cy, radius;
    std::vector<std::string> expected;
  };
  // A pixel belongs to the circle when dx * dx + dy * dy <= radius * radius. For radius 5, the row
  // 3 away from the centre reaches dx = 4, since 16 + 9 = 25 still counts, which gives 9 pixels;
  // the row 5 away has only dx = 0. Around a corner one quarter remains, with 6 pixels in the
  // centre's own row. Radius 0 leaves the centre pixel.
  const Case cases[] = {
      {"whole", 6, 6, 5,
       {".............", "......#......", "...#######...", "..#########..", "..#########..", "..#########..",
        ".###########.", "..#########..", "..#########..", "..#########..", "...#######...", "......#......",
        "............."}},
      {"centred on the top-left corner", 0, 0, 5,
       {"######.......", "#####........", "#####........", "#####........", "####.........", "#............",
        ".............", ".............", ".............", ".............", ".............", ".............",
        "............."}},
      {"centred on the bottom-right corner", 12, 12, 5,
       {".............", ".............", ".............", ".............", ".............", ".............",
        ".............", "............#", ".........####", "........#####", "........#####", "........#####",
        ".......######"}},
      {"radius 0", 3, 9, 0,
       {".............", ".............", ".............", ".............", ".............", ".............",
        ".............", ".............", ".............", "...#.........", ".............", ".............",
        "............."}},
  };
  for (const Case& c : cases) {
    // With 13 by 13 pixels the whole circle at (6,6) spans 1 to 11, so a ring of paper one pixel
    // wide would show any overshoot.
    raster::PixelBuffer buffer = raster::makePixelBuffer(13, 13, kPaper);
    raster::fillCircle(buffer, c.cx, c.cy, c.radius, kInk);
    EXPECT_EQ(picture(buffer), c.expected) << c.what << shown(picture(buffer));
  }
}

// A colour is 0x00BBGGRR: whatever a caller puts in the top byte is not stored.
TEST(Raster, ShapesStoreTheColourWithoutItsTopByte) {
  // The paper colour is also given with its top byte set, so creating the buffer is held to the
  // same rule as the shapes.
  raster::PixelBuffer buffer = raster::makePixelBuffer(4, 3, 0xFF000000u | kPaper);
  EXPECT_EQ(raster::colourAt(buffer, 3, 2), kPaper);
  // Each shape draws one pixel of the top row, at columns 0, 1 and 2, with a different top byte.
  // If one of these bytes were read back, that pixel would show as '?' instead of '#', and its
  // column tells which shape kept it.
  raster::fillBox(buffer, 0, 0, 1, 1, 0xAB000000u | kInk);
  raster::drawLine(buffer, 1, 0, 1, 0, 0x12000000u | kInk);
  raster::fillCircle(buffer, 2, 0, 0, 0x80000000u | kInk);
  EXPECT_EQ(picture(buffer), (std::vector<std::string>{"###.", "....", "...."}));
  // (3,2) is the last pixel of a 4 by 3 buffer; x equal to the width is already outside, as is a
  // negative y.
  EXPECT_TRUE(raster::contains(buffer, 3, 2));
  EXPECT_FALSE(raster::contains(buffer, 4, 0));
  EXPECT_FALSE(raster::contains(buffer, 0, -1));
}

}  // namespace
