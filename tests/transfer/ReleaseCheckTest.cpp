// brelvo-release: its check says of a published release what the wizard's
// download then does with it, and its signature passes that check.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <map>
#include <memory>

#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "transfer/Transfer.h"

namespace {

struct ToolRun {
    // Stays -1 when the tool did not end normally, which matches none of the exit codes 0, 1 and 2
    // that the tests expect.
    int ExitCode = -1;
    QString Output;
};

// How the check says each failure, in words of its own.
const std::map<std::int32_t, QString> FailureWords{
    {FailureRefused, "the wizard does not allow this download"},
    {FailureNetwork, "the server cannot be reached"},
    {FailureServerStatus, "the server did not provide the release"},
    {FailureIncomplete, "the file arrived incomplete"},
    {FailureVerification, "its signature is not valid"},
    {FailureOlderRelease, "it is signed before the oldest release this build installs"},
};

// Holds a folder of releases, each good or bad in one way, and runs the real brelvo-release
// against them. The wizard's side is a TestDownload in this process, so the two verdicts come from
// separate programs and can be compared.
class ReleaseTool : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        ASSERT_TRUE(Keys.isValid());
        ASSERT_TRUE(ToolTemporary.isValid());
        // Where the check makes its own folder: a name that is not ASCII.
        ASSERT_TRUE(QDir(ToolTemporary.path()).mkdir("临时"));
        // The key pair is written into Keys, where tests also read its public half as other.pub.
        // The path returned is that of the secret key.
        OtherKey = MakeKeyPair(Keys.path());
        // The file must be called Brelvo.exe in each case, so every variant gets a folder of its
        // own. "missing" is never signed below and so has no .minisig.
        for (const char* variant : {"good", "升级", "other-key", "tampered-file", "missing", "renamed"}) {
            ASSERT_TRUE(QDir(Served.path()).mkdir(variant));
            WriteFile(File(variant), Payload);
        }
        Sign(File("good"));
        Sign(File("升级"));
        Signing byOtherKey;
        byOtherKey.SecretKey = OtherKey;
        Sign(File("other-key"), byOtherKey);
        Sign(File("tampered-file"));
        // The change comes after signing, so the signature belongs to the old bytes. Flipping one
        // bit of byte 100 keeps the size at 204800 bytes, and nothing but the signature can tell
        // the files apart.
        QByteArray changed = Payload;
        changed[100] = static_cast<char>(changed[100] ^ 1);
        WriteFile(File("tampered-file"), changed);
        // Signed as another file, served as Brelvo.exe.
        const QString otherName = Served.filePath("renamed/Other.exe");
        // The file bears the other name only while it is signed, then file and signature both go
        // back to the served name. Key and bytes are right; the name in the trusted comment is
        // what is wrong.
        ASSERT_TRUE(QFile::rename(File("renamed"), otherName));
        Sign(otherName);
        ASSERT_TRUE(QFile::rename(otherName, File("renamed")));
        ASSERT_TRUE(QFile::rename(otherName + ".minisig", File("renamed") + ".minisig"));
        // The fault server's own payload, signed by the tests' key.
        WriteFile(Served.filePath("Brelvo.exe"), Payload);
        Sign(Served.filePath("Brelvo.exe"));
    }

    // Gives the path only: the variant's folder must be made before a file is written there.
    // File("good") is good/Brelvo.exe under Served.
    QString File(const char* variant) const {
        return Served.filePath(QStringLiteral("%1/Brelvo.exe").arg(QString::fromUtf8(variant)));
    }

    // Starts brelvo-release with a temporary folder of the test's; its
    // stderr is the test's unless told otherwise.
    void Start(QProcess& process, const QStringList& arguments,
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) const {
        // Starts from the environment of this process, so a variable set with qputenv just before,
        // such as BRELVO_TEST_COMMENT, reaches the tool and the programs it runs.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With its temporary folder inside the test's own, whatever the tool leaves behind shows
        // up in FolderEntries.
        environment.insert("TMPDIR", ToolTemporary.filePath("临时"));
        if (!StandIns.isEmpty()) {
            environment.insert("PATH", StandIns + ":" + environment.value("PATH"));
        }
        // QProcess reads its environment and channel mode when it starts, so both are set before
        // start(). start() does not wait for the end: that is left to the caller.
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(channels);
        process.start(BRELVO_RELEASE, arguments);
    }

    // Runs the tool to its end and returns its exit code and stdout. Stderr is forwarded to the
    // test's own, so a message written there leaves Output empty.
    ToolRun Run(const QStringList& arguments) const {
        QProcess process;
        Start(process, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            // ADD_FAILURE instead of an ASSERT, which cannot be used in a function that returns a
            // value. The caller gets exit code -1, and a tool still running is killed when process
            // is destroyed.
            ADD_FAILURE() << "brelvo-release did not end: " << arguments.join(' ').toStdString();
            return {};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    // What the check says of url, then what the wizard's download does with
    // it: the same verdict, for the same reason.
    void ExpectCheckAgreesWithDownload(const QString& url, std::optional<TransferFailure> expected) {
        // The check runs before the download, with the test public key, so a release signed by
        // another key is expected to fail on both sides.
        const ToolRun check = Run({"check", TEST_PUBLIC_KEY_FILE, url});
        // The verdict is one line, whether good or bad.
        EXPECT_EQ(check.Output.count('\n'), 1) << check.Output.toStdString();
        // The check must remove its own folder after either verdict. Joining the names makes a
        // failure print what was left.
        EXPECT_EQ(FolderEntries(ToolTemporary.filePath("临时")).join(" ").toStdString(), "");

        TestDownload download(url, Folder.path());
        // The result of Start is not asserted: a download refused at once may return -1 and still
        // report its end as an event, which WaitForEnd and LastCode pick up.
        download.Start();
        ASSERT_TRUE(download.WaitForEnd());
        if (!expected) {
            EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
            EXPECT_TRUE(check.Output.startsWith("the wizard would install ")) << check.Output.toStdString();
            EXPECT_EQ(download.LastCode(), Finished);
            EXPECT_EQ(ReadFile(FilePath()), Payload);
            // The next release meets the old file again, and no receipt.
            WriteFile(FilePath(), OldContent);
            // A receipt left here would set a floor for the next case, which downloads into the
            // same folder.
            QFile::remove(FilePath() + ".minisig");
            return;
        }
        // Exit code 1 is a verdict against the release; 2 is kept for arguments the tool cannot
        // use.
        EXPECT_EQ(check.ExitCode, 1) << check.Output.toStdString();
        EXPECT_TRUE(check.Output.startsWith("the wizard would not install ")) << check.Output.toStdString();
        ASSERT_EQ(download.LastCode(), Failed);
        EXPECT_EQ(download.LastValue(), *expected);
        // The words are looked up by what the download reported, so check and wizard must give the
        // same reason. at() throws for a failure without an entry in FailureWords, so a new
        // expected failure needs its words there first.
        EXPECT_TRUE(check.Output.contains(": " + FailureWords.at(download.LastValue())))
            << check.Output.toStdString();
        // Words only, never a name from the code.
        EXPECT_FALSE(check.Output.contains(QRegularExpression("Failure[A-Z]"))) << check.Output.toStdString();
        ExpectOldFileUntouched();
    }

    QTemporaryDir Served;
    QTemporaryDir Keys;
    QTemporaryDir ToolTemporary;
    // A folder searched for programs before PATH, when not empty.
    QString StandIns;
    // The path of a secret key made anew for each test; the public key in TEST_PUBLIC_KEY_FILE
    // does not match it.
    QString OtherKey;
    const QByteArray Payload = RandomContent(200 * 1024);
};

struct CheckCase {
    const char* Name;
    // A path on the server the case names, or a whole address.
    QString Address;
    // Chooses the server whose Url() completes Address; with None, Address is used as it stands.
    enum { Static, Fault, Ftp, None } Server;
    // Empty when both the check and the download are expected to accept the release.
    std::optional<TransferFailure> Failure;
};

// A path on the fault server that leads to the file through redirects.
QString Redirected(int redirects) {
    // Builds the path from the inside out. Redirected(1) is
    // /redirect/Brelvo.exe?to=%2Fok%2FBrelvo.exe; the next step encodes that whole path again, so
    // its %2F becomes %252F. Each redirect then undoes one layer, and the inner "?to=" is never
    // taken for part of the outer query.
    QString path = "/ok/Brelvo.exe";
    for (int step = 0; step < redirects; ++step) {
        path = "/redirect/Brelvo.exe?to=" + QString::fromLatin1(QUrl::toPercentEncoding(path));
    }
    return path;
}

TEST_F(ReleaseTool, TheCheckSaysWhatTheWizardDoes) {
    // The static and the ftp server offer the whole folder, so one variant can be tried over both.
    // The fault server offers the single file at the top of Served and is used for answers a plain
    // server would not give.
    StaticServer staticServer(Served.path());
    FaultServer faultServer(Served.filePath("Brelvo.exe"), Served.filePath("requests.log"));
    FtpServer ftpServer(Served.path(), "maker", "secret");
    ASSERT_NE(staticServer.Port(), 0);
    ASSERT_NE(faultServer.Port(), 0);
    ASSERT_NE(ftpServer.Port(), 0);
    // Five redirects and six stand on either side of the limit: the fifth still leads to the file,
    // the sixth ends as a server status failure.
    const CheckCase cases[] = {
        {"signed", "/good/Brelvo.exe", CheckCase::Static, std::nullopt},
        {"signed, in a folder named in Chinese", "/升级/Brelvo.exe", CheckCase::Static, std::nullopt},
        {"signed, over ftp", "/good/Brelvo.exe", CheckCase::Ftp, std::nullopt},
        {"signed, through five redirects", Redirected(5), CheckCase::Fault, std::nullopt},
        {"no signature", "/missing/Brelvo.exe", CheckCase::Static, FailureServerStatus},
        {"signed by another key", "/other-key/Brelvo.exe", CheckCase::Static, FailureVerification},
        {"changed after signing", "/tampered-file/Brelvo.exe", CheckCase::Static, FailureVerification},
        {"signed as another file", "/renamed/Brelvo.exe", CheckCase::Static, FailureVerification},
        {"not on the server", "/status/404/Brelvo.exe", CheckCase::Fault, FailureServerStatus},
        {"through six redirects", Redirected(6), CheckCase::Fault, FailureServerStatus},
        {"larger than 32 bits can count", "/huge/Brelvo.exe", CheckCase::Fault, FailureRefused},
        {"not an allowed scheme", "gopher://127.0.0.1/Brelvo.exe", CheckCase::None, FailureRefused},
        {"nobody listening", "http://127.0.0.1:9/Brelvo.exe", CheckCase::None, FailureNetwork},
    };
    for (const CheckCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const QString& path = testCase.Address;
        const QString url = testCase.Server == CheckCase::Static ? staticServer.Url(path)
                            : testCase.Server == CheckCase::Fault ? faultServer.Url(path)
                            : testCase.Server == CheckCase::Ftp   ? ftpServer.Url(path)
                                                                  : path;
        // An ASSERT that fails in the helper leaves the helper only, so the remaining cases still
        // run.
        ExpectCheckAgreesWithDownload(url, testCase.Failure);
    }
}

TEST_F(ReleaseTool, ASignalEndsTheCheckInOrder) {
    FaultServer server(Served.filePath("Brelvo.exe"), Served.filePath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    // One server and one log serve all three rounds, so the number of requests to wait for grows:
    // the second round, SIGTERM, waits for two.
    qsizetype fetched = 0;
    for (const int ending : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(ending));
        ++fetched;
        QProcess check;
        Start(check, {"check", TEST_PUBLIC_KEY_FILE, server.Url("/stall/Brelvo.exe")});
        // The file is on its way, and stalls.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The space after the name keeps the request for Brelvo.exe.minisig from being
                // counted. The folder must also have something in it, or its being empty at the
                // end would prove nothing.
                return server.Requests().filter("GET /stall/Brelvo.exe ").size() == fetched &&
                       !FolderEntries(ToolTemporary.filePath("临时")).isEmpty();
            },
            30000));
        // Gives the tool time to settle into the stalled transfer, so that the signal meets it
        // waiting for data.
        QTest::qWait(200);
        // A broken pipe would end it out of order: it ignores them.
        std::ifstream status("/proc/" + std::to_string(check.processId()) + "/status");
        // Stays 0 if the line is not found, and the check below then fails. SigIgn is a
        // hexadecimal mask in which signal n is bit n - 1: SIGPIPE is 13, so its bit is 12, or
        // 0x1000. The 7 characters cut off are "SigIgn:", and stoull skips the white space after
        // them.
        unsigned long long ignored = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigIgn:")) {
                ignored = std::stoull(line.substr(7), nullptr, 16);
            }
        }
        EXPECT_TRUE((ignored >> (SIGPIPE - 1)) & 1);
        // Sent after /proc is read, since the entry goes away with the process.
        ASSERT_EQ(kill(static_cast<pid_t>(check.processId()), ending), 0);
        ASSERT_TRUE(check.waitForFinished(5000));
        // A process killed by the signal itself would be a CrashExit. NormalExit with code 1, no
        // verdict on stdout and an empty folder show that the tool caught the signal and cleaned
        // up first, within 5 seconds although the transfer never moved.
        EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(check.exitCode(), 1);
        EXPECT_EQ(check.readAllStandardOutput(), "");
        EXPECT_EQ(FolderEntries(ToolTemporary.filePath("临时")).join(" ").toStdString(), "");
    }
}

