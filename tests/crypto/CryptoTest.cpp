// The signature check's primitives, against the implementation this program
// links; every implementation runs the same cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "transfer/trust/Crypto.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two digits for each byte, so "ba80" gives 0xba and 0x80; a single digit left at the end is
// dropped.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Hashes data in one piece. A hash that fails gives no bytes, which cannot equal a 64-byte
// expected digest, so the failure shows in the comparison.
Bytes Digest(std::span<const unsigned char> data) {
    Blake2b512 hash;
    hash.Update(data);
    const std::optional<Blake2b512Digest> digest = hash.Finish();
    return digest ? Bytes(digest->begin(), digest->end()) : Bytes();
}

struct DigestCase {
    const char* Name;
    const char* Input;
    const char* Digest;
};

// GoogleTest finds this by argument type and prints the case's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.Name; }

// RFC 7693, appendix A ("abc"), and the digest of nothing.
const DigestCase DigestCases[] = {
    {"Abc", "abc",
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
    {"Empty", "",
     "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
};

class Blake2b512Vectors : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Blake2b512Vectors, GiveTheKnownDigest) {
    EXPECT_EQ(Digest(AsBytes(GetParam().Input)), FromHex(GetParam().Digest));
}

// The name becomes the end of the test's own name, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Known, Blake2b512Vectors, ::testing::ValuesIn(DigestCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Blake2b512, FedInUnevenPiecesEqualsFedAtOnce) {
    // 3146061 bytes: whole 128-byte blocks and 77 bytes more, so that the last block is a partial
    // one.
    Bytes data(3 * 1024 * 1024 + 333);
    for (std::size_t index = 0; index < data.size(); ++index) {
        // Takes bits 13 to 20 of the product, which makes neighbouring blocks differ. With one
        // value throughout, pieces hashed in the wrong order would give the same digest.
        data[index] = static_cast<unsigned char>(index * 2654435761u >> 13);
    }
    // Around the 128-byte block, empty pieces among them.
    const std::size_t pieces[] = {1, 127, 128, 129, 0, 255, 256, 4096, 0, 65537, 1 << 20};
    Blake2b512 hash;
    std::span<const unsigned char> rest(data);
    for (std::size_t turn = 0; !rest.empty(); ++turn) {
        // One round of the sizes is 1119105 bytes. The third round therefore reaches its largest
        // piece with only 837322 bytes left, and the minimum cuts it to that. An empty piece
        // leaves the rest as it is, but the turn still moves on.
        const std::size_t size = std::min(pieces[turn % std::size(pieces)], rest.size());
        hash.Update(rest.first(size));
        rest = rest.subspan(size);
    }
    const std::optional<Blake2b512Digest> streamed = hash.Finish();
    ASSERT_TRUE(streamed);
    EXPECT_EQ(Bytes(streamed->begin(), streamed->end()), Digest(data));
    // Guards against a digest that ignores the tail: one byte less must change it.
    EXPECT_NE(Digest(data), Digest(std::span(data).first(data.size() - 1)));
}

