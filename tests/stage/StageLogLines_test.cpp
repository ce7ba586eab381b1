// The stage's log lines as a person running the program sees them: on stderr, with their level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stage/StageFixture.h"
#include "support/RunProgram.h"

using testing_support::RunProgram;

namespace {

// Runs the real program headless on a written script of timed gestures and compares its output
// with the lines expected. The fixture's own stage supplies the screen points and the number of
// tracks, while the data folder holds the script. Each test checks the exit code before the lines,
// so a failed run shows its whole output instead of a missing line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every expected line appears, in this order, among the output's lines (others may come between).
::testing::AssertionResult AppearInOrder(const std::string& output,
                                         const std::vector<std::string>& expected) {
    // The search only moves forward and a match uses up its line, so a line expected twice must be
    // printed twice.
    auto lines = SplitLines(output);
    size_t at = 0;
    for (const auto& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: " << want << "\noutput:\n"
                                                 << output;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Cuts the fractions off, so 270.8 and 96.5 become "270 96"; std::to_string on the floats
// themselves would print six decimals.
std::string Point(platform::Vec2 p) {
    return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
}

class StageLogLinesTest : public testing_support::StageFixture {
  protected:
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is handed to the program.
    std::string WriteScript(const std::string& name, const std::string& text) {
        std::string path = dataDir.File(name);
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(StageLogLinesTest, PlacementLinesReachStderrWithTheirLevels) {
    // The program lays the stage out as this fixture does (540 x 960), so its points serve the script.
    platform::Vec2 palette = PaletteAt(1);
    platform::Vec2 away{PositionAt(0).x, PositionAt(0).y - 250};
    // Indices here count from 0 and the logged names from 1, so "drag 2 1" ends on Position 2. The
    // first tap removes the only cat, which stops the music (the rotation line) and brings the
    // idle cat back; the second tap finds that idle cat.
    std::string script = WriteScript("placement.txt",
                                     "0.5 drag 0 0\n"
                                     "2.0 tap 0\n"
                                     "2.5 tap 0\n"
                                     "3.0 down " +
                                         Point(palette) + "\n" + "3.2 move " + Point(away) + "\n" +
                                         "3.4 up " + Point(away) + "\n" +
                                         "4.0 drag 2 1\n"
                                         "5.0 reset\n"
                                         "5.5 quit\n");
    auto result =
        RunProgram("--headless" + testing_support::StageOnlyConfigArgument() + " --script '" + script + "'");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string rotation = "[info] Rotação do objeto animado ajustada para -135 no eixo Z.";
    std::vector<std::string> expected = {
        "[info] Imagem colocada em: Position 1",
        rotation,
        "[info] CAT0_Idle instanciado em: Position 1",
        "[info] Já existe um CAT0_Idle nesta posição. Nenhuma ação realizada.",
        "[info] Imagem não foi colocada em uma posição válida.",
        "[info] Imagem colocada em: Position 2",
    };
    // Reset calls RemoveCat for every layer: the first empties the stage and each later one finds it empty.
    for (size_t i = 0; i < music->tracks.size(); ++i) expected.push_back(rotation);
    for (int j = 1; j <= 5; ++j)
        expected.push_back("[info] CAT0_Idle restaurado em: Position " + std::to_string(j));
    expected.push_back(
        "[info] Todas as posições foram resetadas para CAT0_Idle e as imagens utilizadas foram reativadas.");
    EXPECT_TRUE(AppearInOrder(result.output, expected));
}

// The drop itself still succeeds and logs its position; the warning follows because layer 0 does
// not exist.
TEST_F(StageLogLinesTest, ASongWithoutLayersLogsItsErrorAndRefusesEachCat) {
    // The folder exists but stays empty, so the program has a valid path with no tracks in it.
    std::filesystem::create_directories(dataDir.Path() / "no-song");
    std::string script = WriteScript("empty.txt", "0.5 drag 0 0\n1.5 quit\n");
    auto result = RunProgram("--headless" + testing_support::StageOnlyConfigArgument() + " --tracks '" +
                             (dataDir.Path() / "no-song").string() + "' --script '" + script + "'");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(AppearInOrder(
        result.output, {"[error] Nenhuma faixa configurada no MusicManager!",
                        "[info] Imagem colocada em: Position 1", "[warning] Índice da faixa inválido: 0"}));
}

}  // namespace
