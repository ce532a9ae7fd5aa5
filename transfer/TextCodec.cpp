#include "transfer/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Fault.h"

namespace {

// Converts all of input, or nothing.
std::optional<std::string> Convert(const char* from, const char* to, std::string_view input) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ReportFault(std::string("cannot convert ") + from + " to " + to + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Four bytes of output for each byte of input are enough for the
    // conversions made here.
    std::vector<char> output(input.size() * 4 + 4);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // A sequence cut off at the end of input also makes the first call fail. The second, with null
    // input, flushes what the converter still holds.
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!converted) {
        return std::nullopt;
    }
    return std::string(output.data(), out);
}

// ASCII reads the same in GB18030 and UTF-8: such a text, as addresses and
// file names mostly are, needs no converter loaded.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> Gb18030ToUtf8(const char* text) {
    if (text == nullptr) {
        return std::string();
    }
    if (IsAscii(text)) {
        return std::string(text);
    }
    return Convert("GB18030", "UTF-8", text);
}

std::optional<std::string> Utf8ToGb18030(std::string_view text) {
    if (IsAscii(text)) {
        return std::string(text);
    }
    return Convert("UTF-8", "GB18030", text);
}

bool IsUtf8(std::string_view bytes) { return IsAscii(bytes) || Convert("UTF-8", "UTF-32LE", bytes).has_value(); }
