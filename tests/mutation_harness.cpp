// SPDX-License-Identifier: GPL-3.0-or-later
// The mutants of tests/mutation_harness.h. The structure steps find the JSON
// values of the text with a small scanner of their own (byte spans of each
// value and member) and splice the text, so no step costs a parse and a
// write of the whole document.
#include "mutation_harness.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <random>
#include <string_view>

namespace mutation {
namespace {

namespace NodeKind {
constexpr int Object = 0, Array = 1, String = 2, Number = 3, Literal = 4;
}
using Node = ValueSpan;

// Spans of every value of a JSON text; false when the text is not JSON this
// scanner understands (then only byte steps apply).
class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}
  bool scan(std::vector<Node>& nodes) {
    nodes_ = &nodes;
    nodes.clear();
    skipSpace();
    if (!value(-1, p_)) return false;
    skipSpace();
    return p_ == t_.size();
  }

 private:
  std::string_view t_;
  size_t p_ = 0;
  int depth_ = 0;
  std::vector<Node>* nodes_ = nullptr;

  void skipSpace() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_;
  }
  bool string() {
    if (p_ >= t_.size() || t_[p_] != '"') return false;
    for (++p_; p_ < t_.size(); ++p_) {
      if (t_[p_] == '\\') {
        ++p_;
      } else if (t_[p_] == '"') {
        ++p_;
        return true;
      }
    }
    return false;
  }
  bool value(int parent, size_t start) {
    if (p_ >= t_.size() || ++depth_ > 64) return false;
    const int self = static_cast<int>(nodes_->size());
    nodes_->push_back(Node{start, p_, 0, NodeKind::Literal, parent, -1, -1});
    const char c = t_[p_];
    int kind;
    if (c == '{' || c == '[') {
      kind = c == '{' ? NodeKind::Object : NodeKind::Array;
      const char close = c == '{' ? '}' : ']';
      ++p_;
      skipSpace();
      int last = -1;
      if (p_ < t_.size() && t_[p_] == close) {
        ++p_;
      } else {
        for (;;) {
          const size_t memberStart = p_;
          if (kind == NodeKind::Object) {
            if (!string()) return false;
            skipSpace();
            if (p_ >= t_.size() || t_[p_] != ':') return false;
            ++p_;
            skipSpace();
          }
          const int child = static_cast<int>(nodes_->size());
          if (!value(self, memberStart)) return false;
          (*nodes_)[child].previous = last;
          if (last >= 0) (*nodes_)[last].next = child;
          last = child;
          skipSpace();
          if (p_ < t_.size() && t_[p_] == ',') {
            ++p_;
            skipSpace();
            continue;
          }
          if (p_ < t_.size() && t_[p_] == close) {
            ++p_;
            break;
          }
          return false;
        }
      }
    } else if (c == '"') {
      kind = NodeKind::String;
      if (!string()) return false;
    } else {
      kind = (c == '-' || (c >= '0' && c <= '9')) ? NodeKind::Number : NodeKind::Literal;
      while (p_ < t_.size() && std::string_view(",]} \n\r\t").find(t_[p_]) == std::string_view::npos) ++p_;
    }
    (*nodes_)[self].kind = kind;
    (*nodes_)[self].end = p_;
    --depth_;
    return true;
  }
};

// Numbers as a file can spell them that test the reader's limits.
constexpr std::array<const char*, 26> kExtremeNumbers = {
    "0", "-0", "-0.0", "1e308", "-1e308", "1.7976931348623157e308", "1e309", "1e999", "-1e999", "5e-324",
    "4e-324", "1e-400", "2.2250738585072009e-308", "9223372036854775807", "-9223372036854775808",
    "18446744073709551615", "18446744073709551616", "-9223372036854775809", "10.000000000000002", "1E2",
    "0.1e1", "123456789012345678901234567890", "1e15", "-1", "257", "2147483648"};
// Values of every type, for a value swapped for another kind.
constexpr std::array<const char*, 14> kOtherValues = {
    "null", "true", "false", "\"\"", "\"NaN\"", "\"Infinity\"", "\"-Infinity\"", "\"1.5\"", "[]", "{}",
    "[0.0, 1.0]", "{\"x\": 1}", "\"sonaquill-instrument\"", "\"rendered\""};
constexpr std::array<char, 16> kTellingBytes = {'\0', '\xff', '"', '[', ']', '{', '}', ',', ':', '-', '.',
                                                'e', '0', '9', '\\', ' '};

class MutantBuilder {
 public:
  MutantBuilder(std::string text, const std::vector<Node>& spans, uint64_t seed)
      : text_(std::move(text)), seedSpans_(&spans), rng_(seed) {}

  void step() {
    // Structure steps while the text is still JSON, a byte step otherwise or
    // by chance. The first step works on the seed, whose values are known.
    const bool structured = pick(3) != 0;
    if (structured && steps_.empty() && seedSpans_->size() > 1) {  // no step noted: the text is the seed
      structureStep(*seedSpans_);
      return;
    }
    std::vector<Node> nodes;
    if (structured && Scanner(text_).scan(nodes) && nodes.size() > 1) {
      structureStep(nodes);
    } else {
      byteStep();
    }
  }

  std::string text_;
  std::string steps_;

 private:
  const std::vector<Node>* seedSpans_;
  std::mt19937_64 rng_;

  size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  void note(const std::string& what, size_t at) {
    if (!steps_.empty()) steps_ += "; ";
    steps_ += what + " @" + std::to_string(at);
  }

