// SPDX-License-Identifier: GPL-3.0-or-later
// The outcome of an operation that can fail for reasons outside the program
// (a file, a folder, a disk, a document somebody wrote): the value, or one
// sentence that tells a person what is wrong. Nothing is thrown across our
// operations; the caller shows the sentence (a message box, a status text).
//
// Example: readWholeFile("/tmp") gives a Result<std::string> whose ok() is
// false and whose error() reads "This is a folder, not a file."; the caller
// puts the file's name in front of it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

// What an operation returns when it fails: the sentence for a person.
struct Failure {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as a Failure does
  Result(Failure failure) : error_(std::move(failure.message)) {
    assert(!error_.empty() && "a failure says what went wrong");
  }

  bool ok() const { return value_.has_value(); }
  T& value() {
    assert(ok() && "value of a failed result");
    return *value_;
  }
  const T& value() const {
    assert(ok() && "value of a failed result");
    return *value_;
  }
  const std::string& error() const { return error_; }  // empty when ok()

 private:
  std::optional<T> value_;
  std::string error_;
};

// The value of an operation that only succeeds or fails (a write, a check).
struct Done {};
using Status = Result<Done>;
inline Status succeeded() { return Done{}; }
