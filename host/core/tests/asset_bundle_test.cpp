// SPDX-License-Identifier: MIT
#include "fokusari/core/asset_bundle.hpp"
#include "test_bundle.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    using testing::brotli;
    using testing::TestBundle;

    // Tests the asset bundle in two steps: finding an entry by its key, and decoding the Brotli
    // data of an entry into plain bytes. Lookup must match the whole key, and decoding must give a
    // value only if the stream is complete and has the stated size.
    TEST(AssetBundle, FindsOnlyExactKeys)
    {
        TestBundle b;
        // The keys are added out of sorted order, and "/a" is the start of "/a/b", so neither the
        // order of adding nor a shared beginning may lead to the wrong entry.
        b.add("/sounds/end.mp3", "end").add("/index.html", "doc").add("/a", "a").add("/a/b", "ab");

        for (std::string_view key : { "/index.html", "/sounds/end.mp3", "/a", "/a/b" }) {
            const AssetEntry* entry = b.bundle().find(key);
            ASSERT_NE(entry, nullptr) << key;
            EXPECT_EQ(entry->key, key);
        }
        // Near misses: other case, no leading slash, a cut name, a folder, a trailing slash, and a
        // key that sorts after the rest.
        for (std::string_view key :
            { "", "/", "index.html", "/INDEX.HTML", "/index.htm", "/sounds", "/a/", "/z" })
            EXPECT_EQ(b.bundle().find(key), nullptr) << key;
    }

    TEST(AssetBundle, DecodesOnlyCompleteStreamsOfTheStatedSize)
    {
        const std::string text = std::string(3000, 'x') + "tail";
        auto good = brotli(text);
        auto truncated = good;
        truncated.pop_back();
        auto trailing = good;
        trailing.push_back(0x42);

        struct Case {
            const char* name;
            std::vector<std::uint8_t> data;
            std::size_t plain_size;
            bool decodes;
        };
        const Case cases[] = {
            { "complete", good, text.size(), true },
            { "empty file", brotli(""), 0, true },
            { "truncated", truncated, text.size(), false },
            { "bytes after the stream", trailing, text.size(), false },
            { "longer than stated", good, text.size() - 1, false },
            { "shorter than stated", good, text.size() + 1, false },
            { "no data", {}, 0, false },
            { "not brotli", { 0x0B, 0xFF, 0xFF, 0xFF, 0xFF }, 4, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            AssetEntry entry { "/x", c.data, c.plain_size };
            auto plain = decode_entry(entry);
            EXPECT_EQ(plain.has_value(), c.decodes);
            // The empty file also decodes, but to nothing rather than to text, so contents are
            // compared only for a stated size above 0.
            if (plain && c.plain_size > 0) {
                EXPECT_EQ(*plain, text);
            }
        }
    }

} // namespace
} // namespace fokusari::core
