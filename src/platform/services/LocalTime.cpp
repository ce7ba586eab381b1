/*
 * Writes a wall-clock time as local time with its UTC offset, and reads such text back into the
 * same instant to the second. Parsing relies on the offset in the text alone, so a change of the
 * machine's time zone does not shift stored times.
 */
#include "platform/services/LocalTime.h"

#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// Takes exactly `count` digits, with no sign or space. `value` may be overwritten even when the
// result is false.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string FormatLocalIso8601(WallTime time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is taken off first so that both parts print positive: -12600 seconds is -210
    // minutes, printed as "-03:30".
    char sign = offsetMinutes < 0 ? '-' : '+';
    if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::optional<WallTime> ParseIso8601(std::string_view text) {
    int year, month, day, hour, minute, second;
    // Nineteen characters of date and time plus at least a "Z"; this also keeps the fixed indexes
    // below in range.
    if (text.size() < 20) return std::nullopt;
    if (!Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
        !Digits(text, 8, 2, day) || text[10] != 'T' || !Digits(text, 11, 2, hour) || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
        return std::nullopt;
    int offsetMinutes = 0;
    std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else {
        int offsetHours, offsetRest;
        // "+0200" and fractions of a second are refused.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, offsetHours) ||
            zone[3] != ':' || !Digits(zone, 4, 2, offsetRest) || offsetHours > 23 || offsetRest > 59)
            return std::nullopt;
        offsetMinutes = (offsetHours * 60 + offsetRest) * (zone[0] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day))};
    // ok() refuses dates such as 30 February; a leap second of 60 is refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Local time is UTC plus the offset, so the offset is subtracted, across midnight if need be:
    // 2024-01-01T00:30:00+01:00 becomes 23:30 UTC on 31 December 2023.
    auto utc = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - minutes(offsetMinutes);
    return time_point_cast<system_clock::duration>(utc);
}

}  // namespace platform
