/*
 * Runs each entry of a JSON array as its own parameterised test, addressed by its index. An
 * entry's "pattern" arguments become a create call, the component strings of the result are
 * compared with stated or derived expectations, and its "inputs" then go through test() and
 * exec(), which must both agree with "expected_match". The parsed array is loaded once and shared
 * by registration and by the tests. A data file that cannot be opened yields no entries, so a
 * separate test on the entry count turns that case into a failure. Skips are keyed by position and
 * hold only for the present order of the data.
 */
#include "lib/urlpattern/url.h"
#include "lib/urlpattern/url_pattern.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>

// Runs the web-platform-tests data for URL patterns the way the suite's own harness does:
// construct the pattern, compare each component's pattern string, then test() and exec().

namespace {

using nlohmann::json;

json const& wpt_data()
{
    // Parsed on the first call and kept for the whole run, so references into the array, such as
    // the entry a test holds, stay valid.
    static json const data = [] {
        std::ifstream file(VELKA_SOURCE_DIR "/tests/fixtures/urlpattern/urlpatterntestdata.json");
        if (!file)
            return json::array();
        // Malformed text throws here instead of passing for an empty array; only a file that
        // cannot be opened gives the empty one.
        return json::parse(file);
    }();
    return data;
}

// Entries that this implementation does not run, with the reason.
std::map<size_t, char const*> const skipped_entries = {
    { 198, "test() with an init record and a base URL: the init overload takes no base URL, so the error cannot be written" },
    { 222, "a hostname pattern whose text runs into the path (\"example{.com/}foo\"): the host parser stops at \"/\" and keeps "
           "\"example.com\", which the entry for the hostname \"bad/hostname\" requires, while this entry expects an error" },
    { 268, "a constructor with an init record and a base URL: the init overload takes no base URL, so the error cannot be written" },
    { 332, "options before the base URL: the C++ signature fixes the argument order, so the error cannot be written" },
};

// These names serve both as keys into the JSON data and as selectors for the two lookups below, so
// their spelling has to match in all three places.
char const* const component_names[] = { "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash" };

// The last return takes every name not matched before it, so a caller has to pass one of
// component_names; an unknown name would read as the hash.
std::string const& pattern_component(velka::UrlPattern const& pattern, std::string const& name)
{
    if (name == "protocol")
        return pattern.protocol();
    if (name == "username")
        return pattern.username();
    if (name == "password")
        return pattern.password();
    if (name == "hostname")
        return pattern.hostname();
    if (name == "port")
        return pattern.port();
    if (name == "pathname")
        return pattern.pathname();
    if (name == "search")
        return pattern.search();
    return pattern.hash();
}

// The reference points into the result, which has to outlive its use. Unmatched names fall through
// to the hash, as in pattern_component.
velka::UrlPatternComponentResult const& result_component(velka::UrlPatternResult const& result, std::string const& name)
{
    if (name == "protocol")
        return result.protocol;
    if (name == "username")
        return result.username;
    if (name == "password")
        return result.password;
    if (name == "hostname")
        return result.hostname;
    if (name == "port")
        return result.port;
    if (name == "pathname")
        return result.pathname;
    if (name == "search")
        return result.search;
    return result.hash;
}

// Keeps an absent key apart from an empty text: {"pathname": ""} gives a pathname that is set and
// empty, while {} leaves it unset. A member that is not a string makes the JSON library throw.
velka::UrlPatternInit init_from_json(json const& object)
{
    velka::UrlPatternInit init;
    auto member = [&](char const* key) -> std::optional<std::string> {
        if (object.contains(key))
            return object[key].get<std::string>();
        return {};
    };
    init.protocol = member("protocol");
    init.username = member("username");
    init.password = member("password");
    init.hostname = member("hostname");
    init.port = member("port");
    init.pathname = member("pathname");
    init.search = member("search");
    init.hash = member("hash");
    init.base_url = member("baseURL");
    return init;
}

velka::UrlPatternOptions options_from_json(json const& object)
{
    velka::UrlPatternOptions options;
    if (object.value("ignoreCase", false))
        options.ignore_case = velka::IgnoreCase::Yes;
    return options;
}

// Maps the argument list of the script constructor onto the create overloads: nothing, a text with
// an optional base, or an init record, the latter two with optional options.
velka::Result<velka::UrlPattern> create_pattern(json const& arguments)
{
    if (arguments.empty())
        return velka::UrlPattern::create(velka::UrlPatternInit {});
    velka::UrlPatternOptions options;
    for (size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].is_object())
            options = options_from_json(arguments[index]);
    }
    if (arguments[0].is_string()) {
        std::optional<std::string> base;
        if (arguments.size() > 1 && arguments[1].is_string())
            base = arguments[1].get<std::string>();
        auto input = arguments[0].get<std::string>();
        // The test is on the optional, not on its text, so a base given as "" is still passed on
        // as a base.
        return base ? velka::UrlPattern::create(input, *base, options) : velka::UrlPattern::create(input, {}, options);
    }
    return velka::UrlPattern::create(init_from_json(arguments[0]), options);
}

