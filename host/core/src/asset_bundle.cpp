// SPDX-License-Identifier: MIT
#include "fokusari/core/asset_bundle.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace fokusari::core {

const AssetEntry* AssetBundle::find(std::string_view key) const
{
    auto it = std::ranges::lower_bound(m_entries, key, {}, &AssetEntry::key);
    return it != m_entries.end() && it->key == key ? &*it : nullptr;
}

namespace {

    struct DecoderDeleter {
        void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
    };

    // Decodes into `out`, which has room for `size` + 1 bytes: with no spare byte the
    // decoder stops when the buffer is full, before it reads the end of the stream. True
    // only for one complete stream, with nothing after it, of exactly `size` bytes.
    bool decode_exactly(std::span<const std::uint8_t> data, char* out, std::size_t size)
    {
        std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
            BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
        if (!state)
            return false;
        std::size_t available_in = data.size();
        const std::uint8_t* next_in = data.data();
        std::size_t available_out = size + 1;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out);
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        return result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0 && available_out == 1;
    }

} // namespace

std::optional<std::string> decode_entry(const AssetEntry& entry)
{
    std::string plain;
    bool ok = false;
#if defined(__cpp_lib_string_resize_and_overwrite)
    // Skips zero-filling a buffer the decoder overwrites anyway.
    plain.resize_and_overwrite(entry.plain_size + 1, [&](char* buffer, std::size_t) {
        ok = decode_exactly(entry.data, buffer, entry.plain_size);
        return ok ? entry.plain_size : 0;
    });
#else
    plain.resize(entry.plain_size + 1);
    ok = decode_exactly(entry.data, plain.data(), entry.plain_size);
    plain.resize(entry.plain_size);
#endif
    if (!ok)
        return std::nullopt;
    return plain;
}

} // namespace fokusari::core
