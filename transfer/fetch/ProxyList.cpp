#include "transfer/fetch/ProxyList.h"

#include <algorithm>
#include <cctype>
#include <utility>

std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return text;
}

namespace {

// The entries of a WinHTTP list, separated by semicolons or white space.
std::vector<std::string> ListEntries(std::string_view list) {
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
std::pair<std::string_view, std::string_view> SplitListPort(std::string_view authority) {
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
bool MatchesPattern(std::string_view pattern, std::string_view text) {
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

}  // namespace

bool Bypassed(std::string_view bypass, const Destination& destination) {
    for (std::string entry : ListEntries(bypass)) {
        entry = LowerAscii(std::move(entry));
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
        const auto [host, port] = SplitListPort(rest);
        if ((port.empty() || port == destination.Port) && MatchesPattern(host, destination.Host)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ProxiesFor(std::string_view list, std::string_view scheme) {
    // A script's kind of proxy goes before its address, in the same
    // entry; alone it is a host's name.
    std::vector<std::string> words;
    std::vector<bool> kinds;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        const std::vector<std::string> entry = ListEntries(list.substr(start, end - start));
        for (std::size_t at = 0; at < entry.size(); ++at) {
            words.push_back(entry[at]);
            kinds.push_back(at + 1 < entry.size());
        }
        start = end + 1;
    }
    std::vector<std::string> any;
    std::vector<std::string> ofScheme;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string word = LowerAscii(words[at]);
        if (word == "direct") {
            any.emplace_back();
            continue;
        }
        if (kinds[at] && (word == "socks" || word == "socks4" || word == "socks5" || word == "https")) {
            // A kind of proxy that the transfer is not given: passed over.
            ++at;
            continue;
        }
        if (kinds[at] && (word == "proxy" || word == "http")) {
            ++at;
        }
        std::string_view proxy = words[at];
        std::vector<std::string>* ways = &any;
        if (const std::size_t equals = proxy.find('='); equals != std::string_view::npos) {
            if (LowerAscii(std::string(proxy.substr(0, equals))) != scheme) {
                continue;
            }
            proxy.remove_prefix(equals + 1);
            ways = &ofScheme;
        }
        if (const std::size_t prefix = proxy.find("://"); prefix != std::string_view::npos) {
            proxy.remove_prefix(prefix + 3);
        }
        if (proxy.empty()) {
            continue;
        }
        std::string address = "http://" + std::string(proxy);
        if (SplitListPort(proxy).second.empty()) {
            address += ":80";
        }
        ways->push_back(std::move(address));
    }
    return ofScheme.empty() ? any : ofScheme;
}
