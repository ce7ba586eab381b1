// promo-server: a local stand-in of the maker's catalogue, icon and visit-counter servers, for trying the
// game's promotion panel and visit ping without the real ones.
//
//   promo-server [--port N] [--port-file FILE] [--write-config FILE --base-config FILE]
//                [--missing-icon KEY] [--icon-delay SECONDS [--late-icon KEY]]
//
// Serves on 127.0.0.1:
//   /crosspromo/com.zorvikonmedia.test.json  the sample catalogue (five made-up apps, one of them Cat Stage)
//   /icons/<key>.png                         their icons, drawn by this program
//   /widget/zorvikon                         the visit counter
//   /stat/<name>                             the stat counter
//   /visits                                  a page listing every counted visit with its headers
#include <httplib.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "SampleIcons.h"
#include "platform/services/LocalTime.h"

namespace {

struct Options {
    int port = 0;
    std::string portFile;
    std::string writeConfig;
    std::string baseConfig;
    std::string missingIcon;
    std::string lateIcon;  // when set, only this app's icon waits for iconDelaySeconds
    double iconDelaySeconds = 0;
};

// One counted request as the /visits page shows it.
struct Visit {
    std::string when;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Guards `visits`, which the HTTP library's worker threads append to and read at the same time.
std::mutex visitsMutex;
std::vector<Visit> visits;

void Usage() {
    std::cout
        << "Usage: promo-server [--port N] [--port-file FILE] [--write-config FILE --base-config FILE]\n"
           "                    [--missing-icon KEY] [--icon-delay SECONDS [--late-icon KEY]]\n"
           "Serves the sample catalogue, its icons and the visit counters on 127.0.0.1.\n"
           "  --port N             port to listen on (0, the default: any free port)\n"
           "  --port-file FILE     write the chosen port to FILE once listening\n"
           "  --write-config FILE  write a game configuration pointing at this server, made from\n"
           "                       --base-config (the shipped configuration file)\n"
           "  --missing-icon KEY   answer 404 for that app's icon (moonhop, drumkit, tidepool...)\n"
           "  --icon-delay S       answer icon requests only after S seconds\n"
           "  --late-icon KEY      delay only that app's icon (so the panel shows it missing, then\n"
           "                       rebuilds with it)\n";
}

// Returns false after printing the reason, and main then shows the usage and exits with 2.
// Branches with an empty body are complete: their condition has already stored the value.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves `i` past it. It runs only once the option's name has
        // matched. With no argument left it returns false, so a trailing --port falls through
        // every comparison to the "unknown or incomplete" message.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help") {
            Usage();
            std::exit(0);
        } else if (arg == "--port" && value(text)) {
            char* end = nullptr;
            long port = std::strtol(text.c_str(), &end, 10);
            // An empty text would leave `end` on the terminating null and pass as 0, so it is
            // tested on its own. Trailing characters, as in 80x, stop the parse early and are
            // refused.
            if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
                std::cerr << "promo-server: --port needs a port from 0 to 65535\n";
                return false;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--port-file" && value(options.portFile)) {
        } else if (arg == "--write-config" && value(options.writeConfig)) {
        } else if (arg == "--base-config" && value(options.baseConfig)) {
        } else if (arg == "--missing-icon" && value(options.missingIcon)) {
        } else if (arg == "--late-icon" && value(options.lateIcon)) {
        } else if (arg == "--icon-delay" && value(text)) {
            char* end = nullptr;
            options.iconDelaySeconds = std::strtod(text.c_str(), &end);
            // Written as a negated comparison so that "nan", which strtod accepts, is refused as
            // well.
            if (text.empty() || *end != '\0' || !(options.iconDelaySeconds >= 0) ||
                options.iconDelaySeconds > 60) {
                std::cerr << "promo-server: --icon-delay needs a number of seconds from 0 to 60\n";
                return false;
            }
        } else {
            std::cerr << "promo-server: unknown or incomplete option " << arg << "\n";
            return false;
        }
    }
    return true;
}

// Escapes names, values and paths received from clients before they go into the /visits page. Each
// input character is looked at once, so the ampersands added here are not escaped again: a<b&c
// becomes a&lt;b&amp;c.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Records a request and logs it; called by the widget and stat handlers, possibly from several
// threads at once. The visit is built before the lock is taken, to hold it briefly.
void Count(const httplib::Request& request) {
    Visit visit{platform::FormatLocalIso8601(std::chrono::system_clock::now()), request.path, {}};
    for (auto& [name, value] : request.headers) {
        // The HTTP library files the connection's addresses among the headers; they were never sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        visit.headers.emplace_back(name, value);
    }
    // Held over both the log line and the append, so the number printed is the visit's place in
    // the list and log lines of two visits do not mix.
    std::lock_guard lock(visitsMutex);
    std::cout << "promo-server: visit " << visits.size() + 1 << " " << visit.path << " referer=\""
              << request.get_header_value("referer") << "\"" << std::endl;
    visits.push_back(std::move(visit));
}

// Icon links start with `base`, so it can be built only once the port is known. Ordered JSON keeps
// the fields as written here instead of sorting them by name.
std::string Catalogue(const std::string& base) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (auto& app : SampleApps())
        items.push_back({{"icon", base + "/icons/" + app.icon},
                         {"link", "https://apps.zorvikon.example/" + app.key},
                         {"name", app.name}});
    return nlohmann::ordered_json{{"Items", items}}.dump(2);
}

