#pragma once

// transfer/files/ owns what the transfer library asks of the file system, one
// implementation for POSIX systems and one for Windows beside the interface:
// the staging file that takes the place of the old file only once complete,
// the removal of what a killed run left, whether a folder may be changed,
// and reading small files and files being written (FileReader).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/files/FileReader.h"

// What the transfer library asks of the file system, implemented for POSIX
// systems and for Windows. Folders and names are UTF-8.

// A new file that takes the place of the file of that name in a folder only
// once it is complete: until then it lives under a name of its own, and it is
// removed unless installed. Its name carries the process id, so that a later
// run recognises and removes what a killed run left behind.
class StagingFile final : public FileReader {
public:
    // Null, said on stderr, when the folder or the file cannot be made.
    static std::unique_ptr<StagingFile> Create(const std::string& folder, const std::string& name);
    // The staging file of name in folder that outlives the run which writes
    // it, so that a later run can go on from what it holds: one per name,
    // under a name of its own that no leftover rule takes (StagingName::Kept),
    // opened with what it holds for this process alone. Null, said on stderr,
    // when another process has it open or it cannot be opened as a regular
    // file of its own. Kept when it goes uninstalled, unless told otherwise.
    static std::unique_ptr<StagingFile> OpenKept(const std::string& folder, const std::string& name);
    // Removes the entry name of folder, a file or a link but never what a link
    // leads to; a missing one is no fault, another is said on stderr.
    static void Remove(const std::string& folder, const std::string& name);
    // Removes the staging files of name in folder whose process is gone: it
    // no longer runs, or the one running under its id started after the file
    // was last written (where the system tells when a process started), or
    // it is this process's id and the file is none of this process's, or the
    // file was last written ahead of the clock. A folder of such a name stays,
    // unsaid.
    static void RemoveLeftovers(const std::string& folder, const std::string& name);
    // What keeps the file of that name in folder from being replaced now,
    // said on stderr: on Windows a process whose program it is, or another
    // that holds it open without sharing its deletion. A missing file can be.
    enum class Keeper { Nothing, RunningProgram, Other };
    static Keeper WhatKeeps(const std::string& folder, const std::string& name);
    // Whether this process may create and remove a file in folder, said on
    // stderr when not: on Windows a folder whose rights do not reach this
    // user (as under Program Files without raised rights). Other faults are
    // left to the steps that meet them.
    static bool MayChangeFolder(const std::string& folder);
    // The longest final name whose staging name a folder still takes.
    static std::size_t LongestName();
    ~StagingFile();
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    std::int64_t Size() const { return WrittenSize; }
    // Whether the file stays when it goes without having been installed.
    void KeepUnfinished(bool keep) { Keep = keep; }
    bool Append(const char* data, std::size_t size);
    bool Clear();
    std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length) const override;

    // Gets what was written to disk while other work goes on, so that the
    // flush in Seal waits for less: POSIX systems flush the data of a file
    // of a MiB or more and only start the writing of a smaller one (a
    // failure shows in Seal); Windows flushes all.
    bool StartFlush();
    // Readies the complete file for Install under its own name: on POSIX
    // systems it gets the permission bits of the file it replaces (newMode
    // when there is none; Windows keeps no such bits), then it is flushed to
    // disk, after the last change made to it.
    bool Seal(mode_t newMode);
    // The first half of Seal, for a file sealed after another of the same
    // folder: on POSIX systems the permission bits are set and the writing
    // of the rest is started, so that the other file's flush can commit this
    // one's too and its own Seal waits for little. Nothing on Windows.
    bool PrepareSeal(mode_t newMode);
    // Whether the staging name still holds the file written here: anyone who
    // may write in the folder can put another file under it (not on Windows,
    // where the open file can be neither removed nor renamed by others).
    bool HoldsItsName() const;
    enum class Placement {
        Installed,
        Failed,       // said on stderr; the file of the final name is as it was
        NotThisFile,  // another file held the staging name; the final name is as it was
        Running,      // Windows: the final name is the program of a process that runs; it is as it was
    };
    static constexpr std::chrono::seconds InstallPatience{10};
    // Puts the sealed file in place of the final name, at once and for good,
    // this very file and never one put under its name by someone else; on
    // POSIX systems the folder is synced after the rename. On Windows a file
    // held for a moment (a scanner, a Brelvo just closing) is waited for, up
    // to InstallPatience, unless stopping is set meanwhile; then one that
    // still runs from the final name is told from another holder.
    Placement Install(const std::atomic<bool>& stopping);

    struct Handles;

private:
    StagingFile(std::unique_ptr<Handles> handles, std::string name, std::string finalName);

    const std::unique_ptr<Handles> System;
    const std::string Name;
    const std::string FinalName;
    std::int64_t WrittenSize = 0;
    // Where the last write-back started ends.
    std::int64_t WrittenBack = 0;
    bool Installed = false;
    bool Keep = false;
    // The permission bits are set: Seal only flushes.
    bool Prepared = false;
};

// Whether folder is named from a root of the file system, not from the
// working folder: "/..." on POSIX systems; "C:", "C:\..." or "\\server\..."
// on Windows (the target folder comes without its trailing separator).
bool IsAbsoluteFolder(const std::string& folder);

// Whether path names a folder (not following a final symbolic link).
bool IsFolder(const std::string& path);

// Whether a file of that name is the file the name says: on Windows not one
// with a colon (a stream of another file), with a dot or a space at the end
// (dropped), with a character Windows keeps out of names, or a device
// (CON, NUL, COM1 and the like, also with an extension).
bool IsNameTheSystemKeeps(const std::string& name);

// Whether a folder's name holds what stands for a character lost on its way
// from the system: U+FFFD, and on Windows "?", which no name there holds.
bool HoldsLostCharacters(const std::string& folder);

// Reads the regular file at path from its start, handing each piece read to
// take until the file ends or take returns false; a final link is not
// followed (on Windows no reparse point is), and nothing waits for a FIFO's
// writer. False when it cannot be read: missing then says whether there is
// no such file, and error why it cannot be read otherwise.
bool ReadFilePieces(const std::string& path, const std::function<bool(const char*, std::size_t)>& take, bool& missing,
                    std::string& error);

// The first limit bytes of the regular file at path, or all of it when
// shorter, read as ReadFilePieces reads it; null when it cannot be read.
std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit, bool& missing,
                                         std::string& error);

// The naming rule of staging files, the same on every system.
namespace StagingName {

constexpr std::size_t RandomDigits = 8;
constexpr std::string_view Suffix = ".brelvo-part";

// A fresh staging file name for finalName, made by process owner.
std::string Make(const std::string& finalName, std::uint64_t owner);
// The process that made a staging file of finalName called entry, or 0 when
// entry is no such file.
std::uint64_t OwnerOf(std::string_view entry, const std::string& finalName);
// The staging files of this process, from just before each is made until it
// is gone: a file of this process's id that is not among them was left by an
// earlier process that had the same id.
void Hold(const std::string& entry);
void Release(const std::string& entry);
bool IsHeld(std::string_view entry);
// The name of the staging file of finalName that outlives its run.
std::string Kept(const std::string& finalName);
// How much longer than its final name a staging name with an owner of at
// most that many digits is.
constexpr std::size_t Extra(std::size_t ownerDigits) { return 2 + ownerDigits + 1 + RandomDigits + Suffix.size(); }

}  // namespace StagingName
