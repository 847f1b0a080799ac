// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: --help and --version answer without a display; the
// toolkit's options are recognised by the platform layer and passed on; any
// other argument starting with "-" is refused; the first other argument is
// the instrument file (further ones are ignored, as a file manager passes one).
#include "app/command_line.h"

#include "core/program_version.h"
#include "platform/gui.h"

namespace {

CommandLine refuse(const std::string& why) {
  CommandLine line;
  line.action = CommandAction::Refuse;
  line.refusal = "sonaquill: " + why + " (sonaquill --help lists the options)\n";
  return line;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      if (line.file.empty()) line.file = argument;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      return CommandLine{CommandAction::Help, {}, {}, {}};
    } else if (argument == "--version") {
      return CommandLine{CommandAction::Version, {}, {}, {}};
    } else {
      const int values = gui::toolkitOptionValues(argument);
      if (values < 0) return refuse("unknown option \"" + argument + "\"");
      if (i + values >= arguments.size()) return refuse("the option \"" + argument + "\" needs a value");
      for (int v = 0; v <= values; ++v) line.toolkitArguments.push_back(arguments[i + v]);
      i += values;
    }
  }
  return line;
}

std::string usageText() {
  return "Usage: sonaquill [QT-OPTION...] [FILE]\n"
         "Draw a waveform cycle and play its harmonics, morphing from slot to slot.\n"
         "FILE is an instrument file (.sonaquill), opened once the window shows.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "  --             every later argument is a file name\n"
         "\n"
         "Qt's own options reach the toolkit, for example -platform NAME, -style NAME,\n"
         "-stylesheet FILE, -display DISPLAY, -geometry GEOMETRY and -reverse.\n"
         "The manual page sonaquill(1) tells more.\n";
}

std::string versionText() { return std::string("sonaquill ") + kProgramVersion + "\n"; }
