/*
 * Checks that key names convert both ways and how long a key press lasts. A press waits until the
 * input phase of the next frame, can be queried during that frame, and is gone one frame later.
 */
#include <gtest/gtest.h>

#include "platform/input/KeyInput.h"
#include "support/EngineFixture.h"

using namespace platform;

TEST(KeyNames, RoundTripAndUnknown) {
    for (Key key : {Key::Digit1, Key::Digit8, Key::Space, Key::Escape, Key::F3, Key::F11, Key::M, Key::Q}) {
        SCOPED_TRACE(std::string(KeyName(key)));
        EXPECT_EQ(KeyFromName(KeyName(key)), key);
    }
    EXPECT_EQ(KeyFromName("hyper"), Key::Unknown);
    EXPECT_EQ(KeyFromName(""), Key::Unknown);
}

using KeyInputTest = testing_support::EngineFixture;

TEST_F(KeyInputTest, KeyPressIsVisibleForExactlyTheNextFrame) {
    KeyInput& keys = InstallKeyInput(*engine);
    keys.Press(Key::F3);
    keys.Press(Key::Q, /*ctrl=*/true);
    EXPECT_FALSE(keys.WasPressed(Key::F3));  // not before the frame's input phase
    StepFrames(1);
    EXPECT_TRUE(keys.WasPressed(Key::F3));
    EXPECT_FALSE(keys.WasPressed(Key::Q));  // a Ctrl chord is not the plain key
    EXPECT_TRUE(keys.WasPressedWithCtrl(Key::Q));
    // No key was pressed since the last step, so this frame must start with an empty list.
    StepFrames(1);
    EXPECT_FALSE(keys.WasPressed(Key::F3));
    EXPECT_TRUE(keys.PressedThisFrame().empty());
}
