/*
 * Reads a whole disk file into memory through one handle: its size is checked against the limit
 * first, then exactly that many bytes are read, and a file that ends sooner is a failure.
 */
#include <windows.h>

#include "platform/Fault.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WindowsText.h"
#include "transfer/files/InstalledFile.h"

std::optional<std::string> ReadInstalledFile(const std::string& path, std::int64_t limit) {
    // Sharing all three rights lets others write, rename or delete the file while it is read here.
    HANDLE file = CreateFileW(WithBackslashes(Utf8ToUtf16(path)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A missing folder on the way counts as a missing file too.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            ReportFault("cannot read the installed file " + path + ": " + SystemMessage(code));
        }
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart > limit) {
        CloseHandle(file);
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t left = content.size() - done;
        // ReadFile takes a 32-bit count, so a larger file is read in steps: 2.5 GiB goes as 1, 1
        // and 0.5 GiB.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        const bool readable = ReadFile(file, content.data() + done, chunk, &read, nullptr) != 0;
        if (!readable || read == 0) {
            ReportFault("cannot read the installed file " + path + ": " +
                        (readable ? std::string("it became shorter") : SystemMessage(GetLastError())));
            CloseHandle(file);
            return std::nullopt;
        }
        done += read;
    }
    CloseHandle(file);
    return content;
}
