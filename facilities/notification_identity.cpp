/*
 * Chooses the identity for a notification from the spelling of the executable's folder alone,
 * without looking at the disk.
 */
#include "facilities/notification_identity.h"

namespace velka::facilities {

bool is_development_build(std::filesystem::path const& executable_folder)
{
    auto folder = executable_folder.lexically_normal();
    // A trailing slash leaves the last name empty, so "/a/target/debug/" is first cut to
    // "/a/target/debug".
    if (!folder.has_filename())
        folder = folder.parent_path();
    auto const last = folder.filename();
    auto const parent = folder.parent_path().filename();
    return parent == "target" && (last == "debug" || last == "release");
}

std::optional<std::string> notification_identity(std::filesystem::path const& executable_folder, std::string const& app_id)
{
    if (is_development_build(executable_folder))
        return {};
    return app_id;
}

}
