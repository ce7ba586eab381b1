/*
 * Runs oversized, deeply nested and broken texts through the parser with default limits, checking
 * both verdict and reason, then reads members of a small object to see that anything but a string
 * comes back empty.
 */
#include <gtest/gtest.h>

#include "platform/net/UntrustedJson.h"

using platform::JsonReadLimits;
using platform::ParseUntrustedJson;

// Leaves every object open: depth 2 gives {"a":{"a": and stops there.
std::string NestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    return text;
}

TEST(UntrustedJson, RefusesWhatIsTooLargeTooDeepOrNotJson) {
    struct Row {
        const char* name;
        std::string text;
        bool ok;
        // Searched for inside the error, so the wording around it may change.
        std::string reasonPart;
    };
    // The size row is 2 << 20 spaces in brackets, 2,097,154 bytes: valid JSON one level deep, so
    // only its size can refuse it.
    const Row rows[] = {
        {"plain object", R"({"Items":[{"name":"a"}]})", true, ""},
        {"64 levels pass", std::string(63, '[') + std::string(63, ']'), true, ""},
        {"10^5 nested arrays", std::string(100000, '[') + std::string(100000, ']'), false, "deeper than 64"},
        {"10^5 nested objects, never closed", NestedObjects(100000), false, "deeper than 64"},
        {"over the size cap", "[" + std::string(2 << 20, ' ') + "]", false, "larger than the limit"},
        {"not JSON", "<html>", false, "parse error"},
        {"cut short", R"({"Items":[)", false, "parse error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json json;
        std::string error;
        EXPECT_EQ(ParseUntrustedJson(row.text, JsonReadLimits{}, json, error), row.ok) << error;
        EXPECT_NE(error.find(row.reasonPart), std::string::npos) << error;
    }
}

TEST(UntrustedJson, StringMembersAreReadOnlyWhenTheyAreStrings) {
    auto json = nlohmann::json::parse(R"({"name":"Vir Ezor","icon":7,"link":null})");
    EXPECT_EQ(platform::ReadStringMember(json, "name"), "Vir Ezor");
    EXPECT_FALSE(platform::ReadStringMember(json, "icon"));
    EXPECT_FALSE(platform::ReadStringMember(json, "link"));
    EXPECT_FALSE(platform::ReadStringMember(json, "absent"));
    // A value without named members also yields nothing, not an exception.
    EXPECT_FALSE(platform::ReadStringMember(nlohmann::json::array(), "name"));
}
