// The rules a response's body is held to as it arrives: a redirect's body
// dropped, a resumed response that must be the rest of the file, a whole
// file sent in its place, the sizes announced and allowed, and the body's
// own length.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Fault.h"
#include "transfer/fetch/CurlLibrary.h"
#include "transfer/fetch/Exchange.h"

namespace {

// A redirect's body is read and dropped, up to this much.
constexpr std::int64_t RedirectBodyLimit = 64 << 10;

}  // namespace

bool FetchSession::Exchange::IsTheRest() {
    const std::int64_t known = Announced >= 0 ? Announced : EarlierTotal;
    const std::optional<ContentRange> range = ReadContentRange(Handle);
    if (!range || range->Start != Target.Size() || (known >= 0 && range->Total != known)) {
        ReportFault(!range || range->Start != Target.Size()
                        ? "a resumed response does not start where the file had stopped"
                        : "a resumed response is part of a file of another size than the " + std::to_string(known) +
                              " bytes announced");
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

bool FetchSession::Exchange::StartBody() {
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
        WeakTag = Validator.empty() && HasWeakTag(Handle);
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

bool FetchSession::Exchange::Begin(std::int64_t length) {
    if (!Target.Begin(length, Validator)) {
        Refusal = FailureDisk;
        return false;
    }
    return true;
}

CURLcode FetchSession::Exchange::BodyEnding(CURLcode code) {
    // The connection's end ends the body for libcurl: a body that is short
    // of its length was cut short. Once the whole body is in, a connection
    // that breaks (a reset, or a TLS peer that closes without saying so,
    // which Schannel reports as an error) has cut nothing.
    if (Refusal) {
        return code;
    }
    if (Http && code == CURLE_OK && HeadersDone && BodyBytes < BodyLength) {
        std::snprintf(Error, sizeof Error, "the connection ended after %lld of the %lld bytes announced",
                      static_cast<long long>(BodyBytes), static_cast<long long>(BodyLength));
        return CURLE_PARTIAL_FILE;
    }
    if (code == CURLE_RECV_ERROR && BodyComplete()) {
        return CURLE_OK;
    }
    return code;
}

std::size_t FetchSession::Exchange::Receive(char* data, std::size_t, std::size_t size, void* context) {
    Exchange& exchange = *static_cast<Exchange*>(context);
    exchange.Arrived.Add(size, FetchClock::now());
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
        exchange.Dropped += bytes;
        if (exchange.Dropped > RedirectBodyLimit) {
            ReportFault("refused a redirect of more than " + std::to_string(RedirectBodyLimit) + " bytes");
            exchange.Refusal = FailureServerStatus;
            return CURL_WRITEFUNC_ERROR;
        }
        return size;
    }
    if (exchange.Announced >= 0 && exchange.Target.Size() + bytes > exchange.Announced) {
        ReportFault("refused bytes past the " + std::to_string(exchange.Announced) + " announced");
        exchange.Refusal = FailureIncomplete;
        return CURL_WRITEFUNC_ERROR;
    }
    if (exchange.Target.Size() + bytes > exchange.Limit) {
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
