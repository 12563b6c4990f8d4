/*
 * Converts text between UTF-8 and UTF-16 piece by piece, appending each converted piece to the
 * result. Paths, command-line arguments and texts from COM all pass through narrow(), and the
 * helpers free the system memory they receive.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <limits>

namespace velka::platform::windows_backend {

// The conversion functions count in int; longer texts go through in pieces that never split a
// UTF-8 sequence or a surrogate pair.
static constexpr std::size_t conversion_piece = 1 << 24;

static std::size_t utf8_piece_end(std::string_view text, std::size_t start)
{
    std::size_t end = std::min(text.size(), start + conversion_piece);
    if (end == text.size())
        return end;
    // A UTF-8 character has at most three continuation bytes, so three steps back are enough, even
    // in invalid text. A four-byte character starting at 16777214 has its third byte at 16777216,
    // so the piece ends at 16777214.
    std::size_t const floor = end > 3 ? end - 3 : start;
    while (end > floor && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

static std::size_t utf16_piece_end(std::wstring_view text, std::size_t start)
{
    std::size_t end = std::min(text.size(), start + conversion_piece);
    // A low surrogate at the cut means that its high half is the last unit of this piece; stepping
    // back one moves the pair into the next piece.
    if (end < text.size() && text[end] >= 0xDC00 && text[end] <= 0xDFFF)
        --end;
    return end;
}

std::wstring widen(std::string_view utf8)
{
    std::wstring wide;
    for (std::size_t start = 0; start < utf8.size();) {
        std::size_t const end = utf8_piece_end(utf8, start);
        auto const piece = utf8.substr(start, end - start);
        // The first call only measures; the second writes into the space just added behind the
        // earlier pieces.
        int const length = MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), nullptr, 0);
        std::size_t const offset = wide.size();
        wide.resize(offset + static_cast<std::size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), wide.data() + offset, length);
        start = end;
    }
    return wide;
}

std::string narrow(std::wstring_view utf16)
{
    std::string text;
    for (std::size_t start = 0; start < utf16.size();) {
        std::size_t const end = utf16_piece_end(utf16, start);
        auto const piece = utf16.substr(start, end - start);
        int const length = WideCharToMultiByte(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), nullptr, 0,
            nullptr, nullptr);
        std::size_t const offset = text.size();
        text.resize(offset + static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), text.data() + offset, length,
            nullptr, nullptr);
        start = end;
    }
    return text;
}

std::string path_text(std::filesystem::path const& path)
{
    return narrow(path.native());
}

std::vector<std::string> split_command_line(wchar_t const* command_line)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(command_line, &count);
    if (!split)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(split[i]));
    // The pointer array and its strings are one allocation, so a single call frees them.
    LocalFree(split);
    return arguments;
}

std::string take_task_text(wchar_t* text)
{
    std::string taken = text ? narrow(text) : std::string();
    // A null pointer is allowed here and does nothing.
    CoTaskMemFree(text);
    return taken;
}

}
