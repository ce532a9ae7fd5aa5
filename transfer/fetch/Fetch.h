#pragma once

// transfer/fetch/ owns getting a file's bytes from an address over http, https
// or ftp with libcurl: the address read as curl reads it (Address), libcurl
// loaded on first use or linked in (CurlLibrary), what the system adds to a
// transfer such as its proxy (SystemNetwork, one file per system), and the
// fetch itself with its retries, redirects and resumption (FetchSession).
// The rules it holds each request to are files of their own: its times, the
// stall rule among them (TimeRules), what its response's headers say
// (HeaderRules), what its body may be (BodyRules), and what curl's code at
// its end calls for (FetchStep). Where the bytes go is the caller's Sink.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "transfer/base/Vocabulary.h"

struct FetchStep;

struct FtpLogin {
    std::string UserName;
    std::string Password;
};

// How the files of one download are fetched.
struct FetchPolicy {
    std::chrono::milliseconds ConnectTimeout{};
    // An attempt fails once less than 1 KiB, headers included, has arrived
    // in this long, unless it has ended.
    std::chrono::milliseconds StallTimeout{};
    std::chrono::milliseconds RetryDelay{};
    // An http attempt fails once its response's headers are not complete
    // this long after its request began.
    std::chrono::seconds HeaderTimeout{60};
    // When the whole update must be done, every fetch and retry included;
    // a fetch still running then fails.
    std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
    // Further attempts after a dropped, stalled or cut-short one.
    int Retries = 0;
    long BufferSize = 0;
    // Sent when the address is an FTP one; never to any other server.
    std::optional<FtpLogin> Login;
    // Certificate authorities to trust; empty for the system's store.
    std::string CertificateAuthorities;
};

// The longest validator kept; longer ones are not used.
constexpr std::size_t LongestValidator = 256;

// What an earlier run learnt of a file whose first bytes the sink holds.
struct KnownFile {
    // The strong validator its server gave (an ETag, or a Last-Modified),
    // sent as If-Range with the request for the rest.
    std::string Validator;
    // Its whole size.
    std::int64_t Total = -1;
};

// Where a fetched body goes.
class Sink {
public:
    virtual ~Sink() = default;
    virtual std::int64_t Size() const = 0;
    // The body of a whole file begins, before its first byte: its size (-1
    // when not announced) and its strong validator ("" when there is none).
    // False refuses it.
    virtual bool Begin(std::int64_t, const std::string&) { return true; }
    // Called now and then while a body is on its way, also while nothing
    // arrives: the sink may write out what it holds back. False refuses the
    // file.
    virtual bool Settle() { return true; }
    // False when the bytes could not be kept.
    virtual bool Append(const char* data, std::size_t size) = 0;
    // Empties the sink for a fetch that starts over; false when it could not.
    virtual bool Clear() = 0;
};

struct FetchOutcome {
    // Empty when the whole body is in the sink.
    std::optional<TransferFailure> Failure;
    // An http server said it has no such file (404 or 410), which the
    // fetch leaves unsaid.
    bool NotFound = false;
    // Refused for being larger than the fetch allows.
    bool TooLarge = false;
    // Whether the body in the sink continues what it held from an earlier run.
    bool Continued = false;
};

// Fetches files over http, https and ftp, one at a time, on the thread that
// calls Fetch; Stop ends the current fetch promptly from any other thread.
class FetchSession {
public:
    FetchSession();
    ~FetchSession();
    FetchSession(const FetchSession&) = delete;
    FetchSession& operator=(const FetchSession&) = delete;

    void Stop();
    bool Stopped() const { return Stopping.load(); }
    const std::atomic<bool>& StopFlag() const { return Stopping; }

    // Fetches url into sink: redirects followed (at most 5, never from https
    // to anything else), an attempt that drops, stalls or has not had its
    // headers in time retried until the deadline, resumed
    // from what the sink holds where the server allows it. A body larger than
    // sizeLimit is refused. sizeAnnounced hears of the size the server
    // announces, once, before the body arrives. A ranged request carries the
    // file's strong validator as If-Range, so that a changed file comes whole
    // (and replaces what the sink holds) rather than spliced.
    //
    // When the sink starts with bytes of an earlier run, known tells of their
    // file: the rest is asked for, and kept only from a response that is the
    // rest of a file of that size; any other answer but the whole file
    // empties the sink and fetches the whole file.
    FetchOutcome Fetch(const std::string& url, const FetchPolicy& policy, std::int64_t sizeLimit,
                       Sink& sink, const std::function<void(std::int64_t)>& sizeAnnounced,
                       const KnownFile& known = {});

private:
    struct Exchange;
    // The ways that the system gives to one scheme and host, and the one
    // in use.
    struct Ways {
        std::vector<std::string> Proxies;
        std::size_t Current = 0;
    };
    // The ways to url's scheme and host, looked up the first time they are
    // met in the session.
    Ways& WaysTo(const std::string& url, std::chrono::steady_clock::time_point deadline);
    // One attempt: requests from url on, along its redirects.
    FetchStep Attempt(Exchange& exchange, const std::string& url);
    // One request, with what its ending means for the fetch.
    FetchStep Request(Exchange& exchange, const std::string& url);
    // Runs the request to its end; empty when it was stopped or stalled.
    std::optional<CURLcode> Perform(Exchange& exchange);
    // Waits for the given time, or until deadline; false when stopped
    // meanwhile.
    bool Pause(std::chrono::milliseconds duration, std::chrono::steady_clock::time_point deadline);

    CURLM* const Multi;
    std::atomic<bool> Stopping{false};
    std::map<std::string, Ways> KnownWays;
};