bool WriteConfig(const Options& options, const std::string& base) {
    std::ifstream in(options.baseConfig);
    // With exceptions off, malformed text gives a discarded value, which the check below turns
    // into an error message along with a file that could not be read.
    nlohmann::json config = nlohmann::json::parse(in, nullptr, false);
    if (!in || config.is_discarded() || !config.is_object()) {
        std::cerr << "promo-server: cannot read the base configuration " << options.baseConfig << "\n";
        return false;
    }
    // Only these four settings are replaced, and a section the base file lacks is created. The
    // stat addresses must keep matching the /stat/ route in main, whose names allow letters,
    // digits, underscores and hyphens.
    config["services"]["catalogueBase"] = base;
    config["services"]["visitCounterBase"] = base;
    config["zorvikConfig"]["android_stat"] = base + "/stat/catstage-android";
    config["zorvikConfig"]["ios_stat"] = base + "/stat/catstage-ios";
    std::ofstream out(options.writeConfig);
    out << config.dump(2) << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    // Blocked before any thread exists, because new threads inherit the mask. Without this a stop
    // signal could reach a worker and end the process at once instead of waiting for sigwait
    // below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    // Binding comes before all that depends on the address: with port 0 the number is known only
    // now, and the catalogue, the written configuration and the port file all contain it.
    int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1") : options.port;
    if (options.port != 0 && !server.bind_to_port("127.0.0.1", options.port)) port = -1;
    if (port <= 0) {
        std::cerr << "promo-server: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    // All icons are drawn before serving starts and are only read afterwards, so the handlers need
    // no lock for them. The string is built from a range because PNG data contains zero bytes.
    std::map<std::string, std::string> icons;
    for (auto& app : SampleApps()) {
        auto png = DrawIcon(app.key, 192);
        icons[app.icon] = std::string(png.begin(), png.end());
    }
    std::string catalogue = Catalogue(base);

    // The handlers capture main's locals by reference; these stay alive because main remains in
    // listen_after_bind while requests are served.
    server.Get("/crosspromo/com.zorvikonmedia.test.json",
               [&](const httplib::Request&, httplib::Response& res) {
                   res.set_content(catalogue, "application/json");
               });
    // The route takes lower-case letters only, so an app whose icon name has a digit or a hyphen
    // would not be reached.
    server.Get(R"(/icons/([a-z]+\.png))", [&](const httplib::Request& req, httplib::Response& res) {
        // With a delay of 3 and late icon moonhop, moonhop.png waits three seconds and drumkit.png
        // is answered at once; with no late icon named, each icon request waits. The wait comes
        // before the lookup, so a 404 can be delayed too.
        bool late = options.lateIcon.empty() || req.matches[1] == options.lateIcon + ".png";
        if (options.iconDelaySeconds > 0 && late)
            std::this_thread::sleep_for(std::chrono::duration<double>(options.iconDelaySeconds));
        auto it = icons.find(req.matches[1]);
        if (it == icons.end() || req.matches[1] == options.missingIcon + ".png") {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "image/png");
    });
    server.Get("/widget/zorvikon", [](const httplib::Request& req, httplib::Response& res) {
        Count(req);
        res.set_content("counted", "text/plain");
    });
    server.Get(R"(/stat/([A-Za-z0-9_-]+))", [](const httplib::Request& req, httplib::Response& res) {
        Count(req);
        res.set_content("counted", "text/plain");
    });
    // Viewing this page is not itself counted.
    server.Get("/visits", [](const httplib::Request&, httplib::Response& res) {
        std::string page = "<!doctype html><title>Counted visits</title><h1>Counted visits</h1>\n";
        // Kept until the page is finished, so the total and the list agree; visits arriving
        // meanwhile wait in Count.
        std::lock_guard lock(visitsMutex);
        page += "<p>" + std::to_string(visits.size()) + " visits</p>\n<ol>\n";
        for (auto& visit : visits) {
            page += "<li><b>" + HtmlEscaped(visit.path) + "</b> at " + visit.when + "<ul>\n";
            for (auto& [name, value] : visit.headers)
                page += "<li><code>" + HtmlEscaped(name) + ": " + HtmlEscaped(value) + "</code></li>\n";
            page += "</ul></li>\n";
        }
        page += "</ol>\n";
        res.set_content(page, "text/html; charset=utf-8");
    });

    // The configuration is written before the port file, so a script that waits for the port file
    // finds the configuration in place. If it cannot be written the program ends without
    // announcing a port.
    if (!options.writeConfig.empty() && !WriteConfig(options, base)) return 1;
    if (!options.portFile.empty()) std::ofstream(options.portFile) << port << "\n";
    std::cout << "promo-server: listening on " << base << " (visits: " << base << "/visits)" << std::endl;

    // SIGTERM or SIGINT stop the server from a thread of its own, outside any signal handler.
    std::thread([&server, stopSignals] {
        int received = 0;
        // Sleeps until one of the blocked signals is pending and takes it. stop() then makes
        // listen_after_bind return, which lets main finish normally.
        sigwait(&stopSignals, &received);
        server.stop();
    }).detach();
    // Serves on the socket bound earlier and blocks until the server is stopped.
    server.listen_after_bind();
    return 0;
}
