/*
 * Exercises the lookup behind FPSCounter::Instance: it searches the scene for an active counter,
 * creates one if there is none, and keeps the result while that lives. Destroying an instance that
 * carries all the kDontSave flags sets the static applicationIsQuitting, after which calls return
 * null. That flag outlives the engine, so it has to be cleared between tests. Destroy takes effect
 * at FlushDestroys, which the tests therefore call before they look again.
 */
#include <gtest/gtest.h>

#include "shell/FPSCounter.h"
#include "support/EngineFixture.h"

namespace {

using platform::LogLevel;

class SingletonTest : public testing_support::EngineFixture {
  protected:
    // The flag is cleared after the base teardown, so that anything the teardown does to it is
    // wiped as well and the next test starts with a working lookup.
    void TearDown() override {
        EngineFixture::TearDown();
        FPSCounter::applicationIsQuitting = false;
    }
    FPSCounter& AddCounter(const std::string& name) { return Make(name).AddComponent<FPSCounter>(); }
    FPSCounter* Instance() { return FPSCounter::Instance(*engine); }
};

TEST_F(SingletonTest, FindsTheOneCounterQuietlyAndKeepsIt) {
    auto& counter = AddCounter("Counter");
    EXPECT_EQ(Instance(), &counter);
    AddCounter("Later");  // not searched for again while the first lives
    EXPECT_EQ(Instance(), &counter);
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Texts());
}

TEST_F(SingletonTest, CreatesACounterWhenNoneIsActive) {
    // An inactive counter does not count as found, so the lookup still creates its own.
    auto& inactive = Make("Inactive");
    inactive.AddComponent<FPSCounter>();
    inactive.SetActive(false);
    FPSCounter* created = Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Object().name, "(singleton) FPSCounter");
    EXPECT_FALSE(created->Object().SurvivesSceneLoad());
    EXPECT_EQ(Instance(), created);
    ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.Lines()[0].text,
              "[Singleton] An instance of FPSCounter is needed in the scene, so '(singleton) FPSCounter "
              "(SceneObject)' was created.");

    // Once it is destroyed the next call looks again.
    engine->Destroy(created->Object());
    engine->FlushDestroys();
    log.Clear();
    // One new log line proves a second creation. The two pointers are not compared, since the new
    // counter may lie at the old address.
    FPSCounter* again = Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Texts());
}

TEST_F(SingletonTest, TwoCountersLogTheErrorOnceAndTheFirstIsKept) {
    auto& first = AddCounter("First");
    AddCounter("Second");
    EXPECT_EQ(Instance(), &first);
    // The second call returns the kept counter without searching, which is why the error is logged
    // once and not twice.
    EXPECT_EQ(Instance(), &first);
    ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    // The text is compared exactly, including the two spaces before the dash.
    EXPECT_EQ(log.Lines()[0].text,
              "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
              "Reopening the scene might fix it.");
}

TEST_F(SingletonTest, DestroyingAKeptInstanceRefusesEveryLaterCall) {
    auto& plain = AddCounter("Plain");
    EXPECT_EQ(Instance(), &plain);
    engine->Destroy(plain.Object());  // an ordinary object: nothing refuses afterwards
    engine->FlushDestroys();
    EXPECT_FALSE(FPSCounter::applicationIsQuitting);

    auto& kept = AddCounter("Kept");
    // This flag set is the one difference from the plain object above, whose destruction left the
    // lookup working.
    kept.Object().hideFlags = platform::kDontSave;
    EXPECT_EQ(Instance(), &kept);
    engine->Destroy(kept.Object());
    engine->FlushDestroys();
    EXPECT_TRUE(FPSCounter::applicationIsQuitting);
    log.Clear();
    // Even an active counter in the scene is not returned once the flag is set, and the warning
    // comes with each of the two calls.
    AddCounter("Another");
    EXPECT_EQ(Instance(), nullptr);
    EXPECT_EQ(Instance(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "[Singleton] Instance 'FPSCounter' already destroyed on application "
                        "quit. Won't create again - returning null."),
              2);
}

TEST_F(SingletonTest, OnlyAllThreeNeverSavedNorUnloadedFlagsMarkTheEndOfTheRun) {
    struct Row {
        const char* name;
        std::uint32_t hideFlags;
        bool quits;
    };
    // The flags are tested as a mask: two of the three are not enough, and extra bits beside all
    // three change nothing.
    const Row rows[] = {
        {"not saved in the editor nor in a build", platform::kNotSavedInEditor | platform::kNotSavedInBuild,
         false},
        {"not saved in a build, not unloaded", platform::kNotSavedInBuild | platform::kNotUnloadedWhenUnused,
         false},
        {"hidden in the hierarchy only", platform::kHideInHierarchy, false},
        {"all three", platform::kDontSave, true},
        {"all three and hidden", platform::kDontSave | platform::kHideInHierarchy | platform::kNotEditable,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this reset the row after "all three" would get null from Instance and stop at
        // the ASSERT.
        FPSCounter::applicationIsQuitting = false;
        auto& counter = AddCounter(row.name);
        counter.Object().hideFlags = row.hideFlags;
        ASSERT_EQ(Instance(), &counter);
        engine->Destroy(counter.Object());
        // Also removes the counter from the scene, so the next row's search meets a single one and
        // logs no error.
        engine->FlushDestroys();
        EXPECT_EQ(FPSCounter::applicationIsQuitting, row.quits);
    }
}

}  // namespace
