#pragma once

#include "access/access_rules.h"
#include "access/address_pattern.h"
#include "lib/glob/glob.h"
#include "lib/result/result.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::access {

struct LabelPattern {
    std::string source;
    Glob glob;
};

// Where an entry applies: the app origin, or remote pages whose origin its pattern accepts.
struct ExecutionContext {
    enum class Kind {
        Local,
        Remote,
    };
    Kind kind { Kind::Local };
    std::optional<AddressPattern> pattern;
};

struct AccessEntry {
    ExecutionContext context;
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> webviews;
    // A reference into the scope tables; no entry of this program has one.
    std::optional<std::string> scope;
};

using EntryList = std::vector<AccessEntry>;
using CommandEntries = std::map<std::string, EntryList, std::less<>>;

// The access rules as the application context holds them: compiled, read-only, and cheap to
// copy (copies share the same table).
class AccessTable {
public:
    AccessTable(CommandEntries granted, CommandEntries denied);

    CommandEntries const& granted() const { return m_data->granted; }
    CommandEntries const& denied() const { return m_data->denied; }

private:
    struct Data {
        CommandEntries granted;
        CommandEntries denied;
    };
    std::shared_ptr<Data const> m_data;
};

// Compiles resolved rules, with the service origin put in place of its placeholder. A pattern
// that does not parse fails the whole table.
Result<AccessTable> build_access_table(ResolvedRules const&, std::string_view service_origin);

// The table of this build, for the application context.
Result<AccessTable> load_access_table(std::string const& service_origin);

}
