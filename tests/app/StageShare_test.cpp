// Sharing a stage as a code: the code's form and check, the stage a code puts up (through the stage's own
// placing, so the mix is the one the drags make), the refusals that leave the stage alone, and Ctrl+C /
// Ctrl+V on a real window's clipboard.
#include "app/StageShare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "app/StageCode.h"
#include "platform/input/Clipboard.h"
#include "platform/input/KeyInput.h"
#include "platform/ui/UiText.h"
#include "stage/StageFixture.h"
#include "support/AudioTestSupport.h"
#include "support/RunProgram.h"
#include "support/VirtualDisplay.h"

namespace {

using testing_support::QuotedPath;
using testing_support::RunProgram;

// Cat indexes are written one higher, so 0 can stand for an empty place: places {-1, 2, -1, 7, 0}
// become the digits 0, 3, 0, 8, 1. One check character follows them.
TEST(StageCodeTest, ReadsWhatItWritesAndCatchesEveryMistypedCharacterAndSwap) {
    StageCode stage{"1", {-1, 2, -1, 7, 0}};
    std::string code = EncodeStageCode(stage);
    EXPECT_TRUE(std::regex_match(code, std::regex("CAT-1-03081[0-9a-z]"))) << code;
    // The same code has to read back as written, with blanks and a line break around it, and with
    // its prefix in lower case.
    for (const std::string& text : {code, "  " + code + "\n", std::string("cat-1-") + code.substr(6)}) {
        StageCodeRead read = DecodeStageCode(text);
        ASSERT_TRUE(read.ok) << text << ": " << read.error;
        EXPECT_EQ(read.code.song, "1");
        EXPECT_EQ(read.code.cats, stage.cats);
    }
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Index 4 is the song character, so the check has to cover the song as well as the places and
    // the check character itself. Each of these is replaced by the 35 other digits in turn; dashes
    // are left as they are.
    for (size_t at = 4; at < code.size(); ++at) {
        if (code[at] == '-') continue;
        for (char c : digits) {
            if (c == code[at]) continue;
            std::string typo = code;
            typo[at] = c;
            EXPECT_FALSE(DecodeStageCode(typo).ok) << typo;
        }
    }
    // The pairs start at the first place, index 6, and the last pair swaps the fifth place with
    // the check character. Equal neighbours are skipped because swapping them gives the same,
    // valid code.
    for (size_t at = 6; at + 1 < code.size(); ++at) {
        if (code[at] == code[at + 1]) continue;
        std::string swapped = code;
        std::swap(swapped[at], swapped[at + 1]);
        EXPECT_FALSE(DecodeStageCode(swapped).ok) << swapped;
    }
}

TEST(StageCodeTest, RefusesWhatIsNotACode) {
    struct Row {
        const char* text;
        const char* error;
    } rows[] = {
        {"", "That is not a stage code"},
        {"hello", "That is not a stage code"},
        {"CAT-12-000000", "That is not a stage code"},
        {"CAT-1-", "That is not a stage code"},
        {"CAT-1-00+000", "That is not a stage code"},
        {"DOG-1-000000", "That is not a stage code"},
    };
    // These texts fail on their form, such as a song of two characters, no places at all or a
    // character outside the digits, so the error must be the general one and not the one about a
    // failed check.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        StageCodeRead read = DecodeStageCode(row.text);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, row.error);
    }
    // One cat in two places is refused even when the check matches.
    EXPECT_EQ(DecodeStageCode(EncodeStageCode({"1", {3, -1, 3, -1, -1}})).error,
              "That code puts one cat in two places");
}

class StageShareTest : public testing_support::StageFixture {
  protected:
    // Matches only the beginning of the text, and counts a label only while it is active in the
    // hierarchy, so a toast that has been hidden does not pass.
    bool ToastShown(const std::string& start) {
        for (auto* text : engine->FindAll<platform::UiText>())
            if (text->text.rfind(start, 0) == 0 && text->Object().IsActiveInHierarchy()) return true;
        return false;
    }
    // Gives the stage in the form StageCode::cats has, one entry per place in the order of
    // CatsPositions with -1 for an empty one, so it can be compared directly with the list a code
    // was made from.
    std::vector<int> Stage() {
        std::vector<int> cats;
        for (auto& position : control->CatsPositions) {
            const int* placed = control->PlacedCats().Find(*position);
            cats.push_back(placed ? *placed : -1);
        }
        return cats;
    }
    // The press goes through the engine's key service as a player's would, and two frames run so
    // that its effects are there when the caller looks.
    void Press(platform::Key key, bool ctrl) {
        engine->GetServices().Get<platform::KeyInput>()->Press(key, ctrl);
        StepFrames(2);
    }
};

