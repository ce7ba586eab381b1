/*
 * Shows short messages and checks how long each stays, in which order they stand and that only one
 * message component survives. Show adds a pop-up built from the template as a child of the
 * component's object, and the helper reads the texts back from those children. Each test runs one
 * frame first, so that the component has started.
 */
#include "shell/PopMessage.h"

#include <gtest/gtest.h>

#include "platform/ui/UiText.h"
#include "support/EngineFixture.h"

namespace {

using platform::SceneObject;

class PopMessageTest : public testing_support::EngineFixture {
  protected:
    // Pop-ups whose text sits on an inactive first child and an active second one: the active one is set.
    PopMessage& AddMessages(const std::string& name = "Messages") {
        return Make(name).AddComponent<PopMessage>([](PopMessage& message) {
            // If the message went to the first text found, active or not, it would land in the
            // hidden child and the helper would read an empty string.
            message.popup_prefab = platform::Template("PopUp", [](SceneObject& root) {
                auto& hidden = root.GetEngine().CreateObject("Hidden", &root);
                hidden.AddComponent<platform::UiText>();
                hidden.SetActive(false);
                auto& shown = root.GetEngine().CreateObject("Shown", &root);
                shown.AddComponent<platform::UiText>();
            });
        });
    }
    std::vector<std::string> Shown(PopMessage& messages) {
        std::vector<std::string> texts;
        // Pop-ups already marked for destruction can still be in the list, so they are left out.
        for (auto* popup : messages.Object().GetTransform().Children())
            if (!popup->IsMarkedForDestroy())
                texts.push_back(popup->FindChild("Shown")->GetComponent<platform::UiText>()->text);
        return texts;
    }
};

TEST_F(PopMessageTest, TwoToastsOneSecondApartEachLastTwoSeconds) {
    auto& messages = AddMessages();
    StepFrames(1);
    messages.Show("first");
    EXPECT_EQ(Shown(messages), std::vector<std::string>{"first"});
    StepSeconds(1);
    messages.Show("second");
    // The later pop-up is the last child, so it draws above the first.
    EXPECT_EQ(Shown(messages), (std::vector<std::string>{"first", "second"}));
    StepSeconds(1 - kStepSeconds);
    EXPECT_EQ(Shown(messages).size(), 2u) << "at " << Now();
    StepFrames(1);  // 2 s after the first Show
    EXPECT_EQ(Shown(messages), std::vector<std::string>{"second"}) << "at " << Now();
    StepSeconds(1 - kStepSeconds);
    EXPECT_EQ(Shown(messages).size(), 1u) << "at " << Now();
    StepFrames(1);
    EXPECT_TRUE(Shown(messages).empty()) << "at " << Now();
    // Counts every child, so a pop-up that was marked but never removed would show here.
    EXPECT_EQ(messages.Object().GetTransform().ChildCount(), 0);
}

TEST_F(PopMessageTest, SecondMessageComponentRemovesItself) {
    auto& first = AddMessages("First");
    AddMessages("Second");
    // Both components start in this frame. The one made first keeps the instance, and the other's
    // whole object goes.
    StepFrames(1);
    EXPECT_EQ(PopMessage::Instance.Get(), &first);
    EXPECT_EQ(engine->FindByName("Second"), nullptr);
}

TEST_F(PopMessageTest, WaitIsInScaledTime) {
    auto& messages = AddMessages();
    StepFrames(1);
    engine->SetTimeScale(0.5);
    messages.Show("");
    // A two-second wait in real time would be over by now, but only 1.5 s of game time have
    // passed.
    StepSeconds(1.5);  // 3 s of real frames
    EXPECT_EQ(Shown(messages), std::vector<std::string>{""});
    StepSeconds(0.5);
    EXPECT_TRUE(Shown(messages).empty());
}

}  // namespace
