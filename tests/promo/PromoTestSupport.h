// A loopback catalogue server for the promotion tests: a catalogue document, icons drawn here as PNG, and
// routes for the misbehaving cases.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Http.h"
#include "platform/render/PngWriter.h"
#include "platform/services/AppServices.h"
#include "promo/Crosspromotion.h"
#include "support/EngineFixture.h"
#include "support/LoopbackHttp.h"

namespace promo_test {

// A square icon of one colour with a lighter centre.
inline std::vector<std::uint8_t> IconPng(int side, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    platform::DecodedImage image;
    image.widthPixels = side;
    image.heightPixels = side;
    // Four bytes per pixel, red, green, blue and alpha, in rows from the top. The cast comes
    // before the multiplication so that the product is worked out in size_t rather than int.
    image.rgba.resize(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Both bounds are exclusive. With side 16 they are 4 and 12, so x and y from 5 to 11
            // are white, a block of 7 by 7 pixels.
            bool centre = x > side / 4 && x < 3 * side / 4 && y > side / 4 && y < 3 * side / 4;
            auto* p = &image.rgba[(static_cast<size_t>(y) * side + x) * 4];
            p[0] = centre ? 255 : red;
            p[1] = centre ? 255 : green;
            p[2] = centre ? 255 : blue;
            p[3] = 255;
        }
    std::vector<std::uint8_t> png;
    platform::EncodePng(image, png);
    return png;
}

// Handlers can run while a test changes what is served, so the catalogue text and the icon map are
// read and replaced under one mutex. The handlers keep a pointer to this object, so it must stay
// where it was built.
class CatalogueServer {
  public:
    CatalogueServer() {
        server.Routes().Get(Crosspromotion::kCataloguePath,
                            [this](const httplib::Request&, httplib::Response& res) {
                                std::lock_guard lock(mutex);
                                // Any other status is sent without the catalogue text, so a
                                // failing answer has no body.
                                if (catalogueStatus != 200) {
                                    res.status = catalogueStatus;
                                    return;
                                }
                                res.set_content(catalogue, "application/json");
                            });
        // The group in the pattern is everything after /icons/, and it is the key into the icon
        // map.
        server.Routes().Get(R"(/icons/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            while (holdIcons) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Taken only after the hold ends. A lock held through the wait would block SetIcon and
            // the catalogue route, and an icon set during the wait could not be the one served.
            std::lock_guard lock(mutex);
            auto it = icons.find(req.matches[1]);
            if (it == icons.end()) {
                res.status = 404;
                return;
            }
            res.set_content(std::string(it->second.begin(), it->second.end()), "image/png");
        });
        // The target is the route itself, so a client that follows redirects gets no final answer
        // and stops only at its own limit.
        server.Routes().Get("/bad/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/bad/loop");
        });
        server.Routes().Get("/bad/big", [](const httplib::Request&, httplib::Response& res) {
            // 20 << 20 is 20,971,520 bytes, held in memory and sent as one ordinary body.
            res.set_content(std::string(20 << 20, 'x'), "application/octet-stream");
        });
        server.Routes().Get("/bad/endless", [this](const httplib::Request&, httplib::Response& res) {
            // A chunked answer announces no length, so a client can't refuse it by size before
            // reading.
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 std::string chunk(16 << 10, '[');
                                                 // Returning false ends the stream, either because
                                                 // the server is closing or because the write failed,
                                                 // for example when the client has hung up.
                                                 return !stopping && sink.write(chunk.data(), chunk.size());
                                             });
        });
        // Started last, so that no request can come in before its route is there.
        server.Start();
    }
    // This body runs before any member is destroyed. It releases icon requests still waiting in
    // the hold loop and makes the endless stream stop at its next chunk.
    ~CatalogueServer() {
        holdIcons = false;
        stopping = true;
    }

    std::string CatalogueUrl() const { return server.Url(Crosspromotion::kCataloguePath); }
    std::string IconUrl(const std::string& file) const { return server.Url("/icons/" + file); }
    int CatalogueHits() const { return server.Hits(Crosspromotion::kCataloguePath); }
    int IconHits(const std::string& file) const { return server.Hits("/icons/" + file); }
    void SetCatalogue(std::string text) {
        std::lock_guard lock(mutex);
        catalogue = std::move(text);
    }
    void SetIcon(const std::string& file, std::vector<std::uint8_t> bytes) {
        std::lock_guard lock(mutex);
        icons[file] = std::move(bytes);
    }

    // Three apps of ours and this app itself (identifier com.zorvikon.catstage).
    std::string SampleCatalogue() const {
        // The icon addresses contain the server's own address, so the text is built at run time.
        // Cat Stage's link ends in two slashes, and Tide Pool's link starts with the same
        // characters as Cat Stage's, so comparing links by prefix would confuse the two.
        return R"({"Items":[
  {"icon":")" + IconUrl("moon.png") +
               R"(","link":"https://apps.example/moonhop","name":"Moon Hop"},
  {"icon":")" + IconUrl("cat.png") +
               R"(","link":"https://apps.example/catstage//","name":"Cat Stage"},
  {"icon":")" + IconUrl("drum.png") +
               R"(","link":"https://apps.example/drumkit","name":"Drum Kit"},
  {"icon":")" + IconUrl("tide.png") +
               R"(","iconLocal":"","link":"https://apps.example/catstage-pro","name":"Tide Pool"}
]})";
    }
    // Each setter locks on its own, so a client already fetching could see the catalogue before
    // its icons and get a 404. Call this before the client starts.
    void ServeSample() {
        SetCatalogue(SampleCatalogue());
        SetIcon("moon.png", IconPng(16, 40, 60, 200));
        SetIcon("cat.png", IconPng(16, 250, 160, 40));
        SetIcon("drum.png", IconPng(16, 200, 40, 40));
        SetIcon("tide.png", IconPng(16, 40, 180, 160));
    }

    testing_support::LoopbackServer server;
    std::mutex mutex;
    std::string catalogue;
    int catalogueStatus = 200;
    std::map<std::string, std::vector<std::uint8_t>> icons;
    // Atomic because the handlers read both flags without the mutex.
    std::atomic<bool> holdIcons = false;
    std::atomic<bool> stopping = false;
};

