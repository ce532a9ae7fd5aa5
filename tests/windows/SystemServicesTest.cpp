// The services of the Win32 run time beyond the window: the base folder,
// address preparation and starting programs.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Runtime.h"
#include "tests/runtime/CapturedStderr.h"
#include "tests/windows/LoadedWindow.h"

namespace {

// The Windows name of a folder of the build, through Wine's drive Z:.
std::string WindowsName(std::string path) {
    for (char& character : path) {
        character = character == '/' ? '\\' : character;
    }
    return "Z:" + path;
}

TEST(PrepareUrlText, BytesOfNoCharacterAreReported) {
    CapturedStderr errors;
    const Text prepared = PrepareUrlText("http://x/\xFF\xFF");  // a lead byte of neither GBK nor GB18030
    EXPECT_NE(errors.Finish().find("not in the run time's code page"), std::string::npos);
    EXPECT_FALSE(prepared.IsNull());
}

TEST(GetBaseDirectory, IsTheExecutablesFolderWithoutTrailingSeparator) {
    const Text folder = GetBaseDirectory();
    ASSERT_FALSE(folder.IsNull());
    EXPECT_EQ(std::string(folder.Get()), WindowsName(TEST_PROGRAM_FOLDER));
}

// Waits for the probes this process started to end: a probe runs in the
// test's working folder, which cannot be removed while it does.
void WaitForStartedProbes() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE) << GetLastError();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, L"run-probe.exe") != 0) {
            continue;
        }
        // A probe that is gone already has nothing to wait for.
        HANDLE probe = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (probe != nullptr) {
            EXPECT_EQ(WaitForSingleObject(probe, 60000), WAIT_OBJECT_0) << "a started probe did not end";
            CloseHandle(probe);
        }
    }
    CloseHandle(snapshot);
}

// Runs in a working folder of its own, with a probe program there and one
// in the base folder, and with that working folder on the search path.
class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Working = std::filesystem::temp_directory_path() /
                  ("brelvo-run-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(Working);
        std::filesystem::copy_file(TEST_PROBE, Working / "elsewhere-probe.exe");
        std::filesystem::copy_file(TEST_PROBE, Working / "run-probe.exe");
        Previous = std::filesystem::current_path();
        std::filesystem::current_path(Working);
        OldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        SetEnvironmentVariableA("PATH", (Working.string() + ";" + OldPath).c_str());
    }
    void TearDown() override {
        WaitForStartedProbes();
        SetEnvironmentVariableA("PATH", OldPath.c_str());
        std::filesystem::current_path(Previous);
        std::filesystem::remove_all(Working);
    }

    // Where the probe writes its marker file: in the working folder of the
    // test, which is not the probe's.
    std::string MarkerPath(const char* name) const { return (Working / name).string(); }
    // The marker file's three lines: the probe's own file name, its command
    // line and its working folder.
    std::string Marker(const char* name) const {
        std::ifstream file(Working / name);
        std::stringstream lines;
        lines << file.rdbuf();
        return lines.str();
    }

    std::filesystem::path Working;
    std::filesystem::path Previous;
    std::string OldPath;
};

TEST_F(RunProgramTest, ABareNameIsTheProgramOfTheBaseFolder) {
    RunProgram(("run-probe.exe " + MarkerPath("first.txt")).c_str(), true);
    const std::string marker = Marker("first.txt");
    EXPECT_EQ(marker.substr(0, marker.find('\n')), WindowsName(TEST_PROGRAM_FOLDER) + "\\run-probe.exe") << marker;
}

TEST_F(RunProgramTest, TheProgramStartsInItsOwnFolder) {
    RunProgram(("run-probe.exe " + MarkerPath("own-folder.txt")).c_str(), true);
    std::istringstream lines(Marker("own-folder.txt"));
    std::string self, commandLine, working;
    std::getline(lines, self);
    std::getline(lines, commandLine);
    std::getline(lines, working);
    EXPECT_EQ(working, WindowsName(TEST_PROGRAM_FOLDER)) << "started from " << Working.string();
}

TEST_F(RunProgramTest, ArgumentsArePassedOnAsTheyAre) {
    RunProgram(("\"run-probe.exe\" " + MarkerPath("second.txt") + "  \"two words\" last").c_str(), true);
    const std::string marker = Marker("second.txt");
    EXPECT_NE(marker.find("second.txt  \"two words\" last\n"), std::string::npos) << marker;
}

TEST_F(RunProgramTest, NeitherTheWorkingFolderNorTheSearchPathIsLookedIn) {
    CapturedStderr errors;
    RunProgram(("elsewhere-probe.exe " + MarkerPath("third.txt")).c_str(), true);
    const std::string said = errors.Finish();
    EXPECT_NE(said.find("elsewhere-probe.exe is not started"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(Working / "third.txt"));
}

TEST_F(RunProgramTest, WithoutWaitingItReturnsOnceStarted) {
    RunProgram(("run-probe.exe " + MarkerPath("fourth.txt")).c_str(), false);
    // Under Wine a started program need not show among this process's
    // children at once: its marker, whole, says it has run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::string marker = Marker("fourth.txt");
         std::count(marker.begin(), marker.end(), '\n') < 3 && std::chrono::steady_clock::now() < deadline;
         marker = Marker("fourth.txt")) {
        Sleep(20);
    }
    WaitForStartedProbes();
    EXPECT_NE(Marker("fourth.txt").find("run-probe.exe"), std::string::npos);
}

// A new executable that something holds for a moment without sharing it, as
// a virus scanner does, starts once it is free.
TEST_F(RunProgramTest, AProgramHeldForAMomentStartsOnceFree) {
    const std::string name = "held-probe-" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::filesystem::path held = WindowsName(TEST_PROGRAM_FOLDER) + "\\" + name;
    std::filesystem::copy_file(WindowsName(TEST_PROBE), held, std::filesystem::copy_options::overwrite_existing);
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread letGo([holder] {
        Sleep(1000);
        CloseHandle(holder);
    });

    CapturedStderr errors;
    RunProgram((name + " " + MarkerPath("held.txt")).c_str(), true);
    const std::string said = errors.Finish();
    letGo.join();
    std::filesystem::remove(held);

    EXPECT_EQ(said, "");
    EXPECT_NE(Marker("held.txt").find(name), std::string::npos) << Marker("held.txt");
}

TEST_F(RunProgramTest, AnEmptyCommandLineStartsNothing) {
    CapturedStderr errors;
    RunProgram("   ", false);
    RunProgram(nullptr, false);
    EXPECT_NE(errors.Finish().find("no program to start"), std::string::npos);
}

}  // namespace
