// The decisions of the elevated start, which Wine cannot show as Windows
// makes them (it has no prompt and runs every program elevated), and the
// folder probe they rest on.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/Elevation.h"
#include "platform/windows/FolderProbe.h"

namespace {

struct StartCase {
    const char* Name;
    DWORD FolderProbe;
    bool Elevated;
    // Marked, and a wizard waits for it.
    bool Awaited;
    StartRole Role;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.Name; }

const StartCase StartCases[] = {
    // asInvoker: no prompt where the folder lets the user change it.
    {"WritableFolder", 0, false, false, StartRole::Alone},
    {"DeniedFolderAsksOnce", ERROR_ACCESS_DENIED, false, false, StartRole::AskForElevation},
    {"DeniedFolderAlreadyElevated", ERROR_ACCESS_DENIED, true, false, StartRole::Alone},
    // Raised rights do not mend these.
    {"FullDisk", ERROR_DISK_FULL, false, false, StartRole::Alone},
    {"WriteProtectedMedium", ERROR_WRITE_PROTECT, false, false, StartRole::Alone},
    {"MissingFolder", ERROR_PATH_NOT_FOUND, false, false, StartRole::Alone},
    // The instance a wizard waits for never asks again, and hands Brelvo
    // back; Wine's elevated start raises no rights.
    {"AwaitedAndElevated", ERROR_ACCESS_DENIED, true, true, StartRole::Elevated},
    {"AwaitedWithoutRaisedRights", ERROR_ACCESS_DENIED, false, true, StartRole::Elevated},
    {"AwaitedWritable", 0, true, true, StartRole::Elevated},
};

class StartRoleTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartRoleTest, FollowsTheFolderTheTokenAndTheMarker) {
    const StartCase& c = GetParam();
    EXPECT_EQ(ChooseStartRole(c.FolderProbe, c.Elevated, c.Awaited), c.Role);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartRoleTest, ::testing::ValuesIn(StartCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct AfterCase {
    const char* Name;
    DWORD StartError;
    DWORD ExitCode;
    AfterElevation After;
};

void PrintTo(const AfterCase& c, std::ostream* out) { *out << c.Name; }

const AfterCase AfterCases[] = {
    {"PromptDeclined", ERROR_CANCELLED, 0, AfterElevation::ShowWindow},
    {"ElevationImpossible", ERROR_ACCESS_DENIED, 0, AfterElevation::ShowWindow},
    {"ProgramNotFound", ERROR_FILE_NOT_FOUND, 0, AfterElevation::ShowWindow},
    {"RunClicked", 0, StartBrelvoExitCode, AfterElevation::StartBrelvo},
    {"ExitOrWindowClosed", 0, 0, AfterElevation::End},
    {"Crashed", 0, 0xC0000005, AfterElevation::End},
    {"NoWindowSystem", 0, 1, AfterElevation::End},
};

class AfterElevationTest : public ::testing::TestWithParam<AfterCase> {};

TEST_P(AfterElevationTest, OnlyTheAgreedEndStartsBrelvo) {
    const AfterCase& c = GetParam();
    EXPECT_EQ(ChooseAfterElevation(c.StartError, c.ExitCode), c.After);
}

INSTANTIATE_TEST_SUITE_P(Ends, AfterElevationTest, ::testing::ValuesIn(AfterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// One wizard a folder waits for an elevated instance: a second one started
// meanwhile does not ask again. Once none waits, the marker alone makes no
// instance that hands Brelvo back.
TEST(ElevationWait, IsOneWizardsAFolder) {
    const std::wstring folder =
        (std::filesystem::temp_directory_path() / (L"brelvo-wait-" + std::to_wstring(GetCurrentProcessId()))).wstring();
    std::wstring otherCase = folder;
    CharUpperBuffW(otherCase.data(), static_cast<DWORD>(otherCase.size()));
    EXPECT_FALSE(ElevationAwaited(folder));
    const HANDLE first = ClaimElevationWait(folder);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ElevationAwaited(folder));
    EXPECT_TRUE(ElevationAwaited(otherCase));
    EXPECT_EQ(ClaimElevationWait(otherCase), nullptr);
    EXPECT_FALSE(ElevationAwaited(folder + L"-another"));
    CloseHandle(first);
    EXPECT_FALSE(ElevationAwaited(folder));
    const HANDLE again = ClaimElevationWait(folder);
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
}

TEST(ElevatedStartRequest, AsksForRaisedRightsWithTheMarkerAloneAndWaits) {
    const std::wstring program = L"C:\\Program Files\\Brelvo\\brelvo-upgrade.exe";
    const std::wstring folder = L"C:\\Program Files\\Brelvo";
    const SHELLEXECUTEINFOW request = ElevatedStartRequest(program, folder);

    EXPECT_EQ(request.cbSize, sizeof request);
    EXPECT_STREQ(request.lpVerb, L"runas");
    EXPECT_EQ(request.lpFile, program.c_str());
    EXPECT_STREQ(request.lpParameters, L"--brelvo-upgrade-elevated");
    EXPECT_EQ(request.lpDirectory, folder.c_str());
    // The process is kept to wait for, and a declined prompt is this
    // program's to answer, not a message box of the shell's.
    EXPECT_EQ(request.fMask & (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI),
              static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI));
    EXPECT_EQ(request.nShow, SW_SHOWNORMAL);
}

class FolderProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = std::filesystem::temp_directory_path() / ("brelvo-probe-test-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    std::filesystem::path Folder;
};

TEST_F(FolderProbeTest, AWritableFolderPassesAndKeepsNothing) {
    EXPECT_EQ(ProbeFolderChange(Folder.wstring()), 0u);
    EXPECT_EQ(ProbeFolderChange(Folder.wstring() + L"\\"), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

// As root Wine may change any folder; a folder that is a file, or is not
// there, is one it cannot create a file in. Neither asks for raised rights.
TEST_F(FolderProbeTest, AFolderNoFileCanBeCreatedInFailsWithoutAskingForRaisedRights) {
    std::ofstream(Folder / "Brelvo") << "a file";
    for (const std::filesystem::path& folder : {Folder / "Brelvo", Folder / "missing"}) {
        const DWORD error = ProbeFolderChange(folder.wstring());
        EXPECT_NE(error, 0u) << folder.string();
        EXPECT_EQ(ChooseStartRole(error, false, false), StartRole::Alone) << folder.string() << ": " << error;
    }
}

}  // namespace
