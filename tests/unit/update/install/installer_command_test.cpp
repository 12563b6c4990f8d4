/*
 * Checks the command lines that `build_installer_command` produces for NSIS, MSI and Debian
 * installers, and the two escaping functions for program arguments. The command tests vary the
 * mode, the relaunch, the system root and both argument lists, and compare the complete text. The
 * escaping tests then isolate the quoting rules, which differ because NSIS arguments stand
 * directly on the command line while MSI arguments sit inside a quoted property value.
 */
#include "update/install/installer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velka::update::install;

namespace {

// The parameters are ordered by how often the cases set them, with the program's arguments first.
// In `InstallRequest` the installer's arguments come before the program's, so the two lists swap
// places here.
InstallRequest request_with(std::vector<std::string> program_args, InstallMode mode = InstallMode::Passive,
    std::vector<std::string> installer_args = {}, Relaunch relaunch = Relaunch::Yes)
{
    return { "1.2.0", "VELKA", mode, std::move(installer_args), std::move(program_args), relaunch };
}

// An empty `system_root` stands for an unset SYSTEMROOT, in which case `msiexec.exe` is expected
// without a folder. For a Debian package, `file` is also the path passed in.
struct CommandCase {
    char const* name;
    InstallerKind kind;
    InstallRequest request;
    std::optional<std::string> system_root;
    std::string file;
    std::string parameters;
};

}

