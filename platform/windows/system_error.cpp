/*
 * Turns a Windows error code into readable text with its hexadecimal number, then puts that text
 * after the caller's own words in a failure.
 */
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdio>

namespace velka::platform::windows_backend {

std::string system_error_text(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, and inserts are ignored because no arguments are passed for
    // placeholders such as %1.
    DWORD const length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
            | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        text = narrow(std::wstring_view(buffer, length));
        // On an English system code 5 thus reads "Access is denied (0x00000005)", without a full
        // stop or line break.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
            text.pop_back();
    }
    if (buffer)
        LocalFree(buffer);
    char number[32];
    std::snprintf(number, sizeof number, "0x%08lX", code);
    return text.empty() ? std::string("system error ") + number : text + " (" + number + ")";
}

Failure system_failure(std::string const& what, unsigned long code)
{
    return failure(what + ": " + system_error_text(code));
}

}
