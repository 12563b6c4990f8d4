#include "update/url.h"

#include <curl/curl.h>

#include <memory>

namespace velka::update {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

Result<std::string> get_part(CURLU* handle, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK)
        return failure("part missing");
    std::string result(text);
    curl_free(text);
    return result;
}

}

Result<Url> parse_url(std::string_view text)
{
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle)
        return failure("out of memory");
    std::string terminated(text);
    if (terminated.find('\0') != std::string::npos
        || curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(), 0) != CURLUE_OK)
        return failure("invalid URL: " + terminated);
    Url url;
    url.text = TRY(get_part(handle.get(), CURLUPART_URL));
    url.scheme = TRY(get_part(handle.get(), CURLUPART_SCHEME));
    return url;
}

}
