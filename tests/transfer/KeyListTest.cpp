// A build that trusts the update key and the one before it: a signature's
// key id chooses the key, for the release on offer and for the receipt.
#include <QDateTime>
#include <QFile>

#include "FaultServerTest.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Transfer.h"
#include "transfer/trust/Signature.h"

namespace {

// The key id a minisign .pub file names in its first line.
QString KeyIdOf(const QString& secretKey) {
    QString publicKey = secretKey;
    publicKey.replace(QStringLiteral(".key"), QStringLiteral(".pub"));
    const QByteArray firstLine = ReadFile(publicKey).split('\n').value(0);
    return QString::fromLatin1(firstLine.mid(firstLine.lastIndexOf(' ') + 1));
}

struct KeyCase {
    const char* Name;
    // The secret key that signed the release on offer, and how many seconds
    // before now.
    const char* ReleaseKey;
    std::int64_t ReleaseAge;
    // The same of the receipt of the release installed last; none when null.
    const char* ReceiptKey;
    std::int64_t ReceiptAge;
    // 0: installs.
    TransferFailure Failure;
    // On stderr, followed by the key id of the release's signer, or of the
    // receipt's signer when the release installs; "" for nothing.
    const char* Said;
};

void PrintTo(const KeyCase& testCase, std::ostream* stream) { *stream << testCase.Name; }

class KeyList : public TransferTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        ASSERT_TRUE(Kept.isValid());
    }

    static QString Comment(std::int64_t age) {
        return QString("timestamp:%1\tfile:Brelvo.exe\thashed").arg(QDateTime::currentSecsSinceEpoch() - age);
    }

    QTemporaryDir Served;
    QTemporaryDir Kept;
    const QByteArray Payload = RandomContent(100 * 1024);
};

TEST_P(KeyList, TheKeyIdChoosesTheKey) {
    const KeyCase& testCase = GetParam();
    WriteFile(Served.filePath("Brelvo.exe"), Payload);
    Sign(Served.filePath("Brelvo.exe"), {.SecretKey = testCase.ReleaseKey, .TrustedComment = Comment(testCase.ReleaseAge)});
    QByteArray receipt;
    if (testCase.ReceiptKey != nullptr) {
        WriteFile(Kept.filePath("Brelvo.exe"), OldContent);
        Sign(Kept.filePath("Brelvo.exe"), {.SecretKey = testCase.ReceiptKey, .TrustedComment = Comment(testCase.ReceiptAge)});
        receipt = ReadFile(Kept.filePath("Brelvo.exe.minisig"));
        WriteFile(FilePath() + ".minisig", receipt);
    }
    FaultServer server(Served.filePath("Brelvo.exe"), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);

    TestDownload download(server.Url("/ok/Brelvo.exe"), Folder.path());
    CapturedStderr said;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const std::string told = said.Finish();

    if (*testCase.Said != '\0') {
        const char* signer = testCase.Failure == 0 ? testCase.ReceiptKey : testCase.ReleaseKey;
        const std::string expected = testCase.Said + KeyIdOf(signer).toStdString();
        EXPECT_NE(told.find(expected), std::string::npos) << told;
    }
    if (testCase.Failure == 0) {
        EXPECT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(FilePath()), Payload);
        EXPECT_EQ(ReadFile(FilePath() + ".minisig"), ReadFile(Served.filePath("Brelvo.exe.minisig")));
        return;
    }
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), testCase.Failure);
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
    if (!receipt.isEmpty()) {
        EXPECT_EQ(ReadFile(FilePath() + ".minisig"), receipt);
    }
    // Refused before the file.
    EXPECT_EQ(server.Requests(), QStringList{"GET /ok/Brelvo.exe.minisig Range=-"});
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, KeyList,
    ::testing::Values(
        KeyCase{"TheFirstListedKey", TEST_SECRET_KEY, 0, nullptr, 0, {}, ""},
        KeyCase{"TheSecondListedKey", TEST_PREVIOUS_KEY, 0, nullptr, 0, {}, ""},
        KeyCase{"AnUnlistedKeyIsRefusedBeforeTheFile", TEST_DROPPED_KEY, 0, nullptr, 0, FailureVerification,
                "the update is signed by the key "},
        // The floor survives the rotation: an older release of the new key
        // does not install.
        KeyCase{"AReceiptOfThePreviousKeyKeepsItsFloor", TEST_SECRET_KEY, 2000, TEST_PREVIOUS_KEY, 1000,
                FailureOlderRelease, ""},
        KeyCase{"AReceiptOfADroppedKeySetsNoFloor", TEST_SECRET_KEY, 2000, TEST_DROPPED_KEY, 1000, {},
                "Brelvo.exe.minisig is signed by the key "}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.Name; });

// A list as the build settings hold it: its entries are keys, separated by
// commas, at most three with distinct ids.
TEST(KeyLists, ReadOnlyUpToThreeKeysWithDistinctIds) {
    const auto line = [](const char* secretKey) {
        QString publicKey = QString::fromUtf8(secretKey);
        publicKey.replace(QStringLiteral(".key"), QStringLiteral(".pub"));
        return ReadFile(publicKey).split('\n').value(1);
    };
    const QByteArray current = line(TEST_SECRET_KEY);
    const QByteArray previous = line(TEST_PREVIOUS_KEY);
    const QByteArray dropped = line(TEST_DROPPED_KEY);
    // Another key under the id of the current one.
    QByteArray bytes = QByteArray::fromBase64(current);
    bytes[20] = static_cast<char>(bytes[20] ^ 1);
    const QByteArray sameId = bytes.toBase64();
    const struct {
        QByteArray List;
        std::size_t Keys;  // 0: refused
    } cases[] = {
        {current, 1},
        {current + "," + previous, 2},
        {current + "," + previous + "," + dropped, 3},
        {current + "," + previous + "," + dropped + "," + sameId, 0},
        {current + "," + sameId, 0},
        {current + ",", 0},
        {"," + current, 0},
        {current + ", " + previous, 0},
        {current + ";" + previous, 0},
        {"", 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.List.toStdString());
        const std::optional<std::vector<PublicKey>> keys = ReadPublicKeys(testCase.List.toStdString());
        if (testCase.Keys == 0) {
            EXPECT_FALSE(keys);
            continue;
        }
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->size(), testCase.Keys);
    }
}

}  // namespace

// Ids are printed as minisign prints them in a .pub file's first line, so a
// maker can match the two: a little-endian number without leading zeros.
TEST(KeyLists, IdsReadAsMinisignPrintsThem) {
    const struct {
        std::array<unsigned char, 8> Id;
        const char* Text;
    } cases[] = {
        {{0xF1, 0x2A, 0x8F, 0x49, 0x19, 0x9E, 0x52, 0x02}, "2529E19498F2AF1"},
        {{0xBC, 0x28, 0xF3, 0x49, 0x02, 0xEA, 0xA5, 0x18}, "18A5EA0249F328BC"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(KeyIdText(testCase.Id), testCase.Text);
    }
}
