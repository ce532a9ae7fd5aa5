/*
 * Checks that PrepareUrlText strips white space from both ends of a URL, the two-byte ideographic
 * space included, and leaves everything between as it was. Null and blank input must give an empty
 * text, not a null one. Results must not share storage with the input or with each other.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Runtime.h"

namespace {

// GB18030 bytes of the ideographic space and of 宋体, in GBK too.
#define IDEOGRAPHIC_SPACE "\xA1\xA1"
#define SONGTI "\xCB\xCE\xCC\xE5"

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
        {" http://" SONGTI "/" SONGTI " ", "http://" SONGTI "/" SONGTI},
        {"", ""},
        {" \t ", ""},
        {nullptr, ""},
    };
    for (const auto& url : cases) {
        const char* shown = url.Input != nullptr ? url.Input : "null";
        const Text prepared = PrepareUrlText(url.Input);
        // Stops the test at a null result, since building a std::string from a null pointer on the
        // next line would be undefined.
        ASSERT_FALSE(prepared.IsNull()) << shown;
        EXPECT_EQ(std::string(prepared.Get()), url.Expected) << shown;
    }
}

TEST(PrepareUrlText, NullTextIsPreparedAsEmptyAndEachResultIsItsOwnBlock) {
    const Text fromNull = PrepareUrlText(nullptr);
    ASSERT_FALSE(fromNull.IsNull());
    EXPECT_STREQ(fromNull.Get(), "");

    const char* input = "http://x/y";
    const Text first = PrepareUrlText(input);
    const Text second = PrepareUrlText(input);
    // EXPECT_NE compares addresses here, not characters; both results are still alive, so equal
    // addresses would mean one shared block.
    EXPECT_NE(first.Get(), input);
    EXPECT_NE(first.Get(), second.Get());
}

}  // namespace
