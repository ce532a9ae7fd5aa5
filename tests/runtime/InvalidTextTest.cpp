// What the run time makes of texts that are not valid in their encoding, one
// table for Qt's and Win32's: replaced and reported (platform/InvalidText.h).
#include <gtest/gtest.h>

#include <string>

#include "platform/InvalidText.h"
#include "tests/runtime/CapturedStderr.h"
#ifdef _WIN32
#include "platform/win32/Win32Text.h"
#else
#include "platform/qt/Encoding.h"
#endif

namespace {

#ifdef _WIN32
std::u16string Decode(const char* text) {
    const std::wstring string = DecodeText(text);
    return std::u16string(string.begin(), string.end());
}
Text Encode(std::u16string_view string) { return EncodeText(std::wstring(string.begin(), string.end())); }
// Under Wine the code page is GBK, which lacks characters GB18030 has.
const bool Gbk = TextCodePage() == GbkCodePage;
#else
std::u16string Decode(const char* text) { return DecodeText(text).toStdU16String(); }
Text Encode(std::u16string_view string) {
    return EncodeText(QString::fromUtf16(string.data(), static_cast<qsizetype>(string.size())));
}
const bool Gbk = false;
#endif

TEST(InvalidText, BytesNotInTheCodePageAreReplacedAndReported) {
    const struct {
        const char* Bytes;
        const char16_t* Kept;  // the whole text when it is valid, else what comes before the fault
        bool Reported;
    } cases[] = {
        {"\xCB\xCE\xCC\xE5", u"宋体", false},
        {"", u"", false},
        {"\xFF", u"", true},                // 0xFF begins no character
        {"a\x81\x7F" "b", u"a", true},      // 0x7F follows no lead byte
        {"ok\x81", u"ok", true},            // a two-byte character cut short
        {"ok\x81\x30\x8A", u"ok", true},    // a four-byte one cut short
    };
    for (const auto& text : cases) {
        CapturedStderr errors;
        const std::u16string shown = Decode(text.Bytes);
        const std::string reported = errors.Finish();
        if (text.Reported) {
            EXPECT_TRUE(shown.starts_with(text.Kept)) << text.Bytes;
            EXPECT_NE(reported.find(UndecodableTextReport), std::string::npos) << text.Bytes << ": " << reported;
        } else {
            EXPECT_EQ(shown, text.Kept) << text.Bytes;
            EXPECT_EQ(reported, "") << text.Bytes;
        }
    }
}

TEST(InvalidText, WhatTheCodePageCannotHoldBecomesAQuestionMarkAndIsReported) {
    const struct {
        std::u16string String;
        std::string Bytes;
        bool Reported;
    } cases[] = {
        {u"宋体", "\xCB\xCE\xCC\xE5", false},
        {u"a\xD83D", "a?", true},        // a high surrogate at the end
        {u"a\xDC00" u"b", "a?b", true},  // a low one alone
        {u"\xDE00\xD83D", "??", true},   // the pair reversed
        // Never a look-alike ("a" for "ầ"), which would name another folder.
        {u"Trần", Gbk ? "Tr?n" : "Tr\x81\x36\x81\x31n", Gbk},
    };
    for (const auto& string : cases) {
        CapturedStderr errors;
        const Text bytes = Encode(string.String);
        const std::string reported = errors.Finish();
        ASSERT_FALSE(bytes.IsNull());
        EXPECT_EQ(std::string(bytes.Get()), string.Bytes) << string.Bytes;
        EXPECT_EQ(reported.find(UnencodableTextReport) != std::string::npos, string.Reported)
            << string.Bytes << ": " << reported;
    }
}

}  // namespace
