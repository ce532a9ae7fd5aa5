#include "transfer/fetch/SystemNetwork.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Fault.h"
#include "platform/windows/WindowsText.h"
#include "transfer/fetch/CurlLibrary.h"

namespace {

// What WinHTTP's proxy lookups may take, each step: the auto-configuration
// script's download holds up the transfer and its release.
constexpr int LookupTimeoutMs = 5000;

// A text that WinHTTP allocated, which the caller frees.
std::string TakeText(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string taken = Utf16ToUtf8(text);
    GlobalFree(text);
    return taken;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return text;
}

// The entries of a WinHTTP list, separated by semicolons or white space.
std::vector<std::string> Entries(std::string_view list) {
    std::vector<std::string> entries;
    std::string entry;
    for (const char letter : list) {
        if (letter == ';' || letter == ' ' || letter == '\t' || letter == '\r' || letter == '\n') {
            if (!entry.empty()) {
                entries.push_back(std::move(entry));
            }
            entry.clear();
        } else {
            entry += letter;
        }
    }
    if (!entry.empty()) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

// "host:port" split at a port that ends it; an IPv6 address in brackets
// keeps its colons.
std::pair<std::string_view, std::string_view> SplitPort(std::string_view authority) {
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos ||
        (authority.front() != '[' && authority.find(':') != colon)) {
        return {authority, {}};
    }
    const std::string_view port = authority.substr(colon + 1);
    const auto digit = [](char letter) { return letter >= '0' && letter <= '9'; };
    if (port.empty() || !std::all_of(port.begin(), port.end(), digit)) {
        return {authority, {}};
    }
    return {authority.substr(0, colon), port};
}

// Whether text matches a pattern in which * stands for any run of letters.
bool Matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Where a request goes, as curl reads its address.
struct Destination {
    std::string Scheme;
    std::string Host;
    std::string Port;
};

std::optional<Destination> ReadDestination(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(Curl()->Url(), Curl()->UrlCleanup);
    if (!address || Curl()->UrlSet(address.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    Destination destination;
    const struct {
        CURLUPart Part;
        std::string* Value;
        unsigned int Flags;
    } parts[] = {{CURLUPART_SCHEME, &destination.Scheme, 0},
                 {CURLUPART_HOST, &destination.Host, 0},
                 {CURLUPART_PORT, &destination.Port, CURLU_DEFAULT_PORT}};
    for (const auto& [part, value, flags] : parts) {
        char* text = nullptr;
        if (Curl()->UrlGet(address.get(), part, &text, flags) != CURLUE_OK) {
            return std::nullopt;
        }
        *value = Lower(text);
        Curl()->Free(text);
    }
    return destination;
}

// Whether a bypass list of Internet Options names the destination: entries
// such as "<local>" (a host name without a dot), "*.example.com",
// "10.*", "intranet:8080" or "http://example.com".
bool Bypassed(std::string_view bypass, const Destination& destination) {
    for (std::string entry : Entries(bypass)) {
        entry = Lower(std::move(entry));
        if (entry == "<local>") {
            if (destination.Host.find_first_of(".:") == std::string::npos) {
                return true;
            }
            continue;
        }
        std::string_view rest = entry;
        if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
            if (rest.substr(0, scheme) != destination.Scheme) {
                continue;
            }
            rest.remove_prefix(scheme + 3);
        }
        const auto [host, port] = SplitPort(rest);
        if ((port.empty() || port == destination.Port) && Matches(host, destination.Host)) {
            return true;
        }
    }
    return false;
}

// The proxy that a WinHTTP proxy list ("host:port", or
// "http=host:port;https=host:port") names for a scheme, as curl's address;
// empty for none. A proxy without a port listens on 80.
std::string ProxyFor(std::string_view list, std::string_view scheme) {
    std::string any;
    for (const std::string& entry : Entries(list)) {
        const std::size_t equals = entry.find('=');
        std::string_view proxy = entry;
        if (equals != std::string::npos) {
            if (Lower(entry.substr(0, equals)) != scheme) {
                continue;
            }
            proxy.remove_prefix(equals + 1);
        } else if (!any.empty()) {
            continue;
        }
        if (const std::size_t prefix = proxy.find("://"); prefix != std::string_view::npos) {
            proxy.remove_prefix(prefix + 3);
        }
        if (proxy.empty()) {
            continue;
        }
        std::string address = "http://" + std::string(proxy);
        if (SplitPort(proxy).second.empty()) {
            address += ":80";
        }
        if (equals != std::string::npos) {
            return address;
        }
        any = std::move(address);
    }
    return any;
}

struct ProxyList {
    std::string Proxies;
    std::string Bypass;
};

// What the auto-configuration script or automatic detection chooses for the
// address: a list, an empty one for a direct connection, or nothing when
// they cannot say.
std::optional<ProxyList> AutomaticProxy(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& options, const std::string& url) {
    const std::unique_ptr<void, decltype(&WinHttpCloseHandle)> session(
        WinHttpOpen(L"Brelvo upgrade wizard", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0),
        WinHttpCloseHandle);
    if (!session) {
        ReportFault("WinHTTP cannot look up the proxy: error " + std::to_string(GetLastError()));
        return std::nullopt;
    }
    WinHttpSetTimeouts(session.get(), LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs);
    WINHTTP_AUTOPROXY_OPTIONS lookup{};
    if (options.fAutoDetect) {
        lookup.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        lookup.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (options.lpszAutoConfigUrl != nullptr) {
        lookup.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        lookup.lpszAutoConfigUrl = options.lpszAutoConfigUrl;
    }
    // A script behind an authenticating server is fetched as the user.
    lookup.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (!WinHttpGetProxyForUrl(session.get(), Utf8ToUtf16(url).c_str(), &lookup, &found)) {
        // Most networks announce no proxy for automatic detection: no fault.
        const DWORD error = GetLastError();
        if (options.lpszAutoConfigUrl == nullptr && error == ERROR_WINHTTP_AUTODETECTION_FAILED) {
            return std::nullopt;
        }
        ReportFault("no proxy from " +
                    (options.lpszAutoConfigUrl != nullptr ? "the auto-configuration script " +
                                                                 Utf16ToUtf8(options.lpszAutoConfigUrl)
                                                           : std::string("automatic detection")) +
                    ": WinHTTP error " + std::to_string(error));
        return std::nullopt;
    }
    ProxyList chosen{TakeText(found.lpszProxy), TakeText(found.lpszProxyBypass)};
    if (found.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        chosen.Proxies.clear();
    }
    return chosen;
}

// Whether the user set any of the variables through which curl finds a proxy.
bool ProxyVariablesSet() {
    for (const wchar_t* name : {L"http_proxy", L"https_proxy", L"ftp_proxy", L"all_proxy", L"no_proxy"}) {
        if (GetEnvironmentVariableW(name, nullptr, 0) > 0) {
            return true;
        }
    }
    return false;
}

// The proxy of the user's Internet Options for the address, as curl's
// address; empty for a direct connection.
std::string InternetOptionsProxy(const std::string& url, const Destination& destination) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG options{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&options)) {
        ReportFault("cannot read the proxy of Internet Options: error " + std::to_string(GetLastError()));
        return {};
    }
    std::optional<ProxyList> chosen;
    if (options.fAutoDetect || options.lpszAutoConfigUrl != nullptr) {
        chosen = AutomaticProxy(options, url);
    }
    // Where the automatic choice cannot say, the fixed proxy holds.
    ProxyList fixed{TakeText(options.lpszProxy), TakeText(options.lpszProxyBypass)};
    TakeText(options.lpszAutoConfigUrl);
    if (!chosen) {
        chosen = std::move(fixed);
    }
    if (chosen->Proxies.empty() || Bypassed(chosen->Bypass, destination)) {
        return {};
    }
    return ProxyFor(chosen->Proxies, destination.Scheme);
}

}  // namespace

