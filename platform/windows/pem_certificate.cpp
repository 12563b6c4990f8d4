/*
 * Reads a PEM file whole, decodes it to DER and returns the bytes only if the system can parse
 * them as a certificate. Each step that fails ends with its own message naming the file.
 */
#include "platform/windows/pem_certificate.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <string>

namespace velka::platform::windows_backend {

Result<std::vector<std::uint8_t>> read_pem_certificate(std::filesystem::path const& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer and leave its state alone, so a failed open shows up
    // here.
    if (!stream.good() && !stream.eof())
        return failure("cannot read the certificate file " + path_text(file));
    if (text.empty())
        return failure("cannot read the certificate file " + path_text(file) + ": it is missing or empty");
    auto der = der_of_pem(text);
    if (!der)
        return system_failure("the certificate file " + path_text(file) + " holds no PEM certificate", GetLastError());
    // The context serves only as a check that the bytes parse; it is freed at once and the DER
    // itself is returned.
    CERT_CONTEXT const* certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der->data(), DWORD(der->size()));
    if (!certificate)
        return system_failure("the certificate file " + path_text(file) + " holds no valid certificate", GetLastError());
    CertFreeCertificateContext(certificate);
    return std::move(*der);
}

std::optional<std::vector<std::uint8_t>> der_of_pem(std::string_view pem)
{
    DWORD size = 0;
    auto const length = static_cast<DWORD>(pem.size());
    // The first call, without a buffer, only asks for the size; the second decodes.
    if (!CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr) || size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> der(size);
    if (!CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return std::nullopt;
    // The second call sets the size to the bytes it wrote.
    der.resize(size);
    return der;
}

}
