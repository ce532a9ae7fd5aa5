// Downloads that succeed, from the standard servers.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "TestDownload.h"
#include "TestEvents.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Request.h"
#include "transfer/Transfer.h"

namespace {

// Runs whole downloads against local HTTP, FTP and proxy servers and checks what is left in the
// target folder, along with the events and byte count reported. The fixture gives each test a
// signed random payload in a folder to serve and an old executable to replace. A test starts a
// server on that folder, starts a TestDownload, waits for its end and only then looks at files and
// events. Later tests plant leftover staging files first and check which of them the download
// removes. A few downloads are meant to fail, over a wrong login or a missing signature, and must
// leave the old file as it was.
class SuccessfulDownload : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        WriteFile(Served.filePath("Brelvo.exe"), Payload);
        Sign(Served.filePath("Brelvo.exe"));
        // ExpectInstalled wants mode 0755, and a download carries the old file's permissions over,
        // so the old file is given that mode here whatever the umask made of it.
        SetMode(FilePath(), 0755);
    }

    // An ASSERT in a helper returns from the helper alone: a failed chmod marks the test as
    // failed, but the caller runs on.
    static void SetMode(const QString& path, mode_t mode) {
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    static mode_t ModeOf(const QString& path) {
        // Zeroed, so that a failed stat yields mode 0 besides its failure message.
        struct stat status {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        // Drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so that a
        // result of 04755 would not pass for 0755.
        return status.st_mode & 07777;
    }

    // The new file is in place of the old one, executable and alone with its
    // receipt; the size came first, on the user-interface thread like every
    // event.
    void ExpectInstalled(const TestDownload& download, const QString& folder, const QString& served = "Brelvo.exe") const {
        // The served name may hold a folder, as "升级/更新.exe" does; the installed file takes only
        // its last part.
        const QString name = QFileInfo(served).fileName();
        const QString path = folder + "/" + name;
        EXPECT_EQ(ReadFile(path), Payload);
        EXPECT_EQ(ModeOf(path), 0755u);
        // The exact listing, hidden names included, so a staging file left behind fails here too.
        EXPECT_EQ(FolderEntries(folder), (QStringList{name, name + ".minisig"}));
        EXPECT_EQ(ReadFile(path + ".minisig"), ReadFile(Served.filePath(served) + ".minisig"));
        // Exactly two events: one size of 307200 bytes, then the end. A repeated size or a second
        // end would fail the comparison.
        const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{SizeKnown, Payload.size()}, {Finished, 0}};
        EXPECT_EQ(CodesAndValues(download.Events()), expected);
        for (const RecordedEvent& event : download.Events()) {
            EXPECT_TRUE(event.OnUserInterfaceThread);
        }
        // Only the file's own bytes count, not those of the signature fetched before it.
        EXPECT_EQ(GetReceivedBytes(&download.Task), Payload.size());
    }

    QTemporaryDir Served;
    // Made anew for each test, as the fixture is; 300 * 1024 is 307200 bytes.
    const QByteArray Payload = RandomContent(300 * 1024);
};

// The bound the wizard ships with: a response's headers are due a minute
// after its request, however steadily they trickle.
TEST_F(SuccessfulDownload, GivesAResponsesHeadersTheShippedMinute) {
    // Never started, so nothing needs to listen at this address: only the settings are read into a
    // request.
    TestDownload download("http://127.0.0.1:1/Brelvo.exe", Folder.path());
    const std::optional<DownloadRequest> request =
        ReadRequest(download.Settings, {UpdatePublicKey, AllowUnsignedUpdates, CertificateAuthorities, 0});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Policy.HeaderTimeout, std::chrono::seconds(60));
}

TEST_F(SuccessfulDownload, OverHttpReplacesTheOldFile) {
    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    // A return of 0 says only that the download has begun. Its outcome arrives as events, so
    // WaitForEnd must come before any check of the result.
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download, Folder.path());
}

