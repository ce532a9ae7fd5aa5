#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "transfer/files/FileReader.h"
#include "transfer/trust/Crypto.h"
#include "transfer/trust/Signature.h"

// Hashes a file with BLAKE2b-512 on a thread of its own while it is being
// written, reading back what has been written so far; a file that stays
// under a block is hashed by Finish, without a thread.
class FileHasher {
public:
    // stopping ends the hashing early.
    FileHasher(const FileReader& file, const std::atomic<bool>& stopping);
    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    // The file now holds size bytes.
    void Extend(std::int64_t size);
    // The hash of the file's first size bytes; empty when they could not be
    // read or the hashing was stopped.
    std::optional<FileHash> Finish(std::int64_t size);

private:
    void Run();
    // Reads length bytes from offset into block and hashes what was read:
    // how much, or 0 or less, said on stderr, when the file ends or cannot
    // be read, or the hashing is stopped.
    std::int64_t HashPiece(std::int64_t offset, std::int64_t length, unsigned char* block);

    const FileReader& File;
    const std::atomic<bool>& Stopping;
    Blake2b512 Hash;  // the thread's, once there is one, until Finish
    std::mutex Lock;
    std::condition_variable Changed;
    std::int64_t Written = 0;  // guarded by Lock, as are the four below
    std::int64_t Hashed = 0;
    bool Finishing = false;  // no more writes: hash what is left, however short
    bool Failed = false;
    bool Quitting = false;
    std::thread Worker;
};
