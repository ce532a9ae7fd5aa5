// Servers that fail, and addresses that are refused.
#include <ifaddrs.h>
#include <net/if.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "FaultServerTest.h"
#include "TestEvents.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Transfer.h"

namespace {

// One row of the tables below. The strings are borrowed, so they must outlive the tests, as
// literals and the namespace-level TooLongName do.
struct Case {
    const char* Name;
    // A path on the fault server, or a whole address with %1 for its port.
    const char* Address;
    // The value expected with the Failed event. The ResumedFault rows have to fill it in too, but
    // their test expects success and does not compare it.
    TransferFailure Failure;
};

// Joins the fault server's fixture to a table row. The aliases of this class each give a suite
// name of their own, so every TEST_P group gets its own table while sharing this code.
class Fault : public FaultServerTest, public ::testing::WithParamInterface<Case> {
protected:
    QString Address() const {
        const QString address = QString::fromUtf8(GetParam().Address);
        // Escapes such as those in "/ok/%2e%2e" leave through this branch and do not reach arg(),
        // which would take "%2" for a place marker.
        if (address.startsWith('/')) {
            return Server->Url(address);
        }
        // The gopher row gets the server's port in place of %1. Addresses without the marker, the
        // empty one among them, are returned as they are, since arg() warns when it finds nothing
        // to replace.
        return address.contains("%1") ? address.arg(Server->Port()) : address;
    }
};

// Makes the last part of the test's name, as in
// Transfer/ServerFault.FailsAndLeavesTheOldFile/NotFound. GoogleTest wants these unique within a
// table and made of letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.Name; }

// GoogleTest finds this by the argument's type and shows the address where it would otherwise
// print the bytes of the struct.
void PrintTo(const Case& testCase, std::ostream* stream) { *stream << testCase.Address; }

using ServerFault = Fault;

// Whether this process sees no network but loopback, as in the namespace of
// its own that CTest runs the lookup test in.
bool OnlyLoopback() {
    ifaddrs* interfaces = nullptr;
    // If the interfaces cannot be listed, the answer is no, and the lookup test is skipped instead
    // of sending a query off the machine.
    if (getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool only = true;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An interface that is down does not count, as nothing can leave through it. One with
        // several addresses is listed several times, which does not change the result.
        only = only && ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0);
    }
    // getifaddrs allocates the list, and the caller has to free it.
    freeifaddrs(interfaces);
    return only;
}

TEST_F(FaultServerTest, RetriesANameThatDoesNotResolve) {
    if (!OnlyLoopback()) {
        GTEST_SKIP() << "the lookup would ask the system's resolver, off this machine; CTest runs it without a network";
    }
    // The top-level domain "invalid" is reserved and has no names in it, so the lookup is bound to
    // fail.
    TestDownload download("http://brelvo-update.invalid/Brelvo.exe", Folder.path());
    download.Settings.Number28 = 1000;  // connect timeout, the lookup's too
    // Created before Start, so that the line of the first attempt is captured too.
    CapturedStderr said;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const QStringList lines = QString::fromStdString(said.Finish()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureNetwork);
    ExpectOldFileUntouched();
    // One line for each failed attempt, then the end: once, then again on
    // each of the record's two retries.
    const QStringList expected{3, "an attempt"};
    QStringList attempts;
    // The last line reports the end and is left out: three attempts give four lines, of which
    // mid(0, 3) keeps the first three.
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        // A line without the prefix is kept word for word, so that the comparison fails and shows
        // it.
        attempts << (line.startsWith("brelvo-upgrade: ") ? "an attempt" : line);
    }
    EXPECT_EQ(attempts.join('\n').toStdString(), expected.join('\n').toStdString()) << lines.join('\n').toStdString();
}

TEST_P(ServerFault, FailsAndLeavesTheOldFile) {
    TestDownload download(Address(), Folder.path());
    // Keeps the Stall row short, because its window has to pass again on each attempt.
    download.Settings.Number36 = 1000;  // stall timeout
    // Start accepts each address of this table, even the one that redirects to a file: address.
    // These faults show once the transfer is under way.
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), GetParam().Failure);
    ExpectOldFileUntouched();
}

