#pragma once

#include <string>
#include <string_view>
#include <vector>

// The proxy lists of Windows' settings and of its automatic lookups, read.

std::string LowerAscii(std::string text);

// Where a request goes, as curl reads its address: each part in lower case.
struct Destination {
    std::string Scheme;
    std::string Host;
    std::string Port;
};

// Whether a bypass list of Internet Options names the destination: entries
// such as "<local>" (a host name without a dot), "*.example.com",
// "10.*", "intranet:8080" or "http://example.com".
bool Bypassed(std::string_view bypass, const Destination& destination);

// The ways that a WinHTTP proxy list names for a scheme, in its order, as
// curl's addresses, empty for a direct connection. Its entries, separated by
// semicolons or white space, are "host:port", "http=host:port" for one
// scheme, or as a script gives them, "PROXY host:port" and "DIRECT". A proxy
// without a port listens on 80.
std::vector<std::string> ProxiesFor(std::string_view list, std::string_view scheme);
