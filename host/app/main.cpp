// SPDX-License-Identifier: MIT
// The process entry: build the fixed configuration, run the shell, map a failure to
// the fatal message and exit status 101. Reads no arguments and no environment.

#include "fokusari/core/asset_bundle.hpp"
#include "fokusari/core/host_config.hpp"
#include "platform/shell.hpp"

#include <iostream>

#ifdef FOKUSARI_AUTOMATION
// Defined only in the automation executable's sources (automation_hook.js).
extern const char* const automation_page_hook;
static const fokusari::platform::TestAccess test_access {
    .webdriver_allowed = true, .page_hook = automation_page_hook, .pick_own_sound_from_file = true
};
#else
static const fokusari::platform::TestAccess test_access {};
#endif

int main()
{
    auto config = fokusari::core::make_host_config();
    auto result = fokusari::platform::run_shell(
        config, fokusari::core::embedded_asset_bundle(), test_access);
    if (!result) {
        std::cerr << "Fokusari: the desktop application failed to run: " << result.error() << '\n';
        return 101;
    }
    return 0;
}
