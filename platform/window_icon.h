// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon as PNG bytes, built in from packaging/sonaquill.png by
// cmake/desktop_release.cmake, so the window shows it without a file path.
// Read on the GUI thread when the toolkit starts.
#pragma once

#include <cstddef>

extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;
