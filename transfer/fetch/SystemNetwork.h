#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// What the system adds to curl's own settings of a transfer.

// Once for each handle; false when curl refused a setting.
bool ConfigureSystemTransfer(CURL* handle);

// How a lookup of the system's proxy waits for its answer.
struct ProxyLookupWait {
    // Waits until Wake, until the given time or a stop; false once stopped.
    std::function<bool(std::chrono::steady_clock::time_point)> Wait;
    // Ends a Wait early; called from any thread.
    std::function<void()> Wake;
};

// The ways that the system's settings give for requests to url's scheme and
// host, in the order to try them: each a proxy's address as curl reads it,
// or empty for a direct connection; none at all when curl finds the proxy
// itself. A lookup over the network that has not answered within a few
// seconds, by the deadline or when stopped, is taken as failed.
std::vector<std::string> ChooseSystemProxies(const std::string& url, std::chrono::steady_clock::time_point deadline,
                                             const ProxyLookupWait& wait);

// Sends a request to url through proxy, one of the ways chosen for it, or
// without one the way curl finds itself. False when curl refused a setting.
bool UseSystemProxy(CURL* handle, const std::string& url, const std::string* proxy);
