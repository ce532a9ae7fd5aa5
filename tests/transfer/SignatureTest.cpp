// Only a file signed by the update key is installed.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <limits>

#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Transfer.h"

namespace {

// Downloads a signed file from a loopback server into a folder that holds an old Brelvo.exe, and
// checks whether the new file takes its place or the old one stays. The fixtures write the served
// files and their .minisig signatures before the server starts, and the floor tests may also put a
// receipt, the signature of the installed release, beside the old file. A TestDownload is then run
// to its end, and its last event is compared with the content of the folder. Where a release must
// be refused on its signature alone, the server's log shows that the file itself was not
// requested.
class Signatures : public TransferTest {
protected:
    // Gives each variant its own folder with the same payload, then spoils the signature or the
    // file in one way, so a refusal can be put down to that one change. "missing" gets its payload
    // but no .minisig, so the server answers that request with an error status.
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        ASSERT_TRUE(Keys.isValid());
        // The second key pair lies in Keys, outside the folder that is served.
        const QString otherKey = MakeKeyPair(Keys.path());
        for (const char* variant : {"good", "trailing-empty-lines", "legacy", "other-key", "tampered-file", "relabelled",
                                    "tampered-comment", "missing", "garbage", "oversized"}) {
            ASSERT_TRUE(QDir(Served.path()).mkdir(variant));
            WriteFile(File(variant), Payload);
        }
        Sign(File("good"));
        Sign(File("trailing-empty-lines"));
        // Blank lines with mixed endings after a valid signature carry no data, so this variant
        // has to install just as "good" does.
        WriteFile(File("trailing-empty-lines") + ".minisig",
                  ReadFile(File("trailing-empty-lines") + ".minisig") + "\n\r\n\n");
        Signing legacy;
        legacy.Legacy = true;
        Sign(File("legacy"), legacy);
        Signing byOtherKey;
        byOtherKey.SecretKey = otherKey;
        Sign(File("other-key"), byOtherKey);

        QByteArray changed = Payload;
        changed[1000] = static_cast<char>(changed[1000] ^ 1);
        // Signing must come before the overwrite: the signature covers Payload, while the file
        // served differs from it in the lowest bit of byte 1000 and keeps its length.
        Sign(File("tampered-file"));
        WriteFile(File("tampered-file"), changed);

        // A prehashed signature relabelled as legacy, served with the hash it
        // signs in place of the file: the algorithm bytes are not signed.
        Sign(File("relabelled"));
        // The first line of a minisign file is the untrusted comment and the second the base64
        // signature, which begins with two algorithm bytes: "ED" for prehashed, "Ed" for legacy.
        QList<QByteArray> lines = ReadFile(File("relabelled") + ".minisig").split('\n');
        QByteArray signatureBytes = QByteArray::fromBase64(lines[1]);
        // If the tool signed in the legacy form by default, the change below would relabel nothing
        // and the case would prove nothing, so the setup stops here.
        ASSERT_EQ(signatureBytes.left(2), "ED");
        signatureBytes[1] = 'd';
        lines[1] = signatureBytes.toBase64();
        WriteFile(File("relabelled") + ".minisig", lines.join('\n'));
        WriteFile(File("relabelled"), QCryptographicHash::hash(Payload, QCryptographicHash::Blake2b_512));

        Sign(File("tampered-comment"));
        QByteArray signature = ReadFile(File("tampered-comment") + ".minisig");
        // A later timestamp, as one replaying an old release would want.
        ASSERT_TRUE(signature.contains("\ntrusted comment: timestamp:"));
        // Puts a 9 in front of the digits, so that 1700000000 would become 91700000000. The
        // signature over the file still matches; the second one, which covers the trusted comment,
        // no longer does. The assertion above makes sure there is something to replace.
        signature.replace("\ntrusted comment: timestamp:", "\ntrusted comment: timestamp:9");
        WriteFile(File("tampered-comment") + ".minisig", signature);

        WriteFile(File("garbage") + ".minisig", "untrusted comment: nothing\nthis is not a signature\n");

        Sign(File("oversized"));
        // The signature at the front is still valid, and a few empty lines after one are accepted,
        // so it is the 8192 bytes of padding that make this a refusal.
        WriteFile(File("oversized") + ".minisig",
                  ReadFile(File("oversized") + ".minisig") + QByteArray(8192, '\n'));
    }

