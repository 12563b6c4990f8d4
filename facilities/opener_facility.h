#pragma once

#include "access/access_rules.h"
#include "access/address_pattern.h"
#include "lib/result/result.h"
#include "platform/facility.h"

#include <optional>
#include <string>
#include <vector>

namespace velka::facilities {

// The addresses that "open_url" may hand to the default handler: allowed when a pattern allows
// it and none denies it.
struct UrlScope {
    std::vector<access::AddressPattern> allow;
    std::vector<access::AddressPattern> deny;

    bool permits(std::string const& url) const;
};

// The URL scope of the opener's default permission set, as the permission catalogue holds it.
// A pattern that does not compile fails the scope.
Result<UrlScope> opener_default_scope(std::vector<access::FacilityPermissions> const& catalogue);

// The text with which "open_url" refuses an address outside its scope.
std::string open_url_refusal(std::string const& url, std::optional<std::string> const& program);

// The "opener" facility: the link script for pages and the host commands that open addresses
// and paths with the desktop's default handler, "open_url" within the scope given.
platform::Facility opener_facility(UrlScope);

}
