// SPDX-License-Identifier: GPL-3.0-or-later
// Our pixel buffers as Qt images and back, for showing, dragging and dropping
// them. GUI thread. The colours survive both ways exactly: 0x00BBGGRR becomes
// the opaque Qt colour with the same red, green and blue, and back.
#pragma once

#include <QImage>

#include "platform/raster.h"

namespace gui {

QImage toQImage(const raster::PixelBuffer& buffer);  // Format_RGB32
// Any image Qt can convert to RGB32 (an alpha channel is dropped the way Qt drops it).
raster::PixelBuffer fromQImage(const QImage& image);

}  // namespace gui
