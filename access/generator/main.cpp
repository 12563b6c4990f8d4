#include "access/generator/capability_files.h"
#include "access/generator/resolve.h"
#include "access/generator/rules_source.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace velka;
using namespace velka::access::generator;

// acl_gen <capabilities folder> <permissions folder> <output source> <enabled capability>...
static Result<> run(int argc, char** argv)
{
    if (argc < 4)
        return failure("usage: acl_gen <capabilities folder> <permissions folder> <output source> <enabled capability>...");
    std::filesystem::path const capabilities_folder = argv[1];
    std::filesystem::path const permissions_folder = argv[2];

    std::vector<std::filesystem::path> permission_files;
    for (auto const& entry : std::filesystem::directory_iterator(permissions_folder)) {
        if (entry.path().extension() == ".json")
            permission_files.push_back(entry.path());
    }
    std::sort(permission_files.begin(), permission_files.end());
    std::vector<access::FacilityPermissions> catalogue;
    for (auto const& path : permission_files) {
        auto parsed = parse_facility_permissions(TRY(read_file(path)));
        if (!parsed)
            return failure(path.string() + ": " + parsed.error().message);
        catalogue.push_back(std::move(parsed.value()));
    }

    std::vector<Capability> enabled;
    for (int i = 4; i < argc; ++i) {
        auto path = capabilities_folder / (std::string(argv[i]) + ".json");
        auto parsed = parse_capability(TRY(read_file(path)));
        if (!parsed)
            return failure(path.string() + ": " + parsed.error().message);
        if (parsed->identifier != argv[i])
            return failure(path.string() + ": the identifier does not match the file name");
        enabled.push_back(std::move(parsed.value()));
    }

    auto rules = TRY(resolve_capabilities(std::move(enabled), std::move(catalogue)));
    std::ofstream output(argv[3], std::ios::binary | std::ios::trunc);
    output << rules_source(rules);
    if (!output)
        return failure(std::string("cannot write ") + argv[3]);
    return {};
}

int main(int argc, char** argv)
{
    if (auto result = run(argc, argv); !result) {
        std::fprintf(stderr, "acl_gen: %s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}
