#pragma once

#include <memory>

#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"

// A test with an old Brelvo.exe and a fault server over a signed payload.
class FaultServerTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        WriteFile(PayloadPath(), Payload);
        Sign(PayloadPath());
        Server = std::make_unique<FaultServer>(PayloadPath(), Served.filePath("requests.log"), Tls());
        ASSERT_NE(Server->Port(), 0);
    }

    // The payload is in place of the old file, its signature beside it as
    // the receipt, and nothing else is left.
    void ExpectInstalled() const {
        EXPECT_EQ(ReadFile(FilePath()), Payload);
        EXPECT_EQ(ReadFile(FilePath() + ".minisig"), ReadFile(PayloadPath() + ".minisig"));
        EXPECT_EQ(FolderEntries(Folder.path()), (QStringList{"Brelvo.exe", "Brelvo.exe.minisig"}));
    }

    // The certificate and key of an https server; none for http.
    virtual QStringList Tls() const { return {}; }
    // Named as it is installed, which its signature names.
    QString PayloadPath() const { return Served.filePath("Brelvo.exe"); }

    QTemporaryDir Served;
    const QByteArray Payload = RandomContent(300 * 1024);
    std::unique_ptr<FaultServer> Server;
};
