// SPDX-License-Identifier: GPL-3.0-or-later
// Our pixel buffers as Qt images and back. GUI thread.
#include "platform/gui_qt_pixels.h"

namespace gui {

// Copies pixels between our buffers, which hold red in the lowest byte, and Qt's 32-bit images,
// which hold blue there. Both directions go row by row, since Qt places its own rows while ours
// follow each other without gaps. Pure red 0x0000FF becomes 0xFFFF0000 for Qt, and comes back as
// 0x0000FF.
QImage toQImage(const raster::PixelBuffer& buffer) {
  QImage image(buffer.width, buffer.height, QImage::Format_RGB32);
  for (int y = 0; y < buffer.height; ++y) {
    const uint32_t* source = buffer.pixels.data() + static_cast<size_t>(y) * buffer.width;
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < buffer.width; ++x) {
      uint32_t bgr = source[x];
      line[x] = qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                     static_cast<int>((bgr >> 16) & 0xFF));
    }
  }
  return image;
}

raster::PixelBuffer fromQImage(const QImage& image) {
  // Any other format is converted first, because the loop reads each row as 32-bit QRgb values.
  QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  raster::PixelBuffer buffer = raster::makePixelBuffer(rgb.width(), rgb.height(), 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uint32_t* target = buffer.pixels.data() + static_cast<size_t>(y) * buffer.width;
    for (int x = 0; x < rgb.width(); ++x) {
      QRgb value = line[x];
      target[x] = static_cast<uint32_t>(qRed(value)) | (static_cast<uint32_t>(qGreen(value)) << 8) |
                  (static_cast<uint32_t>(qBlue(value)) << 16);
    }
  }
  return buffer;
}

}  // namespace gui
