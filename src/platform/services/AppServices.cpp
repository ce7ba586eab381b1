/*
 * Checks identifiers, judges whether the machine has a network, and opens web addresses in another
 * program. Reachability looks through the system's interfaces for one that is up and has a
 * routable address, unless an override is set. OpenAddress runs AddressRefusal first, then tries
 * StartLauncher and fallbackOpener in turn, and calls onCannotOpen when neither succeeds. The
 * launcher runs as a detached grandchild, so StartLauncher's true result tells that this process
 * was forked and not how the launcher fared.
 */
#include "platform/services/AppServices.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/core/Log.h"

extern char** environ;

namespace platform {
namespace {

// Changes ASCII letters only, so the locale has no say in how a scheme compares.
std::string Lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Printable in a log line whatever the address holds.
std::string Escaped(std::string_view text) {
    // Counts bytes read, not written: an escaped byte takes four characters, so the result can
    // reach 1200 and the dots.
    constexpr size_t MaxShownBytes = 300;
    std::string shown;
    for (size_t i = 0; i < text.size() && i < MaxShownBytes; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The callers put the text in quotes, so a quote inside it is escaped (as \x22), and so is
        // the backslash, to keep escapes distinct from the text. Bytes from 0x80 up pass
        // unchanged.
        if (byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (text.size() > MaxShownBytes) shown += "...";
    return shown;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // The regular-file test matters because a folder can pass X_OK as well.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The launcher's full path: as given when it holds a '/', otherwise the first match on PATH.
std::string FindProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
    const char* searchPath = std::getenv("PATH");
    // An unset and an empty PATH both fall back to the usual folders.
    std::string_view folders = searchPath && *searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t end = folders.find(':');
        std::string_view folder = folders.substr(0, end);
        // An empty entry, as between two colons, stands for the current folder.
        std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == std::string_view::npos) return {};
        folders.remove_prefix(end + 1);
    }
}

// Runs in the grandchild between fork and exec, so only async-signal-safe calls.
[[noreturn]] void ExecLauncher(const char* programPath, char* const* arguments) {
    // A session of its own detaches the launcher from our terminal, whose hangup or Ctrl+C would
    // otherwise reach it.
    setsid();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across exec, so each is set back to its default. The calls for
    // SIGKILL and SIGSTOP fail, which does no harm.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaultAction, nullptr);
    // The signal mask survives exec too; signals blocked here would stay blocked in the launcher.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Keeps our open files and sockets from living on in the launcher; the three standard streams
    // stay.
    close_range(3, ~0u, 0);
    execve(programPath, arguments, environ);
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
}

}  // namespace

AppServices::AppServices() : AppServices(Settings{}) {}

AppServices::AppServices(Settings settings) : settings_(std::move(settings)) {}

std::string_view AppServices::VersionText() { return CATSTAGE_VERSION_TEXT; }

// Accepts two or more non-empty labels joined by dots. A label is counted at the dot that ends it,
// so the last one is added at the end: "a.b" counts 1 + 1 = 2, while "a", "a..b" and "a." fail.
bool AppServices::IsValidIdentifier(std::string_view identifier) {
    constexpr size_t kMaxLength = 255;  // one file name
    if (identifier.empty() || identifier.size() > kMaxLength) return false;
    int labels = 0;
    size_t labelLength = 0;
    for (char c : identifier) {
        if (c == '.') {
            if (labelLength == 0) return false;
            ++labels;
            labelLength = 0;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_') {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength > 0 && labels + 1 >= 2;
}

platform::Reachability AppServices::Reachability() const {
    if (reachabilityOverride_) return *reachabilityOverride_;
    auto interfaces = ListInterfaces();
    return ReachabilityOf(interfaces);
}

void AppServices::SetReachabilityOverride(std::optional<platform::Reachability> reachability) {
    reachabilityOverride_ = reachability;
}

// A desktop has no carrier's network of its own: any interface that can route counts as the local network,
// a modem's included. Only the override reports the carrier.
platform::Reachability AppServices::ReachabilityOf(std::span<const NetworkInterface> interfaces) {
    for (const auto& interface : interfaces)
        if (interface.up && !interface.loopback && interface.hasRoutableAddress)
            return Reachability::ViaLocalNetwork;
    return Reachability::NotReachable;
}

// A null address gives false, as getifaddrs may list an interface without one. ntohl puts the
// first octet in the top bits for the shifts. Private network addresses count as routable.
bool AppServices::IsRoutableAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        bool loopback = (ip >> 24) == 127;
        bool linkLocal = (ip >> 16) == 0xa9fe;
        return !loopback && !linkLocal && ip != 0;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return !IN6_IS_ADDR_LOOPBACK(&ip) && !IN6_IS_ADDR_LINKLOCAL(&ip) && !IN6_IS_ADDR_UNSPECIFIED(&ip);
    }
    return false;
}

std::vector<NetworkInterface> AppServices::ListInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Log::Warning(std::string("Network: could not list the interfaces: ") + std::strerror(errno));
        // An empty list makes Reachability answer NotReachable.
        return {};
    }
    // getifaddrs gives one entry per address; fold them into one per interface.
    std::map<std::string, NetworkInterface> byName;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name) continue;
        NetworkInterface& interface = byName[entry->ifa_name];
        interface.name = entry->ifa_name;
        interface.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        interface.loopback = entry->ifa_flags & IFF_LOOPBACK;
        // Gathered with "or" because an interface has several entries: a link-local one after a
        // routable one must not undo it.
        interface.hasRoutableAddress = interface.hasRoutableAddress || IsRoutableAddress(entry->ifa_addr);
    }
    // The names were copied into strings, so nothing kept points into the freed list.
    freeifaddrs(list);
    std::vector<NetworkInterface> interfaces;
    for (auto& [name, interface] : byName) interfaces.push_back(std::move(interface));
    return interfaces;
}

