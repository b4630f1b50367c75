// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fokusari::tools {

// One file of the page, ready to be written into the generated table.
struct PackedFile {
    std::string key; // "/" + path below the folder, "/"-separated
    std::vector<std::uint8_t> data; // one Brotli stream
    std::size_t plain_size = 0;
};

// `plain` as one Brotli stream at the highest quality; the same input always gives
// the same bytes.
std::vector<std::uint8_t> compress(std::string_view plain);

// Every regular file below `folder`, compressed, sorted by key (bytewise) and checked
// to decode back to its bytes. Fails when the folder has no "index.html" (the asset
// service's last resort) or a file name that cannot be a key.
std::expected<std::vector<PackedFile>, std::string> pack_folder(
    const std::filesystem::path& folder);

// C++ source defining fokusari::core::embedded_asset_bundle() over `files`, which must
// be sorted by key. The text depends on nothing but `files`.
std::string generated_source(std::span<const PackedFile> files);

} // namespace fokusari::tools
