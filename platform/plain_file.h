// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file, bounded: the one reader of every file the program
// and the LV2 instrument open. Free of Qt, so that the instrument's module
// links it too. Any thread but the audio and MIDI threads (it reads the disk).
//
// What a person or a host may name is refused before a byte is read: a
// folder, a pipe (which would wait for a writer for ever), a device
// (/dev/zero has no end), a link that leads in a circle, a file over the
// limit (a sparse 1 GB file would be 1 GB of memory). A file that grows
// while it is read is refused once it passes the limit, so no read takes
// more than the limit and a page. Messages are sentences about the file
// without its name: the caller names it.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"

// The file's bytes; refused when it is larger than maxBytes, a folder, not a
// plain file (a pipe would block), missing or unreadable.
Result<std::string> readWholeFile(const std::string& path, size_t maxBytes);
// The same checks, and the file open for reading: the caller closes the descriptor.
Result<int> openPlainFile(const std::string& path, size_t maxBytes);
