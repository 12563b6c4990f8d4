#include "platform/linux/spell_checking.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velka::platform::linux_backend {

static constexpr char const* const always_checked[] = { "es_ES", "en_US" };

// The folders where the spelling library's Hunspell provider looks for dictionaries.
static bool has_dictionary(std::string const& language)
{
    std::vector<std::filesystem::path> folders;
    for (char const* const* data = g_get_system_data_dirs(); *data; ++data) {
        folders.emplace_back(std::filesystem::path(*data) / "hunspell");
        folders.emplace_back(std::filesystem::path(*data) / "myspell");
    }
    std::error_code error;
    return std::any_of(folders.begin(), folders.end(),
        [&](auto const& folder) { return std::filesystem::exists(folder / (language + ".dic"), error); });
}

// Locale names come with their variants ("es_ES.UTF-8", "es_ES", "es.UTF-8", "es", "C");
// dictionaries are named after the plain ones.
static bool is_plain_language(std::string_view name)
{
    return !name.empty() && name != "C" && name != "POSIX" && name.find_first_of(".@") == std::string_view::npos;
}

static std::vector<std::string> checked_languages()
{
    std::vector<std::string> languages;
    auto add = [&](std::string language) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end() && has_dictionary(language))
            languages.push_back(std::move(language));
    };
    for (char const* const* name = g_get_language_names(); *name; ++name) {
        if (is_plain_language(*name))
            add(*name);
    }
    for (char const* language : always_checked)
        add(language);
    return languages;
}

void enable_spell_checking(WebKitWebContext* context)
{
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    auto const languages = checked_languages();
    if (languages.empty())
        return;
    std::vector<char const*> names;
    for (auto const& language : languages)
        names.push_back(language.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, names.data());
}

}
