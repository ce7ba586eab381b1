// App-wide facts and requests to the desktop: version, identity, network reachability, opening an address
// in the browser, and the quit request that the engine loop reads.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace platform {

enum class Reachability { NotReachable = 0, ViaCarrier = 1, ViaLocalNetwork = 2 };

// One network interface as the reachability check sees it.
struct NetworkInterface {
    std::string name;
    bool up = false;
    bool loopback = false;
    // An address that can reach beyond this machine and its link (see AppServices::IsRoutableAddress).
    bool hasRoutableAddress = false;
};

class AppServices {
  public:
    struct Settings {
        std::string identifier = "com.zorvikon.catstage";
        std::string productName = "Cat Stage";
        // Run with the address as its only argument; looked up on PATH unless it holds a '/'.
        std::string launcherProgram = "xdg-open";
    };

    AppServices();
    explicit AppServices(Settings settings);

    static std::string_view VersionText();
    // A reverse-domain name ("com.example.app"): two or more non-empty labels of letters, digits, '-' and
    // '_', joined by '.'. The identifier names folders, so nothing else is taken.
    static bool IsValidIdentifier(std::string_view identifier);
    const std::string& Identifier() const { return settings_.identifier; }
    const std::string& ProductName() const { return settings_.productName; }

    // The override when one is set, otherwise the interfaces of this machine as they are now.
    platform::Reachability Reachability() const;
    void SetReachabilityOverride(std::optional<platform::Reachability> reachability);
    static platform::Reachability ReachabilityOf(std::span<const NetworkInterface> interfaces);
    static std::vector<NetworkInterface> ListInterfaces();
    // IPv4 or IPv6, and neither loopback, link-local nor unspecified; other address families never.
    static bool IsRoutableAddress(const sockaddr* address);

    // Starts the launcher for an http or https address and returns at once. When the launcher cannot be found
    // or started, the fallback opener is tried; when that fails too (or there is none), `onCannotOpen` is
    // told the address. False (and a warning) when the address is refused or nothing opened it.
    bool OpenAddress(std::string_view address);
    // Opens an address some other way (the display's own opener); true when it did. Unset: no fallback.
    std::function<bool(const std::string& address)> fallbackOpener;
    // Hears of every address that nothing could open, so the player can be told where the page is.
    std::function<void(const std::string& address)> onCannotOpen;
    // Empty when the address may be opened, otherwise why not.
    static std::string AddressRefusal(std::string_view address);

    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

  private:
    // The launcher program, detached; false when it cannot be found or started.
    bool StartLauncher(std::string_view address);

    Settings settings_;
    std::optional<platform::Reachability> reachabilityOverride_;
    std::atomic<bool> quitRequested_ = false;
};

}  // namespace platform
