// SPDX-License-Identifier: MIT
#include "fokusari/core/own_sound.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace fokusari::core {
namespace {
    namespace fs = std::filesystem;
    using namespace std::string_view_literals;

    // Follows a user's sound file through import, reading, removal and serving over the app's own
    // URL. Import judges the file by its bytes and stores a copy named "own-", 16 lowercase hex
    // digits and the kind it found; the other calls accept only names of that form. Each test
    // works in a fresh temporary directory whose data folder does not exist at first, so an import
    // has to come before anything that needs the folder. These 16 digits also serve as the fixed
    // random part in most tests, which makes the copy's name predictable.
    constexpr std::string_view hex = "0123456789abcdef";

    std::string wav_head()
    {
        // The length of 16 is needed because the size field holds NULs, at which a plain C string
        // would end: 4 bytes "RIFF", 4 of size and 8 of "WAVEfmt ".
        std::string bytes("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
        // Zero padding brings the head to 64 bytes, a size the oversized-file test relies on when
        // it writes exactly that many.
        bytes.resize(64, '\0');
        return bytes;
    }

    class OwnSound : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // mkdtemp writes the chosen name over the X's, so this must be a writable array and
            // not a pointer to a literal.
            char pattern[] = "/tmp/fokusari-own-sound-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            root = pattern;
            // Only the path is set. The folder is left uncreated so that import has to make it.
            folder = root / "data" / "sounds";
        }
        // remove_all deletes a symbolic link itself and not its target, so the link to /dev/zero
        // made by one test is harmless here.
        void TearDown() override { fs::remove_all(root); }

        fs::path file(const std::string& name, std::string_view bytes)
        {
            auto path = root / name;
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // on disk before the path is handed to an import.
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return path;
        }
        // What the data folder holds, hidden files included.
        std::vector<std::string> kept() const
        {
            std::vector<std::string> names;
            // Iterating over a missing folder would throw; a folder that was never created counts
            // as holding nothing.
            if (fs::exists(folder))
                for (const auto& entry : fs::directory_iterator(folder))
                    names.push_back(entry.path().filename().string());
            return names;
        }

