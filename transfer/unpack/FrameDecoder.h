#pragma once

// transfer/unpack/ owns turning a compressed update, as it arrives, into the
// bytes of the file it holds: one zstd frame decoded with libzstd, with the
// installed file as its prefix where the frame is a patch made against it.
// Every size the frame announces is bounded before anything is allocated
// for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Decodes exactly one zstd frame fed in pieces, and nothing after it.
class FrameDecoder {
public:
    // The largest window a frame may ask for, whatever its sizes.
    static constexpr int LargestWindowLog = 30;

    // prefix is the file a patch was made against (empty for a plain
    // compressed file) and must outlive the decoder; the frame may not
    // announce more than largestOutput bytes.
    FrameDecoder(std::string_view prefix, std::int64_t largestOutput);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    enum Outcome {
        Decoded,
        // Not one frame within the bounds, damaged, or made against another
        // prefix; said on stderr.
        Invalid,
        // output refused what it was given.
        OutputFailed,
    };
    using Output = std::function<bool(const char* data, std::size_t size)>;
    // Decodes the next bytes of the frame, handing what they yield to output.
    Outcome Decode(const char* data, std::size_t size, const Output& output);
    // Whether the whole frame has been decoded.
    bool Complete() const { return Ended; }
    // For a frame that arrives again from its start.
    void Restart();

    // The window a frame of contentSize bytes made against a prefix of
    // prefixSize bytes may need: the power of two that holds both (at least
    // the smallest window), within LargestWindowLog; 0 when none can.
    static std::uint64_t AllowedWindow(std::uint64_t prefixSize, std::uint64_t contentSize);

private:
    // Reads and bounds the frame's header once Pending holds it; Invalid or
    // Decoded, with Started set when the body may follow.
    Outcome StartFrame();
    Outcome Feed(const char* data, std::size_t size, const Output& output);

    struct Context;
    const std::unique_ptr<Context> State;
    const std::string_view Prefix;
    const std::int64_t LargestOutput;
    // The frame's first bytes, kept until its header can be read.
    std::string Pending;
    bool Started = false;
    bool Ended = false;
    bool Failed = false;
    std::uint64_t ContentSize = 0;
    std::uint64_t Produced = 0;
};
