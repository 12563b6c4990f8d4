/*
 * Checks which scripts a new window's page is given and in what order. The first test builds an
 * app over a recording backend, creates one window and reads the setup that reached the backend;
 * the second calls window_page_scripts() directly. Both address scripts by index, so a script
 * inserted in the middle shifts the expectations after it.
 */
#include "platform/builder.h"
#include "platform/core/page_scripts.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>

using namespace velka;
using namespace velka::platform;

TEST(PageScripts, OrderKeyLabelsAndFacilityScopes)
{
    Builder builder("0123456789abcdefghij");
    builder.add_facility(Facility { .name = "primera", .page_script = "window.uno = 1;" });
    builder.add_facility(Facility { .name = "sin-script" });
    builder.add_facility(Facility { .name = "segunda", .page_script = "window.dos = 2;" });
    auto recording = std::make_unique<platform::testing::RecordingBackend>();
    // Taken before the move into build() empties recording; the test reads the setups through it.
    auto* backend = recording.get();
    auto app = std::move(builder).build(Context { .app_scheme = "velka" }, std::move(recording));
    ASSERT_TRUE(app);
    WindowAttributes attributes;
    attributes.label = "principal";
    ASSERT_TRUE(app->create_window(attributes));

    auto const& scripts = backend->webview_setups.at(0).init_scripts;
    ASSERT_GE(scripts.size(), 7u);
    EXPECT_NE(scripts[0].find("__VELKA_SHELL__"), std::string::npos);
    EXPECT_NE(scripts[1].find("const key = \"0123456789abcdefghij\";"), std::string::npos);
    EXPECT_NE(scripts[1].find("const os = \"linux\";"), std::string::npos);
    // The backend's channel sits inside the transport.
    EXPECT_NE(scripts[1].find("function connectChannel(receive) { return undefined; }"), std::string::npos);
    EXPECT_NE(scripts[2].find("label: \"principal\""), std::string::npos);
    EXPECT_EQ(scripts[2].find("__VELKA_WINDOW_LABEL__"), std::string::npos);
    EXPECT_NE(scripts[3].find("pattern: \"none\""), std::string::npos);
    // The facility without a script leaves no empty entry: 4 is followed directly by 5.
    EXPECT_EQ(scripts[4], "(function () { window.uno = 1; })();");
    EXPECT_EQ(scripts[5], "(function () { window.dos = 2; })();");
    // The shell's own facilities come after the program's.
    EXPECT_NE(scripts[6].find("\"path\""), std::string::npos);
    // Equal positions mean that the first "__VELKA_" in a script, if it has one, begins the
    // bridge's name, so a placeholder left in front of it fails. Script 0 is skipped because it
    // holds "__VELKA_SHELL__".
    for (std::size_t i = 1; i < scripts.size(); ++i)
        EXPECT_EQ(scripts[i].find("__VELKA_"), scripts[i].find("__VELKA_BRIDGE__")) << i;
}

TEST(PageScripts, LabelsAreWrittenAsJsonStrings)
{
    // The quote and the newline get escaped, while "</script>" passes unchanged.
    auto scripts = window_page_scripts({ "a", "b", "w: __VELKA_WINDOW_LABEL__, v: __VELKA_WEBVIEW_LABEL__" }, "x\"</script>\n", "v");
    EXPECT_EQ(scripts[2], "w: \"x\\\"</script>\\n\", v: \"v\"");
}
