// The transfer library refuses a record's text that is not valid in its
// encoding rather than mend it (platform/InvalidText.h). On Linux and, under
// Wine, on Windows, whose run time may hand over GBK: every row holds for both.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "transfer/TextCodec.h"

namespace {

TEST(Gb18030ToUtf8, ConvertsValidTextsAndRefusesAnyOther) {
    const struct {
        const char* Text;
        std::optional<std::string> Utf8;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"http://127.0.0.1:8080/Brelvo.exe?a=1&b=%20", "http://127.0.0.1:8080/Brelvo.exe?a=1&b=%20"},
        {"C:\\Brelvo\\\xCB\xCE\xCC\xE5", "C:\\Brelvo\\宋体"},
        {"\xFF", std::nullopt},           // 0xFF begins no character
        {"a\x81\x7F" "b", std::nullopt},  // 0x7F follows no lead byte
        {"ok\x81", std::nullopt},         // a character cut short
    };
    for (const auto& text : cases) {
        EXPECT_EQ(Gb18030ToUtf8(text.Text), text.Utf8) << (text.Text ? text.Text : "null");
    }
}

TEST(IsUtf8, HoldsOnlyForWellFormedUtf8) {
    const struct {
        const char* Bytes;
        bool Valid;
    } cases[] = {
        {"", true},
        {"Brelvo.exe", true},
        {"宋体😀", true},
        {"\xC3", false},              // cut short
        {"\xC3(", false},             // no continuation byte
        {"\x80", false},              // a continuation byte alone
        {"\xC0\xAF", false},          // an overlong '/'
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xFF", false},
    };
    for (const auto& bytes : cases) {
        EXPECT_EQ(IsUtf8(bytes.Bytes), bytes.Valid) << bytes.Bytes;
    }
}

#ifndef _WIN32
// The maker's tool alone, which runs where the releases are made, turns UTF-8
// back into the record's GB18030.
TEST(Utf8ToGb18030, ConvertsValidUtf8AndRefusesAnyOther) {
    const struct {
        const char* Utf8;
        std::optional<std::string> Text;
    } cases[] = {
        {"http://x/Brelvo.exe", "http://x/Brelvo.exe"},
        {"http://x/宋体", "http://x/\xCB\xCE\xCC\xE5"},
        {"😀", "\x94\x39\xFC\x36"},
        {"\xC3", std::nullopt},
        {"\xC0\xAF", std::nullopt},
        {"a\xED\xA0\x80", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const auto& text : cases) {
        EXPECT_EQ(Utf8ToGb18030(text.Utf8), text.Text) << text.Utf8;
    }
}
#endif

}  // namespace
