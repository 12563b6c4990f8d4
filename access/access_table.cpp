/*
 * Compiles resolved access rules into the shared, read-only table. Data goes from the command list
 * to each command's entries, and from an entry to its label globs and, when it is remote, its
 * address pattern. The first failure at any depth returns through TRY, so a caller gets either a
 * whole table or the error.
 */
#include "access/access_table.h"

namespace velka::access {

AccessTable::AccessTable(CommandEntries granted, CommandEntries denied)
    : m_data(std::make_shared<Data const>(Data { std::move(granted), std::move(denied) }))
{
}

static std::string with_service_origin(std::string pattern, std::string_view service_origin)
{
    std::string_view const placeholder = service_origin_placeholder;
    // The search resumes behind the inserted origin, so text that came from the origin is not
    // scanned again: with the placeholder at 0 and an origin of 20 characters, the next search
    // starts at 20.
    for (auto at = pattern.find(placeholder); at != std::string::npos; at = pattern.find(placeholder, at + service_origin.size()))
        pattern.replace(at, placeholder.size(), service_origin);
    return pattern;
}

static Result<std::vector<LabelPattern>> compile_labels(std::vector<std::string> const& sources)
{
    std::vector<LabelPattern> patterns;
    for (auto const& source : sources) {
        auto glob = Glob::create(source);
        if (!glob)
            return failure("the label pattern `" + source + "` does not parse: " + glob.error().message);
        patterns.push_back(LabelPattern { source, std::move(glob.value()) });
    }
    return patterns;
}

static Result<AccessEntry> compile_entry(RuleEntry const& rule, std::string_view service_origin)
{
    AccessEntry entry;
    if (rule.context == RuleEntry::Context::Remote) {
        entry.context.kind = ExecutionContext::Kind::Remote;
        entry.context.pattern = TRY(AddressPattern::compile(with_service_origin(rule.remote_pattern, service_origin)));
    }
    entry.windows = TRY(compile_labels(rule.windows));
    entry.webviews = TRY(compile_labels(rule.webviews));
    return entry;
}

static Result<CommandEntries> compile_commands(CommandRules const& rules, std::string_view service_origin)
{
    CommandEntries commands;
    for (auto const& [command, entries] : rules) {
        // Indexing creates the list even for a command without entries, and a command named twice
        // in the rules gets all its entries in one list, in rule order.
        auto& list = commands[command];
        for (auto const& rule : entries)
            list.push_back(TRY(compile_entry(rule, service_origin)));
    }
    return commands;
}

Result<AccessTable> build_access_table(ResolvedRules const& rules, std::string_view service_origin)
{
    auto granted = TRY(compile_commands(rules.granted, service_origin));
    auto denied = TRY(compile_commands(rules.denied, service_origin));
    return AccessTable(std::move(granted), std::move(denied));
}

Result<AccessTable> load_access_table(std::string const& service_origin)
{
    return build_access_table(builtin_access_rules(), service_origin);
}

}
