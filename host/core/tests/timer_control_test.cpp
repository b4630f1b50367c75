// SPDX-License-Identifier: MIT
#include "bridge_fakes.hpp"
#include "fokusari/core/bridge_message.hpp"
#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/timer_control.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace fokusari::core;
using fokusari::core::testing::RecordingMessageBox;
using fokusari::core::testing::RecordingNotifier;
using namespace std::chrono_literals;

namespace {

std::optional<ActionParameter> int32(std::int64_t value) { return ActionParameter { "i", value }; }

TEST(ControlAction, DecodesTheKnownActionsWithExactlyTheirParameter)
{
    struct Case {
        const char* name;
        std::optional<ActionParameter> parameter;
        std::optional<ControlCommand> expected;
    };
    const Case cases[] = {
        { "toggle", std::nullopt, ControlCommand { ControlAction::Toggle, 0 } },
        { "skip", std::nullopt, ControlCommand { ControlAction::Skip, 0 } },
        { "show", std::nullopt, ControlCommand { ControlAction::Show, 0 } },
        { "extend", int32(1), ControlCommand { ControlAction::Extend, 1 } },
        { "extend", int32(60), ControlCommand { ControlAction::Extend, 60 } },
        { "extend", int32(0), std::nullopt },
        { "extend", int32(61), std::nullopt },
        { "extend", int32(-5), std::nullopt },
        { "extend", ActionParameter { "s", std::nullopt }, std::nullopt },
        { "extend", ActionParameter { "u", std::nullopt }, std::nullopt },
        { "extend", ActionParameter { "x", std::nullopt }, std::nullopt },
        { "extend", std::nullopt, std::nullopt },
        { "toggle", int32(1), std::nullopt },
        { "quit", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { "Toggle", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto decoded = decode_control_action(c.name, c.parameter);
        SCOPED_TRACE(std::string(c.name) + (c.parameter ? " " + c.parameter->signature : ""));
        ASSERT_EQ(decoded.has_value(), c.expected.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->action, c.expected->action);
            EXPECT_EQ(decoded->minutes, c.expected->minutes);
        } else {
            EXPECT_FALSE(decoded.error().empty());
        }
    }
}

TEST(ControlAction, ScriptCarriesOnlyTheNameAndTheNumber)
{
    EXPECT_EQ(control_script({ ControlAction::Extend, 15 }),
        "window.fokusariControl&&window.fokusariControl.deliver(\"extend\",15);");
    EXPECT_EQ(control_script({ ControlAction::Toggle, 0 }),
        "window.fokusariControl&&window.fokusariControl.deliver(\"toggle\",0);");
}

TEST(TimerStateReport, DecodesAValidStateAndRefusesBadFields)
{
    auto good = nlohmann::json::parse(R"({"mode":"Short Break","running":true,
        "remainingSeconds":299,"pomodoroCount":2,"task":"Review"})");
    auto state = decode_timer_state(good);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state,
        (TimerState { .mode = "Short Break",
            .running = true,
            .remaining_seconds = 299,
            .pomodoro_count = 2,
            .current_task = "Review" }));

    const std::pair<const char*, nlohmann::json> bad[] = {
        { "mode", "Lunch" },
        { "mode", 1 },
        { "running", "yes" },
        { "remainingSeconds", -1 },
        { "remainingSeconds", 1.5 },
        { "remainingSeconds", 4294967296LL },
        { "pomodoroCount", "2" },
        { "task", nullptr },
    };
    for (const auto& [field, value] : bad) {
        auto changed = good;
        changed[field] = value;
        SCOPED_TRACE(changed.dump());
        EXPECT_FALSE(decode_timer_state(changed));
    }
    EXPECT_FALSE(decode_timer_state(nlohmann::json::array()));
}

TEST(TimerStateReport, CutsALongTaskNameAtACharacterBoundary)
{
    std::string name(max_reported_task_bytes - 1, 'a');
    name += "\xC3\xA9\xC3\xA9"; // two-byte characters across the limit
    auto state = decode_timer_state({ { "mode", "Pomodoro" }, { "running", false },
        { "remainingSeconds", 60 }, { "pomodoroCount", 1 }, { "task", name } });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->current_task, std::string(max_reported_task_bytes - 1, 'a'));
}

