/*
 * Parses minisign public keys and signature files and verifies them with the primitives of Crypto.
 * The readers check layout alone: a parsed Signature proves nothing until KeyNamedBy has picked a
 * key, IsMadeBy has verified the trusted comment with it, and Covers has verified the file's hash.
 * The two verifications are separate because a signature file carries two Ed25519 signatures, one
 * over the hash and one over the first signature with the comment.
 */
#include "transfer/trust/Signature.h"

#include <algorithm>
#include <vector>

#include "transfer/trust/Crypto.h"

namespace {

constexpr std::string_view UntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";

// The lines of text, without their line ends ("\n" or "\r\n") and without
// empty lines at the end.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into text and are valid as long as its storage is.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // A last line without "\n" ends the loop here; npos + 1 would wrap to 0 and remove
        // nothing, so the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // As minisign -V reads them.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace

std::optional<PublicKey> ReadPublicKey(std::string_view line) {
    // Two algorithm bytes, 8 of key id and 32 of key.
    std::array<unsigned char, 42> bytes{};
    if (!DecodeBase64(line, bytes) || bytes[0] != 'E' || bytes[1] != 'd') {
        return std::nullopt;
    }
    PublicKey key{};
    std::copy(bytes.begin() + 2, bytes.begin() + 10, key.KeyId.begin());
    std::copy(bytes.begin() + 10, bytes.end(), key.Key.begin());
    return key;
}

std::optional<std::vector<PublicKey>> ReadPublicKeys(std::string_view list) {
    std::vector<PublicKey> keys;
    // The bound is <= so that an empty entry at the end is still read and refused. A single key is
    // 56 characters: start becomes 57 and the loop ends. With a separator after it the list is 57
    // long, so start 57 reads an empty entry, which is no key.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(KeyListSeparator, start), list.size());
        const std::optional<PublicKey> key = ReadPublicKey(list.substr(start, end - start));
        if (!key || keys.size() == MostTrustedKeys) {
            return std::nullopt;
        }
        for (const PublicKey& listed : keys) {
            if (listed.KeyId == key->KeyId) {
                return std::nullopt;
            }
        }
        keys.push_back(*key);
        start = end + 1;
    }
    return keys;
}

// The result points into the storage behind keys, so it must not outlive that.
const PublicKey* KeyNamedBy(const Signature& signature, std::span<const PublicKey> keys) {
    for (const PublicKey& key : keys) {
        if (key.KeyId == signature.KeyId) {
            return &key;
        }
    }
    return nullptr;
}

std::string KeyIdText(const std::array<unsigned char, 8>& keyId) {
    // minisign prints the id as a little-endian number without leading
    // zeros, as in the comment line of its .pub file; a maker compares them.
    constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto byte = keyId.rbegin(); byte != keyId.rend(); ++byte) {
        text += Digits[*byte >> 4];
        text += Digits[*byte & 0xf];
    }
    // The bytes 01 00 00 00 00 00 00 00 give "0000000000000001", cut to "1"; an id of zeros alone
    // gives "0".
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

std::optional<Signature> ReadSignature(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.size() != 4 || !lines[0].starts_with(UntrustedPrefix) || !lines[2].starts_with(TrustedPrefix)) {
        return std::nullopt;
    }
    // Two algorithm bytes, 8 of key id and 64 of signature over the file's hash.
    std::array<unsigned char, 74> bytes{};
    Signature signature{};
    if (!DecodeBase64(lines[1], bytes) || !DecodeBase64(lines[3], signature.GlobalSignature) || bytes[0] != 'E' ||
        bytes[1] != 'D') {
        return std::nullopt;
    }
    std::copy(bytes.begin() + 2, bytes.begin() + 10, signature.KeyId.begin());
    std::copy(bytes.begin() + 10, bytes.end(), signature.FileSignature.begin());
    signature.TrustedComment = lines[2].substr(TrustedPrefix.size());
    return signature;
}

bool IsMadeBy(const Signature& signature, const PublicKey& key) {
    if (signature.KeyId != key.KeyId) {
        return false;
    }
    std::vector<unsigned char> signedPart(signature.FileSignature.begin(), signature.FileSignature.end());
    signedPart.insert(signedPart.end(), signature.TrustedComment.begin(), signature.TrustedComment.end());
    return VerifyEd25519(signature.GlobalSignature, signedPart, key.Key);
}

// Does not compare key ids or look at the trusted comment; IsMadeBy does that.
bool Covers(const Signature& signature, const PublicKey& key, const FileHash& hash) {
    return VerifyEd25519(signature.FileSignature, hash, key.Key);
}
