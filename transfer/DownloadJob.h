#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "transfer/EventChannel.h"
#include "transfer/Request.h"
#include "transfer/Transfer.h"
#include "transfer/fetch/Fetch.h"

// One download on a worker thread of its own: the signature first, then the
// file into a staging file that replaces the old one only once it is complete
// and verified. Ends with Finished or Failed on its event channel.
class DownloadJob {
public:
    // received follows the bytes of the file kept so far.
    DownloadJob(DownloadRequest request, std::shared_ptr<EventChannel> events, std::atomic<std::int32_t>& received);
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

    const DownloadRequest Request;
    const std::shared_ptr<EventChannel> Events;
    std::atomic<std::int32_t>& Received;
    FetchSession Session;
    std::thread Worker;
};
