#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::platform::windows_backend {

// The one certificate that the web view accepts for the service host beyond those the system
// trusts: the self-signed certificate of a local test service, named by the build. Only that
// exact certificate (its DER bytes) and only for that host over https; everything else keeps the
// web view's own refusal.
class TrustedCertificate {
public:
    // None without a host, or when the file holds no readable certificate.
    static std::optional<TrustedCertificate> load(std::filesystem::path const& pem_file, std::string host);

    bool accepts(std::string_view request_uri, std::string_view server_certificate_pem) const;

private:
    TrustedCertificate(std::vector<std::uint8_t> der, std::string host);

    std::vector<std::uint8_t> m_der;
    std::string m_host;
};

}
