// One promoted app of the catalogue, as the document carries it. Every member may be absent.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

struct AppData {
    std::optional<std::string> icon;       // web address of the icon picture
    std::optional<std::string> iconLocal;  // where the icon's file lies on this device
    std::optional<std::string> link;       // opened when the app is picked; its last segment names the app
    std::optional<std::string> name;       // display name, also the base of the icon's file name
};

// Members of another type than string are read as absent; absent members are not written.
void to_json(nlohmann::ordered_json& json, const AppData& app);
void from_json(const nlohmann::json& json, AppData& app);
