#include "transfer/DownloadJob.h"

#include <chrono>
#include <string>

#include "platform/Fault.h"
#include "transfer/ResumeRecord.h"
#include "transfer/fetch/Address.h"
#include "transfer/files/InstalledFile.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/Crypto.h"
#include "transfer/trust/FileHasher.h"
#include "transfer/trust/InstalledRelease.h"
#include "transfer/trust/Receipt.h"
#include "transfer/trust/ReleaseStamp.h"
#include "transfer/unpack/FrameDecoder.h"

namespace {

// Collects a body in memory, so its growth is bounded by the size limit passed to Fetch.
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

std::int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Keeps the body in the staging file, counts it where received is given
// and, when it is to be verified, hashes it on the way, from the bytes an
// earlier run left in it on. libcurl hands over a few KiB at a time: they are
// gathered and written a GatherSize at a time, or once they have waited
// GatherPatience, and the rest by WriteGathered once the body ends. Into a
// kept file, it records each whole file's validator before the first of its
// bytes reach the disk: a body that is complete by then needs no record.
class FileSink final : public Sink {
public:
    FileSink(StagingFile& file, std::atomic<std::int32_t>* received, bool hashed, const std::atomic<bool>& stopping,
             KeptDownload* kept)
        : File(file), Received(received), Hashed(hashed), Stopping(stopping), Kept(kept) {
        if (Hashed) {
            Hasher = std::make_unique<FileHasher>(File, Stopping);
            Hasher->Extend(File.Size());
        }
        if (Received != nullptr) {
            Received->store(static_cast<std::int32_t>(File.Size()), std::memory_order_relaxed);
        }
    }

    std::int64_t Size() const override { return File.Size() + static_cast<std::int64_t>(Gathered.size()); }

    bool Begin(std::int64_t size, const std::string& validator) override {
        if (Kept == nullptr) {
            return true;
        }
        Kept->Resumable = false;
        // Without a validator and a size, no later run could tell that the
        // server still has this file.
        if (validator.empty() || size <= 0) {
            Record.reset();
            StagingFile::Remove(Kept->Folder, ResumeRecordName(Kept->FileName));
        } else {
            Record = ResumeRecord{Kept->SignatureText, Kept->Url, validator, size, UnixSeconds()};
        }
        return true;
    }