TEST_F(StageShareTest, CtrlCCopiesTheStageAndCtrlVPutsItBackAfterAReset) {
    Drag(4, 0);
    Drag(1, 3);
    Press(platform::Key::C, true);
    std::string code = engine->GetServices().Get<platform::Clipboard>()->GetText();
    // Drag takes the cat first and the place second: cat 4 on place 0 and cat 1 on place 3 give
    // {4, -1, -1, 1, -1}.
    EXPECT_EQ(code, EncodeStageCode({"1", {4, -1, -1, 1, -1}}));
    EXPECT_TRUE(ToastShown("Copied " + code));

    control->ResetPositions();
    // Without this the log lines of the two drags above would satisfy the placement checks below,
    // even if the paste placed nothing.
    log.Clear();
    Press(platform::Key::V, true);
    EXPECT_EQ(Stage(), (std::vector<int>{4, -1, -1, 1, -1}));
    EXPECT_TRUE(ToastShown("Stage " + code + " is up"));
    // Placed as a drop places them: their log lines, their layers heard.
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info, "Imagem colocada em: Position 1"));
    // Position names count from 1, so place 3 is logged as Position 4.
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info, "Imagem colocada em: Position 4"));
    EXPECT_EQ(music->ActiveCats(), 2);
    EXPECT_EQ(music->tracks[4]->volume, 1);
    EXPECT_EQ(music->tracks[1]->volume, 1);
}

TEST_F(StageShareTest, ARefusedCodeSaysWhyAndLeavesTheStageAsItWas) {
    Drag(2, 1);
    struct Row {
        std::string code;
        std::string why;
    } rows[] = {
        {"CAT-1", "That is not a stage code"},
        {"CAT-1-030000", "That code has a mistake in it (its check fails)"},
        {EncodeStageCode({"1", {-1, 8, -1, -1, -1}}), "That code names cat 9; the song has 8"},
        {EncodeStageCode({"1", {-1, 2, -1, -1, -1, 4}}), "That code names 6 places; the stage has 5"},
        {EncodeStageCode({"7", {-1, 2, -1, -1, -1}}), "That code is for a song this stage does not have"},
        {EncodeStageCode({"u", {-1, 2, -1, -1, -1}}), "That code is for a song of someone's own loops"},
    };
    // The rows built with EncodeStageCode carry a matching check, so they get past it and are
    // refused by the rules of the stage itself. Cats are counted from 1 in the message: index 8 is
    // reported as cat 9.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        StepSeconds(2.5);  // the last toast is gone
        log.Clear();
        EXPECT_FALSE(MixStageCode(*engine, row.code));
        StepFrames(1);
        EXPECT_TRUE(ToastShown(row.why)) << "toast: " << row.why;
        EXPECT_TRUE(
            log.Contains(platform::LogLevel::Warning, "Stage code refused (" + row.why + "): " + row.code));
        EXPECT_EQ(Stage(), (std::vector<int>{-1, 2, -1, -1, -1}));
        // The rows for songs 7 and u hold the very stage that is already up, so comparing places
        // could not tell a refusal from a reset followed by the same placement. The single log
        // line does.
        EXPECT_EQ(log.Texts().size(), 1u) << "nothing but the refusal, so the stage was not reset";
    }
}

