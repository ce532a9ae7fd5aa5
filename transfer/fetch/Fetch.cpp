#include "transfer/fetch/Fetch.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Fault.h"
#include "transfer/fetch/Address.h"
#include "transfer/fetch/CurlLibrary.h"
#include "transfer/fetch/SystemNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int MaxRedirects = 5;
// A redirect's body is read and dropped, up to this much.
constexpr std::int64_t RedirectBodyLimit = 64 << 10;
// Less than this in a stall timeout is a stall, so that a trickle fails too.
constexpr std::size_t StallBytes = 1024;
// More header bytes than this in one request are a faulty server's, well
// below what curl itself accepts.
constexpr std::size_t HeaderLimit = 64 << 10;
// How often a body on its way lets the sink settle, at the least.
constexpr milliseconds SettleInterval{500};

// When the last StallBytes of a request began to arrive, headers included;
// its start while fewer have arrived.
class Arrivals {
public:
    void Start() {
        Recent.clear();
        RecentBytes = 0;
        Begun = Clock::now();
    }

    void Add(std::size_t bytes) {
        Recent.push_back({Clock::now(), bytes});
        RecentBytes += bytes;
        while (RecentBytes - Recent.front().Bytes >= StallBytes) {
            RecentBytes -= Recent.front().Bytes;
            Recent.pop_front();
        }
    }

    Clock::time_point Mark() const { return RecentBytes >= StallBytes ? Recent.front().Time : Begun; }

private:
    struct Arrival {
        Clock::time_point Time;
        std::size_t Bytes;
    };
    // Every arrival but the first adds up to less than StallBytes.
    std::deque<Arrival> Recent;
    std::size_t RecentBytes = 0;
    Clock::time_point Begun;
};

struct EasyDeleter {
    void operator()(CURL* handle) const { Curl()->EasyCleanup(handle); }
};

template <typename Value>
bool Set(CURL* handle, CURLoption option, Value value) {
    return Curl()->EasySetOption(handle, option, value) == CURLE_OK;
}

bool Configure(CURL* handle, const FetchPolicy& policy) {
    bool configured =
        Set(handle, CURLOPT_PROTOCOLS_STR, "http,https,ftp") && Set(handle, CURLOPT_FOLLOWLOCATION, 0L) &&
        Set(handle, CURLOPT_FAILONERROR, 1L) && Set(handle, CURLOPT_NOSIGNAL, 1L) &&
        Set(handle, CURLOPT_SSL_VERIFYPEER, 1L) && Set(handle, CURLOPT_SSL_VERIFYHOST, 2L) &&
        // A release must not wait for a name lookup that is still running.
        Set(handle, CURLOPT_QUICK_EXIT, 1L) &&
        Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.ConnectTimeout.count())) &&
        Set(handle, CURLOPT_BUFFERSIZE, policy.BufferSize) && ConfigureSystemTransfer(handle);
    if (configured && !policy.CertificateAuthorities.empty()) {
        configured = Set(handle, CURLOPT_CAINFO, policy.CertificateAuthorities.c_str());
    }
    if (configured && policy.Login) {
        configured = Set(handle, CURLOPT_USERNAME, policy.Login->UserName.c_str()) &&
                     Set(handle, CURLOPT_PASSWORD, policy.Login->Password.c_str());
    }
    return configured;
}

// Where a redirect leads, resolved against the address it answered. curl
// knows it only when the response ended without an error, so otherwise it is
// read from the Location header.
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

// Whether text may go into a header line: printable ASCII and spaces, no
// line end.
bool IsHeaderValue(std::string_view text) {
    return !text.empty() && text.size() <= LongestValidator &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// The strong validator of a response: its ETag unless weak (a weak one may
// stand for a file that changed); without an ETag, its Last-Modified when
// the server's Date lies at least a second later, so that a file changed
// within the same second cannot carry it. "" for none.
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

// The length an http response gives its body: its Content-Length, unless a
// transfer coding frames the body instead; -1 for none, nullopt when the
// header is no length. Repeated, it must repeat one length.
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
            std::int64_t read = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || read < 0 ||
                (length && *length != read)) {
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

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { Curl()->ListFree(list); }
};

