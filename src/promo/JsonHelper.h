// Reads and writes an array of records as the document {"Items": [...]}.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/UntrustedJson.h"

class JsonHelper {
  public:
    template <class T>
    struct Wrapper {
        std::vector<T> Items;
    };

    // Nothing (and the reason in error) when the text is too large, too deep, not JSON, not an object, or
    // has no "Items" array. Items that are not objects are read as records with every member absent.
    template <class T>
    static std::optional<std::vector<T>> FromJson(const std::string& text, std::string& error,
                                                  const platform::JsonReadLimits& limits = {}) {
        nlohmann::json document;
        if (!platform::ParseUntrustedJson(text, limits, document, error)) return std::nullopt;
        auto items = document.is_object() ? document.find("Items") : document.end();
        if (!document.is_object() || items == document.end() || !items->is_array()) {
            error = "the document is not an object with an \"Items\" array";
            return std::nullopt;
        }
        Wrapper<T> wrapper;
        wrapper.Items.reserve(items->size());
        for (const auto& item : *items) {
            T record{};
            if (item.is_object()) from_json(item, record);
            wrapper.Items.push_back(std::move(record));
        }
        return std::move(wrapper.Items);
    }

    template <class T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint) {
        Wrapper<T> wrapper{array};
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        document["Items"] = nlohmann::ordered_json::array();
        for (const auto& record : wrapper.Items) {
            nlohmann::ordered_json item;
            to_json(item, record);
            document["Items"].push_back(std::move(item));
        }
        auto invalidText = nlohmann::ordered_json::error_handler_t::replace;
        return prettyPrint ? document.dump(4, ' ', false, invalidText)
                           : document.dump(-1, ' ', false, invalidText);
    }
};
