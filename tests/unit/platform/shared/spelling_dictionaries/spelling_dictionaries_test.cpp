/*
 * Runs spelling_dictionaries over a table of language lists and installed dictionaries. Each row
 * feeds both lists to the function and compares the whole result, so a missing, extra or misplaced
 * dictionary fails it.
 */
#include "platform/shared/spelling_dictionaries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using velka::platform::spelling_dictionaries;

namespace {

struct Case {
    char const* what;
    // The language names as GLib gives them for the locale and LANGUAGE.
    std::vector<std::string> names;
    std::vector<std::string> installed;
    std::vector<std::string> expected;
};

// es_AR stands before es_ES here, so a bare es that yields es_ES proves that the home territory
// wins over the first match.
std::vector<std::string> const debian { "en_US", "es_AR", "es_ES", "es_MX" };

}

TEST(SpellingDictionaries, OnlyTheUsersOwnLanguagesInTheirOrder)
{
    // In the row with es_MX, the first two names give es_MX, the bare es adds nothing because its
    // language is already served, en gives en_US and C gives nothing. Where es_ES is not
    // installed, es_AR is expected although es_MX is listed first, so the installed order does not
    // decide.
    Case const cases[] = {
        { "a Spanish locale loads no English", { "es_ES.UTF-8", "es_ES", "es.UTF-8", "es", "C" }, debian, { "es_ES" } },
        { "an English locale loads no Spanish", { "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C" }, debian, { "en_US" } },
        { "both when the user's list has both", { "es_ES", "en_US", "C" }, debian, { "es_ES", "en_US" } },
        { "the list's order is the user's preference", { "en", "es", "C" }, debian, { "en_US", "es_ES" } },
        { "a bare language takes its home territory", { "es", "C" }, debian, { "es_ES" } },
        { "or the territory the list names", { "es_MX.UTF-8", "es_MX", "es", "en", "C" }, debian, { "es_MX", "en_US" } },
        { "or any of its own when home has none", { "es", "C" }, { "es_MX", "es_AR" }, { "es_AR" } },
        { "English's home is the United States", { "en", "C" }, { "en_AU", "en_GB", "en_US" }, { "en_US" } },
        { "a variant names its language", { "sr_RS@latin", "sr_RS", "sr", "C" }, { "sr_RS" }, { "sr_RS" } },
        { "a dictionary named for the bare language", { "eo", "C" }, { "eo" }, { "eo" } },
        { "no dictionary for the language: none", { "fr_FR.UTF-8", "fr_FR", "fr", "C" }, debian, {} },
        { "the C locale asks for none", { "C" }, debian, {} },
        { "POSIX neither", { "POSIX" }, debian, {} },
        { "each dictionary once", { "es_ES", "es", "es_ES.UTF-8", "C" }, debian, { "es_ES" } },
        { "a language is not another's prefix", { "e", "C" }, debian, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spelling_dictionaries(c.names, c.installed), c.expected);
    }
}
