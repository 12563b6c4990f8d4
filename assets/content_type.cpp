/*
 * Chooses a content type from a body's bytes and, failing that, from the path's suffix. Sniffing
 * runs the binary signatures first and looks for HTML or XML markup only when none of them
 * matches. content_type joins the two ways and lets the suffix decide where a signature would
 * mislead or say too little. The views returned point at string literals, so they outlive the body
 * and the path.
 */
#include "assets/content_type.h"
#include "lib/utf8/ascii_case.h"

#include <array>

namespace velka::assets {

namespace {

// A signature: bytes expected at an offset, with '?' in the pattern matching any byte (no
// signature below needs a literal '?').
struct Signature {
    std::string_view pattern;
    std::size_t offset;
    std::string_view type;
};

using namespace std::string_view_literals;

// The first match wins, so "ftypavif" has to stand before "ftyp", or AVIF images would be reported
// as video/mp4. The sv suffix keeps the zero bytes inside a pattern, where a plain C string would
// end. In the xz entry the literal is split after \xFD because the 7 that follows would otherwise
// be read as part of the hexadecimal escape.
constexpr std::array binary_signatures {
    Signature { "\x89PNG\r\n\x1A\n"sv, 0, "image/png" },
    Signature { "\xFF\xD8\xFF"sv, 0, "image/jpeg" },
    Signature { "GIF87a"sv, 0, "image/gif" },
    Signature { "GIF89a"sv, 0, "image/gif" },
    Signature { "RIFF????WEBPVP"sv, 0, "image/webp" },
    Signature { "BM"sv, 0, "image/bmp" },
    Signature { "\0\0\1\0"sv, 0, "image/vnd.microsoft.icon" },
    Signature { "II*\0"sv, 0, "image/tiff" },
    Signature { "MM\0*"sv, 0, "image/tiff" },
    Signature { "ftypavif"sv, 4, "image/avif" },
    Signature { "PK\3\4"sv, 0, "application/zip" },
    Signature { "\x1F\x8B\x08"sv, 0, "application/gzip" },
    Signature { "7z\xBC\xAF\x27\x1C"sv, 0, "application/x-7z-compressed" },
    Signature { "Rar!\x1A\x07"sv, 0, "application/vnd.rar" },
    Signature { "BZh"sv, 0, "application/x-bzip2" },
    Signature { "\xFD" "7zXZ\0"sv, 0, "application/x-xz" },
    Signature { "\x28\xB5\x2F\xFD"sv, 0, "application/zstd" },
    Signature { "ustar"sv, 257, "application/x-tar" },
    Signature { "%PDF-"sv, 0, "application/pdf" },
    Signature { "%!PS-Adobe-"sv, 0, "application/postscript" },
    Signature { "{\\rtf"sv, 0, "application/rtf" },
    Signature { "wOFF"sv, 0, "font/woff" },
    Signature { "wOF2"sv, 0, "font/woff2" },
    Signature { "\0\1\0\0"sv, 0, "font/ttf" },
    Signature { "OTTO"sv, 0, "font/otf" },
    Signature { "ttcf"sv, 0, "font/collection" },
    Signature { "ID3"sv, 0, "audio/mpeg" },
    Signature { "OggS\0"sv, 0, "audio/ogg" },
    Signature { "fLaC"sv, 0, "audio/flac" },
    Signature { "RIFF????WAVE"sv, 0, "audio/wav" },
    Signature { "FORM????AIFF"sv, 0, "audio/aiff" },
    Signature { "MThd\0\0\0\x06"sv, 0, "audio/midi" },
    Signature { "ftyp"sv, 4, "video/mp4" },
    Signature { "\x1A\x45\xDF\xA3"sv, 0, "video/webm" },
    Signature { "RIFF????AVI "sv, 0, "video/x-msvideo" },
    Signature { "FLV\1"sv, 0, "video/x-flv" },
    Signature { "\xEF\xBB\xBF"sv, 0, "text/plain" },
    Signature { "\xFE\xFF"sv, 0, "text/plain" },
    Signature { "\xFF\xFE"sv, 0, "text/plain" },
};

// Markup that opens an HTML document; each must be followed by a space or ">" (the tag-
// terminating bytes of the WHATWG sniffing rules), and they are compared without regard to case.
constexpr std::array<std::string_view, 17> html_openings {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--",
};

bool matches(std::span<std::uint8_t const> body, Signature const& signature)
{
    // The length test comes before any indexing and covers the offset too: "ustar" at 257 needs a
    // body of at least 262 bytes.
    if (body.size() < signature.offset + signature.pattern.size())
        return false;
    for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
        // The cast makes both sides char. Where char is signed, the byte 0x89 is 137 as an integer
        // but the pattern's character is -119, and they would not compare equal.
        if (signature.pattern[i] != '?' && static_cast<char>(body[signature.offset + i]) != signature.pattern[i])
            return false;
    }
    return true;
}

// Only the body is folded, so the prefix has to be given in upper case.
bool starts_with_ignoring_case(std::span<std::uint8_t const> body, std::string_view prefix)
{
    if (body.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (utf8::ascii_upper(static_cast<char>(body[i])) != prefix[i])
            return false;
    }
    return true;
}

bool is_html_whitespace(std::uint8_t byte)
{
    return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

std::optional<std::string_view> sniffed_markup_type(std::span<std::uint8_t const> body)
{
    while (!body.empty() && is_html_whitespace(body.front()))
        body = body.subspan(1);
    // The byte after the opening is needed because some openings are very short: "<P" must not
    // claim an XML "<plist>", whose next byte is "l".
    for (auto opening : html_openings) {
        if (starts_with_ignoring_case(body, opening) && body.size() > opening.size()
            && (body[opening.size()] == ' ' || body[opening.size()] == '>'))
            return "text/html";
    }
    if (starts_with_ignoring_case(body, "<?XML"))
        return "text/xml";
    return std::nullopt;
}

}

std::optional<std::string_view> sniffed_content_type(std::span<std::uint8_t const> body)
{
    // A byte-order mark matches here as text/plain, so marked HTML or XML does not reach the
    // markup test, and content_type takes its type from the suffix.
    for (auto const& signature : binary_signatures) {
        if (matches(body, signature))
            return signature.type;
    }
    return sniffed_markup_type(body);
}

std::string_view suffix_content_type(std::string_view path)
{
    struct Suffix {
        std::string_view suffix;
        std::string_view type;
    };
    static constexpr std::array suffixes {
        Suffix { "css", "text/css" },
        Suffix { "less", "text/css" },
        Suffix { "sass", "text/css" },
        Suffix { "styl", "text/css" },
        Suffix { "csv", "text/csv" },
        Suffix { "html", "text/html" },
        Suffix { "ico", "image/vnd.microsoft.icon" },
        Suffix { "js", "text/javascript" },
        Suffix { "mjs", "text/javascript" },
        Suffix { "json", "application/json" },
        Suffix { "jsonld", "application/ld+json" },
        Suffix { "mp4", "video/mp4" },
        Suffix { "bin", "application/octet-stream" },
        Suffix { "rtf", "application/rtf" },
        Suffix { "svg", "image/svg+xml" },
        Suffix { "txt", "text/plain" },
    };
    // The search covers the whole path: "app.min.js" gives "js", but "v1.2/page" gives "2/page",
    // which matches no entry and ends as text/html.
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    auto suffix = path.substr(dot + 1);
    for (auto const& entry : suffixes) {
        if (entry.suffix == suffix)
            return entry.type;
    }
    return "text/html";
}

std::string_view content_type(std::span<std::uint8_t const> body, std::string_view path)
{
    // An SVG that opens with an XML declaration would sniff as text/xml, so its suffix decides
    // instead. A style sheet with a byte-order mark sniffs as text/plain and still ends as
    // text/css.
    if (!path.ends_with(".svg")) {
        if (auto sniffed = sniffed_content_type(body); sniffed && *sniffed != "text/plain")
            return *sniffed;
    }
    return suffix_content_type(path);
}

}
