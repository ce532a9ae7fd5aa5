/*
 * Fetches a file into a sink over http, https or ftp, and resumes, follows redirects, changes
 * proxies and retries as the answers require. Fetch owns the curl handle and the Exchange and
 * loops over Attempt, which follows redirects by hand; Request sends one request by one way, and
 * Perform drives it to its end. Each answer travels back up as a FetchStep, whose Kind decides
 * what the loop does next, while the Exchange carries what was learnt from one request to the
 * next. Waits for data, for a retry and for a proxy lookup sleep in curl's poll on the same multi
 * handle, so that Stop can cut them short by one wake-up.
 */
#include "transfer/fetch/Fetch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/Fault.h"
#include "transfer/fetch/Address.h"
#include "transfer/fetch/CurlLibrary.h"
#include "transfer/fetch/Exchange.h"
#include "transfer/fetch/FetchStep.h"
#include "transfer/fetch/SystemNetwork.h"
#include "transfer/fetch/TimeRules.h"

namespace {

using std::chrono::milliseconds;

constexpr int MaxRedirects = 5;

struct EasyDeleter {
    void operator()(CURL* handle) const { Curl()->EasyCleanup(handle); }
};

// The value goes through curl's variadic setopt with the type deduced here, so it must be exactly
// the type curl reads: long for plain numbers, curl_off_t for the _LARGE options. A bare 0 or 1
// would go as an int, hence 0L, 1L and the casts at the callers.
template <typename Value>
bool Set(CURL* handle, CURLoption option, Value value) {
    return Curl()->EasySetOption(handle, option, value) == CURLE_OK;
}

// Sets what holds for every request of the handle; Request sets the rest anew each time. Curl's
// own redirects are off because Attempt checks each one before following it, and FAILONERROR turns
// a status such as 404 into CURLE_HTTP_RETURNED_ERROR, which Request tests for.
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

// A request's scheme, host and port, which its proxy is chosen for; the
// whole address when curl cannot read them.
std::string Origin(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(Curl()->Url(), Curl()->UrlCleanup);
    if (!address || Curl()->UrlSet(address.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return url;
    }
    std::string origin;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the address names none, so an https
    // address without a port and one with :443 both give "https host 443 " and share one entry in
    // KnownWays.
    for (const auto& [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                                      std::pair{CURLUPART_PORT, static_cast<unsigned int>(CURLU_DEFAULT_PORT)}}) {
        char* text = nullptr;
        if (Curl()->UrlGet(address.get(), part, &text, flags) != CURLUE_OK) {
            return url;
        }
        // The space keeps neighbouring parts from running together. The text is curl's allocation
        // and has to go back through curl's own Free.
        origin += text;
        origin += ' ';
        Curl()->Free(text);
    }
    return origin;
}

// Whether a request ended before it reached anyone, so that another way
// to the server may still work.
bool NotConnected(CURL* handle, CURLcode code) {
    // A timeout can strike before or after the connection was made. Curl's connect time stays 0
    // until then: a request that connected after 80 ms reads 80000 microseconds and is no reason
    // to try another way.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected = 0;
        return Curl()->EasyGetInfo(handle, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected == 0;
    }
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST;
}

std::string WayName(const std::string& proxy) { return proxy.empty() ? "a direct connection" : "the proxy " + proxy; }

}  // namespace

// Multi stays null when curl could not be loaded or gave no handle. Fetch turns back on that
// before it reaches Pause, Perform or WaysTo, which use Multi and Curl() unchecked.
FetchSession::FetchSession() : Multi(Curl() != nullptr ? Curl()->MultiInit() : nullptr) {}

FetchSession::~FetchSession() {
    if (Multi != nullptr) {
        Curl()->MultiCleanup(Multi);
    }
}

// The flag is set before the wake-up, so that a loop woken by it finds Stopping already true. Curl
// remembers a wake-up that comes between two polls and ends the next one at once, so none is lost.
void FetchSession::Stop() {
    Stopping = true;
    if (Multi != nullptr) {
        Curl()->MultiWakeUp(Multi);
    }
}

// False means stopped, and nothing else. True also comes when the deadline cut the pause short: 5
// s asked for with 2 s left returns true after 2 s, so the caller has to look at the deadline
// itself.
bool FetchSession::Pause(milliseconds duration, FetchClock::time_point deadline) {
    const FetchClock::time_point end = std::min(FetchClock::now() + duration, deadline);
    while (!Stopping) {
        // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as over. The
        // loop measures again because a poll may return early.
        const auto left = std::chrono::ceil<milliseconds>(end - FetchClock::now());
        if (left.count() <= 0) {
            return true;
        }
        Curl()->MultiPoll(Multi, nullptr, 0, static_cast<int>(left.count()), nullptr);
    }
    return false;
}

// Returns curl's code when the request ran to its end, and nothing when it was cut off here. The
// reason is then in PastDeadline or Refusal; with neither set it was a stall, late headers or a
// stop.
std::optional<CURLcode> FetchSession::Perform(Exchange& exchange) {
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
        // Looked at before the time rules, so that a request that ended in this round counts as
        // ended even if its time ran out meanwhile. The result is copied because the message does
        // not outlive the handle's removal below.
        if (const CURLMsg* message = Curl()->MultiInfoRead(Multi, &queued);
            message != nullptr && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        // A redirect's body is dropped and never meant for the sink, so the sink is asked to
        // settle only for a body that is kept.
        if (exchange.BodyStarted && !exchange.Redirected && !exchange.Target.Settle()) {
            exchange.Refusal = FailureDisk;
            break;
        }
        const RequestWatch watch = WatchRequest(exchange.Times(), exchange.Arrived,
                                                exchange.Http && !exchange.HeadersDone, exchange.BodyStarted,
                                                FetchClock::now());
        if (watch.Ending == RequestWatch::PastDeadline) {
            ReportFault("the update was not done by its deadline");
            exchange.PastDeadline = true;
            break;
        }
        // A server that keeps the connection open although asked to close it
        // has ended a whole body once it stays silent.
        if (watch.Ending == RequestWatch::Stalled && exchange.BodyComplete()) {
            // Stands in for the code curl has not given, so that Request goes on to judge the
            // response as one that ended normally.
            result = CURLE_OK;
            break;
        }
        if (watch.Ending == RequestWatch::Stalled) {
            ReportFault("less than " + std::to_string(StallBytes) + " bytes arrived in " +
                        std::to_string(exchange.StallTimeout.count()) + " ms");
            break;
        }
        if (watch.Ending == RequestWatch::HeadersLate) {
            ReportFault("the response's headers were not complete " + std::to_string(exchange.HeaderTimeout.count()) +
                        " s after its request");
            break;
        }
        // Sleeps until curl has something to do, the next time rule falls due or Stop wakes it.
        Curl()->MultiPoll(Multi, nullptr, 0, static_cast<int>(watch.Wait.count()), nullptr);
    }
    // Each way out of the loop comes through here: the same handle is set up and added again for
    // the next request, and must have left Multi before it is cleaned up.
    Curl()->MultiRemoveHandle(Multi, exchange.Handle);
    return result;
}

FetchStep FetchSession::Request(Exchange& exchange, const std::string& url) {
    exchange.BeginRequest(url, FetchClock::now());
    // With 1000 bytes in the sink, http asks for the range "1000-" and leaves curl's resume offset
    // at 0, while ftp sets that offset to 1000 and no range.
    const curl_off_t offset = exchange.Resuming ? exchange.Target.Size() : 0;
    // Over http the range is asked for as a header of its own, so that curl
    // hands on a whole file sent in its place; the response is checked here.
    const bool rangeHeader = exchange.Http && offset > 0;
    const std::string range = std::to_string(offset) + "-";
    std::optional<HeaderList> headers = RequestHeaders(exchange.Http, rangeHeader, exchange.Validator);
    if (!headers) {
        return {FetchStep::Fail, FailureNetwork, {}};
    }
    // Curl keeps only a pointer to this list, so the exchange has to hold it for as long as the
    // request runs.
    exchange.Headers = std::move(*headers);
    Ways& ways = WaysTo(url, exchange.Deadline);
    // Choosing the proxies may have waited, and a stop during that wait must not lead to a
    // request.
    if (Stopped()) {
        return {FetchStep::Fail, FailureNetwork, {}};
    }
    const std::string* proxy = ways.Proxies.empty() ? nullptr : &ways.Proxies[ways.Current];
    // The handle is reused, so options that do not apply are set back to 0 or null; otherwise the
    // last request's range would still be in force. The size limit is for the whole file, so curl
    // gets it only when fetching from the start; 0 switches it off.
    if (!UseSystemProxy(exchange.Handle, url, proxy) || !Set(exchange.Handle, CURLOPT_URL, url.c_str()) ||
        !Set(exchange.Handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(rangeHeader ? 0 : offset)) ||
        !Set(exchange.Handle, CURLOPT_RANGE, rangeHeader ? range.c_str() : nullptr) ||
        !Set(exchange.Handle, CURLOPT_HTTPHEADER, exchange.Headers.get()) ||
        !Set(exchange.Handle, CURLOPT_IGNORE_CONTENT_LENGTH, exchange.Http ? 1L : 0L) ||
        !Set(exchange.Handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(offset == 0 ? exchange.Limit : 0))) {
        ReportFault("curl refused the request's settings");
        return {FetchStep::Fail, FailureNetwork, {}};
    }

    std::optional<CURLcode> code = Perform(exchange);
    if (code) {
        code = exchange.BodyEnding(*code);
    }
    if (!code && exchange.PastDeadline) {
        return {FetchStep::Fail, FailureDeadline, {}};
    }
    if (!code && exchange.Refusal) {
        return {FetchStep::Fail, *exchange.Refusal, {}};
    }
    if (!code) {
        // What is left is a stall or late headers, both worth a retry, or a stop, which is not.
        return {Stopped() ? FetchStep::Fail : FetchStep::Retry, FailureNetwork, {}};
    }
    long status = 0;
    Curl()->EasyGetInfo(exchange.Handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect answers a ranged request without a range, which curl takes
    // for a server that cannot resume; the range is meant for the target.
    const bool redirectEnded = *code == CURLE_OK || (*code == CURLE_RANGE_ERROR && exchange.Resuming);
    if (redirectEnded && !exchange.Refusal && exchange.Http && status / 100 == 3) {
        if (std::optional<std::string> next = RedirectTarget(exchange.Handle, url)) {
            return {FetchStep::Redirect, FailureNetwork, std::move(*next)};
        }
    }
    if (exchange.Refusal) {
        return {FetchStep::Fail, *exchange.Refusal, {}};
    }
    // A retry after the last byte had arrived asks for a range past the end.
    if (*code == CURLE_HTTP_RETURNED_ERROR && status == 416 && exchange.Resuming && exchange.Announced >= 0 &&
        exchange.Target.Size() == exchange.Announced) {
        // With 5000 bytes announced and 5000 in the sink, the range asked for was "5000-", so the
        // 416 means that nothing is left to fetch.
        return {FetchStep::Done, FailureNetwork, {}};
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
        // With two ways, the first failure moves Current from 0 to 1 and asks for another go; the
        // second makes it 2, past the end, so it returns to 0 and the failure is judged below like
        // any other.
        if (++ways.Current < ways.Proxies.size()) {
            ReportFault("trying " + WayName(ways.Proxies[ways.Current]) + " instead");
            return {FetchStep::NextWay, FailureNetwork, {}};
        }
        ways.Current = 0;
    }
    if (*code == CURLE_FILESIZE_EXCEEDED) {
        exchange.TooLarge = true;
    }
    const FetchStep step = StepAfterCurl(*code, status, exchange.Http);
    // Curl saw no error here, so the report above was passed over and the status would otherwise
    // go untold.
    if (*code == CURLE_OK && step.Kind == FetchStep::Fail) {
        ReportFault("the server answered with status " + std::to_string(status));
    }
    return step;
}

// The ways are looked up once per origin and kept with their Current index, so later requests to
// the same origin begin with the way last in use.
FetchSession::Ways& FetchSession::WaysTo(const std::string& url, FetchClock::time_point deadline) {
    const std::string origin = Origin(url);
    if (const auto known = KnownWays.find(origin); known != KnownWays.end()) {
        return known->second;
    }
    // The first function sleeps until the given time or a wake-up and tells whether to go on; the
    // second ends that sleep. It may return early, so its result says nothing about the time
    // having come.
    const ProxyLookupWait wait{[this](FetchClock::time_point until) {
                                   const auto left = std::chrono::ceil<milliseconds>(until - FetchClock::now());
                                   if (!Stopping && left.count() > 0) {
                                       Curl()->MultiPoll(Multi, nullptr, 0, static_cast<int>(left.count()), nullptr);
                                   }
                                   return !Stopping;
                               },
                               [this] { Curl()->MultiWakeUp(Multi); }};
    // A stopped session fetches nothing more, whatever it keeps here.
    return KnownWays.emplace(origin, Ways{ChooseSystemProxies(url, deadline, wait)}).first->second;
}

FetchStep FetchSession::Attempt(Exchange& exchange, const std::string& url) {
    std::optional<Address> current = ReadAddress(url);
    if (!current) {
        return {FetchStep::Fail, FailureRefused, {}};
    }
    for (int redirects = 0;; ++redirects) {
        FetchStep step = Request(exchange, current->Url);
        if (step.Kind != FetchStep::Redirect) {
            // Anything but a redirect goes back to Fetch, NextWay included, so the next attempt
            // begins again at the first address with a fresh count.
            return step;
        }
        std::optional<Address> next = ReadAddress(step.Next);
        // Each hop is judged against the address that sent it, not against the first one.
        if (!next || !IsAllowedRedirect(*current, *next)) {
            ReportFault("refused a redirect from " + current->Scheme + " to " +
                        (next ? next->Scheme : std::string("an unreadable address")));
            return {FetchStep::Fail, FailureRefused, {}};
        }
        // The count is of redirects already followed: five are, and a sixth fails, so an attempt
        // makes at most six requests.
        if (redirects == MaxRedirects) {
            ReportFault("more than " + std::to_string(MaxRedirects) + " redirects");
            return {FetchStep::Fail, FailureServerStatus, {}};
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
    // What the caller knows of the file matters only if the sink already holds part of it.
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

    // Once resume is false it stays so, and each further round empties the sink first; startOver
    // does that for a single round and leaves later resumption possible.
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
        // Worked out anew each round, so bytes kept from a failed attempt are continued by the
        // next.
        exchange.Resuming = sink.Size() > 0;
        const FetchStep step = Attempt(exchange, url);
        if (step.Kind == FetchStep::Done) {
            break;
        }
        // Tested after Done, so a file finished just before the stop still counts, and before the
        // rest, so a stop does not discard an earlier run's bytes.
        if (Stopped()) {
            outcome.Failure = FailureNetwork;
            break;
        }
        // What an earlier run began is given up on any other answer, once.
        if (exchange.FromEarlierRun && (step.Kind == FetchStep::Restart || step.Kind == FetchStep::Fail) &&
            !exchange.PastDeadline) {
            ReportFault("the server did not send the rest of the file begun before; fetching it whole");
            exchange.FromEarlierRun = false;
            exchange.Validator.clear();
            exchange.EarlierTotal = -1;
            startOver = true;
            continue;
        }
        if (step.Kind == FetchStep::NextWay) {
            // Costs neither a retry nor a pause. It cannot go on for ever, since Request gives
            // NextWay only while untried ways remain.
            continue;
        }
        if (step.Kind == FetchStep::Restart && resume) {
            ReportFault("the server cannot resume; starting over");
            resume = false;
            continue;
        }
        // A second Restart, with resume already false, ends here too. Retries of 2 allow two
        // further attempts after a Retry, the third such answer being final.
        if (step.Kind != FetchStep::Retry || retriesLeft == 0) {
            outcome.Failure = step.Failure;
            break;
        }
        --retriesLeft;
        if (!Pause(policy.RetryDelay, policy.Deadline)) {
            outcome.Failure = FailureNetwork;
            break;
        }
        if (FetchClock::now() >= policy.Deadline) {
            ReportFault("the update was not done by its deadline");
            outcome.Failure = FailureDeadline;
            break;
        }
    }
    // The last check on the whole file, for endings that curl took for good; an Announced of -1
    // leaves nothing to compare with.
    if (!outcome.Failure && exchange.Announced >= 0 && sink.Size() != exchange.Announced) {
        ReportFault("received " + std::to_string(sink.Size()) + " bytes of " + std::to_string(exchange.Announced));
        outcome.Failure = FailureIncomplete;
    }
    outcome.NotFound = exchange.NotFound;
    outcome.TooLarge = exchange.TooLarge;
    outcome.Continued = exchange.Continued;
    return outcome;
}