    bool Append(const char* data, std::size_t size) override {
        // A slow link's bytes reach the disk too, where a run that is killed
        // leaves them for the next.
        const auto now = std::chrono::steady_clock::now();
        if ((Gathered.size() + size > GatherSize || (!Gathered.empty() && now - GatheredSince >= GatherPatience)) &&
            !WriteGathered()) {
            return false;
        }
        if (Gathered.empty()) {
            GatheredSince = now;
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
        if (Received != nullptr) {
            Received->store(static_cast<std::int32_t>(Size()), std::memory_order_relaxed);
        }
        return true;
    }

    bool Clear() override {
        Hasher.reset();
        Gathered.clear();
        if (!File.Clear()) {
            return false;
        }
        if (Received != nullptr) {
            Received->store(0, std::memory_order_relaxed);
        }
        if (Hashed) {
            Hasher = std::make_unique<FileHasher>(File, Stopping);
        }
        return true;
    }

    // What has waited GatherPatience goes to disk also while no more comes.
    bool Settle() override {
        return Gathered.empty() || std::chrono::steady_clock::now() - GatheredSince < GatherPatience ||
               WriteGathered();
    }

    // The body is complete: what is gathered is no part for a later run.
    void DropRecord() { Record.reset(); }

    // Writes what is gathered; false, said on stderr, when it cannot.
    bool WriteGathered() {
        const bool written = Gathered.empty() || Write(Gathered.data(), Gathered.size());
        Gathered.clear();
        return written;
    }

    // Valid only for a sink built with hashed set; Execute calls it under the same condition, a
    // signature being present. The result is empty when the job was stopped or the file could not
    // be read.
    std::optional<FileHash> Hash() { return Hasher->Finish(File.Size()); }

private:
    static constexpr std::size_t GatherSize = 1 << 20;
    static constexpr std::chrono::seconds GatherPatience{1};

    bool Write(const char* data, std::size_t size) {
        if (Record) {
            Kept->Resumable = StoreResumeRecord(Kept->Folder, Kept->FileName, *Record);
            if (!Kept->Resumable) {
                StagingFile::Remove(Kept->Folder, ResumeRecordName(Kept->FileName));
            }
            Record.reset();
        }
        if (!File.Append(data, size)) {
            return false;
        }
        if (Hasher) {
            Hasher->Extend(File.Size());
        }
        return true;
    }

    StagingFile& File;
    std::atomic<std::int32_t>* const Received;
    const bool Hashed;
    const std::atomic<bool>& Stopping;
    KeptDownload* const Kept;
    std::unique_ptr<FileHasher> Hasher;
    std::string Gathered;
    std::chrono::steady_clock::time_point GatheredSince;
    // What a later run needs to go on from this body, until it is stored.
    std::optional<ResumeRecord> Record;
};

// Decodes a compressed body into the staging file as it arrives; what is
// counted is what is fetched.
class DecodingSink final : public Sink {
public:
    DecodingSink(StagingFile& file, std::atomic<std::int32_t>& received, std::string_view prefix,
                 std::int64_t largestFile, const std::atomic<bool>& stopping)
        : Output(file, nullptr, true, stopping, nullptr), Received(received), Decoder(prefix, largestFile) {}

    std::int64_t Size() const override { return Fetched; }

    bool Append(const char* data, std::size_t size) override {
        Fetched += static_cast<std::int64_t>(size);
        Received.store(static_cast<std::int32_t>(Fetched), std::memory_order_relaxed);
        const FrameDecoder::Outcome outcome =
            Decoder.Decode(data, size, [this](const char* bytes, std::size_t length) {
                return Output.Append(bytes, length);
            });
        Broken = outcome == FrameDecoder::Invalid;
        return outcome == FrameDecoder::Decoded;
    }

    bool Clear() override {
        Fetched = 0;
        Received.store(0, std::memory_order_relaxed);
        Decoder.Restart();
        return Output.Clear();
    }

