#include "platform/durable_file.h"
#include "platform/shared/bounded_read.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace velka::platform {

using windows_backend::path_text;
using windows_backend::system_failure;

// Names tried for the temporary file before giving up: another process saving at the same
// moment takes one, an interrupted save may have left a few.
static constexpr unsigned temporary_name_attempts = 100;

// A name of its own for every write, in the target's folder so that the rename stays on one
// volume: two processes saving at once never share a file.
static Result<HANDLE> create_temporary(std::filesystem::path const& path, std::wstring& temporary)
{
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(L".");
    auto const stem = folder / (L"." + path.filename().native() + L"." + std::to_wstring(GetCurrentProcessId()));
    for (unsigned attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = stem.native() + L"." + std::to_wstring(attempt) + L".tmp";
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD const error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return system_failure("cannot create a file in " + path_text(folder), error);
    }
    return failure("cannot create a file in " + path_text(folder) + ": every temporary name is taken");
}

static Result<> write_and_flush(HANDLE file, std::string_view bytes, std::string const& name)
{
    // WriteFile takes 32-bit counts: big contents go in pieces.
    constexpr std::size_t piece = 1 << 30;
    for (std::size_t offset = 0; offset < bytes.size();) {
        DWORD const wanted = static_cast<DWORD>(std::min(piece, bytes.size() - offset));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + offset, wanted, &written, nullptr) || written == 0)
            return system_failure("cannot write " + name, GetLastError());
        offset += written;
    }
    if (!FlushFileBuffers(file))
        return system_failure("cannot flush " + name + " to disk", GetLastError());
    return {};
}

Result<> write_file_durably(std::filesystem::path const& path, std::string_view bytes)
{
    std::wstring temporary;
    HANDLE file = TRY(create_temporary(path, temporary));
    auto written = write_and_flush(file, bytes, windows_backend::narrow(temporary));
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temporary.c_str());
        return written;
    }
    // MOVEFILE_WRITE_THROUGH returns only once the rename itself is on the disk.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        auto replaced = system_failure("cannot replace " + path_text(path), GetLastError());
        DeleteFileW(temporary.c_str());
        return replaced;
    }
    return {};
}

Result<std::string> read_regular_file(std::filesystem::path const& path, std::size_t max_size)
{
    // Shared for writing and deleting: a save of another process may replace the file meanwhile.
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a busy pipe fails at once.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return system_failure("cannot open " + path_text(path), GetLastError());
    // Pipes and character devices (NUL, CON, COM1) are not disk files.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return failure(path_text(path) + " is not a regular file");
    }
    auto bytes = read_at_most(
        [file, &path](char* buffer, std::size_t capacity) -> Result<std::size_t> {
            DWORD count = 0;
            DWORD const wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
            if (!ReadFile(file, buffer, wanted, &count, nullptr))
                return system_failure("cannot read " + path_text(path), GetLastError());
            return static_cast<std::size_t>(count);
        },
        max_size);
    CloseHandle(file);
    return bytes;
}

}
