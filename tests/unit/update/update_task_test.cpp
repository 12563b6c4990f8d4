#include "platform/builder.h"
#include "platform/testing/recording_backend.h"
#include "update/task/update_task.h"

#include <gtest/gtest.h>

using namespace velka;

TEST(SystemInstallerStarter, StartsTheInstallerThroughTheBackendAndReportsItsFailure)
{
    auto recording = std::make_unique<platform::testing::RecordingBackend>();
    auto* backend = recording.get();
    auto app = platform::Builder("key").build(platform::Context {}, std::move(recording));
    ASSERT_TRUE(app);
    auto start_installer = update::system_installer_starter(*app);
    using update::install::InstallerKind;

    EXPECT_TRUE(start_installer({ InstallerKind::Nsis, "C:\\Temp\\VELKA-0.3.0-installer.exe", "/P /UPDATE /R /ARGS" }));
    backend->fail_installer = "ShellExecuteW returned 2 (file not found)";
    auto failed = start_installer({ InstallerKind::Msi, "msiexec.exe", "/i \"C:\\Temp\\VELKA.msi\" /passive" });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "ShellExecuteW returned 2 (file not found)");
    EXPECT_EQ(backend->installers,
        (std::vector<std::pair<std::string, std::string>> { { "C:\\Temp\\VELKA-0.3.0-installer.exe", "/P /UPDATE /R /ARGS" } }));
}
