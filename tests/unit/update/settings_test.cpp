#include "update/updater_settings.h"

#include <gtest/gtest.h>

#include <string>

using velka::update::install::InstallMode;
using velka::update::UpdaterSettings;

namespace {

// Base64 of a public key file whose key identifier is 1 to 8 and whose key is 0 to 31.
std::string const key = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDgwNzA2MDUwNDAzMDIwMQpSV1FCQWdNRUJRWUhDQUFCQWdNRUJRWUhDQWtLQ3d3TkRnOFFFUklURkJVV0Z4Z1pHaHNjSFI0Zgo=";

// The settings object with the key and the given members.
std::string with_key(std::string const& members) { return R"({"pubkey": ")" + key + "\", " + members; }

}

TEST(UpdaterSettings, DefaultsWithOnlyThePublicKey)
{
    auto settings = UpdaterSettings::from_json_text(with_key(R"("unknownKey": [1, 2]})"));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(settings->pubkey.key_id, (velka::minisign::KeyId { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(settings->pubkey.key[31], 31);
    EXPECT_TRUE(settings->endpoints.empty());
    EXPECT_EQ(settings->windows.install_mode, InstallMode::Passive);
    EXPECT_TRUE(settings->windows.installer_args.empty());
    EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
    EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
    EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_FALSE(settings->allow_downgrades);
    EXPECT_FALSE(settings->require_signed_version);
}

TEST(UpdaterSettings, ReadsEveryKeyUnderBothSpellings)
{
    for (bool kebab : { false, true }) {
        auto name = [&](char const* camel, char const* kebab_name) { return std::string("\"") + (kebab ? kebab_name : camel) + "\""; };
        auto text = "{\"pubkey\": \"" + key + "\", " + name("dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol")
            + ": true, " + name("dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs") + ": true, "
            + name("dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames") + ": true, "
            + name("allowDowngrades", "allow-downgrades") + ": true, " + name("requireSignedVersion", "require-signed-version")
            + ": true, \"endpoints\": [\"http://localhost/{{target}}/x\", \"https://a.example/m.json\"],"
            + " \"windows\": {\"installMode\": \"basicUi\", \"installerArgs\": [\"/D=C:\\\\x y\", \"-v\"]}}";
        auto settings = UpdaterSettings::from_json_text(text);
        ASSERT_TRUE(settings.has_value()) << settings.error().message;
        EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
        EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
        EXPECT_TRUE(settings->dangerous_accept_invalid_hostnames);
        EXPECT_TRUE(settings->allow_downgrades);
        EXPECT_TRUE(settings->require_signed_version);
        EXPECT_EQ(settings->endpoints, (std::vector<std::string> { "http://localhost/{{target}}/x", "https://a.example/m.json" }));
        EXPECT_EQ(settings->windows.install_mode, InstallMode::BasicUi);
        EXPECT_EQ(settings->windows.installer_args, (std::vector<std::string> { "/D=C:\\x y", "-v" }));
    }
    EXPECT_EQ(UpdaterSettings::from_json_text(with_key(R"("windows": {"installMode": "quiet"}})"))->windows.install_mode,
        InstallMode::Quiet);
}

TEST(UpdaterSettings, RejectsBrokenConfigurations)
{
    for (std::string const& text : {
             std::string(R"({})"),
             std::string(R"({"pubkey": 5})"),
             std::string(R"([])"),
             std::string(R"({"pubkey": "K"})"),
             with_key(R"("allowDowngrades": "yes"})"),
             with_key(R"("allowDowngrades": true, "allow-downgrades": true})"),
             with_key(R"("endpoints": "https://a.example/"})"),
             with_key(R"("endpoints": ["http://a.example/latest.json"]})"),
             with_key(R"("endpoints": ["not a url"]})"),
             with_key(R"("windows": {"installMode": "silent"}})"),
             with_key(R"("windows": {"install-mode": "quiet", "installMode": "Passive"}})"),
             with_key(R"("windows": {"installerArgs": [1]}})"),
             with_key(R"("windows": []})"),
             std::string("{\"pubkey\": "),
         }) {
        EXPECT_FALSE(UpdaterSettings::from_json_text(text).has_value()) << text;
    }
}
