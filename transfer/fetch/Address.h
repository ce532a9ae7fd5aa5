#pragma once

#include <optional>
#include <string>
#include <string_view>

// An address as curl reads it, so that what is checked is what is fetched.
struct Address {
    std::string Url;     // as curl will send it
    std::string Scheme;  // lower case
    std::string Path;    // still percent-encoded
};

std::optional<Address> ReadAddress(const std::string& url);

// The address with suffix added to its path; query and fragment are kept.
std::optional<std::string> AppendToPath(const std::string& url, std::string_view suffix);

// The schemes a download may use: http, https and ftp.
bool IsAllowedScheme(std::string_view scheme);

// Whether a redirect may lead from one address to the other: to an allowed
// scheme, and from https only to https.
bool IsAllowedRedirect(const Address& from, const Address& to);
