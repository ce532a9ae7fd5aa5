#include "transfer/fetch/SystemNetwork.h"

// curl's defaults are this system's convention: OpenSSL checks the chain
// against the system's store, and the proxy comes from the http_proxy,
// https_proxy and no_proxy variables, which curl reads itself.

bool ConfigureSystemTransfer(CURL*) { return true; }

std::vector<std::string> ChooseSystemProxies(const std::string&, std::chrono::steady_clock::time_point,
                                             const ProxyLookupWait&) {
    return {};
}

bool UseSystemProxy(CURL*, const std::string&, const std::string*) { return true; }
