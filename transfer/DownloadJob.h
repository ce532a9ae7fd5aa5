#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "transfer/EventChannel.h"
#include "transfer/Request.h"
#include "transfer/Transfer.h"
#include "transfer/fetch/Fetch.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/Signature.h"

// One download on a worker thread of its own: the signature first, then,
// unless the release installed is the one signed, the file into a staging
// file that replaces the old one only once it is complete and verified (from
// a patch against the installed file, a compressed file or the file itself).
// Ends with Finished or Failed on its event channel.
class DownloadJob {
public:
    // received follows the bytes of the file kept so far (of the patch or
    // compressed file while one is fetched); source is set, before Finished,
    // to where the file came from (an UpdateSource).
    DownloadJob(DownloadRequest request, std::shared_ptr<EventChannel> events, std::atomic<std::int32_t>& received,
                std::atomic<std::int32_t>& source);
    // Stops the download and waits for its thread; the staging file is gone
    // by the time it returns.
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

private:
    void Run();
    // Empty once the new file is in place.
    std::optional<TransferFailure> Execute();
    // The signature of the file, made by the update key that its key id
    // names (into key) for a release of that name not older than floor; text
    // is what was fetched.
    std::optional<Signature> FetchSignature(std::optional<std::int64_t> floor, std::string& text,
                                            const PublicKey*& key, TransferFailure& failure);
    // Fills file with the new release, checked against signature, made by
    // key, where there is one: decoded from a patch against the installed
    // file or from the compressed file, the first that verifies, else
    // fetched as it is. source says which.
    std::optional<TransferFailure> FetchFile(StagingFile& file, const std::optional<Signature>& signature,
                                             const PublicKey* key, const std::optional<std::string>& installed,
                                             const std::optional<FileHash>& installedHash, UpdateSource& source);
    enum class FormOutcome {
        Verified,  // file holds the signed release
        Unusable,  // file is empty again, for the next form
        Ended,     // the update ends with failure
    };
    // The release decoded from the compressed file beside it whose name
    // adds suffix, made against prefix.
    FormOutcome FetchDecoded(const std::string& suffix, std::string_view prefix, StagingFile& file,
                             const Signature& signature, const PublicKey& key, TransferFailure& failure);
    // Posts the size that a server announces.
    std::function<void(std::int64_t)> SizeAnnounced();

    const DownloadRequest Request;
    const std::shared_ptr<EventChannel> Events;
    std::atomic<std::int32_t>& Received;
    std::atomic<std::int32_t>& Source;
    FetchSession Session;
    std::thread Worker;
};
