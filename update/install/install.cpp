/*
 * Carries a downloaded update over to its running installer. install() takes the bytes through a
 * fixed sequence: verify, recognise, place in a new temporary folder, clean up, start. TRY returns
 * at the first failure, so a later step can rely on the earlier ones having succeeded. The folder
 * object stays responsible for the files on disk until keep() is called at the very end.
 */
#include "update/install/install.h"

#include "update/install/installer.h"
#include "update/install/install_request.h"
#include "update/install/zip_archive.h"

#include <cstdlib>
#include <fstream>

namespace velka::update::install {

namespace {

// Rpm and AppImage give an empty text; place_installer() never asks for them.
std::string_view installer_extension(InstallerKind kind)
{
    switch (kind) {
    case InstallerKind::Nsis:
        return ".exe";
    case InstallerKind::Msi:
        return ".msi";
    case InstallerKind::Deb:
        return ".deb";
    case InstallerKind::Rpm:
    case InstallerKind::AppImage:
        break;
    }
    return "";
}

// The file is new because the folder is: it was created empty for this hand-off, and only its
// owner may write into it.
Result<> write_new_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::out);
    if (!file)
        return failure("cannot create the installer file");
    file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so a full disk shows up in the test below.
    file.close();
    if (!file)
        return failure("cannot write the installer file");
    return {};
}

Result<FoundInstaller> write_bare_installer(InstallerKind kind, std::span<std::uint8_t const> bytes, TemporaryFolder const& folder,
    InstallRequest const& request)
{
    // Product "App" at version 1.2.0 as an MSI package becomes "App-1.2.0-installer.msi".
    auto name = request.product_name + "-" + request.announced_version + "-installer" + std::string(installer_extension(kind));
    auto path = folder.path() / path_from_utf8(name);
    TRY(write_new_file(path, bytes));
    return FoundInstaller { kind, path };
}

Result<FoundInstaller> place_installer(UpdateFileKind kind, std::span<std::uint8_t const> bytes, TemporaryFolder const& folder,
    InstallRequest const& request, InstallEnvironment const& environment)
{
    switch (kind) {
    case UpdateFileKind::Zip:
        // An archive has to be unpacked before its installer can be looked for; in the other cases
        // the bytes are the installer itself.
        TRY(extract_zip(bytes, folder.path(), environment.archive_limits));
        return find_installer(folder.path(), environment.debian_packages);
    case UpdateFileKind::Nsis:
        return write_bare_installer(InstallerKind::Nsis, bytes, folder, request);
    case UpdateFileKind::Msi:
        return write_bare_installer(InstallerKind::Msi, bytes, folder, request);
    case UpdateFileKind::Deb:
        return write_bare_installer(InstallerKind::Deb, bytes, folder, request);
    }
    return failure("invalid updater binary format");
}

Result<std::filesystem::path> temporary_parent(InstallEnvironment const& environment)
{
    if (environment.temporary_directory)
        return *environment.temporary_directory;
    return system_temporary_directory();
}

}

std::optional<std::string> system_root_from_environment()
{
    if (char const* value = std::getenv("SYSTEMROOT"))
        return value;
    return std::nullopt;
}

Result<> install(InstallRequest const& request, std::span<std::uint8_t const> bytes, InstallEnvironment const& environment)
{
    // Comes first so that bytes which fail verification are neither parsed nor written to disk
    // here.
    TRY(environment.verify(bytes));
    auto kind = TRY(recognise_update_file(bytes, environment.debian_packages));

    auto parent = TRY(temporary_parent(environment));
    auto folder = TRY(TemporaryFolder::create(parent, request.product_name + "-" + request.announced_version + "-updater-", environment.random_index));
    auto installer = TRY(place_installer(kind, bytes, folder, request, environment));

    // Waits until the installer file is in place, and comes before the start so that the
    // single-instance lock is free when the installer runs. If start_installer then fails, the
    // clean-up has already happened.
    environment.run_pre_exit_cleanup();
    auto command = build_installer_command(installer.kind, installer.path, request, environment.system_root);
    TRY(environment.start_installer(command));

    // The installer reads its files from the folder after this process is gone.
    folder.keep();
    return {};
}

}
