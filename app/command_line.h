// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, read before any window or library exists: what the
// program is asked to do, the instrument file to open and the toolkit's own
// options, which go on to the toolkit in their order. Pure; any thread.
//
// Example: `sonaquill -style Fusion bell.sonaquill` runs with the file
// "bell.sonaquill" and the toolkit arguments "-style", "Fusion";
// `sonaquill --version` prints "sonaquill 1.01"; `sonaquill -x` is refused
// with one line for standard error and exit code 2.
#pragma once

#include <string>
#include <vector>

enum class CommandAction { Run, Help, Version, Refuse };

struct CommandLine {
  CommandAction action = CommandAction::Run;
  std::string file;                           // Run: the instrument file to open; empty for none
  std::vector<std::string> toolkitArguments;  // Run: the toolkit's options with their values
  std::string refusal;                        // Refuse: one line, ending with a newline
};

// Exit codes: a wrong command line, as the shell's built-ins use it.
constexpr int kCommandLineRefusedExitCode = 2;

CommandLine readCommandLine(const std::vector<std::string>& arguments);  // without the program's name
std::string usageText();
std::string versionText();  // "sonaquill 1.01\n"
