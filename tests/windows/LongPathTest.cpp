// The folder form of the wizard's own files: "\\?\" where a name in the
// folder could reach MAX_PATH. Wine takes longer names without it, so what
// the form gives only real Windows shows; the choice of it is tested here.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/windows/LongPath.h"
#include "tests/windows/LoadedWindow.h"

namespace {

// A folder name of that many characters under the start given.
std::wstring FolderOf(const std::wstring& start, std::size_t length) {
    std::wstring folder = start;
    while (folder.size() < length) {
        folder += folder.size() % 100 == 99 ? L'\\' : L'长';
    }
    folder.resize(length);
    if (folder.back() == L'\\') {
        folder.back() = L'长';
    }
    return folder;
}

TEST(LongPathFolder, TakesTheLongFormWhereAnOwnFileNameCouldReachMaxPath) {
    // A name of 64 characters and its separator fit a folder of 194.
    const std::wstring fits = FolderOf(L"C:\\Users\\", MAX_PATH - 66);
    const std::wstring reaches = FolderOf(L"C:\\Users\\", MAX_PATH - 65);
    const std::wstring long300 = FolderOf(L"D:\\Brelvo\\", 300);
    const std::wstring share = FolderOf(L"\\\\server\\share\\", 300);
    const struct {
        const char* Case;
        std::wstring Folder;
        std::wstring Expected;
    } rows[] = {
        {"a short folder", L"C:\\Program Files\\Brelvo", L"C:\\Program Files\\Brelvo"},
        {"the longest that needs no long form", fits, fits},
        {"one character more", reaches, L"\\\\?\\" + reaches},
        {"300 characters on a drive", long300, L"\\\\?\\" + long300},
        {"300 characters on a share", share, L"\\\\?\\UNC\\" + share.substr(2)},
        {"already in the long form", L"\\\\?\\" + long300, L"\\\\?\\" + long300},
        // The long form takes a name as it is: what Windows would change in
        // it stays in the ordinary form.
        {"with a forward slash", FolderOf(L"C:/Users\\", 300), FolderOf(L"C:/Users\\", 300)},
        {"with a part ..", FolderOf(L"C:\\Users\\..\\", 300), FolderOf(L"C:\\Users\\..\\", 300)},
        {"relative", FolderOf(L"Brelvo\\", 300), FolderOf(L"Brelvo\\", 300)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LongPathFolder(row.Folder), row.Expected) << row.Case;
    }
}

// The long-path setting of Windows 10: with it, and the system's own setting,
// Windows also takes the long names that the wizard does not write itself,
// as Brelvo's own start.
TEST(Manifest, IsAwareOfLongPaths) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const char* manifest = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::string text(manifest, SizeofResource(nullptr, found));
    EXPECT_NE(text.find(">true</longPathAware>"), std::string::npos) << text;
}

}  // namespace
