#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/TransferRecord.h"
#include "transfer/Trust.h"
#include "transfer/fetch/Fetch.h"
#include "transfer/trust/Signature.h"

// What a download needs of its settings record, checked and in the
// encodings that curl and the file system take.
struct DownloadRequest {
    std::string Url;
    std::string SignatureUrl;
    std::string Folder;
    std::string FileName;
    // The largest file accepted, in bytes.
    std::int64_t LargestFile = 0;
    FetchPolicy Policy;
    // The keys that sign updates, chosen by a signature's key id; none when
    // this build installs updates unsigned.
    std::vector<PublicKey> Keys;
    // No older release installs, whatever the receipt says; 0 for no floor.
    std::int64_t MinimumReleaseTimestamp = 0;
};

// Empty, with the reason on stderr, when the record asks for a download that
// is refused before any traffic.
std::optional<DownloadRequest> ReadRequest(const DownloadSettings& settings, const DownloadTrust& trust);
