#include "transfer/DownloadJob.h"

#include <string>

#include "platform/Fault.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/Crypto.h"
#include "transfer/trust/FileHasher.h"
#include "transfer/trust/Receipt.h"
#include "transfer/trust/ReleaseStamp.h"

namespace {

class TextSink final : public Sink {
public:
    std::int64_t Size() const override { return static_cast<std::int64_t>(Content.size()); }
    bool Append(const char* data, std::size_t size) override {
        Content.append(data, size);
        return true;
    }
    bool Clear() override {
        Content.clear();
        return true;
    }
    const std::string& Text() const { return Content; }

private:
    std::string Content;
};

// Keeps the body in the staging file, counts it and, when it is to be
// verified, hashes it on the way. libcurl hands over a few KiB at a time:
// they are gathered and written a GatherSize at a time, and the rest by
// WriteGathered once the body is complete.
class FileSink final : public Sink {
public:
    FileSink(StagingFile& file, std::atomic<std::int32_t>& received, bool hashed, const std::atomic<bool>& stopping)
        : File(file), Received(received), Stopping(stopping) {
        if (hashed) {
            Hasher = std::make_unique<FileHasher>(File, Stopping);
        }
    }

    std::int64_t Size() const override { return File.Size() + static_cast<std::int64_t>(Gathered.size()); }

    bool Append(const char* data, std::size_t size) override {
        if (Gathered.size() + size > GatherSize && !WriteGathered()) {
            return false;
        }
        if (size >= GatherSize) {
            if (!Write(data, size)) {
                return false;
            }
        } else {
            // Reserved once: the pages a small file does not fill are never touched.
            Gathered.reserve(GatherSize);
            Gathered.append(data, size);
        }
        Received.store(static_cast<std::int32_t>(Size()), std::memory_order_relaxed);
        return true;
    }

    bool Clear() override {
        const bool hashed = Hasher != nullptr;
        Hasher.reset();
        Gathered.clear();
        if (!File.Clear()) {
            return false;
        }
        Received.store(0, std::memory_order_relaxed);
        if (hashed) {
            Hasher = std::make_unique<FileHasher>(File, Stopping);
        }
        return true;
    }

    // Writes what is gathered; false, said on stderr, when it cannot.
    bool WriteGathered() {
        const bool written = Gathered.empty() || Write(Gathered.data(), Gathered.size());
        Gathered.clear();
        return written;
    }

    std::optional<FileHash> Hash() { return Hasher->Finish(File.Size()); }

private:
    static constexpr std::size_t GatherSize = 1 << 20;

    bool Write(const char* data, std::size_t size) {
        if (!File.Append(data, size)) {
            return false;
        }
        if (Hasher) {
            Hasher->Extend(File.Size());
        }
        return true;
    }

    StagingFile& File;
    std::atomic<std::int32_t>& Received;
    const std::atomic<bool>& Stopping;
    std::unique_ptr<FileHasher> Hasher;
    std::string Gathered;
};

// A file put under the staging name by someone else is no file verified here.
std::optional<TransferFailure> InstallFailure(StagingFile::Placement placement) {
    switch (placement) {
    case StagingFile::Placement::Installed:
        return std::nullopt;
    case StagingFile::Placement::NotThisFile:
        return FailureVerification;
    case StagingFile::Placement::Failed:
        break;
    }
    return FailureDisk;
}

}  // namespace

DownloadJob::DownloadJob(DownloadRequest request, std::shared_ptr<EventChannel> events,
                         std::atomic<std::int32_t>& received)
    : Request(std::move(request)), Events(std::move(events)), Received(received), Worker(&DownloadJob::Run, this) {}

DownloadJob::~DownloadJob() {
    Session.Stop();
    Worker.join();
}

void DownloadJob::Run() {
    const std::optional<TransferFailure> failure = Execute();
    if (Session.Stopped()) {
        return;
    }
    if (failure) {
        Events->Post(Failed, *failure);
    } else {
        Events->Post(Finished, 0);
    }
}

std::optional<Signature> DownloadJob::FetchSignature(std::optional<std::int64_t> floor, std::string& text,
                                                    const PublicKey*& key, TransferFailure& failure) {
    TextSink sink;
    const FetchOutcome outcome = Session.Fetch(Request.SignatureUrl, Request.Policy, SignatureSizeLimit, sink,
                                               [](std::int64_t) {});
    if (outcome.Failure) {
        // Nothing complete was published when the signature is missing; one
        // too large for a signature is none.
        failure = outcome.TooLarge ? FailureVerification : *outcome.Failure;
        ReportFault(outcome.NotFound   ? "the update's signature is not on the server"
                    : outcome.TooLarge ? "the update's signature is larger than any signature"
                                       : "the update's signature could not be fetched");
        return std::nullopt;
    }
    text = sink.Text();
    std::optional<Signature> signature = ReadSignature(text);
    failure = FailureVerification;
    if (!signature) {
        ReportFault("the update's signature is not a prehashed minisign signature");
        return std::nullopt;
    }
    key = KeyNamedBy(*signature, Request.Keys);
    if (key == nullptr) {
        std::string listed;
        for (const PublicKey& trusted : Request.Keys) {
            listed += (listed.empty() ? "" : ", ") + KeyIdText(trusted.KeyId);
        }
        ReportFault("the update is signed by the key " + KeyIdText(signature->KeyId) +
                    ", which is not among the keys this build trusts (" + listed + ")");
        return std::nullopt;
    }
    if (!IsMadeBy(*signature, *key)) {
        ReportFault("the update's signature is not made by the key " + KeyIdText(key->KeyId) + " it names");
        return std::nullopt;
    }
    const std::optional<ReleaseStamp> stamp = ReadReleaseStamp(signature->TrustedComment);
    if (!stamp) {
        ReportFault("the update's signature does not name its file and its time");
        return std::nullopt;
    }
    if (const std::optional<ReleaseRefusal> refusal = RefuseRelease(*stamp, Request.FileName, floor)) {
        ReportFault("the update is refused: " + refusal->Reason);
        failure = refusal->Older ? FailureOlderRelease : FailureVerification;
        return std::nullopt;
    }
    return signature;
}

