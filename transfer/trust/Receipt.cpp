/*
 * Turns the signature kept beside an installed file into the floor for the next update. ReadFloor
 * passes the receipt through a chain of checks: size and form, key, signature over the trusted
 * comment, stamp, file name, clock, and last the installed file's hash. The floor is cleared at
 * the start and set after the last check, so each earlier return leaves it empty. The return value
 * tells something else: whether the receipt could be read or is absent.
 */
#include "transfer/trust/Receipt.h"

#include "platform/Fault.h"
#include "transfer/files/StagingFile.h"
#include "transfer/trust/ReleaseStamp.h"

std::string ReceiptName(std::string_view fileName) { return std::string(fileName) + ".minisig"; }

bool ReadFloor(const std::string& folder, std::string_view fileName, std::span<const PublicKey> keys,
               const std::optional<FileHash>& installedHash, std::optional<std::int64_t>& floor) {
    floor.reset();
    const std::string name = ReceiptName(fileName);
    // Up to one byte more than a signature may hold.
    bool missing = false;
    std::string error;
    const std::optional<std::string> text = ReadFileStart(folder + "/" + name, SignatureSizeLimit + 1, missing, error);
    if (!text) {
        if (missing) {
            return true;
        }
        ReportFault("cannot read " + name + ": " + error);
        return false;
    }
    // A text of 4097 bytes exceeds the limit and is treated as malformed, not parsed from its
    // cut-off start.
    const std::optional<Signature> receipt =
        text->size() <= SignatureSizeLimit ? ReadSignature(*text) : std::nullopt;
    if (!receipt) {
        ReportFault(name + " is not a prehashed minisign signature; no release floor");
        return true;
    }
    const PublicKey* key = KeyNamedBy(*receipt, keys);
    if (key == nullptr) {
        ReportFault(name + " is signed by the key " + KeyIdText(receipt->KeyId) +
                    ", which this build no longer trusts; no release floor");
        return true;
    }
    // Comes before the stamp is read, so that the name and time below come from a comment the key
    // has signed.
    if (!IsMadeBy(*receipt, *key)) {
        ReportFault(name + " is not a signature of the key " + KeyIdText(key->KeyId) + " it names; no release floor");
        return true;
    }
    const std::optional<ReleaseStamp> stamp = ReadReleaseStamp(receipt->TrustedComment);
    if (!stamp) {
        ReportFault(name + " does not say when it was signed; no release floor");
        return true;
    }
    if (stamp->FileName != fileName) {
        ReportFault(name + " is the signature of " + stamp->FileName + "; no release floor");
        return true;
    }
    if (IsAheadOfTheClock(stamp->Timestamp)) {
        ReportFault(name + " was signed at " + std::to_string(stamp->Timestamp) +
                    ", more than a day ahead of this computer's clock; no release floor");
        return true;
    }
    // Without the installed file's hash the receipt cannot be tied to that file, so it sets no
    // floor either.
    if (!installedHash || !Covers(*receipt, *key, *installedHash)) {
        ReportFault(std::string(fileName) + " is not the release that " + name + " signs; no release floor from it");
        return true;
    }
    floor = stamp->Timestamp;
    return true;
}
