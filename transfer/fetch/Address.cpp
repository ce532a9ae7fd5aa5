/*
 * Splits and extends addresses with curl's own URL parser. ReadAddress and AppendToPath both start
 * at Parse, which alone tests whether curl was loaded; Part and UrlDeleter use Curl() untested,
 * because a handle exists only after that test has passed. Failures come back as an empty
 * optional, without a report.
 */
#include "transfer/fetch/Address.h"

#include "transfer/fetch/CurlLibrary.h"

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { Curl()->UrlCleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<UrlHandle> Parse(const std::string& url) {
    // The first reading refuses white space and control bytes; the second
    // percent-encodes what is left of Unicode as UTF-8.
    const CurlLibrary* curl = Curl();
    if (curl == nullptr) {
        return std::nullopt;
    }
    UrlHandle handle(curl->Url());
    if (!handle || curl->UrlSet(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl->UrlSet(handle.get(), CURLUPART_URL, url.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        return std::nullopt;
    }
    return handle;
}

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (Curl()->UrlGet(url, part, &value, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string copy(value);
    // The text was allocated by curl, so it is copied and given back through curl's own function.
    Curl()->Free(value);
    return copy;
}

}  // namespace

std::optional<Address> ReadAddress(const std::string& url) {
    const std::optional<UrlHandle> handle = Parse(url);
    if (!handle) {
        return std::nullopt;
    }
    std::optional<std::string> full = Part(handle->get(), CURLUPART_URL);
    std::optional<std::string> scheme = Part(handle->get(), CURLUPART_SCHEME);
    std::optional<std::string> path = Part(handle->get(), CURLUPART_PATH);
    if (!full || !scheme || !path) {
        return std::nullopt;
    }
    return Address{std::move(*full), std::move(*scheme), std::move(*path)};
}

std::optional<std::string> AppendToPath(const std::string& url, std::string_view suffix) {
    const std::optional<UrlHandle> handle = Parse(url);
    if (!handle) {
        return std::nullopt;
    }
    std::optional<std::string> path = Part(handle->get(), CURLUPART_PATH);
    if (!path) {
        return std::nullopt;
    }
    path->append(suffix);
    if (Curl()->UrlSet(handle->get(), CURLUPART_PATH, path->c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return Part(handle->get(), CURLUPART_URL);
}

// An exact comparison, which relies on curl returning schemes in lower case.
bool IsAllowedScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

// So http may lead to https or ftp, but https to neither http nor ftp.
bool IsAllowedRedirect(const Address& from, const Address& to) {
    if (from.Scheme == "https") {
        return to.Scheme == "https";
    }
    return IsAllowedScheme(to.Scheme);
}