// A body that ends early counts as incomplete, a connection that fails or stalls as a network
// fault, and an answer that is of no use as the server's status. A redirect to another scheme and
// a length beyond 32 bits are refused.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ServerFault,
    ::testing::Values(Case{"NotFound", "/status/404/Brelvo.exe", FailureServerStatus},
                      Case{"ServerError", "/status/500/Brelvo.exe", FailureServerStatus},
                      Case{"BodyShorterThanItsLength", "/short/Brelvo.exe", FailureIncomplete},
                      Case{"EmptyBody", "/empty/Brelvo.exe", FailureIncomplete},
                      Case{"Http09", "/http09/Brelvo.exe", FailureServerStatus},
                      Case{"ResetOnEveryAttempt", "/reset-always/Brelvo.exe", FailureNetwork},
                      Case{"Stall", "/stall/Brelvo.exe", FailureNetwork},
                      Case{"RedirectLoop", "/loop/Brelvo.exe", FailureServerStatus},
                      Case{"RedirectToAFile", "/redirect/Brelvo.exe?to=file:///etc/passwd", FailureRefused},
                      Case{"LengthBeyond32Bits", "/huge/Brelvo.exe", FailureRefused},
                      Case{"NobodyListens", "http://127.0.0.1:9/Brelvo.exe", FailureNetwork},
                      // Nothing whole was published.
                      Case{"NoSignature", "/unsigned/Brelvo.exe", FailureServerStatus},
                      Case{"SignatureGone", "/gone/Brelvo.exe", FailureServerStatus}),
    CaseName);

// A body is as long as its response announces, whatever the connection
// brings: bytes past that length, in the same write or after a pause, make
// the file incomplete rather than a file that fails its signature. The
// server keeps each connection open unless asked to close it.
struct LengthCase {
    const char* Name;
    const char* Path;
    bool Tls;
    std::int32_t Code;
    std::int32_t Value;
};

void PrintTo(const LengthCase& testCase, std::ostream* stream) {
    *stream << testCase.Path << (testCase.Tls ? " over https" : "");
}

class BodyLength : public FaultServerTest, public ::testing::WithParamInterface<LengthCase> {
protected:
    QStringList Tls() const override {
        if (!GetParam().Tls) {
            return {};
        }
        return {QStringLiteral(TEST_TLS "/trusted.pem"), QStringLiteral(TEST_TLS "/trusted.key")};
    }
};

TEST_P(BodyLength, IsTheLengthAnnounced) {
    TestDownload download(Server->Url(GetParam().Path), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), GetParam().Code);
    EXPECT_EQ(download.LastValue(), GetParam().Value);
    if (GetParam().Code == Finished) {
        ExpectInstalled();
    } else {
        ExpectOldFileUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, BodyLength,
    ::testing::Values(LengthCase{"Longer", "/longer/Brelvo.exe", false, Failed, FailureIncomplete},
                      LengthCase{"LongerAfterAPause", "/longer-later/Brelvo.exe", false, Failed, FailureIncomplete},
                      LengthCase{"Exact", "/ok/Brelvo.exe", false, Finished, 0},
                      LengthCase{"Shorter", "/short/Brelvo.exe", false, Failed, FailureIncomplete},
                      LengthCase{"ExactThenReset", "/reset-after-body/Brelvo.exe", false, Finished, 0},
                      // Ended by the stall timeout's silence, not retried.
                      LengthCase{"ExactOnAConnectionKeptOpen", "/kept-open/Brelvo.exe", false, Finished, 0},
                      LengthCase{"LongerOverHttps", "/longer/Brelvo.exe", true, Failed, FailureIncomplete},
                      LengthCase{"LongerAfterAPauseOverHttps", "/longer-later/Brelvo.exe", true, Failed,
                                 FailureIncomplete},
                      LengthCase{"ExactOverHttps", "/ok/Brelvo.exe", true, Finished, 0},
                      LengthCase{"ShorterOverHttps", "/short/Brelvo.exe", true, Failed, FailureIncomplete}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.Name); });

