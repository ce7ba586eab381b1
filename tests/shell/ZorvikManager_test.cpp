/*
 * Checks the app manager's starting state, its rule of one instance, and its internet check. The
 * manager registers itself as Instance as soon as it is added, but starts its routine on the first
 * frame, so most tests step one frame before going on. The internet check is driven by overriding
 * the reachability service, and its message is observed as pop-ups under a separate PopMessage
 * object.
 */
#include "shell/ZorvikManager.h"

#include <gtest/gtest.h>

#include "platform/services/AppServices.h"
#include "platform/ui/UiText.h"
#include "shell/PopMessage.h"
#include "support/EngineFixture.h"

namespace {

using platform::Reachability;
using Zorvikon::Framework::ZorvikManager;

class ZorvikManagerTest : public testing_support::EngineFixture {
  protected:
    ZorvikManager& AddManager(const std::string& name) { return Make(name).AddComponent<ZorvikManager>(); }
    // A message component whose pop-ups are a bare text element.
    PopMessage& AddMessages() {
        return Make("PopMessage").AddComponent<PopMessage>([](PopMessage& message) {
            message.popup_prefab = platform::Template(
                "PopUp", [](platform::SceneObject& root) { root.AddComponent<platform::UiText>(); });
        });
    }
    void SetNetwork(Reachability reachability) {
        // The override stays in force until the next call, so each row sets its own.
        engine->GetServices().Get<platform::AppServices>()->SetReachabilityOverride(reachability);
    }
    // Pop-ups are counted as children of the message object, so AddMessages must have run first;
    // otherwise there is no object to read from.
    int PopUps() { return engine->FindByName("PopMessage")->GetTransform().ChildCount(); }
};

TEST_F(ZorvikManagerTest, StartsWithItsDefaultsAndItsCadenceRunningFromTheFirstFrame) {
    auto& manager = AddManager("App");
    EXPECT_EQ(ZorvikManager::Instance.Get(), &manager);
    EXPECT_EQ(manager.timer, 0);
    EXPECT_EQ(manager.interstitial_freq, 60);
    EXPECT_TRUE(manager.interOK);
    EXPECT_TRUE(manager.music);
    EXPECT_FALSE(manager.SHOWFPS);
    EXPECT_FALSE(manager.DISABLEADS);
    EXPECT_FALSE(manager.open);
    // Adding the component starts no routine yet; the count goes from 0 to 1 with the first frame.
    EXPECT_EQ(engine->RunningRoutineCount(), 0u);
    StepFrames(1);
    EXPECT_EQ(engine->RunningRoutineCount(), 1u);
}

TEST_F(ZorvikManagerTest, SecondManagerRemovesItsOwnObjectAndLeavesTheFirstAlone) {
    auto& first = AddManager("First");
    StepFrames(1);
    // Both values differ from the defaults of 0 and true, so a second manager resetting the first
    // would show up below.
    first.timer = 7;
    first.interOK = false;
    AddManager("Second");
    StepFrames(1);
    EXPECT_EQ(engine->FindByName("Second"), nullptr);
    EXPECT_EQ(ZorvikManager::Instance.Get(), &first);
    EXPECT_EQ(first.timer, 7);
    EXPECT_FALSE(first.interOK);
}

TEST_F(ZorvikManagerTest, CheckInternetByReachability) {
    auto& manager = AddManager("App");
    AddMessages();
    StepFrames(1);
    struct Row {
        Reachability network;
        bool msg;
        bool expected;
        int popUps;
    };
    // All six pairs of network and msg: the result depends on the network alone, and a pop-up
    // needs both no network and msg set.
    const Row rows[] = {
        {Reachability::NotReachable, false, false, 0},  {Reachability::NotReachable, true, false, 1},
        {Reachability::ViaCarrier, true, true, 0},      {Reachability::ViaCarrier, false, true, 0},
        {Reachability::ViaLocalNetwork, true, true, 0}, {Reachability::ViaLocalNetwork, false, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "network " << static_cast<int>(row.network) << ", msg " << row.msg);
        SetNetwork(row.network);
        EXPECT_EQ(manager.CheckInternet(row.msg), row.expected);
        // An ASSERT, because the lookup of "PopUp" below would be null if none had appeared. No
        // frame is stepped before it: the pop-up exists when CheckInternet returns.
        ASSERT_EQ(PopUps(), row.popUps);
        if (row.popUps) {
            EXPECT_EQ(engine->FindByName("PopUp")->GetComponent<platform::UiText>()->text,
                      "NO INTERNET AVAILABLE");
        }
        // Within 2.5 s the pop-up has removed itself, so the next row counts from 0 and finds no
        // leftover by name.
        StepSeconds(2.5);
        EXPECT_EQ(PopUps(), 0);
    }
    SetNetwork(Reachability::NotReachable);
    manager.CheckInternet(true);
    manager.CheckInternet(true);
    EXPECT_EQ(PopUps(), 2);  // once per call
}

}  // namespace
