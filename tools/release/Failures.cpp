/*
 * Turns a download's failure code into a phrase that CheckRelease prints after "the wizard would
 * not install" and the address, so each one starts in lower case and has no full stop. The texts
 * are literals, which the caller must not free.
 */
#include "tools/release/Release.h"
#include "transfer/Transfer.h"

const char* DescribeFailure(std::int32_t failure) {
    switch (failure) {
    case FailureRefused:
        return "the wizard does not allow this download (its address, its name or its size)";
    case FailureNetwork:
        return "the server cannot be reached, or the connection dropped or stalled";
    case FailureServerStatus:
        return "the server did not provide the release and its signature";
    case FailureIncomplete:
        return "the file arrived incomplete or not of the size announced";
    case FailureVerification:
        return "its signature is not valid for the wizard's keys and this file";
    case FailureDisk:
        return "the file could not be written here";
    case FailureDeadline:
        return "the download took longer than this build allows";
    // The check's fresh folder gets no receipt, so the floor meant here is the build's own minimum
    // timestamp.
    case FailureOlderRelease:
        return "it is signed before the oldest release this build installs";
    case FailureReceipt:
        return "the signature kept beside the file cannot be read";
    case FailureNotElevated:
        return "this user may not change the folder it is downloaded into";
    case FailureFolderName:
        return "the name of the folder it is downloaded into holds characters the wizard cannot use";
    case FailureRunning:
        return "the file to replace is the program of a running process";
    // Also reached when the loop ended without a recorded failure, since CheckRelease then passes
    // FailureUnexpected.
    default:
        return "an unexpected problem";
    }
}
