#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Fault.h"
#include "platform/windows/FolderProbe.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WindowsText.h"
#include "transfer/files/StagingFile.h"

struct StagingFile::Handles {
    std::wstring Folder;  // with a trailing separator
    HANDLE File;          // INVALID_HANDLE_VALUE once moved into place
};

namespace {

void ReportError(const char* action, const std::string& name, DWORD error = GetLastError()) {
    ReportFault(std::string("cannot ") + action + " " + name + ": " + SystemMessage(error));
}

// Whether the process that made a staging file last written then has ended,
// or never was: no process of that id runs, or the one that does was created
// after the file was last written (by more than a clock step would make of
// it), since ids are used again. A process that cannot be asked counts as
// running.
bool HasEnded(std::uint64_t owner, FILETIME lastWritten) {
    if (owner > MAXDWORD) {
        return true;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(owner));
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD exitCode = 0;
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    bool ended = GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
    if (!ended && GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        // In units of 100 ns.
        constexpr ULONGLONG ClockSteps = 10ULL * 10'000'000ULL;
        const ULONGLONG creation = (ULONGLONG{created.dwHighDateTime} << 32) | created.dwLowDateTime;
        const ULONGLONG written = (ULONGLONG{lastWritten.dwHighDateTime} << 32) | lastWritten.dwLowDateTime;
        FILETIME clock{};
        GetSystemTimeAsFileTime(&clock);
        const ULONGLONG now = (ULONGLONG{clock.dwHighDateTime} << 32) | clock.dwLowDateTime;
        // A last write further ahead of the clock was no running process's.
        ended = creation > written + ClockSteps || written > now + ClockSteps;
    }
    CloseHandle(process);
    return ended;
}

// The volume and the file index of the file at path, which tell one file
// from another whatever names it goes by; false when it cannot be opened.
bool IdentityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& identity) {
    // Neither read nor written: a running program's file opens so.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = GetFileInformationByHandle(file, &identity) != 0;
    CloseHandle(file);
    return known;
}

// Whether a running process, of any name, was started from the file at path.
bool IsProgramOfARunningProcess(const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION target{};
    if (!IdentityOf(path, target)) {
        return false;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        std::wstring image(32768, L'\0');
        DWORD length = static_cast<DWORD>(image.size());
        BY_HANDLE_FILE_INFORMATION identity{};
        if (QueryFullProcessImageNameW(process, 0, image.data(), &length)) {
            image.resize(length);
            found = IdentityOf(image, identity) && identity.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
                    identity.nFileIndexHigh == target.nFileIndexHigh && identity.nFileIndexLow == target.nFileIndexLow;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// The folder's name with a trailing separator, for names to be appended.
std::wstring FolderPath(const std::string& folder) {
    std::wstring path = Utf8ToUtf16(folder);
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
        path += L'\\';
    }
    return path;
}

}  // namespace

bool IsAbsoluteFolder(const std::string& folder) {
    const auto separator = [&](std::size_t at) { return folder[at] == '\\' || folder[at] == '/'; };
    const bool drive = folder.size() >= 2 && folder[1] == ':' &&
                       ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    return (drive && (folder.size() == 2 || separator(2))) || (folder.size() >= 3 && separator(0) && separator(1));
}

bool IsNameTheSystemKeeps(const std::string& name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ' ||
        name.find_first_of(":*?\"<>|") != std::string::npos) {
        return false;
    }
    // The part before the first dot, trailing spaces aside, without regard to case.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (char& character : stem) {
        character = character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) {
            return false;
        }
    }
    const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                          stem[3] >= '0' && stem[3] <= '9';
    return !numbered;
}

