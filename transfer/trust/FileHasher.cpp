#include "transfer/trust/FileHasher.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/Fault.h"

namespace {

// Hashed a whole block at a time but at the end, so that the thread wakes
// seldom.
constexpr std::int64_t BlockSize = 1 << 20;

}  // namespace

FileHasher::FileHasher(const FileReader& file, const std::atomic<bool>& stopping) : File(file), Stopping(stopping) {}

FileHasher::~FileHasher() {
    if (!Worker.joinable()) {
        return;
    }
    {
        std::lock_guard lock(Lock);
        Quitting = true;
    }
    Changed.notify_all();
    Worker.join();
}

void FileHasher::Extend(std::int64_t size) {
    bool blockReady = false;
    {
        std::lock_guard lock(Lock);
        Written = size;
        blockReady = Written - Hashed >= BlockSize;
    }
    if (!blockReady) {
        return;
    }
    // Started by the first whole block: a file smaller than one is hashed
    // by Finish, which waits for it either way.
    if (!Worker.joinable()) {
        Worker = std::thread(&FileHasher::Run, this);
    } else {
        Changed.notify_all();
    }
}

std::optional<FileHash> FileHasher::Finish(std::int64_t size) {
    if (!Worker.joinable()) {
        const auto block = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, BlockSize)));
        for (std::int64_t offset = 0; offset < size;) {
            const std::int64_t read = HashPiece(offset, std::min(BlockSize, size - offset), block.get());
            if (read <= 0) {
                return std::nullopt;
            }
            offset += read;
        }
        return Hash.Finish();
    }
    std::unique_lock lock(Lock);
    Written = size;
    Finishing = true;
    Changed.notify_all();
    Changed.wait(lock, [&] { return Failed || Hashed == size; });
    if (Failed) {
        return std::nullopt;
    }
    return Hash.Finish();
}

std::int64_t FileHasher::HashPiece(std::int64_t offset, std::int64_t length, unsigned char* block) {
    const std::int64_t read = File.ReadAt(offset, block, static_cast<std::size_t>(length));
    if (read == 0) {
        ReportFault("cannot read back the download: it is shorter than written");
    } else if (read > 0 && !Stopping) {
        Hash.Update(std::span(block, static_cast<std::size_t>(read)));
    }
    return Stopping ? -1 : read;
}

void FileHasher::Run() {
    // Left unset: only what a read fills is hashed, and a small file touches
    // a page or two of it.
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(BlockSize);
    std::unique_lock lock(Lock);
    for (;;) {
        Changed.wait(lock,
                     [&] { return Quitting || Written - Hashed >= BlockSize || (Finishing && Hashed < Written); });
        if (Quitting) {
            return;
        }
        const std::int64_t offset = Hashed;
        const std::int64_t length = std::min(BlockSize, Written - Hashed);
        lock.unlock();
        const std::int64_t read = HashPiece(offset, length, block.get());
        lock.lock();
        if (read <= 0) {
            Failed = true;
            Changed.notify_all();
            return;
        }
        Hashed += read;
        Changed.notify_all();
    }
}