    // The bytes fetched are no frame that decodes within its bounds.
    bool IsBroken() const { return Broken; }
    bool IsComplete() const { return Decoder.Complete(); }
    bool WriteGathered() { return Output.WriteGathered(); }
    std::optional<FileHash> Hash() { return Output.Hash(); }

private:
    FileSink Output;
    std::atomic<std::int32_t>& Received;
    FrameDecoder Decoder;
    std::int64_t Fetched = 0;
    bool Broken = false;
};

// A file put under the staging name by someone else is no file verified
// here; a Brelvo that runs keeps its file.
std::optional<TransferFailure> InstallFailure(StagingFile::Placement placement) {
    switch (placement) {
    case StagingFile::Placement::Installed:
        return std::nullopt;
    case StagingFile::Placement::NotThisFile:
        return FailureVerification;
    case StagingFile::Placement::Running:
        return FailureRunning;
    case StagingFile::Placement::Failed:
        break;
    }
    return FailureDisk;
}

}  // namespace

DownloadJob::DownloadJob(DownloadRequest request, std::shared_ptr<EventChannel> events,
                         std::atomic<std::int32_t>& received, std::atomic<std::int32_t>& source)
    : Request(std::move(request)),
      Events(std::move(events)),
      Received(received),
      Source(source),
      Worker(&DownloadJob::Run, this) {}

DownloadJob::~DownloadJob() {
    // Stopping first keeps the join from waiting for a whole transfer. The join then ensures that
    // the thread no longer uses the members when they are destroyed.
    Session.Stop();
    Worker.join();
}

void DownloadJob::Run() {
    const std::optional<TransferFailure> failure = Execute();
    // A stopped job reports nothing, even if Execute had just succeeded, so the failure codes that
    // Execute returns after a stop reach nobody.
    if (Session.Stopped()) {
        return;
    }
    if (failure) {
        Events->Post(Failed, *failure);
    } else {
        Events->Post(Finished, 0);
    }
}

std::optional<TransferFailure> DownloadJob::Execute() {
    if (const std::optional<TransferFailure> failure = CheckFolder()) {
        return failure;
    }
    Offer offer;
    if (!Request.Keys.empty()) {
        if (const std::optional<TransferFailure> failure = ReadFloorAndSignature(offer)) {
            return failure;
        }
        if (FinishIfInstalled(offer)) {
            return std::nullopt;
        }
    }
    // A signed download is kept across runs: the signature sorts out a file
    // spliced from two releases.
    KeptDownload kept{Request.Folder, Request.FileName, Request.Url, offer.SignatureText};
    KnownFile known;
    std::unique_ptr<StagingFile> file = offer.Signed ? OpenKeptFile(kept, known) : nullptr;
    const bool keptFile = file != nullptr;
    if (!file) {
        file = StagingFile::Create(Request.Folder, Request.FileName);
    }
    if (!file) {
        return FailureDisk;
    }
    UpdateSource source = SourceFile;
    std::optional<TransferFailure> failure = FetchAndVerify(*file, keptFile ? &kept : nullptr, known, offer, source);
    if (!failure) {
        failure = SealAndInstall(*file, offer);
    }
    if (!failure) {
        Source.store(source, std::memory_order_relaxed);
    }
    if (keptFile) {
        KeepForNextRun(*file, kept, failure);
    }
    return failure;
}

std::optional<TransferFailure> DownloadJob::CheckFolder() {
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
    switch (StagingFile::WhatKeeps(Request.Folder, Request.FileName)) {
    case StagingFile::Keeper::RunningProgram:
        return FailureRunning;
    case StagingFile::Keeper::Other:
        return FailureDisk;
    case StagingFile::Keeper::Nothing:
        break;
    }
    return std::nullopt;
}

std::optional<TransferFailure> DownloadJob::ReadFloorAndSignature(Offer& offer) {
    if (!CryptoStarts()) {
        return FailureUnexpected;
    }
    StagingFile::RemoveLeftovers(Request.Folder, ReceiptName(Request.FileName));
    StagingFile::RemoveLeftovers(Request.Folder, ResumeRecordName(Request.FileName));
    offer.Installed = ReadInstalledFile(Request.Folder + "/" + Request.FileName, Request.LargestFile);
    offer.InstalledHash = offer.Installed ? HashOf(*offer.Installed) : std::nullopt;
    std::optional<std::int64_t> floor;
    if (!ReadFloor(Request.Folder, Request.FileName, Request.Keys, offer.InstalledHash, floor)) {
        return FailureReceipt;
    }
    // The release the maker shipped is the floor of a first update, and
    // of one where the receipt is not the installed file's; no receipt
    // of an older one lowers it.
    if (Request.MinimumReleaseTimestamp > 0 && floor.value_or(0) < Request.MinimumReleaseTimestamp) {
        floor = Request.MinimumReleaseTimestamp;
    }
    return FetchSignature(floor, offer);
}

std::optional<TransferFailure> DownloadJob::FetchSignature(std::optional<std::int64_t> floor, Offer& offer) {
    TextSink sink;
    const FetchOutcome outcome = Session.Fetch(Request.SignatureUrl, Request.Policy, SignatureSizeLimit, sink,
                                               [](std::int64_t) {});
    if (outcome.Failure) {
        // The release that a kept file belongs to is withdrawn.
        if (outcome.NotFound) {
            DiscardKeptFile();
        }
        ReportFault(outcome.NotFound   ? "the update's signature is not on the server"
                    : outcome.TooLarge ? "the update's signature is larger than any signature"
                                       : "the update's signature could not be fetched");
        // Nothing complete was published when the signature is missing; one
        // too large for a signature is none.
        return outcome.TooLarge ? FailureVerification : *outcome.Failure;
    }
    const std::string& text = sink.Text();
    std::optional<Signature> signature = ReadSignature(text);
    if (!signature) {
        ReportFault("the update's signature is not a prehashed minisign signature");
        return FailureVerification;
    }
    const PublicKey* key = KeyNamedBy(*signature, Request.Keys);
    if (key == nullptr) {
        std::string listed;
        for (const PublicKey& trusted : Request.Keys) {
            listed += (listed.empty() ? "" : ", ") + KeyIdText(trusted.KeyId);
        }
        ReportFault("the update is signed by the key " + KeyIdText(signature->KeyId) +
                    ", which is not among the keys this build trusts (" + listed + ")");
        return FailureVerification;
    }
    if (!IsMadeBy(*signature, *key)) {
        ReportFault("the update's signature is not made by the key " + KeyIdText(key->KeyId) + " it names");
        return FailureVerification;
    }
    const std::optional<ReleaseStamp> stamp = ReadReleaseStamp(signature->TrustedComment);
    if (!stamp) {
        ReportFault("the update's signature does not name its file and its time");
        return FailureVerification;
    }
    if (const std::optional<ReleaseRefusal> refusal = RefuseRelease(*stamp, Request.FileName, floor)) {
        ReportFault("the update is refused: " + refusal->Reason);
        return refusal->Older ? FailureOlderRelease : FailureVerification;
    }
    offer.Signed = std::move(signature);
    offer.SignatureText = text;
    offer.Key = key;
    return std::nullopt;
}

bool DownloadJob::FinishIfInstalled(const Offer& offer) {
    if (!offer.InstalledHash || !IsInstalledRelease(Request.Folder, Request.FileName, offer.SignatureText,
                                                    *offer.Signed, *offer.Key, *offer.InstalledHash)) {
        return false;
    }
    const auto size = static_cast<std::int32_t>(offer.Installed->size());
    Events->Post(SizeKnown, size);
    Received.store(size, std::memory_order_relaxed);
    Source.store(SourceInstalled, std::memory_order_relaxed);
    DiscardKeptFile();
    return true;
}

std::unique_ptr<StagingFile> DownloadJob::OpenKeptFile(KeptDownload& kept, KnownFile& known) {
    std::unique_ptr<StagingFile> file = StagingFile::OpenKept(Request.Folder, Request.FileName);
    if (!file || file->Size() == 0) {
        return file;
    }
    const std::optional<ResumeRecord> record = LoadResumeRecord(Request.Folder, Request.FileName);
    const std::int64_t age = record ? UnixSeconds() - record->Written : 0;
    const char* stale = !record                                  ? "it has no record"
                        : record->Signature != kept.SignatureText ? "the release's signature has changed"
                        : record->Url != Request.Url              ? "it came from another address"
                        : record->Total > Request.LargestFile || record->Total <= file->Size()
                            ? "its size does not fit"
                        : age > LongestResumeSeconds || age < -24 * 60 * 60 ? "it is too old"
                                                                            : nullptr;
    if (stale != nullptr) {
        ReportFault(std::string("the download begun before is given up: ") + stale);
        StagingFile::Remove(Request.Folder, ResumeRecordName(Request.FileName));
        if (!file->Clear()) {
            file->KeepUnfinished(false);
            return nullptr;
        }
        return file;
    }
    ReportFault("going on from " + std::to_string(file->Size()) + " of " + std::to_string(record->Total) +
                " bytes fetched before");
    known = {record->Validator, record->Total};
    kept.Resumable = true;
    return file;
}

void DownloadJob::DiscardKeptFile() {
    if (const std::unique_ptr<StagingFile> file = StagingFile::OpenKept(Request.Folder, Request.FileName)) {
        file->KeepUnfinished(false);
    }
    StagingFile::Remove(Request.Folder, ResumeRecordName(Request.FileName));
}

std::optional<TransferFailure> DownloadJob::FetchAndVerify(StagingFile& file, KeptDownload* kept,
                                                           const KnownFile& known, const Offer& offer,
                                                           UpdateSource& source) {
    const std::optional<Signature>& signature = offer.Signed;
    const PublicKey* key = offer.Key;
    // Only a signed update takes a shorter way: every byte it installs is
    // checked against the signature of the whole file. What an earlier run
    // fetched of the file itself is gone on from instead.
    if (signature && file.Size() == 0) {
        TransferFailure failure{};
        if (offer.InstalledHash) {
            const std::string suffix = ".from-" + PatchBaseDigits(*offer.InstalledHash) + ".zst";
            switch (FetchDecoded(suffix, *offer.Installed, file, *signature, *key, failure)) {
            case FormOutcome::Verified:
                source = SourcePatch;
                return std::nullopt;
            case FormOutcome::Ended:
                return failure;
            case FormOutcome::Unusable:
                break;
            }
        }
        switch (FetchDecoded(".zst", {}, file, *signature, *key, failure)) {
        case FormOutcome::Verified:
            source = SourceCompressed;
            return std::nullopt;
        case FormOutcome::Ended:
            return failure;
        case FormOutcome::Unusable:
            break;
        }
    }

    source = SourceFile;
    FileSink sink(file, &Received, signature.has_value(), Session.StopFlag(), kept);
    // The bar starts at the share already held.
    if (file.Size() > 0) {
        Events->Post(SizeKnown, static_cast<std::int32_t>(known.Total));
    }
    for (bool first = true;; first = false) {
        const FetchOutcome outcome = Session.Fetch(Request.Url, Request.Policy, Request.LargestFile, sink,
                                                   SizeAnnounced(), first ? known : KnownFile{});
        if (outcome.NotFound) {
            ReportFault("the update is not on the server");
        }
        if (!outcome.Failure) {
            sink.DropRecord();
        }
        // Also what a download cut short fetched: the next run goes on from it.
        if (!sink.WriteGathered()) {
            return FailureDisk;
        }
        if (outcome.Failure) {
            return outcome.Failure;
        }
        if (file.Size() == 0) {
            ReportFault("the downloaded file is empty");
            return FailureIncomplete;
        }
        // While the hashing catches up.
        if (!file.StartFlush()) {
            return FailureDisk;
        }
        if (!signature) {
            return std::nullopt;
        }
        const std::optional<FileHash> hash = sink.Hash();
        if (!hash) {
            // Stopped, or the file could not be read back.
            return Session.Stopped() ? FailureNetwork : FailureDisk;
        }
        if (Covers(*signature, *key, *hash)) {
            return std::nullopt;
        }
        // The rest may belong to another file than what was kept.
        if (first && outcome.Continued) {
            ReportFault("the file, gone on from what was fetched before, does not match its signature; "
                        "fetching it again whole");
            if (!sink.Clear()) {
                return FailureDisk;
            }
            continue;
        }
        ReportFault("the downloaded file does not match its signature");
        return FailureVerification;
    }
}

DownloadJob::FormOutcome DownloadJob::FetchDecoded(const std::string& suffix, std::string_view prefix,
                                                   StagingFile& file, const Signature& signature,
                                                   const PublicKey& key, TransferFailure& failure) {
    const std::string name = Request.FileName + suffix;
    const std::optional<std::string> url = AppendToPath(Request.Url, suffix);
    if (!url) {
        ReportFault("no address of " + name + " can be made");
        return FormOutcome::Unusable;
    }
    std::string unusable;
    {
        DecodingSink sink(file, Received, prefix, Request.LargestFile, Session.StopFlag());
        const FetchOutcome outcome = Session.Fetch(*url, Request.Policy, Request.LargestFile, sink, SizeAnnounced());
        if (Session.Stopped()) {
            failure = FailureNetwork;
            return FormOutcome::Ended;
        }
        if (outcome.Failure == FailureDeadline || (outcome.Failure == FailureDisk && !sink.IsBroken())) {
            failure = *outcome.Failure;
            return FormOutcome::Ended;
        }
        if (outcome.NotFound) {
            // Not published for this file: nothing to say.
        } else if (outcome.Failure) {
            unusable = sink.IsBroken() ? "it does not decode" : "it could not be fetched";
        } else if (!sink.IsComplete()) {
            unusable = "it ends before its frame does";
        } else {
            if (!sink.WriteGathered() || !file.StartFlush()) {
                failure = FailureDisk;
                return FormOutcome::Ended;
            }
            const std::optional<FileHash> hash = sink.Hash();
            if (!hash) {
                failure = Session.Stopped() ? FailureNetwork : FailureDisk;
                return FormOutcome::Ended;
            }
            if (Covers(signature, key, *hash)) {
                return FormOutcome::Verified;
            }
            unusable = "what it decodes to does not match the signature";
        }
    }
    if (!unusable.empty()) {
        ReportFault(name + " is not used: " + unusable);
    }
    // What a form left is no part of the next one.
    if (!file.Clear()) {
        failure = FailureDisk;
        return FormOutcome::Ended;
    }
    Received.store(0, std::memory_order_relaxed);
    return FormOutcome::Unusable;
}

std::optional<TransferFailure> DownloadJob::SealAndInstall(StagingFile& file, const Offer& offer) {
    // The receipt is written before the file is flushed, so that the file's
    // flush can take the receipt to disk as well.
    std::unique_ptr<StagingFile> receipt;
    if (offer.Signed) {
        receipt = StagingFile::Create(Request.Folder, ReceiptName(Request.FileName));
        const std::string& text = offer.SignatureText;
        if (!receipt || !receipt->Append(text.data(), text.size()) || !receipt->PrepareSeal(0644)) {
            return FailureDisk;
        }
    }
    // A file that cannot be flushed changes no receipt either.
    if (!file.Seal(0755)) {
        return FailureDisk;
    }
    // What was verified is the file written through the open file, whatever
    // another writer in the folder has put under its name since.
    if (!file.HoldsItsName()) {
        ReportFault("the staging file of " + Request.FileName + " was replaced by another file");
        return FailureVerification;
    }
    // Put in place before the file: a crash between the two leaves the old
    // file with the new floor, which the same release served again meets,
    // never the new file with the old floor.
    if (receipt) {
        if (Session.Stopped() || !receipt->Seal(0644)) {
            return FailureDisk;
        }
        if (const std::optional<TransferFailure> failure = InstallFailure(receipt->Install(Session.StopFlag()))) {
            return failure;
        }
    }
    if (Session.Stopped()) {
        return FailureDisk;
    }
    return InstallFailure(file.Install(Session.StopFlag()));
}

void DownloadJob::KeepForNextRun(StagingFile& file, const KeptDownload& kept,
                                 const std::optional<TransferFailure>& failure) {
    // What the next run can go on from: a file cut short on its way.
    const bool cut = Session.Stopped() || failure == FailureNetwork || failure == FailureDeadline ||
                     failure == FailureIncomplete;
    const bool keep = failure && cut && kept.Resumable && file.Size() > 0;
    file.KeepUnfinished(keep);
    if (!keep) {
        StagingFile::Remove(Request.Folder, ResumeRecordName(Request.FileName));
    }
}

std::function<void(std::int64_t)> DownloadJob::SizeAnnounced() {
    return [this](std::int64_t size) { Events->Post(SizeKnown, static_cast<std::int32_t>(size)); };
}
