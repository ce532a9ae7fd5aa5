#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A new file that takes the place of the file of that name in a folder only
// once it is complete: until then it lives under a name of its own, and it is
// removed unless installed. Its name carries the process id, so that a later
// run recognises and removes what a killed run left behind.
class StagingFile {
public:
    // Null, said on stderr, when the folder or the file cannot be made.
    static std::unique_ptr<StagingFile> Create(const std::string& folder, const std::string& name);
    // Removes the staging files of name in folder whose process is gone.
    static void RemoveLeftovers(const std::string& folder, const std::string& name);
    // The longest final name whose staging name a folder still takes.
    static std::size_t LongestName();
    ~StagingFile();
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    int Descriptor() const { return FileDescriptor; }
    std::int64_t Size() const { return WrittenSize; }
    bool Append(const char* data, std::size_t size);
    bool Clear();

    // Flushes what was written to disk.
    bool Flush();
    // Flushes the file to disk, gives it the permission bits of the file it
    // replaces (newMode when there is none), renames it over the final name
    // and syncs the folder.
    bool Install(mode_t newMode);

private:
    StagingFile(int folder, int file, std::string name, std::string finalName);

    const int FolderDescriptor;
    const int FileDescriptor;
    const std::string Name;
    const std::string FinalName;
    std::int64_t WrittenSize = 0;
    // Where the last write-back that Append started ends.
    std::int64_t WrittenBack = 0;
    bool Installed = false;
};
