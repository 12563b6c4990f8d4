#pragma once

#include "lib/result/result.h"
#include "update/install/install_request.h"
#include "update/install/launcher.h"
#include "update/install/temporary_folder.h"
#include "update/install/update_file_kind.h"
#include "update/install/zip_archive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velka::update::install {

// Flushes the standard streams and ends the process with exit code 0 at once: nothing else of
// the program runs, neither exit handlers nor destructors of static objects.
[[noreturn]] void end_process_successfully();

std::optional<std::string> system_root_from_environment();

// What the hand-off takes from the program and the system, kept apart so that a test can
// observe each step.
struct InstallEnvironment {
    // Required: checks the bytes once more against the update's signature.
    std::function<Result<>(std::span<std::uint8_t const>)> verify;
    // Required: the platform's clean-up before exit; among other things it releases the
    // single-instance lock.
    std::function<void()> run_pre_exit_cleanup;
    // Called once the installer runs; does not return in the program.
    std::function<void()> end_process { end_process_successfully };
    // The system's temporary directory when not given.
    std::optional<std::filesystem::path> temporary_directory;
    std::optional<std::string> system_root { system_root_from_environment() };
    RandomIndex random_index { system_random_index() };
    DebianPackages debian_packages { native_debian_packages };
    ArchiveLimits archive_limits {};
};

// Verifies the update file, writes its installer into a new temporary folder, runs the pre-exit
// clean-up, starts the installer and ends the process. It returns only on failure, or when the
// environment's end_process returns; a failure leaves no temporary folder behind.
Result<> install(InstallRequest const&, std::span<std::uint8_t const> bytes, Launcher&, InstallEnvironment const&);

}