std::optional<TransferFailure> DownloadJob::Execute() {
    if (HoldsLostCharacters(Request.Folder) && !IsFolder(Request.Folder)) {
        ReportFault("the name of the folder " + Request.Folder + " lost characters on its way here");
        return FailureFolderName;
    }
    // Also when this run ends before it makes a staging file of its own.
    StagingFile::RemoveLeftovers(Request.Folder, Request.FileName);
    if (IsFolder(Request.Folder + "/" + Request.FileName)) {
        ReportFault(Request.FileName + " is a folder, which no file can replace");
        return FailureDisk;
    }
    if (!StagingFile::MayChangeFolder(Request.Folder)) {
        return FailureNotElevated;
    }
    // A Brelvo that runs now would throw the whole download away at the end.
    if (!StagingFile::CanReplace(Request.Folder, Request.FileName)) {
        return FailureDisk;
    }
    std::optional<Signature> signature;
    std::string signatureText;
    const PublicKey* key = nullptr;
    if (!Request.Keys.empty()) {
        if (!CryptoStarts()) {
            return FailureUnexpected;
        }
        StagingFile::RemoveLeftovers(Request.Folder, ReceiptName(Request.FileName));
        std::optional<std::int64_t> floor;
        if (!ReadFloor(Request.Folder, Request.FileName, Request.Keys, floor)) {
            return FailureReceipt;
        }
        // The release the maker shipped is the floor of a first update, and
        // no receipt of an older one lowers it.
        if (Request.MinimumReleaseTimestamp > 0 && floor.value_or(0) < Request.MinimumReleaseTimestamp) {
            floor = Request.MinimumReleaseTimestamp;
        }
        TransferFailure failure{};
        signature = FetchSignature(floor, signatureText, key, failure);
        if (!signature) {
            return failure;
        }
    }

    const std::unique_ptr<StagingFile> file = StagingFile::Create(Request.Folder, Request.FileName);
    if (!file) {
        return FailureDisk;
    }
    FileSink sink(*file, Received, signature.has_value(), Session.StopFlag());
    const FetchOutcome outcome =
        Session.Fetch(Request.Url, Request.Policy, Request.LargestFile, sink, [this](std::int64_t size) {
            Events->Post(SizeKnown, static_cast<std::int32_t>(size));
        });
    if (outcome.Failure) {
        return outcome.Failure;
    }
    if (!sink.WriteGathered()) {
        return FailureDisk;
    }
    if (file->Size() == 0) {
        ReportFault("the downloaded file is empty");
        return FailureIncomplete;
    }
    // While the hashing catches up.
    if (!file->StartFlush()) {
        return FailureDisk;
    }

    if (signature) {
        const std::optional<FileHash> hash = sink.Hash();
        if (!hash) {
            // Stopped, or the file could not be read back.
            return Session.Stopped() ? FailureNetwork : FailureDisk;
        }
        if (!Covers(*signature, *key, *hash)) {
            ReportFault("the downloaded file does not match its signature");
            return FailureVerification;
        }
    }
    // A file that cannot be flushed changes no receipt either.
    if (!file->Seal(0755)) {
        return FailureDisk;
    }
    // What was verified is the file written through the open file, whatever
    // another writer in the folder has put under its name since.
    if (!file->HoldsItsName()) {
        ReportFault("the staging file of " + Request.FileName + " was replaced by another file");
        return FailureVerification;
    }
    // Put in place before the file: a crash between the two leaves the old
    // file with the new floor, which the same release served again meets,
    // never the new file with the old floor.
    if (signature) {
        const std::unique_ptr<StagingFile> receipt =
            StagingFile::Create(Request.Folder, ReceiptName(Request.FileName));
        if (!receipt || !receipt->Append(signatureText.data(), signatureText.size()) || Session.Stopped() ||
            !receipt->Seal(0644)) {
            return FailureDisk;
        }
        if (const std::optional<TransferFailure> failure = InstallFailure(receipt->Install(Session.StopFlag()))) {
            return failure;
        }
    }
    if (Session.Stopped()) {
        return FailureDisk;
    }
    return InstallFailure(file->Install(Session.StopFlag()));
}
