// The wizard's whole road, each run in a process of its own on the offscreen
// platform, against a real update server on 127.0.0.1: what the user clicks,
// what the window shows, how the program ends and what is left in its folder.
//
// The program runs in a forked child; the child only drives the window and
// gives up with a message when the window does not show what it should. The
// parent checks the exit code and the files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "download/AppState.h"
#include "platform/Runtime.h"
#include "tests/e2e/UpdateServer.h"
#include "tests/wizard/WizardFixture.h"
#include "transfer/Transfer.h"

namespace {

const QString UpdatePath = QStringLiteral("files/Update/Tandrel/Brelvo.exe");
const QString RanMarker = QStringLiteral("brelvo-ran");
// The signature of the release installed last, kept beside it.
const QString Receipt = QStringLiteral("Brelvo.exe.minisig");
// Large enough for the paced download to span several ticks of the progress
// timer, which shows the percentage once a second.
constexpr int NewBrelvoSize = 256 * 1024;
constexpr int PacedBytesPerSecond = 64 * 1024;

// The failure notice with its reason line.
std::string FailureNotice(const char* reason) {
    return std::string("更新失败：未能下载或验证新版本，Brelvo未被改动。\r\n") + reason +
           "\r\n"
           "\r\n"
           "请点击“运行”启动原有版本，稍后再试。";
}

// A stand-in Brelvo that notes its version in a file beside itself, padded
// with comment lines to the given size.
QByteArray StandInBrelvo(const char* version, int size = 0) {
    QByteArray script = QByteArray("#!/bin/sh\n"
                                   "here=$(dirname \"$0\")\n"
                                   "echo ") +
                        version +
                        " > \"$here/brelvo-ran.part\"\n"
                        "mv \"$here/brelvo-ran.part\" \"$here/brelvo-ran\"\n"
                        "exit 0\n";
    while (script.size() < size) {
        script += QByteArray(std::min<qsizetype>(79, size - script.size() - 1), '#') + '\n';
    }
    return script;
}

bool WriteFile(const QString& path, const QByteArray& content, bool executable) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        return false;
    }
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable) {
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    }
    return file.setPermissions(permissions);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits up to ten seconds for the file, as a program started detached takes
// its own time.
QByteArray WaitForFile(const QString& path) {
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    return ReadFile(path);
}

// The names in the folder but the marker of a started Brelvo.
std::vector<std::string> Entries(const QDir& folder) {
    std::vector<std::string> names;
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name != RanMarker) {
            names.push_back(name.toStdString());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> WithReceipt(std::vector<std::string> names) {
    names.push_back(Receipt.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// With what a download cut short keeps for the next run: the part fetched
// and its record.
std::vector<std::string> WithKeptPart(std::vector<std::string> names) {
    names.push_back(".Brelvo.exe.kept.brelvo-part");
    names.push_back(".Brelvo.exe.resume");
    std::sort(names.begin(), names.end());
    return names;
}

// --- What the child does -------------------------------------------------

[[noreturn]] void GiveUp(const QString& why) {
    std::fprintf(stderr, "wizard road: %s\n", qPrintable(why));
    std::_Exit(3);
}

QString Readable(const std::string& gb18030) {
    QStringDecoder decoder("GB18030");
    return decoder.decode(QByteArray::fromStdString(gb18030));
}

std::string Caption(const char* control) { return ReadTextProperty(control, Property::Caption).OrEmpty(); }

// The server may have sent bytes that the wizard has not read yet: only
// what it received is kept when it is cut short.
bool ReceivedSome() { return GetReceivedBytes(AppState.Task) > 0; }

void WaitFor(const std::function<bool()>& condition, const QString& what, int milliseconds = 60000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            GiveUp(QStringLiteral("timed out waiting for ") + what);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A real mouse click on the named button, which must be on screen.
void Click(const char16_t* name) {
    const QString objectName = QString::fromUtf16(name);
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == objectName) {
            if (!widget->isVisible()) {
                GiveUp(objectName + QStringLiteral(" is not on screen"));
            }
            QTest::mouseClick(widget, Qt::LeftButton);
            return;
        }
    }
    GiveUp(QStringLiteral("there is no control ") + objectName);
}

void CloseFromFrame() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        window->close();
    }
}