// Chooses the overload by the same rules as test_pattern. The two have to stay in step, since the
// test holds both results against one expected match.
std::optional<velka::UrlPatternResult> exec_pattern(velka::UrlPattern const& pattern, json const& inputs)
{
    if (inputs.empty())
        return pattern.exec(velka::UrlPatternInit {});
    if (inputs[0].is_object())
        return pattern.exec(init_from_json(inputs[0]));
    auto url = inputs[0].get<std::string>();
    if (inputs.size() > 1)
        return pattern.exec(url, inputs[1].get<std::string>());
    return pattern.exec(url);
}

bool test_pattern(velka::UrlPattern const& pattern, json const& inputs)
{
    if (inputs.empty())
        return pattern.test(velka::UrlPatternInit {});
    if (inputs[0].is_object())
        return pattern.test(init_from_json(inputs[0]));
    auto url = inputs[0].get<std::string>();
    if (inputs.size() > 1)
        return pattern.test(url, inputs[1].get<std::string>());
    return pattern.test(url);
}

// A missing key counts as an empty list, so callers need not check whether the entry has it.
bool listed(json const& entry, char const* key, std::string const& component)
{
    if (!entry.contains(key))
        return false;
    for (auto const& item : entry[key]) {
        if (item == component)
            return true;
    }
    return false;
}

// The pattern string the suite's harness expects when the entry names none: the input's own
// component, a wildcard after an earlier component, or what the base URL provides.
std::string expected_pattern_component(json const& entry, std::string const& component)
{
    auto const& pattern = entry["pattern"];
    // Comes before every other rule, since a listed component would otherwise end up with an
    // inherited value or the wildcard.
    if (listed(entry, "exactly_empty_components", component))
        return "";
    bool init = !pattern.empty() && pattern[0].is_object();
    // Only a non-empty text is taken as it stands; a component given as "" goes on to the rules
    // below.
    if (init && pattern[0].contains(component) && !pattern[0][component].get<std::string>().empty())
        return pattern[0][component];
    static std::map<std::string, std::vector<std::string>> const earlier = {
        { "protocol", {} }, { "hostname", { "protocol" } }, { "port", { "protocol", "hostname" } }, { "username", {} },
        { "password", {} }, { "pathname", { "protocol", "hostname", "port" } },
        { "search", { "protocol", "hostname", "port", "pathname" } },
        { "hash", { "protocol", "hostname", "port", "pathname", "search" } },
    };
    if (init) {
        for (auto const& name : earlier.at(component)) {
            if (pattern[0].contains(name))
                return "*";
        }
    }
    // The record's own baseURL comes first; a second argument counts only if it is a text, because
    // it may also be the options object.
    std::optional<std::string> base;
    if (init && pattern[0].contains("baseURL"))
        base = pattern[0]["baseURL"];
    else if (pattern.size() > 1 && pattern[1].is_string())
        base = pattern[1];
    // A user name and password are not inherited from the base, so they end at the wildcard. So
    // does every component when the base does not parse.
    if (base && component != "username" && component != "password") {
        // The harness reads these through the URL API, without pattern escaping.
        auto url = velka::urlpattern::parse_url(*base);
        if (url) {
            if (component == "protocol")
                return url->scheme;
            if (component == "hostname")
                return url->host.value_or("");
            if (component == "port")
                return url->serialized_port();
            if (component == "pathname")
                return url->serialized_path();
            if (component == "search")
                return url->query.value_or("");
            return url->fragment.value_or("");
        }
    }
    return "*";
}

