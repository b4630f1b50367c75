// SPDX-License-Identifier: MIT
#include "fokusari/core/own_sound.hpp"

#include "fokusari/core/host_text.hpp"
#include "fokusari/core/media_type.hpp"
#include "fokusari/core/request_path.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fokusari::core {
namespace {

    // Keeps copies of chosen sound files in a folder, under names such as
    // "own-0123456789abcdef.ogg", and answers requests for them. import_own_sound checks and reads
    // the source whole, writes a hidden ".part" file and renames it into place. Reading and
    // removal both go through is_own_sound_name first; a name that passes holds no slash, so it
    // stays within the folder. own_sound_answer turns a URL into such a name and reports a failed
    // read as 404.
    constexpr std::string_view prefix = "own-";
    constexpr std::size_t hex_digits = 16;
    // Must hold every kind that kind_of returns; a copy of a kind left out could be written but
    // not read back or removed.
    constexpr std::array<std::string_view, 5> kinds = { "ogg", "flac", "wav", "mp3", "m4a" };

    // Capitals are refused, so a given number has just one spelling.
    bool is_hex(std::string_view text)
    {
        if (text.size() != hex_digits)
            return false;
        for (char c : text)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        return true;
    }

    // Closes the descriptor however the function it lives in ends.
    class Descriptor {
    public:
        explicit Descriptor(int fd)
            : m_fd(fd)
        {
        }
        ~Descriptor()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        // A copy would close the same descriptor a second time, by when the number may belong to
        // another file.
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int get() const { return m_fd; }

    private:
        int m_fd;
    };

    // The kind of sound file the first bytes announce; what the copy is named after.
    std::optional<std::string_view> kind_of(std::string_view head)
    {
        auto at = [&](std::size_t offset, std::string_view magic) {
            return head.size() >= offset + magic.size()
                && head.substr(offset, magic.size()) == magic;
        };
        if (at(0, "OggS"))
            return "ogg";
        if (at(0, "fLaC"))
            return "flac";
        if (at(0, "RIFF") && at(8, "WAVE"))
            return "wav";
        if (at(0, "ID3"))
            return "mp3";
        // Whatever brand follows, the copy is named "m4a".
        if (at(4, "ftyp"))
            return "m4a";
        // Eleven set bits start a frame. FF FB has layer bits 0x02 and gives "mp3"; FF F1 has 0x00
        // and gives "m4a". The casts matter because a signed char of 0xFF would compare as -1.
        if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF
            && (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0) {
            // A frame sync: layer bits 00 are AAC's ADTS, anything else MPEG audio.
            return (static_cast<unsigned char>(head[1]) & 0x06) == 0 ? "m4a" : "mp3";
        }
        return std::nullopt;
    }

    std::string unreadable(int error)
    {
        if (error == ENOENT || error == ENOTDIR)
            return tr("The file is no longer there.");
        if (error == EACCES || error == EPERM)
            return tr("The file cannot be read: permission denied.");
        return tr("The file cannot be read: {reason}.", { { "reason", std::strerror(error) } });
    }

    std::string not_kept(int error)
    {
        return tr("The sound cannot be kept in the data folder: {reason}.",
            { { "reason", std::strerror(error) } });
    }

