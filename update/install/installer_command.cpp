/*
 * Turns an installer's kind and path and the update request into the file to start and a single
 * parameter text. NSIS and MSI each have a builder that collects parameters in order, and joined()
 * puts spaces between them. The program's own arguments are escaped by the rules of the installer
 * that passes them on, while the request's installer arguments go in unchanged.
 */
#include "update/install/installer_command.h"

#include "update/install/path_text.h"

namespace velka::update::install {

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

// Comparing addresses, not texts, finds the first part, so a later part with the same text still
// gets its space.
std::string joined(std::vector<std::string> const& parts)
{
    std::string text;
    for (auto const& part : parts) {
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
    // An empty argument would vanish from the joined text without quotes, and one with a space
    // would split in two.
    bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string escaped;
    if (enclose)
        escaped += '"';
    // Length of the run of backslashes just before the current character. They are already copied,
    // so a quote adds that many again plus one: one backslash and a quote become three backslashes
    // and a quote.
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
        escaped.append(backslashes, '\\');
        escaped += '"';
    }
    return escaped;
}

std::string escape_msi_argument(std::string_view argument)
{
    // Inside the property value these four quotes stand for two, which is an empty quoted
    // argument.
    if (argument.empty())
        return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string_view::npos)
        return std::string(argument);
    // Each quote becomes four, read as two inside the property value, which is a literal quote
    // within a quoted argument.
    auto text = replaced_quotes(argument, "\"\"\"\"");
    auto equals = text.find('=');
    // For an option only the value after the first equals sign is enclosed: --name=my file becomes
    // --name=""my file"".
    if (text.starts_with('-') && equals != std::string::npos)
        return text.substr(0, equals) + "=\"\"" + text.substr(equals + 1) + "\"\"";
    return "\"\"" + text + "\"\"";
}

std::vector<std::string> nsis_parameters(InstallRequest const& request)
{
    std::vector<std::string> parameters;
    if (auto mode = nsis_mode_argument(request.install_mode); !mode.empty())
        parameters.emplace_back(mode);
    parameters.emplace_back("/UPDATE");
    if (request.relaunch == Relaunch::Yes) {
        // BasicUi leaves out only /R. Passive with relaunch and the one argument a b gives: /P
        // /UPDATE /R /ARGS "a b".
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
    // The package path is quoted because the parameters are joined with spaces; a Windows path
    // cannot itself contain a quote.
    std::vector<std::string> parameters { "/i", "\"" + utf8_text(package) + "\"", std::string(msi_mode_argument(request.install_mode)),
        "/promptrestart" };
    parameters.insert(parameters.end(), request.installer_args.begin(), request.installer_args.end());
    if (request.relaunch == Relaunch::Yes) {
        std::vector<std::string> escaped;
        for (auto const& argument : request.program_args)
            escaped.push_back(escape_msi_argument(argument));
        parameters.emplace_back("AUTOLAUNCHAPP=True");
        // The whole list is one quoted property value, which is why the escaping doubles inner
        // quotes: the arguments a b and c give LAUNCHAPPARGS="""a b"" c".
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
        // A system root of C:\Windows gives C:\Windows\System32\msiexec.exe; without one, finding
        // the bare name is left to the launch.
        auto msiexec = system_root ? *system_root + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
        return { kind, msiexec, joined(msi_parameters(installer, request)) };
    }
    case InstallerKind::Deb:
        // The system's package installer takes the package alone; it neither updates in place
        // nor relaunches, so no parameters apply.
        return { kind, utf8_text(installer), "" };
    case InstallerKind::Rpm:
    case InstallerKind::AppImage:
        break;
    }
    return { kind, utf8_text(installer), "" };
}

}
