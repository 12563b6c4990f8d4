/*
 * Pins the configured policy text and the rules for adding nonces and hashes to a policy.
 */
#include "assets/content_security_policy.h"
#include "config/configuration.h"

#include <gtest/gtest.h>

namespace velka::assets {
namespace {

TEST(ContentSecurityPolicy, ConfiguredPolicyNamesTheServiceOrigin)
{
    EXPECT_EQ(config::content_security_policy("https://velka.example"),
        "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src https://velka.example");
}

TEST(ContentSecurityPolicy, Extension)
{
    // Additions make sure 'self' is present, then append nonces and after them hashes; a directive
    // that does not exist yet is created at the end. When a name is repeated, the last sources win
    // but the first position stays, so script-src 'a' and later 'b' become one leading script-src
    // 'b'. Spare spaces and empty parts disappear even when nothing is added, and a directive
    // without additions does not gain 'self'.
    struct {
        std::string_view policy;
        PolicyAdditions additions;
        std::string_view extended;
    } const cases[] = {
        { "default-src 'self'; style-src 'self' 'unsafe-inline'", {}, "default-src 'self'; style-src 'self' 'unsafe-inline'" },
        { "script-src 'self'; img-src data:", { .script_hashes = { "'sha256-A'" } }, "script-src 'self' 'sha256-A'; img-src data:" },
        { "script-src 'a'; img-src x; script-src 'b'", { .script_hashes = { "'h'" } }, "script-src 'b' 'self' 'h'; img-src x" },
        { "script-src 'unsafe-eval' 'self'", { .script_nonces = { "7" } }, "script-src 'unsafe-eval' 'self' 'nonce-7'" },
        { "default-src 'none'", { .script_nonces = { "1", "2" }, .script_hashes = { "'h'" } }, "default-src 'none'; script-src 'self' 'nonce-1' 'nonce-2' 'h'" },
        { "style-src 'unsafe-inline'", { .style_nonces = { "9" }, .style_hashes = { "'s'" } }, "style-src 'unsafe-inline' 'self' 'nonce-9' 's'" },
        { "  default-src   'self' ;; img-src data:  ;", {}, "default-src 'self'; img-src data:" },
        { "", { .style_nonces = { "3" } }, "style-src 'self' 'nonce-3'" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.policy));
        EXPECT_EQ(extend_content_security_policy(c.policy, c.additions), c.extended);
    }
}

}
}
