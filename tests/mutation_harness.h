// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded mutants of valid documents, for tests that feed a reader everything a
// damaged or hand-edited file can hold. Each mutant comes from one seed
// document by one to three steps: byte steps (a bit flipped, a byte set, the
// text cut, a range deleted or duplicated, bytes inserted) and structure steps
// on the JSON text (a member removed or duplicated, a value swapped for one
// of another type, a number replaced by an extreme, a list made shorter or
// longer). Mutant i depends only on the seed number and i, so a failure
// reports a pair that makeMutant rebuilds alone.
//
// Example: forEachMutant(seeds, 7, 0, 100000, check) calls check 100,000 times;
// a mutant might be seed 1 with "remove member @412; flip bit 3 @90".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mutation {

struct Mutant {
  uint64_t index = 0;      // 0 .. count - 1
  size_t seedIndex = 0;    // which seed document it comes from
  std::string text;        // the mutated document
  std::string steps;       // what was done, for a failure message
};

// The seed documents and how often each is picked (weights, any scale).
struct Seeds {
  std::vector<std::string> documents;
  std::vector<double> weights;
};

// Byte span of one JSON value of a document (and of its member name).
struct ValueSpan {
  size_t start = 0;       // first byte: the member's name for an object member
  size_t valueStart = 0;  // first byte of the value
  size_t end = 0;         // one past the value's last byte
  int kind = 0;           // object, array, string, number, literal
  int parent = -1;        // index of the enclosing value, -1 for the document
  int previous = -1;      // sibling before, -1 for the first
  int next = -1;          // sibling after, -1 for the last
};

// Makes the mutants of a set of seeds; the seeds' values are found once.
class MutantMaker {
 public:
  MutantMaker(Seeds seeds, uint64_t rngSeed);
  Mutant make(uint64_t index) const;
  const Seeds& seeds() const { return seeds_; }

 private:
  Seeds seeds_;
  uint64_t rngSeed_;
  std::vector<std::vector<ValueSpan>> spans_;  // per seed document
};

inline Mutant makeMutant(const Seeds& seeds, uint64_t rngSeed, uint64_t index) {
  return MutantMaker(seeds, rngSeed).make(index);
}

// Calls visit for mutants first .. end - 1, in order, on the calling thread.
// visit returns false to stop early (after enough failures, say).
void forEachMutant(const Seeds& seeds, uint64_t rngSeed, uint64_t first, uint64_t end,
                   const std::function<bool(const Mutant&)>& visit);

}  // namespace mutation