// The script verb against the drags it encodes, in two runs of the program: the same places taken, and the
// same mix exported bit for bit.
TEST_F(StageShareTest, MixVerbGivesTheStageAndTheMixOfTheDrags) {
    // Cats 6, 2 and 5 go to places 0, 2 and 4 at different times, then the stage is copied so that
    // the program prints its code.
    std::ofstream(dataDir.File("drags.txt")) << "1 drag 6 0\n1.5 drag 2 2\n2 drag 5 4\n2.5 key ctrl+c\n";
    auto drags = RunProgram("--headless --seconds 4 --script " + QuotedPath(dataDir.File("drags.txt")) +
                            " --export " + QuotedPath(dataDir.File("drags.wav")) + " --data-dir " +
                            QuotedPath(dataDir.File("d1")) + testing_support::StageOnlyConfigArgument());
    ASSERT_EQ(drags.exitCode, 0) << drags.output;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(drags.output, found, std::regex("Stage code copied: (CAT-[0-9a-z-]+)")))
        << drags.output;
    const std::string code = found[1];
    EXPECT_EQ(code, EncodeStageCode({"1", {6, -1, 2, -1, 5}}));

    // All three cats go up together at second 1 here, while the drags were half a second apart, so
    // equal exports also show that the export does not depend on when a cat was placed. Each run
    // has its own data folder and starts without the other's saved data.
    std::ofstream(dataDir.File("mix.txt")) << "1 mix " << code << "\n";
    auto mixed = RunProgram("--headless --seconds 4 --script " + QuotedPath(dataDir.File("mix.txt")) +
                            " --export " + QuotedPath(dataDir.File("mix.wav")) + " --data-dir " +
                            QuotedPath(dataDir.File("d2")) + testing_support::StageOnlyConfigArgument());
    ASSERT_EQ(mixed.exitCode, 0) << mixed.output;
    for (const char* line : {"Imagem colocada em: Position 1", "Imagem colocada em: Position 3",
                             "Imagem colocada em: Position 5", "Stage code put up: "})
        EXPECT_NE(mixed.output.find(line), std::string::npos) << line << "\n" << mixed.output;
    auto a = testing_support::ReadWav(dataDir.File("drags.wav"));
    auto b = testing_support::ReadWav(dataDir.File("mix.wav"));
    // Two empty recordings would compare equal, so there must be frames before the comparison
    // means anything.
    ASSERT_GT(a.Frames(), 0);
    EXPECT_TRUE(a.samples == b.samples) << "the exported mixes differ";

    // --mix at the start does the same; a malformed one stops the program before it starts.
    auto atStart = RunProgram("--headless --seconds 1 --mix " + code + " --export " +
                              QuotedPath(dataDir.File("start.wav")) + " --data-dir " +
                              QuotedPath(dataDir.File("d3")) + testing_support::StageOnlyConfigArgument());
    ASSERT_EQ(atStart.exitCode, 0) << atStart.output;
    // This run lasts one second instead of four and still has to export the same samples, so the
    // export's length does not follow --seconds.
    EXPECT_TRUE(testing_support::ReadWav(dataDir.File("start.wav")).samples == a.samples);
    auto bad = RunProgram("--headless --seconds 1 --mix CAT-1-000001");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("its check fails"), std::string::npos) << bad.output;
}

// A real window on a virtual display: Ctrl+C puts the code on the desktop's clipboard, and Ctrl+V after a
// reset reads it back from there.
TEST(StageShareWindowTest, CopiesWithCtrlCAndRestoresWithCtrlVAfterAReset) {
    testing_support::TempDir dir;
    testing_support::VirtualDisplay display(600, 1067, dir.File("xvfb.log"));
    if (!display.Ok()) GTEST_SKIP() << "needs Xvfb";
    setenv("DISPLAY", display.Name().c_str(), 1);
    // SDL finds no driver of this name, so the program has to run its window and clipboard without
    // a sound device.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the X client libraries keep allocations until exit
    // Keys 3 and 5 put cats 2 and 4 on the first two places, and space is the reset between copy
    // and paste. The quit at second 4 ends the run well before the 20 second limit.
    std::ofstream(dir.File("run.txt")) << "1 key 3\n1.5 key 5\n2 key ctrl+c\n2.5 key space\n3 key ctrl+v\n"
                                       << "3.5 screenshot " << dir.File("after.png") << "\n4 quit\n";
    auto run = RunProgram("--seconds 20 --log-level debug --data-dir " + QuotedPath(dir.File("data")) +
                          " --script " + QuotedPath(dir.File("run.txt")) +
                          testing_support::StageOnlyConfigArgument());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string code = EncodeStageCode({"1", {2, 4, -1, -1, -1}});
    // Each search starts where the one before it matched, which proves the order copy, reset, put
    // up. A failed search returns npos, and searching from npos fails too, so a missing step
    // cannot be hidden by a later line.
    size_t copied = run.output.find("Stage code copied: " + code);
    size_t reset = run.output.find("Todas as posições foram resetadas", copied);
    size_t putUp = run.output.find("Stage code put up: " + code, reset);
    ASSERT_NE(copied, std::string::npos) << run.output;
    ASSERT_NE(reset, std::string::npos) << run.output;
    ASSERT_NE(putUp, std::string::npos) << run.output;
    // Searching from the put-up line keeps a placement made earlier by the number keys from
    // counting as the pasted one.
    EXPECT_NE(run.output.find("Imagem colocada em: Position 2", putUp), std::string::npos) << run.output;
}

}  // namespace
