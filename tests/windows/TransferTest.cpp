// The transfer library of the Windows build, under Wine, against servers and
// proxies on 127.0.0.1 that run on the Linux side (transfer-servers.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "download/DownloadSettings.h"
#include "platform/Text.h"
#include "platform/runtime/HeldStart.h"
#include "platform/win32/Win32Text.h"
#include "platform/windows/LongPath.h"
#include "tests/runtime/CapturedStderr.h"
#include "transfer/Transfer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The servers' state folder, by its Windows name through Wine's drive Z:.
std::filesystem::path State(const char* name) { return std::filesystem::path("Z:" TEST_SERVER_STATE) / name; }

// A file that can't be opened gives an empty string, since the iterator of a failed stream is at
// once the end. Port and ProxyLog rely on that for servers that have written nothing yet. Binary
// mode keeps line ends as they are, so that programs compare byte for byte.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The second word of the server's ".port" file is the number; the first is skipped. With no such
// file both reads fail and leave port at 0, which SetUp takes as the sign that the servers aren't
// running.
int Port(const char* server) {
    std::istringstream line(ReadAll(State((std::string(server) + ".port").c_str())));
    std::string word;
    int port = 0;
    line >> word >> port;
    return port;
}

// The path is joined straight to the port, so it must begin with "/". The port is read from the
// state folder again at each call.
std::string Url(const char* scheme, const char* server, const std::string& path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port(server)) + path;
}

struct RecordedEvent {
    std::int32_t Code;
    std::int32_t Value;
    DWORD Thread;
};
// Global because the event routine gets no pointer to a test's own data. There is no lock: the
// events are expected on the test's thread, which ExpectInstalled checks. One list serves one
// download at a time, and TestDownload's constructor empties it.
std::vector<RecordedEvent> Recorded;

// Keeps the code, the third argument as the value and the calling thread's id; the other arguments
// play no part in these tests.
std::int32_t RecordEvent(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t, std::int32_t) {
    Recorded.push_back({code, value, GetCurrentThreadId()});
    return 0;
}

// Events reach RecordEvent while this thread dispatches its messages, so a test that waits must
// wait through here. The body runs before the time is checked, so even a zero duration empties the
// queue once.
void RunEventsFor(std::chrono::milliseconds duration) {
    const Clock::time_point end = Clock::now() + duration;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        // Gives the processor away between two looks at the queue. It also means a call can last
        // some milliseconds longer than asked.
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < end);
}

// Looks at the last event alone, so Finished or Failed has to be the final one: a later event of
// another code would make this false again. The empty check comes first because back() on an empty
// vector is undefined.
bool Ended() { return !Recorded.empty() && (Recorded.back().Code == Finished || Recorded.back().Code == Failed); }

// One download with the wizard's record, but timings made for tests, into a
// folder given as the wizard gives it: GBK, followed by "\".
class TestDownload {
public:
    // Empties Recorded first; otherwise the end of an earlier download, as in a loop over several
    // cases, would make WaitForEnd return at once.
    TestDownload(const std::string& url, const std::wstring& folder) {
        Recorded.clear();
        Settings.Url = CopyText(url.c_str());
        // The folder arrives without a trailing backslash, which is added here. Release gives the
        // encoded text up to the settings, and the destructor frees it with the others.
        Settings.TargetDirectory = EncodeText(folder + L"\\").Release();
        Settings.UserName = CopyText("anonymous");
        Settings.Password = CopyText("update@brelvo.com");
        Settings.Number20 = 2;     // retries
        Settings.Number28 = 5000;  // connect timeout
        Settings.Number36 = 5000;  // stall timeout
        Settings.Number40 = 20;    // retry delay
        Settings.Number44 = 1024;  // buffer, KiB
        Settings.EventRoutine = RecordEvent;
    }
    // The task goes first, so that no transfer is still running when the texts it was started with
    // are freed. The list reads the fields at this moment, so a text that a test has put in with
    // ReplaceFieldText is the one freed. A test may have released the task already; Task is then
    // 0.
    ~TestDownload() {
        ReleaseDownloadTask(&Task);
        for (char* text : {Settings.Url, Settings.TargetDirectory, Settings.UserName, Settings.Password}) {
            FreeText(text);
        }
    }
    // A copy would hold the same text pointers and task, and both destructors would free them.
    TestDownload(const TestDownload&) = delete;
    TestDownload& operator=(const TestDownload&) = delete;

    // The tests take 0 as started. A refusal or failure found after that comes as a Failed event,
    // not through this result.
    std::int32_t Start() { return StartDownload(&Task, &Settings); }
    // Runs the message queue in slices of 10 ms until an end event is recorded, and gives false if
    // none came in 60 seconds. That limit has to cover the retries and delays that a test sets.
    bool WaitForEnd() {
        const Clock::time_point deadline = Clock::now() + 60s;
        while (!Ended() && Clock::now() < deadline) {
            RunEventsFor(10ms);
        }
        return Ended();
    }

    // Value-initialised, so fields the constructor doesn't set start as zero or null. Open to the
    // tests, which change timings and login between construction and Start.
    DownloadSettings Settings{};
    DownloadTask Task = 0;
};

// A folder of its own that holds an old Brelvo.exe.
// A program started from a file, ended and closed when this goes, also when
// an assertion ends the test early.
class RunningProgram {
public:
    explicit RunningProgram(const std::filesystem::path& file) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const std::wstring program = file.wstring();
        std::wstring commandLine = L"\"" + program + L"\"";
        // A file just copied may be held for a moment, and Wine on a loaded
        // machine may lose a process it is setting up: tried again, as the
        // wizard's Run does.
        Failure = StartUnlessHeldLonger(
            [&]() -> DWORD {
                return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &Process)
                           ? ERROR_SUCCESS
                           : GetLastError();
            },
            [](DWORD error) {
                return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                       error == ERROR_INTERNAL_ERROR;
            });
        if (Failure != ERROR_SUCCESS) {
            Process = {};
        }
    }
    ~RunningProgram() { End(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return Process.hProcess != nullptr; }
    // Why it did not start: the last error of its start.
    DWORD Failure = ERROR_SUCCESS;
    HANDLE Handle() const { return Process.hProcess; }
    DWORD Id() const { return Process.dwProcessId; }
    // Ends it and waits for it, at most ten seconds.
    void End() {
        if (Process.hProcess == nullptr) {
            return;
        }
        TerminateProcess(Process.hProcess, 0);
        WaitForSingleObject(Process.hProcess, 10000);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
        Process = {};
    }

private:
    PROCESS_INFORMATION Process{};
};