    QString File(const char* variant) const { return Served.filePath(QStringLiteral("%1/Brelvo.exe").arg(variant)); }

    QTemporaryDir Served;
    QTemporaryDir Keys;
    // Set when the fixture is built, before SetUp, so all variants are made from the same bytes.
    // Its 204800 bytes leave room for the change at byte 1000.
    const QByteArray Payload = RandomContent(200 * 1024);
};

TEST_F(Signatures, ASignatureOfTheKeyInstallsTheFile) {
    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);
    for (const char* variant : {"good", "trailing-empty-lines"}) {
        SCOPED_TRACE(variant);
        // The round before has installed Payload, so the old content is put back; otherwise the
        // second round could pass without installing anything. The receipt that round left signs
        // Payload and not the restored file, so it sets no floor for this one.
        WriteFile(FilePath(), OldContent);
        TestDownload download(server.Url(QStringLiteral("/%1/Brelvo.exe").arg(variant)), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(FilePath()), Payload);
    }
}

// The rounds share one folder and nothing is restored between them, because no case may change it.
// The check at the end of each round also wants the old file to be alone there, so a receipt or a
// staging file left behind fails the variant that left it.
TEST_F(Signatures, AnythingElseInstallsNothing) {
    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);
    const struct {
        const char* Variant;
        // A signature that cannot be fetched is told apart from one that was fetched and found
        // wrong: only "missing" expects the server's status as the reason.
        TransferFailure Failure;
    } cases[] = {
        {"legacy", FailureVerification},           {"relabelled", FailureVerification},
        {"other-key", FailureVerification},        {"tampered-file", FailureVerification},
        {"tampered-comment", FailureVerification}, {"missing", FailureServerStatus},
        {"garbage", FailureVerification},          {"oversized", FailureVerification},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Variant);
        TestDownload download(server.Url(QStringLiteral("/%1/Brelvo.exe").arg(testCase.Variant)), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Failed);
        EXPECT_EQ(download.LastValue(), testCase.Failure);
        ExpectOldFileUntouched();
    }
}

// The trusted comment names the file and its time, and the receipt of the
// release installed last sets the earliest time accepted.
// OfAnotherRelease: of the key, but of a file other than the one installed.
enum class Receipt { None, OfTheKey, Tampered, OfAnotherKey, OfAnotherFile, OfAnotherRelease };

// One release on offer and the receipt it meets. The comment is signed as it stands with the
// trusted key, so the signature is valid in every case and only the fields of the comment and the
// receipt decide.
struct StampCase {
    const char* Name;
    const char* Comment;
    Receipt Kept;
    // 0: installs.
    TransferFailure Failure;
};

// GoogleTest finds this by the type of its argument and prints the comment in a failure, in place
// of the raw bytes of the struct.
void PrintTo(const StampCase& testCase, std::ostream* stream) { *stream << testCase.Comment; }

// The receipt, when there is one, was signed at 2000.
class ReleaseStamps : public TransferTest, public ::testing::WithParamInterface<StampCase> {
protected:
    // Signs the receipt on a copy of the old file in Keys and copies only the finished signature
    // next to the installed file. The folder under test thus holds no more than the case asks for.
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        ASSERT_TRUE(Keys.isValid());
        const QString receiptPath = FilePath() + ".minisig";
        const QString old = Keys.filePath("Brelvo.exe");
        WriteFile(old, OldContent);
        Signing receipt;
        receipt.TrustedComment = "timestamp:2000\tfile:Brelvo.exe\thashed";
        if (GetParam().Kept == Receipt::OfAnotherKey) {
            receipt.SecretKey = MakeKeyPair(Keys.path());
        }
        if (GetParam().Kept == Receipt::OfAnotherFile) {
            receipt.TrustedComment = "timestamp:2000\tfile:Other.exe\thashed";
        }
        if (GetParam().Kept == Receipt::OfAnotherRelease) {
            // The receipt is now valid for these longer bytes, while the installed file keeps
            // OldContent, so the two do not belong together.
            WriteFile(old, OldContent + "of the release after it");
        }
        if (GetParam().Kept != Receipt::None) {
            Sign(old, receipt);
            // Stays empty when the case has no receipt; the test reads that as the sign that none
            // was there before the download.
            KeptReceipt = ReadFile(old + ".minisig");
            if (GetParam().Kept == Receipt::Tampered) {
                KeptReceipt.replace("timestamp:2000", "timestamp:1000");
            }
            WriteFile(receiptPath, KeptReceipt);
        }
        WriteFile(Served.filePath("Brelvo.exe"), Payload);
        Signing served;
        served.TrustedComment = QString::fromUtf8(GetParam().Comment);
        Sign(Served.filePath("Brelvo.exe"), served);
    }

    QTemporaryDir Served;
    QTemporaryDir Keys;
    QByteArray KeptReceipt;
    const QByteArray Payload = RandomContent(100 * 1024);
};

