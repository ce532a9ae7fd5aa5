#pragma once

// What a fetch reads in a response's headers: the file's strong validator,
// the length of the body, a partial response's range, where a redirect
// leads; and the headers its requests send. The exchange's header callback,
// which holds a response to the header rules, is in HeaderRules.cpp too.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// More header bytes than this in one request are a faulty server's, well
// below what curl itself accepts.
constexpr std::size_t HeaderLimit = 64 << 10;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const;
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The headers of a request: an http one asks the server to close the
// connection after it, since its body is read to the connection's end
// (libcurl would stop at the announced length and never tell of more
// bytes); a ranged one names the file by its strong validator
// (validator, "" for none) as If-Range. Empty when curl cannot hold them.
std::optional<HeaderList> RequestHeaders(bool http, bool ranged, const std::string& validator);

// The strong validator of a response: its ETag unless weak (a weak one may
// stand for a file that changed); without an ETag, its Last-Modified when
// the server's Date lies at least a second later, so that a file changed
// within the same second cannot carry it. "" for none.
std::string StrongValidator(CURL* handle);

// Whether the response names its file by a weak entity tag.
bool HasWeakTag(CURL* handle);

// The length an http response gives its body: its Content-Length, unless a
// transfer coding frames the body instead; -1 for none, nullopt when the
// header is no length. Repeated, it must repeat one length.
std::optional<std::int64_t> FramedLength(CURL* handle);

struct ContentRange {
    std::int64_t Start;
    std::int64_t Total;
};
// Where a partial response's Content-Range ("bytes <start>-<end>/<total>")
// starts, and the whole file's size: of the header's value, and of the
// response.
std::optional<ContentRange> ParseContentRange(std::string_view value);
std::optional<ContentRange> ReadContentRange(CURL* handle);

// Where a redirect leads, resolved against the address it answered. curl
// knows it only when the response ended without an error, so otherwise it is
// read from the Location header.
std::optional<std::string> RedirectTarget(CURL* handle, const std::string& url);
