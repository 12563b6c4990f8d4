/*
 * Maps the user's locale names to installed dictionaries in two passes: the first strips and
 * gathers the names, the second finds a dictionary for each. The wanted list has to be complete
 * before the second pass, because a bare language searches all of it for a territory, including
 * the names after its own. Both passes drop repeats and keep the order of first appearance, so the
 * user's preference order survives.
 */
#include "platform/shared/spelling_dictionaries.h"
#include "lib/utf8/ascii_case.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace velka::platform {

// "es_ES.UTF-8" and "sr_RS@latin" name the dictionary "es_ES" and "sr_RS"; "C" and "POSIX" name
// no language.
static std::optional<std::string> plain_language(std::string_view name)
{
    // Without a dot or an at sign the search gives npos, and substr then keeps the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return std::nullopt;
    return std::string(name);
}

static std::string_view language_of(std::string_view tag)
{
    return tag.substr(0, tag.find('_'));
}

static bool is_installed(std::span<std::string const> installed, std::string_view dictionary)
{
    return std::find(installed.begin(), installed.end(), dictionary) != installed.end();
}

// The territory where a language is mostly written is, for most languages, the one named like it
// ("es_ES", "fr_FR", "de_DE"); these are the exceptions among the dictionaries a system offers.
static std::string home_dictionary(std::string_view language)
{
    static constexpr std::pair<std::string_view, std::string_view> exceptions[] = {
        { "ca", "ca_ES" }, { "cs", "cs_CZ" }, { "da", "da_DK" }, { "el", "el_GR" }, { "en", "en_US" },
        { "eu", "eu_ES" }, { "gl", "gl_ES" }, { "nb", "nb_NO" }, { "nn", "nn_NO" }, { "sv", "sv_SE" },
        { "uk", "uk_UA" },
    };
    for (auto const& [name, dictionary] : exceptions) {
        if (name == language)
            return std::string(dictionary);
    }
    std::string home = std::string(language) + "_";
    for (char letter : language)
        home += utf8::ascii_upper(letter);
    return home;
}

static std::optional<std::string> dictionary_for_language(std::string_view language,
    std::span<std::string const> wanted, std::span<std::string const> installed)
{
    for (auto const& tag : wanted) {
        // With "es" and "es_MX" wanted and both es_MX and es_ES installed, "es" takes es_MX here,
        // before the home territory is tried.
        if (tag.find('_') != std::string::npos && language_of(tag) == language && is_installed(installed, tag))
            return tag;
    }
    if (auto home = home_dictionary(language); is_installed(installed, home))
        return home;
    // Takes the smallest name in string order, so the choice does not depend on the order of the
    // installed list: for "zh", zh_TW and zh_CN give zh_CN in either order.
    std::optional<std::string> first;
    for (auto const& dictionary : installed) {
        if (dictionary.find('_') != std::string::npos && language_of(dictionary) == language
            && (!first || dictionary < *first))
            first = dictionary;
    }
    return first;
}

std::vector<std::string> spelling_dictionaries(std::span<std::string const> language_names,
    std::span<std::string const> installed_dictionaries)
{
    std::vector<std::string> wanted;
    for (auto const& name : language_names) {
        auto language = plain_language(name);
        if (language && std::find(wanted.begin(), wanted.end(), *language) == wanted.end())
            wanted.push_back(std::move(*language));
    }
    std::vector<std::string> dictionaries;
    for (auto const& tag : wanted) {
        std::optional<std::string> dictionary;
        // A tag with a territory matches exactly or not at all: "es_MX" does not fall back to
        // es_ES. Only a bare language goes through the search above.
        if (is_installed(installed_dictionaries, tag))
            dictionary = tag;
        else if (tag.find('_') == std::string::npos)
            dictionary = dictionary_for_language(tag, wanted, installed_dictionaries);
        // "es_ES" and "es" can both end at es_ES, which is then listed once, at the place of the
        // first.
        if (dictionary && std::find(dictionaries.begin(), dictionaries.end(), *dictionary) == dictionaries.end())
            dictionaries.push_back(std::move(*dictionary));
    }
    return dictionaries;
}

}
