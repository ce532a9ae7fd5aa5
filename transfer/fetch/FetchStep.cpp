#include "transfer/fetch/FetchStep.h"

FetchStep StepAfterCurl(CURLcode code, long status, bool http) {
    // A proxy that would not let the request through is no answer of the server.
    if (code == CURLE_HTTP_RETURNED_ERROR && status == 407) {
        return {FetchStep::Fail, FailureNetwork, {}};
    }
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
        return {FetchStep::Fail, FailureServerStatus, {}};
    // Every address was checked before it was asked for, so this is the
    // server's answer: HTTP/0.9, or no HTTP at all.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {FetchStep::Fail, FailureServerStatus, {}};
    case CURLE_FILESIZE_EXCEEDED:
        return {FetchStep::Fail, FailureRefused, {}};
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_USE_REST:
        return {FetchStep::Restart, FailureNetwork, {}};
    case CURLE_PARTIAL_FILE:
        return {FetchStep::Retry, FailureIncomplete, {}};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {FetchStep::Retry, FailureNetwork, {}};
    default:
        return {FetchStep::Fail, FailureNetwork, {}};
    }
    if (!http || status / 100 == 2) {
        return {FetchStep::Done, FailureNetwork, {}};
    }
    return {FetchStep::Fail, FailureServerStatus, {}};
}
