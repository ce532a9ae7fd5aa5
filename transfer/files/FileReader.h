#pragma once

#include <cstddef>
#include <cstdint>

// A file read back at given offsets, as the hasher reads what a download has
// written so far.
class FileReader {
public:
    // Reads up to length bytes from offset, also while another thread
    // appends; the count read, 0 at the end, -1 after a report.
    virtual std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length) const = 0;

protected:
    ~FileReader() = default;
};
