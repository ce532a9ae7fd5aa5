/*
 * Pins down who owns a character block as it passes between Text, which frees what it holds, and
 * plain char pointers, which the holder must give to FreeText. The tests also keep null and empty
 * text apart, since a null Text is a state of its own and not "".
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "platform/Text.h"

namespace {

TEST(TextTest, CopyIsABlockOfItsOwnAndNullStaysNull) {
    const char source[] = "运行";
    Text copy = Text::Copy(source);
    ASSERT_NE(copy.Get(), nullptr);
    // Compares addresses, while the next line compares contents.
    EXPECT_NE(copy.Get(), source);
    EXPECT_STREQ(copy.Get(), source);

    const Text none = Text::Copy(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_STREQ(none.OrEmpty(), "");
}

TEST(TextTest, ConcatenateReadsANullPartAsEmpty) {
    const struct {
        const char* First;
        const char* Second;
        const char* Expected;
    } cases[] = {
        {"/opt/brelvo", "\\", "/opt/brelvo\\"},
        {nullptr, "\\", "\\"},
        {"", "", ""},
        {"a", nullptr, "a"},
    };
    for (const auto& c : cases) {
        const Text joined = Text::Concatenate(c.First, c.Second);
        // Even two empty parts must give a block that is not null.
        ASSERT_FALSE(joined.IsNull());
        EXPECT_STREQ(joined.Get(), c.Expected);
    }
}

TEST(TextTest, MovingHandsOverTheBlock) {
    Text first = Text::Copy("abc");
    const char* block = first.Get();
    Text second = std::move(first);
    // Reading the moved-from object is intended: a move must leave it null, or two owners would
    // free one block.
    EXPECT_TRUE(first.IsNull());
    EXPECT_EQ(second.Get(), block);

    char* released = second.Release();
    EXPECT_TRUE(second.IsNull());
    EXPECT_EQ(released, block);
    // Release ended the ownership of second, so the block is freed by hand here.
    FreeText(released);
}

TEST(TextTest, ReplaceFieldTextFreesTheOldAndKeepsTheNew) {
    char* field = CopyText("old");
    char* other = CopyText("");
    ReplaceFieldText(field, Text::Copy("new"));
    EXPECT_STREQ(field, "new");
    EXPECT_STREQ(other, "");

    // A null Text empties the field, which leaves nothing of it to free below.
    ReplaceFieldText(field, Text());
    EXPECT_EQ(field, nullptr);
    FreeText(other);
}

TEST(TextTest, AllocateTextEndsWithNul) {
    // The size leaves out the terminator: 3 characters fill indexes 0 to 2, and the NUL is already
    // at index 3.
    char* block = AllocateText(3);
    EXPECT_EQ(block[3], '\0');
    std::memcpy(block, "xyz", 3);
    EXPECT_STREQ(block, "xyz");
    FreeText(block);
}

}  // namespace
