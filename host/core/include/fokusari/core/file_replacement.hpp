// SPDX-License-Identifier: MIT
#pragma once

// Replacing a file's content so that whoever reads it sees the old content or the whole
// new one, never a part. The new content goes to a temporary file of a fresh random name
// beside the file it replaces, created exclusively (O_EXCL, so never through a link and
// never over a file that is there), then flushed and renamed over it.
//
// A target that exists keeps its permission bits. A target that is a symbolic link stays
// a link: the file it leads to is replaced, as a careful editor does. A target that is a
// folder or a device is refused.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace fokusari::core {

class FileReplacement {
public:
    static std::expected<FileReplacement, std::string> begin(const std::filesystem::path& target);

    std::expected<void, std::string> write(std::string_view bytes);
    // Flushes the new content to disk and puts it in the target's place.
    std::expected<void, std::string> commit();

    // Not committed: the temporary file is removed and the target left as it was.
    ~FileReplacement();
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement& operator=(FileReplacement&&) = delete;

private:
    FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd);
    void abandon();

    std::filesystem::path m_target; // the file replaced (a link's destination)
    std::filesystem::path m_temporary;
    int m_fd = -1; // -1 once committed, abandoned or moved from
};

// All of `bytes` in `target`'s place, or the reason it could not be done.
std::expected<void, std::string> replace_file(
    const std::filesystem::path& target, std::string_view bytes);

} // namespace fokusari::core