bool HoldsLostCharacters(const std::string& folder) {
    // The "\\?\" of a long path is no name.
    const std::string_view name = std::string_view(folder).starts_with("\\\\?\\") ? std::string_view(folder).substr(4)
                                                                                : std::string_view(folder);
    return name.find('?') != std::string_view::npos || name.find("\xEF\xBF\xBD") != std::string_view::npos;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WithBackslashes(Utf8ToUtf16(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ReadFilePieces(const std::string& path, const std::function<bool(const char*, std::size_t)>& take, bool& missing,
                    std::string& error) {
    missing = false;
    // The reparse point itself, to be refused, rather than what it leads to.
    HANDLE file = CreateFileW(WithBackslashes(Utf8ToUtf16(path)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error = SystemMessage(code);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information) || GetFileType(file) != FILE_TYPE_DISK ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        error = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "it is a symbolic link"
                                                                                   : "it is not a regular file";
        CloseHandle(file);
        return false;
    }
    std::vector<char> piece(64 << 10);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) {
            error = SystemMessage(GetLastError());
            CloseHandle(file);
            return false;
        }
        if (read == 0 || !take(piece.data(), read)) {
            break;
        }
    }
    CloseHandle(file);
    return true;
}

void StagingFile::RemoveLeftovers(const std::string& folderName, const std::string& finalName) {
    const std::wstring folder = FolderPath(folderName);
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW((folder + L".*.brelvo-part").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ReportError("list the folder of", finalName);
        }
        return;
    }
    do {
        const std::string name = Utf16ToUtf8(entry.cFileName);
        const std::uint64_t owner = StagingName::OwnerOf(name, finalName);
        const bool mayBeInUse =
            owner == GetCurrentProcessId() ? StagingName::IsHeld(name) : !HasEnded(owner, entry.ftLastWriteTime);
        // A folder of such a name is none of a download's, and stays.
        if (owner == 0 || mayBeInUse || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        if (!DeleteFileW((folder + entry.cFileName).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            ReportError("remove the leftover", name);
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}


StagingFile::Keeper StagingFile::WhatKeeps(const std::string& folder, const std::string& name) {
    // Opened for deleting, as the move will, with nobody else holding it,
    // and for writing, which Windows refuses for the file of a running
    // program (for deleting alone it grants it, and then refuses the move).
    // Nothing is written. A read-only file, whose attribute Install clears,
    // is opened for deleting alone.
    const std::wstring path = FolderPath(folder) + Utf8ToUtf16(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    HANDLE file = CreateFileW(path.c_str(), readOnly ? DELETE : DELETE | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return Keeper::Nothing;
        }
        ReportError("replace", name, error);
        if (error == ERROR_SHARING_VIOLATION && IsProgramOfARunningProcess(path)) {
            ReportFault(name + " is the program of a running process");
            return Keeper::RunningProgram;
        }
        return Keeper::Other;
    }
    CloseHandle(file);
    return Keeper::Nothing;
}

bool StagingFile::MayChangeFolder(const std::string& folder) {
    const DWORD error = ProbeFolderChange(Utf8ToUtf16(folder));
    if (error == ERROR_ACCESS_DENIED) {
        ReportError("create a file in the folder", folder, error);
        return false;
    }
    return true;
}

std::size_t StagingFile::LongestName() {
    // A name holds at most 255 UTF-16 units, and a UTF-8 name is no shorter;
    // the owner is a process id of at most 10 digits.
    return 255 - StagingName::Extra(10);
}

std::unique_ptr<StagingFile> StagingFile::Create(const std::string& folder, const std::string& name) {
    const std::wstring folderPath = FolderPath(folder);
    const DWORD attributes = GetFileAttributesW(folderPath.empty() ? L"." : folderPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ReportError("open the folder", folder, attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
        return nullptr;
    }
    for (int tries = 0; tries < 8; ++tries) {
        std::string staging = StagingName::Make(name, GetCurrentProcessId());
        // Held before it exists, so that no other task of this process takes it for a leftover.
        StagingName::Hold(staging);
        // Nobody else writes to it, or removes it, while it is open; it is
        // moved into place through this handle.
        HANDLE file = CreateFileW((folderPath + Utf8ToUtf16(staging)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return std::unique_ptr<StagingFile>(
                new StagingFile(std::make_unique<Handles>(Handles{folderPath, file}), std::move(staging), name));
        }
        const DWORD error = GetLastError();
        StagingName::Release(staging);
        if (error != ERROR_FILE_EXISTS) {
            ReportError("create a file beside", name, error);
            break;
        }
    }
    return nullptr;
}

std::unique_ptr<StagingFile> StagingFile::OpenKept(const std::string& folder, const std::string& name) {
    const std::wstring folderPath = FolderPath(folder);
    const std::string kept = StagingName::Kept(name);
    // Shared for reading only, as a staging file is: a second download into
    // the folder at the same time is refused it and gets one of its own. A
    // link is opened as itself, and refused.
    HANDLE file = CreateFileW((folderPath + Utf8ToUtf16(kept)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ReportError("open", kept, GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !GetFileSizeEx(file, &size)) {
        ReportError("open", kept, ERROR_INVALID_HANDLE);
        CloseHandle(file);
        return nullptr;
    }
    std::unique_ptr<StagingFile> staging(
        new StagingFile(std::make_unique<Handles>(Handles{folderPath, file}), kept, name));
    staging->WrittenSize = size.QuadPart;
    staging->WrittenBack = size.QuadPart;
    staging->Keep = true;
    return staging;
}

void StagingFile::Remove(const std::string& folder, const std::string& name) {
    if (!DeleteFileW((FolderPath(folder) + Utf8ToUtf16(name)).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        ReportError("remove", name, GetLastError());
    }
}

StagingFile::StagingFile(std::unique_ptr<Handles> handles, std::string name, std::string finalName)
    : System(std::move(handles)), Name(std::move(name)), FinalName(std::move(finalName)) {}

StagingFile::~StagingFile() {
    if (System->File != INVALID_HANDLE_VALUE) {
        CloseHandle(System->File);
    }
    if (!Installed && !Keep && !DeleteFileW((System->Folder + Utf8ToUtf16(Name)).c_str())) {
        ReportError("remove", Name);
    }
    StagingName::Release(Name);
}

bool StagingFile::Append(const char* data, std::size_t size) {
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(WrittenSize);
        at.OffsetHigh = static_cast<DWORD>(WrittenSize >> 32);
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(System->File, data, chunk, &written, &at) || written == 0) {
            ReportError("write", Name);
            return false;
        }
        data += written;
        size -= written;
        WrittenSize += written;
    }
    return true;
}

bool StagingFile::Clear() {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(System->File, start, nullptr, FILE_BEGIN) || !SetEndOfFile(System->File)) {
        ReportError("empty", Name);
        return false;
    }
    WrittenSize = 0;
    WrittenBack = 0;
    return true;
}

std::int64_t StagingFile::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    if (!ReadFile(System->File, buffer, chunk, &read, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        ReportError("read back", Name);
        return -1;
    }
    return read;
}

bool StagingFile::StartFlush() { return Seal(0); }

bool StagingFile::PrepareSeal(mode_t) { return true; }

bool StagingFile::Seal(mode_t) {
    if (!FlushFileBuffers(System->File)) {
        ReportError("flush", Name);
        return false;
    }
    return true;
}

// Opened without sharing its deletion or its writing: nobody else can
// remove, rename or change it while it is open.
bool StagingFile::HoldsItsName() const { return true; }

StagingFile::Placement StagingFile::Install(const std::atomic<bool>& stopping) {
    using namespace std::chrono_literals;
    const std::wstring final = System->Folder + Utf8ToUtf16(FinalName);
    // Moved through the handle the file was verified through, which nobody
    // else can write with: what was checked is what is put in place.
    std::vector<unsigned char> rename(sizeof(FILE_RENAME_INFO) + final.size() * sizeof(wchar_t));
    auto* target = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
    target->ReplaceIfExists = TRUE;
    target->RootDirectory = nullptr;
    target->FileNameLength = static_cast<DWORD>(final.size() * sizeof(wchar_t));
    final.copy(target->FileName, final.size());
    // Windows replaces no read-only file; the new one is not read-only.
    const DWORD attributes = GetFileAttributesW(final.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetFileAttributesW(final.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        ReportError("make writable", FinalName);
        return Placement::Failed;
    }
    // Refused while the old file runs or is open without FILE_SHARE_DELETE:
    // tried again for a while, then the staging file is removed and the old
    // one stays.
    const auto deadline = std::chrono::steady_clock::now() + InstallPatience;
    auto pause = 50ms;
    for (;;) {
        if (SetFileInformationByHandle(System->File, FileRenameInfo, rename.data(), static_cast<DWORD>(rename.size()))) {
            Installed = true;
            // The new name written through, as the file was.
            if (!FlushFileBuffers(System->File)) {
                ReportError("flush the new name of", FinalName);
            }
            // Closed at once: a handle that may write keeps Brelvo from starting.
            CloseHandle(System->File);
            System->File = INVALID_HANDLE_VALUE;
            return Placement::Installed;
        }
        const DWORD error = GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
        bool stopped = false;
        if (held && std::chrono::steady_clock::now() < deadline) {
            for (const auto end = std::chrono::steady_clock::now() + pause;
                 !stopped && std::chrono::steady_clock::now() < end;) {
                std::this_thread::sleep_for(10ms);
                stopped = stopping.load();
            }
            if (!stopped) {
                pause = std::min(pause * 2, std::chrono::milliseconds(1000));
                continue;
            }
        }
        ReportError("put in place", FinalName, error);
        // The old file stays as it was.
        if (readOnly && !SetFileAttributesW(final.c_str(), attributes)) {
            ReportError("make read-only again", FinalName);
        }
        // Started since the check before the download.
        if (held && IsProgramOfARunningProcess(final)) {
            ReportFault(FinalName + " is the program of a running process");
            return Placement::Running;
        }
        return Placement::Failed;
    }
}
