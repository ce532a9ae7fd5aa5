#pragma once

#include <cstddef>

// Texts are NUL-terminated byte strings in the GB18030 code page (a superset of
// GBK). Each one is a block of its own of exactly its length plus one byte.

// A block of length + 1 bytes whose last byte is NUL.
char* AllocateText(std::size_t length);
// A fresh copy of source; null stays null.
char* CopyText(const char* source);
// Frees a block made by this layer; null is ignored.
void FreeText(char* text);

// Sole owner of one text block, or of none (the null text). Every text the
// run time returns arrives in one, so it is freed on every path.
class Text {
public:
    Text() = default;
    // Copies source; a null source gives the null text.
    static Text Copy(const char* source);
    // Takes over a block made by AllocateText or CopyText.
    static Text Adopt(char* block);
    // A fresh text holding first followed by second; a null part counts as "".
    static Text Concatenate(const char* first, const char* second);

    Text(Text&& other) noexcept;
    Text& operator=(Text&& other) noexcept;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text();

    // The block, or null.
    const char* Get() const { return Data; }
    // The text to pass on to a command: "" in place of the null text.
    const char* OrEmpty() const { return Data ? Data : ""; }
    bool IsNull() const { return Data == nullptr; }
    // Hands the block to a new owner, leaving this text null.
    char* Release();

private:
    explicit Text(char* block) : Data(block) {}
    char* Data = nullptr;
};

// Replaces a record's text field: the replacement is already made, the old
// text is freed, then the field takes over the replacement's block.
void ReplaceFieldText(char*& field, Text replacement);
