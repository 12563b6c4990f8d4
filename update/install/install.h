#pragma once

#include "lib/result/result.h"
#include "update/install/install_request.h"
#include "update/install/installer.h"
#include "update/install/temporary_folder.h"
#include "update/install/zip_archive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velka::update::install {

std::optional<std::string> system_root_from_environment();

// What the hand-off takes from the program and the system, kept apart so that a test can
// observe each step.
struct InstallEnvironment {
    // Required: starts an installer the way the operating system starts programs for the user
    // (an NSIS setup program or msiexec with its parameters on Windows, a Debian package opened
    // with the desktop's default handler for its type on Linux); succeeds once it runs.
    std::function<Result<>(InstallerCommand const&)> start_installer;
    // Required: checks the bytes once more against the update's signature.
    std::function<Result<>(std::span<std::uint8_t const>)> verify;
    // Required: the platform's clean-up before exit; among other things it releases the
    // single-instance lock.
    std::function<void()> run_pre_exit_cleanup;
    // The system's temporary directory when not given.
    std::optional<std::filesystem::path> temporary_directory;
    std::optional<std::string> system_root { system_root_from_environment() };
    RandomIndex random_index { system_random_index() };
    DebianPackages debian_packages { native_debian_packages };
    ArchiveLimits archive_limits {};
};

// Verifies the update file, writes its installer into a new temporary folder, runs the pre-exit
// clean-up and starts the installer. Success means the installer runs and the program's run now
// ends with status 0 through its normal end; a failure leaves no temporary folder behind.
Result<> install(InstallRequest const&, std::span<std::uint8_t const> bytes, InstallEnvironment const&);

}