TEST_F(ReleaseTool, ASignedReleasePassesTheCheckAndInstalls) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("signed"));
    ASSERT_TRUE(QDir(Served.path()).mkdir("fresh"));
    WriteFile(File("signed"), Payload);
    WriteFile(File("fresh"), Payload);
    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);

    // Signed with the key the tests' library trusts: the wizard's download
    // installs what the check passes.
    const ToolRun signedByTestKey = Run({"sign", TEST_SECRET_KEY, File("signed")});
    ASSERT_EQ(signedByTestKey.ExitCode, 0) << signedByTestKey.Output.toStdString();
    // A .minisig has four lines: an untrusted comment, the signature, the trusted comment and the
    // signature over that. The size check keeps lines[2] in range.
    const QList<QByteArray> lines = ReadFile(File("signed") + ".minisig").split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith("trusted comment: timestamp:")) << lines[2].toStdString();
    // The time between the two ends is left open, as it is the moment of signing. The fields are
    // separated by tabs.
    EXPECT_TRUE(lines[2].endsWith("\tfile:Brelvo.exe\thashed")) << lines[2].toStdString();
    ExpectCheckAgreesWithDownload(server.Url("/signed/Brelvo.exe"), std::nullopt);

    // A fresh key passes with its own public key, as a file or as its line,
    // and with no other.
    const ToolRun signedByFreshKey = Run({"sign", OtherKey, File("fresh")});
    ASSERT_EQ(signedByFreshKey.ExitCode, 0) << signedByFreshKey.Output.toStdString();
    const QString publicKeyFile = Keys.filePath("other.pub");
    // The key itself is the second line of a .pub file, after its comment. value(1) gives an empty
    // array instead of failing when there is none.
    const QString publicKeyLine = QString::fromLatin1(ReadFile(publicKeyFile).split('\n').value(1));
    for (const QString& publicKey : {publicKeyFile, publicKeyLine}) {
        const ToolRun check = Run({"check", publicKey, server.Url("/fresh/Brelvo.exe")});
        EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
        EXPECT_TRUE(check.Output.startsWith("the wizard would install ")) << check.Output.toStdString();
    }
    // The same release, now judged by the test key instead of the fresh one: it fails in the check
    // and in the wizard.
    ExpectCheckAgreesWithDownload(server.Url("/fresh/Brelvo.exe"), FailureVerification);
}

