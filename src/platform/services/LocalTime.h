// Date and time as text: ISO 8601 in local time with its offset from UTC ("2026-12-23T19:04:05+01:00").
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using WallTime = std::chrono::system_clock::time_point;

std::string FormatLocalIso8601(WallTime time);
// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z", "+HH:MM" or "-HH:MM"; nothing for any other text.
std::optional<WallTime> ParseIso8601(std::string_view text);

}  // namespace platform