// GoogleTest takes only letters, digits and underscores in these names and wants each to be unique
// within the suite.
std::string StampCaseName(const ::testing::TestParamInfo<StampCase>& info) { return info.param.Name; }

TEST_P(ReleaseStamps, DecideBeforeTheFileIsFetched) {
    FaultServer server(Served.filePath("Brelvo.exe"), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    TestDownload download(server.Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    QStringList entries{"Brelvo.exe"};
    // A receipt is expected if one was there before, which a refusal leaves in place, or if the
    // release went in, which brings its own. The name with the suffix sorts after the plain one,
    // as FolderEntries gives them.
    if (!KeptReceipt.isEmpty() || GetParam().Failure == 0) {
        entries << "Brelvo.exe.minisig";
    }
    EXPECT_EQ(FolderEntries(Folder.path()), entries);
    if (GetParam().Failure == 0) {
        EXPECT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(FilePath()), Payload);
        // The signature that was served becomes the new receipt, byte for byte, and replaces the
        // one kept before.
        EXPECT_EQ(ReadFile(FilePath() + ".minisig"), ReadFile(Served.filePath("Brelvo.exe.minisig")));
        return;
    }
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), GetParam().Failure);
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
    if (!KeptReceipt.isEmpty()) {
        EXPECT_EQ(ReadFile(FilePath() + ".minisig"), KeptReceipt);
    }
    // One request, for the signature alone: the refusal came before any of the file was asked for.
    EXPECT_EQ(server.Requests(), QStringList{"GET /ok/Brelvo.exe.minisig Range=-"});
}

// With a valid receipt of 2000, a release of 1999 is refused, while 2000 itself and 2001 go in, so
// the floor is inclusive. The fields may come in either order, as the case of 2001 shows, but a
// file or timestamp field that is absent or doubled is refused even where one of the two would do.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ReleaseStamps,
    ::testing::Values(
        StampCase{"AnotherFile", "timestamp:3000\tfile:Other.exe\thashed", Receipt::None, FailureVerification},
        StampCase{"NoFile", "timestamp:3000\thashed", Receipt::None, FailureVerification},
        StampCase{"NoTimestamp", "file:Brelvo.exe\thashed", Receipt::None, FailureVerification},
        StampCase{"SignedTimestamp", "timestamp:+3000\tfile:Brelvo.exe\thashed", Receipt::None,
                  FailureVerification},
        StampCase{"TwoFiles", "timestamp:3000\tfile:Brelvo.exe\tfile:Other.exe", Receipt::None,
                  FailureVerification},
        // Neither the first nor the last of two fields counts.
        StampCase{"TwoFilesTheLastRight", "timestamp:3000\tfile:Other.exe\tfile:Brelvo.exe", Receipt::None,
                  FailureVerification},
        StampCase{"TwoTimestampsTheLastLater", "timestamp:1999\tfile:Brelvo.exe\ttimestamp:3000",
                  Receipt::OfTheKey, FailureVerification},
        StampCase{"TwoTimestampsTheFirstLater", "timestamp:3000\tfile:Brelvo.exe\ttimestamp:1999",
                  Receipt::OfTheKey, FailureVerification},
        // The name exactly, in its case.
        StampCase{"ALongerName", "timestamp:3000\tfile:Brelvo.exe.old\thashed", Receipt::None, FailureVerification},
        StampCase{"AShorterName", "timestamp:3000\tfile:Brelvo.ex\thashed", Receipt::None, FailureVerification},
        StampCase{"TheNameInAnotherCase", "timestamp:3000\tfile:brelvo.exe\thashed", Receipt::None,
                  FailureVerification},
        StampCase{"NoReceiptNoFloor", "timestamp:1\tfile:Brelvo.exe\thashed", Receipt::None, {}},
        StampCase{"OlderThanTheReceipt", "timestamp:1999\tfile:Brelvo.exe\thashed", Receipt::OfTheKey,
                  FailureOlderRelease},
        StampCase{"AsOldAsTheReceipt", "timestamp:2000\tfile:Brelvo.exe\thashed", Receipt::OfTheKey, {}},
        StampCase{"NewerThanTheReceipt", "file:Brelvo.exe\ttimestamp:2001", Receipt::OfTheKey, {}},
        // Whoever could alter the receipt could remove it: no floor.
        StampCase{"OlderThanATamperedReceipt", "timestamp:1999\tfile:Brelvo.exe\thashed", Receipt::Tampered, {}},
        StampCase{"OlderThanAReceiptOfAnotherKey", "timestamp:1999\tfile:Brelvo.exe\thashed",
                  Receipt::OfAnotherKey, {}},
        StampCase{"OlderThanAReceiptOfAnotherFile", "timestamp:1999\tfile:Brelvo.exe\thashed",
                  Receipt::OfAnotherFile, {}},
        // The receipt went in, its file did not: the installed file is older.
        StampCase{"OlderThanAReceiptOfAnotherRelease", "timestamp:1999\tfile:Brelvo.exe\thashed",
                  Receipt::OfAnotherRelease, {}}),
    StampCaseName);

