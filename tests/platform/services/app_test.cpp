/*
 * Exercises AppServices from outside: opening web addresses through an external launcher program,
 * judging network reachability, checking identifiers, and the quit flag. The address tests put a
 * script at the front of PATH, AppServices starts it, the script leaves its arguments in a file,
 * and the test polls a folder until that file appears. A RecordingLogSink created just before a
 * call collects what that call logs, so refusals can be counted. Reachability is checked first on
 * made-up interface lists and then on the machine's real ones, so a run needs a loopback interface
 * named lo.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "services_support.h"

namespace platform {
namespace {

using services_test::ReadBytes;
using services_test::ScopedEnvironment;
using services_test::TempFolder;
using services_test::WriteBytes;

// A stand-in "xdg-open" first on PATH that records each call's arguments, NUL-separated, one file per call.
class FakeLauncher {
  public:
    // The old PATH is read while the argument is built, before path_ changes it. It stays at the
    // end of the new value because the script itself has to find mv.
    FakeLauncher() : path_("PATH", bin_.Path().string() + ":" + OldPath()) {
        std::filesystem::create_directory(calls_);
        const auto script = bin_ / "xdg-open";
        // $$ is the shell's process id, which gives each call its own file. The arguments go to a
        // .partial file that mv then renames, so a file under its final name is complete.
        WriteBytes(script,
                   "#!/bin/bash\n"
                   "out='" +
                       calls_.string() +
                       "'/call.$$\n"
                       "printf '%s\\0' \"$@\" > \"$out.partial\" && mv \"$out.partial\" \"$out\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // Waits until `count` calls in all have finished, then returns their arguments in no particular order.
    std::vector<std::string> WaitForCalls(size_t count) const {
        // When the time runs out, the calls found so far are returned, so a launcher that never
        // ran shows up as a failed comparison and not as a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> calls;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each pass lists the folder from the start, so keeping the previous results would
            // count the same call twice.
            calls.clear();
            // A finished file such as call.123 has the extension .123, while call.123.partial is
            // still being written and is skipped.
            for (const auto& entry : std::filesystem::directory_iterator(calls_))
                if (entry.path().extension() != ".partial") calls.push_back(ReadBytes(entry.path()));
            if (calls.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return calls;
    }

    // Call this after waiting for the earlier calls, since a script still running would drop its
    // file in after the clearing.
    void ClearCalls() const {
        for (const auto& entry : std::filesystem::directory_iterator(calls_)) std::filesystem::remove(entry);
    }

  private:
    static std::string OldPath() {
        const char* path = std::getenv("PATH");
        return path ? path : "/usr/bin:/bin";
    }

    // The order of these members matters: calls_ and path_ are both built from bin_, and being
    // declared later they are destroyed before it.
    TempFolder bin_;
    std::filesystem::path calls_ = bin_ / "calls";
    ScopedEnvironment path_;
};

// Each refused address must return false and log exactly one warning. That the launcher was not
// started can't be seen right away, so it is proved at the end by counting calls.
TEST(AppServicesTest, HostileAddressesNeverReachTheLauncher) {
    // The explicit length 22 is 20 characters of address, the NUL and the x. Without it the string
    // would end at the NUL and become an acceptable address. The later rows lack a host, leave a
    // bracket open, omit the slashes or use a scheme that merely begins like http.
    const std::string hostile[] = {
        "",
        "javascript:alert(1)",
        "file:///etc/passwd",
        "data:text/html,<b>hi</b>",
        "ftp://example.com/",
        "-https://example.com",
        "--help",
        "https://example.com/\nrm -rf",
        std::string("https://example.com/\0x", 22),
        "https://example.com/\tx",
        "https://example.com/\x7f",
        "https://exa mple.com/",
        "http://",
        "https:///path",
        "http://?q=1",
        "http://user@/",
        "http://:8080/",
        "http://[/",
        "https:example.com",
        "httpx://example.com",
    };
    FakeLauncher launcher;
    AppServices services;
    for (const auto& address : hostile) {
        SCOPED_TRACE("address \"" + address + "\"");
        // A new sink for each address, so the count of one below belongs to this address alone.
        RecordingLogSink log;
        EXPECT_FALSE(services.OpenAddress(address));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    }
    // A good address afterwards proves the launcher works and is the only call made.
    ASSERT_TRUE(services.OpenAddress("https://example.com/"));
    launcher.WaitForCalls(1);
    // The pause gives a late call from one of the refused addresses time to leave its file before
    // the folder is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The script ends each argument with a NUL, so one string with one trailing NUL means one call
    // with one argument.
    EXPECT_EQ(launcher.WaitForCalls(1), std::vector<std::string>{std::string("https://example.com/") + '\0'});
}

TEST(AppServicesTest, GoodAddressesReachTheLauncherByteForByteAsOneArgument) {
    // The literal is split after \xbc because a hex escape takes every hex digit that follows and
    // would swallow the c of "cher". The last address holds shell syntax that must arrive
    // unexpanded.
    const std::string good[] = {
        "https://example.com/apps?id=42&ref=cat%20stage#top",
        "HTTP://Example.COM:8080/",
        "hTtPs://example.com",
        "https://b\xc3\xbc"
        "cher.example/\xe2\x82\xac?q=\xf0\x9f\x90\x88",
        "http://[::1]:8000/x",
        "https://user:pw@example.com/",
        "https://example.com/$(touch${IFS}pwned)`id`;'\"|&<>*",
    };
    FakeLauncher launcher;
    AppServices services;
    for (const auto& address : good) {
        SCOPED_TRACE("address \"" + address + "\"");
        // Without this, the file of the previous address would satisfy WaitForCalls(1) at once.
        launcher.ClearCalls();
        RecordingLogSink log;
        ASSERT_TRUE(services.OpenAddress(address));
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(launcher.WaitForCalls(1), std::vector<std::string>{address + '\0'});
    }
    // The launcher was started through a middle process that is already reaped: no child of ours is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(AppServicesTest, LauncherSettingAndMissingLauncher) {
    TempFolder temp;
    const auto calls = temp / "called";
    const auto script = temp / "my-launcher";
    WriteBytes(script, "#!/bin/bash\nprintf '%s' \"$1\" > '" + calls.string() + ".partial' && mv '" +
                           calls.string() + ".partial' '" + calls.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    AppServices byPath(AppServices::Settings{.launcherProgram = script.string()});
    ASSERT_TRUE(byPath.OpenAddress("https://example.com/a"));
    // Up to 2000 waits of 5 ms, about 10 seconds. The script renames its output into place, so
    // once the file exists it is complete.
    for (int i = 0; i < 2000 && !std::filesystem::exists(calls); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ReadBytes(calls), "https://example.com/a");

    // One launcher is given as a full path and the other as a bare name. In both cases the failure
    // to start must come back to the caller as false, with the launcher named in the log.
    for (const std::string& missing :
         {(temp / "absent").string(), std::string("catstage-no-such-launcher")}) {
        SCOPED_TRACE(missing);
        RecordingLogSink log;
        AppServices services(AppServices::Settings{.launcherProgram = missing});
        EXPECT_FALSE(services.OpenAddress("https://example.com/"));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].text.find(missing), std::string::npos) << log.Lines()[0].text;
    }
}

TEST(AppServicesTest, ReachabilityFromInterfaces) {
    struct Row {
        const char* name;
        std::vector<NetworkInterface> interfaces;
        Reachability expected;
    };
    // cableDown differs from ethernet in the first flag alone, and linkLocalOnly in the last
    // alone, so each shows that its flag is enough to rule an interface out.
    const NetworkInterface loopback{"lo", true, true, false};
    const NetworkInterface ethernet{"eth0", true, false, true};
    const NetworkInterface cableDown{"eth0", false, false, true};
    const NetworkInterface linkLocalOnly{"wlan0", true, false, false};
    const NetworkInterface modem{"wwan0", true, false, true};
    // No row expects ViaCarrier: a modem counts as a local network, just like a cable.
    const Row rows[] = {
        {"nothing", {}, Reachability::NotReachable},
        {"loopback only", {loopback}, Reachability::NotReachable},
        {"cable", {loopback, ethernet}, Reachability::ViaLocalNetwork},
        {"cable unplugged", {loopback, cableDown}, Reachability::NotReachable},
        {"no routable address", {linkLocalOnly}, Reachability::NotReachable},
        {"modem (a desktop reports no carrier)", {loopback, modem}, Reachability::ViaLocalNetwork},
        {"mobile data and wifi", {modem, ethernet}, Reachability::ViaLocalNetwork},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AppServices::ReachabilityOf(row.interfaces), row.expected);
    }

    // The machine's own loopback interface must be recognised as such and never count.
    bool sawLoopback = false;
    for (const auto& interface : AppServices::ListInterfaces()) {
        if (interface.name != "lo") continue;
        sawLoopback = true;
        EXPECT_TRUE(interface.loopback);
        EXPECT_FALSE(interface.hasRoutableAddress);
    }
    // Guards against an empty list, with which the loop above would check nothing and still pass.
    EXPECT_TRUE(sawLoopback);
}

TEST(AppServicesTest, RoutableAddresses) {
    struct Row {
        const char* address;
        bool routable;
    };
    const Row rows[] = {
        {"192.168.1.20", true}, {"10.0.0.5", true},   {"100.64.1.1", true},    {"8.8.8.8", true},
        {"127.0.0.1", false},   {"127.8.9.1", false}, {"169.254.10.3", false}, {"0.0.0.0", false},
        {"2001:db8::7", true},  {"fd00::1", true},    {"::1", false},          {"fe80::1", false},
        {"::", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        // Large and aligned enough for both families; v4 and v6 are two views of the same bytes.
        sockaddr_storage storage{};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        // inet_pton returns 1 only for text valid in the given family, so "::1" fails here and is
        // parsed as IPv6 below. It fills in the address alone, so the family has to be set
        // separately.
        if (inet_pton(AF_INET, row.address, &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, row.address, &v6->sin6_addr), 1);
            v6->sin6_family = AF_INET6;
        }
        EXPECT_EQ(AppServices::IsRoutableAddress(reinterpret_cast<sockaddr*>(&storage)), row.routable);
    }
    sockaddr other{};
    other.sa_family = AF_UNIX;  // a link-layer or local entry is no network address
    EXPECT_FALSE(AppServices::IsRoutableAddress(&other));
    EXPECT_FALSE(AppServices::IsRoutableAddress(nullptr));
}

TEST(AppServicesTest, ReachabilityOverride) {
    AppServices services;
    // The last check compares with this value, so it relies on the machine's network staying the
    // same during the test.
    const auto real = services.Reachability();
    for (auto forced :
         {Reachability::NotReachable, Reachability::ViaCarrier, Reachability::ViaLocalNetwork}) {
        services.SetReachabilityOverride(forced);
        EXPECT_EQ(services.Reachability(), forced);
    }
    services.SetReachabilityOverride(std::nullopt);
    EXPECT_EQ(services.Reachability(), real);
}

TEST(AppServicesTest, IdentityAndQuit) {
    AppServices defaults;
    EXPECT_EQ(AppServices::VersionText(), CATSTAGE_VERSION_TEXT);
    EXPECT_EQ(defaults.Identifier(), "com.zorvikon.catstage");
    EXPECT_EQ(defaults.ProductName(), "Cat Stage");

    AppServices custom(AppServices::Settings{.identifier = "org.example.other", .productName = "Other"});
    EXPECT_EQ(custom.Identifier(), "org.example.other");
    EXPECT_EQ(custom.ProductName(), "Other");
    EXPECT_FALSE(custom.QuitRequested());
    // Quit only records the request; the process has to live on for the next line to see it.
    custom.Quit();
    EXPECT_TRUE(custom.QuitRequested());
}

TEST(AppServicesTest, OnlyReverseDomainNamesAreIdentifiers) {
    struct Row {
        std::string identifier;
        bool valid;
    };
    // The identifier becomes a folder name under the data home, so separators and empty parts are
    // refused, as is a name without a dot. The last row is 304 bytes long, more than the 255 that
    // common Linux file systems allow for one name.
    const Row rows[] = {
        {"com.zorvikon.catstage", true},
        {"org.example.my-app_2", true},
        {"../../..", false},
        {"..", false},
        {"/home/user", false},
        {"com.example/../..", false},
        {"catstage", false},
        {".com.example", false},
        {"com..example", false},
        {"com.example.", false},
        {"com.exa mple", false},
        {"", false},
        {"com.\xc3\xa9xample", false},
        {"com." + std::string(300, 'a'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(AppServices::IsValidIdentifier(row.identifier), row.valid);
    }
}

}  // namespace
}  // namespace platform
