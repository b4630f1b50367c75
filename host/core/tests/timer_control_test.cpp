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

// Checks the timer's commands and state reports from decoding to use. An action name with an
// optional typed parameter is decoded into a ControlCommand, and control_script turns a command
// into a call in the page. In the other direction, the page's JSON state is decoded, handed by
// BridgeRouter to a receiver, and counted down by TimerStatus against a clock the test moves.
// Notification buttons join the two, since a button and the current state together decide the
// command. The larger cases are tables whose rows are named by SCOPED_TRACE.
std::optional<ActionParameter> int32(std::int64_t value) { return ActionParameter { "i", value }; }

TEST(ControlAction, DecodesTheKnownActionsWithExactlyTheirParameter)
{
    struct Case {
        const char* name;
        std::optional<ActionParameter> parameter;
        // Empty means the decoder must refuse the row.
        std::optional<ControlCommand> expected;
    };
    // The extend rows pin both ends of the range: 1 and 60 minutes pass, while 0, 61 and -5 are
    // refused. A signature other than "i" is refused too, as is a missing parameter, or one given
    // to an action that takes none. Names match by exact case, so "Toggle" is unknown.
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
        // ASSERT rather than EXPECT: if only one side held a value, the comparisons below would
        // read an empty optional or result.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->action, c.expected->action);
            EXPECT_EQ(decoded->minutes, c.expected->minutes);
        } else {
            // A refusal has to carry a reason, not just fail.
            EXPECT_FALSE(decoded.error().empty());
        }
    }
}

// The script tests for window.fokusariControl before calling it, so a page that has not defined it
// ignores the command instead of raising an error. The number is sent even for actions without
// one, as 0.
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
    // Compares the whole struct, so a field that is decoded into the wrong place fails here as
    // well.
    EXPECT_EQ(*state,
        (TimerState { .mode = "Short Break",
            .running = true,
            .remaining_seconds = 299,
            .pomodoro_count = 2,
            .current_task = "Review" }));

    // Each row spoils one field of the valid report, so a refusal can only come from that field.
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. A null task is refused
    // rather than read as an empty one.
    const std::pair<const char*, nlohmann::json> bad[] = {
        { "mode", "Lunch" },
        { "mode", 1 },
        { "running", "yes" },
        { "remainingSeconds", -1 },
        { "remainingSeconds", 1.5 },
        { "remainingSeconds", 4294967296LL },
        { "pomodoroCount", "2" },
        { "task", nullptr },
        { "keepInPanel", "true" },
        { "keepInPanel", 1 },
    };
    for (const auto& [field, value] : bad) {
        // A fresh copy for each row, so that one bad value does not carry over into the next.
        auto changed = good;
        changed[field] = value;
        SCOPED_TRACE(changed.dump());
        EXPECT_FALSE(decode_timer_state(changed));
    }
    EXPECT_FALSE(decode_timer_state(nlohmann::json::array()));

    // The panel setting is optional and off when left out.
    EXPECT_FALSE(state->keep_in_panel);
    // Starts from the valid report again, so only the panel setting differs from the state decoded
    // above.
    auto keep = good;
    keep["keepInPanel"] = true;
    EXPECT_TRUE(decode_timer_state(keep)->keep_in_panel);
}

TEST(TimerStateReport, CutsALongTaskNameAtACharacterBoundary)
{
    // The name is three bytes over the limit: max - 1 letters, then two characters of two bytes
    // each. A plain cut at the limit would keep the first byte of the first "é" and leave broken
    // UTF-8, so the whole character has to go and max - 1 bytes remain.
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
    // Two layers: the outer result says whether the message was accepted, the inner optional holds
    // a reply. A state report is accepted with no reply.
    ASSERT_TRUE(routed);
    EXPECT_FALSE(routed->has_value());
    // One, not two: the report routed before the receiver was set is not kept for it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, "Long Break");
    // A state with fields missing, or no state at all, is an error and does not reach the
    // receiver, so the count below stays at one.
    EXPECT_FALSE(router.route(R"({"cmd":"timerState","state":{"mode":"Long Break"}})"));
    EXPECT_FALSE(router.route(R"({"cmd":"timerState"})"));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(TimerStatus, CountsTheTimeLeftDownOnlyWhileRunning)
{
    auto now = std::chrono::steady_clock::time_point {} + 100s;
    // The clock is read through a reference to now, so the test moves time by changing that
    // variable and never sleeps.
    TimerStatus status([&] { return now; });
    EXPECT_FALSE(status.reported());
    TimerState state { .mode = "Pomodoro",
        .running = true,
        .remaining_seconds = 90,
        .pomodoro_count = 1,
        .current_task = "" };
    auto changes = status.update(state);
    // The first report of a running Pomodoro counts as a change of running, but not of mode.
    EXPECT_TRUE(changes.running);
    EXPECT_FALSE(changes.mode);
    now += 30s + 500ms;
    // 30.5 of 90 seconds have passed, leaving 59.5, which is given as 60: a second that has begun
    // to run out still counts whole.
    EXPECT_EQ(status.remaining_seconds(), 60u);
    now += 10min;
    // Well past the end the result stays at 0; an unsigned subtraction would wrap to a huge
    // number.
    EXPECT_EQ(status.remaining_seconds(), 0u);
    state.running = false;
    state.remaining_seconds = 40;
    changes = status.update(state);
    EXPECT_TRUE(changes.any());
    now += 1h;
    // While paused, the hour that passed takes nothing off the reported 40 seconds.
    EXPECT_EQ(status.remaining_seconds(), 40u);
    // Only the time left changed: nothing a reader is told of.
    state.remaining_seconds = 340;
    EXPECT_FALSE(status.update(state).any());
}

} // namespace

