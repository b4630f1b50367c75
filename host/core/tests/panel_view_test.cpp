// SPDX-License-Identifier: MIT
#include "fokusari/core/panel_view.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    // Checks the text, icon and action shown for a timer, and how long that text stays true. The
    // view is computed from the timer's state and the seconds left, with minutes rounded up; the
    // second function tells a caller how many seconds to sleep before the label would differ. The
    // two must agree on the rounding, so the second test feeds the computed wait back into the
    // view instead of trusting the numbers alone.
    TEST(PanelView, ShowsTheModesIconTheMinutesLeftRoundedUpAndWhatTheEntriesDo)
    {
        struct Case {
            const char* mode;
            bool running;
            std::uint32_t remaining;
            PanelView view;
        };
        // Rounding up gives 25 for both 1500 and 1499 seconds, exactly 24 for 1440, and 1 for the
        // last 20 seconds; only 0 shows "0 min". In each case the final flag is the opposite of
        // `running`, in step with "Start" and "Pause".
        const Case cases[] = {
            { "Pomodoro", false, 1500, { "fokusari-pomodoro", "25 min", "Start", true } },
            { "Pomodoro", true, 1499, { "fokusari-pomodoro", "25 min", "Pause", false } },
            { "Pomodoro", true, 1440, { "fokusari-pomodoro", "24 min", "Pause", false } },
            { "Short Break", true, 20, { "fokusari-short-break", "1 min", "Pause", false } },
            { "Long Break", false, 0, { "fokusari-long-break", "0 min", "Start", true } },
            { "Long Break", false, 999 * 60, { "fokusari-long-break", "999 min", "Start", true } },
        };
        for (const auto& c : cases) {
            TimerState state;
            state.mode = c.mode;
            state.running = c.running;
            SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.remaining));
            EXPECT_EQ(panel_view(state, c.remaining, true), c.view);
        }
        // Nothing reported yet: no number is made up.
        EXPECT_EQ(panel_view(TimerState {}, 0, false).label, "");
    }

    TEST(PanelView, WakesOnlyWhenTheLabelsMinuteTurns)
    {
        // Paused or over: nothing to wake for.
        EXPECT_EQ(seconds_until_label_changes(false, 1500), std::nullopt);
        EXPECT_EQ(seconds_until_label_changes(true, 0), std::nullopt);
        struct Case {
            std::uint32_t remaining;
            std::uint32_t wait;
        };
        // 25:00 shows "25 min" until 24:00; 24:59 likewise; 00:20 shows "1 min" to the end.
        for (auto [remaining, wait] : { Case { 1500, 60 }, Case { 1499, 59 }, Case { 1441, 1 },
                 Case { 1440, 60 }, Case { 20, 20 }, Case { 60, 60 } }) {
            // On a full minute the wait is a whole 60 seconds and not 0, which would wake the
            // caller at once and again and again: 1500 waits 60, 1499 waits 59, 1441 waits 1.
            EXPECT_EQ(seconds_until_label_changes(true, remaining), wait) << remaining;
            // The wait ends exactly where the label changes.
            auto before = panel_view(TimerState {}, remaining - wait + 1, true).label;
            auto after = panel_view(TimerState {}, remaining - wait, true).label;
            EXPECT_NE(before, after) << remaining;
            // One second before the wait ends the label is still the present one. For 1500 that
            // compares 1441 with 1500, both "25 min", while 1440 gives "24 min", so no earlier
            // turn is missed.
            EXPECT_EQ(before, panel_view(TimerState {}, remaining, true).label) << remaining;
        }
    }

} // namespace
} // namespace fokusari::core