// Removes the folder and all in it, read-only files too, which a failed
// test may leave and which remove_all alone stops at; false when something
// stays. Wine gives process ids out again, and with them these folders.
bool RemoveFolder(const std::filesystem::path& folder) {
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        const DWORD attributes = GetFileAttributesW(entry->path().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(entry->path().c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        }
    }
    std::filesystem::remove_all(folder, error);
    return !std::filesystem::exists(folder, error);
}

TEST(RemoveFolderTest, TakesReadOnlyFilesWithIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (L"brelvo-read-only-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder / "inner");
    for (const auto& name : {folder / "Brelvo.exe", folder / "inner" / "Brelvo.exe"}) {
        std::ofstream(name) << "read-only";
        ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    EXPECT_TRUE(RemoveFolder(folder));
}

class WindowsTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Port("fault"), 0) << "the servers of transfer-servers.sh are not running";
        Folder = std::filesystem::temp_directory_path() /
                 (L"brelvo-transfer-" + std::to_wstring(GetCurrentProcessId()) + L"-" + Subfolder);
        ASSERT_TRUE(RemoveFolder(Folder)) << "an earlier run's folder cannot be removed";
        std::filesystem::create_directories(Folder);
        std::ofstream(Folder / "Brelvo.exe", std::ios::binary) << OldContent;
    }
    void TearDown() override { EXPECT_TRUE(RemoveFolder(Folder)) << "the test's folder cannot be removed"; }

    // The folder's file names, sorted; asked of Windows itself, which also
    // lists a folder named in the long form.
    std::vector<std::wstring> Entries() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW entry{};
        HANDLE found = FindFirstFileW((Folder.wstring() + L"\\*").c_str(), &entry);
        EXPECT_NE(found, INVALID_HANDLE_VALUE) << GetLastError();
        if (found == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(name);
            }
        } while (FindNextFileW(found, &entry));
        FindClose(found);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The list must hold the one name, so this also fails when a signature was stored without its
    // program.
    void ExpectOldFileUntouched() const {
        EXPECT_EQ(ReadAll(Folder / "Brelvo.exe"), OldContent);
        EXPECT_EQ(Entries(), std::vector<std::wstring>{L"Brelvo.exe"}) << "a staging file is left";
    }

    void ExpectInstalled(const TestDownload& download) const {
        const std::string payload = ReadAll(State("served/Brelvo.exe"));
        // Compared inside EXPECT_TRUE, so that a mismatch doesn't print two whole programs into
        // the test's output.
        EXPECT_TRUE(ReadAll(Folder / "Brelvo.exe") == payload) << "the new file is not in place";
        // With its signature beside it, the receipt of the next update.
        EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Brelvo.exe", L"Brelvo.exe.minisig"}));
        EXPECT_EQ(ReadAll(Folder / "Brelvo.exe.minisig"), ReadAll(State("served/Brelvo.exe.minisig")));
        // Stops before the elements are read by index, but leaves this helper only; the calling
        // test goes on. Exactly two events are wanted, also after a retry: a resumed download must
        // not report the size a second time.
        ASSERT_EQ(Recorded.size(), 2u);
        EXPECT_EQ(Recorded[0].Code, SizeKnown);
        EXPECT_EQ(Recorded[0].Value, static_cast<std::int32_t>(payload.size()));
        EXPECT_EQ(Recorded[1].Code, Finished);
        for (const RecordedEvent& event : Recorded) {
            EXPECT_EQ(event.Thread, GetCurrentThreadId()) << "an event off the user-interface thread";
        }
        // Counts the program's bytes without those of the signature, and a part fetched before a
        // cut counts once.
        EXPECT_EQ(GetReceivedBytes(&download.Task), static_cast<std::int32_t>(payload.size()));
    }

    // Changing it after SetUp has no effect, as Folder is built there.
    std::wstring Subfolder = L"folder";
    std::filesystem::path Folder;
    const std::string OldContent = "the Brelvo build that was there before";
};

TEST_F(WindowsTransfer, OverHttpReplacesTheOldFile) {
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
}

