#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Runtime.h"

namespace {

// GB18030 bytes of characters outside GBK, which the Qt run time keeps, and
// of some inside it.
#define OUTSIDE_GBK "\x81\x30\x8A\x31\x83\x36\x84\x33\x94\x39\xFC\x36"  // ä 한 😀
#define SONGTI "\xCB\xCE\xCC\xE5"                                        // 宋体

TEST(PrepareUrlText, KeepsCharactersOutsideGbk) {
    const Text prepared = PrepareUrlText(" http://" SONGTI "/" OUTSIDE_GBK " ");
    ASSERT_FALSE(prepared.IsNull());
    EXPECT_EQ(std::string(prepared.Get()), "http://" SONGTI "/" OUTSIDE_GBK);
}

TEST(GetBaseDirectory, IsTheExecutablesFolderWithoutTrailingSeparator) {
    const Text folder = GetBaseDirectory();
    ASSERT_FALSE(folder.IsNull());
    const std::string expected = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(std::string(folder.Get()), expected);
    EXPECT_FALSE(std::string(folder.Get()).ends_with('/'));
}

}  // namespace
