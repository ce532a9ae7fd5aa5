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
#include "transfer/base/Vocabulary.h"
#include "transfer/fetch/Fetch.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/Signature.h"

// A download into the staging file that is kept across runs.
struct KeptDownload {
    const std::string& Folder;
    const std::string& FileName;
    const std::string& Url;
    // The text of the signature the file belongs to.
    const std::string& SignatureText;
    // Whether a record in place tells a later run how to go on from the
    // file's bytes.
    bool Resumable = false;
};

// One download on a worker thread of its own: the signature first, then,
// unless the release installed is the one signed, the file into a staging
// file that replaces the old one only once it is complete and verified (from
// a patch against the installed file, a compressed file or the file itself).
// A signed file cut short stays for the next run to go on from, as long as
// the server gave a strong validator. Ends with Finished or Failed on its
// event channel.
class DownloadJob {
public:
    // received follows the bytes of the file kept so far (of the patch or
    // compressed file while one is fetched); source is set, before Finished,
    // to where the file came from (an UpdateSource).
    DownloadJob(DownloadRequest request, std::shared_ptr<EventChannel> events, std::atomic<std::int32_t>& received,
                std::atomic<std::int32_t>& source);
    // Stops the download and waits for its thread; the staging file is gone,
    // or kept for the next run, by the time it returns.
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
    // The kept staging file, holding what an earlier run fetched of this
    // release (known then tells of it, and kept is resumable) or nothing;
    // null when it cannot be had, and the download takes a staging file of
    // its own.
    std::unique_ptr<StagingFile> OpenKeptFile(KeptDownload& kept, KnownFile& known);
    // Removes the kept file and its record: the release is gone, or in place.
    void DiscardKeptFile();
    // Fills file (kept, when not null) and puts it in place once verified,
    // the receipt first.
    std::optional<TransferFailure> FetchAndInstall(StagingFile& file, KeptDownload* kept, const KnownFile& known,
                                                   const std::optional<Signature>& signature, const PublicKey* key,
                                                   const std::string& signatureText,
                                                   const std::optional<std::string>& installed,
                                                   const std::optional<FileHash>& installedHash);
    // Fills file with the new release, checked against signature, made by
    // key, where there is one: decoded from a patch against the installed
    // file or from the compressed file, the first that verifies, else
    // fetched as it is. source says which. A file that holds what an earlier
    // run fetched goes on from it; one that then fails the signature is
    // fetched once more, whole.
    std::optional<TransferFailure> FetchFile(StagingFile& file, KeptDownload* kept, const KnownFile& known,
                                             const std::optional<Signature>& signature, const PublicKey* key,
                                             const std::optional<std::string>& installed,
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
