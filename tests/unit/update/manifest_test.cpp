/*
 * Checks how an update manifest is read and how the download for this program is chosen from it.
 * `read_manifest_text` accepts an object or a list of six elements and yields either flat fields,
 * with one URL and signature, or a table of platforms. `platform_keys` gives the keys to look for,
 * and `choose_platform_entry` takes the first that the table holds. The error texts are checked as
 * well, since they tell the manifest's publisher which field is wrong.
 */
#include "update/check.h"

#include <gtest/gtest.h>

using namespace velka::update;

namespace {

// One valid platform entry, joined into larger manifests below.
std::string const entry = R"({"url": "https://dl.example/a.deb", "signature": "SIG"})";

}

TEST(Manifest, ReadsBothFormsAndStripsLeadingVs)
{
    struct Case {
        std::string text;
        char const* version;
    };
    // The list holds version, notes, date, platforms, URL and signature in that order. `name` may
    // stand in for `version`, more than one leading `v` is removed, and the pre-release and build
    // parts are kept. A null member counts as absent, so `"platforms": null` still leaves the flat
    // fields in use. Unknown members such as `other` are ignored.
    Case const cases[] = {
        { R"({"version": "1.4.0", "url": "https://dl.example/f", "signature": "S"})", "1.4.0" },
        { R"({"version": "v1.4.0", "url": "https://dl.example/f", "signature": "S"})", "1.4.0" },
        { R"({"name": "vv1.4.0-rc.1+b", "url": "https://dl.example/f", "signature": "S", "other": {"x": 1}})", "1.4.0-rc.1+b" },
        { R"(["1.4.0", null, null, null, "https://dl.example/f", "S"])", "1.4.0" },
        { R"({"version": "1.4.0", "notes": null, "pub_date": null, "platforms": null, "url": "https://dl.example/f", "signature": "S"})", "1.4.0" },
    };
    for (auto const& c : cases) {
        auto manifest = read_manifest_text(c.text);
        ASSERT_TRUE(manifest.has_value()) << c.text << ": " << manifest.error().message;
        EXPECT_EQ(manifest->version.to_string(), c.version);
        ASSERT_TRUE(manifest->flat.has_value());
        EXPECT_EQ(manifest->flat->url, "https://dl.example/f");
        EXPECT_EQ(manifest->flat->signature, "S");
    }

    // With a platforms table, the flat URL and signature may be null.
    auto full = read_manifest_text(
        R"(["2.0.0", "Notas", "2026-01-02T03:04:05+01:00", {"linux-x86_64": )" + entry + R"(}, null, null])");
    ASSERT_TRUE(full.has_value()) << full.error().message;
    EXPECT_EQ(full->notes, "Notas");
    ASSERT_TRUE(full->pub_date.has_value());
    // The offset is held in minutes, so +01:00 gives 60.
    EXPECT_EQ(full->pub_date->offset_minutes, 60);
    ASSERT_TRUE(full->platforms.has_value());
    EXPECT_EQ(full->platforms->at("linux-x86_64").url, "https://dl.example/a.deb");
}

TEST(Manifest, ReportsEachInvalidManifest)
{
    struct Case {
        std::string text;
        // Just the beginning is compared, because messages such as those for `pub_date` go on with
        // details after the colon.
        std::string message_start;
    };
    // A repeated member is refused at any level, even inside the ignored `extra`, since readers
    // could disagree on which value counts. A null `url` is reported like a missing one. The
    // version needs three parts and must be a string, and a capital `V` is not stripped. A list of
    // five elements is refused as a whole rather than read with its last field missing.
    Case const cases[] = {
        { R"({"version": "1.4.0", "signature": "S"})", "the `url` field was not set on the updater response" },
        { R"({"version": "1.4.0", "url": "https://dl.example/f"})", "the `signature` field was not set on the updater response" },
        { R"({"version": "1.4.0", "url": null, "signature": "S"})", "the `url` field was not set on the updater response" },
        { R"(["1.4.0", null, null, null, "https://dl.example/f", null])", "the `signature` field was not set on the updater response" },
        { R"({"version": "1.4.0", "pub_date": "yesterday", "url": "https://dl.example/f", "signature": "S"})",
            "invalid value for `pub_date`: " },
        { R"({"version": "1.4.0", "pub_date": 5, "url": "https://dl.example/f", "signature": "S"})", "invalid value for `pub_date`: " },
        { R"({"version": "1.4.0", "version": "1.4.1", "url": "https://dl.example/f", "signature": "S"})", "the update manifest names a member twice" },
        { R"({"version": "1.4.0", "url": "https://dl.example/f", "signature": "S", "extra": {"a": 1, "a": 2}})", "the update manifest names a member twice" },
        { R"({"version": "1.4.0", "platforms": {"linux-x86_64": {"url": "https://dl.example/f", "url": "https://dl.example/g", "signature": "S"}}})",
            "the update manifest names a member twice" },
        { R"({"version": "1.4.0", "name": "1.4.0", "url": "https://dl.example/f", "signature": "S"})", "the update manifest gives both" },
        { R"({"url": "https://dl.example/f", "signature": "S"})", "the `version` field was not set on the updater response" },
        { R"({"version": "1.4", "url": "https://dl.example/f", "signature": "S"})", "invalid value for `version`: " },
        { R"({"version": 14, "url": "https://dl.example/f", "signature": "S"})", "invalid value for `version`: " },
        { R"({"version": "V1.4.0", "url": "https://dl.example/f", "signature": "S"})", "invalid value for `version`: " },
        { R"({"version": "1.4.0", "notes": 1, "url": "https://dl.example/f", "signature": "S"})", "invalid value for `notes`: " },
        { R"({"version": "1.4.0", "url": "not a url", "signature": "S"})", "invalid value for `url`: " },
        { R"({"version": "1.4.0", "platforms": []})", "invalid value for `platforms`: " },
        { R"({"version": "1.4.0", "platforms": {"linux-x86_64": {"signature": "S"}}})", "the `url` field was not set on the `linux-x86_64` entry" },
        { R"(["1.4.0", null, null, null, "https://dl.example/f"])", "the update manifest must be an object or a list of six elements" },
        { R"("1.4.0")", "the update manifest must be an object or a list of six elements" },
    };
    for (auto const& c : cases) {
        auto manifest = read_manifest_text(c.text);
        ASSERT_FALSE(manifest.has_value()) << c.text;
        EXPECT_TRUE(manifest.error().message.starts_with(c.message_start)) << c.text << ": " << manifest.error().message;
    }
    // Compares one message in full, because the prefix check above would not notice extra text at
    // the end.
    EXPECT_EQ(read_manifest_text(R"({"version": "1.4.0", "signature": "S"})").error().message,
        "the `url` field was not set on the updater response");
}

TEST(Manifest, NestingOfIgnoredMembersIsBounded)
{
    // Puts `depth` nested empty arrays into a member the reader does not use, so a refusal can
    // come from the nesting alone.
    auto with_extra = [](std::size_t depth) {
        return R"({"version": "1.4.0", "url": "https://dl.example/f", "signature": "S", "extra": )" + std::string(depth, '[')
            + std::string(depth, ']') + "}";
    };
    // The outer object counts as a level: 31 arrays make 32 levels, the most allowed, and 32
    // arrays make 33.
    auto within = read_manifest_text(with_extra(31));
    EXPECT_TRUE(within.has_value()) << within.error().message;
    // The second depth shows that the limit takes effect while reading; recursion that followed
    // all 100000 levels could exhaust the stack.
    for (std::size_t depth : { 32, 100000 }) {
        auto beyond = read_manifest_text(with_extra(depth));
        ASSERT_FALSE(beyond.has_value()) << depth;
        EXPECT_EQ(beyond.error().message, "the JSON text nests deeper than 32 levels") << depth;
    }
    // Text that breaks off has its own message and is not mistaken for deep nesting.
    EXPECT_EQ(read_manifest_text(R"({"version": "1.4.0",)").error().message, "the response body is not JSON");
}

TEST(Manifest, ChoosesThePlatformEntryByKeyOrder)
{
    // The most specific key comes first, then the one without the installer kind. When the kind is
    // unknown, the general key is left alone.
    auto windows_keys = platform_keys("windows", "x86_64", install::InstallerKind::Nsis);
    EXPECT_EQ(windows_keys, (std::vector<std::string> { "windows-x86_64-nsis", "windows-x86_64" }));
    EXPECT_EQ(platform_keys("linux", "x86_64", install::InstallerKind::Deb), (std::vector<std::string> { "linux-x86_64-deb", "linux-x86_64" }));
    EXPECT_EQ(platform_keys("linux", "x86_64", std::nullopt), (std::vector<std::string> { "linux-x86_64" }));

    auto generic_only = read_manifest_text(R"({"version": "1.4.0", "platforms": {"windows-x86_64": )" + entry + "}}").value();
    // The table has no entry for the NSIS key, so the search falls back to the general one.
    EXPECT_EQ(choose_platform_entry(generic_only, windows_keys)->key, "windows-x86_64");

    // The general entry is written first in the text, so choosing the NSIS entry shows that the
    // order of the keys decides, not the order in the manifest.
    auto both = read_manifest_text(R"({"version": "1.4.0", "platforms": {"windows-x86_64": {"url": "https://dl.example/generic", "signature": "G"},
        "windows-x86_64-nsis": {"url": "https://dl.example/nsis", "signature": "N"}}})").value();
    auto chosen = choose_platform_entry(both, windows_keys);
    EXPECT_EQ(chosen->key, "windows-x86_64-nsis");
    EXPECT_EQ(chosen->entry.url, "https://dl.example/nsis");
    EXPECT_EQ(chosen->entry.signature, "N");

    // `platforms` wins over the flat fields, even when it has no entry for this program.
    auto other = read_manifest_text(R"({"version": "1.4.0", "url": "https://dl.example/flat", "signature": "F",
        "platforms": {"darwin-aarch64": )" + entry + "}}").value();
    EXPECT_FALSE(other.flat.has_value());
    auto missing = choose_platform_entry(other, windows_keys);
    ASSERT_FALSE(missing.has_value());
    // The error lists the keys that were tried, in order, so that a publisher can see which entry
    // to add.
    EXPECT_NE(missing.error().message.find("`windows-x86_64-nsis`, `windows-x86_64`"), std::string::npos) << missing.error().message;

    auto flat = read_manifest_text(R"({"version": "1.4.0", "url": "https://dl.example/flat", "signature": "F"})").value();
    auto flat_choice = choose_platform_entry(flat, windows_keys);
    EXPECT_EQ(flat_choice->entry.url, "https://dl.example/flat");
    // A flat manifest has no table to match, so the choice reports the first key given.
    EXPECT_EQ(flat_choice->key, "windows-x86_64-nsis");
}
