// https: the peer is always verified, and never left for plain http.
#include "FaultServerTest.h"
#include "transfer/Transfer.h"

namespace {

// The pair is the certificate first and its key second: "trusted" gives trusted.pem and
// trusted.key in the folder TEST_TLS.
QStringList Certificate(const char* name) {
    return {QStringLiteral(TEST_TLS "/%1.pem").arg(name), QStringLiteral(TEST_TLS "/%1.key").arg(name)};
}

class Https : public FaultServerTest {
protected:
    // The fixture's own server shows the trusted pair; a test that needs another peer starts a
    // FaultServer of its own.
    QStringList Tls() const override { return Certificate("trusted"); }
};

TEST_F(Https, FollowsARedirectWithinHttps) {
    TestDownload download(Server->Url("/redirect/Brelvo.exe?to=/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(ReadFile(FilePath()), Payload);
}

TEST_F(Https, SendsTheFtpLoginToNoHttpsServer) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    download.SetLogin("brelvo", "s3cret");
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    // Two requests must have been made, or the empty filter below would pass because nothing was
    // asked.
    EXPECT_EQ(Server->PlainRequests().size(), 2);
    EXPECT_EQ(Server->Requests().filter("AUTHORIZATION"), QStringList{});
}

TEST_F(Https, RefusesARedirectToPlainHttp) {
    // The plain server offers the same signed payload, so the change of scheme is the one reason
    // left to refuse it. Its own log shows whether it was ever asked.
    FaultServer plain(PayloadPath(), Served.filePath("plain.log"));
    ASSERT_NE(plain.Port(), 0);
    TestDownload download(Server->Url("/redirect/Brelvo.exe?to=" + plain.Url("/ok/Brelvo.exe")), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureRefused);
    // An empty log means the redirect was refused before a request went out in the clear.
    EXPECT_EQ(plain.Requests(), QStringList{});
    ExpectOldFileUntouched();
}

TEST_F(Https, RefusesAPeerThatDoesNotVerify) {
    // untrusted: in no store; elsewhere: trusted, but for another name.
    for (const char* name : {"untrusted", "elsewhere"}) {
        SCOPED_TRACE(name);
        FaultServer server(PayloadPath(), Served.filePath("other.log"), Certificate(name));
        ASSERT_NE(server.Port(), 0);
        TestDownload download(server.Url("/ok/Brelvo.exe"), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Failed);
        // A peer that does not verify counts as a network failure; FailureRefused is for what the
        // rules forbid, as the redirect above.
        EXPECT_EQ(download.LastValue(), FailureNetwork);
        ExpectOldFileUntouched();
    }
}

}  // namespace
