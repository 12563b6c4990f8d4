/*
 * Loads one certificate from a PEM file and later compares the certificates that servers present
 * with it, byte for byte in DER form. Both sides pass through the same size check and decoder, so
 * neither can skip the limit.
 */
#include "platform/windows/trusted_certificate.h"
#include "platform/windows/pem_certificate.h"
#include "lib/origin/origin.h"

#include <fstream>

namespace velka::platform::windows_backend {

// A certificate file larger than this is not one certificate.
static constexpr std::size_t largest_pem_file = 64 * 1024;

// The build's file and the server certificates of answers are both held to that size.
static std::optional<std::vector<std::uint8_t>> der_of_bounded_pem(std::string_view pem)
{
    if (pem.empty() || pem.size() > largest_pem_file)
        return std::nullopt;
    return der_of_pem(pem);
}

TrustedCertificate::TrustedCertificate(std::vector<std::uint8_t> der, std::string host)
    : m_der(std::move(der))
    , m_host(std::move(host))
{
}

std::optional<TrustedCertificate> TrustedCertificate::load(std::filesystem::path const& pem_file, std::string host)
{
    if (pem_file.empty() || host.empty())
        return std::nullopt;
    std::ifstream file(pem_file, std::ios::binary);
    // One byte beyond the limit is asked for, so an oversized file shows up as 65537 bytes and is
    // refused, without reading the rest. A file that cannot be opened leaves zero bytes and is
    // refused as empty.
    std::string pem(largest_pem_file + 1, '\0');
    file.read(pem.data(), static_cast<std::streamsize>(pem.size()));
    pem.resize(static_cast<std::size_t>(file.gcount()));
    auto der = der_of_bounded_pem(pem);
    if (!der)
        return std::nullopt;
    return TrustedCertificate(std::move(*der), std::move(host));
}

bool TrustedCertificate::accepts(std::string_view request_uri, std::string_view server_certificate_pem) const
{
    auto const origin = origin_of(request_uri);
    // An address that does not parse is refused before the certificate is decoded.
    if (!origin || origin->scheme != "https" || origin->host != m_host)
        return false;
    auto const der = der_of_bounded_pem(server_certificate_pem);
    return der && *der == m_der;
}

}
