// SPDX-License-Identifier: GPL-3.0-or-later
// Sonaquill: draw a cycle, store harmonic keyframes, play them morphing.
// `sonaquill FILE` opens the instrument file FILE once the window shows;
// --help and --version answer without a window. Exit code 0, or 2 for a
// command line that is refused.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  const CommandLine line = readCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (line.action) {
    case CommandAction::Help: std::fputs(usageText().c_str(), stdout); return 0;
    case CommandAction::Version: std::fputs(versionText().c_str(), stdout); return 0;
    case CommandAction::Refuse: std::fputs(line.refusal.c_str(), stderr); return kCommandLineRefusedExitCode;
    case CommandAction::Run: break;
  }
  return runProgram(line.file.empty() ? nullptr : line.file.c_str(), line.toolkitArguments);
}
