/*
 * Tells what an update file is from its first bytes, finds the installer in an unpacked archive
 * and builds the command that starts it. build_installer_command() comes last: it picks the NSIS
 * or MSI parameter list, and the list's function escapes each program argument by that installer's
 * own quoting rules. The pieces are then joined with single spaces into one text, so whatever
 * needs quotes must have them by then. Nothing here keeps state between calls.
 */
#include "update/install/installer.h"
#include "update/install/install_request.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

namespace velka::update::install {

namespace {

struct KindName {
    InstallerKind kind;
    std::string_view name;
};

// Both lookups below scan this table, so a name and its kind always convert back to each other. A
// new kind needs a row here.
constexpr KindName kind_names[] = {
    { InstallerKind::Deb, "deb" },
    { InstallerKind::Rpm, "rpm" },
    { InstallerKind::AppImage, "appimage" },
    { InstallerKind::Msi, "msi" },
    { InstallerKind::Nsis, "nsis" },
};

}

std::string_view installer_kind_name(InstallerKind kind)
{
    for (auto const& entry : kind_names) {
        if (entry.kind == kind)
            return entry.name;
    }
    return {};
}

std::optional<InstallerKind> installer_kind_from_name(std::string_view name)
{
    for (auto const& entry : kind_names) {
        if (entry.name == name)
            return entry.kind;
    }
    return std::nullopt;
}

namespace {

bool starts_with(std::span<std::uint8_t const> bytes, std::string_view prefix)
{
    // The size test comes first so that std::equal never reads past a short file. The cast matters
    // for prefix bytes such as 0xD0, which are negative where char is signed.
    return bytes.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
            [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

bool is_zip(std::span<std::uint8_t const> bytes)
{
    using namespace std::string_view_literals;
    return starts_with(bytes, "PK\x03\x04"sv) || starts_with(bytes, "PK\x05\x06"sv)
        || starts_with(bytes, "PK\x07\x08"sv) || starts_with(bytes, "PK00PK\x03\x04"sv);
}

// An ar archive whose first member is "debian-binary": the first 60-byte member header holds the
// name in a 16-byte field (padded with spaces, with a '/' after it when GNU ar wrote it) and ends
// with the two bytes "`\n".
bool is_debian_package(std::span<std::uint8_t const> bytes)
{
    constexpr std::string_view ar_magic = "!<arch>\n";
    constexpr std::size_t header_size = 60;
    // At least 8 + 60 = 68 bytes are needed, which keeps the fixed offsets below in range.
    if (bytes.size() < ar_magic.size() + header_size || !starts_with(bytes, ar_magic))
        return false;
    auto header = bytes.subspan(ar_magic.size(), header_size);
    if (header[58] != '`' || header[59] != '\n')
        return false;
    std::string_view name(reinterpret_cast<char const*>(header.data()), 16);
    // For "debian-binary/" and two spaces, the last non-space is at index 13, so 16 - 14 = 2
    // characters go, and then the slash. A field of spaces only becomes empty.
    name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
    if (name.ends_with('/'))
        name.remove_suffix(1);
    return name == "debian-binary";
}

}

Result<UpdateFileKind> recognise_update_file(std::span<std::uint8_t const> bytes, DebianPackages debian_packages)
{
    using namespace std::string_view_literals;
    if (is_zip(bytes))
        return UpdateFileKind::Zip;
    if (starts_with(bytes, "MZ"sv))
        return UpdateFileKind::Nsis;
    if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv))
        return UpdateFileKind::Msi;
    if (debian_packages == DebianPackages::Recognised && is_debian_package(bytes))
        return UpdateFileKind::Deb;
    return failure("invalid updater binary format");
}

namespace {

// The name ".exe" alone counts as having no extension and is passed over.
std::optional<InstallerKind> installer_kind_of(std::filesystem::path const& entry, DebianPackages debian_packages)
{
    auto extension = entry.extension();
    if (extension == ".exe")
        return InstallerKind::Nsis;
    if (extension == ".msi")
        return InstallerKind::Msi;
    if (extension == ".deb" && debian_packages == DebianPackages::Recognised)
        return InstallerKind::Deb;
    return std::nullopt;
}

}

Result<FoundInstaller> find_installer(std::filesystem::path const& folder, DebianPackages debian_packages)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A failed open or step sets error and ends the loop, so the test after it can tell an
    // unreadable folder from one without an installer.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto const& path = entries->path();
        if (auto kind = installer_kind_of(path.filename(), debian_packages))
            return FoundInstaller { *kind, path };
    }
    if (error)
        return failure("cannot list the extracted archive: " + error.message());
    return failure("the archive holds no installer");
}

