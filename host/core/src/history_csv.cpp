// SPDX-License-Identifier: MIT
#include "fokusari/core/history_csv.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace fokusari::core {
namespace {

    // A file descriptor that is closed on every path.
    class File {
    public:
        explicit File(int fd)
            : m_fd(fd)
        {
        }
        ~File()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        int get() const { return m_fd; }
        int release() { return std::exchange(m_fd, -1); }

    private:
        int m_fd;
    };

    bool write_all(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            auto written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

} // namespace

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += "\"\"";
        else
            quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string utc_timestamp(std::int64_t ms)
{
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string utc_offset_text(int minutes)
{
    char text[16];
    int magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(
        text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string csv_header_row()
{
    return "started_at_utc,ended_at_utc,utc_offset,mode,planned_seconds,counted_seconds,outcome,"
           "task_id,task_name\r\n";
}

std::string csv_row(const PeriodRecord& period)
{
    std::string row;
    row += utc_timestamp(period.started_at_ms) + ',';
    row += utc_timestamp(period.ended_at_ms) + ',';
    row += utc_offset_text(period.utc_offset_minutes) + ',';
    row += csv_field(mode_name(period.mode)) + ',';
    row += std::to_string(period.planned_seconds) + ',';
    row += std::to_string(period.counted_seconds) + ',';
    row += period.outcome == PeriodOutcome::Finished ? "finished," : "skipped,";
    row += csv_field(period.task_id) + ',';
    row += csv_field(period.task_name);
    row += "\r\n";
    return row;
}

std::expected<std::size_t, std::string> export_history_csv(
    HistoryStore& store, const std::filesystem::path& target)
{
    auto partial = target;
    partial += ".partial";
    File file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return std::unexpected("cannot create " + partial.string() + ": " + std::strerror(errno));
    auto give_up = [&](std::string reason) -> std::expected<std::size_t, std::string> {
        ::unlink(partial.c_str());
        return std::unexpected(std::move(reason));
    };

    std::string buffer = csv_header_row();
    std::size_t rows = 0;
    bool write_failed = false;
    int write_errno = 0;
    auto flush = [&] {
        if (!write_failed && !write_all(file.get(), buffer)) {
            write_failed = true;
            write_errno = errno;
        }
        buffer.clear();
    };
    auto read = store.for_each_period([&](const PeriodRecord& period) {
        buffer += csv_row(period);
        ++rows;
        if (buffer.size() > 64 * 1024)
            flush();
    });
    if (!read)
        return give_up("cannot read the history: " + read.error());
    flush();
    if (write_failed)
        return give_up("cannot write " + target.string() + ": " + std::strerror(write_errno));
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0)
        return give_up("cannot write " + target.string() + ": " + std::strerror(errno));
    if (::rename(partial.c_str(), target.c_str()) != 0)
        return give_up("cannot replace " + target.string() + ": " + std::strerror(errno));
    return rows;
}

} // namespace fokusari::core
