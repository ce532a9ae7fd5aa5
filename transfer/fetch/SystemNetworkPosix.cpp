#include "transfer/fetch/SystemNetwork.h"

// curl's defaults are this system's convention: OpenSSL checks the chain
// against the system's store, and the proxy comes from the http_proxy,
// https_proxy and no_proxy variables, which curl reads itself.

bool ConfigureSystemTransfer(CURL*) { return true; }

bool ChooseSystemProxy(CURL*, const std::string&, std::string& proxy) {
    proxy.clear();
    return true;
}
