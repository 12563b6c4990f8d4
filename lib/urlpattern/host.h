#pragma once

#include "lib/result/result.h"

#include <string>
#include <string_view>

namespace velka::urlpattern {

enum class HostKind {
    Special,
    Opaque,
};

// Host parsing of the URL standard; the result is the serialized host. Domains go through a
// reduced "domain to ASCII": ASCII and Latin-1 letters are lower-cased and non-ASCII labels are
// Punycode-encoded, without the full UTS #46 mapping and normalization tables.
Result<std::string> parse_host(std::u32string_view, HostKind);
// Which code points make a domain invalid once it is in ASCII: a URL's host refuses the
// forbidden domain code points, a hostname pattern only the forbidden host code points.
enum class DomainCheck {
    ForbiddenDomainCodePoints,
    ForbiddenHostCodePoints,
};
Result<std::string> domain_to_ascii(std::u32string_view, DomainCheck = DomainCheck::ForbiddenDomainCodePoints);
// Whether a domain in ASCII names an IPv4 address (its last label is a number), and that
// address serialized.
bool ends_in_a_number(std::u32string_view);
Result<std::string> parse_ipv4(std::u32string_view);

bool is_forbidden_host_code_point(char32_t);
bool is_forbidden_domain_code_point(char32_t);

}
