// The sample catalogue's icons, drawn here in code: each a rounded tile with a simple picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SampleApp {
    std::string name;
    std::string key;   // the last segment of its link; "catstage" is this app
    std::string icon;  // file name under /icons/
};

const std::vector<SampleApp>& SampleApps();
// PNG bytes of the app's icon, sidePixels square.
std::vector<std::uint8_t> DrawIcon(const std::string& key, int sidePixels);