// A receipt signed ahead of this computer's clock, the release on offer
// signed now.
struct AheadCase {
    const char* Name;
    // The receipt's timestamp: seconds from now, or unix seconds.
    std::int64_t Receipt;
    // True adds Receipt to the current time; false signs it as it stands, so the largest 64-bit
    // value can be used without overflowing the sum.
    bool FromNow;
    // 0: installs.
    TransferFailure Failure;
};

void PrintTo(const AheadCase& testCase, std::ostream* stream) { *stream << testCase.Name; }

// A receipt and a release of comments of the test's.
class Floors : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        ASSERT_TRUE(Kept.isValid());
    }

    // The old file's receipt, signed with this comment.
    void KeepReceipt(const QString& comment) {
        // Signed in Kept, so that only the receipt is copied into the folder under test; the old
        // file there is not written again.
        const QString old = Kept.filePath("Brelvo.exe");
        WriteFile(old, OldContent);
        Sign(old, Signing{.TrustedComment = comment});
        WriteFile(FilePath() + ".minisig", ReadFile(old + ".minisig"));
    }

    // Must run before the server and the download start: it writes the payload and, beside it, the
    // .minisig that FaultServer hands out.
    void Serve(const QString& comment) {
        WriteFile(Served.filePath("Brelvo.exe"), Payload);
        Sign(Served.filePath("Brelvo.exe"), Signing{.TrustedComment = comment});
    }

    QTemporaryDir Served;
    QTemporaryDir Kept;
    const QByteArray Payload = RandomContent(100 * 1024);
};

class AheadReceipts : public Floors, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(AheadReceipts, SetAFloorOnlyWithinADay) {
    // Read once for both timestamps, so that their distance is exactly the one the case names,
    // however long the signing takes.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const AheadCase& testCase = GetParam();
    KeepReceipt(QString("timestamp:%1\tfile:Brelvo.exe\thashed").arg(testCase.FromNow ? now + testCase.Receipt
                                                                                   : testCase.Receipt));
    Serve(QString("timestamp:%1\tfile:Brelvo.exe\thashed").arg(now));
    FaultServer server(Served.filePath("Brelvo.exe"), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    TestDownload download(server.Url("/ok/Brelvo.exe"), Folder.path());
    // Capturing starts before the download, so that what the library says about the receipt is
    // caught, and ends only after the last event.
    CapturedStderr said;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const std::string told = said.Finish();
    if (testCase.Failure == 0) {
        EXPECT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(FilePath()), Payload);
        EXPECT_NE(told.find("more than a day ahead of this computer's clock; no release floor"), std::string::npos)
            << told;
        return;
    }
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), testCase.Failure);
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
}

