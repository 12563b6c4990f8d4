#include "platform/menu_access_key.h"

namespace velka::platform {

static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string label_with_access_key(std::string_view label, char access_key, char marker)
{
    std::string marked;
    marked.reserve(label.size() + 2);
    // A byte below 0x80 is always a whole character in UTF-8: the key is never found inside one.
    bool marked_key = access_key == 0;
    for (char c : label) {
        if (!marked_key && ascii_lower(c) == ascii_lower(access_key)) {
            marked += marker;
            marked_key = true;
        }
        marked += c;
        if (c == marker)
            marked += marker;
    }
    return marked;
}

}
