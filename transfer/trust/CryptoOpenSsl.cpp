/*
 * Computes BLAKE2b-512 digests, checks Ed25519 signatures and decodes base64 with libcrypto's EVP
 * calls. A digest lives in one context from the constructor through Update to Finish; the first
 * fault drops that context, after which Update does nothing and Finish returns empty. Library
 * faults go through one reporter that also empties the error queue, while a signature that merely
 * does not match, or malformed base64, gives a plain false.
 */
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/Fault.h"
#include "transfer/trust/Crypto.h"

namespace {

// Reports what libcrypto failed at, with the reason it queued, and empties
// its queue so that curl, which shares this thread's queue, sees no stale
// error.
void ReportCryptoFault(const char* what) {
    std::string message = std::string("libcrypto cannot ") + what;
    if (const unsigned long code = ERR_peek_error(); code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += std::string(": ") + reason;
    }
    ERR_clear_error();
    ReportFault(message);
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct DigestFree {
    void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool CryptoStarts() {
    // Runs once, even with several threads asking; the answer is kept, so a failure is reported a
    // single time.
    static const bool started = [] {
        const std::unique_ptr<EVP_MD, DigestFree> digest(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr));
        EVP_KEYMGMT* ed25519 = EVP_KEYMGMT_fetch(nullptr, "ED25519", nullptr);
        EVP_KEYMGMT_free(ed25519);
        if (!digest || ed25519 == nullptr) {
            ReportCryptoFault("start: it offers no BLAKE2b-512 or no Ed25519");
            return false;
        }
        return true;
    }();
    return started;
}

// An empty Context means that a step failed or that Finish has already used it up.
struct Blake2b512::State {
    DigestContext Context;
};

Blake2b512::Blake2b512() : Hash(std::make_unique<State>()) {
    // The context keeps its own reference to the algorithm, so this one may go when the
    // constructor returns.
    const std::unique_ptr<EVP_MD, DigestFree> digest(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr));
    DigestContext context(EVP_MD_CTX_new());
    if (!digest || !context || EVP_DigestInit_ex2(context.get(), digest.get(), nullptr) != 1) {
        ReportCryptoFault("start a BLAKE2b-512 digest");
        return;
    }
    Hash->Context = std::move(context);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::Update(std::span<const unsigned char> data) {
    if (Hash->Context && EVP_DigestUpdate(Hash->Context.get(), data.data(), data.size()) != 1) {
        ReportCryptoFault("hash with BLAKE2b-512");
        Hash->Context.reset();
    }
}

std::optional<Blake2b512Digest> Blake2b512::Finish() {
    if (!Hash->Context) {
        return std::nullopt;
    }
    Blake2b512Digest digest{};
    unsigned int length = 0;
    const bool finished = EVP_DigestFinal_ex(Hash->Context.get(), digest.data(), &length) == 1;
    // Dropped whatever the outcome, so a second Finish returns empty instead of finalising a spent
    // context.
    Hash->Context.reset();
    if (!finished || length != digest.size()) {
        ReportCryptoFault("finish a BLAKE2b-512 digest");
        return std::nullopt;
    }
    return digest;
}

bool VerifyEd25519(std::span<const unsigned char, 64> signature, std::span<const unsigned char> message,
                   std::span<const unsigned char, 32> key) {
    const std::unique_ptr<EVP_PKEY, KeyFree> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    const DigestContext context(EVP_MD_CTX_new());
    // Ed25519 hashes inside the signature scheme: no digest is named.
    if (!publicKey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        ReportCryptoFault("read an Ed25519 public key");
        return false;
    }
    // 1 is a match, 0 a mismatch and a negative value a fault of the check itself; only the last
    // is reported.
    const int verified =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size());
    if (verified < 0) {
        ReportCryptoFault("check an Ed25519 signature");
        return false;
    }
    // A signature that does not match may leave a reason queued.
    ERR_clear_error();
    return verified == 1;
}

bool DecodeBase64(std::string_view text, std::span<unsigned char> output) {
    // EVP_DecodeBlock skips surrounding white space, reads "=" anywhere as
    // zero bits and counts padding as decoded bytes: the form is checked here.
    if (text.size() % 4 != 0 || text.size() > INT_MAX) {
        return false;
    }
    // "QQ==" has 4 characters, 2 of them padding: blockBytes is 3, so output must hold 1 byte. The
    // first "=" must not come before the padding, which refuses "Q===": there it stands at 1,
    // before 4 - 2.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    const std::size_t blockBytes = text.size() / 4 * 3;
    if (blockBytes - padding != output.size() ||
        text.find_first_not_of(Base64Alphabet) < text.size() - padding) {
        return false;
    }
    // EVP_DecodeBlock writes 3 bytes for each 4 characters, padding included, which may be more
    // than output holds.
    std::vector<unsigned char> decoded(blockBytes);
    if (EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) != static_cast<int>(blockBytes)) {
        return false;
    }
    // Canonical only: the bits that padding leaves over must be zero, and
    // they decode into the bytes past the output's.
    for (std::size_t index = output.size(); index < blockBytes; ++index) {
        // "QQ==" decodes to 0x41 0 0 and passes; "QR==" gives 0x41 0x10 0 and is refused, though
        // its first byte is the same.
        if (decoded[index] != 0) {
            return false;
        }
    }
    // Reached only after all the checks, so output is untouched on false.
    std::copy_n(decoded.begin(), output.size(), output.begin());
    return true;
}