// Next, then Start with the address of the test's server in the hidden box.
void StartDownloadFrom(const QByteArray& url) {
    Click(u"删除按钮");
    if (ReadProperty("选择夹1", Property::CurrentPage) != 1) {
        GiveUp(QStringLiteral("Next did not turn to the download page"));
    }
    WriteProperty("编辑框1", Property::Content, url.constData());
    Click(u"按钮1");
}

void WaitForRunButton(const std::function<void()>& eachTime = [] {}) {
    WaitFor(
        [&] {
            eachTime();
            return Caption("按钮2") == "运行";
        },
        QStringLiteral("the busy button to turn into the run button"));
}

// Runs the whole program from its entry, with steps queued for when its
// window is up; ends the process.
[[noreturn]] void RunWizard(const std::function<void()>& steps, const QString& workingFolder) {
    // Nothing is to be found through the working folder or the search path.
    if (!QDir::setCurrent(workingFolder)) {
        GiveUp(QStringLiteral("cannot enter ") + workingFolder);
    }
    qputenv("PATH", (workingFolder + QStringLiteral(":") + qEnvironmentVariable("PATH")).toLocal8Bit());
    QTimer::singleShot(0, steps);
    ProgramEntry();
    GiveUp(QStringLiteral("the program entry returned"));
}

// --- The parent ----------------------------------------------------------

enum class Signature { Valid, OfAnotherFile, Missing };

// The folder of this test program is the wizard's base folder, where the old
// Brelvo lies and the download goes. The server serves a folder of its own.
class WizardRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Served.isValid() && Decoy.isValid());
        ClearBase();
        ASSERT_TRUE(WriteFile(Base.filePath(QStringLiteral("Brelvo.exe")), OldBrelvo, true));
        ASSERT_TRUE(WriteFile(Decoy.filePath(QStringLiteral("Brelvo.exe")), StandInBrelvo("decoy"), true));
        Before = Entries(Base);
    }

    void TearDown() override { ClearBase(); }

    void ClearBase() const {
        for (const QString& name : {QStringLiteral("Brelvo.exe"), Receipt, RanMarker}) {
            QFile::remove(Base.filePath(name));
        }
    }

    // Puts the new Brelvo on the server, signed as asked, and starts serving.
    void Serve(bool fileThere, Signature signature, UpdateServer::Pace pace) {
        const QString file = Served.filePath(UpdatePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        if (fileThere) {
            ASSERT_TRUE(WriteFile(file, NewBrelvo, true));
        }
        if (signature == Signature::Valid) {
            ASSERT_TRUE(SignWithTestKey(file, file + QStringLiteral(".minisig")));
        } else if (signature == Signature::OfAnotherFile) {
            const QString other = Served.filePath(QStringLiteral("other"));
            ASSERT_TRUE(WriteFile(other, StandInBrelvo("3.0", NewBrelvoSize), true));
            ASSERT_TRUE(SignWithTestKey(other, file + QStringLiteral(".minisig")));
        }
        Server = std::make_unique<UpdateServer>(Served.path(), pace);
        ASSERT_TRUE(Server->IsUp()) << Server->Problem().toStdString();
    }

    QByteArray Url() const { return Server->Url(UpdatePath); }

    // The version of the Brelvo that the wizard started, or "" when none did.
    std::string StartedBrelvo() const { return WaitForFile(Base.filePath(RanMarker)).trimmed().toStdString(); }

    bool BrelvoIs(const QByteArray& content) const {
        return ReadFile(Base.filePath(QStringLiteral("Brelvo.exe"))) == content;
    }

    const QByteArray OldBrelvo = StandInBrelvo("1.0");
    const QByteArray NewBrelvo = StandInBrelvo("2.0", NewBrelvoSize);
    const QDir Base{QCoreApplication::applicationDirPath()};
    QTemporaryDir Served;
    // The working folder of the wizard, and first on its search path, with a
    // Brelvo.exe that must never be started.
    QTemporaryDir Decoy;
    std::vector<std::string> Before;
    std::unique_ptr<UpdateServer> Server;
};

