// The installed program: `cmake --install` to a prefix of its own, then the installed binary, run from
// elsewhere, finds its art, song and effects beside itself and draws the stage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/AudioTestSupport.h"
#include "support/EngineFixture.h"
#include "support/RunProgram.h"

namespace {

// Runs the command through the shell and returns what it printed. The redirection is appended to
// the end of the text, so in a chain such as "cd x && program" it covers the last command, the one
// whose errors the tests look for. If the pipe cannot be opened, status keeps the caller's value,
// which is why the caller starts it at -1.
std::string Shell(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // This is the raw wait status, not an exit code: 0 means a normal exit with code 0, and other
    // values need WIFEXITED and WEXITSTATUS to be read.
    status = pclose(pipe);
    return output;
}

TEST(InstallTest, TheInstalledProgramFindsItsAssetsBesideItself) {
    testing_support::TempDir dir;
    std::string prefix = dir.File("prefix");
    int status = -1;
    std::string installed = Shell(std::string("'") + CATSTAGE_CMAKE_COMMAND + "' --install '" +
                                      CATSTAGE_BUILD_DIR + "' --prefix '" + prefix + "'",
                                  status);
    ASSERT_EQ(status, 0) << installed;
    for (const char* file :
         {"bin/catstage", "share/catstage/art/record.svg", "share/catstage/song/01_kick.wav",
          "share/catstage/song/song.json", "share/catstage/sfx/drop.wav",
          "share/catstage/config/catstage.json", "share/catstage/text/privacy_policy.txt",
          "share/applications/catstage.desktop", "share/icons/hicolor/scalable/apps/catstage.svg"})
        EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;

    // Run from an unrelated folder, with the build tree out of reach of the override.
    unsetenv("CATSTAGE_ASSETS");
    std::string shot = dir.File("installed.png");
    std::string wav = dir.File("installed.wav");
    std::string output = Shell("cd '" + dir.Path().string() + "' && '" + prefix +
                                   "/bin/catstage' --headless --seconds 2 --log-level debug "
                                   "--screenshot '" +
                                   shot + "' --record '" + wav + "' --data-dir '" + dir.File("data") + "'" +
                                   testing_support::StageOnlyConfigArgument(),
                               status);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Naming the prefix matters here: assets picked up from elsewhere would still draw a stage and
    // pass the picture check.
    EXPECT_NE(output.find("Assets from " + prefix + "/share/catstage"), std::string::npos) << output;
    EXPECT_NE(output.find("Song layers: 8 from " + prefix + "/share/catstage/song"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("[error]"), std::string::npos) << output;
    // file_size throws when the file is missing, so a run that saved no picture fails here by
    // exception.
    EXPECT_GT(std::filesystem::file_size(shot), 50000u) << "a picture of the stage, not an empty frame";
    if (const char* keep = std::getenv("CATSTAGE_KEEP_PICTURES"))
        std::filesystem::copy_file(shot, std::string(keep) + "/installed.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
