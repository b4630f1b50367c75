// SPDX-License-Identifier: MIT
#include "fokusari/core/asset_bundle.hpp"
#include "fokusari/core/asset_service.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fokusari::core {
namespace {

    // A file that cannot be opened reads as an empty string, so a missing fixture shows up as a
    // mismatch in the comparison, not as an error here.
    std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }

    TEST(EmbeddedBundle, HoldsEveryFixtureFileAsItsExactBytes)
    {
        const AssetBundle& bundle = embedded_asset_bundle();
        const std::filesystem::path root = FIXTURE_PAGE;

        const std::string keys[]
            = { "/index.html", "/sounds/end.mp3", "/sub dir/caf\xC3\xA9 & co.css" };
        // Together with the lookups below, the equal count proves that the bundle holds these
        // three keys and no others.
        ASSERT_EQ(bundle.entries().size(), std::size(keys));
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const AssetEntry* entry = bundle.find(key);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(decode_entry(*entry), read(root / key.substr(1)));
        }
    }

    TEST(EmbeddedBundle, IsServedByTheAssetService)
    {
        AssetService service(embedded_asset_bundle(), "fokusari://app", nullptr);

        auto root = service.answer("fokusari://app/");
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(root->content_type, "text/html");
        EXPECT_NE(root->body.find("fixture"), std::string::npos);

        // The address is percent-encoded while the key is not: %20 must become a space and %C3%A9
        // the two bytes of the accented letter before "/sub dir/..." can be found. The ampersand
        // stands for itself.
        auto style = service.answer("fokusari://app/sub%20dir/caf%C3%A9%20&%20co.css");
        ASSERT_TRUE(style.has_value());
        EXPECT_EQ(style->content_type, "text/css");
        EXPECT_EQ(style->body, "body{color:red}\n");
    }

} // namespace
} // namespace fokusari::core