// Refused at once, not retried as a network fault.
TEST_F(FaultServerTest, RefusesHeadersTooLargeForAnyServer) {
    TestDownload download(Server->Url("/huge-headers/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureServerStatus);
    ExpectOldFileUntouched();
    // The space at the end of the filter leaves out the request for Brelvo.exe.minisig, so just
    // the attempts at the file are counted.
    EXPECT_EQ(Server->Requests().filter("GET /huge-headers/Brelvo.exe ").size(), 1)
        << Server->Requests().join('\n').toStdString();
}

// One attempt, which stalls after a quarter of the file: it fails once its
// stall window has passed without 1 KiB, and not long after.
TEST_F(FaultServerTest, ASingleStalledAttemptFailsWhenItsWindowHasPassed) {
    TestDownload download(Server->Url("/stall/Brelvo.exe"), Folder.path());
    download.Settings.Number20 = 0;     // no retry
    download.Settings.Number36 = 4000;  // stall timeout
    // The steady clock does not jump when the system's time is set, which could break either bound
    // below.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureNetwork);
    // An attempt given up before its window has passed would fail here. The upper bound lies below
    // 3 * 4000 = 12000 ms, so retries made in spite of the setting would exceed it.
    EXPECT_GE(took, std::chrono::milliseconds(4000));
    // Generous for a loaded machine, well short of three windows.
    EXPECT_LT(took, std::chrono::milliseconds(9000));
    ExpectOldFileUntouched();
}

using Trickle = Fault;

// A byte every 200 ms. Each attempt would last the 30 s the server trickles
// for, were it not failed as a stall.
TEST_P(Trickle, FailsAsAStallOnEveryAttempt) {
    QString address = Address();
    // Taken before the suffix is removed below, because this is the request to count. For the
    // Signature row it is "GET /trickle-signature/Brelvo.exe.minisig ". The space at the end keeps
    // "/trickle/Brelvo.exe" from matching its own signature's request.
    const QString trickled = "GET " + QUrl(address).path() + " ";
    // The download is given the address of the file and asks for the signature by itself. The
    // other two rows have no such suffix and stay unchanged.
    address.remove(QRegularExpression("\\.minisig$"));
    TestDownload download(address, Folder.path());
    // At a byte every 200 ms about 5 bytes arrive within this window, far below the 1 KiB that
    // counts as progress.
    download.Settings.Number36 = 1000;  // stall timeout
    ASSERT_EQ(download.Start(), 0);
    // Three attempts of about a second each fit in easily. A single one that lasted the full 30
    // seconds would not, so a stall that goes unnoticed fails the test here.
    ASSERT_TRUE(download.WaitForEnd(std::chrono::seconds(20)));
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureNetwork);
    ExpectOldFileUntouched();
    // Once, then again on each of the record's two retries.
    const QStringList requests = Server->Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [&](const QString& request) { return request.startsWith(trickled); }),
              3)
        << requests.join('\n').toStdString();
}

// The address of the request that trickles.
INSTANTIATE_TEST_SUITE_P(Transfer, Trickle,
                         ::testing::Values(Case{"Body", "/trickle/Brelvo.exe", FailureNetwork},
                                           Case{"Headers", "/trickle-headers/Brelvo.exe", FailureNetwork},
                                           Case{"Signature", "/trickle-signature/Brelvo.exe.minisig", FailureNetwork}),
                         CaseName);

using RefusedAddress = Fault;

// Its receipt, "<name>.minisig", would arrive under a name of 256 bytes.
const std::string TooLongName = "/ok/" + std::string(215, 'n');

TEST_P(RefusedAddress, FailsBeforeAnyTraffic) {
    TestDownload download(Address(), Folder.path());
    // Refused by Start itself, unlike the faults above. The Failed event is sent all the same, so
    // whoever waits for the end is not left waiting.
    EXPECT_EQ(download.Start(), -1);
    ASSERT_TRUE(download.WaitForEnd());
    // The single event: no size comes before it.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{Failed, GetParam().Failure}};
    EXPECT_EQ(CodesAndValues(download.Events()), expected);
    // Not even the signature was asked for.
    EXPECT_EQ(Server->Requests(), QStringList{});
    ExpectOldFileUntouched();
}