// A key pair and a prehashed signature made by the real minisign.
class MinisignSignature : public ::testing::Test {
protected:
    // Runs once for each suite, so also for TamperedSignature, which inherits it and gets a new
    // key pair in the same static members. An assertion that fails here returns early and leaves
    // the later members unfilled.
    static void SetUpTestSuite() {
        char folder[] = "/tmp/crypto-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        Folder = folder;
        Message = AsBytes("Brelvo 2.0, as minisign signs it\n");
        // The stream is a temporary, closed at the end of this statement, so the whole message is
        // on disk before minisign reads it.
        std::ofstream(Folder / "Brelvo.exe", std::ios::binary)
            .write(reinterpret_cast<const char*>(Message.data()), static_cast<std::streamsize>(Message.size()));
        const std::string key = (Folder / "key").string();
        // Makes a key pair without a password, which would otherwise be prompted for, and signs
        // only if that succeeded. Standard output is dropped, while errors stay visible.
        const std::string commands = std::string(MINISIGN) + " -G -W -p " + key + ".pub -s " + key + ".key >/dev/null && " +
                                     MINISIGN + " -S -s " + key + ".key -m " + (Folder / "Brelvo.exe").string() +
                                     " -t 'Brelvo test' >/dev/null";
        ASSERT_EQ(std::system(commands.c_str()), 0) << commands;

        const std::vector<std::string> keyLines = Lines(Folder / "key.pub");
        const std::vector<std::string> signatureLines = Lines(Folder / "Brelvo.exe.minisig");
        ASSERT_EQ(keyLines.size(), 2u);
        ASSERT_EQ(signatureLines.size(), 4u);
        // "Ed", key id, key; "ED" (prehashed), key id, signature.
        ASSERT_TRUE(DecodeBase64(keyLines[1], KeyLine));
        // The arrays have the exact sizes of the records, 2 + 8 + 32 = 42 and 2 + 8 + 64 = 74
        // bytes, since the decoder refuses a text of another length.
        ASSERT_TRUE(DecodeBase64(signatureLines[1], SignatureLine));
        ASSERT_TRUE(DecodeBase64(signatureLines[3], GlobalSignature));
        // The tests verify against the BLAKE2b digest of the message, which is what a prehashed
        // signature covers; one of the "Ed" kind covers the message itself.
        ASSERT_EQ(std::string(SignatureLine.begin(), SignatureLine.begin() + 2), "ED");
        // The second signature covers the comment without this prefix, so it has to go before the
        // check.
        TrustedComment = signatureLines[2].substr(std::string_view("trusted comment: ").size());
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(Folder); }

    // A file that cannot be opened gives no lines, which the callers' checks of the count turn
    // into a failure.
    static std::vector<std::string> Lines(const std::filesystem::path& file) {
        std::ifstream input(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(input, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Skips the 2-byte algorithm and the 8-byte key id. The spans point into the shared arrays, so
    // a test that alters bytes must work on copies.
    static std::span<unsigned char, 32> Key() { return std::span(KeyLine).subspan<10, 32>(); }
    static std::span<unsigned char, 64> FileSignature() { return std::span(SignatureLine).subspan<10, 64>(); }

    static inline std::filesystem::path Folder;
    static inline Bytes Message;
    static inline std::array<unsigned char, 42> KeyLine{};
    static inline std::array<unsigned char, 74> SignatureLine{};
    static inline std::array<unsigned char, 64> GlobalSignature{};
    static inline std::string TrustedComment;
};

TEST_F(MinisignSignature, VerifiesOverTheFilesDigestAndTheTrustedComment) {
    EXPECT_TRUE(VerifyEd25519(FileSignature(), Digest(Message), Key()));
    // The second signature is made over the 64 bytes of the first, followed by the comment, which
    // ties the two together.
    Bytes signedPart(FileSignature().begin(), FileSignature().end());
    signedPart.insert(signedPart.end(), TrustedComment.begin(), TrustedComment.end());
    EXPECT_TRUE(VerifyEd25519(GlobalSignature, signedPart, Key()));
}

enum class Tampered { Message, Signature, Key };

// Byte is an index into the chosen part: below 64 for the message, which stands for its digest,
// and for the signature, below 32 for the key. In a signature R fills bytes 0 to 31 and S the
// rest.
struct TamperCase {
    const char* Name;
    Tampered What;
    std::size_t Byte;
};

void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.Name; }

const TamperCase TamperCases[] = {
    {"MessageFirstByte", Tampered::Message, 0},
    {"MessageLastByte", Tampered::Message, 63},
    {"SignatureR", Tampered::Signature, 5},
    {"SignatureS", Tampered::Signature, 40},
    {"KeyFirstByte", Tampered::Key, 0},
    {"KeyLastByte", Tampered::Key, 31},
};

class TamperedSignature : public MinisignSignature, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperedSignature, DoesNotVerify) {
    Bytes message = Digest(Message);
    std::array<unsigned char, 64> signature{};
    std::array<unsigned char, 32> key{};
    std::copy(FileSignature().begin(), FileSignature().end(), signature.begin());
    std::copy(Key().begin(), Key().end(), key.begin());
    // The untouched copies must verify first; otherwise the refusal below would prove nothing
    // about the changed bit.
    ASSERT_TRUE(VerifyEd25519(signature, message, key));

