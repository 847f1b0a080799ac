// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the LV2 instrument's manifest.ttl and sonaquill.ttl into a bundle
// folder, its control ports generated from the parameter table (names,
// symbols, ranges, defaults, units, integer, toggle and enumeration
// properties), so that the plugin's description cannot drift from what the
// window and the engine read; and presets.ttl, one preset for each example
// instrument given (its document as the state, its envelope and Play
// settings as the port values). Run by the build.
//   make_turtle BUNDLE_DIR [EXAMPLE.sonaquill ...]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <sstream>
#include <string>
#include <string_view>

#include "core/instrument.h"
#include "core/parameters.h"
#include "plugin/plugin_ports.h"

namespace {

constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// The package's contact (CPACK_PACKAGE_CONTACT), as hosts name the plugin's maintainer.
constexpr const char* kMaintainerName = "Sonaquill developers";
constexpr const char* kMaintainerMail = "sonaquill@example.org";

// The LV2 unit of a table unit; empty for none.
std::string_view lv2Unit(std::string_view unit) {
  if (unit == "ms") return "units:ms";
  if (unit == "%") return "units:pc";
  if (unit == "semitones") return "units:semitone12TET";
  return "";
}

void writeControlPort(std::ostream& out, uint32_t index, const Parameter& p) {
  out << "  [\n"
      << "    a lv2:InputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol \"" << p.symbol << "\" ;\n"
      << "    lv2:name \"" << p.name << "\" ;\n"
      << "    lv2:default " << p.defaultValue << " ;\n"
      << "    lv2:minimum " << p.minimum << " ;\n"
      << "    lv2:maximum " << p.maximum << " ;\n";
  switch (p.kind) {
    case ParameterKind::Slider:
      out << "    lv2:portProperty lv2:integer ;\n";
      break;
    case ParameterKind::Choice:
      out << "    lv2:portProperty lv2:integer, lv2:enumeration ;\n";
      break;
    case ParameterKind::Toggle:
      out << "    lv2:portProperty lv2:integer, lv2:toggled ;\n";
      break;
  }
  // A host lists these where it shows the values in words (a menu of an enumeration).
  for (const ParameterChoice& choice : p.choices)
    out << "    lv2:scalePoint [ rdfs:label \"" << choice.label << "\" ; rdf:value " << choice.value << " ] ;\n";
  if (std::string_view unit = lv2Unit(p.unit); !unit.empty()) out << "    units:unit " << unit << " ;\n";
  out << "  ]";
}

std::string pluginDescription() {
  std::ostringstream out;
  out << kPrefixes << "<" << kInstrumentFileUri << ">\n"
      << "  a lv2:Parameter ;\n"
      << "  rdfs:label \"Instrument file\" ;\n"
      << "  rdfs:comment \"A .sonaquill file: its slots, timeline and waveform editor replace the instrument's.\" ;\n"
      << "  rdfs:range atom:Path .\n\n"
      << "<" << kDocumentUri << ">\n"
      << "  a rdf:Property ;\n"
      << "  rdfs:label \"Instrument document\" ;\n"
      << "  rdfs:comment \"The whole instrument file (.sonaquill) as text: the state a host saves.\" ;\n"
      << "  rdfs:range atom:String .\n\n"
      << "<" << kPluginUri << ">\n"
      << "  a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n"  // the project a maintainer maintains
      << "  doap:name \"Sonaquill\" ;\n"
      << "  doap:license <http://usefulinc.com/doap/licenses/gpl> ;\n"
      // Hosts name the plugin's maker from this ("Sonaquill (by ...)" in Ardour's window title).
      << "  doap:maintainer [\n"
      << "    a foaf:Person ;\n"
      << "    foaf:name \"" << kMaintainerName << "\" ;\n"
      << "    foaf:mbox <mailto:" << kMaintainerMail << ">\n"
      << "  ] ;\n"
      << "  rdfs:comment \"A harmonic morph synthesizer: one drawn cycle a keyframe, morphed along a timeline.\" ;\n"
      << "  lv2:minorVersion 2 ;\n"
      << "  lv2:microVersion 0 ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable, work:schedule, log:log ;\n"
      << "  lv2:extensionData state:interface, work:interface ;\n"
      << "  patch:writable <" << kInstrumentFileUri << "> ;\n"
      << "  ui:ui <" << kWindowUri << "> ;\n"
      << "  lv2:port [\n"
      << "    a lv2:InputPort, atom:AtomPort ;\n"
      << "    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports midi:MidiEvent, patch:Message ;\n"
      << "    lv2:designation lv2:control ;\n"
      << "    lv2:index " << kMidiInPort << " ;\n"
      << "    lv2:symbol \"midi_in\" ;\n"
      << "    lv2:name \"MIDI In\"\n"
      << "  ] , [\n"
      << "    a lv2:OutputPort, lv2:AudioPort ;\n"
      << "    lv2:index " << kOutputPort << " ;\n"
      << "    lv2:symbol \"out\" ;\n"
      << "    lv2:name \"Out\"\n"
      << "  ] ,\n";
  for (uint32_t i = 0; i < kPortParameters.size(); ++i) {
    writeControlPort(out, kFirstParameterPort + i, parameter(kPortParameters[i]));
    out << (i + 1 < kPortParameters.size() ? " ,\n" : " .\n");
  }
  return out.str();
}

// An example instrument as a preset.
struct Preset {
  std::string uri, label, document;
  Instrument instrument;
};

// A Turtle long string ("""...""") of any text.
std::string longString(const std::string& text) {
  std::string out = "\"\"\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"\"\"";
}

std::string presetDescriptions(const std::vector<Preset>& presets) {
  std::ostringstream out;
  out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
  for (const Preset& p : presets) {
    out << "\n<" << p.uri << ">\n"
        << "  a pset:Preset ;\n"
        << "  lv2:appliesTo <" << kPluginUri << "> ;\n"
        << "  rdfs:label \"" << p.label << "\" ;\n";
    for (ParameterId id : kPortParameters)
      out << "  lv2:port [ lv2:symbol \"" << parameter(id).symbol << "\" ; pset:value " << parameterValueIn(p.instrument, id)
          << ".0 ] ;\n";  // a port's value is a number with decimals
    out << "  state:state [ <" << kDocumentUri << "> " << longString(p.document) << " ] .\n";
  }
  return out.str();
}

std::string manifest(const std::vector<Preset>& presets) {
  std::ostringstream out;
  out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << kPluginUri << ">\n"
      << "  a lv2:Plugin ;\n"
      << "  lv2:binary <" << kPluginBinary << "> ;\n"
      << "  rdfs:seeAlso <sonaquill.ttl> .\n\n"
      // The window shares its instance's record (instance access) and reaches
      // it through the plugin's own extension data (data access).
      << "<" << kWindowUri << ">\n"
      << "  a ui:X11UI ;\n"
      << "  ui:binary <" << kWindowBinary << "> ;\n"
      << "  lv2:requiredFeature ui:idleInterface, <http://lv2plug.in/ns/ext/instance-access>,\n"
      << "    <http://lv2plug.in/ns/ext/data-access> ;\n"
      << "  lv2:optionalFeature ui:resize, ui:noUserResize, <http://lv2plug.in/ns/ext/urid#map> ;\n"
      << "  lv2:extensionData ui:idleInterface .\n";
  for (const Preset& p : presets)
    out << "\n<" << p.uri << ">\n"
        << "  a pset:Preset ;\n"
        << "  lv2:appliesTo <" << kPluginUri << "> ;\n"
        << "  rdfs:seeAlso <presets.ttl> .\n";
  return out.str();
}

// The example files as presets; false (and a message) for one that does not read.
bool readPresets(int count, char** paths, std::vector<Preset>& presets) {
  for (int i = 0; i < count; ++i) {
    std::ifstream file(paths[i], std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    Result<Instrument> in = readInstrument(text.str());
    if (!file || !in.ok()) {
      std::fprintf(stderr, "make_turtle: %s: %s\n", paths[i], in.ok() ? "cannot be read" : in.error().c_str());
      return false;
    }
    const std::string stem = std::filesystem::path(paths[i]).stem().string();
    presets.push_back({std::string(kPresetUriPrefix) + stem, exampleTitle(paths[i]), text.str(), in.value()});
  }
  return true;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::fprintf(stderr, "make_turtle: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_turtle BUNDLE_DIR [EXAMPLE.sonaquill ...]\n");
    return 2;
  }
  const std::string bundle = argv[1];
  std::vector<Preset> presets;
  if (!readPresets(argc - 2, argv + 2, presets)) return 1;
  return writeFile(bundle + "/manifest.ttl", manifest(presets)) &&
                 writeFile(bundle + "/sonaquill.ttl", pluginDescription()) &&
                 writeFile(bundle + "/presets.ttl", presetDescriptions(presets))
             ? 0
             : 1;
}
