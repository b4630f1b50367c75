// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_message.hpp"
#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/sounds_service.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

namespace fokusari::core {
namespace {
    namespace fs = std::filesystem;

    // Answers with whatever the test set, when the test says so.
    class HeldDialog final : public OpenDialog {
    public:
        void choose(std::function<void(std::optional<fs::path>)> chosen) override
        {
            // Counting the calls lets a test prove that a refused request never opened a dialog.
            ++opened;
            // Holding the callback keeps the request open until the test calls answer(), so it can
            // look at the state in between. There is room for one only; a second call would
            // replace the first.
            pending = std::move(chosen);
        }
        void answer(std::optional<fs::path> path)
        {
            // The callback is taken out and the slot cleared before it runs, so a callback that
            // opens another dialog does not have its new entry wiped afterwards. With nothing
            // pending, the call would throw std::bad_function_call.
            auto chosen = std::move(pending);
            pending = nullptr;
            chosen(std::move(path));
        }
        int opened = 0;
        std::function<void(std::optional<fs::path>)> pending;
    };

    class NoBox final : public MessageBox {
    public:
        void show(std::string_view) override { }
    };
    class NoNotifier final : public Notifier {
    public:
        void show(const DesktopNotification&) override { }
    };

    // Members are built in the order they are declared: the service needs the dialog and the
    // folder, and the router needs the service, the box and the notifier. Moving one below its
    // user would hand out a reference to something not yet constructed.
    class Sounds : public ::testing::Test {
    protected:
        static fs::path temporary_folder()
        {
            char pattern[] = "/tmp/fokusari-sounds-XXXXXX";
            // This runs in a member initialiser, where a fatal assertion cannot be used because
            // the function returns a value. Failure becomes an empty path, which SetUp turns into
            // a failed test.
            return mkdtemp(pattern) ? fs::path(pattern) : fs::path();
        }
        void SetUp() override { ASSERT_FALSE(root.empty()); }
        void TearDown() override { fs::remove_all(root); }

        // Routes one message; answers go to `replies`.
        void send(const std::string& text)
        {
            auto routed = router.route(text);
            ASSERT_TRUE(routed.has_value()) << routed.error();
            EXPECT_FALSE(routed->has_value()); // always delivered, never returned
        }

        fs::path root = temporary_folder(); // before the service, which keeps its copies there
        HeldDialog dialog;
        // The fixed random part makes the name of every copy known beforehand:
        // "own-00000000000000ab" and the kind.
        SoundsService service { dialog, root / "sounds", [] { return "00000000000000ab"; } };
        std::vector<BridgeReply> replies;
        NoBox box;
        NoNotifier notifier;
        BridgeRouter router { box, notifier, std::nullopt,
            SoundsRoute {
                service, [this](const BridgeReply& reply) { replies.push_back(reply); } } };
    };

    // The message carries two reply numbers: 1 is answered on success, 2 on refusal. The tests
    // tell the outcomes apart by the number in the reply.
    constexpr std::string_view choose
        = R"({"cmd":"invoke","callback":1,"error":2,"module":"Sounds","message":{"cmd":"choose"}})";

    TEST_F(Sounds, AChosenFileIsCopiedAndAnsweredByItsNewNameAfterTheDialog)
    {
        std::ofstream(root / "tone.wav", std::ios::binary)
            << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
        send(std::string(choose));
        // Routing has returned but the dialog is still open, so there must be no answer yet.
        EXPECT_TRUE(replies.empty());
        dialog.answer(root / "tone.wav");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], (BridgeReply { 1, { { "name", "own-00000000000000ab.wav" } } }));
        EXPECT_TRUE(fs::is_regular_file(root / "sounds" / "own-00000000000000ab.wav"));

        // The two raw literals join into one message. It uses the numbers 3 and 4 so that its
        // reply cannot be mistaken for the earlier one.
        send(R"({"cmd":"invoke","callback":3,"error":4,"module":"Sounds",)"
             R"("message":{"cmd":"remove","name":"own-00000000000000ab.wav"}})");
        EXPECT_EQ(replies.back(), (BridgeReply { 3, nlohmann::json::object() }));
        EXPECT_FALSE(fs::exists(root / "sounds" / "own-00000000000000ab.wav"));
    }

    TEST_F(Sounds, CancelRefusalAndASecondChooserAreAnsweredEachOnce)
    {
        send(std::string(choose));
        send(
            R"({"cmd":"invoke","callback":5,"error":6,"module":"Sounds","message":{"cmd":"choose"}})");
        // The second request opened nothing and was refused at once under its own number 6, while
        // the first is still waiting for the dialog.
        EXPECT_EQ(dialog.opened, 1);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].function, 6u);
        dialog.answer(std::nullopt);
        // Cancelling is an ordinary outcome, so it is answered through the success number 1 and
        // not through the error number.
        EXPECT_EQ(replies.back(), (BridgeReply { 1, { { "cancelled", true } } }));

        // A second round shows that the cancelled one left the service ready to open a dialog
        // again. The file picked this time was never created.
        send(std::string(choose));
        dialog.answer(root / "gone.wav");
        EXPECT_EQ(
            replies.back(), (BridgeReply { 2, { { "reason", "The file is no longer there." } } }));
        EXPECT_FALSE(fs::exists(root / "sounds" / "own-00000000000000ab.wav"));
    }

    TEST_F(Sounds, RequestsThatNameNoCopyAreRefusedAndTouchNothing)
    {
        fs::create_directories(root / "sounds");
        // This file lies one level above the copies, so "../keep.wav" would delete it if the name
        // were joined to the folder unchecked.
        std::ofstream(root / "keep.wav") << "x";
        for (const char* message : { R"("choose")", R"({})", R"({"cmd":"open"})",
                 R"({"cmd":"remove"})", R"({"cmd":"remove","name":"../keep.wav"})",
                 R"({"cmd":"remove","name":"own-00000000000000AB.wav"})",
                 R"({"cmd":"remove","name":7})" }) {
            // Clearing here makes the check below mean one reply for this message and not a
            // running total.
            replies.clear();
            send(std::string(
                     R"({"cmd":"invoke","callback":1,"error":2,"module":"Sounds","message":)")
                + message + "}");
            ASSERT_EQ(replies.size(), 1u) << message;
            EXPECT_EQ(replies[0].function, 2u) << message;
        }
        EXPECT_EQ(dialog.opened, 0);
        EXPECT_TRUE(fs::exists(root / "keep.wav"));
    }

} // namespace
} // namespace fokusari::core
