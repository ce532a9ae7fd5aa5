#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Runtime.h"

namespace {

// GB18030 bytes of characters outside GBK and of the ideographic space.
#define IDEOGRAPHIC_SPACE "\xA1\xA1"
#define OUTSIDE_GBK "\x81\x30\x8A\x31\x83\x36\x84\x33\x94\x39\xFC\x36"  // ä 한 😀
#define SONGTI "\xCB\xCE\xCC\xE5"                                        // 宋体

TEST(PrepareUrlText, TrimsSurroundingWhiteSpaceOnly) {
    const struct {
        const char* Input;
        const char* Expected;
    } cases[] = {
        {"http://update.example/files/Brelvo.exe", "http://update.example/files/Brelvo.exe"},
        {"  http://a/b  ", "http://a/b"},
        {"\t\r\nhttp://x/y\r\n", "http://x/y"},
        {"http://a b/c d", "http://a b/c d"},
        {IDEOGRAPHIC_SPACE "http://x" IDEOGRAPHIC_SPACE, "http://x"},
        {" http://" SONGTI "/" OUTSIDE_GBK " ", "http://" SONGTI "/" OUTSIDE_GBK},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& url : cases) {
        const Text prepared = PrepareUrlText(url.Input);
        ASSERT_FALSE(prepared.IsNull()) << url.Input;
        EXPECT_EQ(std::string(prepared.Get()), url.Expected) << url.Input;
    }
}

TEST(PrepareUrlText, NullTextIsPreparedAsEmptyAndEachResultIsItsOwnBlock) {
    const Text fromNull = PrepareUrlText(nullptr);
    ASSERT_FALSE(fromNull.IsNull());
    EXPECT_STREQ(fromNull.Get(), "");

    const char* input = "http://x/y";
    const Text first = PrepareUrlText(input);
    const Text second = PrepareUrlText(input);
    EXPECT_NE(first.Get(), input);
    EXPECT_NE(first.Get(), second.Get());
}

TEST(GetBaseDirectory, IsTheExecutablesFolderWithoutTrailingSeparator) {
    const Text folder = GetBaseDirectory();
    ASSERT_FALSE(folder.IsNull());
    const std::string expected = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(std::string(folder.Get()), expected);
    EXPECT_FALSE(std::string(folder.Get()).ends_with('/'));
}

}  // namespace
