/*
 * Finds an asset by key and unpacks its Brotli data into a fresh string. The lookup is a binary
 * search, and the data found is fed block by block to a streaming decoder. An absent key and a
 * broken stream both come back as nullopt, so callers of get cannot tell them apart.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "assets/table.hpp"

namespace pane::assets {

const Entry* AssetTable::find(std::string_view key) const {
  // Needs entries sorted by key, or existing keys can be missed. The result is the first key not
  // less than the wanted one, hence the equality test below.
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const Entry* entry = find(key);
  if (!entry) return std::nullopt;
  return brotli_decompress(entry->data);
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  struct StateDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
  };
  std::unique_ptr<BrotliDecoderState, StateDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  constexpr std::size_t kBuffer = 4096;
  std::array<std::uint8_t, kBuffer> in_buf;
  std::array<std::uint8_t, kBuffer> out_buf;
  std::string out;
  out.reserve(compressed.size());

  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  while (true) {
    // Refill only when the decoder has used up the block, or unread input would be overwritten. A
    // 5000-byte stream arrives as 4096, then 904 bytes.
    if (avail_in == 0 && consumed < compressed.size()) {
      const std::size_t n = std::min(kBuffer, compressed.size() - consumed);
      std::copy_n(compressed.data() + consumed, n, in_buf.data());
      consumed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Append before checking the result: the call that reports success can also deliver the last
    // bytes.
    out.append(reinterpret_cast<const char*>(out_buf.data()), out_buf.size() - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the end of the stream mean a broken entry.
        if (avail_in != 0 || consumed != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // An empty span ends here too, with consumed and size both 0.
        if (consumed == compressed.size()) return std::nullopt;  // truncated
        continue;
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

}  // namespace pane::assets
