#pragma once

#include "lib/result/result.h"

#include <string_view>

namespace velka::update::install {

// Accepts the path of an archive entry only if it stays inside the folder it is extracted to and
// names nothing that Windows reserves: no absolute path, no ".." component, no device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension, in any case), no component ending in a
// dot or a space, and none of the characters < > : " | ? * or a control character. Both '/' and
// '\' separate components, as they do on Windows.
Result<> check_entry_path(std::string_view path);

// Accepts the target of a link stored at entry_path only if, read from the link's folder, it
// stays inside the extraction folder.
Result<> check_link_target(std::string_view entry_path, std::string_view target);

}
