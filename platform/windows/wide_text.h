#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velka::platform::windows_backend {

// The program speaks UTF-8 and Windows speaks UTF-16: every text crosses here. Neither direction
// fails: an invalid UTF-8 sequence and an unpaired surrogate each become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A text that a COM method handed over in task memory, freed here; none is the empty text.
std::string take_task_text(wchar_t* text);

// A path as UTF-8 text, for messages and for the portable code.
std::string path_text(std::filesystem::path const&);

// A command line split by the system's rules for blanks, quotes and backslashes.
std::vector<std::string> split_command_line(wchar_t const* command_line);

}