// The name is judged after its escapes are decoded: "%2e%2e" is "..", and "a%2Fb" would be a path.
// The wizard's own name is refused in any case and with .exe. In the last row the receipt's
// staging name has 1 + 215 + 8 + 1 + 10 + 1 + 8 + 12 = 256 bytes with a process id of ten digits,
// one more than a file name may have.
INSTANTIATE_TEST_SUITE_P(Transfer, RefusedAddress,
                         ::testing::Values(Case{"Empty", "", FailureRefused},
                                           Case{"NoFileName", "/ok/", FailureRefused},
                                           Case{"DotDot", "/ok/%2e%2e", FailureRefused},
                                           Case{"Dot", "/ok/%2E", FailureRefused},
                                           Case{"EncodedSlash", "/ok/a%2Fb", FailureRefused},
                                           Case{"EncodedBackslash", "/ok/a%5Cb", FailureRefused},
                                           Case{"EncodedNul", "/ok/a%00b", FailureRefused},
                                           Case{"EncodedLineFeed", "/ok/a%0Ab", FailureRefused},
                                           Case{"EncodedDelete", "/ok/a%7Fb", FailureRefused},
                                           Case{"NotUtf8", "/ok/%C0%AF", FailureRefused},
                                           Case{"Space", "/ok/a b", FailureRefused},
                                           Case{"FileScheme", "file:///etc/passwd", FailureRefused},
                                           Case{"GopherScheme", "gopher://127.0.0.1:%1/ok/Brelvo.exe", FailureRefused},
                                           Case{"TheWizardItself", "/ok/brelvo-upgrade", FailureRefused},
                                           Case{"TheWizardOnWindows", "/ok/Brelvo-Upgrade.EXE", FailureRefused},
                                           Case{"NameTooLong", TooLongName.c_str(), FailureRefused}),
                         CaseName);

// A relative folder would depend on the working directory of the process. Like a refused address,
// it is turned down by Start.
TEST_F(FaultServerTest, RefusesATargetFolderThatIsNotAbsolute) {
    for (const char* folder : {"", "relative"}) {
        SCOPED_TRACE(folder);
        TestDownload download(Server->Url("/ok/Brelvo.exe"), folder);
        EXPECT_EQ(download.Start(), -1);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Failed);
        EXPECT_EQ(download.LastValue(), FailureRefused);
    }
    EXPECT_EQ(Server->Requests(), QStringList{});
    ExpectOldFileUntouched();
}

TEST_F(FaultServerTest, FailsWhenTheTargetFolderIsMissing) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.filePath("missing"));
    // The path is absolute, which is enough for Start. That the folder does not exist is found
    // later and counts as a disk fault.
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDisk);
    ExpectOldFileUntouched();
}

TEST_F(FaultServerTest, FailsBeforeAnyTrafficWhenATargetIsAFolder) {
    // The file itself, or its receipt, which is read before the signature is
    // fetched and replaced before the file.
    const struct {
        const char* Name;
        TransferFailure Failure;
    } cases[] = {{"Brelvo.exe", FailureDisk}, {"Brelvo.exe.minisig", FailureReceipt}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // Frees the name for the folder of the first case, and in the second leaves that folder as
        // the single entry, which the listing below relies on.
        ASSERT_TRUE(QFile::remove(FilePath()));
        ASSERT_TRUE(QDir(Folder.path()).mkdir(testCase.Name));
        TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Failed);
        EXPECT_EQ(download.LastValue(), testCase.Failure);
        // Both cases share the server and its log, so the log has to be empty after each of them.
        EXPECT_EQ(Server->Requests(), QStringList{});
        EXPECT_EQ(FolderEntries(Folder.path()), QStringList{testCase.Name});
        ASSERT_TRUE(QDir(Folder.filePath(testCase.Name)).removeRecursively());
        // The next case begins by removing this file and would stop if it were missing.
        WriteFile(FilePath(), OldContent);
    }
}

using ResumedFault = Fault;