TEST(InstallerCommand, NsisAndMsiCommandLines)
{
    // Used as text alone; no file has to exist at these paths.
    std::string const exe = "/tmp/VELKA-1.2.0-updater-abcDEF/VELKA-1.2.0-installer.exe";
    std::string const msi = "/tmp/VELKA-1.2.0-updater-abcDEF/VELKA-1.2.0-installer.msi";
    std::string const msiexec = "C:\\Windows\\System32\\msiexec.exe";
    // Installer arguments are passed on unescaped, as `/D=C:\x y` and `"q"` show. NSIS gets them
    // after the program's arguments, MSI before AUTOLAUNCHAPP. BasicUi drops both `/P` and `/R`
    // for NSIS but keeps `/ARGS`. Without a relaunch the program's arguments vanish as well: the
    // request with "a" and "/X" ends as `/P /UPDATE /X`.
    std::vector<CommandCase> const cases {
        { "nsis without arguments", InstallerKind::Nsis, request_with({}), "C:\\Windows", exe, "/P /UPDATE /R /ARGS" },
        { "msi without arguments", InstallerKind::Msi, request_with({}), "C:\\Windows", msiexec,
            "/i \"" + msi + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"" },
        { "msi without SYSTEMROOT", InstallerKind::Msi, request_with({}), std::nullopt, "msiexec.exe",
            "/i \"" + msi + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"" },
        { "nsis Program Files path", InstallerKind::Nsis, request_with({ "C:\\Program Files\\VELKA\\notas.txt", "--x" }), std::nullopt, exe,
            "/P /UPDATE /R /ARGS \"C:\\Program Files\\VELKA\\notas.txt\" --x" },
        { "msi Program Files path", InstallerKind::Msi, request_with({ "C:\\Program Files\\VELKA\\notas.txt", "--x" }), "C:\\Windows", msiexec,
            "/i \"" + msi + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"\"C:\\Program Files\\VELKA\\notas.txt\"\" --x\"" },
        { "msi option with a spaced value", InstallerKind::Msi, request_with({ "--data=C:\\x y" }), "C:\\Windows", msiexec,
            "/i \"" + msi + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--data=\"\"C:\\x y\"\"\"" },
        { "nsis option with a spaced value", InstallerKind::Nsis, request_with({ "--data=C:\\x y" }), std::nullopt, exe,
            "/P /UPDATE /R /ARGS \"--data=C:\\x y\"" },
        { "nsis trailing backslash with a space", InstallerKind::Nsis, request_with({ "C:\\a b\\" }), std::nullopt, exe,
            "/P /UPDATE /R /ARGS \"C:\\a b\\\\\"" },
        { "nsis basicUi", InstallerKind::Nsis, request_with({ "x" }, InstallMode::BasicUi), std::nullopt, exe, "/UPDATE /ARGS x" },
        { "msi basicUi", InstallerKind::Msi, request_with({}, InstallMode::BasicUi), "D:\\Win", "D:\\Win\\System32\\msiexec.exe",
            "/i \"" + msi + "\" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"" },
        { "nsis quiet", InstallerKind::Nsis, request_with({}, InstallMode::Quiet), std::nullopt, exe, "/S /UPDATE /R /ARGS" },
        { "msi quiet", InstallerKind::Msi, request_with({}, InstallMode::Quiet), std::nullopt, "msiexec.exe",
            "/i \"" + msi + "\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"" },
        { "nsis installerArgs after the program's", InstallerKind::Nsis, request_with({ "a" }, InstallMode::Passive, { "/D=C:\\x y", "\"q\"" }),
            std::nullopt, exe, "/P /UPDATE /R /ARGS a /D=C:\\x y \"q\"" },
        { "msi installerArgs before the relaunch", InstallerKind::Msi, request_with({ "a" }, InstallMode::Passive, { "ALLUSERS=1", "/l*v x.log" }),
            std::nullopt, "msiexec.exe",
            "/i \"" + msi + "\" /passive /promptrestart ALLUSERS=1 /l*v x.log AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"a\"" },
        { "nsis without relaunch", InstallerKind::Nsis, request_with({ "a" }, InstallMode::Passive, { "/X" }, Relaunch::No), std::nullopt, exe,
            "/P /UPDATE /X" },
        { "msi without relaunch", InstallerKind::Msi, request_with({ "a" }, InstallMode::Passive, {}, Relaunch::No), std::nullopt,
            "msiexec.exe", "/i \"" + msi + "\" /passive /promptrestart" },
        { "debian package", InstallerKind::Deb, request_with({ "a b" }), std::nullopt, "/tmp/x/VELKA-1.2.0-installer.deb", "" },
    };
    for (auto const& c : cases) {
        // MSI and NSIS get the fixed paths above. A Debian case passes its own expected file,
        // which checks that the path comes back unchanged.
        auto installer = c.kind == InstallerKind::Msi ? msi : c.kind == InstallerKind::Nsis ? exe : c.file;
        auto command = build_installer_command(c.kind, installer, c.request, c.system_root);
        EXPECT_EQ(command.kind, c.kind) << c.name;
        EXPECT_EQ(command.file, c.file) << c.name;
        EXPECT_EQ(command.parameters, c.parameters) << c.name;
    }
}

// An argument is quoted when it is empty, holds a space or tab, or begins with a slash, which
// could otherwise be taken for an installer switch. Backslashes are doubled just where a quote
// follows: two before a quote become four, plus one that escapes the quote, making five. Two at
// the end of a quoted argument become four before the closing quote, while `end\` needs no quotes
// and stays as it is.
TEST(InstallerCommand, NsisEscaping)
{
    std::vector<std::pair<std::string, std::string>> const cases {
        { "", "\"\"" },
        { "plain", "plain" },
        { "C:\\dir\\file", "C:\\dir\\file" },
        { "a b", "\"a b\"" },
        { "a\tb", "\"a\tb\"" },
        { "/flag", "\"/flag\"" },
        { "say\"hi", "say\\\"hi" },
        { "a\\\\\"b", "a\\\\\\\\\\\"b" },
        { "C:\\a b\\\\", "\"C:\\a b\\\\\\\\\"" },
        { "end\\", "end\\" },
        { "caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\"" },
    };
    for (auto const& [argument, escaped] : cases)
        EXPECT_EQ(escape_nsis_argument(argument), escaped) << argument;
}

// Quotes are doubled because the result is placed inside LAUNCHAPPARGS="...". An argument with a
// space gets two quotes on either side, and a quote within it becomes four. For `--x=` the split
// is at the first equals sign and just the value is wrapped, so `--x="a b"` has six quotes on each
// side: two that wrap and four for the original. `x=a b` has no leading dashes and is wrapped
// whole.
TEST(InstallerCommand, MsiEscaping)
{
    std::vector<std::pair<std::string, std::string>> const cases {
        { "", "\"\"\"\"" },
        { "plain", "plain" },
        { "C:\\dir\\file", "C:\\dir\\file" },
        { "--flag=value", "--flag=value" },
        { "a b", "\"\"a b\"\"" },
        { "a\"b", "\"\"a\"\"\"\"b\"\"" },
        { "--x=a b", "--x=\"\"a b\"\"" },
        { "--x=a=b c", "--x=\"\"a=b c\"\"" },
        { "--x=\"a b\"", "--x=\"\"\"\"\"\"a b\"\"\"\"\"\"" },
        { "-x y", "\"\"-x y\"\"" },
        { "x=a b", "\"\"x=a b\"\"" },
    };
    for (auto const& [argument, escaped] : cases)
        EXPECT_EQ(escape_msi_argument(argument), escaped) << argument;
}