// A request's scheme, host and port, which its proxy is chosen for; the
// whole address when curl cannot read them.
std::string Origin(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(Curl()->Url(), Curl()->UrlCleanup);
    if (!address || Curl()->UrlSet(address.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return url;
    }
    std::string origin;
    for (const auto& [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                                      std::pair{CURLUPART_PORT, static_cast<unsigned int>(CURLU_DEFAULT_PORT)}}) {
        char* text = nullptr;
        if (Curl()->UrlGet(address.get(), part, &text, flags) != CURLUE_OK) {
            return url;
        }
        origin += text;
        origin += ' ';
        Curl()->Free(text);
    }
    return origin;
}

// Whether a request ended before it reached anyone, so that another way
// to the server may still work.
bool NotConnected(CURL* handle, CURLcode code) {
    if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected = 0;
        return Curl()->EasyGetInfo(handle, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected == 0;
    }
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST;
}

std::string WayName(const std::string& proxy) { return proxy.empty() ? "a direct connection" : "the proxy " + proxy; }

}  // namespace

struct FetchSession::Exchange {
    Exchange(CURL* handle, Sink& target, std::int64_t limit, const FetchPolicy& policy,
             const std::function<void(std::int64_t)>& sizeAnnounced)
        : Handle(handle),
          Target(target),
          Limit(limit),
          StallTimeout(policy.StallTimeout),
          HeaderTimeout(policy.HeaderTimeout),
          Deadline(policy.Deadline),
          SizeAnnounced(sizeAnnounced) {}

    CURL* const Handle;
    Sink& Target;
    const std::int64_t Limit;
    const milliseconds StallTimeout;
    const std::chrono::seconds HeaderTimeout;
    const Clock::time_point Deadline;
    const std::function<void(std::int64_t)>& SizeAnnounced;
    // The size the server announced for the whole file, or -1.
    std::int64_t Announced = -1;
    // The last request met a server without the file.
    bool NotFound = false;
    // The file was refused for its size.
    bool TooLarge = false;
    // The deadline passed: the fetch is over.
    bool PastDeadline = false;
    // The strong validator of the file, sent with each ranged request.
    std::string Validator;
    // The file is named by a weak entity tag only, which no range may rely on.
    bool WeakTag = false;
    // The whole size of the file an earlier run began, or -1.
    std::int64_t EarlierTotal = -1;
    // The sink holds an earlier run's bytes, and no response has yet
    // continued or replaced them.
    bool FromEarlierRun = false;
    // The body in the sink continues an earlier run's.
    bool Continued = false;
    // A ranged request was not answered with the rest of the file.
    bool NotTheRest = false;
    std::unique_ptr<curl_slist, HeaderListDeleter> Headers;

    // Of the current request.
    bool Http = false;
    Clock::time_point Begun;
    // The headers of the final response (not of a 1xx one) are complete.
    bool HeadersDone = false;
    std::size_t HeaderBytes = 0;
    bool Resuming = false;
    bool BodyStarted = false;
    // The response is a redirect: its body is dropped.
    bool Redirected = false;
    std::int64_t Dropped = 0;
    // The length the response gives its body (-1 for none), and the bytes
    // of that body so far. libcurl reads an http body to the connection's
    // end, so that bytes past that length show.
    std::int64_t BodyLength = -1;
    std::int64_t BodyBytes = 0;
    std::optional<TransferFailure> Refusal;
    Arrivals Arrived;
    char Error[CURL_ERROR_SIZE] = {};

