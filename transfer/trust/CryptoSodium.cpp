/*
 * Provides the digest, signature check and base64 decoder through libsodium. All of it depends on
 * SodiumReady: the digest's constructor records the answer in Failed, which Update and Finish
 * obey, and the other functions ask directly.
 */
#include <sodium.h>

#include "platform/Fault.h"
#include "transfer/trust/Crypto.h"

namespace {

// libsodium picks its fastest code for this processor when it starts.
bool SodiumReady() {
    static const bool ready = [] {
        // sodium_init returns 1 when the library was already started, so only a negative value is
        // a failure.
        if (sodium_init() < 0) {
            ReportFault("libsodium cannot start");
            return false;
        }
        return true;
    }();
    return ready;
}

}  // namespace

bool CryptoStarts() { return SodiumReady(); }

struct Blake2b512::State {
    crypto_generichash_state Sodium;
    bool Failed;
};

Blake2b512::Blake2b512() : Hash(std::make_unique<State>()) {
    Hash->Failed = !SodiumReady();
    // BLAKE2b mixes the digest length into its starting state, so the 64 here must match the
    // length given in Finish.
    if (!Hash->Failed && crypto_generichash_init(&Hash->Sodium, nullptr, 0, 64) != 0) {
        ReportFault("libsodium cannot start a BLAKE2b-512 digest");
        Hash->Failed = true;
    }
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::Update(std::span<const unsigned char> data) {
    if (!Hash->Failed) {
        crypto_generichash_update(&Hash->Sodium, data.data(), data.size());
    }
}

std::optional<Blake2b512Digest> Blake2b512::Finish() {
    if (Hash->Failed) {
        return std::nullopt;
    }
    Blake2b512Digest digest{};
    if (crypto_generichash_final(&Hash->Sodium, digest.data(), digest.size()) != 0) {
        ReportFault("libsodium cannot finish a BLAKE2b-512 digest");
        return std::nullopt;
    }
    return digest;
}

bool VerifyEd25519(std::span<const unsigned char, 64> signature, std::span<const unsigned char> message,
                   std::span<const unsigned char, 32> key) {
    return SodiumReady() &&
           crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

bool DecodeBase64(std::string_view text, std::span<unsigned char> output) {
    std::size_t decoded = 0;
    const char* end = nullptr;
    // No characters to ignore are named, so white space is refused. "QQ==" for a 2-byte output
    // decodes 1 byte and fails the count; unread trailing characters leave end short of the text's
    // end. A failure may leave output partly written.
    return SodiumReady() &&
           sodium_base642bin(output.data(), output.size(), text.data(), text.size(), nullptr, &decoded, &end,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           decoded == output.size() && end == text.data() + text.size();
}
