// An update takes the fewest bytes it can: nothing when the release offered
// is installed, a patch against the installed file when there is one, the
// compressed file otherwise, the file itself last; whatever does not decode
// to the signed file is passed over for the next.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Transfer.h"

namespace {

// The largest update of this test program (LARGEST_UPDATE), in bytes.
constexpr qsizetype Largest = 1 << 20;

QString Digits(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Blake2b_512).toHex().left(32));
}

class CompressedForms : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(Served.isValid());
        ASSERT_TRUE(Work.isValid());
        // A release and the one before it, which differ in a few KiB.
        Old = RandomContent(300 * 1024);
        New = Old;
        New.replace(1000, 4096, RandomContent(4096));
        New.replace(200 * 1024, 2048, RandomContent(2048));
        New += RandomContent(8 * 1024);
        WriteFile(WorkPath("old"), Old);
        WriteFile(WorkPath("new"), New);
        // Bases that the new release shares most of its bytes with, as the
        // installed one does.
        QByteArray other = New;
        other.replace(100 * 1024, 8192, RandomContent(8192));
        WriteFile(WorkPath("other"), other);
        QByteArray large = New;
        large += QByteArray(2 * Largest, 'x');
        WriteFile(WorkPath("too-large"), large);
        Zstd({"--patch-from=" + WorkPath("old"), WorkPath("new"), "-o", WorkPath("patch")});
        Zstd({"--patch-from=" + WorkPath("other"), WorkPath("new"), "-o", WorkPath("other-patch")});
        WriteFile(WorkPath("wide-zst"), WideFrame(WorkPath("new")));
        Zstd({WorkPath("new"), "-o", WorkPath("zst")});
        Zstd({WorkPath("other"), "-o", WorkPath("other-zst")});
        Zstd({WorkPath("too-large"), "-o", WorkPath("too-large-zst")});
        // Signed under the name it is published as.
        ASSERT_TRUE(QDir(Work.path()).mkdir("release"));
        WriteFile(WorkPath("release/Brelvo.exe"), New);
        Sign(WorkPath("release/Brelvo.exe"));
    }

    static void Zstd(const QStringList& arguments) { RunTool("zstd", QStringList{"-q", "-f", "-19"} + arguments); }

    // The file compressed from standard input, where zstd cannot fit its
    // window of 128 MiB to the size, which is then put into the header: a
    // frame that decodes to the file but asks for far more memory than it
    // needs.
    static QByteArray WideFrame(const QString& input) {
        QProcess zstd;
        zstd.setStandardInputFile(input);
        zstd.start("zstd", {"-q", "-19", "--long=27", "-c"});
        EXPECT_TRUE(zstd.waitForFinished(60000));
        QByteArray frame = zstd.readAllStandardOutput();
        const qint64 size = QFileInfo(input).size();
        // Magic number, frame header descriptor: no size, not a single
        // segment, no dictionary; then the window descriptor.
        EXPECT_EQ(static_cast<unsigned char>(frame[4]) & 0xe3, 0);
        frame[4] = static_cast<char>(frame[4] | 0x80);
        QByteArray sizeField(4, '\0');
        for (int index = 0; index < 4; ++index) {
            sizeField[index] = static_cast<char>((size >> (8 * index)) & 0xff);
        }
        return frame.insert(6, sizeField);
    }
    QString WorkPath(const QString& name) const { return Work.filePath(name); }

    // A release under /<name>/Brelvo.exe with its signature and, beside it,
    // the given files of Work under their served names.
    void Publish(const QString& name, const QList<QPair<QString, QString>>& beside, bool plain = true) const {
        const QString folder = Served.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (plain) {
            ASSERT_TRUE(QFile::copy(WorkPath("release/Brelvo.exe"), folder + "/Brelvo.exe"));
        }
        ASSERT_TRUE(QFile::copy(WorkPath("release/Brelvo.exe.minisig"), folder + "/Brelvo.exe.minisig"));
        for (const auto& [source, served] : beside) {
            ASSERT_TRUE(QFile::copy(WorkPath(source), folder + "/" + served));
        }
    }

    QString PatchName() const { return "Brelvo.exe.from-" + Digits(Old) + ".zst"; }

    QTemporaryDir Served;
    QTemporaryDir Work;
    QByteArray Old;
    QByteArray New;
};

