// SPDX-License-Identifier: MIT
// Build-time tool: packs the page's build output into a generated C++ source file.
// Usage: fokusari_bundle_packer <page folder> <output .cpp>
#include "bundle_packer.hpp"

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

        // Written beside the target and renamed, so an interrupted run leaves no half file.
        std::filesystem::path partial = output;
        partial += ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << source;
            if (!out.flush()) {
                std::cerr << "fokusari_bundle_packer: cannot write " << partial << '\n';
                return 1;
            }
        }
        std::filesystem::rename(partial, output);
    } catch (const std::exception& e) {
        std::cerr << "fokusari_bundle_packer: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
