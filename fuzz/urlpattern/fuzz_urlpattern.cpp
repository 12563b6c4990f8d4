#include "lib/urlpattern/url_pattern.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input is a pattern, a zero byte, and a URL to match; the first byte chooses whether the
// pattern is one string, a pathname alone, or a string with a base URL, and whether case is
// ignored. Without a zero byte the pattern is matched against itself as well.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t mode = data[0];
    std::string_view input(reinterpret_cast<char const*>(data) + 1, size - 1);
    auto separator = input.find('\0');
    auto pattern_text = input.substr(0, separator);
    auto url = separator == std::string_view::npos ? input : input.substr(separator + 1);

    velka::UrlPatternOptions options;
    if (mode & 4)
        options.ignore_case = velka::IgnoreCase::Yes;
    auto pattern = [&] {
        switch (mode & 3) {
        case 0:
            return velka::UrlPattern::create(pattern_text, {}, options);
        case 1:
            return velka::UrlPattern::create(velka::UrlPatternInit { .pathname = std::string(pattern_text) }, options);
        default:
            return velka::UrlPattern::create(pattern_text, "https://base.example/dir/", options);
        }
    }();
    if (!pattern)
        return 0;
    (void)pattern->exec(url);
    (void)pattern->exec(url, "https://base.example/dir/");
    (void)pattern->test(velka::UrlPatternInit { .hostname = std::string(url), .pathname = std::string(url) });
    return 0;
}
