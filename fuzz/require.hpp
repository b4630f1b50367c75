// SPDX-License-Identifier: MIT
#pragma once

// A fuzz target's own check beside the sanitizers': a broken promise of the code under
// test ends the run as a crash, which the fuzzer keeps as a finding.

#include <cstdlib>

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}
