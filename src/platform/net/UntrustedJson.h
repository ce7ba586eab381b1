// Reading JSON that comes from outside (downloads, caches a user could edit): the size is capped before
// parsing, the nesting depth is limited while parsing, fields are read only when their type matches, and the
// parser's exceptions end here.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct JsonReadLimits {
    std::size_t maxBytes = 1 << 20;
    int maxDepth = 64;
};

// False with the reason in English when the text is too large, nests too deep or is not JSON.
bool ParseUntrustedJson(std::string_view text, const JsonReadLimits& limits, nlohmann::json& out,
                        std::string& error);

// The member as a string when the value is an object holding a string under key, otherwise nothing.
std::optional<std::string> ReadStringMember(const nlohmann::json& object, std::string_view key);

}  // namespace platform
