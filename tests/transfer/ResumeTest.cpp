// A signed download cut short is taken up by the next run: only the rest is
// asked for, and only while the server still has that very release.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>

#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/ResumeRecord.h"
#include "transfer/Transfer.h"

namespace {

const QString Kept = QStringLiteral(".Brelvo.exe.kept.brelvo-part");
const QString Record = QStringLiteral(".Brelvo.exe.resume");

// resume_server.py over a folder, its answers told by the folder's
// behaviour file.
class ResumeServer : public ServerProcess {
public:
    ResumeServer(const QString& folder, const QString& log)
        : ServerProcess({TEST_SCRIPTS "/resume_server.py", "--root", folder, "--log", log}), Log(log) {}
    QString Url(const QString& path) const { return ServerProcess::Url("http", path); }
    // "<Range> <If-Range>" of each request for the file so far.
    QStringList FileRequests() const {
        QStringList requests;
        for (const QString& line : QString::fromUtf8(ReadFile(Log)).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("GET /files/Brelvo.exe ")) {
                requests << line.section(' ', 2).remove("Range=").remove("If-").replace("Range=", "");
            }
        }
        return requests;
    }

private:
    const QString Log;
};

struct ResumeCase {
    const char* Name;
    // The ETag of both runs, or their Last-Modified after a "|".
    const char* Validator;
    // The first run fetches this file of the server, of the same size as
    // the release, under the release's signature.
    bool FirstRunGetsAnotherFile;
    // Between the runs the release is signed anew.
    bool SignedAgain;
    // Between the runs the record of the part kept is made eight days old.
    bool Aged;
    // How the server answers the second run's Range.
    const char* Range;
    // The second run's requests for the file: "R" for "bytes=<what the first
    // run kept>-" with the ETag as If-Range, "-" for the whole file.
    QStringList Requests;
    // On stderr in the second run, why it fetched what it did.
    const char* Said;
};

void PrintTo(const ResumeCase& testCase, std::ostream* stream) { *stream << testCase.Name; }

class Resume : public TransferTest, public ::testing::WithParamInterface<ResumeCase> {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        WriteFile(Served.filePath("Brelvo.exe"), Payload);
        WriteFile(Served.filePath("other.exe"), RandomContent(Payload.size()));
        SignRelease(QDateTime::currentSecsSinceEpoch() - 100);
    }

    void SignRelease(qint64 timestamp) {
        Sign(Served.filePath("Brelvo.exe"),
             Signing{.TrustedComment = QString("timestamp:%1\tfile:Brelvo.exe\thashed").arg(timestamp)});
    }

    void Behave(const QJsonObject& behaviour) {
        WriteFile(Served.filePath("behaviour"), QJsonDocument(behaviour).toJson());
    }

    QStringList Entries() const { return FolderEntries(Folder.path()); }

    QTemporaryDir Served;
    const QByteArray Payload = RandomContent(300 * 1024);
    static constexpr int HeldAfter = 120 * 1024;
};

TEST_P(Resume, TakesUpWhatAnEarlierRunKeptOnlyForTheSameRelease) {
    const ResumeCase& testCase = GetParam();
    ResumeServer server(Served.path(), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    const QString url = server.Url("/files/Brelvo.exe");
    const QString validator = QString::fromUtf8(testCase.Validator);
    const auto withValidator = [&](QJsonObject behaviour) {
        if (validator.startsWith('|')) {
            behaviour["modified"] = validator.mid(1);
        } else if (!validator.isEmpty()) {
            behaviour["etag"] = validator;
        }
        return behaviour;
    };
    Behave(withValidator({{"hold_after", HeldAfter}, {"file", testCase.FirstRunGetsAnotherFile ? "other.exe" : "Brelvo.exe"}}));

    // The first run ends, as when the window closes, once the server holds
    // its response.
    {
        TestDownload download(url, Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return GetReceivedBytes(&download.Task) == HeldAfter; }, 60000));
    }
    const bool weak = validator.startsWith("W/") || validator == "|now";
    ASSERT_EQ(Entries(), weak ? QStringList{"Brelvo.exe"} : (QStringList{Kept, Record, "Brelvo.exe"}));
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
    if (!weak) {
        EXPECT_EQ(QFile(Folder.filePath(Kept)).size(), HeldAfter);
    }
    const qsizetype firstRequests = server.FileRequests().size();

    if (testCase.SignedAgain) {
        SignRelease(QDateTime::currentSecsSinceEpoch());
    }
    if (testCase.Aged) {
        std::optional<ResumeRecord> record = ReadResumeRecord(ReadFile(Folder.filePath(Record)).toStdString());
        ASSERT_TRUE(record);
        record->Written -= 8 * 24 * 60 * 60;
        WriteFile(Folder.filePath(Record), QByteArray::fromStdString(WriteResumeRecord(*record)));
    }
    Behave(withValidator({{"range", testCase.Range}, {"gate", true}}));
    TestDownload download(url, Folder.path());
    CapturedStderr said;
    ASSERT_EQ(download.Start(), 0);
    if (testCase.Requests.value(0) == "R") {
        // The bar starts at the share already held, before the rest comes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& events = download.Events();
                return std::any_of(events.begin(), events.end(),
                                   [&](const RecordedEvent& event) { return event.Code == SizeKnown; });
            },
            60000));
        EXPECT_EQ(GetReceivedBytes(&download.Task), HeldAfter);
        EXPECT_EQ(download.Events().front().Value, Payload.size());
    }
    WriteFile(Served.filePath("gate"), "");
    ASSERT_TRUE(download.WaitForEnd());
    const std::string told = said.Finish();
    EXPECT_NE(told.find(testCase.Said), std::string::npos) << told;
    ASSERT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(ReadFile(FilePath()), Payload);
    // Nothing kept outlives the install.
    EXPECT_EQ(Entries(), (QStringList{"Brelvo.exe", "Brelvo.exe.minisig"}));

    const QString sent = validator.startsWith('|') ? validator.mid(1) : validator;
    QStringList expected;
    for (const QString& request : testCase.Requests) {
        expected << (request == "R" ? QString("bytes=%1- %2").arg(HeldAfter).arg(sent) : "- -");
    }
    EXPECT_EQ(server.FileRequests().mid(firstRequests).join(" | ").toStdString(), expected.join(" | ").toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, Resume,
    ::testing::Values(
        ResumeCase{"TheSameReleaseAsksForTheRest", "\"v1\"", false, false, false, "honour", {"R"},
                   "going on from 122880 of 307200 bytes"},
        ResumeCase{"AChangedSignatureFetchesTheWholeFile", "\"v1\"", false, true, false, "honour", {"-"},
                   "the release's signature has changed"},
        ResumeCase{"ARecordOverAWeekOldFetchesTheWholeFile", "\"v1\"", false, false, true, "honour", {"-"},
                   "it is too old"},
        // A Last-Modified is strong when the server's Date lies a second
        // later, and never within the second.
        ResumeCase{"AStrongLastModifiedAsksForTheRest", "|Thu, 01 Jan 2026 00:00:00 GMT", false, false, false, "honour",
                   {"R"}, "going on from 122880 of 307200 bytes"},
        ResumeCase{"ALastModifiedOfTheSecondOfTheDateFetchesTheWholeFile", "|now", false, false, false, "honour", {"-"}, ""},
        ResumeCase{"AWeakETagFetchesTheWholeFile", "W/\"v1\"", false, false, false, "honour", {"-"}, ""},
        ResumeCase{"TheWholeFileInReplyToTheRangeIsTaken", "\"v1\"", false, false, false, "whole", {"R"},
                   "the server sent the whole file instead of its rest"},
        ResumeCase{"AWrongContentRangeFetchesTheWholeFile", "\"v1\"", false, false, false, "wrong-start", {"R", "-"},
                   "a resumed response does not start where the file had stopped"},
        // The server kept its ETag for another file of the same size.
        ResumeCase{"ASpliceThatFailsTheSignatureIsFetchedAgainWhole", "\"v1\"", true, false, false, "honour", {"R", "-"},
                   "does not match its signature; fetching it again whole"}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return info.param.Name; });

