// SPDX-License-Identifier: MIT
// Build-time tool: packs the page's build output into a generated C++ source file.
// Usage: fokusari_bundle_packer <page folder> <output .cpp>
#include "bundle_packer.hpp"
#include "fokusari/core/file_replacement.hpp"

#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: fokusari_bundle_packer <page folder> <output .cpp>\n";
        return 2;
    }
    const std::filesystem::path output = argv[2];
    try {
        auto files = fokusari::tools::pack_folder(argv[1]);
        if (!files) {
            std::cerr << "fokusari_bundle_packer: " << files.error() << '\n';
            return 1;
        }
        std::string source = fokusari::tools::generated_source(*files);

        // An unchanged table leaves the file alone, so nothing downstream recompiles.
        std::ifstream existing(output, std::ios::binary);
        if (existing && std::string(std::istreambuf_iterator<char>(existing), {}) == source)
            return 0;
        existing.close();

        // Replaced whole, so an interrupted run leaves no half file.
        if (auto written = fokusari::core::replace_file(output, source); !written) {
            std::cerr << "fokusari_bundle_packer: " << written.error() << '\n';
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "fokusari_bundle_packer: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
