#include "platform/windows/trusted_certificate.h"
#include "lib/origin/origin.h"

#include <windows.h>
#include <wincrypt.h>

#include <fstream>

namespace velka::platform::windows_backend {

// A certificate file larger than this is not one certificate.
static constexpr std::size_t largest_pem_file = 64 * 1024;

std::optional<std::vector<std::uint8_t>> der_of_pem(std::string_view pem)
{
    if (pem.empty() || pem.size() > largest_pem_file)
        return std::nullopt;
    DWORD size = 0;
    auto const length = static_cast<DWORD>(pem.size());
    if (!CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr) || size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> der(size);
    if (!CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return std::nullopt;
    der.resize(size);
    return der;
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
    std::string pem(largest_pem_file + 1, '\0');
    file.read(pem.data(), static_cast<std::streamsize>(pem.size()));
    pem.resize(static_cast<std::size_t>(file.gcount()));
    auto der = der_of_pem(pem);
    if (!der)
        return std::nullopt;
    return TrustedCertificate(std::move(*der), std::move(host));
}

bool TrustedCertificate::accepts(std::string_view request_uri, std::string_view server_certificate_pem) const
{
    auto const origin = origin_of(request_uri);
    if (!origin || origin->scheme != "https" || origin->host != m_host)
        return false;
    auto const der = der_of_pem(server_certificate_pem);
    return der && *der == m_der;
}

}
