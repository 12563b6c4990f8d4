/*
 * Decodes request paths and reduces them to asset keys in two separate steps, so an escaped
 * separator splits a segment only when the caller decodes first.
 */
#include "assets/asset_path.h"
#include "lib/urlpattern/percent_encoding.h"
#include "lib/utf8/utf8.h"

namespace velka::assets {

std::string percent_decode(std::string_view text)
{
    return utf8::to_valid_utf8(urlpattern::percent_decode(text));
}

std::string asset_key(std::string_view path)
{
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        auto segment = path.substr(start, end - start);
        // A path such as "a//./b\c" becomes "/a/b/c".
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

}
