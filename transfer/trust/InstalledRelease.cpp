/*
 * Hashes content held in memory, spells the start of a hash as hex digits, and decides from the
 * receipt on disk, the key and the installed file's hash whether an offered signature is that of
 * the installed release.
 */
#include "transfer/trust/InstalledRelease.h"

#include <span>

#include "transfer/files/StagingFile.h"
#include "transfer/trust/Crypto.h"
#include "transfer/trust/Receipt.h"

std::optional<FileHash> HashOf(std::string_view content) {
    Blake2b512 hash;
    hash.Update(std::span(reinterpret_cast<const unsigned char*>(content.data()), content.size()));
    return hash.Finish();
}

std::string PatchBaseDigits(const FileHash& hash) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    // Two digits a byte, high half first: 0x3f gives "3" then "f", so 16 bytes make 32 digits.
    for (std::size_t index = 0; index < 16; ++index) {
        text += Digits[hash[index] >> 4];
        text += Digits[hash[index] & 15];
    }
    return text;
}

bool IsInstalledRelease(const std::string& folder, std::string_view fileName, std::string_view signatureText,
                        const Signature& signature, const PublicKey& key, const FileHash& installedHash) {
    bool missing = false;
    std::string error;
    // One byte more than the served text: a longer receipt differs.
    const std::optional<std::string> receipt =
        ReadFileStart(folder + "/" + ReceiptName(fileName), signatureText.size() + 1, missing, error);
    // A receipt that cannot be read counts as a different release; the text comparison spares the
    // two signature checks when it fails.
    return receipt && *receipt == signatureText && IsMadeBy(signature, key) &&
           Covers(signature, key, installedHash);
}