// Another download into the same folder holds the kept part: this one
// fetches into a staging file of its own and leaves the part alone.
TEST_F(Resume, APartThatAnotherDownloadHoldsIsLeftAlone) {
    const QByteArray part = "what another download has fetched so far";
    WriteFile(Folder.filePath(Kept), part);
    const int held = open(qPrintable(Folder.filePath(Kept)), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ResumeServer server(Served.path(), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    Behave({{"etag", "\"v1\""}});
    TestDownload download(server.Url("/files/Brelvo.exe"), Folder.path());
    CapturedStderr said;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const std::string told = said.Finish();
    close(held);
    ASSERT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(ReadFile(FilePath()), Payload);
    EXPECT_EQ(ReadFile(Folder.filePath(Kept)), part);
    EXPECT_EQ(Entries(), (QStringList{Kept, "Brelvo.exe", "Brelvo.exe.minisig"}));
    EXPECT_NE(told.find("cannot lock " + Kept.toStdString()), std::string::npos) << told;
}

// The record is read back from the folder, where anyone who may write there
// can change it: nothing but a whole record as written is taken.
TEST(ResumeRecords, AreReadStrictly) {
    const ResumeRecord record{"untrusted comment: x\nRUQ\ntrusted comment: t\nAA==\n", "http://127.0.0.1/Brelvo.exe",
                              "\"v1\"", 307200, 1767225600};
    const std::string text = WriteResumeRecord(record);
    const std::optional<ResumeRecord> read = ReadResumeRecord(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Signature, record.Signature);
    EXPECT_EQ(read->Url, record.Url);
    EXPECT_EQ(read->Validator, record.Validator);
    EXPECT_EQ(read->Total, record.Total);
    EXPECT_EQ(read->Written, record.Written);

    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const struct {
        const char* Name;
        std::string Text;
    } refused[] = {
        {"empty", ""},
        {"another heading", replaced("brelvo resume 1", "brelvo resume 2")},
        {"a byte more", text + "x"},
        {"a byte less", text.substr(0, text.size() - 1)},
        {"a field missing", replaced("validator \"v1\"\n", "")},
        {"fields in another order", replaced("total 307200\nwritten 1767225600", "written 1767225600\ntotal 307200")},
        {"a carriage return in the validator", replaced("\"v1\"", "\"v1\"\r")},
        {"a byte past ASCII in the validator", replaced("\"v1\"", "\"v\xc3\xa9\"")},
        {"a sign", replaced("total 307200", "total +307200")},
        {"a leading zero", replaced("total 307200", "total 0307200")},
        {"no size", replaced("total 307200", "total 0")},
        {"a size past 64 bits", replaced("total 307200", "total 99999999999999999999")},
        {"a signature longer than any",
         replaced("signature " + std::to_string(record.Signature.size()), "signature 5000") +
             std::string(5000 - record.Signature.size(), 'x')},
        {"far too long", text + std::string(20000, 'x')},
    };
    for (const auto& testCase : refused) {
        SCOPED_TRACE(testCase.Name);
        EXPECT_FALSE(ReadResumeRecord(testCase.Text));
    }
}

}  // namespace
