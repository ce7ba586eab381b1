#include <cstdlib>

#include "stage/StageFixture.h"

namespace {

using testing_support::StageFixture;

TEST_F(StageFixture, SavesTheStageAsPng) {
    Drag(1, 0);
    Drag(4, 2);
    StepSeconds(0.3);
    std::string path = dataDir.File("stage.png");
    if (const char* keep = std::getenv("CATSTAGE_KEEP_SCREENSHOT")) path = keep;
    ASSERT_TRUE(SaveScreenshot(*engine, path));
}

}  // namespace
