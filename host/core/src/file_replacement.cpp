// SPDX-License-Identifier: MIT
#include "fokusari/core/file_replacement.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fokusari::core {
namespace {

    // Replaces a file by way of a temporary one beside it, so the target keeps its old content
    // until a rename puts the new content in place. The order is `begin`, then `write` as often as
    // needed, then `commit` once; `replace_file` runs these steps for content held in memory. A
    // `FileReplacement` owns the descriptor and the temporary file, and an `m_fd` of 0 or more
    // means there is still something to clean up. Destroying it without a commit discards the new
    // content.
    std::string failure(const char* what, const std::filesystem::path& path, int error)
    {
        return std::string(what) + " " + path.string() + ": " + std::strerror(error);
    }

    // Follows a chain of links to the file it ends at (which may not exist yet).
    std::expected<std::filesystem::path, std::string> destination(std::filesystem::path path)
    {
        // The kernel's own limit on links followed in one lookup.
        for (int hops = 0; hops < 40; ++hops) {
            std::error_code error;
            auto status = std::filesystem::symlink_status(path, error);
            // A path that does not exist is no error here: it is not a link, so it is returned as
            // the place for a new file.
            if (error && error != std::errc::no_such_file_or_directory)
                return std::unexpected(failure("cannot look at", path, error.value()));
            if (!std::filesystem::is_symlink(status))
                return path;
            auto link = std::filesystem::read_symlink(path, error);
            if (error)
                return std::unexpected(failure("cannot read the link", path, error.value()));
            // A relative link counts from the folder it lies in: `/a/link` pointing to `../b/f`
            // gives `/a/../b/f`.
            path = link.is_absolute() ? link : path.parent_path() / link;
        }
        return std::unexpected(failure("cannot follow", path, ELOOP));
    }

    std::string random_suffix()
    {
        std::random_device source;
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        // Twelve digits of four random bits each, 48 bits in total.
        for (int i = 0; i < 12; ++i)
            text.push_back(digits[source() & 15]);
        return text;
    }

} // namespace

FileReplacement::FileReplacement(
    std::filesystem::path target, std::filesystem::path temporary, int fd)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(fd)
{
}

// Setting the source to -1 leaves its destructor nothing to do; otherwise it would close the
// descriptor and remove the file the new object now owns.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::move(other.m_temporary))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

FileReplacement::~FileReplacement() { abandon(); }

// Does nothing once `m_fd` is -1, which holds after a move, after an earlier call and after
// `commit` has closed the file.
void FileReplacement::abandon()
{
    if (m_fd < 0)
        return;
    ::close(std::exchange(m_fd, -1));
    ::unlink(m_temporary.c_str());
}

std::expected<FileReplacement, std::string> FileReplacement::begin(
    const std::filesystem::path& target)
{
    auto file = destination(target);
    if (!file)
        return std::unexpected(file.error());
    struct stat existing { };
    bool exists = ::stat(file->c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return std::unexpected(failure("cannot look at", *file, errno));
    // A rename would put a plain file in the place of a device or pipe, so those are refused, as
    // are folders.
    if (exists && !S_ISREG(existing.st_mode))
        return std::unexpected(
            failure("cannot replace", *file, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL));

    // The temporary file goes into the target's own folder because `rename` does not work across
    // file systems. A bare name such as `a.csv` has an empty parent, which stands for the current
    // folder.
    auto folder = file->parent_path();
    if (folder.empty())
        folder = ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto temporary
            = folder / ("." + file->filename().string() + "." + random_suffix() + ".partial");
        // O_EXCL: a name that exists (a file, a link planted there) is never opened.
        int fd
            = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a name already in use is worth another try; other errors would come back.
            if (errno == EEXIST)
                continue;
            return std::unexpected(failure("cannot create a file beside", *file, errno));
        }
        // From here the object owns the descriptor, so a failing `fchmod` also removes the
        // temporary file on return.
        FileReplacement replacement(*file, std::move(temporary), fd);
        // A new inode would otherwise get 0666 less the umask. The mask keeps the permission bits
        // and drops the file type.
        if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
            return std::unexpected(failure("cannot set the permissions of", *file, errno));
        return replacement;
    }
    return std::unexpected(failure("cannot create a file beside", *file, EEXIST));
}

std::expected<void, std::string> FileReplacement::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // One call may take just part of the bytes; the loop goes on with the rest. An interrupted
        // call wrote nothing and is repeated.
        auto written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(failure("cannot write", m_target, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> FileReplacement::commit()
{
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // incomplete data. If this fails, `m_fd` stays set and the destructor discards the file.
    if (::fsync(m_fd) != 0)
        return std::unexpected(failure("cannot write", m_target, errno));
    // Cleared even if `close` fails, so that the destructor does not close the number again. After
    // this, removing the temporary file is up to this function.
    int closed = ::close(std::exchange(m_fd, -1));
    // A failed `close` skips the rename, since it can report a late write error.
    if (closed != 0 || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        // Saved first, because `unlink` may overwrite `errno`.
        int error = errno;
        ::unlink(m_temporary.c_str());
        return std::unexpected(
            failure(closed != 0 ? "cannot write" : "cannot replace", m_target, error));
    }
    // The rename itself reaches the disk with the folder's entry.
    auto folder = m_target.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported: the target has already been replaced.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, std::string> replace_file(
    const std::filesystem::path& target, std::string_view bytes)
{
    auto replacement = FileReplacement::begin(target);
    if (!replacement)
        return std::unexpected(replacement.error());
    // Returning early destroys `replacement`, which removes the temporary file.
    if (auto written = replacement->write(bytes); !written)
        return written;
    return replacement->commit();
}

} // namespace fokusari::core