        fs::path root;
        fs::path folder;
    };

    TEST_F(OwnSound, CopiesEachKindUnderANameOfItsOwnMaking)
    {
        struct Case {
            const char* chosen;
            std::string bytes;
            const char* kind;
        };
        // The kind comes from the content and not from the chosen name: "tone.opus" holds an Ogg
        // stream and is kept as "ogg", and raw AAC from "clip.aac" is kept as "m4a".
        const Case cases[] = {
            { "tone.ogg", std::string("OggS\0\x02", 6) + std::string(40, 'x'), "ogg" },
            { "tone.opus", std::string("OggS\0\x02", 6) + std::string(40, 'o'), "ogg" },
            { "tone.flac", "fLaC\0\0\0\x22" + std::string(40, 'f'), "flac" },
            { "Tone.WAV", wav_head(), "wav" },
            { "song.mp3", "ID3\x04" + std::string(40, 'm'), "mp3" },
            { "bare.mp3", std::string("\xFF\xFB\x90\x64", 4) + std::string(40, 'b'), "mp3" },
            { "clip.m4a", std::string("\0\0\0\x20", 4) + "ftypM4A " + std::string(40, 'a'), "m4a" },
            { "clip.aac", std::string("\xFF\xF1\x50\x80", 4) + std::string(40, 'c'), "m4a" },
        };
        int n = 0;
        for (const auto& c : cases) {
            // Fourteen zeros, a letter and a hex digit make the required 16. The first case gets
            // "00000000000000a0" and the eighth "00000000000000a7", so no copy replaces another
            // and the count at the end can match the number of cases.
            std::string random
                = "00000000000000" + std::string(1, static_cast<char>('a' + n / 16)) + hex[n % 16];
            ++n;
            auto name = import_own_sound(file(c.chosen, c.bytes), folder, random);
            ASSERT_TRUE(name.has_value()) << c.chosen << ": " << name.error();
            EXPECT_EQ(*name, "own-" + random + "." + c.kind) << c.chosen;
            EXPECT_TRUE(is_own_sound_name(*name));
            // If the read fails, "?" is compared instead, which reports a mismatch and lets the
            // loop go on.
            EXPECT_EQ(read_own_sound(folder, *name).value_or("?"), c.bytes) << c.chosen;
        }
        EXPECT_EQ(kept().size(), std::size(cases)); // no partial file left behind
    }

    TEST_F(OwnSound, RefusesBadInputWithItsReasonAndKeepsNothing)
    {
        auto text = file("notes.mp3", "These are my notes, not a song.\n");
        auto empty = file("empty.wav", "");
        auto huge = root / "huge.wav";
        // A real WAV head makes the size the only thing wrong with this file; without it the
        // refusal could be about the kind instead.
        std::ofstream(huge, std::ios::binary).write(wav_head().data(), 64);
        fs::resize_file(huge, 200'000'000); // sparse: takes no room on disk
        // The link leads to a device that never ends, so import must look at the file's type
        // before trying to read all of it.
        auto device = root / "zero.mp3";
        fs::create_symlink("/dev/zero", device);
        auto folder_chosen = root / "a folder.ogg";
        fs::create_directory(folder_chosen);
        // The file is made and then deleted, so the path is one that really existed, as when a
        // file vanishes after being picked.
        auto gone = file("gone.ogg", "OggS");
        fs::remove(gone);

        struct Case {
            fs::path chosen;
            const char* reason;
        };
        const Case cases[] = {
            { text, "This is not an audio file (Ogg, FLAC, WAV, MP3 or AAC)." },
            { empty, "The file is empty: it holds no sound." },
            { huge, "The file is larger than 20 MB." },
            { device, "This is not an audio file: it is a folder, a device or a pipe." },
            { folder_chosen, "This is not an audio file: it is a folder, a device or a pipe." },
            { gone, "The file is no longer there." },
        };
        for (const auto& c : cases) {
            auto name = import_own_sound(c.chosen, folder, hex);
            ASSERT_FALSE(name.has_value()) << c.chosen;
            EXPECT_EQ(name.error(), c.reason) << c.chosen;
        }
        // This holds whether the folder was never created or was created and left empty.
        EXPECT_EQ(kept(), std::vector<std::string> {});
    }

    TEST_F(OwnSound, ADataFolderThatCannotBeWrittenIsSaidSo)
    {
        // A file where the folder should be: refused to root too, unlike a mode without w.
        fs::create_directories(folder.parent_path());
        file("data/sounds", "in the way");
        auto name = import_own_sound(file("tone.wav", wav_head()), folder, hex);
        ASSERT_FALSE(name.has_value());
        // Only the start of the message is compared; the rest varies, so it is printed on failure
        // instead of being pinned down.
        EXPECT_TRUE(name.error().starts_with("The sound cannot be kept in the data folder: "))
            << name.error();
        // The file in the way must survive: import may not clear the path to make room for its
        // folder.
        EXPECT_TRUE(fs::is_regular_file(folder));
    }

    TEST_F(OwnSound, OnlyNamesItMakesAreReadOrRemoved)
    {
        // The digits must number exactly 16 and be lowercase, so 15, 17 and "ABCDEF" all fail. The
        // sv suffix on the entry ending in "\0" keeps that byte in the view; without it the view
        // would end before the NUL and be a valid name.
        const std::string_view names[] = { ""sv, "own-"sv, "own-0123456789abcdef",
            "own-0123456789abcdef.exe", "own-0123456789ABCDEF.wav", "own-0123456789abcde.wav",
            "own-0123456789abcdef0.wav", "../own-0123456789abcdef.wav",
            "own-0123456789abcdef.wav/..", "own-0123456789abcdef.wav\0"sv,
            "x/own-0123456789abcdef.wav", "own-0123456789abcdef.wav.part" };
        for (std::string_view name : names)
            EXPECT_FALSE(is_own_sound_name(name)) << name;

        // This import also creates the folder in which the link is planted further down.
        ASSERT_TRUE(import_own_sound(file("tone.wav", wav_head()), folder, hex).has_value());
        auto outside = file("secret.wav", wav_head());
        EXPECT_FALSE(read_own_sound(folder, "../secret.wav").has_value());
        remove_own_sound(folder, "../secret.wav");
        EXPECT_TRUE(fs::exists(outside));

        // A link planted under a valid name is not followed.
        fs::create_symlink(outside, folder / "own-fedcba9876543210.wav");
        EXPECT_FALSE(read_own_sound(folder, "own-fedcba9876543210.wav").has_value());

        // The link under the other name is still there, so the copy has to be found by its exact
        // name.
        remove_own_sound(folder, "own-0123456789abcdef.wav");
        EXPECT_EQ(read_own_sound(folder, "own-0123456789abcdef.wav").error(),
            "The file is no longer there.");
    }
    TEST_F(OwnSound, IsServedFromTheAppOriginByItsNameAlone)
    {
        ASSERT_TRUE(import_own_sound(file("tone.wav", wav_head()), folder, hex).has_value());
        // The import above has already created "data", which this write needs. The file sits
        // directly above the sounds folder, so "../history.sqlite3" would reach real content if it
        // were ever resolved.
        file("data/history.sqlite3", "SQLite format 3");
        const std::string origin = "fokusari://app";

        // The query and the fragment are cut off before the name is checked; "?x#y" would
        // otherwise make it invalid.
        auto served
            = own_sound_answer(origin + "/own-sounds/own-0123456789abcdef.wav?x#y", origin, folder);
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->status, 200);
        EXPECT_EQ(served->content_type, "audio/x-wav");
        EXPECT_EQ(served->allow_origin, origin);
        EXPECT_EQ(served->body, wav_head());

        // The well-formed name in this list was never imported, and it gets the same 404 and body
        // as the malformed ones, so the answer does not tell the two apart.
        for (const char* path : { "/own-sounds/../history.sqlite3",
                 "/own-sounds/..%2Fhistory.sqlite3", "/own-sounds/own-fedcba9876543210.wav",
                 "/own-sounds/", "/own-sounds/%2e%2e/history.sqlite3" }) {
            // An engaged result means the URL was claimed by this route, even if only to refuse
            // it. An empty one passes the URL on.
            auto refused = own_sound_answer(origin + path, origin, folder);
            ASSERT_TRUE(refused.has_value()) << path;
            EXPECT_EQ(refused->status, 404) << path;
            EXPECT_EQ(refused->body, "not found") << path;
        }
        // Anything else is the bundle's.
        for (std::string url : { origin + "/sounds/end.mp3", origin + "/",
                 std::string("fokusari://other/own-sounds/own-0123456789abcdef.wav") })
            EXPECT_FALSE(own_sound_answer(url, origin, folder).has_value()) << url;
    }
} // namespace
} // namespace fokusari::core
