/*
 * Parses a policy into directives, adds one document's sources and writes the policy out again.
 * Text passes through the parser, then through add_sources once for scripts and once for styles,
 * both working on the same vector, and finally through the loop that joins it. Directive order is
 * kept, and new directives go to the end. Names are compared with regard to case, so "Script-Src"
 * counts as a different directive from "script-src".
 */
#include "assets/content_security_policy.h"

#include <algorithm>

namespace velka::assets {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::string_view trim(std::string_view text)
{
    constexpr std::string_view whitespace = " \t\n\f\r";
    auto first = text.find_first_not_of(whitespace);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(whitespace);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split_words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Words are split at spaces alone; a tab or line end inside a directive stays part of its
        // word.
        auto end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::vector<Directive> parse_policy(std::string_view policy)
{
    std::vector<Directive> directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        if (end == std::string_view::npos)
            end = policy.size();
        auto words = split_words(trim(policy.substr(start, end - start)));
        start = end + 1;
        if (words.empty())
            continue;

        // The name is moved out first, and the rest of the words become the sources. A bare name
        // gives an empty list.
        Directive directive { std::move(words.front()), { std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()) } };
        // A repeat replaces the earlier directive where it stands: "a x; b y; a z" gives "a z; b
        // y".
        auto existing = std::find_if(directives.begin(), directives.end(), [&](auto const& d) { return d.name == directive.name; });
        if (existing != directives.end())
            *existing = std::move(directive);
        else
            directives.push_back(std::move(directive));
    }
    return directives;
}

void add_sources(std::vector<Directive>& directives, std::string_view name, std::vector<std::string> const& nonces, std::vector<std::string> const& hashes)
{
    // Without additions the directive is neither created nor given "'self'".
    if (nonces.empty() && hashes.empty())
        return;

    auto directive = std::find_if(directives.begin(), directives.end(), [&](auto const& d) { return d.name == name; });
    if (directive == directives.end()) {
        directives.push_back({ std::string(name), {} });
        // push_back may have moved the vector's storage, so the iterator is taken again.
        directive = directives.end() - 1;
    }
    auto& sources = directive->sources;
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
        sources.emplace_back("'self'");
    for (auto const& nonce : nonces)
        sources.push_back("'nonce-" + nonce + "'");
    sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}

std::string extend_content_security_policy(std::string_view policy, PolicyAdditions const& additions)
{
    auto directives = parse_policy(policy);
    add_sources(directives, "script-src", additions.script_nonces, additions.script_hashes);
    add_sources(directives, "style-src", additions.style_nonces, additions.style_hashes);

    std::string text;
    for (auto const& directive : directives) {
        if (!text.empty())
            text += "; ";
        text += directive.name;
        for (auto const& source : directive.sources)
            text += " " + source;
    }
    return text;
}

}