TEST_F(SuccessfulDownload, WithChineseNamesInTheAddressAndTheFolder) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("升级"));
    WriteFile(Served.filePath("升级/更新.exe"), Payload);
    Sign(Served.filePath("升级/更新.exe"));
    const QString folder = Folder.filePath("升级 文件夹");
    ASSERT_TRUE(QDir().mkdir(folder));
    StaticServer server(Served.path());
    TestDownload download(server.Url("/升级/更新.exe"), folder);
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    // The new folder holds no old file, so the 0755 checked here is the mode given to a file that
    // replaces none.
    ExpectInstalled(download, folder, "升级/更新.exe");
}

TEST_F(SuccessfulDownload, WithTheLongestNameThatLeavesRoomForItsReceipt) {
    // The longest name needed is that of the receipt's staging file: a dot, 214 + 8 characters for
    // the name with ".minisig", a dot, up to 10 digits of process id, a dash, 8 hex digits and the
    // 12 of ".brelvo-part". That makes 255, the usual limit of a file name in bytes.
    const QString name(214, 'n');
    WriteFile(Served.filePath(name), Payload);
    Sign(Served.filePath(name));
    StaticServer server(Served.path());
    TestDownload download(server.Url("/" + name), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    // The old file has another name, so this download does not replace it; it has to go before the
    // folder is compared with just the new file and its receipt.
    ASSERT_TRUE(QFile::remove(FilePath()));
    ExpectInstalled(download, Folder.path(), name);
}

TEST_F(SuccessfulDownload, KeepsThePermissionsOfTheOldFile) {
    StaticServer server(Served.path());
    // The cases share one folder and run in order. The old mode is kept even where it forbids
    // execution; only the set-user-ID bit is dropped, and 0755 is used when there is no old file.
    const struct {
        const char* Name;
        mode_t Old;  // 0: no old file
        mode_t New;
    } cases[] = {
        {"OwnerOnly", 0700, 0700},
        {"NotExecutable", 0640, 0640},
        // Never handed on to a downloaded file.
        {"SetUserId", 04755, 0755},
        {"NoOldFile", 0, 0755},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        if (testCase.Old == 0) {
            ASSERT_TRUE(QFile::remove(FilePath()));
        } else {
            // The case before left the new file and its receipt here. With the old content back,
            // the receipt no longer fits the installed file, so the release is fetched again
            // rather than taken as installed.
            WriteFile(FilePath(), OldContent);
            // After the write, since writing to a file as an ordinary user clears its set-user-ID
            // bit.
            SetMode(FilePath(), testCase.Old);
        }
        TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        ASSERT_EQ(download.LastCode(), Finished);
        EXPECT_EQ(ReadFile(FilePath()), Payload);
        EXPECT_EQ(ModeOf(FilePath()), testCase.New);
    }
}

TEST_F(SuccessfulDownload, ReadsTheRecordOnlyWhileStarting) {
    StaticServer server(Served.path());
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    // As the wizard's shutdown does before it releases the task.
    download.ForgetSettings();
    // From here on the transfer has to live on what Start read from the record.
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download, Folder.path());
}

TEST_F(SuccessfulDownload, OverFtpWithTheRecordsLogin) {
    FtpServer server(Served.path(), "brelvo", "s3cret");
    ASSERT_NE(server.Port(), 0);
    const struct {
        const char* UserName;
        const char* Password;
    } logins[] = {{"anonymous", "update@brelvo.com"}, {"brelvo", "s3cret"}};
    for (const auto& login : logins) {
        SCOPED_TRACE(login.UserName);
        TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
        download.SetLogin(login.UserName, login.Password);
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        ExpectInstalled(download, Folder.path());
        // Otherwise the second login would find the release already installed, and ExpectInstalled
        // would pass without the file being fetched over that login.
        WriteFile(FilePath(), OldContent);
    }
}

