// The one JSON reader, for text that a page wrote. Every step is linear in
// the text, whatever shape a hostile page gives it: strings are copied run by
// run, objects find repeated names by sorting, never by a hash index, and
// nesting is bounded. Faults are described as "<what> at line L column C",
// where reading stopped.
//
// JsonReader reads one document, or gives its steps to a reader of a fixed
// shape (bridge/request.cpp reads a request object with them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace pane {

// Nesting deeper than this is refused, so a hostile page cannot exhaust the
// main thread's stack.
inline constexpr int kMaxJsonDepth = 128;

// Parses a whole JSON text.
Result<Json> parse_json(std::string_view text);

// Members in the order the page wrote them. A repeated name keeps its first
// place and takes the last value, as ordered_json's own operator[] does.
// Repeats are found once the object is complete, by a stable sort of the
// member positions by name: its worst case is its average case, O(n log n)
// comparisons, whatever names a page chooses. (An index by hash is not: the
// standard library's string hash has a fixed seed and invertible steps, so
// a page can make any number of names share one hash value.)
class JsonMembers {
 public:
  JsonMembers() = default;
  JsonMembers(const JsonMembers&) = delete;
  JsonMembers& operator=(const JsonMembers&) = delete;

  // For an object whose member count is known beforehand.
  void reserve(std::size_t members) { members_.reserve(members); }

  void set(std::string key, Json value) { members_.emplace_back(std::move(key), std::move(value)); }

  // The object, each name once; leaves this empty.
  Json take();

 private:
  std::vector<bool> merge_repeats();

  std::vector<std::pair<std::string, Json>> members_;
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  // The whole text as one value.
  Result<Json> document();

  // The steps, for a reader of a fixed shape. Each reads from the current
  // position and leaves it after what it read.

  // The whole text is UTF-8; checked once, before any step.
  Result<void> check_utf8() const;
  void skip_ws();
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }
  bool peek_is(char c) const { return !at_end() && s_[pos_] == c; }
  void advance() { ++pos_; }
  std::size_t position() const { return pos_; }
  // Goes back to a position read before (a member's name, for a second pass).
  void seek(std::size_t at) { pos_ = at; }

  // "<message> at line L column C" for the last character read.
  Error fail(std::string message) const { return fail_at(pos_, std::move(message)); }

  Result<void> colon();
  // Nothing but white space is left.
  Result<void> end();
  // Reads a string into `out`, or only checks it when `out` is null. Past
  // `limit` bytes the rest is only checked (a cut may split a character).
  Result<void> string(std::string* out, std::size_t limit = std::string::npos);
  // Reads one value into `out`, or only checks it when `out` is null.
  Result<void> value(int depth, Json* out);

  // Typed values: a value of another type is a fault that names its kind,
  // "invalid type: <kind>, expected <expected>".
  Result<std::string> string_value(const char* expected);
  Result<std::optional<std::string>> optional_string_value();
  Result<std::uint64_t> u64_value();
  // Reads the value that starts here for an "invalid type" text, and gives
  // its kind.
  Result<std::string> value_kind_here();

 private:
  // Longer strings are shown by their start in reader faults.
  static constexpr std::size_t kQuotedStringLimit = 1024;

  Error fail_at(std::size_t at, std::string message) const;
  static std::string kind_of(const Json& v, std::string_view text);
  Result<std::string> cut_string_kind();
  Result<void> literal(std::string_view word, Json v, Json* out);
  Result<void> object(int depth, Json* out);
  Result<void> array(int depth, Json* out);
  Result<void> number(Json* out);
  Result<void> escape(std::string& text);
  Result<std::uint32_t> unicode_escape();
  Result<std::uint32_t> hex4();

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace pane