  void byteStep() {
    const size_t n = text_.size();
    switch (pick(6)) {
      case 0: {  // a bit flipped
        if (n == 0) return;
        const size_t at = pick(n);
        const int bit = static_cast<int>(pick(8));
        text_[at] = static_cast<char>(text_[at] ^ (1 << bit));
        note("flip bit " + std::to_string(bit), at);
        break;
      }
      case 1: {  // a byte set to one that means something to JSON, or any byte
        if (n == 0) return;
        const size_t at = pick(n);
        text_[at] = pick(2) ? kTellingBytes[pick(kTellingBytes.size())] : static_cast<char>(pick(256));
        note("set byte", at);
        break;
      }
      case 2: {  // cut short
        const size_t at = pick(n + 1);
        text_.resize(at);
        note("cut", at);
        break;
      }
      case 3: {  // a range deleted
        const size_t at = pick(n + 1), length = pick(std::min<size_t>(n - at, 64) + 1);
        text_.erase(at, length);
        note("delete " + std::to_string(length), at);
        break;
      }
      case 4: {  // a range duplicated elsewhere
        const size_t from = pick(n + 1), length = pick(std::min<size_t>(n - from, 256) + 1), at = pick(n + 1);
        text_.insert(at, text_.substr(from, length));
        note("duplicate " + std::to_string(length) + " from " + std::to_string(from), at);
        break;
      }
      default: {  // a few random bytes inserted
        const size_t at = pick(n + 1), length = 1 + pick(4);
        std::string bytes;
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(pick(256));
        text_.insert(at, bytes);
        note("insert " + std::to_string(length), at);
        break;
      }
    }
  }

  // Deletes node i with one comma next to it, so the text stays JSON.
  void removeNode(const std::vector<Node>& nodes, size_t i) {
    const Node& node = nodes[i];
    size_t from = node.start, to = node.end;
    if (node.next >= 0) {
      to = nodes[static_cast<size_t>(node.next)].start;
    } else if (node.previous >= 0) {
      from = nodes[static_cast<size_t>(node.previous)].end;
    }
    text_.erase(from, to - from);
  }

  void structureStep(const std::vector<Node>& nodes) {
    const size_t i = 1 + pick(nodes.size() - 1);  // never the document itself
    const Node& node = nodes[i];
    const Node& parent = nodes[static_cast<size_t>(node.parent)];
    switch (pick(5)) {
      case 0:  // a member or a list element removed
        removeNode(nodes, i);
        note(parent.kind == NodeKind::Object ? "remove member" : "remove element", node.start);
        break;
      case 1: {  // a member or element repeated right after itself
        const std::string copy = text_.substr(node.start, node.end - node.start);
        text_.insert(node.end, ", " + copy);
        note(parent.kind == NodeKind::Object ? "repeat member" : "repeat element", node.start);
        break;
      }
      case 2: {  // the value swapped for one of another type
        text_.replace(node.valueStart, node.end - node.valueStart, kOtherValues[pick(kOtherValues.size())]);
        note("swap type", node.valueStart);
        break;
      }
      case 3: {  // a number replaced by an extreme (any value when this is no number)
        std::vector<size_t> numbers;
        for (size_t k = 1; k < nodes.size(); ++k)
          if (nodes[k].kind == NodeKind::Number) numbers.push_back(k);
        const Node& target = numbers.empty() ? node : nodes[numbers[pick(numbers.size())]];
        text_.replace(target.valueStart, target.end - target.valueStart, kExtremeNumbers[pick(kExtremeNumbers.size())]);
        note("extreme number", target.valueStart);
        break;
      }
      default: {  // a list made shorter or longer at its end
        std::vector<size_t> lists;
        for (size_t k = 1; k < nodes.size(); ++k)
          if (nodes[k].kind == NodeKind::Array) lists.push_back(k);
        if (lists.empty()) return;
        const size_t list = lists[pick(lists.size())];
        int last = -1;
        for (size_t k = list + 1; k < nodes.size() && nodes[k].start < nodes[list].end; ++k)
          if (nodes[k].parent == static_cast<int>(list)) last = static_cast<int>(k);
        if (last < 0) return;
        const Node& element = nodes[static_cast<size_t>(last)];
        if (pick(2)) {
          removeNode(nodes, static_cast<size_t>(last));
          note("shorten list", nodes[list].valueStart);
        } else {
          text_.insert(element.end, ", " + text_.substr(element.valueStart, element.end - element.valueStart));
          note("lengthen list", nodes[list].valueStart);
        }
        break;
      }
    }
  }
};

uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

MutantMaker::MutantMaker(Seeds seeds, uint64_t rngSeed) : seeds_(std::move(seeds)), rngSeed_(rngSeed) {
  assert(!seeds_.documents.empty() && seeds_.documents.size() == seeds_.weights.size());
  for (const std::string& document : seeds_.documents) {
    spans_.emplace_back();
    if (!Scanner(document).scan(spans_.back())) spans_.back().clear();  // byte steps only
  }
}

Mutant MutantMaker::make(uint64_t index) const {
  std::mt19937_64 rng(splitMix(rngSeed_ ^ splitMix(index)));
  std::discrete_distribution<size_t> whichSeed(seeds_.weights.begin(), seeds_.weights.end());
  Mutant m;
  m.index = index;
  m.seedIndex = whichSeed(rng);
  MutantBuilder builder(seeds_.documents[m.seedIndex], spans_[m.seedIndex], rng());
  const int stepCount = 1 + static_cast<int>(rng() % 3);
  for (int s = 0; s < stepCount; ++s) builder.step();
  m.text = std::move(builder.text_);
  m.steps = std::move(builder.steps_);
  return m;
}

void forEachMutant(const Seeds& seeds, uint64_t rngSeed, uint64_t first, uint64_t end,
                   const std::function<bool(const Mutant&)>& visit) {
  const MutantMaker maker(seeds, rngSeed);
  for (uint64_t i = first; i < end; ++i) {
    if (!visit(maker.make(i))) return;
  }
}

}  // namespace mutation
