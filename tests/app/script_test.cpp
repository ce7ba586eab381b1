/*
 * Feeds short scripts of timed input lines to ParseScript and plays parsed ones through
 * ScriptPlayer, checking the actions, the exact error texts and the pointer events that come out.
 * The parsing tests need no engine. The player tests put a PointerInput into the engine's services
 * and empty its queue in the input phase of each frame, so what the player pushes is recorded
 * together with the time of its dispatch. Targets come from the locator's callbacks, which lets
 * the tests choose screen positions without building a scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ScriptPlayer.h"
#include "platform/input/PointerInput.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

TEST(ScriptParse, ReadsEveryVerb) {
    ScriptParse parsed = ParseScript(
        "# a comment line\n"
        "\n"
        "0.5 drag 2 1   # trailing comment\n"
        "1 tap 3\n"
        "1.5 reset\n"
        "2 down 10 20\n"
        "2 move 11.5 21\n"
        "2 up 12 22\n"
        "3 screenshot out/a.png\n"
        "4 quit\n"
        "5 key ctrl+q\n");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.actions.size(), 9u);
    EXPECT_EQ(parsed.actions[0].verb, ScriptVerb::Drag);
    EXPECT_EQ(parsed.actions[0].first, 2);
    EXPECT_EQ(parsed.actions[0].second, 1);
    EXPECT_EQ(parsed.actions[0].line, 3);
    EXPECT_EQ(parsed.actions[4].point, (Vec2{11.5f, 21}));
    EXPECT_EQ(parsed.actions[6].file, "out/a.png");
    EXPECT_EQ(parsed.actions[7].verb, ScriptVerb::Quit);
    EXPECT_EQ(parsed.actions[8].verb, ScriptVerb::Key);
    // The key verb keeps its key name in the same field that holds the path of a screenshot.
    EXPECT_EQ(parsed.actions[8].file, "ctrl+q");
    EXPECT_TRUE(ParseScript(DemoScriptText()).ok);
    // Saved with a UTF-8 byte-order mark: the first line still reads.
    ScriptParse marked = ParseScript(
        "\xEF\xBB\xBF"
        "0.5 tap 1\n");
    ASSERT_TRUE(marked.ok) << marked.error;
    EXPECT_EQ(marked.actions[0].verb, ScriptVerb::Tap);
}

TEST(ScriptParse, AScriptThatFollowsAnotherStartsWhereItEnds) {
    // The second argument is the earliest time allowed: exactly 11 is accepted, while the 5 below
    // is refused.
    EXPECT_TRUE(ParseScript("11 tap 0\n", 11).ok);
    ScriptParse parsed = ParseScript("# after the demo\n5 tap 0\n", 11);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.error,
              "line 2: times must not go backwards (this script follows one that runs to 11 s)");
}

TEST(ScriptParse, RefusesBadLinesNamingTheLine) {
    struct Row {
        std::string text;
        std::string error;
    };
    // The time limit of 604800 s is seven days, and 1e308 shows that a huge but finite number
    // meets the same limit. In the last row the quoted word has 63 characters. The message shows
    // the first 40, which are the three special ones in escaped form and 37 of the 60 letters,
    // followed by three dots.
    const Row rows[] = {
        {"soon drag 1 2", "line 1: expected a time in seconds, got \"soon\""},
        {"1 jump", "line 1: unknown verb \"jump\""},
        {"\n1 drag 1", "line 2: wrong arguments for \"drag\""},
        {"1 drag -1 2", "line 1: wrong arguments for \"drag\""},
        {"1 tap 2 3", "line 1: unexpected \"3\" after \"tap\""},
        {"2 reset\n1 reset", "line 2: times must not go backwards"},
        {"-1 quit", "line 1: the time must not be negative"},
        {"1", "line 1: missing verb after the time"},
        {"1 screenshot", "line 1: wrong arguments for \"screenshot\""},
        {"1 key hyper", "line 1: wrong arguments for \"key\""},
        {"1e308 drag 0 0", "line 1: the time must be at most 604800 seconds"},
        {"604800.5 quit", "line 1: the time must be at most 604800 seconds"},
        {"nan quit", "line 1: expected a time in seconds, got \"nan\""},
        {"1 down nan 3", "line 1: wrong arguments for \"down\""},
        {"1 \x01\"\\" + std::string(60, 'y'),
         "line 1: unknown verb \"\\x01\\\"\\\\" + std::string(37, 'y') + "...\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ScriptParse parsed = ParseScript(row.text);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, row.error);
        // One bad line discards the whole script: in the row with two resets the first line is
        // valid, yet no action is returned.
        EXPECT_TRUE(parsed.actions.empty());
    }
}

class ScriptPlayerTest : public testing_support::EngineFixture {
  protected:
    std::vector<PointerEvent> seen;
    std::vector<double> seenAt;
    void SetUp() override {
        auto& input = engine->GetServices().Set(std::make_shared<PointerInput>());
        // Taking the queue in the input phase means that seenAt holds the frame in which an event
        // is dispatched, not the one in which the player pushed it.
        engine->AddFrameHook(FramePhase::Input, [this, &input](Engine& e) {
            for (auto& event : input.TakeQueued()) {
                seen.push_back(event);
                seenAt.push_back(e.Time().time);
            }
        });
    }
};

TEST_F(ScriptPlayerTest, DragPressesOnPaletteMovesAndReleasesOverPosition) {
    auto& player = Make("script").AddComponent<ScriptPlayer>([](ScriptPlayer& p) {
        p.actions = ParseScript("0.5 drag 1 2\n2 tap 0\n").actions;
        p.dragMoveFrames = 4;
        p.locator.paletteImage = [](int i, Vec2& p) {
            p = {100.0f * i, 900};
            return true;
        };
        p.locator.position = [](int j, Vec2& p) {
            p = {50.0f + 200.0f * j, 300};
            return true;
        };
    });
    StepUntil([&] { return player.Finished(); });
    // The drag gives one press, four moves (dragMoveFrames) and one release; the tap adds a press
    // and a release, eight in all.
    ASSERT_EQ(seen.size(), 1u + 4 + 1 + 2);
    EXPECT_EQ(seen[0].type, PointerEventType::Down);
    EXPECT_EQ(seen[0].screenPosition, (Vec2{100, 900}));
    EXPECT_EQ(seenAt[0], 0.5 + kStepSeconds) << "pushed in the routine sweep, dispatched next frame";
    EXPECT_EQ(seen[4].type, PointerEventType::Move);
    // The last move already lies on the target, 50 + 200 * 2 = 450, so the release happens without
    // a jump.
    EXPECT_EQ(seen[4].screenPosition, (Vec2{450, 300}));
    EXPECT_EQ(seen[5].type, PointerEventType::Up);
    EXPECT_EQ(seen[5].screenPosition, (Vec2{450, 300}));
    EXPECT_EQ(seen[6].type, PointerEventType::Down);
    EXPECT_EQ(seen[6].screenPosition, (Vec2{50, 300}));
    EXPECT_EQ(seenAt[6], 2.0 + kStepSeconds);
    EXPECT_EQ(seen[7].type, PointerEventType::Up);
}

TEST_F(ScriptPlayerTest, MissingTargetsAreLoggedAndSkipped) {
    auto& player = Make("script").AddComponent<ScriptPlayer>([](ScriptPlayer& p) {
        // Equal times are allowed and run in the order written. The quit comes last, so reaching
        // it proves that the two failed actions did not stop the script.
        p.actions = ParseScript("0 drag 9 0\n0 reset\n0 quit\n").actions;
        p.locator.paletteImage = [](int, Vec2&) { return false; };
    });
    StepUntil([&] { return player.Finished(); });
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Script line 1: no palette image 9"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Script line 2: no reset control"));
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_TRUE(seen.empty());
}

}  // namespace
