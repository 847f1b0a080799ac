// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files in and out, and the user's state folder. GUI thread or a
// helper thread; never the audio or MIDI thread (these block on the disk).
//
// A save never leaves half a file: the text goes into a new file beside the
// old one ("x.sonaquill" -> ".x.sonaquill.tmp-4711-1", the name cut short
// when a long one would not leave room), is flushed to the disk, and only
// then renamed over the old name, which the system does in one step. A crash
// before the rename leaves the old file as it was (and the new one, which
// removeStaleTemporaries clears later); a failure (a read-only folder, a full
// disk) removes the new file and says why.
// Messages are sentences about the file without its name: the caller names it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/plain_file.h"  // the reading half: readWholeFile, openPlainFile

// Writes contents under path through a temporary file in the same folder,
// flushed (fsync) before the rename. A file that was there keeps its
// permissions; a symbolic link keeps pointing where it did, at the new text
// (a dangling link too: the file it names is made). A file whose mode says
// read-only is refused, for root as well, as editors do.
Status writeFileSafely(const std::string& path, std::string_view contents);
// Removes the temporary files that saves of path left behind when their
// process was killed before the rename (its process no longer runs); a save
// in progress in another process is left alone. How many were removed.
int removeStaleTemporaries(const std::string& path);

// The lock on path (a file made when missing) that one holder at a time has,
// taken without waiting: the descriptor that holds it until releaseFileLock,
// or until the process ends however it ends (a crash too); -1 while another
// holder has it (another process, or another descriptor in this one); a
// failure when the file cannot be opened or locked.
Result<int> tryLockFile(const std::string& path);
void releaseFileLock(int fd);

// $XDG_STATE_HOME/sonaquill, or ~/.local/state/sonaquill when that variable is
// unset, empty or not an absolute path (the XDG rule); created with its
// missing parents (mode 0700) when it does not exist. No trailing slash.
Result<std::string> stateFolder();
// The same path from the two variables' values (null: unset), without
// touching the disk; empty when neither gives a home.
std::string stateFolderPath(const char* xdgStateHome, const char* home);
// Creates path and its missing parents, mode 0700; ok when it exists as a
// folder. A failure names the folder that cannot be made and why ("permission
// denied, the folder /home/ann/.local cannot be written to.").
Status makeFolders(const std::string& path);
