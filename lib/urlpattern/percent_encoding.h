#pragma once

#include <string>
#include <string_view>

namespace velka::urlpattern {

// The percent-encode sets of the URL standard, each a superset of the one before it except
// where noted.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
};

bool in_percent_encode_set(char32_t, PercentEncodeSet);

// Appends the code point, UTF-8 percent-encoded when it is in the set.
void append_percent_encoded(std::string&, char32_t, PercentEncodeSet);
std::string percent_encode(std::u32string_view, PercentEncodeSet);
std::string percent_decode(std::string_view);

}