    // One write may take less than asked: after 100 of 250 bytes, data moves on by 100 and 150
    // remain. A call interrupted by a signal is repeated.
    bool write_all(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

} // namespace

bool is_own_sound_name(std::string_view name)
{
    if (!name.starts_with(prefix))
        return false;
    auto rest = name.substr(prefix.size());
    // The first dot splits the name, so "ogg.part" would be the kind of a name with two dots, and
    // is refused.
    auto dot = rest.find('.');
    if (dot == std::string_view::npos || !is_hex(rest.substr(0, dot)))
        return false;
    auto kind = rest.substr(dot + 1);
    for (auto known : kinds)
        if (kind == known)
            return true;
    return false;
}

std::expected<std::string, std::string> import_own_sound(const std::filesystem::path& chosen,
    const std::filesystem::path& folder, std::string_view random_hex)
{
    if (!is_hex(random_hex))
        return std::unexpected(tr("The sound cannot be kept: no name could be made for it."));
    // Non-blocking: a pipe or a device file must not hold the program up.
    Descriptor source(::open(chosen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (source.get() < 0)
        return std::unexpected(unreadable(errno));
    struct stat status { };
    // Asks the open descriptor and not the path, so the checks concern the very file that is read
    // below.
    if (::fstat(source.get(), &status) != 0)
        return std::unexpected(unreadable(errno));
    if (!S_ISREG(status.st_mode))
        return std::unexpected(
            tr("This is not an audio file: it is a folder, a device or a pipe."));
    if (status.st_size == 0)
        return std::unexpected(tr("The file is empty: it holds no sound."));
    if (static_cast<std::uintmax_t>(status.st_size) > own_sound_max_bytes)
        return std::unexpected(tr("The file is larger than 20 MB."));

    // Read whole before anything is written: the file may change while it is read, and
    // never more than the limit is taken.
    std::string bytes;
    // Only a hint to save reallocations; the loop takes what the file really holds.
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 65536> buffer {};
    for (;;) {
        ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(unreadable(errno));
        if (got == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // Checked after each block, so at most one buffer, 65536 bytes, is held beyond the limit
        // before the file is refused.
        if (bytes.size() > own_sound_max_bytes)
            return std::unexpected(tr("The file is larger than 20 MB."));
    }
    // The file may have been emptied after its size was taken.
    if (bytes.empty())
        return std::unexpected(tr("The file is empty: it holds no sound."));
    // Sixteen bytes are enough: the furthest test, for "WAVE", ends at byte 12.
    auto kind = kind_of(std::string_view(bytes).substr(0, 16));
    if (!kind)
        return std::unexpected(tr("This is not an audio file (Ogg, FLAC, WAV, MP3 or AAC)."));

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(not_kept(error.value()));
    // The ending comes from the content, not the chosen name: an Ogg file called "song.wav" is
    // kept as ".ogg".
    auto name = std::string(prefix) + std::string(random_hex) + "." + std::string(*kind);
    auto target = folder / name;
    // In the same folder as the target, so that the rename stays within one file system and puts
    // the finished file in place in one step.
    auto partial = folder / ("." + name + ".part");
    Descriptor out(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return std::unexpected(not_kept(errno));
    // The order counts: the data is flushed to disk before the final name appears, so that name
    // does not stand for a half-written file. The first step to fail skips the rest.
    if (!write_all(out.get(), bytes.data(), bytes.size()) || ::fsync(out.get()) != 0
        || ::rename(partial.c_str(), target.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        int failed = errno;
        ::unlink(partial.c_str());
        return std::unexpected(not_kept(failed));
    }
    return name;
}

std::expected<std::string, std::string> read_own_sound(
    const std::filesystem::path& folder, std::string_view name)
{
    if (!is_own_sound_name(name))
        return std::unexpected("not a sound the program kept");
    auto path = folder / std::string(name);
    // A symbolic link under this name fails to open, and a pipe does not block, so that the check
    // for a regular file can refuse it.
    Descriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (file.get() < 0)
        return std::unexpected(unreadable(errno));
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(unreadable(errno));
    if (!S_ISREG(status.st_mode)
        || static_cast<std::uintmax_t>(status.st_size) > own_sound_max_bytes)
        return std::unexpected("not a sound the program kept");
    std::string bytes;
    std::array<char, 65536> buffer {};
    for (;;) {
        ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(unreadable(errno));
        if (got == 0)
            return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // The file may have grown since its size was checked.
        if (bytes.size() > own_sound_max_bytes)
            return std::unexpected("not a sound the program kept");
    }
}

std::optional<AssetResponse> own_sound_answer(
    std::string_view url, std::string_view origin, const std::filesystem::path& folder)
{
    constexpr std::string_view served = "own-sounds/";
    auto path = asset_path_of(url, origin);
    // The bare folder, without its slash, belongs to this function too and gets a 404.
    if (path + "/" == served)
        return AssetResponse { 404, "text/plain", std::string(origin), "not found" };
    // No value means the URL is not one for own sounds, unlike a 404 for a sound that cannot be
    // read.
    if (!path.starts_with(served))
        return std::nullopt;
    auto name = std::string_view(path).substr(served.size());
    auto bytes = read_own_sound(folder, name);
    if (!bytes)
        return AssetResponse { 404, "text/plain", std::string(origin), "not found" };
    // The bytes decide before the ending does: raw AAC kept as ".m4a" is answered as "audio/aac".
    auto type = media_type_of(name, *bytes);
    // The type may point into the bytes. Braces evaluate from left to right, so it is copied
    // before the bytes are moved away.
    return AssetResponse { 200, std::string(type), std::string(origin), std::move(*bytes) };
}

// Gives no report: a name of another form is ignored, and so is a failed unlink, such as for a
// file already gone.
void remove_own_sound(const std::filesystem::path& folder, std::string_view name)
{
    if (is_own_sound_name(name))
        ::unlink((folder / std::string(name)).c_str());
}

} // namespace fokusari::core