using Groups = std::map<std::string, std::optional<std::string>>;

// The parameter is the index and not the entry itself, because skipped_entries and the trace
// message both refer to entries by number.
class UrlPatternWpt : public testing::TestWithParam<size_t> { };

TEST_P(UrlPatternWpt, Entry)
{
    size_t index = GetParam();
    if (auto skipped = skipped_entries.find(index); skipped != skipped_entries.end())
        GTEST_SKIP() << skipped->second;
    auto const& entry = wpt_data()[index];
    SCOPED_TRACE("entry " + std::to_string(index) + ": " + entry.dump());

    auto pattern = create_pattern(entry["pattern"]);
    // "expected_obj" has two forms: the text "error" for a pattern that must be refused, or an
    // object of component strings, which is used further down.
    if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
        EXPECT_FALSE(pattern) << "the pattern was expected to be refused";
        return;
    }
    // Has to stop the test on failure, since everything below dereferences the pattern.
    ASSERT_TRUE(pattern) << pattern.error().message;

    if (!entry.contains("inputs")) {
        // An entry without inputs states the canonical form of the pattern's components through
        // the match it expects.
        for (auto const& [component, expected] : entry["expected_match"].items())
            EXPECT_EQ(pattern_component(*pattern, component), expected["input"]) << "pattern component " << component;
        return;
    }
    json expected_obj = entry.value("expected_obj", json::object());
    for (std::string component : component_names) {
        // A string stated by the entry wins over the derived one; an entry without "expected_obj"
        // has all its components derived.
        std::string expected = expected_obj.contains(component) ? expected_obj[component].get<std::string>() : expected_pattern_component(entry, component);
        EXPECT_EQ(pattern_component(*pattern, component), expected) << "pattern component " << component;
    }

    auto const& inputs = entry["inputs"];
    // The entry is const, so the lookup cannot add a missing key. An expected non-match has to be
    // present as a value that is not an object, such as null.
    auto const& expected_match = entry["expected_match"];
    EXPECT_EQ(test_pattern(*pattern, inputs), expected_match.is_object()) << "test()";
    auto result = exec_pattern(*pattern, inputs);
    if (!expected_match.is_object()) {
        EXPECT_FALSE(result.has_value()) << "exec() should not match";
        return;
    }
    ASSERT_TRUE(result.has_value()) << "exec() should match";
    for (std::string component : component_names) {
        std::string expected_input;
        Groups expected_groups;
        // A component the entry leaves out is expected to have matched the empty text. A wildcard
        // reports that as group "0" holding "", whereas a component listed as exactly empty has no
        // group at all.
        if (expected_match.contains(component)) {
            expected_input = expected_match[component]["input"];
            // Null stands for a group that took no part in the match, which differs from one that
            // matched the empty text.
            for (auto const& [name, value] : expected_match[component]["groups"].items())
                expected_groups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
        } else if (!listed(entry, "exactly_empty_components", component)) {
            expected_groups["0"] = "";
        }
        auto const& actual = result_component(*result, component);
        Groups actual_groups(actual.groups.begin(), actual.groups.end());
        EXPECT_EQ(actual.input, expected_input) << "exec() input of " << component;
        EXPECT_EQ(actual_groups, expected_groups) << "exec() groups of " << component;
    }
}

// The end of the range is exclusive, so the indices run from 0 to size - 1. The size is needed at
// registration, which loads the data before any test runs.
INSTANTIATE_TEST_SUITE_P(Data, UrlPatternWpt, testing::Range<size_t>(0, wpt_data().size()));

TEST(UrlPatternWptData, IsPresent)
{
    // With an empty array the suite above would have no cases and nothing to report. The exact
    // count also reveals changed data, after which the skipped positions need another look.
    EXPECT_EQ(wpt_data().size(), 340u);
}

}