TEST_F(SuccessfulDownload, OverFtpFailsWithAWrongPassword) {
    FtpServer server(Served.path(), "brelvo", "s3cret");
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    download.SetLogin("brelvo", "guessed");
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureServerStatus);
    ExpectOldFileUntouched();
}

// Its 550 says no more than that the server refuses the file.
TEST_F(SuccessfulDownload, OverFtpAMissingSignatureIsTheServersRefusal) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("unsigned"));
    // Not signed, so its folder holds no signature to fetch.
    WriteFile(Served.filePath("unsigned/Brelvo.exe"), Payload);
    FtpServer server(Served.path(), "brelvo", "s3cret");
    TestDownload download(server.Url("/unsigned/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureServerStatus);
    ExpectOldFileUntouched();
}

TEST_F(SuccessfulDownload, ThroughTheProxyOfTheEnvironment) {
    FaultServer proxy(Served.filePath("Brelvo.exe"), Served.filePath("proxy.log"));
    ASSERT_NE(proxy.Port(), 0);
    // Nothing listens on port 9: only the proxy can answer.
    const QString address = "http://127.0.0.1:9/ok/Brelvo.exe";
    // The environment belongs to the whole process, so the variable is set before the download
    // starts and taken back once it has ended, for the tests after this one.
    setenv("http_proxy", proxy.Url("").toUtf8().constData(), 1);
    TestDownload download(address, Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    unsetenv("http_proxy");
    ExpectInstalled(download, Folder.path());
    // A client sends a proxy the full address instead of the path alone, so this entry shows that
    // the request was made as one to a proxy.
    EXPECT_TRUE(proxy.Requests().contains("GET " + address + " Range=-"));
}

TEST_F(SuccessfulDownload, RemovesWhatAKilledRunLeftBehind) {
    QProcess ended;
    ended.start("sleep", {"0"});
    ASSERT_TRUE(ended.waitForStarted());
    // Read while the process is still known to QProcess, which reports 0 once it has finished.
    // After waitForFinished the id belongs to no running process, as a killed run's would.
    const qint64 endedProcess = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // For process 4242 this is ".Brelvo.exe.4242-0123abcd.brelvo-part": the target's name, the id
    // of the process that made it, and a part that tells its files apart.
    const QString leftOver = QStringLiteral(".Brelvo.exe.%1-0123abcd.brelvo-part").arg(endedProcess);
    // Process 1 runs, so its file may be in use; the other names are not
    // staging files of Brelvo.exe.
    const QStringList kept{".Brelvo.exe.1-0123abcd.brelvo-part", ".Brelvo.exe.x-0123abcd.brelvo-part",
                           ".Other.exe.7-0123abcd.brelvo-part"};
    for (const QString& name : kept + QStringList{leftOver}) {
        WriteFile(Folder.filePath(name), "left over");
    }
    StaticServer server(Served.path());
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    QStringList expected = kept + QStringList{"Brelvo.exe", "Brelvo.exe.minisig"};
    // FolderEntries lists in sorted order, so the expected names must be sorted as well.
    expected.sort();
    EXPECT_EQ(FolderEntries(Folder.path()), expected);
}

// The id of a killed run may belong to a process started since: its
// leftover goes all the same, unless the process is older than the file.
TEST_F(SuccessfulDownload, RemovesALeftoverWhoseProcessIdIsAnotherProcesssNow) {
    QProcess running;
    // Long enough to outlive the download, so that its id is in use while leftovers are looked
    // for.
    running.start("sleep", {"60"});
    ASSERT_TRUE(running.waitForStarted());
    const QString name = QStringLiteral(".Brelvo.exe.%1-0123abcd.brelvo-part").arg(running.processId());
    const QString ofAnother = Folder.filePath(name);
    WriteFile(ofAnother, "left over");
    QFile file(ofAnother);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Thirty seconds back is before the process started, so that process cannot have written the
    // file.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-30), QFileDevice::FileModificationTime));
    file.close();
    // Written after the process started: it may be that process's own.
    const QString ofItsOwn = QStringLiteral(".Brelvo.exe.%1-4567cdef.brelvo-part").arg(running.processId());
    WriteFile(Folder.filePath(ofItsOwn), "in use");

    StaticServer server(Served.path());
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    // Killed only after the download has ended: were it gone earlier, its id would be free and the
    // file meant to stay would be removed too.
    running.kill();
    running.waitForFinished();
    EXPECT_EQ(download.LastCode(), Finished);
    QStringList expected{ofItsOwn, "Brelvo.exe", "Brelvo.exe.minisig"};
    expected.sort();
    EXPECT_EQ(FolderEntries(Folder.path()), expected);
}

// A leftover of a process that runs now but was written ahead of the clock
// tells nothing of that process: it goes. A folder of a leftover's name is
// none of a download's: it stays, and nothing is said of it on any run.
TEST_F(SuccessfulDownload, RemovesALeftoverWrittenAheadOfTheClockAndLeavesAFolderUnsaid) {
    QProcess running;
    running.start("sleep", {"60"});
    ASSERT_TRUE(running.waitForStarted());
    const QString ahead = Folder.filePath(QStringLiteral(".Brelvo.exe.%1-0123abcd.brelvo-part").arg(running.processId()));
    WriteFile(ahead, "left over");
    QFile file(ahead);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A day ahead is later than the process's start, so comparing those two times alone would keep
    // the file.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    file.close();
    QProcess ended;
    ended.start("sleep", {"0"});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedProcess = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // Carries the id of an ended process, so a file of this name would be removed; being a folder
    // is all that keeps it.
    const QString folder = QStringLiteral(".Brelvo.exe.%1-4567cdef.brelvo-part").arg(endedProcess);
    ASSERT_TRUE(QDir(Folder.path()).mkdir(folder));

    StaticServer server(Served.path());
    // Captures from before the start until the end, so a word about the folder at any point of the
    // download would show.
    CapturedStderr said;
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    running.kill();
    running.waitForFinished();
    EXPECT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(said.Finish(), "");
    QStringList expected{folder, "Brelvo.exe", "Brelvo.exe.minisig"};
    expected.sort();
    EXPECT_EQ(FolderEntries(Folder.path()), expected);
}

// A killed run's id may come back as this very process's: only the staging
// files this process made are its own.
TEST_F(SuccessfulDownload, RemovesALeftoverOfItsOwnProcessIdThatItDidNotMake) {
    // This process is running and the file is newer than its start, so neither of those signs
    // gives the leftover away; it goes because this process did not make it.
    const QString leftOver = QStringLiteral(".Brelvo.exe.%1-0123abcd.brelvo-part").arg(getpid());
    WriteFile(Folder.filePath(leftOver), "left over");
    StaticServer server(Served.path());
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(FolderEntries(Folder.path()), (QStringList{"Brelvo.exe", "Brelvo.exe.minisig"}));
}

TEST_F(SuccessfulDownload, RemovesWhatAKilledRunLeftBehindBeforeTheSignatureIsMissed) {
    QProcess ended;
    ended.start("sleep", {"0"});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedProcess = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // Of the file and of its receipt.
    for (const char* name : {"Brelvo.exe", "Brelvo.exe.minisig"}) {
        WriteFile(Folder.filePath(QStringLiteral(".%1.%2-0123abcd.brelvo-part").arg(name).arg(endedProcess)),
                  "left over");
    }
    // The signature is requested before the file, so this download ends at its first request. The
    // leftovers have to be gone even so.
    ASSERT_TRUE(QFile::remove(Served.filePath("Brelvo.exe.minisig")));
    StaticServer server(Served.path());
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureServerStatus);
    ExpectOldFileUntouched();
}

}  // namespace
