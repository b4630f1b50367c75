// SPDX-License-Identifier: MIT
#include "fokusari/core/host_config.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    // Comparing the whole struct checks all five parts at once, so text that ends up in the build
    // part instead of the pre-release part fails as surely as a wrong number.
    TEST(SemanticVersion, ParsesValidVersions)
    {
        // 2147483647 is the largest signed 32-bit value. Build parts may have leading zeros
        // ("007"), and a hyphen after the plus belongs to the build: "rc.1+sha-5114f85" splits
        // into "rc.1" and "sha-5114f85".
        const std::pair<std::string_view, SemanticVersion> cases[] = {
            { "1.0.0", { 1, 0, 0, "", "" } },
            { "0.0.0", { 0, 0, 0, "", "" } },
            { "10.20.30", { 10, 20, 30, "", "" } },
            { "2147483647.0.1", { 2147483647, 0, 1, "", "" } },
            { "1.2.3-alpha.1", { 1, 2, 3, "alpha.1", "" } },
            { "1.2.3-0.a-b.x7", { 1, 2, 3, "0.a-b.x7", "" } },
            { "1.2.3+build.007", { 1, 2, 3, "", "build.007" } },
            { "1.2.3-rc.1+sha-5114f85", { 1, 2, 3, "rc.1", "sha-5114f85" } },
        };
        for (const auto& [text, version] : cases) {
            SCOPED_TRACE(text);
            auto parsed = parse_semantic_version(text);
            // Stops here on a failed parse, since the next line dereferences the result.
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_EQ(*parsed, version);
        }
    }

    TEST(SemanticVersion, RefusesInvalidTextWithAReason)
    {
        // The near misses of the valid rows: 2147483648 is one too many, and "-01" is refused
        // although "+build.007" is accepted.
        for (std::string_view text :
            { "", "1", "1.0", "1.0.0.0", "v1.0.0", "1.0.0 ", " 1.0.0", "01.0.0", "1.00.0", "1.0.-1",
                "1..0", "1.0.x", "2147483648.0.0", "99999999999999999999.0.0", "1.0.0-", "1.0.0-01",
                "1.0.0-a..b", "1.0.0-a_b", "1.0.0+", "1.0.0+a..b", "1.0.0+ä" }) {
            SCOPED_TRACE(text);
            auto parsed = parse_semantic_version(text);
            ASSERT_FALSE(parsed.has_value());
            EXPECT_FALSE(parsed.error().empty());
        }
    }

    TEST(HostConfig, HasTheFixedValues)
    {
        HostConfig config = make_host_config();

        EXPECT_EQ(config.product_name, "Fokusari");
        // The extra parentheses keep the macro from splitting the braced value at its commas.
        EXPECT_EQ(config.version, (SemanticVersion { 1, 0, 0, "", "" }));
        EXPECT_EQ(config.identifier, "com.fokusari.dev");
        EXPECT_EQ(config.app_scheme, "fokusari");
        EXPECT_EQ(config.app_host, "app");
        // Scheme, "://" and host joined, so a change to either of the two values above has to
        // reach this one too.
        EXPECT_EQ(config.app_origin, "fokusari://app");
        EXPECT_EQ(config.window_icon_key, "/icon-256x256.png");
        EXPECT_FALSE(config.content_security_policy.has_value());

        // Must hold before front() is called, which is undefined on an empty list.
        ASSERT_EQ(config.windows.size(), 1u);
        const WindowSettings& w = config.windows.front();
        EXPECT_EQ(w.label, "main");
        EXPECT_EQ(w.page, "index.html");
        EXPECT_EQ(w.title, "Fokusari | by Kelvane");
        // Exact comparison of floating-point sizes works because whole numbers this small have no
        // rounding.
        EXPECT_EQ(w.client_size.width, 1280.0);
        EXPECT_EQ(w.client_size.height, 900.0);
        EXPECT_FALSE(w.position.has_value());
        EXPECT_FALSE(w.centered);
        EXPECT_FALSE(w.min_size.has_value());
        EXPECT_FALSE(w.max_size.has_value());
        EXPECT_TRUE(w.resizable);
        EXPECT_FALSE(w.fullscreen);
        EXPECT_TRUE(w.focus);
        EXPECT_FALSE(w.transparent);
        EXPECT_FALSE(w.maximized);
        EXPECT_TRUE(w.visible);
        EXPECT_TRUE(w.decorations);
        EXPECT_FALSE(w.always_on_top);
        EXPECT_FALSE(w.skip_taskbar);
        EXPECT_TRUE(w.file_drop_enabled);
        EXPECT_FALSE(w.theme.has_value());
        EXPECT_FALSE(w.user_agent.has_value());
        EXPECT_EQ(w.background, (Rgb { 0x0d, 0x04, 0x04 }));
    }

} // namespace
} // namespace fokusari::core
