/*
 * Places named volumes in a scene, steps frames and compares the begin events reported. Each
 * object made by Body carries a volume and a listener, and the listeners append to one shared
 * list, so a touching pair shows as two entries in order of delivery.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/ContactVolume.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

class Listener : public Component {
  public:
    // Set by Body before any frame is stepped, as both handlers write through it.
    std::vector<std::string>* heard;

  protected:
    void OnContactBegin(const ContactInfo& c) override {
        heard->push_back(Object().name + " hit " + c.other->name);
    }
    void OnTriggerBegin(const ContactInfo& c) override {
        heard->push_back(Object().name + " overlaps " + c.other->name);
    }
};

class ContactTest : public testing_support::EngineFixture {
  protected:
    std::vector<std::string> heard;
    SceneObject& Body(const std::string& name, Vec3 at, bool trigger = false, bool body = true) {
        auto& object = Make(name);
        object.GetTransform().localPosition = at;
        object.AddComponent<ContactVolume>([&](ContactVolume& v) {
            v.isTrigger = trigger;
            v.isBody = body;
        });
        object.AddComponent<Listener>([&](Listener& l) { l.heard = &heard; });
        return object;
    }
};

TEST_F(ContactTest, BeginEventsOnceWhenVolumesStartToTouch) {
    auto& ball = Body("ball", {5, 0, 0});
    Body("wall", {0, 0, 0});
    StepFrames(2);
    EXPECT_TRUE(heard.empty());
    ball.GetTransform().localPosition = {0.8f, 0, 0};
    StepFrames(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"ball hit wall", "wall hit ball"}));
    // The frame spent apart ends the contact; moved straight from 0.8 to 0, the pair would still
    // be touching and the count would stay at 2.
    ball.GetTransform().localPosition = {5, 0, 0};
    StepFrames(1);
    ball.GetTransform().localPosition = {0, 0, 0};
    StepFrames(1);
    EXPECT_EQ(heard.size(), 4u) << "touching again is a new contact";
}

TEST_F(ContactTest, TriggerZonesOverlapAndStaticPairsDoNotCollide) {
    Body("zone", {0, 0, 0}, /*trigger=*/true, /*body=*/false);
    Body("cat", {0.5f, 0, 0});
    // The floors lie 0.5 apart, as close as zone and cat, but neither is a body or a trigger, so
    // they stay silent.
    Body("floorA", {10, 0, 0}, false, false);
    Body("floorB", {10.5f, 0, 0}, false, false);
    StepFrames(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"zone overlaps cat", "cat overlaps zone"}));
}

}  // namespace
