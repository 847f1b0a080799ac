// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the LV2 instrument's manifest.ttl and sonaquill.ttl into a bundle
// folder, its control ports generated from the parameter table (names,
// symbols, ranges, defaults, units, integer, toggle and enumeration
// properties), so that the plugin's description cannot drift from what the
// window and the engine read. Run by the build.
//   make_turtle BUNDLE_DIR
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/parameters.h"
#include "plugin/plugin_ports.h"

namespace {

constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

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
      for (int32_t choice : p.choices)
        out << "    lv2:scalePoint [ rdfs:label \"" << choice << "\" ; rdf:value " << choice << " ] ;\n";
      break;
    case ParameterKind::Toggle:
      out << "    lv2:portProperty lv2:integer, lv2:toggled ;\n";
      break;
  }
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
      << "<" << kPluginUri << ">\n"
      << "  a lv2:Plugin, lv2:InstrumentPlugin ;\n"
      << "  doap:name \"Sonaquill\" ;\n"
      << "  doap:license <http://usefulinc.com/doap/licenses/gpl> ;\n"
      << "  rdfs:comment \"A harmonic morph synthesizer: one drawn cycle a keyframe, morphed along a timeline.\" ;\n"
      << "  lv2:minorVersion 2 ;\n"
      << "  lv2:microVersion 0 ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable, work:schedule, log:log ;\n"
      << "  lv2:extensionData state:interface, work:interface ;\n"
      << "  patch:writable <" << kInstrumentFileUri << "> ;\n"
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

std::string manifest() {
  std::ostringstream out;
  out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
      << "<" << kPluginUri << ">\n"
      << "  a lv2:Plugin ;\n"
      << "  lv2:binary <" << kPluginBinary << "> ;\n"
      << "  rdfs:seeAlso <sonaquill.ttl> .\n";
  return out.str();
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_turtle BUNDLE_DIR\n");
    return 2;
  }
  const std::string bundle = argv[1];
  return writeFile(bundle + "/manifest.ttl", manifest()) && writeFile(bundle + "/sonaquill.ttl", pluginDescription())
             ? 0
             : 1;
}
