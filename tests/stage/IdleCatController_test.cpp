/*
 * Checks that idle cats start their animation at different points: on its first frame each
 * controller draws a number from 0 to 1 from the engine's shared Random and stores it as "offset"
 * on the cat's AnimationController. The draws are predicted with a twin generator in the same
 * state, so the order of draws matters. The first fixture uses bare cats, the second the cats of
 * the built stage.
 */
#include "stage/IdleCatController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/anim/AnimationController.h"
#include "platform/services/Random.h"
#include "stage/StageFixture.h"

using namespace platform;

namespace {

class IdleCatTest : public testing_support::EngineFixture {
  protected:
    SceneObject& IdleCat(const std::string& name, bool withController = true) {
        auto& cat = Make(name);
        if (withController) cat.AddComponent<AnimationController>();
        cat.AddComponent<IdleCatController>();
        return cat;
    }
    float OffsetOf(SceneObject& cat) {
        // The fallback of -1 lies outside the drawn range, so an offset that was not set cannot
        // pass for a draw.
        return cat.GetComponent<AnimationController>()->GetFloat("offset", -1);
    }
};

TEST_F(IdleCatTest, EachCatDrawsItsOffsetFromTheSharedRandomGenerator) {
    engine->GetServices().Set(std::make_shared<Random>(777));
    // Same seed, own state: the twin yields the same sequence without using up the shared
    // generator's values.
    Random twin(777);
    std::vector<SceneObject*> cats = {&IdleCat("A"), &IdleCat("B"), &IdleCat("C")};
    StepFrames(1);
    for (auto* cat : cats) {
        SCOPED_TRACE(cat->name);
        // Matches only if the cats draw once each in the order they were made, since the twin
        // advances by one value per pass of this loop.
        EXPECT_FLOAT_EQ(OffsetOf(*cat), twin.Range(0.0f, 1.0f));
        auto* controller = cat->GetComponent<IdleCatController>();
        EXPECT_EQ(controller->Animator().Get(), cat->GetComponent<AnimationController>());
    }
    EXPECT_NE(OffsetOf(*cats[0]), OffsetOf(*cats[1]));

    // The offset is drawn on the first frame only.
    float first = OffsetOf(*cats[0]);
    // With another generator in place, a cat that drew again would take a value from a different
    // sequence.
    engine->GetServices().Set(std::make_shared<Random>(1));
    StepFrames(10);
    EXPECT_FLOAT_EQ(OffsetOf(*cats[0]), first);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(IdleCatTest, ACatWithoutAnimationControllerWarnsEachTimeAndStillShows) {
    auto& a = IdleCat("A", false);
    auto& b = IdleCat("B", false);
    StepFrames(3);
    // Two cats over three frames give two warnings: one per cat, not one per frame.
    EXPECT_EQ(log.Count(LogLevel::Warning, "No Animator component found!"), 2);
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_FALSE(a.GetComponent<IdleCatController>()->Animator());
    EXPECT_TRUE(b.IsActiveInHierarchy());
}

class IdleCatOnStageTest : public testing_support::StageFixture {};

TEST_F(IdleCatOnStageTest, IdleCatsSideBySideAreOutOfStepAndACloneDrawsAgain) {
    std::vector<float> offsets;
    for (int j = 0; j < 5; ++j) {
        auto* idle = Position(j).GetTransform().Child(0);
        float offset = idle->GetComponent<AnimationController>()->GetFloat("offset", -1);
        EXPECT_GE(offset, 0.0f);
        EXPECT_LE(offset, 1.0f);
        offsets.push_back(offset);
    }
    // Sorting brings equal offsets next to each other, where adjacent_find can see them.
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ(std::adjacent_find(offsets.begin(), offsets.end()), offsets.end())
        << "no two cats share a phase";

    // Placing a cat and tapping it away clones a new idle cat, which draws the generator's next value.
    Drag(0, 2);
    // A copy taken after the drag and before the tap, so it stands exactly where the generator
    // does when the tap makes the new cat.
    Random twin = GetRandom();
    Tap(PositionAt(2));
    // The new clone is the last child of its position.
    auto* fresh = Position(2).GetTransform().Child(Position(2).GetTransform().ChildCount() - 1);
    ASSERT_TRUE(fresh->CompareTag("CAT0_Idle"));
    EXPECT_FLOAT_EQ(fresh->GetComponent<AnimationController>()->GetFloat("offset", -1),
                    twin.Range(0.0f, 1.0f));
}

}  // namespace