TEST_F(ReleaseTool, SignsNothingButBrelvoExeWithAKeyThatOpens) {
    const QString otherName = Served.filePath("Brelvo-2.0.exe");
    WriteFile(otherName, Payload);
    ASSERT_TRUE(QDir(Served.path()).mkdir("signed"));
    WriteFile(File("signed"), Payload);
    // A file name the wizard would not install is a usage error, 2, found from the arguments; a
    // key that cannot be opened is a failure to sign, 1.
    const struct {
        const char* Name;
        QStringList Arguments;
        QString File;
        int ExitCode;
    } cases[] = {
        {"a name the wizard does not install", {"sign", TEST_SECRET_KEY, otherName}, otherName, 2},
        {"no such key", {"sign", Keys.filePath("missing.key"), File("signed")}, File("signed"), 1},
        {"a public key in place of the secret one", {"sign", TEST_PUBLIC_KEY_FILE, File("signed")}, File("signed"), 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const ToolRun sign = Run(testCase.Arguments);
        EXPECT_EQ(sign.ExitCode, testCase.ExitCode);
        EXPECT_EQ(sign.Output, "");
        // No signature may be left behind. The last two cases share one file, so a leftover of the
        // first would also fail the second.
        EXPECT_FALSE(QFile::exists(testCase.File + ".minisig"));
    }
}

// A minisign that writes a trusted comment of its own: sign keeps no
// signature that the wizard would refuse, or take for no floor.
TEST_F(ReleaseTool, SignKeepsNoSignatureOfACommentTheWizardRefuses) {
    const QString minisign = QStandardPaths::findExecutable("minisign");
    ASSERT_FALSE(minisign.isEmpty());
    StandIns = Keys.filePath("stand-ins");
    ASSERT_TRUE(QDir().mkpath(StandIns));
    // The script hands on the tool's own arguments and adds -t with the comment. It reads the
    // variable each time it runs, so one script serves all cases, and the quotes keep the tabs in
    // the comment.
    WriteFile(StandIns + "/minisign", "#!/bin/sh\nexec " + minisign.toUtf8() + " \"$@\" -t \"$BRELVO_TEST_COMMENT\"\n");
    // The file must be executable to be found on PATH as a program, and readable because the shell
    // reads it as a script.
    ASSERT_TRUE(QFile::setPermissions(StandIns + "/minisign", QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(QDir(Served.path()).mkdir("signed"));
    WriteFile(File("signed"), Payload);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const struct {
        const char* Name;
        QString Comment;
        const char* Said;
    } cases[] = {
        {"another file", QString("timestamp:%1\tfile:Other.exe\thashed").arg(now), "refuses the trusted comment"},
        {"no timestamp", "file:Brelvo.exe\thashed", "refuses the trusted comment"},
        {"two days ahead", QString("timestamp:%1\tfile:Brelvo.exe\thashed").arg(now + 2 * 86400),
         "more than a day ahead"},
        {"far ahead", "timestamp:9999999999\tfile:Brelvo.exe\thashed", "more than a day ahead"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // Set in this process, before Start copies the environment for the tool.
        qputenv("BRELVO_TEST_COMMENT", testCase.Comment.toUtf8());
        QProcess sign;
        // Run forwards stderr, where it could not be looked at; here the channels are kept apart
        // so that the message can be read.
        Start(sign, {"sign", TEST_SECRET_KEY, File("signed")}, QProcess::SeparateChannels);
        ASSERT_TRUE(sign.waitForFinished(60000));
        EXPECT_EQ(sign.exitCode(), 1);
        EXPECT_TRUE(sign.readAllStandardError().contains(testCase.Said));
        // The tool must not leave the refused signature. This also gives the last step a clean
        // start: the signature found there can only be that of the accepted comment.
        EXPECT_FALSE(QFile::exists(File("signed") + ".minisig"));
    }
    // Within the day, the stand-in's comment is kept.
    qputenv("BRELVO_TEST_COMMENT", QString("timestamp:%1\tfile:Brelvo.exe\thashed").arg(now + 3600).toUtf8());
    EXPECT_EQ(Run({"sign", TEST_SECRET_KEY, File("signed")}).ExitCode, 0);
    EXPECT_TRUE(QFile::exists(File("signed") + ".minisig"));
    // The variable belongs to the whole process and would otherwise be passed on to later tests.
    qunsetenv("BRELVO_TEST_COMMENT");
}

// The wizard installs such a release once; the check tells the maker.
TEST_F(ReleaseTool, TheCheckFailsAReleaseSignedAheadOfTheClock) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("ahead"));
    WriteFile(File("ahead"), Payload);
    Sign(File("ahead"), Signing{.TrustedComment = "timestamp:9999999999\tfile:Brelvo.exe\thashed"});
    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);
    // ExpectCheckAgreesWithDownload does not fit here, since the two verdicts differ on purpose:
    // the wizard would install this release while the check fails it.
    const ToolRun check = Run({"check", TEST_PUBLIC_KEY_FILE, server.Url("/ahead/Brelvo.exe")});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_EQ(check.Output.count('\n'), 1) << check.Output.toStdString();
    EXPECT_TRUE(check.Output.contains("more than a day ahead of this computer's clock")) << check.Output.toStdString();
    EXPECT_EQ(FolderEntries(ToolTemporary.filePath("临时")).join(" ").toStdString(), "");
}

// The public key file beside a secret key of the tests, and the key id its
// first line names.
QString PublicKeyFile(const char* secretKey) {
    // Replaces each ".key" in the path, so the folders above the file must not have one in their
    // names.
    QString file = QString::fromUtf8(secretKey);
    file.replace(QStringLiteral(".key"), QStringLiteral(".pub"));
    return file;
}

QString KeyIdOf(const QString& publicKeyFile) {
    // The id is what follows the last space: a line ending in "public key 2529E19498F2AF1" gives
    // 2529E19498F2AF1. Without a space lastIndexOf is -1, and the whole line is returned.
    const QByteArray firstLine = ReadFile(publicKeyFile).split('\n').value(0);
    return QString::fromLatin1(firstLine.mid(firstLine.lastIndexOf(' ') + 1));
}

// Given the wizard's key list, the check passes a release of any key in it
// and names the key of one that is not.
TEST_F(ReleaseTool, TheCheckTakesTheWizardsKeyList) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("previous"));
    ASSERT_TRUE(QDir(Served.path()).mkdir("dropped"));
    WriteFile(File("previous"), Payload);
    WriteFile(File("dropped"), Payload);
    Sign(File("previous"), Signing{.SecretKey = TEST_PREVIOUS_KEY, .TrustedComment = {}});
    Sign(File("dropped"), Signing{.SecretKey = TEST_DROPPED_KEY, .TrustedComment = {}});
    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);
    const QString current = TEST_PUBLIC_KEY_FILE;
    const QString previous = PublicKeyFile(TEST_PREVIOUS_KEY);
    const QString previousLine = QString::fromLatin1(ReadFile(previous).split('\n').value(1));
    // The second entry is given once as a file and once as the key's own line, so one list may mix
    // the two forms.
    for (const QString& keys : {current + "," + previous, current + "," + previousLine}) {
        SCOPED_TRACE(keys.toStdString());
        const ToolRun listed = Run({"check", keys, server.Url("/previous/Brelvo.exe")});
        EXPECT_EQ(listed.ExitCode, 0) << listed.Output.toStdString();
        // The key named must be the one that signed, here the second in the list and not simply
        // the first.
        EXPECT_TRUE(listed.Output.contains("signed by the key " + KeyIdOf(previous))) << listed.Output.toStdString();

        const ToolRun unlisted = Run({"check", keys, server.Url("/dropped/Brelvo.exe")});
        EXPECT_EQ(unlisted.ExitCode, 1) << unlisted.Output.toStdString();
        // The trusted ids are expected in the order of the list given: current, then previous.
        const QString expected = QString("signed by the key %1, which is not among the keys this build trusts (%2, %3)")
                                     .arg(KeyIdOf(PublicKeyFile(TEST_DROPPED_KEY)), KeyIdOf(current), KeyIdOf(previous));
        EXPECT_TRUE(unlisted.Output.startsWith("the wizard would not install ")) << unlisted.Output.toStdString();
        EXPECT_TRUE(unlisted.Output.contains(expected)) << unlisted.Output.toStdString();
    }
    // More keys than a wizard trusts, or one twice, is no key list.
    const QString dropped = PublicKeyFile(TEST_DROPPED_KEY);
    // In turn: four keys where three are the limit, the same key twice, an empty entry after the
    // last comma, and a separator that is not a comma.
    for (const QString& keys : {current + "," + previous + "," + dropped + "," + Keys.filePath("other.pub"),
                                current + "," + current, current + ",", current + ";" + previous}) {
        SCOPED_TRACE(keys.toStdString());
        const ToolRun run = Run({"check", keys, server.Url("/previous/Brelvo.exe")});
        // The release at this address is signed by a key in these lists, so code 2 and no verdict
        // show that the list is turned down as a whole, without using the keys in it that could be
        // read.
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Output, "");
    }
}

