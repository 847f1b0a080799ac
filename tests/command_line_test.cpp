// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as main reads it: one table of argument lists and what
// they ask for, the file they name and the toolkit options passed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/program_version.h"

namespace {

using Arguments = std::vector<std::string>;

// Each row is read on its own, and all four results are compared, so a row also fixes what must
// stay empty. Help and Version drop the file: "tune.sonaquill --version" expects Version with no
// file. A "--version" ahead of "--bogus" still wins, while after "--" even "--help" is a file
// name.
TEST(CommandLine, ArgumentLists) {
  // The rows fill these fields by position, so a new field or a changed order means changing every
  // row.
  const struct {
    Arguments arguments;
    CommandAction action;
    std::string file;
    Arguments toolkit;
  } cases[] = {
      {{}, CommandAction::Run, "", {}},
      {{"tune.sonaquill"}, CommandAction::Run, "tune.sonaquill", {}},
      {{"a.sonaquill", "b.sonaquill"}, CommandAction::Run, "a.sonaquill", {}},  // a file manager passes one
      {{"-"}, CommandAction::Run, "-", {}},
      {{"--", "-odd.sonaquill"}, CommandAction::Run, "-odd.sonaquill", {}},
      {{"--help"}, CommandAction::Help, "", {}},
      {{"-h"}, CommandAction::Help, "", {}},
      {{"tune.sonaquill", "--version"}, CommandAction::Version, "", {}},
      {{"--version", "--bogus"}, CommandAction::Version, "", {}},
      {{"--", "--help"}, CommandAction::Run, "--help", {}},
      {{"-style", "Fusion", "tune.sonaquill"}, CommandAction::Run, "tune.sonaquill", {"-style", "Fusion"}},
      {{"-platform", "offscreen", "--style=Fusion", "-reverse"}, CommandAction::Run, "", {"-platform", "offscreen", "--style=Fusion", "-reverse"}},
      {{"--platform", "xcb", "-display", ":3", "-geometry", "800x400"}, CommandAction::Run, "", {"--platform", "xcb", "-display", ":3", "-geometry", "800x400"}},
      {{"-style", "tune.sonaquill"}, CommandAction::Run, "", {"-style", "tune.sonaquill"}},  // a value, as Qt reads it
      {{"--bogus"}, CommandAction::Refuse, "", {}},
      {{"-x", "tune.sonaquill"}, CommandAction::Refuse, "", {}},
      {{"-reverse=yes"}, CommandAction::Refuse, "", {}},
      {{"-style"}, CommandAction::Refuse, "", {}},  // its value is missing
      {{"--versions"}, CommandAction::Refuse, "", {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += " " + a;
    // Names the failing row as a typed command, such as "sonaquill -style Fusion"; the lists
    // themselves leave out the program name.
    SCOPED_TRACE("sonaquill" + shown);
    const CommandLine line = readCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.toolkitArguments, c.toolkit);
    if (c.action == CommandAction::Refuse) {
      // With start position 0, rfind can match only at the very beginning, which makes this a
      // prefix check.
      EXPECT_EQ(line.refusal.rfind("sonaquill: ", 0), 0u) << line.refusal;
      // The first newline has to be the last character, so a second line or a missing newline
      // fails.
      EXPECT_EQ(line.refusal.find('\n'), line.refusal.size() - 1) << "one line: " << line.refusal;
    } else {
      EXPECT_EQ(line.refusal, "");
    }
  }
}

TEST(CommandLine, TheRefusalNamesTheArgument) {
  // The escaped quotes are part of the search: the message must show the argument in quotation
  // marks.
  EXPECT_NE(readCommandLine({"--bogus"}).refusal.find("\"--bogus\""), std::string::npos);
  EXPECT_NE(readCommandLine({"-style"}).refusal.find("needs a value"), std::string::npos);
}

TEST(CommandLine, VersionAndUsage) {
  EXPECT_EQ(versionText(), std::string("sonaquill ") + kProgramVersion + "\n");
  // The literal pins the number itself, so changing kProgramVersion alone fails here although the
  // line above still passes.
  EXPECT_EQ(versionText(), "sonaquill 1.01\n");
  // Only the first line of the usage text is fixed; what follows may change freely.
  EXPECT_EQ(usageText().rfind("Usage: sonaquill [QT-OPTION...] [FILE]\n", 0), 0u);
}

}  // namespace