namespace {

std::string_view nsis_mode_argument(InstallMode mode)
{
    switch (mode) {
    case InstallMode::Passive:
        return "/P";
    case InstallMode::BasicUi:
        return "";
    case InstallMode::Quiet:
        return "/S";
    }
    return "";
}

std::string_view msi_mode_argument(InstallMode mode)
{
    switch (mode) {
    case InstallMode::Passive:
        return "/passive";
    case InstallMode::BasicUi:
        return "/qb+";
    case InstallMode::Quiet:
        return "/quiet";
    }
    return "";
}

std::string joined(std::vector<std::string> const& parts)
{
    std::string text;
    for (auto const& part : parts) {
        // Compares addresses, not texts, so a later part equal to the first still gets its space.
        if (&part != &parts.front())
            text += ' ';
        text += part;
    }
    return text;
}

std::string replaced_quotes(std::string_view argument, std::string_view replacement)
{
    std::string text;
    for (char c : argument) {
        if (c == '"')
            text += replacement;
        else
            text += c;
    }
    return text;
}

}

std::string escape_nsis_argument(std::string_view argument)
{
    bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string escaped;
    if (enclose)
        escaped += '"';
    // Length of the backslash run just before the current character. The run is already copied
    // when a quote arrives, so a\"b gets two more backslashes and becomes a\\\"b.
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes count only when a quote follows them: they then escape themselves,
            // and one more escapes the quote.
            if (c == '"')
                escaped.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        escaped += c;
    }
    if (enclose) {
        // The closing quote follows a trailing run, which must therefore be doubled. Without
        // enclosing quotes the run stays as it is.
        escaped.append(backslashes, '\\');
        escaped += '"';
    }
    return escaped;
}

std::string escape_msi_argument(std::string_view argument)
{
    // Four quotes stand for two inside the property value: an empty quoted argument.
    if (argument.empty())
        return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string_view::npos)
        return std::string(argument);
    // Each quote becomes four, which the property value halves to two.
    auto text = replaced_quotes(argument, "\"\"\"\"");
    auto equals = text.find('=');
    // Only the value is enclosed, so -name=a b becomes -name=""a b"".
    if (text.starts_with('-') && equals != std::string::npos)
        return text.substr(0, equals) + "=\"\"" + text.substr(equals + 1) + "\"\"";
    return "\"\"" + text + "\"\"";
}

// Passive mode with relaunch and the program argument "a b" gives /P /UPDATE /R /ARGS "a b",
// followed by the installer's own arguments.
std::vector<std::string> nsis_parameters(InstallRequest const& request)
{
    std::vector<std::string> parameters;
    if (auto mode = nsis_mode_argument(request.install_mode); !mode.empty())
        parameters.emplace_back(mode);
    parameters.emplace_back("/UPDATE");
    if (request.relaunch == Relaunch::Yes) {
        if (request.install_mode != InstallMode::BasicUi)
            parameters.emplace_back("/R");
        parameters.emplace_back("/ARGS");
        for (auto const& argument : request.program_args)
            parameters.push_back(escape_nsis_argument(argument));
    }
    parameters.insert(parameters.end(), request.installer_args.begin(), request.installer_args.end());
    return parameters;
}

std::vector<std::string> msi_parameters(std::filesystem::path const& package, InstallRequest const& request)
{
    std::vector<std::string> parameters { "/i", "\"" + utf8_text(package) + "\"", std::string(msi_mode_argument(request.install_mode)),
        "/promptrestart" };
    parameters.insert(parameters.end(), request.installer_args.begin(), request.installer_args.end());
    if (request.relaunch == Relaunch::Yes) {
        std::vector<std::string> escaped;
        for (auto const& argument : request.program_args)
            escaped.push_back(escape_msi_argument(argument));
        // The whole list is one quoted property value, which is why the arguments inside it double
        // their quotes.
        parameters.emplace_back("AUTOLAUNCHAPP=True");
        parameters.push_back("LAUNCHAPPARGS=\"" + joined(escaped) + "\"");
    }
    return parameters;
}

InstallerCommand build_installer_command(InstallerKind kind, std::filesystem::path const& installer, InstallRequest const& request,
    std::optional<std::string> const& system_root)
{
    switch (kind) {
    case InstallerKind::Nsis:
        return { kind, utf8_text(installer), joined(nsis_parameters(request)) };
    case InstallerKind::Msi: {
        // With C:\Windows as the root this is C:\Windows\System32\msiexec.exe; without a root,
        // finding the bare name is left to whoever starts it.
        auto msiexec = system_root ? *system_root + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
        return { kind, msiexec, joined(msi_parameters(installer, request)) };
    }
    case InstallerKind::Deb:
        // The system's package installer takes the package alone; it neither updates in place
        // nor relaunches, so no parameters apply.
        return { kind, utf8_text(installer), "" };
    // find_installer() never reports these two kinds.
    case InstallerKind::Rpm:
    case InstallerKind::AppImage:
        break;
    }
    return { kind, utf8_text(installer), "" };
}

}