// A day is 86400 seconds. A receipt 82800 ahead still sets a floor, and a release signed now lies
// below it and is refused. One 87000 ahead sets none, and its 600 seconds to spare keep it over
// the limit while the test signs its files and starts the server.
INSTANTIATE_TEST_SUITE_P(
    Transfer, AheadReceipts,
    ::testing::Values(AheadCase{"AnHourAhead", 3600, true, FailureOlderRelease},
                      AheadCase{"WithinTheDay", 23 * 3600, true, FailureOlderRelease},
                      AheadCase{"JustOverADay", 24 * 3600 + 600, true, {}},
                      AheadCase{"FarFuture", 9999999999, false, {}},
                      AheadCase{"LargestTimestamp", std::numeric_limits<std::int64_t>::max(), false, {}}),
    [](const ::testing::TestParamInfo<AheadCase>& info) { return info.param.Name; });

// The floor of a first update, 2000 here, as the build's trust sets it.
struct FirstUpdateCase {
    const char* Name;
    // The receipt's trusted comment; none when empty.
    const char* Receipt;
    // The trusted comment of the release on offer, signed as it stands.
    const char* Release;
    // 0: installs.
    TransferFailure Failure;
};

void PrintTo(const FirstUpdateCase& testCase, std::ostream* stream) { *stream << testCase.Name; }

class FirstUpdateFloor : public Floors, public ::testing::WithParamInterface<FirstUpdateCase> {};

TEST_P(FirstUpdateFloor, IsTheFloorWhereNoReceiptSetsALaterOne) {
    const FirstUpdateCase& testCase = GetParam();
    if (*testCase.Receipt != '\0') {
        KeepReceipt(QString::fromUtf8(testCase.Receipt));
    }
    Serve(QString::fromUtf8(testCase.Release));
    FaultServer server(Served.filePath("Brelvo.exe"), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    TestDownload download(server.Url("/ok/Brelvo.exe"), Folder.path());
    // Passes 2000 as the floor for a first update, in place of the one in the build's trust.
    ASSERT_EQ(download.Start(2000), 0);
    ASSERT_TRUE(download.WaitForEnd());
    if (testCase.Failure == 0) {
        EXPECT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(FilePath()), Payload);
        return;
    }
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), testCase.Failure);
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
    EXPECT_EQ(server.Requests(), QStringList{"GET /ok/Brelvo.exe.minisig Range=-"});
}

// The later of the two floors holds. After a receipt of 1500 a release of 1800 is still below 2000
// and refused; after one of 2500 a release of 2200 is refused although it is past 2000. A receipt
// far ahead of the clock drops out and leaves 2000, so 1999 is refused and 2001 goes in.
INSTANTIATE_TEST_SUITE_P(
    Transfer, FirstUpdateFloor,
    ::testing::Values(
        FirstUpdateCase{"OlderWithoutAReceipt", "", "timestamp:1999\tfile:Brelvo.exe\thashed", FailureOlderRelease},
        FirstUpdateCase{"AsOldWithoutAReceipt", "", "timestamp:2000\tfile:Brelvo.exe\thashed", {}},
        FirstUpdateCase{"OlderAfterAnOlderReceipt", "timestamp:1500\tfile:Brelvo.exe\thashed",
                        "timestamp:1800\tfile:Brelvo.exe\thashed", FailureOlderRelease},
        FirstUpdateCase{"OlderThanALaterReceipt", "timestamp:2500\tfile:Brelvo.exe\thashed",
                        "timestamp:2200\tfile:Brelvo.exe\thashed", FailureOlderRelease},
        FirstUpdateCase{"OlderAfterAReceiptAheadOfTheClock", "timestamp:9999999999\tfile:Brelvo.exe\thashed",
                        "timestamp:1999\tfile:Brelvo.exe\thashed", FailureOlderRelease},
        FirstUpdateCase{"AfterAReceiptAheadOfTheClock", "timestamp:9999999999\tfile:Brelvo.exe\thashed",
                        "timestamp:2001\tfile:Brelvo.exe\thashed", {}}),
    [](const ::testing::TestParamInfo<FirstUpdateCase>& info) { return info.param.Name; });

}  // namespace
