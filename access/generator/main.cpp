/*
 * Command-line tool that turns capability and permission files into a C++ source holding the
 * resolved rules. It reads the arguments, resolves the rules and then writes the output; a failure
 * in any of these steps reaches main, which prints it and exits with 1.
 */
#include "access/generator/rules_from_files.h"
#include "access/generator/rules_source.h"

#include <cstdio>
#include <fstream>
#include <string_view>

using namespace velka;
using namespace velka::access::generator;

static constexpr char const usage[] = "usage: acl_gen <capabilities folder> <permissions folder> <output source> "
                                      "[--build-option <name>]... <enabled capability>...";

// acl_gen <capabilities folder> <permissions folder> <output source> [--build-option <name>]...
//         <enabled capability>...
static Result<> run(int argc, char** argv)
{
    // The program name counts too, so 4 means the three paths are there; a run that enables no
    // capability is accepted.
    if (argc < 4)
        return failure(usage);
    std::vector<std::string> build_options;
    std::vector<std::string> enabled;
    for (int i = 4; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--build-option") {
            // Steps on to the option's name; an option at the very end has none.
            if (++i == argc)
                return failure(usage);
            build_options.push_back(argv[i]);
        } else {
            enabled.push_back(argv[i]);
        }
    }
    auto rules = TRY(rules_from_files(argv[1], argv[2], enabled, build_options));
    // Opening truncates the file, so it comes after resolving: rules that fail to resolve leave an
    // earlier output as it was.
    std::ofstream output(argv[3], std::ios::binary | std::ios::trunc);
    output << rules_source(rules);
    // A stream that failed to open also fails the write, so this check covers both.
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
