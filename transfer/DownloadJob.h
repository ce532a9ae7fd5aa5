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
    // What the job learns before it fetches the file, and checks the file
    // against: the release offered and the file installed now.
    struct Offer {
        // Empty when this build installs updates unsigned.
        std::optional<Signature> Signed;
        // What was fetched of the signature.
        std::string SignatureText;
        // The update key that made it.
        const PublicKey* Key = nullptr;
        // The installed file is the base of a patch, may be the very release
        // offered, and is the release of the receipt whose floor holds.
        std::optional<std::string> Installed;
        std::optional<FileHash> InstalledHash;
    };

    void Run();
    // Each step of the download says how it failed, or nothing when the
    // download goes on; Execute is empty once the new file is in place.
    std::optional<TransferFailure> Execute();
    // The folder can take the new file, and no running program holds the
    // old one.
    std::optional<TransferFailure> CheckFolder();
    // The installed file, the floor of its receipt and the signature of the
    // release offered, which must not be older, into offer.
    std::optional<TransferFailure> ReadFloorAndSignature(Offer& offer);
    // The signature of the file, made by the update key that its key id
    // names, for a release of that name not older than floor, into offer.
    std::optional<TransferFailure> FetchSignature(std::optional<std::int64_t> floor, Offer& offer);
    // Whether the release offered is the one installed, which finishes the
    // download with nothing fetched.
    bool FinishIfInstalled(const Offer& offer);
    // The kept staging file, holding what an earlier run fetched of this
    // release (known then tells of it, and kept is resumable) or nothing;
    // null when it cannot be had, and the download takes a staging file of
    // its own.
    std::unique_ptr<StagingFile> OpenKeptFile(KeptDownload& kept, KnownFile& known);
    // Removes the kept file and its record: the release is gone, or in place.
    void DiscardKeptFile();
    // Fills file with the new release, checked against the signature where
    // there is one: decoded from a patch against the installed file or from
    // the compressed file, the first that verifies, else fetched as it is.
    // source says which. A file that holds what an earlier run fetched
    // (kept, when not null) goes on from it; one that then fails the
    // signature is fetched once more, whole.
    std::optional<TransferFailure> FetchAndVerify(StagingFile& file, KeptDownload* kept, const KnownFile& known,
                                                  const Offer& offer, UpdateSource& source);
    // Puts the verified file in place, the receipt first.
    std::optional<TransferFailure> SealAndInstall(StagingFile& file, const Offer& offer);
    // Keeps a kept file that was cut short on its way for the next run to go
    // on from, and lets any other go with its record.
    void KeepForNextRun(StagingFile& file, const KeptDownload& kept, const std::optional<TransferFailure>& failure);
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
