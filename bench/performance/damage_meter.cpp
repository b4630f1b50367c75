// SPDX-License-Identifier: MIT
// What a window repaints: the X server's damage reports on one window over a span,
// each rectangle as the X server saw it drawn. Unlike CPU time, this does not move
// with the load of the machine, so it shows a change in what a tick repaints where
// the CPU figures are within their spread.
// Usage: damage_meter <window id> <seconds>
// Prints one JSON object: the number of reports, the pixels in them, and each
// rectangle (WxH+X+Y) with how often it was reported.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <poll.h>
#include <string>

namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string rectangle(const XRectangle& area)
{
    return std::to_string(area.width) + "x" + std::to_string(area.height) + "+"
        + std::to_string(area.x) + "+" + std::to_string(area.y);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: damage_meter <window id> <seconds>\n");
        return 2;
    }
    std::unique_ptr<Display, CloseDisplay> display { XOpenDisplay(nullptr) };
    if (!display) {
        std::fprintf(stderr, "damage_meter: cannot open the display\n");
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(display.get(), &event_base, &error_base)) {
        std::fprintf(stderr, "damage_meter: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const Damage damage = XDamageCreate(display.get(), window, XDamageReportRawRectangles);
    // A new damage object first reports the whole window; that is not a repaint.
    XSync(display.get(), False);
    while (XPending(display.get())) {
        XEvent event;
        XNextEvent(display.get(), &event);
    }

    long reports = 0;
    double pixels = 0;
    std::map<std::string, long> rectangles;
    const auto end
        = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
    pollfd connection { ConnectionNumber(display.get()), POLLIN, 0 };
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display.get())) {
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type != event_base + XDamageNotify)
                continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            ++reports;
            pixels += static_cast<double>(notify.area.width) * notify.area.height;
            ++rectangles[rectangle(notify.area)];
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() > 0)
            poll(&connection, 1, static_cast<int>(left.count()));
    }
    XDamageDestroy(display.get(), damage);

    std::printf("{\"reports\": %ld, \"pixels\": %.0f, \"rectangles\": {", reports, pixels);
    const char* separator = "";
    for (const auto& [area, count] : rectangles) {
        std::printf("%s\"%s\": %ld", separator, area.c_str(), count);
        separator = ", ";
    }
    std::printf("}}\n");
    return 0;
}
