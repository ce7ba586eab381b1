// The test programs' main: every test runs with a home folder and XDG folders of its own, made fresh under
// the system's temporary folder before the test and removed after it, so nothing a test (or a program it
// starts) writes lands in the real home of whoever runs the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/TestHome.h"

namespace {

class OwnHomePerTest : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override { home_ = testing_support::MakeTestHome(); }
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
        home_.clear();
    }

  private:
    std::filesystem::path home_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests and everything outside a test (suite set-ups) also keep out of the real home.
    std::filesystem::path processHome = testing_support::MakeTestHome();
    if (processHome.empty()) {
        std::fprintf(stderr, "cannot make a temporary home folder for the tests\n");
        return 1;
    }
    testing::UnitTest::GetInstance()->listeners().Append(new OwnHomePerTest);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(processHome, ignored);
    return result;
}
