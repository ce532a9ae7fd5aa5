/*
 * Decodes one zstd frame that arrives in pieces of any size, passing the output on in buffer-sized
 * parts. Decode collects the first bytes in Pending until StartFrame can read the header, check
 * the announced sizes and prepare the zstd context; then Feed gets those same bytes, followed by
 * the rest. Failures are remembered in Failed, so later calls return Invalid until Restart.
 * Decoded means that the bytes so far were accepted; Complete tells whether the frame has ended.
 */
#include "transfer/unpack/FrameDecoder.h"

// For ZSTD_getFrameHeader: the window and the size are read before the
// decoder allocates anything for them.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/Fault.h"

struct FrameDecoder::Context {
    struct DecoderDeleter {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, DecoderDeleter> Decoder{ZSTD_createDCtx()};
    std::vector<char> Buffer = std::vector<char>(ZSTD_DStreamOutSize());
};

FrameDecoder::FrameDecoder(std::string_view prefix, std::int64_t largestOutput)
    : State(std::make_unique<Context>()), Prefix(prefix), LargestOutput(largestOutput) {}

// Defined here because destroying State needs the complete Context.
FrameDecoder::~FrameDecoder() = default;

std::uint64_t FrameDecoder::AllowedWindow(std::uint64_t prefixSize, std::uint64_t contentSize) {
    constexpr std::uint64_t largest = std::uint64_t{1} << LargestWindowLog;
    // Each size is checked alone first, so that the sum cannot wrap around.
    if (prefixSize > largest || contentSize > largest || prefixSize + contentSize > largest) {
        return 0;
    }
    // A prefix of 3000 bytes and content of 2000 make 5000, rounded up to 8192.
    return std::max(std::bit_ceil(prefixSize + contentSize), std::uint64_t{1} << ZSTD_WINDOWLOG_MIN);
}

// Leaves the zstd context as it is: the next StartFrame resets it and sets the window limit and
// prefix again.
void FrameDecoder::Restart() {
    Pending.clear();
    Started = false;
    Ended = false;
    Failed = false;
    ContentSize = 0;
    Produced = 0;
}

FrameDecoder::Outcome FrameDecoder::StartFrame() {
    ZSTD_frameHeader header{};
    const std::size_t needed = ZSTD_getFrameHeader(&header, Pending.data(), Pending.size());
    if (ZSTD_isError(needed)) {
        ReportFault(std::string("the compressed update is no zstd frame: ") + ZSTD_getErrorName(needed));
        return Invalid;
    }
    // The header is still incomplete. Started stays false, which tells Decode to wait for more
    // bytes.
    if (needed > 0) {
        return Decoded;
    }
    if (header.frameType != ZSTD_frame) {
        ReportFault("the compressed update starts with a skippable frame");
        return Invalid;
    }
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
        ReportFault("the compressed update does not say how large the file it holds is");
        return Invalid;
    }
    if (header.frameContentSize > static_cast<std::uint64_t>(LargestOutput)) {
        ReportFault("the compressed update holds a file of " + std::to_string(header.frameContentSize) +
                    " bytes, more than " + std::to_string(LargestOutput));
        return Invalid;
    }
    const std::uint64_t allowed = AllowedWindow(Prefix.size(), header.frameContentSize);
    if (allowed == 0 || header.windowSize > allowed) {
        ReportFault("the compressed update asks for a window of " + std::to_string(header.windowSize) +
                    " bytes, more than its sizes need");
        return Invalid;
    }
    ZSTD_DCtx* const decoder = State->Decoder.get();
    // allowed is a power of two, so this is its exponent: 8192 has a bit width of 14 and gives 13.
    const int windowLog = std::bit_width(allowed) - 1;
    // The reset comes first because it drops parameters and prefix alike. zstd applies a
    // referenced prefix to the next frame alone and does not copy it.
    if (decoder == nullptr || ZSTD_isError(ZSTD_DCtx_reset(decoder, ZSTD_reset_session_and_parameters)) ||
        ZSTD_isError(ZSTD_DCtx_setParameter(decoder, ZSTD_d_windowLogMax, windowLog)) ||
        (!Prefix.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(decoder, Prefix.data(), Prefix.size())))) {
        ReportFault("zstd cannot start decoding");
        return Invalid;
    }
    ContentSize = header.frameContentSize;
    Started = true;
    return Decoded;
}

FrameDecoder::Outcome FrameDecoder::Decode(const char* data, std::size_t size, const Output& output) {
    if (Failed) {
        return Invalid;
    }
    if (!Started) {
        // A header is at most ZSTD_FRAMEHEADERSIZE_MAX bytes: no more is kept.
        const std::size_t taken = std::min(size, ZSTD_FRAMEHEADERSIZE_MAX - Pending.size());
        Pending.append(data, taken);
        data += taken;
        size -= taken;
        if (StartFrame() == Invalid) {
            Failed = true;
            return Invalid;
        }
        if (!Started) {
            return Decoded;
        }
        // Reading the header consumed nothing from zstd's view, so the kept bytes, which may
        // already include some of the body, are fed from the first one.
        const std::string header = std::move(Pending);
        Pending.clear();
        if (const Outcome outcome = Feed(header.data(), header.size(), output); outcome != Decoded) {
            return outcome;
        }
    }
    return Feed(data, size, output);
}

FrameDecoder::Outcome FrameDecoder::Feed(const char* data, std::size_t size, const Output& output) {
    ZSTD_inBuffer input{data, size, 0};
    bool outputFull = false;
    // Goes on after the input is used up while the last output buffer came back full, since zstd
    // may hold decoded bytes that no later call would fetch if this was the last piece.
    while (input.pos < input.size || outputFull) {
        if (Ended) {
            ReportFault("the compressed update holds more after its frame");
            Failed = true;
            return Invalid;
        }
        ZSTD_outBuffer out{State->Buffer.data(), State->Buffer.size(), 0};
        const std::size_t result = ZSTD_decompressStream(State->Decoder.get(), &out, &input);
        if (ZSTD_isError(result)) {
            ReportFault(std::string("the compressed update cannot be decoded: ") + ZSTD_getErrorName(result));
            Failed = true;
            return Invalid;
        }
        Produced += out.pos;
        // Checked before the output is handed on, so output never receives more than ContentSize
        // bytes.
        if (Produced > ContentSize) {
            ReportFault("the compressed update holds more than the " + std::to_string(ContentSize) +
                        " bytes it announced");
            Failed = true;
            return Invalid;
        }
        if (out.pos > 0 && !output(State->Buffer.data(), out.pos)) {
            Failed = true;
            return OutputFailed;
        }
        // zstd returns 0 once a frame is fully decoded and flushed. Any input left then makes the
        // next round fail.
        Ended = result == 0;
        // A full buffer may leave more of the frame to flush.
        outputFull = !Ended && out.pos == out.size;
    }
    return Decoded;
}