// A PNG signature and header that declare width x height, with no pixel data after them.
inline std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG stores these numbers with the highest byte first: a width of 300 becomes 0, 0, 1, 44.
    for (std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(side >> shift));
    for (std::uint8_t byte : {8, 6, 0, 0, 0, 0, 0, 0, 0}) png.push_back(byte);  // depth, RGBA, CRC left wrong
    return png;
}

// Replaces the app services with ones whose launcher only appends each address to a file; returns that file.
inline std::string InstallRecordingLauncher(platform::Engine& engine, const testing_support::TempDir& dir) {
    std::string script = dir.File("launcher.sh");
    std::string notes = dir.File("opened.txt");
    // The stream is a temporary, so the script is written out and closed at the end of this
    // statement. The notes path stands in single quotes and must not contain one itself.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << notes << "'\n";
    // The script is started as a program, so it needs the execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::AppServices::Settings settings;
    settings.launcherProgram = script;
    engine.GetServices().Set(std::make_shared<platform::AppServices>(settings));
    return notes;
}

// The addresses the recording launcher was given; waits up to two seconds for `expected` of them, since the
// launcher runs detached.
inline std::vector<std::string> OpenedAddresses(const std::string& notes, size_t expected) {
    std::vector<std::string> opened;
    for (int tries = 0; tries < 200; ++tries) {
        // Every try reads the whole file again, so the lines of the try before must go. Until the
        // first launch there is no file and the list stays empty.
        opened.clear();
        std::ifstream in(notes);
        for (std::string line; std::getline(in, line);) opened.push_back(line);
        // With `expected` 0 this leaves after the first read, so it does not wait for a late
        // launch. After the last try the result can be shorter than expected.
        if (opened.size() >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return opened;
}

// A fixed local clock for the freshness gate.
inline platform::WallTime TestNow() {
    return platform::WallTime(std::chrono::seconds(1798000000));  // late December 2026
}

}  // namespace promo_test
