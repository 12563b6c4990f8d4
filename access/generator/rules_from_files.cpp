/*
 * Collects the input of the resolving step from two folders. All permission files are loaded,
 * since they form the catalogue, but only the capabilities asked for are opened. Failures in
 * parsing get the file's path put in front, because the parsers see only text.
 */
#include "access/generator/rules_from_files.h"
#include "access/generator/capability_files.h"
#include "access/generator/resolve.h"

#include <algorithm>

namespace velka::access::generator {

Result<access::ResolvedRules> rules_from_files(std::filesystem::path const& capabilities_folder,
    std::filesystem::path const& permissions_folder, std::vector<std::string> const& enabled_capabilities,
    std::vector<std::string> const& build_options)
{
    std::vector<std::filesystem::path> permission_files;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(permissions_folder, error)) {
        if (entry.path().extension() == ".json")
            permission_files.push_back(entry.path());
    }
    // A folder that cannot be opened gives an end iterator, so the loop is skipped and the error
    // shows up here.
    if (error)
        return failure("cannot list " + permissions_folder.string() + ": " + error.message());
    // Directory order is unspecified; sorting keeps the catalogue, and the source generated from
    // it, the same from run to run.
    std::sort(permission_files.begin(), permission_files.end());
    std::vector<access::FacilityPermissions> catalogue;
    for (auto const& path : permission_files) {
        auto parsed = parse_facility_permissions(TRY(read_file(path)));
        if (!parsed)
            return failure(path.string() + ": " + parsed.error().message);
        catalogue.push_back(std::move(parsed.value()));
    }

    std::vector<Capability> enabled;
    for (auto const& identifier : enabled_capabilities) {
        auto path = capabilities_folder / (identifier + ".json");
        auto parsed = parse_capability(TRY(read_file(path)));
        if (!parsed)
            return failure(path.string() + ": " + parsed.error().message);
        // Capabilities are requested by file name but sorted by identifier later, so the two must
        // agree.
        if (parsed->identifier != identifier)
            return failure(path.string() + ": the identifier does not match the file name");
        enabled.push_back(with_build_options(std::move(parsed.value()), build_options));
    }
    return resolve_capabilities(std::move(enabled), std::move(catalogue));
}

}
