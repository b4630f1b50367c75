// SPDX-License-Identifier: MIT
// The process entry: build the fixed configuration, run the shell, map a failure to
// the fatal message and exit status 101. Reads no arguments and no environment.

#include <iostream>

#include "fokusari/core/asset_bundle.hpp"
#include "fokusari/core/host_config.hpp"
#include "platform/shell.hpp"

#ifdef FOKUSARI_AUTOMATION
constexpr auto automation = fokusari::platform::Automation::Allowed;
#else
constexpr auto automation = fokusari::platform::Automation::Refused;
#endif

int main()
{
    auto config = fokusari::core::make_host_config();
    auto result = fokusari::platform::run_shell(config, fokusari::core::embedded_asset_bundle(), automation);
    if (!result) {
        std::cerr << "Fokusari: the desktop application failed to run: " << result.error() << '\n';
        return 101;
    }
    return 0;
}
