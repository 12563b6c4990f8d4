#pragma once

#include "lib/result/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace velka::urlpattern {

// The canonical forms of URL components that patterns and inputs are compared in. Each fails
// where the URL standard's parser would.
Result<std::string> canonicalize_protocol(std::string_view);
Result<std::string> canonicalize_username(std::string_view);
Result<std::string> canonicalize_password(std::string_view);
Result<std::string> canonicalize_hostname(std::string_view);
Result<std::string> canonicalize_ipv6_hostname(std::string_view);
Result<std::string> canonicalize_port_for_protocol(std::string_view port, std::optional<std::string_view> protocol);
Result<std::string> canonicalize_pathname(std::string_view);
Result<std::string> canonicalize_opaque_pathname(std::string_view);
Result<std::string> canonicalize_search(std::string_view);
Result<std::string> canonicalize_hash(std::string_view);

}
