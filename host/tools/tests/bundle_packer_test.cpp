// SPDX-License-Identifier: MIT
#include "bundle_packer.hpp"
#include "fokusari/core/asset_bundle.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fokusari::tools {
namespace {

    namespace fs = std::filesystem;

    // A fresh folder below the system's temporary folder, removed afterwards.
    class Folder {
    public:
        // The random number in the name keeps folders apart when one test holds several or test
        // runs overlap.
        Folder()
        {
            std::random_device random;
            m_path = fs::temp_directory_path() / ("fokusari-packer-" + std::to_string(random()));
            fs::create_directories(m_path);
        }
        ~Folder() { fs::remove_all(m_path); }

        // Creates missing parent folders, so tests can name nested paths directly. The stream is a
        // temporary that closes at the end of its statement, so the file is complete on disk
        // before pack_folder reads it. Binary mode keeps the bytes unchanged.
        void write(const fs::path& relative, std::string_view bytes) const
        {
            fs::create_directories((m_path / relative).parent_path());
            std::ofstream(m_path / relative, std::ios::binary) << bytes;
        }
        const fs::path& path() const { return m_path; }

    private:
        fs::path m_path;
    };

    TEST(BundlePacker, PacksEveryFileSortedByKeyAndDecodable)
    {
        Folder folder;
        folder.write("index.html", "<!DOCTYPE html>");
        folder.write("_next/static/chunks/a.js", std::string(5000, 'j'));
        // The explicit length of 5 keeps the two zero bytes; built from the literal alone, the
        // string would stop after "ID3".
        folder.write("sounds/end.mp3", std::string("ID3\0\0", 5));
        // An empty file must still get an entry of its own, with a plain size of 0.
        folder.write("Z.txt", "");
        folder.write("a b/caf\xC3\xA9.txt", "cafe");

        auto files = pack_folder(folder.path());

        ASSERT_TRUE(files.has_value()) << files.error();
        std::vector<std::string> keys;
        for (const PackedFile& file : *files) {
            keys.push_back(file.key);
            core::AssetEntry entry { file.key, file.data, file.plain_size };
            EXPECT_TRUE(core::decode_entry(entry).has_value()) << file.key;
        }
        // Bytewise order, not alphabetical: 'Z' is 0x5A, '_' 0x5F, 'a' 0x61, 'i' 0x69 and 's'
        // 0x73, so the capital comes first and the underscore sorts before the small letters.
        EXPECT_EQ(keys,
            (std::vector<std::string> { "/Z.txt", "/_next/static/chunks/a.js",
                "/a b/caf\xC3\xA9.txt", "/index.html", "/sounds/end.mp3" }));
        // Index 1 is a.js, 5000 equal bytes, which a working compressor brings far below 100.
        EXPECT_LT(files->at(1).data.size(), 100u); // compressed, not stored
    }

    TEST(BundlePacker, OutputIsDeterministic)
    {
        // Equal contents under two different random paths: the sources match only if nothing of
        // the folder's own location reaches the output.
        Folder first, second;
        for (const Folder* folder : { &first, &second }) {
            folder->write("index.html", "<!DOCTYPE html><p>same</p>");
            folder->write("b/c.js", "let x = 1;");
        }

        auto a = pack_folder(first.path());
        auto b = pack_folder(second.path());

        ASSERT_TRUE(a && b);
        EXPECT_EQ(generated_source(*a), generated_source(*b));
    }

    // Each folder is wrong in one way only, so the expected fragment of the message shows that the
    // refusal came for the right reason.
    TEST(BundlePacker, RefusesFoldersItCannotServe)
    {
        Folder no_index;
        no_index.write("page.html", "x");
        Folder backslash;
        backslash.write("index.html", "x");
        // On Linux a backslash is an ordinary character in a file name, so this makes one file
        // called a\b.js, not a folder. The index.html beside it rules out the other refusal.
        backslash.write("a\\b.js", "x");

        struct Case {
            const char* name;
            fs::path folder;
            std::string_view message;
        };
        const Case cases[] = {
            { "missing folder", no_index.path() / "absent", "not a folder" },
            { "no index.html", no_index.path(), "index.html" },
            { "backslash in a name", backslash.path(), "backslash" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto files = pack_folder(c.folder);
            // A failure here ends the whole test, as error() may not be read from a result that
            // holds a value.
            ASSERT_FALSE(files.has_value());
            EXPECT_NE(files.error().find(c.message), std::string::npos) << files.error();
        }
    }

    TEST(BundlePacker, GeneratedSourceEscapesKeys)
    {
        PackedFile file { "/q\"uote\\?\n\xC3\xA9", compress("x"), 1 };

        std::string source = generated_source(std::span(&file, 1));

        // The 12 counts the key's bytes, not the escaped text: /q, the quote, uote, the backslash,
        // the question mark, the newline and the two bytes of the accented letter. Octal escapes
        // end after three digits, so a following character cannot be drawn into them, as could
        // happen with hexadecimal ones.
        EXPECT_NE(source.find(R"("/q\042uote\134\077\012\303\251", 12))"), std::string::npos)
            << source;
    }

} // namespace
} // namespace fokusari::tools