TEST_F(CompressedForms, TakeTheFirstFormThatDecodesToTheSignedFile) {
    const QString patch = PatchName();
    const QByteArray base = ReadFile(WorkPath("patch"));
    WriteFile(WorkPath("truncated-patch"), base.left(base.size() / 2));
    WriteFile(WorkPath("trailing-patch"), base + "more");
    const struct {
        const char* Name;
        QList<QPair<QString, QString>> Beside;
        // Requested after the signature, in order.
        QStringList Fetched;
        // On stderr; empty: no form is passed over with a word.
        const char* Said;
        UpdateSource Source;
    } cases[] = {
        {"patch", {{"patch", patch}, {"zst", "Brelvo.exe.zst"}}, {patch}, "", SourcePatch},
        {"other-base", {{"other-patch", patch}, {"zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst"},
         "is not used: it does not decode", SourceCompressed},
        {"truncated", {{"truncated-patch", patch}, {"zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst"},
         "is not used: it ends before its frame does", SourceCompressed},
        {"trailing", {{"trailing-patch", patch}, {"zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst"},
         "holds more after its frame", SourceCompressed},
        {"wide-window", {{"wide-zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst", "Brelvo.exe"},
         "asks for a window of 134217728 bytes", SourceFile},
        {"output-over-bound", {{"too-large-zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst", "Brelvo.exe"},
         "more than 1048576", SourceFile},
        {"zst-of-other-bytes", {{"other-zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst", "Brelvo.exe"},
         "Brelvo.exe.zst is not used: what it decodes to does not match the signature", SourceFile},
        {"zst", {{"zst", "Brelvo.exe.zst"}}, {patch, "Brelvo.exe.zst"}, "", SourceCompressed},
        {"none", {}, {patch, "Brelvo.exe.zst", "Brelvo.exe"}, "", SourceFile},
    };
    for (const auto& testCase : cases) {
        Publish(testCase.Name, testCase.Beside);
    }
    LoggedServer server(Served.path(), WorkPath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    qsizetype seen = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        WriteFile(FilePath(), Old);
        QFile::remove(FilePath() + ".minisig");
        const QString root = QStringLiteral("/%1/").arg(testCase.Name);
        TestDownload download(server.Url(root + "Brelvo.exe"), Folder.path());
        CapturedStderr said;
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        const std::string told = said.Finish();
        EXPECT_EQ(download.LastCode(), Finished) << told;
        EXPECT_EQ(GetUpdateSource(&download.Task), testCase.Source);
        // The bar shows the share of what was fetched last, the form taken.
        const qint64 taken = QFileInfo(Served.filePath(testCase.Name + ("/" + testCase.Fetched.last()))).size();
        std::int32_t announced = -1;
        for (const RecordedEvent& event : download.Events()) {
            if (event.Code == SizeKnown) {
                announced = event.Value;
            }
        }
        EXPECT_EQ(announced, taken);
        EXPECT_EQ(GetReceivedBytes(&download.Task), taken);
        EXPECT_EQ(ReadFile(FilePath()), New);
        EXPECT_EQ(ReadFile(FilePath() + ".minisig"), ReadFile(WorkPath("release/Brelvo.exe.minisig")));
        EXPECT_EQ(FolderEntries(Folder.path()), (QStringList{"Brelvo.exe", "Brelvo.exe.minisig"}));
        // A form that is not published is passed over without a word.
        EXPECT_EQ(told.find("returned error: 404"), std::string::npos) << told;
        if (*testCase.Said == '\0') {
            EXPECT_EQ(told.find("is not used"), std::string::npos) << told;
        } else {
            EXPECT_NE(told.find(testCase.Said), std::string::npos) << told;
        }
        const QStringList requests = server.Requests().mid(seen);
        seen += requests.size();
        QStringList paths;
        for (const QString& request : requests) {
            paths << request.section(' ', 1, 1);
        }
        QStringList expected{root + "Brelvo.exe.minisig"};
        for (const QString& name : testCase.Fetched) {
            expected << root + name;
        }
        EXPECT_EQ(paths.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}

TEST_F(CompressedForms, NothingIsFetchedWhenTheReleaseIsInstalled) {
    Publish("current", {{"zst", "Brelvo.exe.zst"}});
    LoggedServer server(Served.path(), WorkPath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    WriteFile(FilePath(), New);
    WriteFile(FilePath() + ".minisig", ReadFile(WorkPath("release/Brelvo.exe.minisig")));
    TestDownload download(server.Url("/current/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    ASSERT_GE(download.Events().size(), 2u);
    const RecordedEvent sized = download.Events()[download.Events().size() - 2];
    EXPECT_EQ(sized.Code, SizeKnown);
    EXPECT_EQ(sized.Value, New.size());
    EXPECT_EQ(GetReceivedBytes(&download.Task), New.size());
    EXPECT_EQ(GetUpdateSource(&download.Task), SourceInstalled);
    EXPECT_EQ(server.Requests(), QStringList{"GET /current/Brelvo.exe.minisig 200"});
    EXPECT_EQ(ReadFile(FilePath()), New);
    EXPECT_EQ(FolderEntries(Folder.path()), (QStringList{"Brelvo.exe", "Brelvo.exe.minisig"}));
}

// The same signature over another installed file, or another signature of
// the installed file, is no reason to fetch nothing.
TEST_F(CompressedForms, AnythingLessThanTheSameReleaseIsFetched) {
    Publish("offered", {});
    LoggedServer server(Served.path(), WorkPath("requests.log"));
    ASSERT_NE(server.Port(), 0);
    ASSERT_TRUE(QDir(Work.path()).mkdir("resigned"));
    WriteFile(WorkPath("resigned/Brelvo.exe"), New);
    Signing earlier;
    earlier.TrustedComment = "timestamp:1000000000\tfile:Brelvo.exe\thashed";
    Sign(WorkPath("resigned/Brelvo.exe"), earlier);
    const struct {
        const char* Name;
        QByteArray Installed;
        QString Receipt;
    } cases[] = {
        {"the receipt over another file", Old, WorkPath("release/Brelvo.exe.minisig")},
        {"another receipt of the file", New, WorkPath("resigned/Brelvo.exe.minisig")},
    };
    qsizetype seen = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        WriteFile(FilePath(), testCase.Installed);
        WriteFile(FilePath() + ".minisig", ReadFile(testCase.Receipt));
        TestDownload download(server.Url("/offered/Brelvo.exe"), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Finished);
        const QStringList requests = server.Requests().mid(seen);
        seen += requests.size();
        EXPECT_TRUE(requests.contains("GET /offered/Brelvo.exe 200")) << requests.join('\n').toStdString();
        EXPECT_EQ(ReadFile(FilePath()), New);
    }
}

}  // namespace
