// Sharing a stage as a code: the share control and Ctrl+C copy the code of what is on stage to the
// clipboard; Ctrl+V, --mix and the script verb "mix" put the stage of a code up through the stage's own
// reset and placing operations, so the log and the music loop see what they see for cats placed by hand.
// Every outcome is told in a toast; a refused code leaves the stage as it was.
#pragma once

#include <string>
#include <string_view>

#include "app/StageCode.h"
#include "platform/core/Engine.h"

// The code of the stage now; false (with the reason for the player) when there is no stage or no cat on it.
bool CurrentStageCode(platform::Engine& engine, std::string& code, std::string& why);

// Copies the stage's code to the clipboard and shows it in a toast.
void CopyStageCode(platform::Engine& engine);
// Puts up the stage of the code on the clipboard.
void PasteStageCode(platform::Engine& engine);
// Puts up the stage of `text`; false, after a toast and a log line saying why, when it is refused.
bool MixStageCode(platform::Engine& engine, std::string_view text);