TEST_F(ReleaseTool, ArgumentsItCannotUseAreUsageErrors) {
    // Nobody listens there: a tool that went as far as the network would print a verdict and
    // return 1, so 2 with no output shows that it stopped at the arguments.
    const QString url = "http://127.0.0.1:9/Brelvo.exe";
    // Too few arguments, one too many, an unknown command, then three keys that cannot be used: a
    // text that is no key, a secret key and a file that does not exist.
    const QStringList cases[] = {
        {},
        {"sign", TEST_SECRET_KEY},
        {"check", TEST_PUBLIC_KEY_FILE},
        {"check", TEST_PUBLIC_KEY_FILE, url, "extra"},
        {"verify", TEST_PUBLIC_KEY_FILE, url},
        {"check", "RWQnot-a-key", url},
        {"check", TEST_SECRET_KEY, url},
        {"check", Keys.filePath("missing.pub"), url},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Output, "");
    }
}

}  // namespace

namespace {

// The compressed file and the patches that the tool writes are what the
// check, for a given installed file, reports the wizard would take.
TEST_F(ReleaseTool, WritesThePatchesAndTheCompressedFileThatTheCheckFindsTaken) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("compressed"));
    ASSERT_TRUE(QDir(Served.path()).mkdir("released"));
    // Three releases in a row: last differs from earlier in 3000 bytes from 5000 on, and next
    // differs from last in 2000 bytes from 150000 on. Each replacement is as long as what it
    // replaces, so the size stays 204800.
    const QByteArray earlier = RandomContent(200 * 1024);
    QByteArray last = earlier;
    last.replace(5000, 3000, RandomContent(3000));
    QByteArray next = last;
    next.replace(150000, 2000, RandomContent(2000));
    WriteFile(Served.filePath("released/earlier"), earlier);
    WriteFile(Served.filePath("released/last"), last);
    WriteFile(Served.filePath("released/unrelated"), RandomContent(1000));
    const QString release = File("compressed");
    WriteFile(release, next);
    Sign(release);

    // The first argument is the new release; each one after it is an older file to make a patch
    // from.
    const ToolRun compress =
        Run({"compress", release, Served.filePath("released/earlier"), Served.filePath("released/last")});
    ASSERT_EQ(compress.ExitCode, 0) << compress.Output.toStdString();
    // A patch is named after the file it starts from: the first 32 hex digits, or 16 bytes, of
    // that file's BLAKE2b-512 hash. The name can therefore be worked out from the installed file
    // alone, without a list on the server.
    const auto patchOf = [](const QByteArray& base) {
        return "Brelvo.exe.from-" +
               QString::fromLatin1(QCryptographicHash::hash(base, QCryptographicHash::Blake2b_512).toHex().left(32)) +
               ".zst";
    };
    QStringList written{"Brelvo.exe", "Brelvo.exe.minisig", "Brelvo.exe.zst", patchOf(earlier), patchOf(last)};
    // The names are compared as one joined text, so their order counts. The exact listing also
    // shows that the tool left no other file there.
    written.sort();
    EXPECT_EQ(FolderEntries(Served.filePath("compressed")).join(' ').toStdString(), written.join(' ').toStdString());
    // A patch is far smaller than the file it makes.
    EXPECT_LT(QFileInfo(Served.filePath("compressed/" + patchOf(last))).size(), next.size() / 10);

    StaticServer server(Served.path());
    ASSERT_NE(server.Port(), 0);
    const QString url = server.Url("/compressed/Brelvo.exe");
    // The installed file decides the route: its hash leads to a patch if one was made from it. For
    // another file, or none, the compressed file is the next choice.
    const struct {
        const char* Name;
        QString Installed;
        QString Said;
    } cases[] = {
        {"the last release", Served.filePath("released/last"), "made from the patch " + patchOf(last)},
        {"an earlier release", Served.filePath("released/earlier"), "made from the patch " + patchOf(earlier)},
        {"another file", Served.filePath("released/unrelated"), "made from Brelvo.exe.zst"},
        {"no file", {}, "made from Brelvo.exe.zst"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        QStringList arguments{"check", TEST_PUBLIC_KEY_FILE, url};
        // Without an installed file the argument is left out altogether; an empty one would still
        // count as an argument.
        if (!testCase.Installed.isEmpty()) {
            arguments << testCase.Installed;
        }
        const ToolRun check = Run(arguments);
        EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
        // The size named is that of the finished file, 204800 bytes, even when much less is
        // fetched to make it.
        EXPECT_TRUE(check.Output.startsWith(QString("the wizard would install %1: %2 bytes, signed by the key ")
                                                .arg(url)
                                                .arg(next.size())))
            << check.Output.toStdString();
        EXPECT_TRUE(check.Output.contains(testCase.Said)) << check.Output.toStdString();
    }

    // A broken patch is passed over, and the check says so.
    const QString lastPatch = Served.filePath("compressed/" + patchOf(last));
    // Ten bytes are cut from the end while the name stays, so the patch is still found for this
    // installed file and its fault shows when it is used.
    WriteFile(lastPatch, ReadFile(lastPatch).chopped(10));
    const ToolRun broken = Run({"check", TEST_PUBLIC_KEY_FILE, url, Served.filePath("released/last")});
    // A patch that fails is no verdict against the release: the compressed file takes its place
    // and the check still passes.
    EXPECT_EQ(broken.ExitCode, 0) << broken.Output.toStdString();
    EXPECT_TRUE(broken.Output.contains("made from Brelvo.exe.zst")) << broken.Output.toStdString();
    EXPECT_TRUE(broken.Output.contains("passed over: " + patchOf(last) + " is not used"))
        << broken.Output.toStdString();
    // Without either, the file itself.
    ASSERT_TRUE(QFile::remove(Served.filePath("compressed/Brelvo.exe.zst")));
    // No installed file is named, so no patch comes into question, and with the compressed file
    // gone only Brelvo.exe is left to fetch.
    const ToolRun plain = Run({"check", TEST_PUBLIC_KEY_FILE, url});
    EXPECT_TRUE(plain.Output.contains("fetched as it is")) << plain.Output.toStdString();
}

// What the tool would write and the wizard could not use, it keeps not.
TEST_F(ReleaseTool, CompressesNothingItCannotRead) {
    // The folder "nothing" is never made, so neither this release nor the base below can be
    // opened.
    const ToolRun missing = Run({"compress", Served.filePath("nothing/Brelvo.exe")});
    EXPECT_EQ(missing.ExitCode, 1);
    const QString release = File("good");
    const ToolRun unreadableBase = Run({"compress", release, Served.filePath("nothing/old")});
    // The code is 1 although part of the work was done, so a maker learns that a patch is missing.
    EXPECT_EQ(unreadableBase.ExitCode, 1);
    // The compressed file is still written: the missing base makes only its
    // own patch impossible.
    EXPECT_TRUE(QFile::exists(release + ".zst"));
}

}  // namespace
