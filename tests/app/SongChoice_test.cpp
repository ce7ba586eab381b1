// The song picker: switching to the second built-in song clears the stage and starts a fresh loop with its
// own palette, a code of the other song switches to it first, and "Built-in song" leaves the own loops.
#include "app/SongChoice.h"

#include <gtest/gtest.h>

#include "app/StageCode.h"
#include "app/StageShare.h"
#include "app/scene/Jam.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiText.h"
#include "stage/StageFixture.h"

namespace {

class SongChoiceTest : public testing_support::StageFixture {
  protected:
    std::vector<std::string> Labels() {
        std::vector<std::string> labels;
        for (auto* label : engine->FindAll<platform::UiText>())
            if (label->Object().name.rfind("Palette Label", 0) == 0 && !label->Object().IsMarkedForDestroy())
                labels.push_back(label->text);
        return labels;
    }
    SongChoice& Songs() { return *engine->FindFirst<SongChoice>(); }
};

TEST_F(SongChoiceTest, TheSecondSongStartsAFreshLoopOnAClearedStageWithItsOwnInstruments) {
    Drag(0, 0);
    Drag(2, 1);
    ASSERT_TRUE(music->IsMusicPlaying());
    platform::Ref<MusicManager> party(music);
    ASSERT_TRUE(Songs().SelectBuiltIn(1));
    StepFrames(1);
    EXPECT_TRUE(control->PlacedCats().Empty());
    EXPECT_FALSE(party) << "the old loop is gone";
    MusicManager* lofi = control->musicManager.Get();
    ASSERT_NE(lofi, nullptr);
    EXPECT_FALSE(lofi->IsMusicPlaying());
    EXPECT_EQ(lofi->ActiveCats(), 0);
    EXPECT_DOUBLE_EQ(lofi->TrackDuration(), 24.0);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Kick", "Brushes", "Sub Bass", "Rhodes", "Pluck", "Flute",
                                                  "Choir", "Congas"}));
    EXPECT_EQ(Songs().Title(), "Lo-fi Evening");

    // A code of the first song switches back first, then places its cats on the fresh loop.
    ASSERT_TRUE(MixStageCode(*engine, EncodeStageCode({"1", {-1, -1, 5, -1, -1}})));
    StepFrames(2);
    EXPECT_EQ(Songs().CodeName(), "1");
    EXPECT_EQ(Songs().Title(), "Party Pop");
    ASSERT_EQ(control->PlacedCats().Size(), 1u);
    EXPECT_TRUE(control->musicManager->IsMusicPlaying());
    EXPECT_DOUBLE_EQ(control->musicManager->TrackDuration(), 16.0);
    EXPECT_EQ(control->musicManager->tracks[5]->volume, 1);
}

class LofiStartTest : public SongChoiceTest {
  protected:
    AppOptions Options() override {
        AppOptions options = StageFixture::Options();
        options.song = "lofi";
        return options;
    }
};

TEST_F(LofiStartTest, SongOptionStartsWithTheSecondSong) {
    EXPECT_EQ(Songs().CodeName(), "2");
    EXPECT_EQ(control->draggableImages.size(), 8u);
    EXPECT_DOUBLE_EQ(music->TrackDuration(), 24.0);
}

}  // namespace
