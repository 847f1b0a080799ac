// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's handlers. GUI thread.
//
// Open reads, checks and only then puts the instrument in place, so a refused
// file changes nothing. The caption names the file the window was opened
// from or last saved to; New and Reopen Last Session leave no file named, an
// import of a wave the one named before. Each is a step of the Edit menu;
// an Open's step names the file, and the window after it is as saved.
#include "app/file_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/examples_menu.h"
#include "app/instrument_session.h"
#include "app/last_session.h"
#include "app/undo_steps.h"
#include "app/window_caption.h"
#include "core/instrument.h"
#include "core/state.h"
#include "core/work_progress.h"
#include "editor/analysis.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "editor/window_morph.h"
#include "engine/voice.h"
#include "morph/keyframes.h"
#include "morph/wavetable.h"
#include "platform/gui.h"
#include "platform/wav_file.h"

namespace {

constexpr const char* kInstrumentFilter = "Sonaquill instruments (*.sonaquill)";
constexpr const char* kWaveFilter = "WAV files (*.wav)";
constexpr const char* kWaveSuffix = ".wav";  // in any case, as the drop's filter takes it
// A wavetable of 256 frames of 2048 32-bit samples takes 2 MB; a long
// recording taken for a wavetable may be far larger, but not this large.
constexpr size_t kMaxWaveFileBytes = size_t{256} << 20;


// Whether a name ends in suffix, in any case ("X.Wav" is a WAV).
bool endsWithCaseBlind(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void complain(const char* title, const std::string& path, const char* failed, const std::string& why) {
  const std::string text = "\"" + fileName(path) + "\" " + failed + ".\r" + why;
  gui::messageBox(title, text.c_str());
}

void setOpenFile(AppState& s, const std::string& path) {
  s.instrumentPath = path;
  s.captionPath = path;
  showWindowCaption(s);
}

// The name asked for; the answer comes as a FileChosen event of kSaveAsItem.
void saveAs() { gui::chooseFileToSave(kSaveAsItem, "Save As", kInstrumentFilter, "sonaquill"); }

// The eight frames of a wavetable, each analysed as a cycle and kept as a store keeps it.
Instrument withWavetableSlots(const AppState& s, const WaveImport& wave) {
  Instrument in = captureInstrument(s);
  auto scratch = std::make_unique<AppState>();
  for (int n = 1; n <= kSlotCount; ++n) {
    scratch->waveTable = wave.cycles[static_cast<size_t>(n - 1)].table;
    analyzeHarmonics(*scratch, AnalysisSource::Table);
    editKeyframes(*scratch, KeyframeEdit::Store, n);
    InstrumentSlot slot{};
    const HarmonicSet& set = *scratch->keyframes[n];
    for (int h = 0; h < kHarmonicCount; ++h) slot[h] = {set.amplitude[h], set.sine[h], set.cosine[h]};
    in.slots[n - 1] = slot;
  }
  return in;
}

// One cycle into the editor as a rendered sketch gives it: the table, its
// analysis, the resynthesised cycle and the spectrum.
void importCycleIntoEditor(AppState& s, const CycleTable& cycle) {
  s.editorMode = EditorMode::Rendered;
  s.pickupPending = false;
  s.drawnPoints.clear();
  s.waveTable = cycle.table;
  gui::setWidgetEnabled(kLogCheckBox, true);
  analyzeHarmonics(s, AnalysisSource::Table);
  resynthesize(s, 1);
  drawSpectrum(s);
  gui::setWidgetEnabled(kRenderButton, false);
}

}  // namespace

void buildFileMenu(FileMenuKind kind) {
  if (!gui::createMenu("File")) return;
  gui::addMenuItem(kNewItem, "New");
  gui::addMenuItemWithShortcut(kOpenItem, "Open\u2026", "Ctrl+O");
  gui::addMenuItemWithShortcut(kSaveItem, "Save", "Ctrl+S");
  gui::addMenuItemWithShortcut(kSaveAsItem, "Save As\u2026", "Ctrl+Shift+S");
  if (kind == FileMenuKind::Program) gui::addMenuItem(kReopenItem, "Reopen Last Session");
  buildExamplesMenu();
  gui::addMenuSeparator();
  gui::addMenuItem(kExportItem, "Export Wavetable\u2026");
  gui::addMenuItem(kImportItem, "Import Wave\u2026");
  gui::setMenuItemEnabled(kExportItem, false);
  gui::acceptFileDrops({kInstrumentSuffix, kWaveSuffix});
}

void updateFileMenu(const AppState& s) { gui::setMenuItemEnabled(kExportItem, s.keyframeCount > 0); }

bool openFile(AppState& s, const std::string& path) {
  const Status opened = openInstrumentFile(s, path);
  if (!opened.ok()) {
    complain("Open", path, "cannot be opened", opened.error());
    return false;
  }
  setOpenFile(s, path);
  nameStep(s, "Open " + fileName(path), true, true);
  return true;
}

bool saveFile(AppState& s, const std::string& path) {
  const Status saved = saveInstrumentFile(s, path);
  if (!saved.ok()) {
    complain("Save", path, "cannot be saved", saved.error());
    return false;
  }
  setOpenFile(s, path);
  noteSaved(s);
  showWindowCaption(s);
  return true;
}

bool exportWavetableFile(AppState& s, const std::string& path) {
  if (s.keyframeCount == 0) return false;
  const WavetableExport table = exportWavetable(morphViewOfState(s));
  const Status written = writeWavetableFile(path, table.samples, kSampleRate, kWavetableFrameLength);
  if (!written.ok()) {
    complain("Export Wavetable", path, "cannot be written", written.error());
    return false;
  }
  if (table.scale < 1.0) {
    char text[160];
    std::snprintf(text, sizeof text, "The morph peaks at %.4g, so the wavetable was scaled down by %.4g to stay within -1..+1.",
                  table.peak, table.scale);
    const std::string message = "\"" + fileName(path) + "\" was written.\r" + text;
    gui::messageBox("Export Wavetable", message.c_str());
  }
  return true;
}

namespace {

// The file read and reduced on a helper thread while the window waits with
// a progress box; the failure's sentence, or kImportCancelled.
Result<WaveImport> importWaveInBackground(const std::string& path) {
  WorkProgress progress;
  Result<WaveImport> imported = Failure{kImportCancelled};
  std::thread worker([&] {
    Result<std::unique_ptr<WaveReader>> reader = openWaveFile(path, kMaxWaveFileBytes);
    imported = reader.ok() ? importWave(*reader.value(), &progress) : Result<WaveImport>(Failure{reader.error()});
    progress.finished.store(true, std::memory_order_release);
  });
  const std::string text = "Importing \"" + fileName(path) + "\"\u2026";
  gui::waitWithProgress("Import Wave", text.c_str(), progress);
  worker.join();
  if (progress.cancelRequested.load()) return Failure{kImportCancelled};
  return imported;
}

}  // namespace

bool importWaveFile(AppState& s, const std::string& path) {
  const Result<WaveImport> imported = importWaveInBackground(path);
  if (!imported.ok()) {
    if (imported.error() != kImportCancelled) complain("Import Wave", path, "cannot be imported", imported.error());
    return false;
  }
  if (imported.value().wavetable) {
    // The slots' harmonics come from tables within -1..+1, so they are
    // finite; checked all the same before they reach the window.
    const Instrument in = withWavetableSlots(s, imported.value());
    const Status valid = validateInstrument(in);
    if (!valid.ok()) {
      complain("Import Wave", path, "cannot be imported", valid.error());
      return false;
    }
    applyInstrument(s, in);
  } else {
    importCycleIntoEditor(s, imported.value().cycles.front());
  }
  return true;
}

void handleFileMenuItem(AppState& s, int item) {
  switch (item) {
    case kNewItem:
      applyInstrument(s, Instrument{});
      setOpenFile(s, "");
      break;
    case kOpenItem: gui::chooseFileToOpen(kOpenItem, "Open", kInstrumentFilter); break;
    case kSaveItem:
      if (s.instrumentPath.empty()) {
        saveAs();
      } else {
        saveFile(s, s.instrumentPath);
      }
      break;
    case kSaveAsItem: saveAs(); break;
    case kReopenItem: {
      const Result<std::string> path = lastSessionPath();
      const Status opened = path.ok() ? openInstrumentFile(s, path.value()) : Status{Failure{path.error()}};
      if (!opened.ok()) {
        complain("Reopen Last Session", kLastSessionFileName, "cannot be opened", opened.error());
      } else {
        setOpenFile(s, "");  // the last session is no file of the person's: Save asks for a name
      }
      break;
    }
    case kExportItem:
      if (s.keyframeCount > 0) gui::chooseFileToSave(kExportItem, "Export Wavetable", kWaveFilter, "wav");
      break;
    case kImportItem: gui::chooseFileToOpen(kImportItem, "Import Wave", kWaveFilter); break;
    default: break;
  }
}

void handleChosenFile(AppState& s, const gui::Event& e) {
  const std::string path = gui::chosenFilePath(e);
  if (path.empty()) return;
  switch (e.object) {
    case kOpenItem: openFile(s, path); break;
    case kSaveAsItem: saveFile(s, path); break;
    case kExportItem: exportWavetableFile(s, path); break;  // refuses when the slots were cleared meanwhile
    case kImportItem: importWaveFile(s, path); break;
    default: break;
  }
}

void handleFileDrop(AppState& s, const gui::Event& e) {
  const std::string path = gui::droppedFilePath(e);
  if (path.empty()) return;
  if (endsWithCaseBlind(path, kWaveSuffix)) {
    importWaveFile(s, path);
  } else {
    openFile(s, path);
  }
}

void openAtStart(AppState& s, const std::string& path) {
  s.startFile = path;
  if (!path.empty()) gui::postCustomEvent(kOpenAtStartCode, nullptr);
}

void handleOpenAtStart(AppState& s) {
  const std::string path = std::move(s.startFile);
  s.startFile.clear();
  // The window starts as the file holds it: there is nothing before it to go back to.
  if (!path.empty() && openFile(s, path)) forgetSteps(s);
}

// An example opens like File > Open; Save then asks for a name of the person's own.
void handleExamplesMenuItem(AppState& s, int item) {
  const std::vector<std::string> paths = exampleInstrumentPaths();
  const size_t index = static_cast<size_t>(item - kFirstExampleItem);
  if (item < kFirstExampleItem || index >= paths.size()) return;
  if (openFile(s, paths[index])) s.instrumentPath.clear();
}