// The installed file is the base of the patch beside the release: the new
// file is made from the patch, and the file itself is never asked for.
TEST_F(WindowsTransfer, InstallsFromAPatchAgainstTheInstalledFile) {
    std::filesystem::copy_file(State("base"), Folder / "Brelvo.exe", std::filesystem::copy_options::overwrite_existing);
    const std::size_t logged = ReadAll(State("patched.log")).size();
    TestDownload download(Url("http", "patched", "/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(Recorded.back().Code, Finished) << Recorded.back().Value;
    EXPECT_TRUE(ReadAll(Folder / "Brelvo.exe") == ReadAll(State("patched/Brelvo.exe"))) << "the new file is not in place";
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Brelvo.exe", L"Brelvo.exe.minisig"}));
    const std::string requests = ReadAll(State("patched.log")).substr(logged);
    EXPECT_NE(requests.find("GET /Brelvo.exe.from-"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("GET /Brelvo.exe "), std::string::npos) << requests;
}

TEST_F(WindowsTransfer, OverFtpWithALogin) {
    TestDownload download(Url("ftp", "ftp", "/Brelvo.exe"), Folder.wstring());
    // Takes the place of the constructor's anonymous login, and must be done before Start.
    ReplaceFieldText(download.Settings.UserName, Text::Copy("maker"));
    ReplaceFieldText(download.Settings.Password, Text::Copy("secret"));
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
}

class ChineseFolder : public WindowsTransfer {
protected:
    // A base member can't be set in the initialiser list, so it is assigned here, still before
    // SetUp builds Folder from it. The characters are all in GBK, so the encoded target directory
    // can hold them.
    ChineseFolder() { Subfolder = L"升级文件夹"; }
};

TEST_F(ChineseFolder, IsWrittenUnderItsName) {
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
}

// A folder of over 300 characters, named to the library in its long form,
// as the wizard names its own: the staging file, the receipt and the new
// Brelvo.exe are written through it.
class LongFolder : public WindowsTransfer {
protected:
    // Each part fits a file name of the Unix side (255 bytes, three to a
    // character here), where Wine cuts a longer name and then finds it only
    // at times.
    LongFolder() {
        Subfolder = std::wstring(70, L'长') + L"\\" + std::wstring(80, L'路') + L"\\" + std::wstring(80, L'长') +
                    L"\\" + std::wstring(80, L'路');
    }
    // The test's own look at the folder goes through the long form too.
    void SetUp() override {
        WindowsTransfer::SetUp();
        Folder = LongPathFolder(Folder.wstring());
    }
    // The C++ library's own removal lists no folder this long.
    void TearDown() override {
        for (const std::wstring& name : Entries()) {
            EXPECT_TRUE(DeleteFileW((Folder.wstring() + L"\\" + name).c_str())) << Utf8(name);
        }
        std::wstring level = Folder.wstring();
        for (auto parts = std::count(Subfolder.begin(), Subfolder.end(), L'\\') + 1; parts > 0; --parts) {
            EXPECT_TRUE(RemoveDirectoryW(level.c_str())) << Utf8(level);
            level.resize(level.find_last_of(L'\\'));
        }
    }
};

TEST_F(LongFolder, IsWrittenThroughItsLongForm) {
    const std::wstring folder = Folder.wstring();
    ASSERT_GT(folder.size(), 300U);
    ASSERT_EQ(folder.substr(0, 4), L"\\\\?\\") << Utf8(folder);
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), folder);
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
}

// curl's Schannel matches host names only, not IP addresses, so no https
// download from 127.0.0.1 can succeed here; what is refused, and why, shows.
TEST_F(WindowsTransfer, HttpsRefusesAPeerThatDoesNotVerify) {
    const struct {
        const char* Server;
        const char* Reason;
    } cases[] = {
        {"untrusted", "CERT_TRUST_IS_UNTRUSTED_ROOT"},  // in no file of authorities
        {"elsewhere", "failed to match connection hostname"},  // trusted, for another name
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.Server);
        // A new download for each case empties Recorded. The folder is shared by both, which works
        // because a refused download must leave it as it was.
        TestDownload download(Url("https", refused.Server, "/ok/Brelvo.exe"), Folder.wstring());
        // The event carries just a failure number, the same for both cases; the reason is in the
        // text on stderr. Capture has to begin before Start, and Finish gives the text once the
        // download has ended.
        CapturedStderr errors;
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        const std::string said = errors.Finish();
        EXPECT_NE(said.find(refused.Reason), std::string::npos) << said;
        EXPECT_EQ(Recorded.back().Code, Failed);
        EXPECT_EQ(Recorded.back().Value, FailureNetwork);
        ExpectOldFileUntouched();
    }
}

