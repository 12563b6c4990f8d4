/*
 * Decides whether a call may run a plugin command. The command is looked up among the denied
 * commands first and then among the granted ones, whose entries are filtered by the call's origin
 * and labels. The call is allowed when at least one entry is left, so an unlisted command is
 * refused.
 */
#include "access/access_decision.h"

#include <algorithm>

namespace velka::access {

static bool context_matches(ExecutionContext const& context, platform::CallOrigin const& origin)
{
    if (context.kind == ExecutionContext::Kind::Local)
        return origin.kind == platform::CallOrigin::Kind::Local;
    // A remote entry without a pattern matches no call.
    return origin.kind == platform::CallOrigin::Kind::Remote && context.pattern && context.pattern->matches(origin.url);
}

static bool any_label_matches(std::vector<LabelPattern> const& patterns, std::string_view label)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](LabelPattern const& pattern) { return pattern.glob.matches(label); });
}

std::vector<AccessEntry const*> decide(AccessTable const& table, std::string_view command, std::string_view window_label,
    std::string_view webview_label, platform::CallOrigin const& origin)
{
    if (!command.starts_with("plugin:"))
        return {};
    if (auto denied = table.denied().find(command); denied != table.denied().end()) {
        auto const& entries = denied->second;
        // A denial looks at the origin alone, not at the entry's labels, and one match outweighs
        // all grants.
        if (std::any_of(entries.begin(), entries.end(), [&](AccessEntry const& entry) { return context_matches(entry.context, origin); }))
            return {};
    }
    auto granted = table.granted().find(command);
    if (granted == table.granted().end())
        return {};
    std::vector<AccessEntry const*> matching;
    for (auto const& entry : granted->second) {
        if (!context_matches(entry.context, origin))
            continue;
        // One matching label of either sort is enough; an entry with both lists empty grants
        // nothing. The pointers lead into the table and must not outlive its data.
        if (any_label_matches(entry.webviews, webview_label) || any_label_matches(entry.windows, window_label))
            matching.push_back(&entry);
    }
    return matching;
}

platform::AccessDecision access_decision(AccessTable table)
{
    return [table = std::move(table)](std::string_view command, std::string_view window_label, std::string_view webview_label,
               platform::CallOrigin const& origin) {
        return !decide(table, command, window_label, webview_label, origin).empty();
    };
}

}
