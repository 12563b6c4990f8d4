// Measures the updater's verification and download against the reference tools; run.sh drives
// it. "verify FILE SIGNATURE PUBKEY" reads the file into memory and verifies it as the hand-off
// does; "download URL SIGNATURE PUBKEY CERT" runs the verified download. Both print their own
// timings and the process's peak resident memory.

#include "platform/http_client.h"
#include "update/download.h"

#include <chrono>
#include <sodium.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string read_text(char const* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// sodium_base64_encoded_len counts the terminating NUL that sodium_bin2base64 writes, so the
// buffer is one character longer than the text and pop_back drops that NUL. Three input bytes
// allocate five characters and return four.
std::string base64_of(std::string const& text)
{
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<unsigned char const*>(text.data()), text.size(),
        sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ru_maxrss is a high-water mark over the whole life of the process, in KiB on Linux. It never
// falls, so the figure covers whatever step used the most memory before the call, not the last
// step alone.
long peak_kib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

velka::update::UpdateRecord record_for(char const* signature, char const* pubkey)
{
    velka::update::UpdateRecord record;
    record.version = "1.0.0";
    // The signature file's whole text goes into the record as Base64, while the key file is parsed
    // directly from its text.
    record.signature = base64_of(read_text(signature));
    record.settings.pubkey = velka::minisign::PublicKey::parse_file(read_text(pubkey)).value();
    record.request.user_agent = "velka-desktop/0.2.1";
    return record;
}

int verify(char const* file, char const* signature, char const* pubkey)
{
    auto start = Clock::now();
    auto record = record_for(signature, pubkey);
    // Opening at the end makes tellg give the file size, so the buffer is allocated once; seekg
    // then goes back to the start for the read.
    std::ifstream input(file, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(input.tellg()));
    input.seekg(0);
    input.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Splits the two timings: read_s also includes building the record from the signature and key
    // files, and verify_s covers verify_update alone.
    auto read_done = Clock::now();
    auto result = velka::update::verify_update(record, bytes);
    std::printf("verify ok=%d read_s=%.4f verify_s=%.4f total_s=%.4f peak_kib=%ld\n", result.has_value() ? 1 : 0,
        std::chrono::duration<double>(read_done - start).count(), seconds_since(read_done), seconds_since(start), peak_kib());
    return result ? 0 : 1;
}

int download(char const* url, char const* signature, char const* pubkey, char const* certificate)
{
    auto start = Clock::now();
    auto record = record_for(signature, pubkey);
    record.download_url = url;
    auto client = velka::platform::create_http_client({ .certificate = certificate, .host = "localhost" });
    if (!client)
        return 2;
    // Set by the callback handed to download_update and read only after success. It divides the
    // total: transfer_s runs from the start, client creation included, and verify_s is what
    // remains after the callback.
    Clock::time_point transferred;
    auto bytes = velka::update::download_update(record, **client, {}, [&] { transferred = Clock::now(); });
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
        return 1;
    }
    std::printf("download ok=1 bytes=%zu transfer_s=%.4f verify_s=%.4f total_s=%.4f peak_kib=%ld\n", bytes->size(),
        std::chrono::duration<double>(transferred - start).count(), seconds_since(transferred), seconds_since(start),
        peak_kib());
    return 0;
}

}

int main(int argc, char** argv)
{
    // argc counts the program name, so verify with its three operands needs 5 and download with
    // its four needs 6. Anything else prints the usage text and returns 2.
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "verify" && argc == 5)
        return verify(argv[2], argv[3], argv[4]);
    if (mode == "download" && argc == 6)
        return download(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: update_bench verify FILE SIG PUB | download URL SIG PUB CERT\n");
    return 2;
}