TEST_F(WindowsTransfer, AfterACutConnectionItResumesWhereItStopped) {
    TestDownload download(Url("http", "fault", "/reset-once/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
    // A second attempt from the first byte would give the same file and events. The Range header
    // in the server's log is what shows that the download went on from where it was cut.
    EXPECT_NE(ReadAll(State("fault.log")).find("GET /reset-once/Brelvo.exe Range=bytes="), std::string::npos);
}

// Server matters only for a Path that begins with "/"; a whole address goes as it stands.
struct FaultCase {
    const char* Name;
    const char* Server;
    const char* Path;  // or a whole address
    TransferFailure Failure;
    // Under Wine a reset connection can read as the body's end.
    TransferFailure OrFailure = Failure;
};

// GoogleTest finds this by the argument's type and shows the path in messages; without it, it
// would print the struct's raw bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.Path; }

class Fault : public WindowsTransfer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Fault, FailsAndLeavesTheOldFile) {
    const FaultCase& fault = GetParam();
    // "/empty/Brelvo.exe" becomes an http address on the server's port, while the address on port
    // 9 begins with "h" and is used unchanged.
    const std::string address = fault.Path[0] == '/' ? Url("http", fault.Server, fault.Path) : fault.Path;
    TestDownload download(address, Folder.wstring());
    // The stall case waits this long for data at an attempt; the constructor's 5000 would make
    // each wait five times as long.
    download.Settings.Number36 = 1000;  // stall timeout
    // The result isn't asserted, as the cases range from refused addresses to broken transfers.
    // What is required of them all is a Failed event, which the next line waits for.
    download.Start();
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(Recorded.back().Code, Failed);
    EXPECT_TRUE(Recorded.back().Value == fault.Failure || Recorded.back().Value == fault.OrFailure)
        << "failure " << Recorded.back().Value;
    ExpectOldFileUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Fault,
    ::testing::Values(FaultCase{"NotFound", "fault", "/status/404/Brelvo.exe", FailureServerStatus},
                      FaultCase{"ServerError", "fault", "/status/500/Brelvo.exe", FailureServerStatus},
                      FaultCase{"BodyShorterThanItsLength", "fault", "/short/Brelvo.exe", FailureIncomplete},
                      FaultCase{"BodyLongerThanItsLength", "fault", "/longer/Brelvo.exe", FailureIncomplete},
                      FaultCase{"BodyLongerAfterAPause", "fault", "/longer-later/Brelvo.exe", FailureIncomplete},
                      FaultCase{"EmptyBody", "fault", "/empty/Brelvo.exe", FailureIncomplete},
                      FaultCase{"ResetOnEveryAttempt", "fault", "/reset-always/Brelvo.exe", FailureNetwork,
                                FailureIncomplete},
                      FaultCase{"Stall", "fault", "/stall/Brelvo.exe", FailureNetwork},
                      FaultCase{"RedirectLoop", "fault", "/loop/Brelvo.exe", FailureServerStatus},
                      FaultCase{"RedirectToAFile", "fault", "/redirect/Brelvo.exe?to=file:///C:/windows/win.ini",
                                FailureRefused},
                      FaultCase{"LengthBeyond32Bits", "fault", "/huge/Brelvo.exe", FailureRefused},
                      FaultCase{"NobodyListens", "fault", "http://127.0.0.1:9/Brelvo.exe", FailureNetwork},
                      FaultCase{"TheWizardItself", "fault", "/ok/brelvo-upgrade.exe", FailureRefused},
                      FaultCase{"AStreamOfAFile", "fault", "/ok/Brelvo.exe:hidden", FailureRefused},
                      FaultCase{"ATrailingDot", "fault", "/ok/Brelvo.exe.", FailureRefused},
                      FaultCase{"ATrailingSpace", "fault", "/ok/Brelvo.exe%20", FailureRefused},
                      FaultCase{"ADevice", "fault", "/ok/NUL", FailureRefused},
                      FaultCase{"ADeviceWithAnExtension", "fault", "/ok/com1.exe", FailureRefused},
                      FaultCase{"ADeviceWithTwoExtensions", "fault", "/ok/nul.x.exe", FailureRefused},
                      FaultCase{"NoSignature", "fault", "/unsigned/Brelvo.exe", FailureServerStatus},
                      FaultCase{"SignedByAnotherKey", "other", "/ok/Brelvo.exe", FailureVerification},
                      FaultCase{"NoFileName", "fault", "/ok/", FailureRefused},
                      FaultCase{"EncodedBackslash", "fault", "/ok/a%5Cb", FailureRefused}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

TEST_F(WindowsTransfer, ARunningBrelvoFailsTheDownloadBeforeAnyTraffic) {
    // Brelvo.exe runs from the folder: Windows keeps the file of a running
    // program, so the update cannot take its place.
    std::filesystem::copy_file(TEST_RUNNING_PROGRAM, Folder / "Brelvo.exe",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string running = ReadAll(Folder / "Brelvo.exe");
    RunningProgram brelvo(Folder / "Brelvo.exe");
    ASSERT_TRUE(brelvo.Started()) << brelvo.Failure;
    WaitForInputIdle(brelvo.Handle(), 10000);

    const std::string path = "/ok/running-" + std::to_string(GetCurrentProcessId()) + "/Brelvo.exe";
    TestDownload download(Url("http", "fault", path), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    brelvo.End();

    EXPECT_EQ(Recorded.back().Code, Failed);
    EXPECT_EQ(Recorded.back().Value, FailureRunning);
    EXPECT_TRUE(ReadAll(Folder / "Brelvo.exe") == running);
    EXPECT_EQ(Entries(), std::vector<std::wstring>{L"Brelvo.exe"});
    EXPECT_EQ(ReadAll(State("fault.log")).find("GET " + path), std::string::npos) << "the update was fetched";
}

// Held open without sharing by a program that does not run from it: the
// reason is the folder's, not a running Brelvo's.
TEST_F(WindowsTransfer, AFileHeldOpenByAnotherProgramFailsTheDownloadAsAFolderThatCannotBeWritten) {
    HANDLE held = CreateFileW((Folder / "Brelvo.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string path = "/ok/held-open-" + std::to_string(GetCurrentProcessId()) + "/Brelvo.exe";
    TestDownload download(Url("http", "fault", path), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    const bool ended = download.WaitForEnd();
    CloseHandle(held);
    ASSERT_TRUE(ended);
    EXPECT_EQ(Recorded.back().Code, Failed);
    EXPECT_EQ(Recorded.back().Value, FailureDisk);
    ExpectOldFileUntouched();
    EXPECT_EQ(ReadAll(State("fault.log")).find("GET " + path), std::string::npos) << "the update was fetched";
}

// Taken after the check before the download, while half the file is in:
// at the end the new file cannot take the old one's place. A Brelvo that
// now runs from it gets the running reason, a file merely held open the
// folder's; the old Brelvo stays whole either way.
TEST_F(WindowsTransfer, ABrelvoStartedDuringTheDownloadGetsTheRunningReasonAtTheEnd) {
    const struct {
        const char* Name;
        bool Runs;  // else held open without sharing
        TransferFailure Failure;
    } cases[] = {{"started", true, FailureRunning}, {"held open", false, FailureDisk}};
    // The fault server sends the second half once this file is there.
    const std::filesystem::path gate = State("served/Brelvo.exe.gate");
    for (const auto& holder : cases) {
        SCOPED_TRACE(holder.Name);
        std::filesystem::remove(gate);
        std::filesystem::remove(Folder / "Brelvo.exe.minisig");
        std::filesystem::copy_file(TEST_RUNNING_PROGRAM, Folder / "Brelvo.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string old = ReadAll(Folder / "Brelvo.exe");
        TestDownload download(Url("http", "fault", "/gate/Brelvo.exe"), Folder.wstring());
        ASSERT_EQ(download.Start(), 0);
        const Clock::time_point deadline = Clock::now() + 30s;
        while (GetReceivedBytes(&download.Task) == 0 && Clock::now() < deadline) {
            RunEventsFor(10ms);
        }
        ASSERT_GT(GetReceivedBytes(&download.Task), 0);
        std::unique_ptr<RunningProgram> brelvo =
            holder.Runs ? std::make_unique<RunningProgram>(Folder / "Brelvo.exe") : nullptr;
        std::unique_ptr<void, decltype(&CloseHandle)> held(
            holder.Runs ? nullptr
                        : CreateFileW((Folder / "Brelvo.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr),
            CloseHandle);
        if (brelvo) {
            ASSERT_TRUE(brelvo->Started()) << brelvo->Failure;
            WaitForInputIdle(brelvo->Handle(), 10000);
        } else {
            ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
        }
        std::ofstream(gate).close();
        const bool ended = download.WaitForEnd();
        std::filesystem::remove(gate);
        brelvo.reset();
        held.reset();
        ASSERT_TRUE(ended);
        EXPECT_EQ(Recorded.back().Code, Failed);
        EXPECT_EQ(Recorded.back().Value, holder.Failure);
        EXPECT_TRUE(ReadAll(Folder / "Brelvo.exe") == old) << "the old Brelvo is not whole";
    }
}

TEST_F(WindowsTransfer, AFolderNameOutsideTheCodePageIsRefusedBeforeAnyTraffic) {
    if (IsValidCodePage(54936)) {
        GTEST_SKIP() << "this system has GB18030, which holds every name";
    }
    // Vietnamese, Korean, and an ideograph of GB18030 that GBK lacks.
    for (const wchar_t* name : {L"Trần", L"한국어", L"用户王䶮"}) {
        // Each name gets a subfolder with an old file of its own, checked directly: Entries looks
        // at Folder itself, where these subfolders would be listed too.
        const std::filesystem::path folder = Folder / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Brelvo.exe", std::ios::binary) << OldContent;
        // The same path serves all the names, since no request for it may show up in the log for
        // any of them.
        const std::string path = "/ok/folder-name-" + std::to_string(GetCurrentProcessId()) + "/Brelvo.exe";
        TestDownload download(Url("http", "fault", path), folder.wstring());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(Recorded.back().Code, Failed) << Utf8(name);
        EXPECT_EQ(Recorded.back().Value, FailureFolderName) << Utf8(name);
        EXPECT_EQ(ReadAll(folder / "Brelvo.exe"), OldContent);
        EXPECT_EQ(ReadAll(State("fault.log")).find("GET " + path), std::string::npos) << "the update was fetched";
    }
}

// Windows itself refuses to replace it; Wine does not, but refuses to open
// it for writing, as the check before the download first did.
TEST_F(WindowsTransfer, AReadOnlyBrelvoIsReplaced) {
    ASSERT_TRUE(SetFileAttributesW((Folder / "Brelvo.exe").c_str(), FILE_ATTRIBUTE_READONLY));
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
    // The old file's attribute must not pass to the new one. The mask leaves other attributes out
    // of the comparison.
    EXPECT_EQ(GetFileAttributesW((Folder / "Brelvo.exe").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(WindowsTransfer, ABrelvoHeldForAMomentAtTheEndIsReplacedOnceFree) {
    // The first attempt is cut off, and the next one comes two seconds later:
    // the staging file is there by then, and the old file is taken.
    const std::string path = "/reset-once/held-" + std::to_string(GetCurrentProcessId()) + "/Brelvo.exe";
    TestDownload download(Url("http", "fault", path), Folder.wstring());
    download.Settings.Number40 = 2000;  // retry delay
    std::atomic<bool> heldOld = false;
    std::atomic<bool> released = false;
    // The staging file, not the folder probe's file of a moment before any
    // traffic: the old file is held only once the replace check is past.
    const auto staging = [this] {
        const std::vector<std::wstring> names = Entries();
        return std::any_of(names.begin(), names.end(),
                           [](const std::wstring& name) { return name.ends_with(L".brelvo-part"); });
    };
    // Works on the test's local variables by reference, so it must be joined before they go. The
    // limit of 30 seconds lets the thread end even if no staging file appears.
    std::thread holder([&] {
        const Clock::time_point deadline = Clock::now() + 30s;
        while (!staging() && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        // Read and write, but no deletion: as a scanner holds a file.
        HANDLE held = CreateFileW((Folder / "Brelvo.exe").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            return;
        }
        // One byte of the zeroed buffer is never read into, so the content ends with a null and
        // compares as a string. OldContent has 38 characters and fits in the 63 that are read.
        char content[64] = {};
        DWORD read = 0;
        heldOld = ReadFile(held, content, sizeof content - 1, &read, nullptr) && content == OldContent;
        // Longer than the retry delay: the hold starts during the first attempt, the second comes
        // about 2 seconds later, and the file stays held for about another second. The finished
        // update thus meets a held file and has to wait for it.
        std::this_thread::sleep_for(3s);
        released = true;
        CloseHandle(held);
    });
    ASSERT_EQ(download.Start(), 0);
    // Kept and asserted after the join, because ASSERT returns from the test, and destroying a
    // thread that hasn't been joined ends the whole program.
    const bool ended = download.WaitForEnd();
    holder.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(heldOld) << "the old file was not held before the update was in place";
    // Shows that the thread went its whole way and didn't return at the failed open.
    EXPECT_TRUE(released);
    ASSERT_EQ(Recorded.back().Code, Finished) << "failure " << Recorded.back().Value;
    EXPECT_TRUE(ReadAll(Folder / "Brelvo.exe") == ReadAll(State("served/Brelvo.exe")));
}

// Sets when the file was last written: seconds from now.
void SetLastWrite(const std::filesystem::path& path, std::int64_t seconds) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart += seconds * 10'000'000LL;
    const FILETIME then{time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
    CloseHandle(file);
}

// Process ids are used again: the leftover of an ended run whose id now
// belongs to a process created after the file was last written goes, one
// written since that process was created stays.
TEST_F(WindowsTransfer, RemovesALeftoverWhoseProcessIdIsAnotherProcesssNow) {
    std::filesystem::copy_file(TEST_RUNNING_PROGRAM, Folder / "Other.exe");
    RunningProgram other(Folder / "Other.exe");
    ASSERT_TRUE(other.Started()) << other.Failure;
    const std::wstring owner = std::to_wstring(other.Id());
    const std::wstring ofAnother = L".Brelvo.exe." + owner + L"-0123abcd.brelvo-part";
    const std::wstring ofItsOwn = L".Brelvo.exe." + owner + L"-4567cdef.brelvo-part";
    std::ofstream(Folder / ofAnother) << "left over";
    std::ofstream(Folder / ofItsOwn) << "in use";
    // Last written half a minute before now, and so before the other
    // program started, on a machine up for however short a time.
    SetLastWrite(Folder / ofAnother, -30);

    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    other.End();
    EXPECT_EQ(Recorded.back().Code, Finished);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{ofItsOwn, L"Brelvo.exe", L"Brelvo.exe.minisig", L"Other.exe"}));
}

// A leftover of a process that runs now but was written ahead of the clock
// tells nothing of that process: it goes. A folder of a leftover's name is
// none of a download's: it stays, and nothing is said of it on any run.
TEST_F(WindowsTransfer, RemovesALeftoverWrittenAheadOfTheClockAndLeavesAFolderUnsaid) {
    std::filesystem::copy_file(TEST_RUNNING_PROGRAM, Folder / "Other.exe");
    RunningProgram other(Folder / "Other.exe");
    ASSERT_TRUE(other.Started()) << other.Failure;
    const std::wstring ahead = L".Brelvo.exe." + std::to_wstring(other.Id()) + L"-0123abcd.brelvo-part";
    std::ofstream(Folder / ahead) << "left over";
    SetLastWrite(Folder / ahead, 24 * 3600);
    // Of an id no process can have.
    const std::wstring folder = L".Brelvo.exe.99999999999-4567cdef.brelvo-part";
    ASSERT_TRUE(std::filesystem::create_directory(Folder / folder));

    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    CapturedStderr errors;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    other.End();
    EXPECT_EQ(errors.Finish(), "");
    EXPECT_EQ(Recorded.back().Code, Finished);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{folder, L"Brelvo.exe", L"Brelvo.exe.minisig", L"Other.exe"}));
}

// Windows gives a killed run's id out again soon, also to the next run itself:
// only the staging files this process made are its own.
TEST_F(WindowsTransfer, RemovesALeftoverOfItsOwnProcessIdThatItDidNotMake) {
    std::ofstream(Folder / (L".Brelvo.exe." + std::to_wstring(GetCurrentProcessId()) + L"-0123abcd.brelvo-part"))
        << "left over";
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(Recorded.back().Code, Finished);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Brelvo.exe", L"Brelvo.exe.minisig"}));
}

TEST_F(WindowsTransfer, ReleaseMidTransferStopsWithinASecondAndRemovesTheStagingFile) {
    TestDownload download(Url("http", "fault", "/stall/Brelvo.exe"), Folder.wstring());
    // Two minutes, so the stalled transfer can't time out by itself during the test, and what is
    // timed below is the release.
    download.Settings.Number36 = 120000;  // stall timeout
    ASSERT_EQ(download.Start(), 0);
    const Clock::time_point deadline = Clock::now() + 30s;
    // Waits for the first bytes, so that the release hits a transfer under way. The queue runs
    // meanwhile, and events so far are counted in delivered.
    while (GetReceivedBytes(&download.Task) == 0 && Clock::now() < deadline) {
        RunEventsFor(10ms);
    }
    ASSERT_GT(GetReceivedBytes(&download.Task), 0);
    const std::size_t delivered = Recorded.size();

    const Clock::time_point start = Clock::now();
    ReleaseDownloadTask(&download.Task);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(download.Task, 0);
    ExpectOldFileUntouched();
    // Runs the queue once more after the release; an event still waiting there would be delivered
    // now and change the count.
    RunEventsFor(300ms);
    EXPECT_EQ(Recorded.size(), delivered) << "an event after release";
}

// The file being verified is the file put in place: until then nobody else
// can write to the staging file, remove it or take its name.
TEST_F(WindowsTransfer, NobodyElseCanChangeTheStagingFileWhileItIsWritten) {
    TestDownload download(Url("http", "fault", "/stall/Brelvo.exe"), Folder.wstring());
    download.Settings.Number36 = 120000;  // stall timeout
    ASSERT_EQ(download.Start(), 0);
    const Clock::time_point deadline = Clock::now() + 30s;
    while (GetReceivedBytes(&download.Task) == 0 && Clock::now() < deadline) {
        RunEventsFor(10ms);
    }
    ASSERT_GT(GetReceivedBytes(&download.Task), 0);
    std::vector<std::wstring> staging = Entries();
    std::erase(staging, L"Brelvo.exe");
    ASSERT_EQ(staging.size(), 1u);
    ASSERT_TRUE(staging.front().ends_with(L".brelvo-part")) << Utf8(staging.front());
    const std::wstring path = (Folder / staging.front()).wstring();
    for (const DWORD access : {DWORD{GENERIC_WRITE}, DWORD{DELETE}, DWORD{FILE_WRITE_DATA | FILE_APPEND_DATA}}) {
        HANDLE opened = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        EXPECT_EQ(opened, INVALID_HANDLE_VALUE) << "opened with access " << std::hex << access;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "access " << std::hex << access;
        if (opened != INVALID_HANDLE_VALUE) {
            CloseHandle(opened);
        }
    }
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileExW(path.c_str(), (Folder / L"taken.exe").c_str(), 0));
    std::ofstream(Folder / L"planted.exe") << "planted";
    EXPECT_FALSE(MoveFileExW((Folder / L"planted.exe").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    std::filesystem::remove(Folder / L"planted.exe");
    ReleaseDownloadTask(&download.Task);
    ExpectOldFileUntouched();
}

TEST_F(WindowsTransfer, NoEventIsDeliveredAfterRelease) {
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    // Without running the user-interface thread, so that the events stay
    // queued; and without opening Brelvo.exe, which Windows would then not
    // let the download replace.
    const std::string payload = ReadAll(State("served/Brelvo.exe"));
    const Clock::time_point deadline = Clock::now() + 30s;
    // Waits for the new size and for the signature, so the whole installation is done before the
    // release. When time runs out the loop just ends, and the comparison after the release fails.
    while ((std::filesystem::file_size(Folder / "Brelvo.exe") != payload.size() ||
            !std::filesystem::exists(Folder / "Brelvo.exe.minisig")) &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ReleaseDownloadTask(&download.Task);
    ASSERT_TRUE(ReadAll(Folder / "Brelvo.exe") == payload);
    RunEventsFor(300ms);
    // Not even the size event may arrive: no message was dispatched between Start and the release,
    // so whatever was queued has to be dropped.
    EXPECT_TRUE(Recorded.empty());
}

// The proxy of Internet Options, as Internet Options writes it: the values
// of Internet Settings and the binary connection settings that WinHTTP
// reads. Removed again at the end of the test, as a fresh prefix has none.
class InternetOptions {
public:
    static constexpr const wchar_t* Settings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    static constexpr const wchar_t* Connections =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

    // Writes the same choice twice, as the binary value and as the separate named ones. It must
    // exist before the download starts and outlive it, so tests declare it first.
    InternetOptions(const std::string& proxy, const std::string& bypass, const std::string& script) {
        // DIRECT, then PROXY and AUTO_PROXY_URL when given.
        DWORD flags = 1;
        // The bits add up: a fixed proxy alone gives 3, a script alone 5, both together 7.
        flags |= proxy.empty() ? 0 : 2;
        flags |= script.empty() ? 0 : 4;
        std::vector<BYTE> blob;
        // Appends the four bytes as they lie in memory, lowest first on Windows.
        const auto put = [&blob](DWORD value) {
            const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
            blob.insert(blob.end(), bytes, bytes + sizeof value);
        };
        // A length, then the characters with no null at the end; an empty text is a length of 0
        // and nothing more.
        const auto text = [&](const std::string& value) {
            put(static_cast<DWORD>(value.size()));
            blob.insert(blob.end(), value.begin(), value.end());
        };
        put(0x46);
        put(1);
        put(flags);
        text(proxy);
        text(bypass);
        text(script);
        // Resizing fills with zeros. With a proxy text of 14 characters and nothing else the value
        // has 12 + 18 + 4 + 4 + 32 = 70 bytes.
        blob.resize(blob.size() + 32);
        Write(Connections, L"DefaultConnectionSettings", REG_BINARY, blob.data(), blob.size());
        const DWORD enabled = proxy.empty() ? 0 : 1;
        Write(Settings, L"ProxyEnable", REG_DWORD, &enabled, sizeof enabled);
        WriteText(L"ProxyServer", proxy);
        WriteText(L"ProxyOverride", bypass);
        WriteText(L"AutoConfigURL", script);
    }
    ~InternetOptions() {
        // The results are ignored, as a value that was empty was never written and can't be found.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, Connections, L"DefaultConnectionSettings");
        for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"}) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, Settings, name);
        }
    }
    InternetOptions(const InternetOptions&) = delete;
    InternetOptions& operator=(const InternetOptions&) = delete;

private:
    // ASSERT needs a function that returns void and can't stand in a constructor, hence this
    // helper. A failure returns from here only, and the constructor goes on.
    static void Write(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, std::size_t size) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, static_cast<DWORD>(size)), ERROR_SUCCESS);
    }
    static void WriteText(const wchar_t* name, const std::string& value) {
        // An empty text leaves the value absent instead of storing an empty one.
        if (!value.empty()) {
            // Widens byte by byte, which is right for ASCII alone; the tests pass nothing else.
            // The size below is in bytes and includes the null: 7 characters take 16.
            const std::wstring wide(value.begin(), value.end());
            Write(Settings, name, REG_SZ, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        }
    }
};

// Proxy variables that curl looks at. Windows ignores case in variable names, so clearing these
// clears the upper-case forms too.
const wchar_t* const ProxyVariables[] = {L"http_proxy", L"https_proxy", L"ftp_proxy", L"all_proxy", L"no_proxy"};

// What a proxy of transfer-servers.sh logged since the test began: what
// passed through it (<proxy>.requests), or the scripts it was asked for
// (proxy.scripts).
class ProxyLog {
public:
    explicit ProxyLog(const char* log) : Name(log), Start(ReadAll(State(Name.c_str())).size()) {}
    std::string New() const { return ReadAll(State(Name.c_str())).substr(Start); }

private:
    std::string Name;
    std::size_t Start;
};

std::string ProxyAddress(const char* proxy) { return "127.0.0.1:" + std::to_string(Port(proxy)); }

// "{proxy}", "{login-proxy}", "{fault}" and "{ftp}" in a case's texts stand
// for those servers' addresses, "{dead}" for a port that refuses connections.
std::string Filled(std::string text) {
    for (const char* server : {"login-proxy", "proxy", "fault", "ftp", "dead"}) {
        const std::string mark = std::string("{") + server + "}";
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), ProxyAddress(server));
        }
    }
    return text;
}

struct ProxyCase {
    const char* Name;
    const char* Proxy;
    const char* Bypass;
    const char* Script;
    const char* Address;
    // What the proxy forwards: empty when the download goes direct.
    const char* Passed;
    // An http_proxy variable, which comes before Internet Options.
    const char* Variable = "";
    // The proxy's scripts asked for, once for the whole download.
    const char* Asked = "";
};

void PrintTo(const ProxyCase& proxy, std::ostream* out) { *out << proxy.Name; }

// Clears the proxy variables around each test: before it, so the machine's own can't decide the
// way, and after it, so one set by a case doesn't reach the next test. A null value deletes a
// variable.
class SystemProxy : public WindowsTransfer, public ::testing::WithParamInterface<ProxyCase> {
protected:
    void SetUp() override {
        WindowsTransfer::SetUp();
        for (const wchar_t* name : ProxyVariables) {
            SetEnvironmentVariableW(name, nullptr);
        }
    }
    void TearDown() override {
        for (const wchar_t* name : ProxyVariables) {
            SetEnvironmentVariableW(name, nullptr);
        }
        WindowsTransfer::TearDown();
    }
};

TEST_P(SystemProxy, ChoosesTheWayTheSettingsSay) {
    const ProxyCase& proxy = GetParam();
    const InternetOptions options(Filled(proxy.Proxy), Filled(proxy.Bypass), Filled(proxy.Script));
    if (proxy.Variable[0] != '\0') {
        const std::string variable = Filled(proxy.Variable);
        SetEnvironmentVariableW(L"http_proxy", std::wstring(variable.begin(), variable.end()).c_str());
    }
    const ProxyLog passed("proxy.requests");
    const ProxyLog refused("login-proxy.requests");
    const ProxyLog asked("proxy.scripts");
    TestDownload download(Filled(proxy.Address), Folder.wstring());
    if (std::string_view(proxy.Address).starts_with("ftp:")) {
        ReplaceFieldText(download.Settings.UserName, Text::Copy("maker"));
        ReplaceFieldText(download.Settings.Password, Text::Copy("secret"));
    }
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ExpectInstalled(download);
    const std::string through = passed.New();
    if (proxy.Passed[0] == '\0') {
        EXPECT_EQ(through, "") << "the download went through the proxy";
    } else {
        EXPECT_NE(through.find(Filled(proxy.Passed) + "\n"), std::string::npos) << through;
    }
    EXPECT_EQ(refused.New(), "");
    EXPECT_EQ(asked.New(), proxy.Asked);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SystemProxy,
    ::testing::Values(
        ProxyCase{"Fixed", "{proxy}", "", "", "http://{fault}/ok/Brelvo.exe", "GET http://{fault}/ok/Brelvo.exe"},
        // Each way of a list in turn, a direct connection too, as Windows'
        // script lookups give them.
        ProxyCase{"ListTriesTheNextProxy", "{dead};{proxy}", "", "", "http://{fault}/ok/Brelvo.exe",
                  "GET http://{fault}/ok/Brelvo.exe"},
        ProxyCase{"ListEndsInADirectConnection", "PROXY {dead}; DIRECT", "", "", "http://{fault}/ok/Brelvo.exe", ""},
        ProxyCase{"BypassedByAddress", "{proxy}", "<local>;127.0.0.1", "", "http://{fault}/ok/Brelvo.exe", ""},
        ProxyCase{"BypassedByPattern", "{proxy}", "*.example.com 127.0.*", "", "http://{fault}/ok/Brelvo.exe", ""},
        ProxyCase{"NotBypassedForAnotherPort", "{proxy}", "127.0.0.1:9", "", "http://{fault}/ok/Brelvo.exe",
                  "GET http://{fault}/ok/Brelvo.exe"},
        ProxyCase{"OneForEachScheme", "ftp={login-proxy};http={proxy}", "", "", "http://{fault}/ok/Brelvo.exe",
                  "GET http://{fault}/ok/Brelvo.exe"},
        ProxyCase{"NoneForThisScheme", "https={login-proxy}", "", "", "http://{fault}/ok/Brelvo.exe", ""},
        ProxyCase{"FtpInATunnel", "{proxy}", "", "", "ftp://{ftp}/Brelvo.exe", "CONNECT {ftp}"},
        ProxyCase{"AutoConfigurationScript", "", "", "http://{proxy}/proxy.pac", "http://{fault}/ok/Brelvo.exe",
                  "GET http://{fault}/ok/Brelvo.exe", "", "GET /proxy.pac\n"},
        // A lookup without an answer in a few seconds is a failed one, asked
        // once whatever the retries.
        ProxyCase{"SilentScriptLeavesTheFixedProxy", "{proxy}", "", "http://{proxy}/silent.pac",
                  "http://{fault}/reset-once/Brelvo.exe?silent", "GET http://{fault}/reset-once/Brelvo.exe?silent",
                  "", "GET /silent.pac\n"},
        ProxyCase{"TrickledScriptLeavesADirectConnection", "", "", "http://{proxy}/trickle.pac",
                  "http://{fault}/reset-once/Brelvo.exe?trickle", "", "", "GET /trickle.pac\n"},
        ProxyCase{"UnreachableScriptLeavesTheFixedProxy", "{proxy}", "", "http://127.0.0.1:9/proxy.pac",
                  "http://{fault}/ok/Brelvo.exe", "GET http://{fault}/ok/Brelvo.exe"},
        ProxyCase{"VariableBeforeInternetOptions", "{login-proxy}", "", "", "http://{fault}/ok/Brelvo.exe",
                  "GET http://{fault}/ok/Brelvo.exe", "http://{proxy}"}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.Name); });

// Wine has no NTLM of its own to answer with: the Windows login fails, as a
// proxy refusing the user would.
TEST_F(SystemProxy, AProxyThatRefusesTheUsersLoginIsNoConnection) {
    const InternetOptions options(ProxyAddress("login-proxy"), "", "");
    const ProxyLog refused("login-proxy.requests");
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    CapturedStderr errors;
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const std::string said = errors.Finish();
    EXPECT_EQ(Recorded.back().Code, Failed);
    EXPECT_EQ(Recorded.back().Value, FailureNetwork);
    EXPECT_NE(said.find("through the proxy http://" + ProxyAddress("login-proxy")), std::string::npos) << said;
    // Asked again with the Windows login, which Wine cannot give.
    const std::string asked = refused.New();
    const std::string request = "GET " + Url("http", "fault", "/ok/Brelvo.exe.minisig") + "\n";
    EXPECT_EQ(asked, request + request);
    ExpectOldFileUntouched();
}

// The release of a download does not wait for a proxy lookup, which the
// wizard's window would wait for when it closes.
TEST_F(SystemProxy, ReleaseDoesNotWaitForAScriptThatNeverAnswers) {
    const InternetOptions options("", "", "http://" + ProxyAddress("proxy") + "/silent.pac");
    const ProxyLog asked("proxy.scripts");
    TestDownload download(Url("http", "fault", "/ok/Brelvo.exe"), Folder.wstring());
    ASSERT_EQ(download.Start(), 0);
    const Clock::time_point due = Clock::now() + 30s;
    while (asked.New().empty() && Clock::now() < due) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(asked.New(), "GET /silent.pac\n");
    const Clock::time_point released = Clock::now();
    ReleaseDownloadTask(&download.Task);
    EXPECT_LT(Clock::now() - released, 2s);
    RunEventsFor(300ms);
    EXPECT_TRUE(Recorded.empty());
    ExpectOldFileUntouched();
}

}  // namespace