    const TamperCase& tamper = GetParam();
    // A reference, so that the flip below changes the chosen array itself and not a copy of its
    // byte.
    unsigned char& byte = tamper.What == Tampered::Message     ? message[tamper.Byte]
                          : tamper.What == Tampered::Signature ? signature[tamper.Byte]
                                                               : key[tamper.Byte];
    byte ^= 0x01;
    EXPECT_FALSE(VerifyEd25519(signature, message, key));
}

INSTANTIATE_TEST_SUITE_P(OneBit, TamperedSignature, ::testing::ValuesIn(TamperCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Text is a view with its own length, so that a case can hold a NUL; Size is the length asked of
// the decoder, not always the one the text has.
struct Base64Case {
    const char* Name;
    std::string_view Text;
    std::size_t Size;
    const char* Decoded;  // null: refused
};

void PrintTo(const Base64Case& c, std::ostream* out) { *out << c.Name; }

using namespace std::string_view_literals;

// The leftover cases differ from valid ones only in bits that padding makes unused. "TWE=" carries
// 18 bits for 16, and E ends in 00; F ends in 01, so "TWF=" must be refused although it would also
// give "Ma".
const Base64Case Base64Cases[] = {
    {"ThreeBytes", "TWFu", 3, "Man"},
    {"TwoBytesOnePad", "TWE=", 2, "Ma"},
    {"OneByteTwoPads", "TQ==", 1, "M"},
    {"TwoBlocks", "TWFuTWE=", 5, "ManMa"},
    {"EveryCharacter", "+/+/", 3, "\xfb\xff\xbf"},
    {"LongerThanWanted", "TWFu", 2, nullptr},
    {"ShorterThanWanted", "TWE=", 3, nullptr},
    {"LengthNotFourFold", "TWFuT", 3, nullptr},
    {"PaddingLeftOut", "TWE", 2, nullptr},
    {"UrlAlphabet", "TW-_", 3, nullptr},
    {"Space", "TW u", 3, nullptr},
    {"LeadingSpace", " TWFu", 3, nullptr},
    {"TrailingNewline", "TWFu\n", 3, nullptr},
    {"TrailingGarbage", "TWE=TWFu", 2, nullptr},
    {"PaddingInside", "TW=u", 3, nullptr},
    {"PaddingOnly", "====", 1, nullptr},
    {"ThreePads", "T===", 1, nullptr},
    {"EmbeddedNul", "TW\0u"sv, 3, nullptr},
    {"LeftoverBitsAfterOnePad", "TWF=", 2, nullptr},
    {"LeftoverBitsAfterTwoPads", "TR==", 1, nullptr},
};

class Base64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64, DecodesOnlyTheCanonicalFormOfTheWantedSize) {
    const Base64Case& c = GetParam();
    // The decoder takes the wanted size from the output. The filler appears in none of the
    // expected results, so bytes left unwritten would show.
    Bytes output(c.Size, 0xee);
    const bool decoded = DecodeBase64(c.Text, output);
    if (c.Decoded == nullptr) {
        EXPECT_FALSE(decoded);
    } else {
        ASSERT_TRUE(decoded);
        EXPECT_EQ(output, AsBytes(c.Decoded));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64, ::testing::ValuesIn(Base64Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CryptoStarts, WithWhatTheCheckNeeds) { EXPECT_TRUE(CryptoStarts()); }

#ifdef CRYPTO_OPENSSL
// A configuration that activates only the null provider: libcrypto then
// offers neither algorithm, and says so when it is asked first.
TEST(CryptoStarts, NotWithoutAProviderOfItsAlgorithms) {
    const std::filesystem::path configuration =
        std::filesystem::temp_directory_path() / ("brelvo-null-provider-" + std::to_string(getpid()) + ".cnf");
    std::ofstream(configuration) << "openssl_conf = start\n[start]\nproviders = providers\n"
                                    "[providers]\nnull = null\n[null]\nactivate = 1\n";
    // This style starts the program anew for the child, which repeats the test up to the exit
    // check. Its libcrypto has thus not yet read a configuration, whereas a plain fork would
    // inherit what an earlier test had already initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is turned round: 0 means that CryptoStarts refused. The message on standard
    // error must match as well, and the variable is set in the child only.
    EXPECT_EXIT(
        {
            setenv("OPENSSL_CONF", configuration.c_str(), 1);
            std::exit(CryptoStarts() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "libcrypto cannot start");
    std::filesystem::remove(configuration);
}
#endif

}  // namespace
