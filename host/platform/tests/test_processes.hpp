// SPDX-License-Identifier: MIT
#pragma once

// Child processes of the platform's tests (servers on 127.0.0.1, a private bus), each
// ended when its owner goes, and the small things they need.

#include "platform/glib_ptr.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fokusari::platform::testing {

using namespace std::chrono_literals;

// Starts the helper programs the tests need and ends them with their owner. Child runs one program
// and kills it in its destructor. Radicale combines a Child with a temporary Folder and a port
// from free_port(), and its constructor polls accepts() until the server takes connections.
// first_line() needs a Child started with the stdout pipe flag, since it reads from that pipe.
class Child {
public:
    explicit Child(std::vector<std::string> argv, GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE)
    {
        std::vector<const char*> args;
        for (const auto& a : argv)
            args.push_back(a.c_str());
        // g_subprocess_newv finds the end of the arguments by this null. The pointers borrow from
        // `argv`, which lives until the constructor returns.
        args.push_back(nullptr);
        GError* raw = nullptr;
        m_process = adopt(g_subprocess_newv(args.data(), flags, &raw));
        GErrorPtr error(raw);
        EXPECT_TRUE(m_process) << (error ? error->message : "");
    }
    ~Child()
    {
        if (m_process) {
            g_subprocess_force_exit(m_process.get());
            // Waits until the process has really ended, so what it used, such as a server's
            // folder, can be removed next.
            g_subprocess_wait(m_process.get(), nullptr, nullptr);
        }
    }
    // The first line the child writes.
    std::string first_line()
    {
        auto* out = g_subprocess_get_stdout_pipe(m_process.get());
        std::string line;
        char c;
        // One byte at a time, so nothing after the newline is taken from the pipe. The end of the
        // stream or a failed read also ends the line, which is then empty if nothing came.
        while (g_input_stream_read(out, &c, 1, nullptr, nullptr) == 1 && c != '\n')
            line += c;
        return line;
    }

private:
    GObjectPtr<GSubprocess> m_process;
};

int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which asks the kernel to pick a free one; getsockname
    // then tells which. Closing the socket lets the server bind that port.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        // mkdtemp writes the real name over the six X, so the pattern must be a string that can be
        // changed.
        auto pattern = (std::filesystem::temp_directory_path() / "fokusari-dav-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Radicale on a free port with an empty folder; with `password`, only user alice
// with that password gets in.
struct Radicale {
    // Members are destroyed in reverse order: `child` goes before `folder`, so the server has
    // ended when its files are deleted.
    Folder folder;
    int port = free_port();
    std::unique_ptr<Child> child;
    explicit Radicale(std::optional<std::string> password = std::nullopt)
    {
        std::vector<std::string> argv { "radicale", "--server-hosts",
            "127.0.0.1:" + std::to_string(port), "--storage-filesystem-folder",
            (folder.path / "collections").string(), "--logging-level", "warning" };
        if (password) {
            // The unnamed stream closes at the end of this statement, so the file is complete
            // before the server starts and reads it.
            std::ofstream(folder.path / "users") << "alice:" << *password << "\n";
            for (auto arg : { "--auth-type", "htpasswd", "--auth-htpasswd-filename" })
                argv.push_back(arg);
            argv.push_back((folder.path / "users").string());
            argv.insert(argv.end(), { "--auth-htpasswd-encryption", "plain" });
        } else {
            argv.insert(argv.end(), { "--auth-type", "none" });
        }
        child = std::make_unique<Child>(argv, G_SUBPROCESS_FLAGS_STDERR_SILENCE);
        // Tries every 20 ms and goes on as soon as the port accepts, or after 20 seconds at the
        // latest.
        auto until = std::chrono::steady_clock::now() + 20s;
        while (!accepts(port) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};

} // namespace fokusari::platform::testing