// Returns the reason for refusing, or an empty string when the address may be opened.
std::string AppServices::AddressRefusal(std::string_view address) {
    if (address.empty()) return "it is empty";
    // The launcher could take such an argument for an option.
    if (address.front() == '-') return "it starts with '-'";
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return "it holds a control character";
        if (byte == ' ') return "it holds a space";
    }
    size_t schemeEnd = address.find("://");
    std::string scheme = Lowercase(address.substr(0, schemeEnd));
    if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https"))
        return "only http:// and https:// addresses are opened";

    std::string_view authority = address.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    // A bracketed IPv6 host holds colons itself, so it ends at the bracket and not at the first
    // colon.
    if (authority.starts_with('[')) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return "its host has no closing ']'";
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) return "it has no host";
    return {};
}

bool AppServices::OpenAddress(std::string_view address) {
    // A refused address goes no further: neither fallbackOpener nor onCannotOpen hears of it.
    if (std::string refusal = AddressRefusal(address); !refusal.empty()) {
        Log::Warning("Refusing to open the address \"" + Escaped(address) + "\": " + refusal);
        return false;
    }
    if (StartLauncher(address)) return true;
    const std::string text(address);
    if (fallbackOpener && fallbackOpener(text)) {
        Log::Info("Opened \"" + Escaped(address) + "\" with the display's own opener");
        return true;
    }
    if (onCannotOpen) onCannotOpen(text);
    return false;
}

bool AppServices::StartLauncher(std::string_view address) {
    const std::string programPath = FindProgram(settings_.launcherProgram);
    if (programPath.empty()) {
        Log::Warning("Cannot open \"" + Escaped(address) + "\": the launcher \"" + settings_.launcherProgram +
                     "\" was not found");
        return false;
    }

    // Everything the child needs is built before fork: between fork and exec nothing may allocate.
    std::string programName = settings_.launcherProgram;
    std::string argument(address);
    // The address is a single argument passed without a shell, so none of its characters are
    // interpreted on the way.
    char* arguments[] = {programName.data(), argument.data(), nullptr};

    // Two forks: the middle child exits at once, so we reap it now and the launcher is never our zombie.
    pid_t child = fork();
    if (child < 0) {
        Log::Warning(std::string("Cannot open an address: fork failed: ") + std::strerror(errno));
        return false;
    }
    if (child == 0) {
        pid_t launcher = fork();
        if (launcher == 0) ExecLauncher(programPath.c_str(), arguments);
        // Tells the parent through the exit code whether the second fork worked.
        _exit(launcher < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait; without another try the middle child would stay a zombie
    // and `status` would remain 0.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        Log::Warning("Cannot open \"" + Escaped(address) + "\": the launcher could not be started");
        return false;
    }
    return true;
}

}  // namespace platform