    struct Range {
        std::int64_t Start;
        std::int64_t Total;
    };
    // Where a partial response's Content-Range ("bytes <start>-<end>/<total>")
    // starts, and the whole file's size.
    std::optional<Range> ContentRange() const {
        curl_header* range = nullptr;
        if (Curl()->EasyHeader(Handle, "Content-Range", 0, CURLH_HEADER, -1, &range) != CURLHE_OK) {
            return std::nullopt;
        }
        std::string_view value = range->value;
        constexpr std::string_view Unit = "bytes ";
        const std::size_t dash = value.find('-');
        const std::size_t slash = value.rfind('/');
        if (!value.starts_with(Unit) || dash == std::string_view::npos || slash == std::string_view::npos ||
            dash > slash) {
            return std::nullopt;
        }
        const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
            std::int64_t read = -1;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || read < 0) {
                return std::nullopt;
            }
            return read;
        };
        const std::optional<std::int64_t> start = number(value.substr(Unit.size(), dash - Unit.size()));
        const std::optional<std::int64_t> total = number(value.substr(slash + 1));
        if (!start || !total) {
            return std::nullopt;
        }
        return Range{*start, *total};
    }

    // A response to a ranged request that is the rest of the file: it starts
    // where the sink ends, of a file of the size known.
    bool IsTheRest() {
        const std::int64_t known = Announced >= 0 ? Announced : EarlierTotal;
        const std::optional<Range> range = ContentRange();
        if (!range || range->Start != Target.Size() || (known >= 0 && range->Total != known)) {
            ReportFault(!range || range->Start != Target.Size()
                            ? "a resumed response does not start where the file had stopped"
                            : "a resumed response is part of a file of another size than the " +
                                  std::to_string(known) + " bytes announced");
            NotTheRest = true;
            Refusal = FailureIncomplete;
            return false;
        }
        if (Announced < 0) {
            Announced = range->Total;
            SizeAnnounced(Announced);
        }
        Continued = Continued || FromEarlierRun;
        FromEarlierRun = false;
        return true;
    }

    // The response's whole body, by its length, has arrived.
    bool BodyComplete() const { return HeadersDone && BodyLength >= 0 && BodyBytes == BodyLength; }

    // Looks at the response once its body begins; false refuses it.
    bool StartBody() {
        long status = 0;
        Curl()->EasyGetInfo(Handle, CURLINFO_RESPONSE_CODE, &status);
        if (Http && status / 100 == 3) {
            Redirected = true;
            return true;
        }
        if (Resuming && Http && status == 206) {
            return IsTheRest();
        }
        if (Resuming && Http) {
            // The whole file in place of the rest: the validator no longer
            // holds, or the server ignores ranges. Its body replaces what the
            // sink held.
            ReportFault("the server sent the whole file instead of its rest; starting over with it");
            if (!Target.Clear()) {
                Refusal = FailureDisk;
                return false;
            }
            Resuming = false;
            FromEarlierRun = false;
            Continued = false;
        }
        if (Resuming) {
            return true;
        }
        curl_off_t length = BodyLength;
        if (!Http) {
            Curl()->EasyGetInfo(Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        }
        if (Http) {
            Validator = StrongValidator(Handle);
            curl_header* tag = nullptr;
            WeakTag = Validator.empty() && Curl()->EasyHeader(Handle, "ETag", 0, CURLH_HEADER, -1, &tag) == CURLHE_OK &&
                      std::string_view(tag->value).starts_with("W/");
        }
        if (length < 0) {
            return Begin(-1);
        }
        if (length > Limit) {
            ReportFault("refused a file of " + std::to_string(length) + " bytes, more than " + std::to_string(Limit));
            Refusal = FailureRefused;
            TooLarge = true;
            return false;
        }
        if (Announced < 0) {
            Announced = length;
            SizeAnnounced(length);
        } else if (Announced != length) {
            ReportFault("the file changed size on the server while it was fetched");
            Refusal = FailureIncomplete;
            return false;
        }
        return Begin(length);
    }

    bool Begin(std::int64_t length) {
        if (!Target.Begin(length, Validator)) {
            Refusal = FailureDisk;
            return false;
        }
        return true;
    }

    static std::size_t ReceiveHeader(char* data, std::size_t, std::size_t size, void* context) {
        Exchange& exchange = *static_cast<Exchange*>(context);
        exchange.Arrived.Add(size);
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

    static std::size_t Receive(char* data, std::size_t, std::size_t size, void* context) {
        Exchange& exchange = *static_cast<Exchange*>(context);
        exchange.Arrived.Add(size);
        if (!exchange.BodyStarted) {
            exchange.BodyStarted = true;
            if (!exchange.StartBody()) {
                return CURL_WRITEFUNC_ERROR;
            }
        }
        const auto bytes = static_cast<std::int64_t>(size);
        if (!exchange.Redirected && exchange.BodyLength >= 0 && exchange.BodyBytes + bytes > exchange.BodyLength) {
            ReportFault("the response's body is longer than the " + std::to_string(exchange.BodyLength) +
                        " bytes it announced");
            exchange.Refusal = FailureIncomplete;
            return CURL_WRITEFUNC_ERROR;
        }
        exchange.BodyBytes += bytes;
        if (exchange.Redirected) {
            exchange.Dropped += static_cast<std::int64_t>(size);
            if (exchange.Dropped > RedirectBodyLimit) {
                ReportFault("refused a redirect of more than " + std::to_string(RedirectBodyLimit) + " bytes");
                exchange.Refusal = FailureServerStatus;
                return CURL_WRITEFUNC_ERROR;
            }
            return size;
        }
        if (exchange.Announced >= 0 && exchange.Target.Size() + static_cast<std::int64_t>(size) > exchange.Announced) {
            ReportFault("refused bytes past the " + std::to_string(exchange.Announced) + " announced");
            exchange.Refusal = FailureIncomplete;
            return CURL_WRITEFUNC_ERROR;
        }
        if (exchange.Target.Size() + static_cast<std::int64_t>(size) > exchange.Limit) {
            ReportFault("refused a file of more than " + std::to_string(exchange.Limit) + " bytes");
            exchange.Refusal = FailureRefused;
            exchange.TooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        if (!exchange.Target.Append(data, size)) {
            exchange.Refusal = FailureDisk;
            return CURL_WRITEFUNC_ERROR;
        }
        return size;
    }
};

struct FetchSession::Step {
    enum Ending {
        Done,
        Redirect,  // to Next
        NextWay,   // another way to the server is left to try
        Retry,     // the connection dropped or stalled
        Restart,   // the server cannot resume
        Fail,
    };
    Ending Kind;
    TransferFailure Failure = FailureNetwork;
    std::string Next;
};

FetchSession::FetchSession() : Multi(Curl() != nullptr ? Curl()->MultiInit() : nullptr) {}

FetchSession::~FetchSession() {
    if (Multi != nullptr) {
        Curl()->MultiCleanup(Multi);
    }
}

void FetchSession::Stop() {
    Stopping = true;
    if (Multi != nullptr) {
        Curl()->MultiWakeUp(Multi);
    }
}

bool FetchSession::Pause(milliseconds duration, Clock::time_point deadline) {
    const Clock::time_point end = std::min(Clock::now() + duration, deadline);
    while (!Stopping) {
        const auto left = std::chrono::ceil<milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        Curl()->MultiPoll(Multi, nullptr, 0, static_cast<int>(left.count()), nullptr);
    }
    return false;
}

std::optional<CURLcode> FetchSession::Perform(Exchange& exchange) {
    const milliseconds stallTimeout = exchange.StallTimeout;
    if (const CURLMcode code = Curl()->MultiAddHandle(Multi, exchange.Handle); code != CURLM_OK) {
        ReportFault(std::string("curl failed: ") + Curl()->MultiError(code));
        return CURLE_FAILED_INIT;
    }
    std::optional<CURLcode> result;
    while (!Stopping) {
        int running = 0;
        if (const CURLMcode code = Curl()->MultiPerform(Multi, &running); code != CURLM_OK) {
            ReportFault(std::string("curl failed: ") + Curl()->MultiError(code));
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        if (const CURLMsg* message = Curl()->MultiInfoRead(Multi, &queued);
            message != nullptr && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        if (exchange.BodyStarted && !exchange.Redirected && !exchange.Target.Settle()) {
            exchange.Refusal = FailureDisk;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= exchange.Deadline) {
            ReportFault("the update was not done by its deadline");
            exchange.PastDeadline = true;
            break;
        }
        const auto slow = now - exchange.Arrived.Mark();
        // A server that keeps the connection open although asked to close it
        // has ended a whole body once it stays silent.
        if (slow >= stallTimeout && exchange.BodyComplete()) {
            result = CURLE_OK;
            break;
        }
        if (slow >= stallTimeout) {
            ReportFault("less than " + std::to_string(StallBytes) + " bytes arrived in " +
                        std::to_string(stallTimeout.count()) + " ms");
            break;
        }
        const bool awaitingHeaders = exchange.Http && !exchange.HeadersDone;
        const Clock::time_point headersDue = exchange.Begun + exchange.HeaderTimeout;
        if (awaitingHeaders && now >= headersDue) {
            ReportFault("the response's headers were not complete " + std::to_string(exchange.HeaderTimeout.count()) +
                        " s after its request");
            break;
        }
        Clock::duration left = std::min<Clock::duration>(stallTimeout - slow, exchange.Deadline - now);
        if (awaitingHeaders) {
            left = std::min(left, headersDue - now);
        }
        if (exchange.BodyStarted) {
            left = std::min<Clock::duration>(left, SettleInterval);
        }
        const auto wait = std::chrono::ceil<milliseconds>(left);
        Curl()->MultiPoll(Multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    Curl()->MultiRemoveHandle(Multi, exchange.Handle);
    return result;
}

FetchSession::Step FetchSession::Request(Exchange& exchange, const std::string& url) {
    exchange.Http = url.starts_with("http");
    exchange.Begun = Clock::now();
    exchange.HeadersDone = false;
    exchange.HeaderBytes = 0;
    exchange.BodyStarted = false;
    exchange.Redirected = false;
    exchange.Dropped = 0;
    exchange.BodyLength = -1;
    exchange.BodyBytes = 0;
    exchange.Refusal.reset();
    exchange.NotFound = false;
    exchange.Error[0] = '\0';
    exchange.Arrived.Start();
    exchange.NotTheRest = false;
    const curl_off_t offset = exchange.Resuming ? exchange.Target.Size() : 0;
    // Over http the range is asked for as a header of its own, so that curl
    // hands on a whole file sent in its place; the response is checked here.
    const bool rangeHeader = exchange.Http && offset > 0;
    const std::string range = std::to_string(offset) + "-";
    // An http body is read to the connection's end, which the server is
    // asked for: libcurl would stop at the announced length and never tell
    // of more bytes.
    std::vector<std::string> lines;
    if (exchange.Http) {
        lines.emplace_back("Connection: close");
    }
    if (rangeHeader && !exchange.Validator.empty()) {
        lines.push_back("If-Range: " + exchange.Validator);
    }
    curl_slist* headers = nullptr;
    for (const std::string& line : lines) {
        curl_slist* const longer = Curl()->ListAppend(headers, line.c_str());
        if (longer == nullptr) {
            Curl()->ListFree(headers);
            ReportFault("curl cannot hold the request's headers");
            return {Step::Fail, FailureNetwork, {}};
        }
        headers = longer;
    }
    exchange.Headers.reset(headers);
    Ways& ways = WaysTo(url, exchange.Deadline);
    if (Stopped()) {
        return {Step::Fail, FailureNetwork, {}};
    }
    const std::string* proxy = ways.Proxies.empty() ? nullptr : &ways.Proxies[ways.Current];
    if (!UseSystemProxy(exchange.Handle, url, proxy) || !Set(exchange.Handle, CURLOPT_URL, url.c_str()) ||
        !Set(exchange.Handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(rangeHeader ? 0 : offset)) ||
        !Set(exchange.Handle, CURLOPT_RANGE, rangeHeader ? range.c_str() : nullptr) ||
        !Set(exchange.Handle, CURLOPT_HTTPHEADER, exchange.Headers.get()) ||
        !Set(exchange.Handle, CURLOPT_IGNORE_CONTENT_LENGTH, exchange.Http ? 1L : 0L) ||
        !Set(exchange.Handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(offset == 0 ? exchange.Limit : 0))) {
        ReportFault("curl refused the request's settings");
        return {Step::Fail, FailureNetwork, {}};
    }

    std::optional<CURLcode> code = Perform(exchange);
    // The connection's end ends the body for libcurl: a body that is short
    // of its length was cut short. Once the whole body is in, a connection
    // that breaks (a reset, or a TLS peer that closes without saying so,
    // which Schannel reports as an error) has cut nothing.
    if (code && !exchange.Refusal && exchange.Http && *code == CURLE_OK && exchange.HeadersDone &&
        exchange.BodyBytes < exchange.BodyLength) {
        std::snprintf(exchange.Error, sizeof exchange.Error,
                      "the connection ended after %lld of the %lld bytes announced",
                      static_cast<long long>(exchange.BodyBytes), static_cast<long long>(exchange.BodyLength));
        code = CURLE_PARTIAL_FILE;
    } else if (code && !exchange.Refusal && *code == CURLE_RECV_ERROR && exchange.BodyComplete()) {
        code = CURLE_OK;
    }
    if (!code && exchange.PastDeadline) {
        return {Step::Fail, FailureDeadline, {}};
    }
    if (!code && exchange.Refusal) {
        return {Step::Fail, *exchange.Refusal, {}};
    }
    if (!code) {
        return {Stopped() ? Step::Fail : Step::Retry, FailureNetwork, {}};
    }
    long status = 0;
    Curl()->EasyGetInfo(exchange.Handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect answers a ranged request without a range, which curl takes
    // for a server that cannot resume; the range is meant for the target.
    const bool redirectEnded = *code == CURLE_OK || (*code == CURLE_RANGE_ERROR && exchange.Resuming);
    if (redirectEnded && !exchange.Refusal && exchange.Http && status / 100 == 3) {
        if (std::optional<std::string> next = RedirectTarget(exchange.Handle, url)) {
            return {Step::Redirect, FailureNetwork, std::move(*next)};
        }
    }
    if (exchange.Refusal) {
        return {Step::Fail, *exchange.Refusal, {}};
    }
    // A retry after the last byte had arrived asks for a range past the end.
    if (*code == CURLE_HTTP_RETURNED_ERROR && status == 416 && exchange.Resuming && exchange.Announced >= 0 &&
        exchange.Target.Size() == exchange.Announced) {
        return {Step::Done, FailureNetwork, {}};
    }
    // An FTP server's 550 means no more than that it refuses the file.
    exchange.NotFound = *code == CURLE_HTTP_RETURNED_ERROR && (status == 404 || status == 410);
    // A file that is not there is the caller's to tell of: for some it is
    // no fault.
    if (*code != CURLE_OK && !exchange.NotFound) {
        ReportFault(std::string(exchange.Error[0] != '\0' ? exchange.Error : Curl()->EasyError(*code)) +
                    (proxy == nullptr || proxy->empty() ? "" : " (through the proxy " + *proxy + ")"));
    }
    // Each way is tried in turn before an attempt counts as failed; the next
    // attempt starts from the first again.
    if (proxy != nullptr && NotConnected(exchange.Handle, *code)) {
        if (++ways.Current < ways.Proxies.size()) {
            ReportFault("trying " + WayName(ways.Proxies[ways.Current]) + " instead");
            return {Step::NextWay, FailureNetwork, {}};
        }
        ways.Current = 0;
    }
    // A proxy that would not let the request through is no answer of the server.
    if (*code == CURLE_HTTP_RETURNED_ERROR && status == 407) {
        return {Step::Fail, FailureNetwork, {}};
    }
    switch (*code) {
    case CURLE_OK:
        break;
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
        return {Step::Fail, FailureServerStatus, {}};
    // Every address was checked before it was asked for, so this is the
    // server's answer: HTTP/0.9, or no HTTP at all.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {Step::Fail, FailureServerStatus, {}};
    case CURLE_FILESIZE_EXCEEDED:
        exchange.TooLarge = true;
        return {Step::Fail, FailureRefused, {}};
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_USE_REST:
        return {Step::Restart, FailureNetwork, {}};
    case CURLE_PARTIAL_FILE:
        return {Step::Retry, FailureIncomplete, {}};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {Step::Retry, FailureNetwork, {}};
    default:
        return {Step::Fail, FailureNetwork, {}};
    }

    if (!exchange.Http || status / 100 == 2) {
        return {Step::Done, FailureNetwork, {}};
    }
    ReportFault("the server answered with status " + std::to_string(status));
    return {Step::Fail, FailureServerStatus, {}};
}

FetchSession::Ways& FetchSession::WaysTo(const std::string& url, Clock::time_point deadline) {
    const std::string origin = Origin(url);
    if (const auto known = KnownWays.find(origin); known != KnownWays.end()) {
        return known->second;
    }
    const ProxyLookupWait wait{[this](Clock::time_point until) {
                                   const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
                                   if (!Stopping && left.count() > 0) {
                                       Curl()->MultiPoll(Multi, nullptr, 0, static_cast<int>(left.count()), nullptr);
                                   }
                                   return !Stopping;
                               },
                               [this] { Curl()->MultiWakeUp(Multi); }};
    // A stopped session fetches nothing more, whatever it keeps here.
    return KnownWays.emplace(origin, Ways{ChooseSystemProxies(url, deadline, wait)}).first->second;
}

FetchSession::Step FetchSession::Attempt(Exchange& exchange, const std::string& url) {
    std::optional<Address> current = ReadAddress(url);
    if (!current) {
        return {Step::Fail, FailureRefused, {}};
    }
    for (int redirects = 0;; ++redirects) {
        Step step = Request(exchange, current->Url);
        if (step.Kind != Step::Redirect) {
            return step;
        }
        std::optional<Address> next = ReadAddress(step.Next);
        if (!next || !IsAllowedRedirect(*current, *next)) {
            ReportFault("refused a redirect from " + current->Scheme + " to " +
                        (next ? next->Scheme : std::string("an unreadable address")));
            return {Step::Fail, FailureRefused, {}};
        }
        if (redirects == MaxRedirects) {
            ReportFault("more than " + std::to_string(MaxRedirects) + " redirects");
            return {Step::Fail, FailureServerStatus, {}};
        }
        current = std::move(next);
    }
}

FetchOutcome FetchSession::Fetch(const std::string& url, const FetchPolicy& policy, std::int64_t sizeLimit,
                                 Sink& sink, const std::function<void(std::int64_t)>& sizeAnnounced,
                                 const KnownFile& known) {
    FetchOutcome outcome;
    if (Multi == nullptr) {
        ReportFault("curl cannot fetch anything");
        outcome.Failure = FailureNetwork;
        return outcome;
    }
    const std::unique_ptr<CURL, EasyDeleter> handle(Curl()->EasyInit());
    if (!handle) {
        ReportFault("curl cannot make a request");
        outcome.Failure = FailureNetwork;
        return outcome;
    }
    Exchange exchange(handle.get(), sink, sizeLimit, policy, sizeAnnounced);
    if (sink.Size() > 0) {
        exchange.Validator = known.Validator;
        exchange.EarlierTotal = known.Total;
        exchange.FromEarlierRun = true;
    }
    if (!Configure(handle.get(), policy) || !Set(handle.get(), CURLOPT_WRITEFUNCTION, &Exchange::Receive) ||
        !Set(handle.get(), CURLOPT_WRITEDATA, &exchange) ||
        !Set(handle.get(), CURLOPT_HEADERFUNCTION, &Exchange::ReceiveHeader) ||
        !Set(handle.get(), CURLOPT_HEADERDATA, &exchange) || !Set(handle.get(), CURLOPT_ERRORBUFFER, exchange.Error)) {
        ReportFault("curl refused the transfer's settings");
        outcome.Failure = FailureNetwork;
        return outcome;
    }

    bool resume = true;
    bool startOver = false;
    int retriesLeft = policy.Retries;
    for (;;) {
        if (resume && exchange.WeakTag && sink.Size() > 0) {
            ReportFault("the server names the file by a weak entity tag only, which no resumption may trust; "
                        "starting over");
            resume = false;
        }
        if ((!resume || startOver) && sink.Size() > 0 && !sink.Clear()) {
            outcome.Failure = FailureDisk;
            break;
        }
        startOver = false;
        exchange.Resuming = sink.Size() > 0;
        const Step step = Attempt(exchange, url);
        if (step.Kind == Step::Done) {
            break;
        }
        if (Stopped()) {
            outcome.Failure = FailureNetwork;
            break;
        }
        // What an earlier run began is given up on any other answer, once.
        if (exchange.FromEarlierRun && (step.Kind == Step::Restart || step.Kind == Step::Fail) &&
            !exchange.PastDeadline) {
            ReportFault("the server did not send the rest of the file begun before; fetching it whole");
            exchange.FromEarlierRun = false;
            exchange.Validator.clear();
            exchange.EarlierTotal = -1;
            startOver = true;
            continue;
        }
        if (step.Kind == Step::NextWay) {
            continue;
        }
        if (step.Kind == Step::Restart && resume) {
            ReportFault("the server cannot resume; starting over");
            resume = false;
            continue;
        }
        if (step.Kind != Step::Retry || retriesLeft == 0) {
            outcome.Failure = step.Failure;
            break;
        }
        --retriesLeft;
        if (!Pause(policy.RetryDelay, policy.Deadline)) {
            outcome.Failure = FailureNetwork;
            break;
        }
        if (Clock::now() >= policy.Deadline) {
            ReportFault("the update was not done by its deadline");
            outcome.Failure = FailureDeadline;
            break;
        }
    }
    if (!outcome.Failure && exchange.Announced >= 0 && sink.Size() != exchange.Announced) {
        ReportFault("received " + std::to_string(sink.Size()) + " bytes of " + std::to_string(exchange.Announced));
        outcome.Failure = FailureIncomplete;
    }
    outcome.NotFound = exchange.NotFound;
    outcome.TooLarge = exchange.TooLarge;
    outcome.Continued = exchange.Continued;
    return outcome;
}
