/*
 * Converts a promoted app to and from JSON, writing just the members that hold a value. Reading
 * assigns all four members, so an AppData that is reused keeps nothing of its earlier contents.
 */
#include "promo/AppData.h"

#include "platform/net/UntrustedJson.h"

void to_json(nlohmann::ordered_json& json, const AppData& app) {
    json = nlohmann::ordered_json::object();
    if (app.icon) json["icon"] = *app.icon;
    if (app.iconLocal) json["iconLocal"] = *app.iconLocal;
    if (app.link) json["link"] = *app.link;
    if (app.name) json["name"] = *app.name;
}

void from_json(const nlohmann::json& json, AppData& app) {
    app.icon = platform::ReadStringMember(json, "icon");
    app.iconLocal = platform::ReadStringMember(json, "iconLocal");
    app.link = platform::ReadStringMember(json, "link");
    app.name = platform::ReadStringMember(json, "name");
}
