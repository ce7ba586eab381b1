/*
 * Plays gestures on the stage inside the test process and checks what the control leaves behind:
 * the children of each position, the opacity of the palette images, the map of placed cats, the
 * track volumes and the captured log. One index ties a palette image to its cat template and its
 * music track, so Drag(2, 1) should show "Cat 2" on the second position and raise track 2.
 * Hovering is worked out as frames pass, so the frames between press, move and release matter.
 * Tests that compare the whole log clear it after their preparation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/Voice.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "stage/StageFixture.h"

using namespace platform;
using testing_support::StageFixture;

namespace {

constexpr const char* kIdle = "CAT0_Idle";
// These texts are compared without a level prefix; the log keeps the level in a field of its own.
constexpr const char* kNotPlaced = "Imagem não foi colocada em uma posição válida.";
constexpr const char* kIdleAlready = "Já existe um CAT0_Idle nesta posição. Nenhuma ação realizada.";
// Logged when the music stops, so the number of these lines tells how often a gesture stopped it.
constexpr const char* kRotation = "Rotação do objeto animado ajustada para -135 no eixo Z.";
constexpr const char* kResetDone =
    "Todas as posições foram resetadas para CAT0_Idle e as imagens utilizadas foram reativadas.";

using Names = std::vector<std::string>;

class UIControlTest : public StageFixture {
  protected:
    // Reads the fixture's music, not the control's reference to it; at() throws on a bad index
    // instead of reading past the end.
    float Volume(int track) { return music->tracks.at(static_cast<size_t>(track))->volume; }
    float Alpha(int paletteIndex) { return Palette(paletteIndex).color.a; }
    // Null means that no palette cat is placed there; an idle cat does not count as placed.
    const int* PlacedOn(int j) { return control->PlacedCats().Find(Position(j)); }
    // A point on the stage's background, away from every hit area and the palette.
    Vec2 Nowhere() {
        // Screen y grows downwards, so this point lies 250 pixels above the first position.
        Vec2 p = PositionAt(0);
        return {p.x, p.y - 250};
    }
    // Keeps the order of the log, so the result can be compared as a sequence.
    std::vector<std::string> Lines(LogLevel level) {
        std::vector<std::string> texts;
        for (const auto& line : log.Lines())
            if (line.level == level) texts.push_back(line.text);
        return texts;
    }
};

TEST_F(UIControlTest, AtTheStartEveryPositionHoldsAnIdleCat) {
    ASSERT_EQ(control->CatsPositions.size(), 5u);
    ASSERT_GE(control->draggableImages.size(), 8u);
    // Equal sizes are what lets one index serve image, template and track; a palette image beyond
    // the templates is refused, as a later test shows.
    EXPECT_EQ(control->CatsPrefabs.size(), control->draggableImages.size());
    EXPECT_EQ(control->CatsPrefabs.size(), music->tracks.size());
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ShownOn(j), Names{kIdle}) << "position " << j;
}

TEST_F(UIControlTest, TheDraggedCopyHasThePaletteImagesSizeAndFollowsThePointer) {
    auto camera = control->canvas->Camera();
    ScreenRect original;
    // Measured before the press, so the size compared is that of the untouched palette image.
    ASSERT_TRUE(ScreenRectOf(Palette(4).Object(), camera, original));
    Down(PaletteAt(4));
    ASSERT_TRUE(control->DraggedImage());
    Vec2 to = PositionAt(1);
    MoveTo(to);
    ScreenRect copy;
    ASSERT_TRUE(ScreenRectOf(control->DraggedImage()->Object(), camera, copy));
    EXPECT_NEAR(copy.width, original.width, 0.5f);
    EXPECT_NEAR(copy.height, original.height, 0.5f);
    EXPECT_GT(copy.width, 40) << "a visible copy, not a speck";
    EXPECT_NEAR(copy.x + copy.width / 2, to.x, 1);
    EXPECT_NEAR(copy.y + copy.height / 2, to.y, 1);
}

TEST_F(UIControlTest, ADragPreviewsOnTheHoveredPositionAndSwitchesBetweenPositions) {
    Vec2 palette = PaletteAt(2);
    Down(palette);
    ASSERT_TRUE(control->IsDragging());
    EXPECT_EQ(control->CurrentDraggedIndex(), 2);
    ASSERT_TRUE(control->DraggedImage());
    EXPECT_EQ(control->DraggedImage()->Object().name, "DraggedImage");
    EXPECT_EQ(control->DraggedImage()->Object().GetTransform().Parent(), &control->canvas->Object());
    EXPECT_FLOAT_EQ(control->DraggedImage()->color.a, 0.5f);
    // A palette image has three opacities: 1 when free, 0.5 while its copy is dragged and 0.05
    // once its cat is placed.
    EXPECT_FLOAT_EQ(Alpha(2), 0.5f);
    EXPECT_EQ(control->DraggedImage()->sprite, Palette(2).sprite);

    // The dragged copy's centre follows the pointer.
    MoveTo(PositionAt(0));
    ScreenRect copy;
    ASSERT_TRUE(ScreenRectOf(control->DraggedImage()->Object(), control->canvas->Camera(), copy));
    EXPECT_NEAR(copy.Center().x, PositionAt(0).x, 0.5);
    EXPECT_NEAR(copy.Center().y, PositionAt(0).y, 0.5);
    EXPECT_EQ(ShownOn(0), Names{"Cat 2"}) << "the idle cat is hidden under the preview";
    EXPECT_EQ(control->HoveredPosition().Get(), &Position(0));

    MoveTo(PositionAt(1));
    EXPECT_EQ(ShownOn(0), Names{kIdle}) << "position 0 shows its own cat again";
    EXPECT_EQ(ShownOn(1), Names{"Cat 2"});

    // Back over the palette: the preview goes, position 1's cat comes back, and the release places nothing.
    MoveTo(palette);
    EXPECT_EQ(ShownOn(1), Names{kIdle});
    EXPECT_FALSE(control->HoveredPosition());
    Up(palette);
    EXPECT_TRUE(log.Contains(LogLevel::Info, kNotPlaced));
    EXPECT_FLOAT_EQ(Alpha(2), 1);
    EXPECT_FALSE(control->IsDragging());
    // -1 stands for no drag, since 0 is a valid palette index.
    EXPECT_EQ(control->CurrentDraggedIndex(), -1);
    EXPECT_EQ(engine->FindByName("DraggedImage"), nullptr);
    EXPECT_TRUE(control->PlacedCats().Empty());
    EXPECT_FALSE(music->IsMusicPlaying());
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ShownOn(j), Names{kIdle});
}

TEST_F(UIControlTest, ADropPlacesTheCatUnmutesItsLayerAndFadesItsPaletteImage) {
    Drag(2, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Imagem colocada em: Position 2"));
    EXPECT_EQ(ShownOn(1), (Names{"Cat 2", "DropEffect"}));
    ASSERT_NE(PlacedOn(1), nullptr);
    EXPECT_EQ(*PlacedOn(1), 2);
    EXPECT_FLOAT_EQ(Alpha(2), 0.05f);
    // The music loop received AddCat(2): the song runs with layer 2 alone audible.
    EXPECT_TRUE(music->IsMusicPlaying());
    EXPECT_EQ(music->ActiveCats(), 1);
    for (int i = 0; i < static_cast<int>(music->tracks.size()); ++i)
        EXPECT_FLOAT_EQ(Volume(i), i == 2 ? 1.0f : 0.0f) << "track " << i;

    // The drop effect lasts 2 seconds from the drop.
    StepSeconds(1.9);
    EXPECT_EQ(ShownOn(1), (Names{"Cat 2", "DropEffect"}));
    // Together with the 1.9 seconds above this makes 2.05, so the two checks enclose the moment
    // the effect ends.
    StepSeconds(0.15);
    EXPECT_EQ(ShownOn(1), Names{"Cat 2"});
}

TEST_F(UIControlTest, AUsedCatCannotBeDraggedAgain) {
    Drag(2, 1);
    StepSeconds(0.5);  // leave the landing position
    MoveTo(Nowhere());
    // Clears the lines of the first drop, so the empty log at the end speaks for the refused drag
    // alone.
    log.Clear();
    Down(PaletteAt(2));
    MoveTo(PositionAt(3));
    EXPECT_FALSE(control->IsDragging());
    EXPECT_EQ(engine->FindByName("DraggedImage"), nullptr);
    EXPECT_EQ(ShownOn(3), Names{kIdle});
    Up(PositionAt(3));
    EXPECT_TRUE(log.Lines().empty()) << "refused without a log line, and the release is ignored";
    EXPECT_FLOAT_EQ(Alpha(2), 0.05f);
}

TEST_F(UIControlTest, DroppingOnAPlacedCatReplacesItAndRestartsTheSongWithTheNewLayer) {
    Drag(2, 1);
    // Kept to tell a restart from a song that simply went on: only a new start gives a later time.
    double firstStart = music->ScheduledStartTime();
    StepSeconds(0.5);
    log.Clear();
    Drag(4, 1);
    // RemoveCat(2) emptied the stage (the stop sequence logs its line) before AddCat(4) started the song
    // again.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Imagem colocada em: Position 2", kRotation}));
    EXPECT_TRUE(music->IsMusicPlaying());
    // Still one: the old cat leaves the count before the new one joins it.
    EXPECT_EQ(music->ActiveCats(), 1);
    EXPECT_GT(music->ScheduledStartTime(), firstStart);
    EXPECT_FLOAT_EQ(Volume(2), 0);
    EXPECT_FLOAT_EQ(Volume(4), 1);
    EXPECT_FLOAT_EQ(Alpha(2), 1);
    EXPECT_FLOAT_EQ(Alpha(4), 0.05f);
    ASSERT_NE(PlacedOn(1), nullptr);
    EXPECT_EQ(*PlacedOn(1), 4);
    EXPECT_EQ(control->PlacedCats().Size(), 1u);
    EXPECT_EQ(ShownOn(1), (Names{"Cat 4", "DropEffect"}));
}

TEST_F(UIControlTest, TappingAPlacedCatBringsBackTheIdleCat) {
    Drag(4, 1);
    Drag(6, 3);
    // Outlasts the two-second drop effects, so the tapped position holds nothing but its cat.
    StepSeconds(2.5);
    log.Clear();
    Tap(PositionAt(1));
    // No rotation line here, because cat 6 keeps the count above zero and the music is not
    // stopped.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"CAT0_Idle instanciado em: Position 2"}));
    EXPECT_EQ(ShownOn(1), Names{kIdle});
    EXPECT_FLOAT_EQ(Alpha(4), 1);
    EXPECT_FLOAT_EQ(Volume(4), 0);
    EXPECT_EQ(music->ActiveCats(), 1);
    EXPECT_TRUE(music->IsMusicPlaying()) << "cat 6 still plays";
    EXPECT_EQ(PlacedOn(1), nullptr);

    // The palette image is usable again.
    Drag(4, 0);
    EXPECT_EQ(ShownOn(0), (Names{"Cat 4", "DropEffect"}));
}

TEST_F(UIControlTest, TappingAnIdleCatOnlyLogs) {
    Tap(PositionAt(2));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{kIdleAlready}));
    EXPECT_EQ(log.Lines().front().level, LogLevel::Info);
    EXPECT_EQ(ShownOn(2), Names{kIdle});
}

TEST_F(UIControlTest, AnEmptyPositionTappedReceivesAnIdleCat) {
    // Destroys the children behind the control's back, leaving a position with neither a placed
    // nor an idle cat. The tap must then create one instead of reporting that it is already there.
    for (auto* child : Position(3).GetTransform().Children()) engine->Destroy(*child);
    StepFrames(1);
    Tap(PositionAt(3));
    EXPECT_EQ(ShownOn(3), Names{kIdle});
    EXPECT_TRUE(log.Contains(LogLevel::Info, "CAT0_Idle instanciado em: Position 4"));
}

TEST_F(UIControlTest, ResetRemovesEveryLayerThenRestoresEachPositionInOrder) {
    Drag(0, 0);
    Drag(3, 2);
    Drag(5, 4);
    // The count decides how many rotation lines follow: with three cats, the calls from the third
    // to the last each log one, so 8 tracks would give 6 lines.
    ASSERT_EQ(music->ActiveCats(), 3);
    log.Clear();
    Vec2 reset;
    ASSERT_TRUE(ResetControlCenter(*engine, reset));
    Tap(reset);

    // RemoveCat(0) .. RemoveCat(n-1): the third call empties the stage and every later one stops it again.
    std::vector<std::string> expected(music->tracks.size() - 2, kRotation);
    for (int j = 1; j <= 5; ++j) expected.push_back("CAT0_Idle restaurado em: Position " + std::to_string(j));
    expected.push_back(kResetDone);
    EXPECT_EQ(log.Texts(), expected);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.level, LogLevel::Info) << line.text;

    EXPECT_TRUE(control->PlacedCats().Empty());
    EXPECT_FALSE(music->IsMusicPlaying());
    EXPECT_EQ(music->ActiveCats(), 0);
    for (size_t i = 0; i < control->draggableImages.size(); ++i) {
        EXPECT_FLOAT_EQ(Alpha(static_cast<int>(i)), 1) << "palette " << i;
        EXPECT_FLOAT_EQ(Volume(static_cast<int>(i)), 0) << "track " << i;
    }
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ShownOn(j), Names{kIdle}) << "position " << j;
}

TEST_F(UIControlTest, AReleaseOutsideEveryHitAreaChangesNothing) {
    Drag(1, 3);
    // Lets the drop effect end, or position 3 would still list it beside "Cat 1" in the last
    // check.
    StepSeconds(2.5);
    log.Clear();
    Vec2 from = PaletteAt(2);
    Down(from);
    MoveTo(Nowhere());
    Up(Nowhere());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{kNotPlaced}));
    EXPECT_FLOAT_EQ(Alpha(2), 1);
    EXPECT_EQ(control->PlacedCats().Size(), 1u);
    EXPECT_EQ(music->ActiveCats(), 1);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ShownOn(j), Names{j == 3 ? "Cat 1" : kIdle});
}

TEST_F(UIControlTest, WhereHitAreasOverlapTheEarlierOneIsHovered) {
    // Widen hit area 0 so it also covers position 1's centre.
    auto& wide = *control->validImages[0]->Object().GetComponent<UiRect>();
    // Pointer positions are in pixels and sizeDelta in canvas units, hence the division. The
    // growth is doubled because half of it falls on each side: with centres 100 pixels apart at 2
    // pixels per unit, 100 units add 200 pixels, 100 of them towards position 1.
    wide.sizeDelta.x += 2 * (PositionAt(1).x - PositionAt(0).x) / control->canvas->Camera().pixelsPerUnit;
    Down(PaletteAt(5));
    MoveTo(PositionAt(1));
    EXPECT_EQ(control->HoveredPosition().Get(), &Position(0));
    EXPECT_EQ(ShownOn(0), Names{"Cat 5"});
    EXPECT_EQ(ShownOn(1), Names{kIdle});
    // Released over position 1's own centre, yet the cat goes to position 0: the drop follows the
    // hovered position.
    Up(PositionAt(1));
    ASSERT_NE(PlacedOn(0), nullptr);
    EXPECT_EQ(*PlacedOn(0), 5);
}

TEST_F(UIControlTest, AQuickPressAfterADropLandsOnThePositionThatReceivedTheCat) {
    // The drop leaves the landing position hovered until a dragging frame finds the pointer elsewhere.
    Drag(2, 1);
    Vec2 palette = PaletteAt(3);
    // Press and release go straight to the pointer with no frame between them, unlike the Down and
    // Up helpers, so no dragging frame can clear the old hover.
    Pointer().Down(palette);
    Pointer().Up(palette);
    StepFrames(1);
    ASSERT_NE(PlacedOn(1), nullptr);
    EXPECT_EQ(*PlacedOn(1), 3);
    // Cat 3 replaced cat 2, whose palette image is therefore free again.
    EXPECT_FLOAT_EQ(Alpha(2), 1);

    // With a dragging frame in between, the same press places nothing.
    Down(PaletteAt(6));
    Up(PaletteAt(6));
    EXPECT_TRUE(log.Contains(LogLevel::Info, kNotPlaced));
    EXPECT_EQ(*PlacedOn(1), 3);
}

TEST_F(UIControlTest, APaletteImageWithoutATemplateIsRefusedWithItsIndex) {
    // Taken before the pop, so it names the palette image that is about to lose its template.
    int last = static_cast<int>(control->CatsPrefabs.size()) - 1;
    control->CatsPrefabs.pop_back();
    Down(PaletteAt(last));
    EXPECT_FALSE(control->IsDragging());
    EXPECT_EQ(Lines(LogLevel::Warning),
              (std::vector<std::string>{"Índice inválido. Índice encontrado: " + std::to_string(last)}));
    // Ends the gesture before the second case; no drag began, so there is nothing to place.
    Up(PaletteAt(last));

    // An image that is not in the palette at all.
    log.Clear();
    auto& stranger = Make("Stranger").AddComponent<UiImage>();
    // Called directly, since the image is no part of the palette; the failed search gives the
    // index -1.
    control->StartDrag(&stranger);
    EXPECT_EQ(Lines(LogLevel::Warning), (std::vector<std::string>{"Índice inválido. Índice encontrado: -1"}));
    EXPECT_FALSE(control->IsDragging());
}

TEST_F(UIControlTest, TheStageWorksWithoutMusicOrDropEffect) {
    // Only the control loses its reference; the fixture's music stays alive, so the last line can
    // check that nothing started it.
    control->musicManager.Reset();
    // An empty template means no effect is created, so the position lists the cat alone right
    // after the drop.
    control->particleEffect = Template();
    Drag(2, 1);
    EXPECT_EQ(ShownOn(1), Names{"Cat 2"});
    EXPECT_FLOAT_EQ(Alpha(2), 0.05f);
    Tap(PositionAt(1));
    EXPECT_EQ(ShownOn(1), Names{kIdle});
    control->ResetPositions();
    EXPECT_TRUE(log.Contains(LogLevel::Info, kResetDone));
    EXPECT_FALSE(music->IsMusicPlaying());
}

}  // namespace
