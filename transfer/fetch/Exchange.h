#pragma once

// One fetch on its way, shared by the session (Fetch.cpp) and the rules it
// holds each response to as it arrives: the header rules (HeaderRules.cpp)
// and the body rules (BodyRules.cpp).

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "transfer/base/Vocabulary.h"
#include "transfer/fetch/Fetch.h"
#include "transfer/fetch/HeaderRules.h"
#include "transfer/fetch/TimeRules.h"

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
    const std::chrono::milliseconds StallTimeout;
    const std::chrono::seconds HeaderTimeout;
    const FetchClock::time_point Deadline;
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
    HeaderList Headers;

    // Of the current request.
    bool Http = false;
    FetchClock::time_point Begun;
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

    // Forgets what the last request learnt, for one to url that begins now.
    void BeginRequest(const std::string& url, FetchClock::time_point now) {
        Http = url.starts_with("http");
        Begun = now;
        HeadersDone = false;
        HeaderBytes = 0;
        BodyStarted = false;
        Redirected = false;
        Dropped = 0;
        BodyLength = -1;
        BodyBytes = 0;
        Refusal.reset();
        NotFound = false;
        Error[0] = '\0';
        Arrived.Start(now);
        NotTheRest = false;
    }

    RequestTimes Times() const { return {StallTimeout, HeaderTimeout, Deadline, Begun}; }

    // The response's whole body, by its length, has arrived.
    bool BodyComplete() const { return HeadersDone && BodyLength >= 0 && BodyBytes == BodyLength; }

    // The body rules (BodyRules.cpp).
    // A response to a ranged request that is the rest of the file: it starts
    // where the sink ends, of a file of the size known.
    bool IsTheRest();
    // Looks at the response once its body begins; false refuses it.
    bool StartBody();
    bool Begin(std::int64_t length);
    // What curl's code for a request that ran to its end means, once the
    // body is held to the length its response gave it.
    CURLcode BodyEnding(CURLcode code);
    static std::size_t Receive(char* data, std::size_t, std::size_t size, void* context);

    // The header rules (HeaderRules.cpp).
    static std::size_t ReceiveHeader(char* data, std::size_t, std::size_t size, void* context);
};
