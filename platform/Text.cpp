/*
 * Makes, joins and frees the malloc'd blocks behind Text, which owns at most one at a time.
 * AllocateText sets the final NUL, so the copying code moves only the characters. Ownership passes
 * by exchanging the pointer with null, which leaves one owner to free the block.
 */
#include "platform/Text.h"

#include <cstdlib>
#include <cstring>
#include <utility>

char* AllocateText(std::size_t length) {
    char* block = static_cast<char*>(std::malloc(length + 1));
    block[length] = '\0';
    return block;
}

char* CopyText(const char* source) {
    if (source == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(source);
    char* block = AllocateText(length);
    std::memcpy(block, source, length);
    return block;
}

void FreeText(char* text) { std::free(text); }

Text Text::Copy(const char* source) { return Text(CopyText(source)); }

Text Text::Adopt(char* block) { return Text(block); }

Text Text::Concatenate(const char* first, const char* second) {
    const std::size_t firstLength = first ? std::strlen(first) : 0;
    const std::size_t secondLength = second ? std::strlen(second) : 0;
    char* block = AllocateText(firstLength + secondLength);
    // A null or empty part has length 0 and skips its memcpy, which must not be given null: null
    // and "ab" fill a 3-byte block.
    if (firstLength != 0) {
        std::memcpy(block, first, firstLength);
    }
    if (secondLength != 0) {
        std::memcpy(block + firstLength, second, secondLength);
    }
    return Text(block);
}

Text::Text(Text&& other) noexcept : Data(std::exchange(other.Data, nullptr)) {}

Text& Text::operator=(Text&& other) noexcept {
    // Moving a text onto itself must not free the block it keeps.
    if (this != &other) {
        FreeText(Data);
        Data = std::exchange(other.Data, nullptr);
    }
    return *this;
}

Text::~Text() { FreeText(Data); }

char* Text::Release() { return std::exchange(Data, nullptr); }

void ReplaceFieldText(char*& field, Text replacement) {
    FreeText(field);
    field = replacement.Release();
}
