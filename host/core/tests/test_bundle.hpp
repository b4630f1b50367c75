// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/asset_bundle.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace fokusari::core::testing {

inline std::vector<std::uint8_t> brotli(std::string_view plain)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = out.size();
    bool ok
        = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
            plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
    if (!ok)
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

// A small bundle built in memory. Entries may be given raw (already "compressed")
// bytes to stand for damaged data.
class TestBundle {
public:
    TestBundle& add(std::string key, std::string_view plain)
    {
        return add_raw(std::move(key), brotli(plain), plain.size());
    }

    TestBundle& add_raw(std::string key, std::vector<std::uint8_t> data, std::size_t plain_size)
    {
        m_keys.push_back(std::move(key));
        m_data.push_back(std::move(data));
        m_entries.push_back({ m_keys.back(), m_data.back(), plain_size });
        std::ranges::sort(m_entries, {}, &AssetEntry::key);
        m_bundle = AssetBundle(m_entries);
        return *this;
    }

    const AssetBundle& bundle() const { return m_bundle; }

private:
    // deques keep the storage of earlier entries in place as entries are added.
    std::deque<std::string> m_keys;
    std::deque<std::vector<std::uint8_t>> m_data;
    std::vector<AssetEntry> m_entries;
    AssetBundle m_bundle { std::span<const AssetEntry> {} };
};

} // namespace fokusari::core::testing
