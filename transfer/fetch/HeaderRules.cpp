#include "transfer/fetch/HeaderRules.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/Fault.h"
#include "transfer/fetch/CurlLibrary.h"
#include "transfer/fetch/Exchange.h"

namespace {

// Whether text may go into a header line: printable ASCII and spaces, no
// line end.
bool IsHeaderValue(std::string_view text) {
    return !text.empty() && text.size() <= LongestValidator &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// A whole number of decimal digits and nothing else.
std::optional<std::int64_t> ReadHeaderNumber(std::string_view digits) {
    std::int64_t read = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || read < 0) {
        return std::nullopt;
    }
    return read;
}

}  // namespace

void HeaderListDeleter::operator()(curl_slist* list) const { Curl()->ListFree(list); }

std::optional<HeaderList> RequestHeaders(bool http, bool ranged, const std::string& validator) {
    std::vector<std::string> lines;
    if (http) {
        lines.emplace_back("Connection: close");
    }
    if (ranged && !validator.empty()) {
        lines.push_back("If-Range: " + validator);
    }
    curl_slist* headers = nullptr;
    for (const std::string& line : lines) {
        curl_slist* const longer = Curl()->ListAppend(headers, line.c_str());
        if (longer == nullptr) {
            Curl()->ListFree(headers);
            ReportFault("curl cannot hold the request's headers");
            return std::nullopt;
        }
        headers = longer;
    }
    return HeaderList(headers);
}

std::string StrongValidator(CURL* handle) {
    curl_header* tag = nullptr;
    if (Curl()->EasyHeader(handle, "ETag", 0, CURLH_HEADER, -1, &tag) == CURLHE_OK) {
        const std::string_view value = tag->value;
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
                            value.substr(1, value.size() - 2).find('"') == std::string_view::npos;
        return quoted && IsHeaderValue(value) ? std::string(value) : std::string();
    }
    // A header found is good only until the next is looked for.
    curl_header* found = nullptr;
    if (Curl()->EasyHeader(handle, "Last-Modified", 0, CURLH_HEADER, -1, &found) != CURLHE_OK ||
        !IsHeaderValue(found->value)) {
        return {};
    }
    const std::string modified = found->value;
    if (Curl()->EasyHeader(handle, "Date", 0, CURLH_HEADER, -1, &found) != CURLHE_OK) {
        return {};
    }
    const time_t changed = Curl()->GetDate(modified.c_str(), nullptr);
    const time_t sent = Curl()->GetDate(found->value, nullptr);
    return changed >= 0 && sent >= 0 && sent - changed >= 1 ? modified : std::string();
}

bool HasWeakTag(CURL* handle) {
    curl_header* tag = nullptr;
    return Curl()->EasyHeader(handle, "ETag", 0, CURLH_HEADER, -1, &tag) == CURLHE_OK &&
           std::string_view(tag->value).starts_with("W/");
}

std::optional<std::int64_t> FramedLength(CURL* handle) {
    curl_header* found = nullptr;
    if (Curl()->EasyHeader(handle, "Transfer-Encoding", 0, CURLH_HEADER, -1, &found) == CURLHE_OK ||
        Curl()->EasyHeader(handle, "Content-Length", 0, CURLH_HEADER, -1, &found) != CURLHE_OK) {
        return -1;
    }
    std::optional<std::int64_t> length;
    for (std::size_t index = 0, amount = found->amount; index < amount; ++index) {
        if (Curl()->EasyHeader(handle, "Content-Length", index, CURLH_HEADER, -1, &found) != CURLHE_OK) {
            return std::nullopt;
        }
        std::string_view values = found->value;
        for (;;) {
            const std::size_t comma = values.find(',');
            std::string_view value = values.substr(0, comma);
            value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
            value.remove_suffix(value.size() - std::min(value.find_last_not_of(' ') + 1, value.size()));
            const std::optional<std::int64_t> read = ReadHeaderNumber(value);
            if (!read || (length && *length != *read)) {
                return std::nullopt;
            }
            length = read;
            if (comma == std::string_view::npos) {
                break;
            }
            values.remove_prefix(comma + 1);
        }
    }
    return length;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    constexpr std::string_view Unit = "bytes ";
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.rfind('/');
    if (!value.starts_with(Unit) || dash == std::string_view::npos || slash == std::string_view::npos ||
        dash > slash) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> start = ReadHeaderNumber(value.substr(Unit.size(), dash - Unit.size()));
    const std::optional<std::int64_t> total = ReadHeaderNumber(value.substr(slash + 1));
    if (!start || !total) {
        return std::nullopt;
    }
    return ContentRange{*start, *total};
}

std::optional<ContentRange> ReadContentRange(CURL* handle) {
    curl_header* range = nullptr;
    if (Curl()->EasyHeader(handle, "Content-Range", 0, CURLH_HEADER, -1, &range) != CURLHE_OK) {
        return std::nullopt;
    }
    return ParseContentRange(range->value);
}

std::optional<std::string> RedirectTarget(CURL* handle, const std::string& url) {
    const char* next = nullptr;
    if (Curl()->EasyGetInfo(handle, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) {
        return next;
    }
    curl_header* location = nullptr;
    if (Curl()->EasyHeader(handle, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) {
        return std::nullopt;
    }
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(Curl()->Url(), Curl()->UrlCleanup);
    char* resolved = nullptr;
    if (!address || Curl()->UrlSet(address.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        Curl()->UrlSet(address.get(), CURLUPART_URL, location->value, 0) != CURLUE_OK ||
        Curl()->UrlGet(address.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string target = resolved;
    Curl()->Free(resolved);
    return target;
}

std::size_t FetchSession::Exchange::ReceiveHeader(char* data, std::size_t, std::size_t size, void* context) {
    Exchange& exchange = *static_cast<Exchange*>(context);
    exchange.Arrived.Add(size, FetchClock::now());
    exchange.HeaderBytes += size;
    if (exchange.HeaderBytes > HeaderLimit) {
        ReportFault("refused more than " + std::to_string(HeaderLimit) + " bytes of headers");
        exchange.Refusal = FailureServerStatus;
        return 0;
    }
    const std::string_view line(data, size);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        Curl()->EasyGetInfo(exchange.Handle, CURLINFO_RESPONSE_CODE, &status);
        exchange.HeadersDone = status / 100 != 1;
        if (exchange.HeadersDone && exchange.Http) {
            const std::optional<std::int64_t> length = FramedLength(exchange.Handle);
            if (!length) {
                ReportFault("the response's Content-Length is not one length");
                exchange.Refusal = FailureNetwork;
                return 0;
            }
            exchange.BodyLength = *length;
        }
    }
    return size;
}
