// The body reaches the staging file in blocks, not as libcurl hands it over:
// the file still holds every byte at every size, and the bytes are counted
// as they arrive, before their block is written.
#include <QDir>
#include <QTest>

#include "FaultServerTest.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "transfer/Transfer.h"

namespace {

constexpr qsizetype GatheredBlock = 1 << 20;

// Sizes on either side of a block, and several blocks and a part of one.
TEST_F(TransferTest, KeepsEveryByteOfAFileOfAnySize) {
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    StaticServer server(served.path());
    ASSERT_NE(server.Port(), 0);
    for (const qsizetype size : {qsizetype{1}, GatheredBlock - 1, GatheredBlock, GatheredBlock + 1,
                                 3 * GatheredBlock + 12345}) {
        SCOPED_TRACE(size);
        const QString name = QString::number(size);
        ASSERT_TRUE(QDir(served.path()).mkdir(name));
        const QByteArray content = RandomContent(size);
        WriteFile(served.filePath(name + "/Brelvo.exe"), content);
        Sign(served.filePath(name + "/Brelvo.exe"));
        const QString folder = Folder.filePath(name);
        ASSERT_TRUE(QDir().mkdir(folder));
        TestDownload download(server.Url("/" + name + "/Brelvo.exe"), folder);
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        ASSERT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(folder + "/Brelvo.exe"), content);
        EXPECT_EQ(GetReceivedBytes(&download.Task), size);
    }
}

// Half the body arrives and waits, far less than a block: it is counted.
TEST_F(FaultServerTest, CountsTheBytesOfABodyHalfArrived) {
    TestDownload download(Server->Url("/gate/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return GetReceivedBytes(&download.Task) == Payload.size() / 2; }, 60000))
        << GetReceivedBytes(&download.Task);
    WriteFile(PayloadPath() + ".gate", "");
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    ExpectInstalled();
    EXPECT_EQ(GetReceivedBytes(&download.Task), Payload.size());
}

}  // namespace
