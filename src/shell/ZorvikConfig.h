// The configuration record: the ad network's app and unit identifiers and the visit-counter addresses. One
// record is read from the configuration file and shared by reference; nobody copies it.
#pragma once

#include <array>
#include <string>

struct ZorvikConfig {
    std::string android_APP_ID;
    std::string android_BANNER;
    std::string android_INTER;
    std::string android_REWARDED;
    std::string android_OPEN;
    std::string ios_APP_ID;
    std::string ios_BANNER;
    std::string ios_INTER;
    std::string ios_REWARDED;
    std::string ios_OPEN;
    std::string android_stat;
    std::string ios_stat;

    struct Field {
        const char* name;
        std::string ZorvikConfig::*member;
    };
    // The twelve fields in declared order, for readers and writers of the record.
    static constexpr std::array<Field, 12> kFields{{
        {"android_APP_ID", &ZorvikConfig::android_APP_ID},
        {"android_BANNER", &ZorvikConfig::android_BANNER},
        {"android_INTER", &ZorvikConfig::android_INTER},
        {"android_REWARDED", &ZorvikConfig::android_REWARDED},
        {"android_OPEN", &ZorvikConfig::android_OPEN},
        {"ios_APP_ID", &ZorvikConfig::ios_APP_ID},
        {"ios_BANNER", &ZorvikConfig::ios_BANNER},
        {"ios_INTER", &ZorvikConfig::ios_INTER},
        {"ios_REWARDED", &ZorvikConfig::ios_REWARDED},
        {"ios_OPEN", &ZorvikConfig::ios_OPEN},
        {"android_stat", &ZorvikConfig::android_stat},
        {"ios_stat", &ZorvikConfig::ios_stat},
    }};
};
