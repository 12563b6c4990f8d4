/*
 * Feeds JSON texts to UpdaterSettings::from_json_text and checks either the settings that come
 * back or that none do. The three tests cover in turn the values that stand when a key is absent,
 * the spellings and value types that are accepted, and the texts that are refused. They share no
 * state, and each text is handed in directly, so no settings file is needed.
 */
#include "update/updater_settings.h"

#include <gtest/gtest.h>

using velka::update::install::InstallMode;
using velka::update::UpdaterSettings;

TEST(UpdaterSettings, DefaultsWithOnlyThePublicKey)
{
    // The unknown key holds an array, so this also pins that an unfamiliar member is passed over
    // instead of failing the parse.
    auto settings = UpdaterSettings::from_json_text(R"({"pubkey": "KEY", "unknownKey": [1, 2]})");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(settings->pubkey, "KEY");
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
    // The first pass writes the five boolean keys in camelCase, the second in kebab-case; pubkey,
    // endpoints and windows keep one spelling in both.
    for (bool kebab : { false, true }) {
        auto key = [&](char const* camel, char const* kebab_name) { return std::string("\"") + (kebab ? kebab_name : camel) + "\""; };
        // Each flag is set to true because its default is false: a spelling that went unrecognised
        // would then show up as a wrong value.
        auto text = "{\"pubkey\": \"K\", " + key("dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol")
            + ": true, " + key("dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs") + ": true, "
            + key("dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames") + ": true, "
            + key("allowDowngrades", "allow-downgrades") + ": true, " + key("requireSignedVersion", "require-signed-version")
            + ": true, \"endpoints\": [\"http://localhost/{{target}}/x\", \"https://a.example/m.json\"],"
            + " \"windows\": {\"installMode\": \"basicUi\", \"installerArgs\": [\"/D=C:\\\\x y\", \"-v\"]}}";
        // The installer argument is escaped twice, once for C++ and once for JSON, so the parser
        // sees C:\\x y and must return C:\x y with a single backslash.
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
    // Passive is covered by the defaults and BasicUi by the loop; this adds Quiet.
    EXPECT_EQ(UpdaterSettings::from_json_text(R"({"pubkey": "K", "windows": {"installMode": "quiet"}})")->windows.install_mode,
        InstallMode::Quiet);
}

TEST(UpdaterSettings, RejectsBrokenConfigurations)
{
    // Two cases are easy to misread. Giving both spellings of one key is refused even when the
    // values agree, and the plain http endpoint is refused because this text does not set the
    // insecure transport flag that the test above turns on.
    for (char const* text : {
             R"({})",
             R"({"pubkey": 5})",
             R"([])",
             R"({"pubkey": "K", "allowDowngrades": "yes"})",
             R"({"pubkey": "K", "allowDowngrades": true, "allow-downgrades": true})",
             R"({"pubkey": "K", "endpoints": "https://a.example/"})",
             R"({"pubkey": "K", "endpoints": ["http://a.example/latest.json"]})",
             R"({"pubkey": "K", "endpoints": ["not a url"]})",
             R"({"pubkey": "K", "windows": {"installMode": "silent"}})",
             R"({"pubkey": "K", "windows": {"install-mode": "quiet", "installMode": "Passive"}})",
             R"({"pubkey": "K", "windows": {"installerArgs": [1]}})",
             R"({"pubkey": "K", "windows": []})",
             "{\"pubkey\": ",
         }) {
        EXPECT_FALSE(UpdaterSettings::from_json_text(text).has_value()) << text;
    }
}
