// The receipt beside the file: read without waiting or following a link,
// and put in place before the file.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>

#include "FaultServerTest.h"
#include "TestEvents.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Transfer.h"

namespace {

struct UnreadableCase {
    const char* Name;
    // Makes the receipt at path, beside a signature that would verify.
    void (*Make)(const QString& path, const QString& signature);
    const char* Said;
};

void PrintTo(const UnreadableCase& testCase, std::ostream* stream) { *stream << testCase.Name; }

class UnreadableReceipt : public FaultServerTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableReceipt, FailsBeforeAnyTraffic) {
    if (std::string_view(GetParam().Name) == "NoPermission" && geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of mode 000";
    }
    const QString receipt = FilePath() + ".minisig";
    GetParam().Make(receipt, PayloadPath() + ".minisig");
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    CapturedStderr said;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const std::string told = said.Finish();
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{Failed, FailureReceipt}};
    EXPECT_EQ(CodesAndValues(download.Events()), expected);
    EXPECT_EQ(Server->Requests(), QStringList{});
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
    EXPECT_NE(told.find("Brelvo.exe.minisig: " + std::string(GetParam().Said)), std::string::npos) << told;
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, UnreadableReceipt,
    ::testing::Values(
        UnreadableCase{"Fifo", [](const QString& path, const QString&) { ASSERT_EQ(mkfifo(qPrintable(path), 0644), 0); },
                       "it is a FIFO"},
        UnreadableCase{"Folder", [](const QString& path, const QString&) { ASSERT_TRUE(QDir().mkdir(path)); },
                       "it is a folder"},
        UnreadableCase{"SymbolicLink",
                       [](const QString& path, const QString& signature) {
                           ASSERT_TRUE(QFile::link(signature, path));
                       },
                       "it is a symbolic link"},
        UnreadableCase{"NoPermission",
                       [](const QString& path, const QString& signature) {
                           WriteFile(path, ReadFile(signature));
                           ASSERT_TRUE(QFile::setPermissions(path, {}));
                       },
                       "Permission denied"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.Name; });

// A download whose body waits half way until the test opens the gate.
class Renames : public FaultServerTest {
protected:
    // Starts the download and, once its size is known, has fault make a
    // rename fail, then lets the body arrive.
    void RunWithFault(TestDownload& download, const QString& inTheWay) {
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& events = download.Events();
                return std::any_of(events.begin(), events.end(),
                                   [](const RecordedEvent& event) { return event.Code == SizeKnown; });
            },
            60000));
        // A folder that is not empty takes no rename over it.
        ASSERT_TRUE(QDir().mkpath(inTheWay + "/kept"));
        WriteFile(PayloadPath() + ".gate", "");
        ASSERT_TRUE(download.WaitForEnd());
    }
};

// Had the file gone in first, the new file would keep the old floor.
TEST_F(Renames, AReceiptThatCannotBePutInPlaceInstallsNothing) {
    TestDownload download(Server->Url("/gate/Brelvo.exe"), Folder.path());
    RunWithFault(download, FilePath() + ".minisig");
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDisk);
    EXPECT_EQ(ReadFile(FilePath()), OldContent);
}

// The receipt went in, the file did not: the same release, served again,
// installs.
TEST_F(Renames, AFileThatCannotBePutInPlaceAfterItsReceiptInstallsNextTime) {
    ASSERT_TRUE(QFile::rename(FilePath(), FilePath() + ".old"));
    TestDownload download(Server->Url("/gate/Brelvo.exe"), Folder.path());
    RunWithFault(download, FilePath());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDisk);
    EXPECT_EQ(ReadFile(FilePath() + ".minisig"), ReadFile(PayloadPath() + ".minisig"));
    download.Release();

    ASSERT_TRUE(QDir(FilePath()).removeRecursively());
    ASSERT_TRUE(QFile::rename(FilePath() + ".old", FilePath()));
    TestDownload again(Server->Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(again.Start(), 0);
    ASSERT_TRUE(again.WaitForEnd());
    EXPECT_EQ(again.LastCode(), Finished);
    ExpectInstalled();
}

// Someone who may write in the folder removes the staging file half way and
// puts a file of their own under its name: the file written and verified
// through the open staging file is not the one the name now holds.
TEST_F(Renames, AFilePutUnderTheStagingNameIsNeverInstalled) {
    TestDownload download(Server->Url("/gate/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& events = download.Events();
            return std::any_of(events.begin(), events.end(),
                               [](const RecordedEvent& event) { return event.Code == SizeKnown; });
        },
        60000));
    const QStringList staging = QDir(Folder.path()).entryList({"*.brelvo-part"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(staging.size(), 1) << staging.join(' ').toStdString();
    const QString path = Folder.filePath(staging.first());
    ASSERT_TRUE(QFile::remove(path));
    WriteFile(path, "#!/bin/sh\necho planted\n");
    CapturedStderr said;
    WriteFile(PayloadPath() + ".gate", "");
    ASSERT_TRUE(download.WaitForEnd());
    const std::string told = said.Finish();
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureVerification);
    EXPECT_NE(told.find("was replaced"), std::string::npos) << told;
    ExpectOldFileUntouched();
}

}  // namespace