TEST_F(WizardRoad, TypicalRoadInstallsTheNewBrelvoAndStartsIt) {
    ASSERT_NO_FATAL_FAILURE(Serve(true, Signature::Valid, {.BytesPerSecond = PacedBytesPerSecond}));
    const QByteArray url = Url();
    EXPECT_EXIT(RunWizard(
                    [&] {
                        StartDownloadFrom(url);
                        std::vector<int> shown;  // each percentage as it first appears
                        const auto note = [&] {
                            const std::string label = Caption("透明标签");
                            if (label.empty()) {
                                return;  // the size is not known yet
                            }
                            if (label.size() < 2 || label.back() != '%') {
                                GiveUp(QStringLiteral("the percentage reads ") + Readable(label));
                            }
                            const int percent = std::stoi(label);
                            if (shown.empty() || shown.back() != percent) {
                                shown.push_back(percent);
                            }
                        };
                        WaitForRunButton(note);
                        WaitFor(
                            [&] {
                                note();
                                return Caption("透明标签") == "100%" && ReadProperty("进度条", Property::Position) == 100;
                            },
                            QStringLiteral("100% on a full bar"), 5000);
                        if (AppState.TotalSize != NewBrelvoSize) {
                            GiveUp(QStringLiteral("the size known is %1").arg(AppState.TotalSize));
                        }
                        QStringList seen;
                        int between = 0;
                        for (std::size_t i = 0; i < shown.size(); ++i) {
                            seen << QString::number(shown[i]);
                            between += shown[i] > 0 && shown[i] < 100;
                            if (i > 0 && shown[i] < shown[i - 1]) {
                                GiveUp(QStringLiteral("the percentage went back: ") + seen.join(u' '));
                            }
                        }
                        if (between < 2) {
                            GiveUp(QStringLiteral("too few steps on the way: ") + seen.join(u' '));
                        }
                        WaitOutTheDoubleClickInterval();
                        Click(u"按钮2");
                    },
                    Decoy.path()),
                ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(StartedBrelvo(), "2.0");
    EXPECT_TRUE(BrelvoIs(NewBrelvo)) << "Brelvo.exe is not the new one";
    EXPECT_FALSE(QFile::exists(Decoy.filePath(RanMarker))) << "the Brelvo of the working folder was started";
    EXPECT_EQ(Entries(Base), WithReceipt(Before));
    EXPECT_EQ(ReadFile(Base.filePath(Receipt)), ReadFile(Served.filePath(UpdatePath) + QStringLiteral(".minisig")));
}

TEST_F(WizardRoad, AnOlderReleaseServedAfterANewerOneLeavesTheNewerOne) {
    ASSERT_NO_FATAL_FAILURE(Serve(true, Signature::Valid, {}));
    const QByteArray url = Url();
    const auto runAndStartBrelvo = [&] {
        StartDownloadFrom(url);
        WaitForRunButton();
        // Past the double-click interval, in which the button ignores clicks.
        QTest::qWait(1100);
        Click(u"按钮2");
    };
    EXPECT_EXIT(RunWizard(runAndStartBrelvo, Decoy.path()), ::testing::ExitedWithCode(0), "");
    ASSERT_EQ(StartedBrelvo(), "2.0");
    ASSERT_TRUE(QFile::remove(Base.filePath(RanMarker)));
    const QByteArray receipt = ReadFile(Base.filePath(Receipt));
    ASSERT_FALSE(receipt.isEmpty());

    // 1.5, validly signed, but in 2001.
    const QString file = Served.filePath(UpdatePath);
    ASSERT_TRUE(WriteFile(file, StandInBrelvo("1.5", NewBrelvoSize), true));
    ASSERT_TRUE(SignWithTestKey(file, file + QStringLiteral(".minisig"),
                                QStringLiteral("timestamp:1000000000\tfile:Brelvo.exe\thashed")));
    EXPECT_EXIT(RunWizard(
                    [&] {
                        StartDownloadFrom(url);
                        WaitForRunButton();
                        if (Caption("透明标签2") != FailureNotice("原因：服务器提供的版本比已安装的版本旧")) {
                            GiveUp(QStringLiteral("the notice reads ") + Readable(Caption("透明标签2")));
                        }
                        QTest::qWait(1100);
                        Click(u"按钮2");
                    },
                    Decoy.path()),
                ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(StartedBrelvo(), "2.0");
    EXPECT_TRUE(BrelvoIs(NewBrelvo)) << "Brelvo.exe is not 2.0";
    EXPECT_EQ(ReadFile(Base.filePath(Receipt)), receipt);
    EXPECT_EQ(Entries(Base), WithReceipt(Before)) << "something of the download was left behind";
}

struct FailureCase {
    const char* Name;
    bool FileThere;
    Signature Kind;
    const char* Reason;
};

// Nothing whole was published: no signature.
const char* const NotProvided = "原因：升级服务器未能提供新版本";

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.Name; }

class WizardRoadFailure : public WizardRoad, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WizardRoadFailure, SaysSoAndRunsTheOldBrelvo) {
    ASSERT_NO_FATAL_FAILURE(Serve(GetParam().FileThere, GetParam().Kind, {}));
    const QByteArray url = Url();
    EXPECT_EXIT(RunWizard(
                    [&] {
                        StartDownloadFrom(url);
                        WaitForRunButton();
                        if (Caption("透明标签2") != FailureNotice(GetParam().Reason)) {
                            GiveUp(QStringLiteral("the notice reads ") + Readable(Caption("透明标签2")));
                        }
                        if (ReadProperty("按钮1", Property::Visible) != 0 ||
                            ReadProperty("按钮1", Property::Disabled) != 1) {
                            GiveUp(QStringLiteral("the Start button is back"));
                        }
                        // Past a tick of the progress timer, and the double-click interval.
                        QTest::qWait(1100);
                        if (!Caption("透明标签").empty() || ReadProperty("进度条", Property::Position) != 0) {
                            GiveUp(QStringLiteral("the bar shows %1 beside the failure notice")
                                       .arg(Readable(Caption("透明标签"))));
                        }
                        Click(u"按钮2");
                    },
                    Decoy.path()),
                ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(StartedBrelvo(), "1.0");
    EXPECT_TRUE(BrelvoIs(OldBrelvo)) << "Brelvo.exe is not the old one";
    EXPECT_EQ(Entries(Base), Before) << "something of the download was left behind";
}

INSTANTIATE_TEST_SUITE_P(, WizardRoadFailure,
                         ::testing::Values(FailureCase{"NotOnTheServer", false, Signature::Missing, NotProvided},
                                           FailureCase{"SignatureOfAnotherFile", true, Signature::OfAnotherFile,
                                                       "原因：新版本的签名缺失或无效"},
                                           FailureCase{"NoSignature", true, Signature::Missing, NotProvided}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.Name; });

TEST_F(WizardRoad, ClosedMidDownloadLeavesTheOldBrelvoAndWhatItFetchedForTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(Serve(true, Signature::Valid, {.HoldAfter = NewBrelvoSize / 2}));
    const QByteArray url = Url();
    const UpdateServer& server = *Server;
    EXPECT_EXIT(RunWizard(
                    [&] {
                        StartDownloadFrom(url);
                        WaitFor([&] { return server.HeldABody() && ReceivedSome(); },
                                QStringLiteral("half of the new Brelvo"));
                        WaitFor([] { return !Caption("透明标签").empty(); }, QStringLiteral("a percentage"));
                        CloseFromFrame();
                    },
                    Decoy.path()),
                ::testing::ExitedWithCode(0), "");

    EXPECT_TRUE(BrelvoIs(OldBrelvo)) << "Brelvo.exe is not the old one";
    EXPECT_EQ(Entries(Base), WithKeptPart(Before)) << "not what a download cut short keeps";
    EXPECT_FALSE(QFile::exists(Base.filePath(RanMarker)));
}

// The release at exit also happens when the task registry is destroyed, so
// the routine itself is run here and the process ended without destructors.
TEST_F(WizardRoad, TheShutdownRoutineReleasesARunningDownload) {
    ASSERT_NO_FATAL_FAILURE(Serve(true, Signature::Valid, {.HoldAfter = NewBrelvoSize / 2}));
    const QByteArray url = Url();
    const UpdateServer& server = *Server;
    const QDir base = Base;
    EXPECT_EXIT(RunWizard(
                    [&] {
                        StartDownloadFrom(url);
                        WaitFor([&] { return server.HeldABody() && ReceivedSome(); },
                                QStringLiteral("half of the new Brelvo"));
                        if (!base.entryList({QStringLiteral("*.brelvo-part")}, QDir::Files | QDir::Hidden)
                                 .isEmpty()) {
                            ShutdownRoutine();
                            std::_Exit(0);
                        }
                        GiveUp(QStringLiteral("the download has no staging file"));
                    },
                    Decoy.path()),
                ::testing::ExitedWithCode(0), "");

    EXPECT_TRUE(BrelvoIs(OldBrelvo)) << "Brelvo.exe is not the old one";
    EXPECT_EQ(Entries(Base), WithKeptPart(Before)) << "not what a download cut short keeps";
}

}  // namespace