bool ConfigureSystemTransfer(CURL* handle) {
    // Behind a firewall Windows often cannot reach the revocation server a
    // certificate names; that alone must not fail every update. A certificate
    // that is known to be revoked is still refused.
    return Curl()->EasySetOption(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)) ==
           CURLE_OK;
}

bool ChooseSystemProxy(CURL* handle, const std::string& url, std::string& proxy) {
    proxy.clear();
    if (ProxyVariablesSet()) {
        // curl reads them itself, as everywhere.
        return Curl()->EasySetOption(handle, CURLOPT_PROXY, static_cast<const char*>(nullptr)) == CURLE_OK;
    }
    const std::optional<Destination> destination = ReadDestination(url);
    if (destination) {
        proxy = InternetOptionsProxy(url, *destination);
    }
    // An empty proxy is a direct connection. A proxy that asks who the user
    // is hears it from Windows (SSPI: NTLM or Kerberos), never from a stored
    // password; FTP goes through it in a tunnel, whose data connections curl
    // tunnels too.
    return Curl()->EasySetOption(handle, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
           Curl()->EasySetOption(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM | CURLAUTH_NEGOTIATE)) ==
               CURLE_OK &&
           Curl()->EasySetOption(handle, CURLOPT_PROXYUSERPWD, ":") == CURLE_OK &&
           Curl()->EasySetOption(handle, CURLOPT_HTTPPROXYTUNNEL,
                                 static_cast<long>(destination && destination->Scheme == "ftp")) == CURLE_OK;
}
