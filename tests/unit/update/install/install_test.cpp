/*
 * Runs `install` end to end against a scratch directory, with callbacks standing in for signature
 * verification, the cleanup before exit and the installer start, so no real installer runs. The
 * callbacks append to one shared event list, and the tests compare that list to prove the order
 * verify, cleanup, launch and to see how far a failing run got. The update bytes are made in
 * memory or, for the Debian case, by dpkg-deb. What remains in the scratch directory afterwards is
 * checked too: a started installer still needs its folder, while a failed run must leave nothing.
 */
#include "update/install/install.h"

#include "tests/unit/update/install/scratch_folder.h"
#include "tests/unit/update/install/zip_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace velka::update::install;
using namespace velka::update::install::testing;
using namespace std::string_literals;

namespace {

// Copies by the string's length, so a zero byte inside the text survives as long as the literal
// carries the `s` suffix.
std::vector<std::uint8_t> bytes_of(std::string const& text) { return { text.begin(), text.end() }; }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which then fails the comparison in the test.
std::string content_of(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Takes the place of the real installer start: it notes the command, reads the installer file at
// that moment and returns the answer the test chose. Reading during the call matters because a
// failed start is followed by the removal of the folder.
class RecordingInstallerStart {
public:
    explicit RecordingInstallerStart(std::vector<std::string>& events, velka::Result<> answer = {})
        : m_events(events)
        , m_answer(std::move(answer))
    {
    }

    velka::Result<> start(InstallerCommand const& command)
    {
        // Recorded before the answer is returned, so a start that fails still shows up as "launch"
        // in the events.
        m_events.push_back("launch");
        commands.push_back(command);
        // What the installer would find when it starts.
        installer_content = content_of(std::filesystem::path(command.kind == InstallerKind::Msi ? msi_package(command) : command.file));
        return m_answer;
    }

    std::vector<InstallerCommand> commands;
    std::string installer_content;

private:
    // Returns the text between the first two quotes of the msiexec parameters. For `/i
    // "C:\t\p.msi" /passive` the first quote is at index 3, so the path starts at 4 and runs up to
    // the next quote. It relies on the package path being the first quoted item.
    static std::string msi_package(InstallerCommand const& command)
    {
        auto first = command.parameters.find('"') + 1;
        return command.parameters.substr(first, command.parameters.find('"', first) - first);
    }

    // Refers to the fixture's list, so that "launch" lands in the same sequence as "verify" and
    // "cleanup". The list must outlive this object.
    std::vector<std::string>& m_events;
    velka::Result<> m_answer;
};

// Works on its own copy of the environment, while the callback holds a reference to the recorder.
// The recorder must therefore stay alive until `install` has returned.
InstallEnvironment starting_with(InstallEnvironment environment, RecordingInstallerStart& installer_start)
{
    environment.start_installer = [&installer_start](InstallerCommand const& command) { return installer_start.start(command); };
    return environment;
}

// GoogleTest builds a new fixture object for each test, so the scratch folder, the events and the
// verification answer never carry over from one test to the next. Within a single test they are
// shared, and a loop over several cases has to reset them itself.
class Install : public ::testing::Test {
protected:
    InstallEnvironment environment()
    {
        InstallEnvironment environment;
        // Captures the fixture rather than the answer: `verify_answer` is read when `install`
        // verifies, so a test may change it up to that call.
        environment.verify = [this](std::span<std::uint8_t const>) -> velka::Result<> {
            events.push_back("verify");
            return verify_answer;
        };
        environment.run_pre_exit_cleanup = [this] { events.push_back("cleanup"); };
        environment.temporary_directory = scratch.path();
        environment.system_root = "C:\\Windows";
        environment.debian_packages = DebianPackages::Recognised;
        return environment;
    }

    // Returns the one entry that `install` should have left in the scratch directory. The count is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value; the
    // empty path avoids calling `front()` on an empty vector.
    std::filesystem::path only_folder() const
    {
        std::vector<std::filesystem::path> folders;
        for (auto const& entry : std::filesystem::directory_iterator(scratch.path()))
            folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? std::filesystem::path() : folders.front();
    }

    // Constant, so a test that needs other arguments changes a copy. The two empty lists are the
    // installer's arguments and then the program's.
    InstallRequest const request { "1.2.0", "VELKA", InstallMode::Passive, {}, {}, Relaunch::Yes };
    ScratchFolder scratch;
    std::vector<std::string> events;
    velka::Result<> verify_answer {};
};

}

TEST_F(Install, BareSetupProgramIsWrittenStartedAndEndsTheProcess)
{
    // The `s` suffix keeps the zero byte and what follows it; a plain C string would end after
    // three bytes.
    auto setup = bytes_of("MZ\x90\x00 a setup program"s);
    RecordingInstallerStart installer_start(events);
    ASSERT_TRUE(install(request, setup, starting_with(environment(), installer_start)));

    EXPECT_EQ(events, (std::vector<std::string> { "verify", "cleanup", "launch" }));
    auto folder = only_folder();
    EXPECT_TRUE(folder.filename().string().starts_with("VELKA-1.2.0-updater-"));
    ASSERT_EQ(installer_start.commands.size(), 1u);
    // The file name is built from the program name and version, with the extension of the
    // recognised kind. Passive mode gives `/P`, the relaunch gives `/R` and `/ARGS`, and nothing
    // follows `/ARGS` because the request has no program arguments.
    EXPECT_EQ(installer_start.commands[0], (InstallerCommand { InstallerKind::Nsis, (folder / "VELKA-1.2.0-installer.exe").string(), "/P /UPDATE /R /ARGS" }));
    EXPECT_EQ(installer_start.installer_content, std::string(setup.begin(), setup.end()));
    // The folder stays for the installer.
    EXPECT_TRUE(std::filesystem::exists(folder / "VELKA-1.2.0-installer.exe"));
}

TEST_F(Install, BareMsiPackageGoesToMsiexec)
{
    auto package = bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 a package"s);
    RecordingInstallerStart installer_start(events);
    auto with_args = request;
    with_args.program_args = { "--data=C:\\x y" };
    ASSERT_TRUE(install(with_args, package, starting_with(environment(), installer_start)));

    auto package_path = only_folder() / "VELKA-1.2.0-installer.msi";
    ASSERT_EQ(installer_start.commands.size(), 1u);
    EXPECT_EQ(installer_start.commands[0].file, "C:\\Windows\\System32\\msiexec.exe");
    // The value `C:\x y` is wrapped in doubled quotes because it sits inside the quoted
    // LAUNCHAPPARGS property. The three quotes at the end are the doubled closing quote of the
    // value and the one that closes the property.
    EXPECT_EQ(installer_start.commands[0].parameters,
        "/i \"" + package_path.string() + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--data=\"\"C:\\x y\"\"\"");
    EXPECT_EQ(installer_start.installer_content, std::string(package.begin(), package.end()));
}

TEST_F(Install, ZipArchiveIsExtractedAndItsInstallerStarted)
{
    // The text file comes first, so the search has to pass over an entry that is no installer. The
    // chosen file keeps its name from the archive instead of getting the `VELKA-1.2.0-installer`
    // name.
    auto zip = make_zip({ { "LEEME.txt", "x" }, { "setup.exe", "MZ from the archive" } });
    RecordingInstallerStart installer_start(events);
    ASSERT_TRUE(install(request, zip, starting_with(environment(), installer_start)));

    ASSERT_EQ(installer_start.commands.size(), 1u);
    EXPECT_EQ(installer_start.commands[0].kind, InstallerKind::Nsis);
    EXPECT_EQ(installer_start.commands[0].file, (only_folder() / "setup.exe").string());
    EXPECT_EQ(installer_start.installer_content, "MZ from the archive");
    EXPECT_EQ(events.back(), "launch");
}

TEST_F(Install, DebianPackageBuiltByDpkgIsHandedOver)
{
    // Kept apart from the fixture's `scratch`, because `only_folder` expects a single entry there.
    ScratchFolder work;
    std::filesystem::create_directories(work.path() / "root" / "DEBIAN");
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the control file before dpkg-deb reads it.
    std::ofstream(work.path() / "root" / "DEBIAN" / "control")
        << "Package: velka\nVersion: 1.2.0\nArchitecture: amd64\nMaintainer: VELKA <soporte@velka.example>\nDescription: test\n";
    auto deb = work.path() / "velka.deb";
    auto build = "dpkg-deb --root-owner-group --build " + (work.path() / "root").string() + " " + deb.string() + " > /dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    auto package = bytes_of(content_of(deb));

    RecordingInstallerStart installer_start(events);
    ASSERT_TRUE(install(request, package, starting_with(environment(), installer_start)));
    ASSERT_EQ(installer_start.commands.size(), 1u);
    EXPECT_EQ(installer_start.commands[0], (InstallerCommand { InstallerKind::Deb, (only_folder() / "VELKA-1.2.0-installer.deb").string(), "" }));
    EXPECT_EQ(installer_start.installer_content, std::string(package.begin(), package.end()));
}

TEST_F(Install, EveryFailureIsReturnedAndLeavesNoFolder)
{
    struct FailureCase {
        char const* name;
        std::vector<std::uint8_t> bytes;
        velka::Result<> verification;
        velka::Result<> launch;
        std::string message;
        std::vector<std::string> events;
    };
    auto setup = bytes_of("MZ setup"s);
    // The expected events show where each run stops. An unknown kind or a bad archive is found
    // after verification but before cleanup, so cleanup does not run for an update that cannot be
    // started. A start that fails comes after all three steps.
    std::vector<FailureCase> const cases {
        { "verification fails", setup, velka::failure("bad signature"), {}, "bad signature", { "verify" } },
        { "unknown kind", bytes_of("PKZIP?"), {}, {}, "invalid updater binary format", { "verify" } },
        { "installer only in a subfolder", make_zip({ { "sub/setup.exe", "MZ" } }), {}, {}, "the archive holds no installer", { "verify" } },
        { "upper-case EXE", make_zip({ { "SETUP.EXE", "MZ" } }), {}, {}, "the archive holds no installer", { "verify" } },
        { "entry out of the folder", make_zip({ { "../setup.exe", "MZ" } }), {}, {}, "archive entry leads out of the folder: ..", { "verify" } },
        { "installer cannot be started", setup, {}, velka::failure("ShellExecuteW returned 2"), "ShellExecuteW returned 2",
            { "verify", "cleanup", "launch" } },
    };
    for (auto const& c : cases) {
        // The cases share the fixture's list, so the previous case's events have to go first.
        events.clear();
        verify_answer = c.verification;
        RecordingInstallerStart installer_start(events, c.launch);
        auto result = install(request, c.bytes, starting_with(environment(), installer_start));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_TRUE(scratch.is_empty()) << c.name;
    }
}

TEST_F(Install, ArchiveBeyondItsLimitsLeavesNoFolder)
{
    auto limited = environment();
    // At most 1000 unpacked bytes and 10 entries. The 8 bytes of `setup.exe` fit, so the refusal
    // names `padding.bin`, whose 100000 zero bytes compress to very little.
    limited.archive_limits = { 1000, 10 };
    auto bomb = make_zip({ { "setup.exe", "MZ setup" }, { "padding.bin", std::string(100000, '\0') } });
    RecordingInstallerStart installer_start(events);
    auto result = install(request, bomb, starting_with(limited, installer_start));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the archive unpacks to more than 1000 bytes, at entry padding.bin");
    EXPECT_EQ(events, (std::vector<std::string> { "verify" }));
    EXPECT_TRUE(scratch.is_empty());
}

TEST_F(Install, MissingTemporaryDirectoryFails)
{
    auto setup = bytes_of("MZ setup"s);
    RecordingInstallerStart installer_start(events);
    auto missing = environment();
    missing.temporary_directory = scratch.path() / "missing";
    EXPECT_FALSE(install(request, setup, starting_with(missing, installer_start)));
    // Verification comes before the temporary directory is used, and cleanup is not reached once
    // the folder cannot be made.
    EXPECT_EQ(events, (std::vector<std::string> { "verify" }));
}


