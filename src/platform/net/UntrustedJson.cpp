/*
 * Parses JSON under size and depth limits by throwing from the parser's callback at the first
 * level too deep, then turns that throw, like the library's own, into false and a message.
 */
#include "platform/net/UntrustedJson.h"

#include <stdexcept>

namespace platform {

namespace {

struct TooDeep : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

bool ParseUntrustedJson(std::string_view text, const JsonReadLimits& limits, nlohmann::json& out,
                        std::string& error) {
    if (text.size() > limits.maxBytes) {
        error = "JSON text of " + std::to_string(text.size()) + " bytes is larger than the limit of " +
                std::to_string(limits.maxBytes);
        return false;
    }
    int maxDepth = limits.maxDepth;
    // Stopping at the first level too deep keeps the document tree shallow, which the library's recursive
    // destruction needs.
    auto limitDepth = [maxDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The root container arrives with depth 0, so maxDepth counts nested containers: with 2,
        // [[1]] parses and [[[1]]] throws when the third bracket opens at depth 2.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= maxDepth)
            throw TooDeep("JSON nests deeper than " + std::to_string(maxDepth) + " levels");
        return true;
    };
    try {
        out = nlohmann::json::parse(text.begin(), text.end(), limitDepth, true);
        return true;
    } catch (const TooDeep& e) {
        error = e.what();
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // A throw skips the assignment above, so without this the caller's earlier document would
    // still be in out.
    out = nullptr;
    return false;
}

std::optional<std::string> ReadStringMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    // The type is tested first because get would throw on a number or null.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace platform