// The address either leads straight to a server that resets the first
// response, or through a redirect that answers every request, ranged or not.
TEST_P(ResumedFault, ResumesAfterAConnectionReset) {
    TestDownload download(Address(), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    ExpectInstalled();
    // Anchored at the start, because the redirecting request has "/reset-once/Brelvo.exe" in its
    // query as well. The space at the end leaves out the signature.
    const QStringList requests = Server->Requests().filter(QRegularExpression("^GET /reset-once/Brelvo.exe "));
    ASSERT_EQ(requests.size(), 2) << Server->Requests().join('\n').toStdString();
    EXPECT_TRUE(requests[0].endsWith("Range=-"));
    // The range has to be open at its end: a start and no last byte.
    const QRegularExpressionMatch resumed = QRegularExpression(R"(Range=bytes=(\d+)-$)").match(requests[1]);
    ASSERT_TRUE(resumed.hasMatch()) << requests[1].toStdString();
    // A start above 0 shows that the bytes received before the reset were kept and not fetched
    // again.
    EXPECT_GT(resumed.captured(1).toLongLong(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transfer, ResumedFault,
                         ::testing::Values(Case{"Directly", "/reset-once/Brelvo.exe", FailureNetwork},
                                           Case{"ThroughARedirect", "/redirect/Brelvo.exe?to=/reset-once/Brelvo.exe",
                                                FailureNetwork}),
                         CaseName);

struct ReplacedCase {
    const char* Name;
    const char* Path;
    // What the first response names the file by.
    const char* Validator;
};

void PrintTo(const ReplacedCase& testCase, std::ostream* stream) { *stream << testCase.Path; }

class ReplacedFile : public FaultServerTest, public ::testing::WithParamInterface<ReplacedCase> {};

// The first response, cut short, is of a file that the server then replaces
// by one of the same size: the resumed request names what it holds, and the
// new file comes whole in its place. Served a range, it would be spliced.
TEST_P(ReplacedFile, IsFetchedAgainWhole) {
    TestDownload download(Server->Url(GetParam().Path), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    ExpectInstalled();
    const QStringList requests = Server->Requests().filter(QRegularExpression("^GET /replaced-[a-z]+/Brelvo.exe "));
    ASSERT_EQ(requests.size(), 2) << Server->Requests().join('\n').toStdString();
    EXPECT_TRUE(requests[0].endsWith("Range=-"));
    const QRegularExpressionMatch resumed = QRegularExpression(R"(Range=bytes=\d+- If-Range=(.*)$)").match(requests[1]);
    ASSERT_TRUE(resumed.hasMatch()) << requests[1].toStdString();
    EXPECT_EQ(resumed.captured(1).toStdString(), GetParam().Validator);
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, ReplacedFile,
    ::testing::Values(ReplacedCase{"ByItsEntityTag", "/replaced-tag/Brelvo.exe", "\"old\""},
                      ReplacedCase{"ByItsModificationTime", "/replaced-date/Brelvo.exe", "Mon, 01 Jan 2024 00:00:00 GMT"}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.Name); });

// A weak entity tag may stand for other bytes of the same file: the retry
// starts over.
TEST_F(FaultServerTest, NeverResumesAFileNamedByAWeakTag) {
    TestDownload download(Server->Url("/weak-tag/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    ExpectInstalled();
    const QStringList requests = Server->Requests().filter(QRegularExpression("^GET /weak-tag/Brelvo.exe "));
    EXPECT_EQ(requests, (QStringList{"GET /weak-tag/Brelvo.exe Range=-", "GET /weak-tag/Brelvo.exe Range=-"}));
}

// The first response announces the size and is cut; the resumed one is part
// of a larger file, and its first byte is not kept.
TEST_F(FaultServerTest, RefusesAResumedRangeOfALargerFile) {
    TestDownload download(Server->Url("/resume-larger-file/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureIncomplete);
    ExpectOldFileUntouched();
    const QStringList requests = Server->PlainRequests();
    ASSERT_EQ(requests.size(), 3) << requests.join('\n').toStdString();
    const QRegularExpressionMatch resumed = QRegularExpression(R"(Range=bytes=(\d+)-$)").match(requests[2]);
    ASSERT_TRUE(resumed.hasMatch()) << requests[2].toStdString();
    EXPECT_EQ(GetReceivedBytes(&download.Task), resumed.captured(1).toInt());
}

// The same, with the right range but no length and more body than the range.
TEST_F(FaultServerTest, KeepsNoBytePastTheAnnouncedSize) {
    TestDownload download(Server->Url("/resume-overlong/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureIncomplete);
    // At most 307200: bytes up to the announced size may be counted, but none of the surplus.
    EXPECT_LE(GetReceivedBytes(&download.Task), Payload.size());
    ExpectOldFileUntouched();
}

TEST_F(FaultServerTest, SendsTheFtpLoginToNoHttpServer) {
    TestDownload download(Server->Url("/redirect/Brelvo.exe?to=/ok/Brelvo.exe"), Folder.path());
    download.SetLogin("brelvo", "s3cret");
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(Server->PlainRequests().size(), 3);
    EXPECT_EQ(Server->Requests().filter("AUTHORIZATION"), QStringList{});
}

TEST_F(FaultServerTest, FollowsFiveRedirectsButNotSix) {
    const struct {
        int Redirects;
        std::int32_t Code;
        std::int32_t Value;
    } cases[] = {{5, Finished, 0}, {6, Failed, FailureServerStatus}};
    // The limit from both sides: "/chain/5/" still delivers the file, and "/chain/6/" ends with
    // the same value as an endless loop.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Redirects);
        // Restores the old file, as the first case replaces it. Otherwise the second would find
        // the payload and could not tell that nothing was installed.
        WriteFile(FilePath(), OldContent);
        TestDownload download(Server->Url(QStringLiteral("/chain/%1/Brelvo.exe").arg(testCase.Redirects)),
                              Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), testCase.Code);
        EXPECT_EQ(download.LastValue(), testCase.Value);
        EXPECT_EQ(ReadFile(FilePath()), testCase.Code == Finished ? Payload : OldContent);
    }
}

TEST_F(FaultServerTest, ARangePastTheEndOfAFileAlreadyWholeCompletesIt) {
    TestDownload download(Server->Url("/complete-then-416/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    ExpectInstalled();
    const QStringList requests = Server->Requests().filter("GET /complete-then-416/Brelvo.exe ");
    ASSERT_EQ(requests.size(), 3) << Server->Requests().join('\n').toStdString();
    // The payload's bytes are numbered 0 to 307199, so "bytes=307200-" asks for what lies behind
    // the last one. Status 416 then says that there is no more, which completes the file and is
    // not a failure.
    EXPECT_TRUE(requests[2].endsWith(QString("Range=bytes=%1-").arg(Payload.size()))) << requests[2].toStdString();
}

TEST_F(FaultServerTest, StartsOverWhenTheServerCannotResume) {
    TestDownload download(Server->Url("/reset-once-no-ranges/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    // Compares the whole content: had the bytes of the first response stayed in front of the
    // second, the file would be too long.
    ExpectInstalled();
}

TEST_F(FaultServerTest, KeepsTheNameOfTheAddressThroughRedirects) {
    // The body comes from /ok/Other.exe, with Content-Disposition naming
    // Other.exe too.
    TestDownload download(Server->Url("/redirect/Brelvo.exe?to=/ok/Other.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    // Expects exactly Brelvo.exe and its receipt, so a file saved as Other.exe would fail here.
    ExpectInstalled();
}

TEST_F(FaultServerTest, ReportsNoSizeThatWasNotAnnounced) {
    TestDownload download(Server->Url("/unsized/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    // An unknown size is left out altogether and not reported as 0.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{Finished, 0}};
    EXPECT_EQ(CodesAndValues(download.Events()), expected);
    EXPECT_EQ(ReadFile(FilePath()), Payload);
}

// The run time hands on a name it could not decode (bytes that are no UTF-8)
// with U+FFFD in their place: no such folder exists, and nothing is fetched.
TEST_F(FaultServerTest, AFolderWhoseNameLostCharactersIsRefusedBeforeAnyTraffic) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.filePath(QStringLiteral(u"Brelvo \uFFFD")));
    // The path is absolute, so Start accepts it. The failure has a value of its own, unlike the
    // disk fault of a folder that is simply missing.
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureFolderName);
    EXPECT_EQ(Server->Requests(), QStringList());
    ExpectOldFileUntouched();
}

// A folder that really holds U+FFFD in its name is written as any other.
TEST_F(FaultServerTest, AFolderNamedWithTheReplacementCharacterIsWritten) {
    const QString folder = Folder.filePath(QStringLiteral(u"Brelvo \uFFFD"));
    // The one difference from the test above is that the folder exists. The character alone must
    // not lead to a refusal.
    ASSERT_TRUE(QDir().mkdir(folder));
    TestDownload download(Server->Url("/ok/Brelvo.exe"), folder);
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(ReadFile(folder + "/Brelvo.exe"), Payload);
}

}  // namespace
