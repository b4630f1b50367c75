// SPDX-License-Identifier: MIT
#include "fokusari/core/app_origin.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    constexpr std::string_view origin = "fokusari://app";

    TEST(AppOrigin, UnderTheOriginIsWhatFollowsItExactly)
    {
        const std::pair<std::string_view, std::string_view> cases[] = {
            { "fokusari://app", "" }, { "fokusari://app/", "/" },
            { "fokusari://app/index.html?x=1#top", "/index.html?x=1#top" },
            { "fokusari://app?x", "?x" }, { "fokusari://app#top", "#top" },
            { "fokusari://app/%2e%2e/sounds", "/%2e%2e/sounds" }, // the path is the asset service's
            { "fokusari://app//evil.example/", "//evil.example/" }, // a path, not an authority
        };
        for (auto [uri, rest] : cases) {
            SCOPED_TRACE(uri);
            auto below = below_app_origin(uri, origin);
            ASSERT_TRUE(below.has_value());
            EXPECT_EQ(*below, rest);
            EXPECT_TRUE(is_app_origin_uri(uri, origin));
        }
    }

    TEST(AppOrigin, EverythingElseIsAnotherOrigin)
    {
        const std::string_view cases[] = {
            "",
            "https://app/",
            "file:///app/index.html",
            "fokusari:app",
            "fokusari:/app",
            "fokusari:///app/",
            "fokusari://ap",
            "fokusari://apple/",
            "fokusari://app.evil",
            "fokusari://app.evil/index.html",
            "fokusari://app./",
            "fokusari://app@evil/", // user "app" at host "evil"
            "fokusari://user@app/",
            "fokusari://@app/",
            "fokusari://app:8080/",
            "fokusari://app:/", // the engine drops an empty port before asking
            "FOKUSARI://app/", // the engine lower-cases schemes before asking
            "fokusari://APP/", // the engine keeps this spelling; the page never uses it
            "fokusari://%61pp/", // to the engine another origin, with storage of its own
            "fokusari://app%2Fevil/",
            "fokusari://app\\evil/",
            " fokusari://app/",
        };
        for (auto uri : cases) {
            SCOPED_TRACE(uri);
            EXPECT_FALSE(below_app_origin(uri, origin).has_value());
            EXPECT_FALSE(is_app_origin_uri(uri, origin));
        }
    }

    TEST(AppOrigin, AnEmptyOriginHoldsNothing)
    {
        EXPECT_FALSE(is_app_origin_uri("", ""));
        EXPECT_FALSE(is_app_origin_uri("fokusari://app/", ""));
    }

} // namespace
} // namespace fokusari::core