TEST(TimerStateReport, IsRoutedToItsReceiverAndNeverAnswered)
{
    RecordingMessageBox box;
    RecordingNotifier notifier;
    BridgeRouter router(box, notifier);
    std::vector<TimerState> seen;
    auto text = R"({"cmd":"timerState","state":{"mode":"Long Break","running":false,
        "remainingSeconds":900,"pomodoroCount":4,"task":""}})";
    // Dropped quietly before anyone listens.
    EXPECT_TRUE(router.route(text));
    router.on_timer_state([&](const TimerState& state) { seen.push_back(state); });
    auto routed = router.route(text);
    ASSERT_TRUE(routed);
    EXPECT_FALSE(routed->has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, "Long Break");
    EXPECT_FALSE(router.route(R"({"cmd":"timerState","state":{"mode":"Long Break"}})"));
    EXPECT_FALSE(router.route(R"({"cmd":"timerState"})"));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(TimerStatus, CountsTheTimeLeftDownOnlyWhileRunning)
{
    auto now = std::chrono::steady_clock::time_point {} + 100s;
    TimerStatus status([&] { return now; });
    EXPECT_FALSE(status.reported());
    TimerState state { .mode = "Pomodoro",
        .running = true,
        .remaining_seconds = 90,
        .pomodoro_count = 1,
        .current_task = "" };
    auto changes = status.update(state);
    EXPECT_TRUE(changes.running);
    EXPECT_FALSE(changes.mode);
    now += 30s + 500ms;
    EXPECT_EQ(status.remaining_seconds(), 60u);
    now += 10min;
    EXPECT_EQ(status.remaining_seconds(), 0u);
    state.running = false;
    state.remaining_seconds = 40;
    changes = status.update(state);
    EXPECT_TRUE(changes.any());
    now += 1h;
    EXPECT_EQ(status.remaining_seconds(), 40u);
    // Only the time left changed: nothing a reader is told of.
    state.remaining_seconds = 340;
    EXPECT_FALSE(status.update(state).any());
}

} // namespace

TEST(NotificationButtonPress, StartsOnlyThePausedPeriodItNamed)
{
    struct Case {
        NotificationButton button;
        const char* mode;
        bool running;
        bool starts;
    };
    const Case cases[] = {
        { NotificationButton::StartBreak, "Short Break", false, true },
        { NotificationButton::StartBreak, "Long Break", false, true },
        { NotificationButton::StartFocus, "Pomodoro", false, true },
        // Started already (by the play button, or by itself): a toggle would pause it.
        { NotificationButton::StartBreak, "Short Break", true, false },
        { NotificationButton::StartFocus, "Pomodoro", true, false },
        // The person moved on to another period meanwhile.
        { NotificationButton::StartBreak, "Pomodoro", false, false },
        { NotificationButton::StartFocus, "Short Break", false, false },
        { NotificationButton::StartFocus, "Long Break", false, false },
    };
    for (const auto& c : cases) {
        TimerState state;
        state.mode = c.mode;
        state.running = c.running;
        auto command = notification_button_command(c.button, state);
        SCOPED_TRACE(std::string(notification_button_key(c.button)) + " on " + c.mode);
        EXPECT_EQ(command.has_value(), c.starts);
        if (command) {
            EXPECT_EQ(command->action, ControlAction::Toggle);
        }
    }
}

TEST(NotificationButtonPress, KnowsOnlyItsOwnKeysAndLabels)
{
    for (auto button : { NotificationButton::StartBreak, NotificationButton::StartFocus })
        EXPECT_EQ(notification_button_from_key(notification_button_key(button)), button);
    EXPECT_EQ(notification_button_label(NotificationButton::StartBreak), "Start break");
    EXPECT_EQ(notification_button_label(NotificationButton::StartFocus), "Start focus");
    for (const char* key : { "", "start", "skip-break", "extend", "START-BREAK", "start-break " })
        EXPECT_EQ(notification_button_from_key(key), std::nullopt) << key;
}
