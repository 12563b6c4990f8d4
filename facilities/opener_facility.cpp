/*
 * Lets pages open addresses, files and folders through the desktop's default handler. Each command
 * reads its arguments, tests the target and only then hands it to the app, whose result becomes
 * the answer to the call. Addresses are tested against allow and deny patterns collected from the
 * permission catalogue, paths against the file system.
 */
#include "facilities/opener_facility.h"
#include "facilities/program_scripts.h"
#include "platform/app.h"
#include "platform/call_arguments.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace velka::facilities {

using platform::App;
using platform::Call;
using platform::CommandThread;
using platform::result_command;

// A deny match wins over any number of allow matches. With no allow patterns nothing is permitted,
// since any_of over an empty list is false.
bool UrlScope::permits(std::string const& url) const
{
    auto matches = [&](access::AddressPattern const& pattern) { return pattern.matches(url); };
    return std::any_of(allow.begin(), allow.end(), matches) && std::none_of(deny.begin(), deny.end(), matches);
}

static Result<> add_patterns(std::vector<access::AddressPattern>& patterns, std::vector<std::string> const& sources)
{
    for (auto const& source : sources)
        patterns.push_back(TRY(access::AddressPattern::compile(source)));
    return {};
}

// A catalogue without the facility or without its default set gives an empty scope, which permits
// no address, and not a failure.
Result<UrlScope> opener_default_scope(std::vector<access::FacilityPermissions> const& catalogue)
{
    UrlScope scope;
    auto facility = std::find_if(catalogue.begin(), catalogue.end(), [](auto const& f) { return f.facility == "opener"; });
    if (facility == catalogue.end())
        return scope;
    auto set = std::find_if(facility->sets.begin(), facility->sets.end(), [](auto const& s) { return s.identifier == "default"; });
    if (set == facility->sets.end())
        return scope;
    // The set holds only names, so each is looked up among the facility's own permissions. A name
    // found there adds its allow and deny patterns together; one that is not found adds nothing.
    for (auto const& name : set->permissions) {
        for (auto const& permission : facility->permissions) {
            if (permission.identifier != name)
                continue;
            TRY(add_patterns(scope.allow, permission.scope_allow));
            TRY(add_patterns(scope.deny, permission.scope_deny));
        }
    }
    return scope;
}

std::string open_url_refusal(std::string const& url, std::optional<std::string> const& program)
{
    std::string text = "Not allowed to open url " + url;
    if (program)
        text += " with " + *program;
    return text;
}

// Answers the call in both cases, so the commands return success after it even when opening
// failed. The failures they return themselves all come before the call is answered.
static void answer(Call const& call, Result<> const& opened)
{
    if (opened)
        call.resolve_json("null");
    else
        call.reject(opened.error().message);
}

static Result<> open_url(UrlScope const& scope, App& app, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto url = TRY(arguments.text("url"));
    auto program = TRY(arguments.optional_text("with"));
    if (!scope.permits(url))
        return failure(open_url_refusal(url, program));
    answer(call, app.open_with_default_handler(url, program));
    return {};
}

// Paths are opened only when they name something that exists, so that a path can never be
// taken for an address of another scheme.
static Result<> open_path(App& app, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto path = TRY(arguments.text("path"));
    auto program = TRY(arguments.optional_text("with"));
    std::error_code error;
    // With an error code given, exists returns false instead of throwing when the path cannot be
    // examined, so such a path is refused like a missing one. A relative path is refused even if
    // it exists.
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, error))
        return failure("Not allowed to open path " + path);
    answer(call, app.open_with_default_handler(path, program));
    return {};
}

static Result<> reveal_item_in_dir(App& app, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto path = std::filesystem::path(TRY(arguments.text("path")));
    std::error_code error;
    if (!path.is_absolute() || !std::filesystem::exists(path, error))
        return failure("Not allowed to reveal " + path.string());
    // Opens the folder that holds the item, without passing on which item was meant: for
    // "/home/a/b.txt" the handler gets "/home/a".
    answer(call, app.open_with_default_handler(path.parent_path().string()));
    return {};
}

platform::Facility opener_facility(UrlScope scope)
{
    // The command outlives this function, so it holds its own reference to the scope; copies of
    // the command share that one unchanging scope.
    auto shared_scope = std::make_shared<UrlScope const>(std::move(scope));
    return platform::Facility {
        .name = "opener",
        .page_script = scripts::link_js,
        .commands = {
            result_command("open_url", CommandThread::Main, [shared_scope](App& app, Call const& call) { return open_url(*shared_scope, app, call); }),
            result_command("open_path", CommandThread::Main, open_path),
            result_command("reveal_item_in_dir", CommandThread::Main, reveal_item_in_dir),
        },
    };
}

}
