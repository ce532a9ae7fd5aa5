// A staging file is flushed when it is sealed, however much of it was already
// on its way to disk, and one that cannot be flushed is never put in place:
// once it is written, the kernel fails every fsync and fdatasync of this
// process.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <QTemporaryDir>
#include <string>

#include "FailingCalls.h"
#include "TestFiles.h"
#include "transfer/files/StagingFile.h"

namespace {

TEST(SealErrorTest, AFileStartedOnItsWayToDiskIsStillFlushedWhenSealed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WriteFile(folder.filePath("Brelvo.exe"), "old");
    {
        const std::unique_ptr<StagingFile> file = StagingFile::Create(folder.path().toStdString(), "Brelvo.exe");
        ASSERT_NE(file, nullptr);
        // Larger than a write-back step, and not a whole number of them.
        const std::string content((3 << 20) + 1000, 'x');
        ASSERT_TRUE(file->Append(content.data(), content.size()));
        ASSERT_TRUE(file->StartFlush());
        if (!FailSystemCalls({__NR_fsync, __NR_fdatasync})) {
            GTEST_SKIP() << "this system does not let a process filter its own system calls";
        }
        EXPECT_FALSE(file->Seal(0755));
    }
    EXPECT_EQ(ReadFile(folder.filePath("Brelvo.exe")), "old");
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{"Brelvo.exe"});
}

}  // namespace
