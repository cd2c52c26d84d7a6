// Member names that all share one value of the standard library's string
// hash (libstdc++'s, on 64-bit machines), as a hostile page can compute
// them: a structure that finds repeated names by that hash probes one
// cluster for all of them, and reading the object becomes quadratic.
//
// The hash reads 8-byte words: h = seed ^ len * m, then for each word w,
// h = (h ^ mix(w)) * m, and a final mix. Every step can be undone. Each name
// here is three printable words: the first counts, the second is drawn at
// random, and the third is solved so that the state after it equals that of
// the first name. A solved word is printable about once in 2,800 draws, so
// 80,000 names take about a second to make.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pane::test {

namespace colliding_detail {

inline constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
inline constexpr std::uint64_t kSeed = 0xc70f6907ULL;
inline constexpr std::size_t kLength = 24;

constexpr std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }  // its own inverse

constexpr std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;  // Newton's iteration for the inverse modulo 2^64 of an odd number
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
inline constexpr std::uint64_t kInv = inverse(kMul);
static_assert(kMul * kInv == 1);

constexpr std::uint64_t mix(std::uint64_t word) { return shift_mix(word * kMul) * kMul; }
constexpr std::uint64_t unmix(std::uint64_t mixed) { return shift_mix(mixed * kInv) * kInv; }
constexpr std::uint64_t step(std::uint64_t h, std::uint64_t word) { return (h ^ mix(word)) * kMul; }

inline bool printable(std::uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    const auto c = static_cast<unsigned char>(word >> (8 * i));
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

inline std::uint64_t printable_word(std::uint64_t n) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i, n /= 95) word |= (0x20 + n % 95) << (8 * i);
  return word;
}

inline void put(std::string& out, std::uint64_t word) {
  char bytes[8];
  std::memcpy(bytes, &word, 8);  // the hash loads its words in machine order
  out.append(bytes, 8);
}

}  // namespace colliding_detail

// `count` distinct printable names of 24 bytes with one hash value.
inline std::vector<std::string> colliding_names(std::size_t count) {
  using namespace colliding_detail;
  std::vector<std::string> names;
  names.reserve(count);
  const std::uint64_t start = kSeed ^ (kLength * kMul);
  std::uint64_t target = 0;
  std::uint64_t random = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; names.size() < count; ++i) {
    const std::uint64_t first = printable_word(i);
    const std::uint64_t h1 = step(start, first);
    for (;;) {
      random = random * 6364136223846793005ULL + 1442695040888963407ULL;
      const std::uint64_t second = printable_word(random >> 11);
      const std::uint64_t h2 = step(h1, second);
      if (names.empty()) {
        // The first name sets the value the others meet.
        const std::uint64_t third = printable_word(random >> 7);
        target = step(h2, third);
        std::string name;
        put(name, first), put(name, second), put(name, third);
        names.push_back(std::move(name));
        break;
      }
      const std::uint64_t third = unmix((target * kInv) ^ h2);
      if (!printable(third)) continue;
      std::string name;
      put(name, first), put(name, second), put(name, third);
      names.push_back(std::move(name));
      break;
    }
  }
  return names;
}

}  // namespace pane::test
