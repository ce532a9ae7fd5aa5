// The version information of an executable built with the run time: what
// Explorer's properties, and the UAC prompt of an unsigned exe, show of its
// maker.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/LoadedWindow.h"

namespace {

std::wstring VersionText(const std::vector<char>& information, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
    if (!VerQueryValueW(information.data(), path.c_str(), &value, &length) || length == 0) {
        return L"(none)";
    }
    // The length counts the terminating zero.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(VersionInformation, NamesTheWizardItsMakerAndTheBuildsCopyright) {
    wchar_t program[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, program, MAX_PATH), 0U);
    const DWORD size = GetFileVersionInfoSizeW(program, nullptr);
    ASSERT_NE(size, 0U);
    std::vector<char> information(size);
    ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, information.data()));
    const struct {
        const wchar_t* Name;
        const wchar_t* Expected;
    } rows[] = {
        {L"FileDescription", L"Brelvo在线升级程序"},
        {L"CompanyName", L"Brelvo"},
        {L"ProductName", L"Brelvo"},
        {L"LegalCopyright", EXPECTED_COPYRIGHT},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VersionText(information, row.Name), row.Expected) << Utf8(row.Name);
    }
}

}  // namespace
