#pragma once

#include <curl/curl.h>

#include <string>

#include "transfer/base/Vocabulary.h"

// What the end of one request means for the fetch it is part of.
struct FetchStep {
    enum Ending {
        Done,
        Redirect,  // to Next
        NextWay,   // another way to the server is left to try
        Retry,     // the connection dropped or stalled
        Restart,   // the server cannot resume
        Fail,
    };
    Ending Kind;
    // Why the fetch fails, when it ends here.
    TransferFailure Failure = FailureNetwork;
    std::string Next;
};

// The step that curl's code for a request calls for, with its response's
// status (http is whether it was an http request), once redirects, proxies
// and the sink's refusals have had their say.
FetchStep StepAfterCurl(CURLcode code, long status, bool http);
