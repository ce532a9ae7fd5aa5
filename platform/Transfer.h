#pragma once

#include <cstdint>

#include "download/DownloadSettings.h"

// The network transfer library: one background download per task slot, its
// events delivered to the record's EventRoutine as (code, 0, value, 0, 0) on
// the user-interface thread, in order.

// The server announced the file's size (the value), when it fits 32 bits.
constexpr std::int32_t SizeKnown = 3;
// The new file is complete, verified and in place under its final name.
constexpr std::int32_t Finished = 4;
// The transfer ended without installing anything; the value is a
// TransferFailure. The file that was there before is untouched.
constexpr std::int32_t Failed = 5;

enum TransferFailure : std::int32_t {
    FailureRefused = 1,       // the request itself is not allowed (address, name, scheme, size, no key)
    FailureNetwork = 2,       // no connection, dropped for good, or stalled
    FailureServerStatus = 3,  // the server answered with an error status
    FailureIncomplete = 4,    // fewer or more bytes than announced, or none
    FailureVerification = 5,  // the signature is missing, malformed or does not match
    FailureDisk = 6,          // the file could not be written or put in place
};

// Copies what the transfer needs from settings, starts it on a worker thread
// and returns at once; settings is not read after it returns. Returns 0 when a
// transfer was started, -1 otherwise (a Failed event then follows).
std::int32_t StartDownload(DownloadTask* task, const DownloadSettings* settings);

// Bytes received so far; answers at any time, also after the end.
std::int32_t GetReceivedBytes(const DownloadTask* task);

// Stops a running transfer, waits for its thread, removes its temporary file
// and frees the task. No event is delivered after it returns. A slot holding
// 0 (never started) is accepted.
void ReleaseDownloadTask(DownloadTask* task);
