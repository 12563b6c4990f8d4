#pragma once

#include "lib/result/result.h"

#include <filesystem>

namespace velka::platform::linux_backend {

// Where the launcher finds the program library, given the launcher's own folder: beside the
// launcher in a build folder, else in the package's private folder, which the build places at a
// fixed path relative to the launcher's.
std::filesystem::path program_library_path(std::filesystem::path const& launcher_folder);

// Loads the program library into this process and runs its entry point with this command line.
// The value is the program's exit status; an error says why the program could not be started.
Result<int> run_program_library(std::filesystem::path const& library, int argc, char** argv);

}