TEST(NotificationButtonPress, ActsOnlyWhileThePeriodItNamedIsThere)
{
    using enum NotificationButton;
    struct Case {
        NotificationButton button;
        const char* mode;
        bool running;
        std::optional<ControlCommand> command;
    };
    const ControlCommand toggle { ControlAction::Toggle, 0 };
    const ControlCommand skip_break { ControlAction::SkipBreak, 0 };
    const ControlCommand extend_five { ControlAction::Extend, 5 };
    // Mode and running state are varied together, because a button may be pressed long after its
    // notification appeared. An empty command means the press is ignored.
    const Case cases[] = {
        { StartBreak, "Short Break", false, toggle },
        { StartBreak, "Long Break", false, toggle },
        { StartFocus, "Pomodoro", false, toggle },
        // Started already (by the play button, or by itself): a toggle would pause it.
        { StartBreak, "Short Break", true, std::nullopt },
        { StartFocus, "Pomodoro", true, std::nullopt },
        // The person moved on to another period meanwhile.
        { StartBreak, "Pomodoro", false, std::nullopt },
        { StartFocus, "Short Break", false, std::nullopt },
        { StartFocus, "Long Break", false, std::nullopt },
        // A break is skipped running (it started by itself) or paused, never a focus period.
        { SkipBreak, "Short Break", true, skip_break },
        { SkipBreak, "Long Break", true, skip_break },
        { SkipBreak, "Short Break", false, skip_break },
        { SkipBreak, "Pomodoro", true, std::nullopt },
        { SkipBreak, "Pomodoro", false, std::nullopt },
        // Lengthened only while it still waits: once it runs, the person chose it as it is.
        { ExtendBreak, "Short Break", false, extend_five },
        { ExtendBreak, "Long Break", false, extend_five },
        { ExtendBreak, "Short Break", true, std::nullopt },
        { ExtendBreak, "Pomodoro", false, std::nullopt },
    };
    for (const auto& c : cases) {
        // Only mode and running are set; the other fields keep their defaults.
        TimerState state;
        state.mode = c.mode;
        state.running = c.running;
        auto command = notification_button_command(c.button, state);
        SCOPED_TRACE(std::string(notification_button_key(c.button)) + " on " + c.mode
            + (c.running ? " running" : " paused"));
        ASSERT_EQ(command.has_value(), c.command.has_value());
        if (command) {
            EXPECT_EQ(command->action, c.command->action);
            EXPECT_EQ(command->minutes, c.command->minutes);
        }
    }
}

TEST(NotificationButtonPress, KnowsOnlyItsOwnKeysAndLabels)
{
    using enum NotificationButton;
    // Every button must survive the trip to its key and back, which also proves that no two share
    // a key.
    for (auto button : { StartBreak, StartFocus, SkipBreak, ExtendBreak })
        EXPECT_EQ(notification_button_from_key(notification_button_key(button)), button);
    EXPECT_EQ(notification_button_label(StartBreak), "Start break");
    EXPECT_EQ(notification_button_label(StartFocus), "Start focus");
    EXPECT_EQ(notification_button_label(SkipBreak), "Skip break");
    EXPECT_EQ(notification_button_label(ExtendBreak), "+5 min");
    // Near misses: shortened names, a label in place of a key, other case and a trailing space.
    // Keys are matched exactly, without trimming.
    for (const char* key :
        { "", "start", "skip", "extend", "+5 min", "START-BREAK", "start-break " })
        EXPECT_EQ(notification_button_from_key(key), std::nullopt) << key;
}

TEST(NotificationButtonPress, SkippingABreakIsNoActionOnTheBus)
{
    // The bus's skip is refused while running; the notification's own skip must not
    // become a way round that for other programs.
    EXPECT_FALSE(decode_control_action("skip-break", std::nullopt).has_value());
    // A command built inside the host can still carry the action to the page; only decoding it by
    // name is refused.
    EXPECT_EQ(control_script({ ControlAction::SkipBreak, 0 }),
        "window.fokusariControl&&window.fokusariControl.deliver(\"skip-break\",0);");
}
