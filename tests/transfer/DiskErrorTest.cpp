// A staging file that cannot be written, flushed or read back is a disk
// fault and is never put in place. The kernel fails every later call of the
// process to the system calls a case names, which no test can take back:
// each case runs in a process of its own, as CTest runs it.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "FailingCalls.h"
#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "transfer/Transfer.h"
#include "transfer/files/StagingFile.h"

namespace {

// Not more than a block of the staging file.
constexpr qsizetype SmallFile = 300 * 1024;
// Several MiB, and not a whole number of blocks or write-back steps: written
// while the body arrives, and its data flushed apart.
constexpr qsizetype LargeFile = (3 << 20) + 12345;

bool CallsFailedInThisProcess = false;

// Has the kernel fail the calls from now on; filtered is false when this
// system does not let a process filter its own calls.
void FailCallsForGood(const std::vector<long>& calls, bool& filtered) {
    ASSERT_FALSE(CallsFailedInThisProcess)
        << "another case already failed calls of this process: run each case alone (--gtest_filter)";
    CallsFailedInThisProcess = true;
    filtered = FailSystemCalls(calls);
}

struct DiskFaultCase {
    const char* Name;
    std::vector<long> Calls;
    qsizetype Size;
};

void PrintTo(const DiskFaultCase& c, std::ostream* out) { *out << c.Name; }

const DiskFaultCase DiskFaultCases[] = {
    // Not a signature that does not match.
    {"NotReadBack", {__NR_pread64}, SmallFile},
    {"NotFlushed", {__NR_fsync, __NR_fdatasync}, SmallFile},
    // Its one block is written once the body is complete.
    {"NotWrittenOnceComplete", {__NR_pwrite64}, SmallFile},
    {"NotWrittenWhileArriving", {__NR_pwrite64}, LargeFile},
    // Even though the fsync after it succeeds: an fsync need not report
    // again a write-back error that an fdatasync already reported.
    {"DataNotFlushedWhileHashed", {__NR_fdatasync}, LargeFile},
};

class DiskFaultTest : public TransferTest, public ::testing::WithParamInterface<DiskFaultCase> {};

TEST_P(DiskFaultTest, IsADiskFaultAndLeavesTheOldFile) {
    const DiskFaultCase& c = GetParam();
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    const QString payload = served.filePath("Brelvo.exe");
    WriteFile(payload, RandomContent(c.Size));
    Sign(payload);
    // Started before the calls fail, which its process would inherit.
    FaultServer server(payload, served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    bool filtered = false;
    ASSERT_NO_FATAL_FAILURE(FailCallsForGood(c.Calls, filtered));
    if (!filtered) {
        GTEST_SKIP() << "this system does not let a process filter its own system calls";
    }
    TestDownload download(server.Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDisk);
    ExpectOldFileUntouched();
}

INSTANTIATE_TEST_SUITE_P(Calls, DiskFaultTest, ::testing::ValuesIn(DiskFaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A staging file is flushed when it is sealed, however much of it was
// already on its way to disk: once it is written, every fsync and fdatasync
// fails.
TEST(SealFault, AFileStartedOnItsWayToDiskIsStillFlushedWhenSealed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WriteFile(folder.filePath("Brelvo.exe"), "old");
    {
        const std::unique_ptr<StagingFile> file = StagingFile::Create(folder.path().toStdString(), "Brelvo.exe");
        ASSERT_NE(file, nullptr);
        // Larger than a write-back step, and not a whole number of them.
        const std::string content(LargeFile, 'x');
        ASSERT_TRUE(file->Append(content.data(), content.size()));
        ASSERT_TRUE(file->StartFlush());
        bool filtered = false;
        ASSERT_NO_FATAL_FAILURE(FailCallsForGood({__NR_fsync, __NR_fdatasync}, filtered));
        if (!filtered) {
            GTEST_SKIP() << "this system does not let a process filter its own system calls";
        }
        EXPECT_FALSE(file->Seal(0755));
    }
    EXPECT_EQ(ReadFile(folder.filePath("Brelvo.exe")), "old");
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{"Brelvo.exe"});
}

}  // namespace
