#pragma once

// transfer/base/ is the ground floor of the transfer library: the words
// that its rooms, its job and its callers share. It includes nothing of the
// library, so that every room may include it.

#include <cstdint>

// The codes of a transfer's events (transfer/Transfer.h tells how they are
// delivered).
// The server announced the file's size (the value), when it fits 32 bits.
constexpr std::int32_t SizeKnown = 3;
// The new file is complete, verified and in place under its final name.
constexpr std::int32_t Finished = 4;
// The transfer ended without installing anything; the value is a
// TransferFailure. The file that was there before is untouched.
constexpr std::int32_t Failed = 5;

enum TransferFailure : std::int32_t {
    FailureUnexpected = 0,    // a fault of this program or its libraries, not of the update
    FailureRefused = 1,       // the request itself is not allowed (address, name, scheme, size, no key)
    FailureNetwork = 2,       // no connection, dropped for good, or stalled
    FailureServerStatus = 3,  // the server answered with an error status (also for the
                              // signature: a release without one was never published
                              // whole), or with headers that are too large
    FailureIncomplete = 4,    // fewer or more bytes than announced, or none; no byte past the
                              // announced size is kept, and a resumed part must be of a file
                              // of that size
    FailureVerification = 5,  // the signature is malformed, too large, of another key or
                              // file, or does not match
    FailureDisk = 6,          // the file could not be written or put in place
    FailureDeadline = 7,      // the update was not done by the build's deadline
    FailureOlderRelease = 8,  // signed before the release installed last, or the build's floor
    FailureReceipt = 9,       // the receipt is there but is no regular file that can be read
    FailureNotElevated = 10,  // this user may not create a file in the target folder (Windows:
                              // elevation was declined, impossible, or does not help)
    FailureFolderName = 11,   // the target folder's name lost characters on its way to the record
    FailureRunning = 12,      // the file to replace is the program of a running process (Windows,
                              // where that keeps it): found before anything is fetched, or when
                              // the new file cannot take its place
};

// Where a finished transfer's file came from.
enum UpdateSource : std::int32_t {
    SourceNone = 0,        // not finished, or nothing installed
    SourceInstalled = 1,   // the release offered is the one installed: nothing fetched
    SourcePatch = 2,       // decoded from a patch against the file it replaced
    SourceCompressed = 3,  // decoded from the compressed file
    SourceFile = 4,        // the file itself
};
