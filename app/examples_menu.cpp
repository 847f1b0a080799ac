// SPDX-License-Identifier: GPL-3.0-or-later
// File > Examples. The list is read from the folder again when an item is
// chosen: the folder is the program's own, and its files do not change while
// it runs, so item n stays the n-th file.
#include "app/examples_menu.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/state.h"
#include "platform/gui.h"

namespace {

constexpr const char* kExamplesFolder = "share/sonaquill/examples";
constexpr size_t kMaxExamples = kLastExampleItem - kFirstExampleItem + 1;

std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

std::vector<std::string> exampleInstrumentPaths() { return exampleInstrumentPathsBeside(programFolder().string()); }

std::vector<std::string> exampleInstrumentPathsBeside(const std::string& programFolder) {
  std::vector<std::string> paths;
  if (programFolder.empty()) return paths;
  const std::filesystem::path folder(programFolder);
  for (const std::filesystem::path& candidate : {folder / kExamplesFolder, folder.parent_path() / kExamplesFolder}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(candidate, error)) {
      if (entry.is_regular_file(error) && entry.path().extension() == kInstrumentSuffix)
        paths.push_back(entry.path().string());
    }
    if (!paths.empty()) break;
  }
  std::sort(paths.begin(), paths.end());
  if (paths.size() > kMaxExamples) paths.resize(kMaxExamples);
  return paths;
}

void buildExamplesMenu() {
  const std::vector<std::string> paths = exampleInstrumentPaths();
  if (paths.empty() || !gui::startSubmenu("Examples")) return;
  for (size_t i = 0; i < paths.size(); ++i)
    gui::addMenuItem(kFirstExampleItem + static_cast<int>(i), exampleTitle(paths[i]).c_str());
  gui::endSubmenu();
}
