#pragma once

#include <span>
#include <string>
#include <vector>

namespace velka::platform {

// The spelling dictionaries for the user's languages: one for each language of the user's list
// (most wanted first, as the locale's names come: "es_ES.UTF-8", "es_ES", "es", "C") that has an
// installed dictionary. A language named without a territory ("es" in LANGUAGE=es:en) takes the
// dictionary of the territory the list names for it elsewhere, else the language's home
// territory ("es_ES", "fr_FR"), else the first installed one of that language. Nothing is added
// that the user did not ask for, so a Spanish user loads no English dictionary.
std::vector<std::string> spelling_dictionaries(std::span<std::string const> language_names,
    std::span<std::string const> installed_dictionaries);

}
