#include "update/install/store_install.h"

#include "lib/utf8/ascii_case.h"

#include <cstdlib>

namespace velka::update::install {

namespace {

// The rule lower-cases the whole path by Unicode's full mappings and looks for the folder name.
// Lower-casing the ASCII letters alone gives the same answer: the only other characters whose
// lower case holds ASCII letters are the capital I with a dot (i and a combining dot, which
// cannot continue the word) and the Kelvin sign (k, which the word lacks). Bytes that are not
// UTF-8 never join an ASCII character, so they need no decoding either.
bool is_in_windows_store_folder(std::optional<std::string> const& executable_path)
{
    return executable_path && utf8::ascii_lowercase(*executable_path).find("\\windowsapps\\") != std::string::npos;
}

bool runs_in_store_sandbox(StoreInstallFacts const& facts)
{
    return facts.flatpak_id || facts.snap;
}

#if defined(__linux__)
std::optional<std::string> environment_value(char const* name)
{
    if (char const* value = std::getenv(name))
        return value;
    return std::nullopt;
}
#endif

}

bool is_store_install(StoreInstallFacts const& facts)
{
    return is_in_windows_store_folder(facts.executable_path) || runs_in_store_sandbox(facts);
}

StoreInstallFacts current_store_install_facts(std::optional<std::string> executable_path)
{
    StoreInstallFacts facts;
    facts.executable_path = std::move(executable_path);
#if defined(__linux__)
    facts.flatpak_id = environment_value("FLATPAK_ID");
    facts.snap = environment_value("SNAP");
#endif
    return facts;
}

}
